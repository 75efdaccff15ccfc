// What every framework window does alike: creation values, centring, closing and the
// wait for the client's drawing thread.
#include "private/WindowConventions.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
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
  // Agreed: the frames the window has not shown by now never will be.
  window->DropFramesNotShown();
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

namespace {

// The frameworks that have seen their client: one entry per framework, keyed by the
// address of its record, naming the thread that called its frame_open(). A thread named
// here is another framework's client to every other framework's lookup by name. Entries
// grow in arrays from the non-throwing new; when one cannot grow, that framework's claim
// goes unrecorded and its client is only as safe from other lookups as a client that has
// not drawn yet. Never destroyed: windows may close while the process exits.
struct Claim {
  const thread_id* framework;
  thread_id thread;
};

struct Claims {
  std::mutex lock;
  Claim* entries = NULL;
  int32 count = 0;
  int32 capacity = 0;
};

Claims& claims() {
  alignas(Claims) static unsigned char storage[sizeof(Claims)];
  static Claims* instance = new (storage) Claims;
  return *instance;
}

// Under the lock.
Claim* claim_of(Claims& c, const thread_id* framework) {
  for (int32 i = 0; i < c.count; i++)
    if (c.entries[i].framework == framework) return &c.entries[i];
  return NULL;
}

// Under the lock.
void record_claim(Claims& c, const thread_id* framework, thread_id thread) {
  if (Claim* claim = claim_of(c, framework)) {
    claim->thread = thread;
    return;
  }
  if (c.count == c.capacity) {
    const int32 capacity = c.capacity == 0 ? 8 : c.capacity * 2;
    Claim* entries = new (std::nothrow) Claim[capacity];
    if (entries == NULL) return;
    for (int32 i = 0; i < c.count; i++) entries[i] = c.entries[i];
    delete[] c.entries;
    c.entries = entries;
    c.capacity = capacity;
  }
  c.entries[c.count++] = Claim{framework, thread};
}

// Under the lock.
void forget_claim(Claims& c, const thread_id* framework) {
  if (Claim* claim = claim_of(c, framework)) *claim = c.entries[--c.count];
}

// Under the lock: `thread` drives a framework other than `framework`.
bool claimed_elsewhere(Claims& c, const thread_id* framework, thread_id thread) {
  for (int32 i = 0; i < c.count; i++)
    if (c.entries[i].framework != framework && c.entries[i].thread == thread) return true;
  return false;
}

bool bears_the_drawing_threads_name(const thread_info& info) {
  return std::strcmp(info.name, FRAMEWORK_DRAWING_THREAD_NAME) == 0;
}

// The framework's own client as its record knows it: the recorded thread while it lives
// and bears the name; B_NAME_NOT_FOUND once it has ended (the frames it drew are over);
// -1 when no thread is recorded, or the recorded one bears another name.
thread_id recorded_client(thread_id& drawing_thread) {
  const thread_id recorded =
      std::atomic_ref<thread_id>(drawing_thread).load(std::memory_order_relaxed);
  if (recorded < 0) return -1;
  thread_info info;
  if (get_thread_info(recorded, &info) != B_OK) return B_NAME_NOT_FOUND;
  return bears_the_drawing_threads_name(info) ? recorded : -1;
}

// Under the lock: a thread that may be the client of the framework recording in
// `drawing_thread` and has not opened a frame yet: it bears the name and no other
// framework has claimed it.
bool may_be_unseen_client(Claims& c, const thread_id& drawing_thread, const thread_info& info) {
  return bears_the_drawing_threads_name(info) &&
         !claimed_elsewhere(c, &drawing_thread, info.thread);
}

// The oldest such thread made no later than `newest`, other than `passed_over`;
// B_NAME_NOT_FOUND when there is none.
thread_id unclaimed_drawing_thread(const thread_id& drawing_thread, thread_id newest,
                                   thread_id passed_over) {
  Claims& c = claims();
  std::lock_guard<std::mutex> guard(c.lock);
  int32 cookie = 0;
  thread_info info;
  while (get_next_thread_info(0, &cookie, &info) == B_OK && info.thread <= newest) {
    if (info.thread != passed_over && may_be_unseen_client(c, drawing_thread, info))
      return info.thread;
  }
  return B_NAME_NOT_FOUND;
}

// Whether the calling thread is the framework's client, or may be one that has not
// opened a frame yet.
bool caller_may_be_client(thread_id& drawing_thread) {
  const thread_id self = find_thread(NULL);
  const thread_id recorded = recorded_client(drawing_thread);
  if (recorded != -1) return recorded == self;
  Claims& c = claims();
  std::lock_guard<std::mutex> guard(c.lock);
  thread_info info;
  return get_thread_info(self, &info) == B_OK && may_be_unseen_client(c, drawing_thread, info);
}

// The most recently made live thread.
thread_id newest_thread() {
  thread_id newest = find_thread(NULL);
  int32 cookie = newest;
  thread_info info;
  while (get_next_thread_info(0, &cookie, &info) == B_OK) newest = info.thread;
  return newest;
}

// How long a framework that never saw its client waits between two looks at the threads
// that may be it, in microseconds: one that claims a framework, or ends, is seen at the
// next look.
constexpr bigtime_t kLookAgain = 5000;

}  // namespace

