#include <Looper.h>

#include <AppDefs.h>

#include <atomic>
#include <cstring>
#include <new>

#include "private/AppPrivate.h"
#include "private/LooperQueue.h"

using fk::LooperQueue;
using fk::QueueRef;

namespace {

// The thread name: "w>" + title for a window, the looper's name otherwise.
void thread_name_for(const BLooper* looper, const LooperQueue* queue,
                     char name[B_OS_NAME_LENGTH]) {
  const char* own = looper->Name() != NULL ? looper->Name() : "looper";
  if (queue->isWindow.load(std::memory_order_relaxed)) {
    fk::app::window_thread_name(own, name);
    return;
  }
  std::strncpy(name, own, B_OS_NAME_LENGTH - 1);
  name[B_OS_NAME_LENGTH - 1] = '\0';
}

}  // namespace

// The queue comes from the throwing new: a looper without one could never say so to a
// window's owner (Show() returns nothing), and a framework would report success for a
// window that can never run nor be quit.
BLooper::BLooper(const char* name, int32 priority, int32 /*port_capacity*/)
    : BHandler(name), fQueue(new LooperQueue(this)), fToken(0) {
  if (fQueue == NULL)
    return;
  fQueue->priority = priority;
  fQueue->AddHandler(this);
  std::atomic_ref<BLooper*>(fLooper).store(this, std::memory_order_release);
  // A looper whose semaphore could not be made accepts no messages; Run() reports
  // the error.
  if (fQueue->InitCheck() != B_OK)
    fQueue->Close();
  fToken = fk::looper_registry::add(fQueue);
}

BLooper::~BLooper() {
  LooperQueue* queue = fQueue;
  if (queue == NULL)
    return;
  // A looper thread still waiting for messages (the looper deleted directly rather than
  // through Quit()) wakes up and finds the looper dead.
  queue->CloseAndWake();
  for (BHandler* handler : queue->TakeHandlers())
    std::atomic_ref<BLooper*>(handler->fLooper).store(NULL, std::memory_order_release);
  queue->dead.store(true, std::memory_order_release);
  fk::looper_registry::remove(fToken);
  // Threads waiting in Lock() were turned away when the queue closed.
  queue->UnlockAll();
  queue->Release();
}

status_t BLooper::PostMessage(uint32 what) {
  BMessage message(what);
  return PostMessage(&message, NULL, NULL);
}

status_t BLooper::PostMessage(BMessage* message) {
  return PostMessage(message, NULL, NULL);
}

status_t BLooper::PostMessage(uint32 what, BHandler* handler, BHandler* reply_to) {
  BMessage message(what);
  return PostMessage(&message, handler, reply_to);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* /*reply_to*/) {
  if (message == NULL)
    return B_BAD_VALUE;
  // By token, not through fQueue: the looper may be torn down while this runs.
  QueueRef queue = fk::looper_registry::find(fToken);
  if (!queue)
    return B_BAD_VALUE;
  return queue->Post(*message, handler);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
  if (message->what == B_QUIT_REQUESTED && handler == this) {
    if (QuitRequested())
      Quit();
    return;
  }
  handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) {
  BHandler::MessageReceived(message);
}

bool BLooper::QuitRequested() {
  return true;
}

thread_id BLooper::Run() {
  LooperQueue* queue = fQueue;
  if (queue == NULL)
    return B_NO_MEMORY;
  if (queue->InitCheck() != B_OK)
    return queue->InitCheck();
  if (queue->LockAsOther(B_INFINITE_TIMEOUT) != B_OK)
    return B_BAD_VALUE;
  thread_id thread;
  if (queue->thread.load() >= 0) {
    thread = B_ALREADY_RUNNING;
  } else if (queue->IsClosed()) {
    thread = B_BAD_VALUE;
  } else {
    char name[B_OS_NAME_LENGTH];
    thread_name_for(this, queue, name);
    // The thread holds a reference of its own: it finishes with the queue after the
    // looper object is gone.
    queue->Acquire();
    thread = spawn_thread(LoopEntry, name, queue->priority, queue);
    if (thread >= 0 && resume_thread(thread) != B_OK)
      thread = B_BAD_THREAD_STATE;
    if (thread < 0) {
      queue->Release();
    } else {
      queue->thread.store(thread);
      if (queue->isWindow.load())
        fk::app::note_window_thread(thread);
    }
  }
  queue->lock.Unlock();
  return thread;
}

