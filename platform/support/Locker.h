// BLocker: a recursive lock. The owning thread may lock it again; each Lock() needs one
// Unlock(). Uncontended Lock/Unlock stay in user space (an atomic count); only a thread
// that finds the lock taken waits, on the locker's semaphore. Lock() blocks until the
// lock is free, LockWithTimeout() at most `timeout` microseconds (B_TIMED_OUT). Unlock()
// never blocks; an Unlock() from a thread that does not hold the lock is ignored.
// Deleting a BLocker while another thread waits for it makes that Lock() fail.
#pragma once

#include <atomic>

#include <OS.h>

class BLocker {
public:
  BLocker();
  explicit BLocker(const char* name);
  BLocker(const char* name, bool benaphore_style);
  virtual ~BLocker();

  status_t InitCheck() const;
  bool Lock();
  status_t LockWithTimeout(bigtime_t timeout);
  void Unlock();
  bool IsLocked() const;     // true when the calling thread holds it
  thread_id LockingThread() const;
  int32 CountLocks() const;

  BLocker(const BLocker&) = delete;
  BLocker& operator=(const BLocker&) = delete;

private:
  bool Acquire(uint32 flags, bigtime_t timeout, status_t* result);

  sem_id fSemaphore;
  std::atomic<int32> fCount;     // threads that hold or want the lock
  std::atomic<thread_id> fOwner;
  int32 fRecursion;              // touched by the owner only
};

// Holds a BLocker for a scope.
class BAutolock {
public:
  explicit BAutolock(BLocker* locker) : fLocker(locker), fLocked(locker->Lock()) {}
  explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}
  ~BAutolock() { if (fLocked) fLocker->Unlock(); }
  bool IsLocked() const { return fLocked; }

private:
  BLocker* fLocker;
  bool fLocked;
};
