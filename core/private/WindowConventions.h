// What every framework window does alike: its creation values, its placement on the
// screen, what closing it does to the application, and how its destructor waits for
// the client's drawing thread.
#pragma once

#include <InterfaceDefs.h>
#include <Rect.h>

#include "Framework.h"

class BWindow;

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

// The QuitRequested() of every framework: Hide() through the virtual table, Sync(),
// one B_QUIT_REQUESTED to the application, then BWindow's answer (true).
bool framework_quit_requested(BWindow* window);

// One step of every framework destructor: wait for the thread named
// "an_amazing_drawing_thread", if there is one.
void wait_for_drawing_thread();
