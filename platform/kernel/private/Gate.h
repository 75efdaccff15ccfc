// The waiting core of a semaphore, also embedded in every BLocker: a count of units,
// the queue of threads waiting for them, and the hand-off between the two.
//
// State is one 64-bit word, (id << 32) | count, so every compare-and-swap checks the id
// as well; id 0 means closed. While nobody waits, acquire and release are one
// compare-and-swap each. Units released while threads wait are handed to the queued
// waiters in arrival order, and every waiter sleeps on a futex word of its own, woken by
// exactly the thread that granted it (see Gate.cpp).
#pragma once

#include <atomic>
#include <mutex>

#include <SupportDefs.h>

namespace fk::kernel {

struct GateWaiter;
class GateWakes;

class Gate {
public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Opens the gate under `id` (> 0) with `count` units; only while it is closed and
  // nobody uses it.
  void Open(int32 id, int32 count);
  // Takes `count` units, waiting as the kernel's acquire_sem_etc() flags and timeout
  // say. B_OK, B_BAD_SEM_ID (wrong id, or closed while waiting), B_TIMED_OUT,
  // B_WOULD_BLOCK or B_BAD_VALUE.
  status_t Acquire(int32 id, int32 count, uint32 flags, bigtime_t timeout) {
    // One unit while nobody is queued (a queued waiter is owed the next units): one
    // compare-and-swap, inline.
    if (id > 0 && count == 1 && fQueued.load(std::memory_order_seq_cst) == 0) {
      uint64 word = fWord.load(std::memory_order_seq_cst);
      if (uint32(word >> 32) == uint32(id) && int32(uint32(word)) >= 1 &&
          fWord.compare_exchange_strong(word, word - 1, std::memory_order_seq_cst))
        return B_OK;
    }
    return AcquireSlow(id, count, flags, timeout);
  }
  // Adds `count` units and hands them to the waiters they cover. B_OK, B_BAD_SEM_ID or
  // B_BAD_VALUE (count < 1, or the count would overflow).
  status_t Release(int32 id, int32 count) {
    if (id > 0 && count == 1) {
      uint64 word = fWord.load(std::memory_order_seq_cst);
      if (uint32(word >> 32) == uint32(id) && int32(uint32(word)) < INT32_MAX &&
          fWord.compare_exchange_strong(word, word + 1, std::memory_order_seq_cst)) {
        if (fQueued.load(std::memory_order_seq_cst) > 0) GrantReleased(id);
        return B_OK;
      }
    }
    return ReleaseSlow(id, count);
  }
  // Closes the gate if it carries `id` (false otherwise) and wakes every waiter, which
  // returns B_BAD_SEM_ID.
  bool Close(int32 id);
  // After Close(): returns once no thread that was waiting still touches the gate, so
  // its memory may be freed.
  void Drain() const;
  // The count, or minus the queued waiters while it is 0; B_BAD_SEM_ID for a wrong id.
  status_t Count(int32 id, int32* count) const;
  // Whether the gate carries `id`.
  bool Carries(int32 id) const;
  // The virtual clock has reached the absolute timeout of `waiter`, queued here: it
  // leaves the queue and returns B_TIMED_OUT, unless granted or closed first. Called by
  // the clock while the waiter is registered with it.
  void Expire(GateWaiter& waiter);
  // For tests: threads that sleep, or are about to, in the kernel.
  int32 Sleepers() const { return fSleepers.load(); }
  // For tests: the futex word the first queued waiter sleeps on (NULL: none queued).
  const std::atomic<uint32>* FirstWaiterWord();

private:
  status_t AcquireSlow(int32 id, int32 count, uint32 flags, bigtime_t timeout);
  status_t ReleaseSlow(int32 id, int32 count);
  void GrantReleased(int32 id);
  void GrantLocked(int32 id, GateWakes& wakes);
  void UnlinkLocked(GateWaiter& waiter);
  bool TryWithdraw(GateWaiter& self);

  std::atomic<uint64> fWord{0};     // (id << 32) | count; 0 while closed
  std::atomic<int32> fQueued{0};    // waiters in the queue; changed under fQueueMutex
  std::atomic<int32> fSleepers{0};  // waiters in, or about to enter, futex wait
  std::atomic<int32> fInside{0};    // threads in the waiting path of Acquire()
  std::atomic<int32> fSpinNs{0};    // how long the next waiter spins (0: the minimum)
  std::mutex fQueueMutex;           // guards the queue and every hand-over
  GateWaiter* fFirst = nullptr;     // the queue, in arrival order
  GateWaiter* fLast = nullptr;
};

}  // namespace fk::kernel