int32 BLooper::LoopEntry(void* data) {
  QueueRef queue(static_cast<LooperQueue*>(data));   // adopts the thread's reference
  // Run() holds the lock until the thread id is recorded; taking it here waits for that.
  queue->lock.Lock();
  if (!queue->dead.load(std::memory_order_acquire))
    queue->looper->Loop(queue.get());
  // The looper's destructor released the lock; this only matters when it was deleted
  // behind the loop's back.
  queue->UnlockAll();
  return B_OK;
}

void BLooper::Loop(LooperQueue* queue) {
  LoopStarted();
  if (!fk::run_message_loop(this, queue))
    return;
  LoopEnded();
  delete this;
}

void BLooper::Quit() {
  if (fQueue == NULL) {
    delete this;   // its queue could not be allocated: it never ran, nothing refers to it
    return;
  }
  QueueRef queue = fk::looper_registry::find(fToken);
  if (!queue)
    return;
  thread_id self = find_thread(NULL);
  thread_id thread = queue->thread.load();
  if (thread == self) {
    // The loop ends after the current message; the thread then deletes the looper.
    queue->Close();
    return;
  }
  if (thread < 0) {
    // Never run: deleted here and now, under its lock so that no other thread is inside
    // it. A Run() that raced ahead of the lock makes this the other-thread case.
    if (queue->LockAsOther(B_INFINITE_TIMEOUT) != B_OK)
      return;
    thread = queue->thread.load();
    if (thread < 0) {
      queue->Close();
      delete this;   // releases the lock
      return;
    }
  }
  queue->CloseAndWake();
  queue->UnlockAll();
  status_t exitValue;
  wait_for_thread(thread, &exitValue);
}

bool BLooper::Lock() {
  return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
  QueueRef queue = fk::looper_registry::find(fToken);
  if (!queue)
    return B_BAD_VALUE;
  return queue->LockAsOther(timeout);
}

void BLooper::Unlock() {
  // Only the holder may unlock, and while it holds the lock the looper is alive. The
  // moment the lock is free the looper's thread may take it, quit and delete the looper:
  // the queue, and the lock in it, are kept until Unlock() is done with them.
  LooperQueue* queue = fQueue;
  if (queue == NULL || !queue->lock.IsLocked())
    return;
  queue->Acquire();
  QueueRef kept(queue);
  queue->lock.Unlock();
}

bool BLooper::IsLocked() const {
  QueueRef queue = fk::looper_registry::find(fToken);
  return queue && queue->lock.IsLocked();
}

thread_id BLooper::LockingThread() const {
  QueueRef queue = fk::looper_registry::find(fToken);
  return queue ? queue->lock.LockingThread() : B_ERROR;
}

thread_id BLooper::Thread() const {
  QueueRef queue = fk::looper_registry::find(fToken);
  return queue ? queue->thread.load() : B_ERROR;
}

void BLooper::AddHandler(BHandler* handler) {
  if (handler == NULL || fQueue == NULL)
    return;
  BLooper* owner = handler->Looper();
  if (owner != NULL && owner != this)
    return;   // a handler belongs to one looper at a time
  if (fQueue->AddHandler(handler))
    std::atomic_ref<BLooper*>(handler->fLooper).store(this, std::memory_order_release);
}

bool BLooper::RemoveHandler(BHandler* handler) {
  if (handler == NULL || handler == this || fQueue == NULL)
    return false;
  if (!fQueue->RemoveHandler(handler))
    return false;
  std::atomic_ref<BLooper*>(handler->fLooper).store(NULL, std::memory_order_release);
  return true;
}

int32 BLooper::CountHandlers() const {
  return fQueue != NULL ? fQueue->CountHandlers() : 0;
}

BMessage* BLooper::CurrentMessage() const {
  return fQueue != NULL ? fQueue->current : NULL;
}

void BLooper::LoopStarted() {}

void BLooper::LoopEnded() {}
