// fk::LooperLock: the lock of a looper.
//
// Recursive: the holder may lock it again, and each Lock() needs one Unlock(). A thread
// that finds it held waits in line; Unlock() hands it to the first in line, so a looper
// that unlocks and locks again between two messages never keeps a waiter out. Taking
// and giving up a lock nobody waits for is one atomic operation each.
//
// Refusable: once the looper is quitting (Refuse()), a thread other than the looper's own
// that waits for the lock, or asks for it later, is turned away at once with
// B_BAD_VALUE. The looper's thread holds the lock while it tears the looper down, and
// may be waiting for one of those threads to end (a window waits for its client's
// drawing thread); they must not wait for it in turn.
//
// A waiting thread reports B_THREAD_WAITING in get_thread_info(). It takes no kernel
// semaphore, so it cannot fail to be made.
#pragma once

#include <OS.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace fk {

class LooperLock {
public:
  // Locks for the calling thread, waiting at most `timeout` microseconds (then
  // B_TIMED_OUT; with 0 or less it does not wait and gives B_WOULD_BLOCK). With
  // `refusable`, fails with B_BAD_VALUE once Refuse() has been called, unless the caller
  // holds the lock already.
  status_t Lock(bigtime_t timeout = B_INFINITE_TIMEOUT, bool refusable = false);
  // One level; ignored from a thread that does not hold the lock.
  void Unlock();
  // Every level the calling thread holds.
  void UnlockAll();
  bool IsLocked() const;            // by the calling thread
  thread_id LockingThread() const;  // -1 when free

  // From now on refusable lockers fail; those waiting wake and fail now.
  void Refuse();

private:
  struct Waiter {
    thread_id thread;
    bool refusable;
    bool granted = false;
    Waiter* next = nullptr;
  };
  bool TryTake(thread_id self);
  void RemoveLocked(Waiter* waiter);

  // The owner is taken and given up with one atomic operation while nobody waits; the
  // line and the hand-off are kept under fMutex.
  std::atomic<thread_id> fOwner{-1};
  int32 fDepth = 0;                  // touched by the owner only
  std::atomic<int32> fWaiting{0};    // threads in the line
  std::atomic<bool> fRefusing{false};
  mutable std::mutex fMutex;
  std::condition_variable fChanged;
  Waiter* fFirst = nullptr;          // the line, in arrival order; under fMutex
  Waiter* fLast = nullptr;
};

}  // namespace fk
