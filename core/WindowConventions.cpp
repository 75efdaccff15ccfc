// What every framework window does alike: creation values, centring, closing and the
// wait for the client's drawing thread.
#include "private/WindowConventions.h"

#include <atomic>
#include <cstring>
#include <new>

#include <Application.h>
#include <AppDefs.h>
#include <Message.h>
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

namespace {

// The field that marks the B_QUIT_REQUESTED of framework_quit_from_drawing_thread().
const char* const kClientQuitField = "framekit:client_quit";

bool is_client_quit(const BMessage* message) {
  bool marked = false;
  return message != NULL && message->what == B_QUIT_REQUESTED &&
         message->FindBool(kClientQuitField, &marked) == B_OK && marked;
}

}  // namespace

bool framework_quit_requested(BWindow* window) {
  // The client's own Quit(), carried to this thread: no hiding, no request to the
  // application, as a Quit() from any other thread.
  if (is_client_quit(window->CurrentMessage()))
    return true;
  // Through the virtual table, so a direct window or a window screen hides its own way.
  // Unlocked: hiding a window screen waits for the frame the client is drawing.
  wait_with_window_unlocked(window, [window] {
    window->Hide();
    window->Sync();
  });
  be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  return window->BWindow::QuitRequested();
}

void note_drawing_thread(thread_id& drawing_thread) {
  const thread_id self = find_thread(NULL);
  std::atomic_ref<thread_id> recorded(drawing_thread);
  if (recorded.load(std::memory_order_relaxed) != self)
    recorded.store(self, std::memory_order_relaxed);
}

thread_id framework_drawing_thread(thread_id& drawing_thread) {
  const thread_id recorded =
      std::atomic_ref<thread_id>(drawing_thread).load(std::memory_order_relaxed);
  if (recorded >= 0) {
    thread_info info;
    if (get_thread_info(recorded, &info) != B_OK)
      return B_NAME_NOT_FOUND;   // ended: the frames it drew are over
    if (std::strcmp(info.name, FRAMEWORK_DRAWING_THREAD_NAME) == 0)
      return recorded;
  }
  return find_thread(FRAMEWORK_DRAWING_THREAD_NAME);
}

void wait_for_drawing_thread(thread_id& drawing_thread) {
  const thread_id client = framework_drawing_thread(drawing_thread);
  if (client == B_NAME_NOT_FOUND || client == find_thread(NULL))
    return;
  status_t exit_value;
  wait_for_thread(client, &exit_value);
}

bool framework_quit_from_drawing_thread(BWindow* window, thread_id& drawing_thread) {
  const thread_id self = find_thread(NULL);
  const thread_id window_thread = window->Thread();
  if (window_thread < 0 || window_thread == self ||
      framework_drawing_thread(drawing_thread) != self)
    return false;
  while (window->IsLocked())
    window->Unlock();
  BMessage request(B_QUIT_REQUESTED);
  request.AddBool(kClientQuitField, true);
  // Fails only when the window is quitting already.
  window->PostMessage(&request);
  return true;
}
