#include "AppPrivate.h"

#include <Looper.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "LooperQueue.h"

namespace fk::app {

namespace {

struct WindowEntry {
  int32 token;
  BLooper* window;
};

// Never destroyed: window threads may unregister while the process exits.
struct WindowList {
  std::mutex mutex;
  std::vector<WindowEntry> windows;
  std::vector<thread_id> threads;
};

WindowList& window_list() {
  static WindowList* instance = new WindowList;
  return *instance;
}

}  // namespace

void report(const char* text) {
  std::fprintf(stderr, "framekit: %s\n", text);
}

void register_window(BLooper* window) {
  LooperQueue* queue = LooperQueue::Of(window);
  if (queue == nullptr)
    return;
  queue->isWindow.store(true);
  WindowList& list = window_list();
  std::lock_guard guard(list.mutex);
  list.windows.push_back({LooperQueue::TokenOf(window), window});
}

void unregister_window(BLooper* window) {
  WindowList& list = window_list();
  std::lock_guard guard(list.mutex);
  std::erase_if(list.windows, [window](const WindowEntry& e) { return e.window == window; });
}

void window_thread_name(const char* title, char name[B_OS_NAME_LENGTH]) {
  std::strcpy(name, "w>");
  if (title != nullptr)
    std::strncat(name, title, B_OS_NAME_LENGTH - 3);
}

std::vector<int32> window_tokens() {
  WindowList& list = window_list();
  std::lock_guard guard(list.mutex);
  std::vector<int32> tokens;
  for (const WindowEntry& entry : list.windows)
    tokens.push_back(entry.token);
  return tokens;
}

int32 count_windows() {
  WindowList& list = window_list();
  std::lock_guard guard(list.mutex);
  return int32(list.windows.size());
}

BLooper* window_at(int32 index) {
  WindowList& list = window_list();
  std::lock_guard guard(list.mutex);
  if (index < 0 || size_t(index) >= list.windows.size())
    return nullptr;
  return list.windows[index].window;
}

void note_window_thread(thread_id thread) {
  WindowList& list = window_list();
  std::lock_guard guard(list.mutex);
  // Forget threads that have ended, so a long-lived application keeps a short list.
  std::erase_if(list.threads, [](thread_id t) {
    thread_info info;
    return get_thread_info(t, &info) != B_OK;
  });
  list.threads.push_back(thread);
}

void wait_for_window_threads() {
  WindowList& list = window_list();
  thread_id self = find_thread(NULL);
  for (;;) {
    std::vector<thread_id> threads;
    {
      std::lock_guard guard(list.mutex);
      threads.swap(list.threads);
    }
    if (threads.empty())
      return;
    for (thread_id thread : threads) {
      if (thread != self) {
        status_t exitValue;
        wait_for_thread(thread, &exitValue);
      }
    }
  }
}

void quit_windows() {
  for (int32 token : window_tokens()) {
    QueueRef queue = looper_registry::find(token);
    // A window that is gone, or that was deleted while this waited for its lock, is
    // skipped; holding the lock keeps it alive until Quit() lets go of it.
    if (!queue || queue->LockAsOther(B_INFINITE_TIMEOUT) != B_OK)
      continue;
    queue->looper->Quit();
    queue->UnlockAll();   // in case an overridden Quit() kept the window locked
  }
}

}  // namespace fk::app