void note_drawing_thread(thread_id& drawing_thread) {
  const thread_id self = find_thread(NULL);
  std::atomic_ref<thread_id> recorded(drawing_thread);
  if (recorded.load(std::memory_order_relaxed) == self)
    return;
  Claims& c = claims();
  std::lock_guard<std::mutex> guard(c.lock);
  recorded.store(self, std::memory_order_relaxed);
  record_claim(c, &drawing_thread, self);
}

thread_id framework_drawing_thread(thread_id& drawing_thread) {
  const thread_id recorded = recorded_client(drawing_thread);
  if (recorded != -1) return recorded;
  return unclaimed_drawing_thread(drawing_thread, INT32_MAX, -1);
}

void wait_for_drawing_thread(thread_id& drawing_thread) {
  const thread_id self = find_thread(NULL);
  const thread_id newest = newest_thread();
  sem_id pause = -1;   // made at the first look that finds a client it never saw
  status_t exit_value;
  for (;;) {
    const thread_id recorded = recorded_client(drawing_thread);
    if (recorded == B_NAME_NOT_FOUND) break;
    if (recorded >= 0) {
      if (recorded != self) wait_for_thread(recorded, &exit_value);
      break;
    }
    // Never seen: while a thread that may be its client lives, it may still call
    // frame_open(), which fails now. Wait until each has ended or claimed a framework
    // (this one's, then it is waited for), looking again and again: another framework's
    // client is never waited for, though it had not claimed its own when the wait began.
    const thread_id unseen = unclaimed_drawing_thread(drawing_thread, newest, self);
    if (unseen < 0) break;
    if (pause < 0) pause = create_sem(0, "client_lookup_pause");
    if (pause < 0)
      wait_for_thread(unseen, &exit_value);   // no semaphore left: the one wait possible
    else
      acquire_sem_etc(pause, 1, B_RELATIVE_TIMEOUT, kLookAgain);
  }
  delete_sem(pause);
  Claims& c = claims();
  std::lock_guard<std::mutex> guard(c.lock);
  forget_claim(c, &drawing_thread);
}

bool framework_quit_from_drawing_thread(BWindow* window, thread_id& drawing_thread) {
  const thread_id self = find_thread(NULL);
  const thread_id window_thread = window->Thread();
  if (window_thread < 0 || window_thread == self || !caller_may_be_client(drawing_thread))
    return false;
  while (window->IsLocked())
    window->Unlock();
  BMessage request(B_QUIT_REQUESTED);
  request.AddBool(kClientQuitField, true);
  // Fails only when the window is quitting already.
  window->PostMessage(&request);
  return true;
}
