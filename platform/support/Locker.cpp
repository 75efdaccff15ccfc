// BLocker: a benaphore. fCount counts the threads that hold or want the lock; the first
// one takes it without a system call, every later one waits on fSemaphore, and Unlock()
// hands the lock to one waiter by releasing the semaphore once.

#include <Locker.h>

#include <kernel/private/KernelInternal.h>

BLocker::BLocker() : BLocker("some BLocker", true) {}

BLocker::BLocker(const char* name) : BLocker(name, true) {}

BLocker::BLocker(const char* name, bool /*benaphore_style*/)
    : fSemaphore(create_platform_sem(0, name != nullptr ? name : "some BLocker")),
      fCount(0),
      fOwner(-1),
      fRecursion(0) {}

BLocker::~BLocker() {
  if (fSemaphore >= 0) delete_sem(fSemaphore);
}

status_t BLocker::InitCheck() const { return fSemaphore >= 0 ? B_OK : fSemaphore; }

bool BLocker::Lock() {
  status_t result;
  return Acquire(0, 0, &result);
}

status_t BLocker::LockWithTimeout(bigtime_t timeout) {
  status_t result;
  Acquire(B_RELATIVE_TIMEOUT, timeout, &result);
  return result;
}

bool BLocker::Acquire(uint32 flags, bigtime_t timeout, status_t* result) {
  thread_id self = find_thread(NULL);
  if (fOwner.load(std::memory_order_relaxed) == self) {
    fRecursion++;
    *result = B_OK;
    return true;
  }
  if (fSemaphore < 0) {
    *result = fSemaphore;
    return false;
  }
  if (fCount.fetch_add(1, std::memory_order_acquire) > 0) {
    status_t waited = acquire_sem_etc(fSemaphore, 1, flags, timeout);
    while (waited != B_OK) {
      if (waited == B_BAD_SEM_ID) {
        *result = waited;
        return false;
      }
      // Timed out. Withdraw, unless the holder has already left and counted this
      // thread as the one to hand the lock to: then the hand-off is on its way.
      int32 count = fCount.load(std::memory_order_relaxed);
      bool withdrawn = false;
      while (count > 1 && !withdrawn)
        withdrawn = fCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed);
      if (withdrawn) {
        *result = waited;
        return false;
      }
      waited = acquire_sem(fSemaphore);
    }
  }
  fOwner.store(self, std::memory_order_relaxed);
  fRecursion = 1;
  *result = B_OK;
  return true;
}

void BLocker::Unlock() {
  if (fOwner.load(std::memory_order_relaxed) != find_thread(NULL)) return;
  if (--fRecursion > 0) return;
  fOwner.store(-1, std::memory_order_relaxed);
  if (fCount.fetch_sub(1, std::memory_order_release) > 1) release_sem(fSemaphore);
}

bool BLocker::IsLocked() const { return fOwner.load(std::memory_order_relaxed) == find_thread(NULL); }

thread_id BLocker::LockingThread() const { return fOwner.load(std::memory_order_relaxed); }

int32 BLocker::CountLocks() const {
  return fOwner.load(std::memory_order_relaxed) == find_thread(NULL) ? fRecursion : 0;
}
