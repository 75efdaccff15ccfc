#include "LooperLock.h"

#include <kernel/private/KernelInternal.h>

#include <chrono>

namespace fk {

bool LooperLock::TryTake(thread_id self) {
  thread_id free = -1;
  if (!fOwner.compare_exchange_strong(free, self))
    return false;
  fDepth = 1;
  return true;
}

status_t LooperLock::Lock(bigtime_t timeout, bool refusable) {
  const thread_id self = find_thread(NULL);
  if (fOwner.load(std::memory_order_relaxed) == self) {
    fDepth++;
    return B_OK;
  }
  if (refusable && fRefusing.load())
    return B_BAD_VALUE;
  if (TryTake(self))
    return B_OK;
  if (timeout <= 0)
    return B_WOULD_BLOCK;

  std::unique_lock guard(fMutex);
  if (refusable && fRefusing.load())
    return B_BAD_VALUE;
  Waiter waiter{self, refusable};
  if (fLast != nullptr)
    fLast->next = &waiter;
  else
    fFirst = &waiter;
  fLast = &waiter;
  fWaiting.fetch_add(1);
  // The holder may have let go before it could see this thread in the line; only the
  // first in line takes it then, so that a waiter that has not gone to sleep yet (or
  // wakes for nothing) never passes those before it.
  const auto settled = [&] {
    return waiter.granted || (refusable && fRefusing.load()) ||
           (fFirst == &waiter && TryTake(self));
  };
  kernel::MarkWaiting(true);
  bool done;
  if (timeout == B_INFINITE_TIMEOUT) {
    fChanged.wait(guard, settled);
    done = true;
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
    done = fChanged.wait_until(guard, deadline, settled);
  }
  kernel::MarkWaiting(false);
  if (waiter.granted) {
    fDepth = 1;
    return B_OK;
  }
  // Taken by itself, refused, or timed out: out of the line (Refuse() may have taken it
  // out already).
  RemoveLocked(&waiter);
  if (fOwner.load(std::memory_order_relaxed) == self)
    return B_OK;
  return done ? B_BAD_VALUE : B_TIMED_OUT;
}

void LooperLock::Unlock() {
  if (fOwner.load(std::memory_order_relaxed) != find_thread(NULL) || --fDepth > 0)
    return;
  fOwner.store(-1);
  if (fWaiting.load() == 0)
    return;
  // Someone waits: hand the lock to the first in line, unless a newcomer has taken it
  // meanwhile (its own Unlock() then hands it on).
  std::lock_guard guard(fMutex);
  Waiter* next = fFirst;
  if (next == nullptr)
    return;
  thread_id free = -1;
  if (fOwner.compare_exchange_strong(free, next->thread)) {
    next->granted = true;
    RemoveLocked(next);
  }
  fChanged.notify_all();
}

void LooperLock::UnlockAll() {
  while (IsLocked())
    Unlock();
}

bool LooperLock::IsLocked() const {
  return fOwner.load(std::memory_order_relaxed) == find_thread(NULL);
}

thread_id LooperLock::LockingThread() const {
  return fOwner.load(std::memory_order_relaxed);
}

void LooperLock::Refuse() {
  std::lock_guard guard(fMutex);
  if (fRefusing.exchange(true))
    return;
  // Only the looper's own thread may still wait in line.
  for (Waiter* w = fFirst; w != nullptr;) {
    Waiter* next = w->next;
    if (w->refusable)
      RemoveLocked(w);
    w = next;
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
    w->next = nullptr;
    fWaiting.fetch_sub(1);
    return;
  }
}

}  // namespace fk
