// What every framework window does alike: its creation values, its placement on the
// screen, what closing it does to the application, and how its destructor waits for
// the client's drawing thread.
#pragma once

#include <InterfaceDefs.h>
#include <OS.h>
#include <Rect.h>
#include <Window.h>

#include "Framework.h"

// Construction messages shared by several frameworks.
inline constexpr const char* FRAMEWORK_BAD_ALLOC_MESSAGE = "'bad_alloc' at framework construction.";

// The windowed frameworks' creation values: content area BRect(B_ORIGIN, corner), a
// titled window the user can move, minimize and close but never resize.
inline constexpr window_type FRAMEWORK_WINDOW_TYPE = B_TITLED_WINDOW;
inline constexpr uint32 FRAMEWORK_WINDOW_FLAGS = B_NOT_RESIZABLE | B_NOT_ZOOMABLE;
inline constexpr uint32 FRAMEWORK_WINDOW_WORKSPACES = B_CURRENT_WORKSPACE;
BRect framework_window_frame(const FrameworkParams& params);

// Centres the window on its screen for a frame whose last pixel is `corner`. When the
// BScreen cannot be allocated it reports the bad_alloc message with status -1, leaves
// the window where it is and returns false.
bool center_framework_window(BWindow* window, const BPoint& corner, long& status,
                             const char*& message);

// The QuitRequested() of every framework: DropFramesNotShown(), Hide() through the
// virtual table, Sync(), one B_QUIT_REQUESTED to the application, then BWindow's answer
// (true). Hide() and Sync() run with the window unlocked, as the wait below. A request
// posted by framework_quit_from_drawing_thread() is only agreed to.
bool framework_quit_requested(BWindow* window);

// Runs `wait` with every level of the window's lock that the calling thread holds let
// go, then takes them again. For a wait on the window's thread that may last until the
// client finishes its frame: a client that locks the window meanwhile is not kept
// waiting in turn.
template <class Wait>
void wait_with_window_unlocked(BWindow* window, Wait wait);

// The client's drawing thread as one framework knows it: every frame_open() records its
// caller in the framework's `drawing_thread` (-1 before the first), and the thread is
// then that framework's claim, which no other framework's lookup by name takes for its
// own client. Client drawing thread only; one atomic load once recorded.
void note_drawing_thread(thread_id& drawing_thread);

// The thread a framework waits for first: the recorded one while it lives and bears the
// name "an_amazing_drawing_thread"; none (B_NAME_NOT_FOUND) once it has ended; where the
// framework never saw its client, or the recorded thread bears another name, the oldest
// thread of that name that no other framework has claimed (B_NAME_NOT_FOUND when there
// is none). Any thread.
thread_id framework_drawing_thread(thread_id& drawing_thread);

// Waits, once the framework's frame_open() fails, until its client is gone: the recorded
// thread has ended; or, for a framework that never saw its client, until no thread of
// the drawing thread's name that no other framework has claimed is left of those that
// lived when the wait began (each has ended, or claimed another framework; one that
// claims this framework is waited for). Never waits for the calling thread. Then the
// framework's claim is let go. Runs before the window is destroyed, with the object
// whole, and again as a step of the destructor, which finds the client gone.
void wait_for_drawing_thread(thread_id& drawing_thread);

// Every framework's Quit(), once it has made frame_open() fail. Called from the thread
// the framework waits for (the client closing its own window from the drawing thread,
// or a thread that may be its client and has not opened a frame yet), it lets go of the
// window's lock, asks the window to quit on its own thread and returns true: the caller
// returns at once and goes on to the frame_open() that fails. Elsewhere it returns false
// and the caller quits as its platform base does.
bool framework_quit_from_drawing_thread(BWindow* window, thread_id& drawing_thread);

template <class Wait>
void wait_with_window_unlocked(BWindow* window, Wait wait) {
  int32 levels = 0;
  for (; window->IsLocked(); levels++)
    window->Unlock();
  wait();
  for (; levels > 0; levels--)
    window->Lock();
}
