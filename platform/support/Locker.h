/// \file
/// BLocker: a recursive lock. The owning thread may lock it again; each Lock() needs one
/// Unlock(). Uncontended Lock/Unlock stay in user space (one compare-and-swap each); a
/// thread that finds the lock taken waits in the locker's own queue, and Unlock() hands
/// the lock to the waiters in arrival order. A BLocker needs no kernel object: it always
/// locks, whatever the kernel has left. Lock() blocks until the lock is free,
/// LockWithTimeout() at most `timeout` microseconds (B_TIMED_OUT). Unlock() never blocks;
/// an Unlock() from a thread that does not hold the lock is ignored. Deleting a BLocker
/// while other threads wait for it makes their Lock() fail (LockWithTimeout():
/// B_BAD_SEM_ID); the deletion returns once they no longer touch it.
#pragma once

#include <atomic>

#include <OS.h>

/// A recursive lock that needs no kernel object; any thread may use it.
class BLocker {
public:
  BLocker();                            ///< an unlocked locker; any thread
  explicit BLocker(const char* name);   ///< the same; the name is not kept
  /// The same; the name is not kept and every locker works in one style.
  BLocker(const char* name, bool benaphore_style);
  /// Makes the Lock() of threads still waiting fail and returns once they have left
  /// it. Called by any thread, the holder included; no thread may use it afterwards.
  virtual ~BLocker();

  status_t InitCheck() const;  ///< always B_OK
  bool Lock();                 ///< any thread; false only when deleted while waiting
  /// Lock() for at most `timeout` microseconds; any thread. B_OK, B_TIMED_OUT,
  /// B_WOULD_BLOCK (timeout <= 0, the lock taken), B_BAD_SEM_ID (deleted while waiting).
  status_t LockWithTimeout(bigtime_t timeout);
  void Unlock();               ///< undoes one Lock() of the holder; others are ignored
  bool IsLocked() const;       ///< true when the calling thread holds it
  thread_id LockingThread() const;  ///< the holder, or -1; any thread
  int32 CountLocks() const;    ///< the calling thread's Lock()s not yet undone

  BLocker(const BLocker&) = delete;             ///< not copyable
  BLocker& operator=(const BLocker&) = delete;  ///< not copyable

private:
  status_t Acquire(uint32 flags, bigtime_t timeout);

  // The kernel's waiting core (a one-unit semaphore of the locker's own), kept here.
  alignas(8) unsigned char fGate[96];
  std::atomic<thread_id> fOwner;
  int32 fRecursion;              // touched by the owner only
};

/// Holds a BLocker for a scope, on the thread that made it.
class BAutolock {
public:
  /// Locks `locker`, which must outlive the autolock.
  explicit BAutolock(BLocker* locker) : fLocker(locker), fLocked(locker->Lock()) {}
  /// The same, for a reference.
  explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}
  ~BAutolock() { if (fLocked) fLocker->Unlock(); }   ///< unlocks if it locked
  bool IsLocked() const { return fLocked; }   ///< whether the Lock() succeeded

private:
  BLocker* fLocker;
  bool fLocked;
};
