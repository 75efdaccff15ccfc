// What every framework window does alike: creation values, centring, closing and the
// wait for the client's drawing thread.
#include "private/WindowConventions.h"

#include <new>

#include <Application.h>
#include <AppDefs.h>
#include <OS.h>
#include <Screen.h>
#include <Window.h>

BRect framework_window_frame(const FrameworkParams& params) {
  return BRect(B_ORIGIN, params.corner);
}

bool center_framework_window(BWindow* window, const BPoint& corner, long& status,
                             const char*& message) {
  BScreen* screen = new (std::nothrow) BScreen(window);
  if (screen == NULL) {
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return false;
  }
  BRect frame = screen->Frame();
  // Float arithmetic throughout, with a float 0.5.
  window->MoveTo(((frame.right - frame.left) - corner.x) * 0.5f,
                 ((frame.bottom - frame.top) - corner.y) * 0.5f);
  delete screen;
  return true;
}

bool framework_quit_requested(BWindow* window) {
  // Through the virtual table, so a direct window or a window screen hides its own way.
  window->Hide();
  window->Sync();
  be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  return window->BWindow::QuitRequested();
}

void wait_for_drawing_thread() {
  thread_id client = find_thread(FRAMEWORK_DRAWING_THREAD_NAME);
  if (client == B_NAME_NOT_FOUND)
    return;
  status_t exit_value;
  wait_for_thread(client, &exit_value);
}
