// BLocker: a recursive lock. The owning thread may lock it again; each Lock() needs one
// Unlock(). Uncontended Lock/Unlock stay in user space.
#pragma once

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
  sem_id fSemaphore;
  int32 fCount;             // atomic: threads that want the lock
  thread_id fOwner;
  int32 fRecursion;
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
