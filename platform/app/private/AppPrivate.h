// The application's list of windows, for BWindow and BApplication.
//
// BWindow's constructor calls register_window(this) and its destructor
// unregister_window(this). A registered looper's thread is named "w>" + its looper name
// (the window's title), and the application quits it when the application quits.
// All calls are safe from any thread.
#pragma once

#include <OS.h>

#include <vector>

class BLooper;

namespace fk::app {

// The application kit's diagnostics: one line on stderr, "framekit: " + text.
void report(const char* text);

void register_window(BLooper* window);
void unregister_window(BLooper* window);

// "w>" + title, cut to the kernel's name length. For a window that changes its title
// (rename_thread).
void window_thread_name(const char* title, char name[B_OS_NAME_LENGTH]);

// The registry tokens of the windows, in the order they were made.
std::vector<int32> window_tokens();
int32 count_windows();
BLooper* window_at(int32 index);

// Records the thread of a window that starts running; wait_for_window_threads() waits
// until every recorded thread (other than the caller) has ended.
void note_window_thread(thread_id thread);
void wait_for_window_threads();

// Locks each window still alive and quits it, as the application does when it quits.
// From a thread other than the windows' own, this waits for each window's thread.
void quit_windows();

}  // namespace fk::app
