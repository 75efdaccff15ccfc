#include "LooperLock.h"

#include <kernel/private/KernelInternal.h>

#include <chrono>

namespace fk {

status_t LooperLock::Lock(bigtime_t timeout, bool refusable) {
  const thread_id self = find_thread(NULL);
  std::unique_lock guard(fMutex);
  if (fOwner == self) {
    fDepth++;
    return B_OK;
  }
  if (refusable && fRefusing)
    return B_BAD_VALUE;
  if (fOwner < 0) {
    fOwner = self;
    fDepth = 1;
    return B_OK;
  }
  if (timeout <= 0)
    return B_WOULD_BLOCK;

  Waiter waiter{self, refusable};
  if (fLast != nullptr)
    fLast->next = &waiter;
  else
    fFirst = &waiter;
  fLast = &waiter;
  const auto settled = [&] { return waiter.granted || (refusable && fRefusing); };
  kernel::MarkWaiting(true);
  if (timeout == B_INFINITE_TIMEOUT) {
    fChanged.wait(guard, settled);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
    fChanged.wait_until(guard, deadline, settled);
  }
  kernel::MarkWaiting(false);
  if (waiter.granted)
    return B_OK;
  RemoveLocked(&waiter);   // Refuse() has taken it out of the line already
  return refusable && fRefusing ? B_BAD_VALUE : B_TIMED_OUT;
}

void LooperLock::Unlock() {
  const thread_id self = find_thread(NULL);
  std::lock_guard guard(fMutex);
  if (fOwner != self || --fDepth > 0)
    return;
  Waiter* next = fFirst;
  if (next == nullptr) {
    fOwner = -1;
    return;
  }
  fFirst = next->next;
  if (fFirst == nullptr)
    fLast = nullptr;
  fOwner = next->thread;
  fDepth = 1;
  next->granted = true;
  fChanged.notify_all();
}

void LooperLock::UnlockAll() {
  while (IsLocked())
    Unlock();
}

bool LooperLock::IsLocked() const {
  const thread_id self = find_thread(NULL);
  std::lock_guard guard(fMutex);
  return fOwner == self;
}

thread_id LooperLock::LockingThread() const {
  std::lock_guard guard(fMutex);
  return fOwner;
}

void LooperLock::Refuse() {
  std::lock_guard guard(fMutex);
  if (fRefusing)
    return;
  fRefusing = true;
  // Only the looper's own thread may still wait in line.
  Waiter** link = &fFirst;
  fLast = nullptr;
  while (*link != nullptr) {
    Waiter* w = *link;
    if (w->refusable) {
      *link = w->next;
      w->next = nullptr;
    } else {
      fLast = w;
      link = &w->next;
    }
  }
  fChanged.notify_all();
}

void LooperLock::RemoveLocked(Waiter* waiter) {
  Waiter* previous = nullptr;
  for (Waiter* w = fFirst; w != nullptr; previous = w, w = w->next) {
    if (w != waiter)
      continue;
    if (previous != nullptr)
      previous->next = w->next;
    else
      fFirst = w->next;
    if (fLast == w)
      fLast = previous;
    return;
  }
}

}  // namespace fk
