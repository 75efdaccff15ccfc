// fk::LooperQueue: the state of a looper that outlives the looper object.
//
// A looper's queue, lock, thread id and handler list live here rather than in the
// BLooper, reference-counted, so that a thread that found the looper (through the
// registry, by its token) can keep posting, locking or waiting on it while the looper is
// torn down: it gets an error instead of touching a deleted object.
//
// The registry maps never-reused tokens to live queues. Every call that may come from a
// thread other than the looper's own starts with a lookup by token and holds a QueueRef
// for its duration. The entry is removed when the BLooper object is destroyed; a lookup
// after that fails.
//
// Posting: a spin lock guards the ring of pending messages and the handler list (held
// for a copy of a message or a short list search, never across a call that blocks); a
// kernel gate of the queue's own (a semaphore that needs no slot in the kernel's table)
// counts the messages (and quit wake-ups), so the looper thread sleeps there and a
// poster never waits for anything but that spin lock. The ring
// grows by doubling and never shrinks: no allocation per message once it is large
// enough.
#pragma once

#include <Handler.h>
#include <Message.h>
#include <OS.h>
#include <kernel/private/Gate.h>

#include <atomic>
#include <vector>

#include "LooperLock.h"

class BLooper;

namespace fk {

// A test-and-test-and-set lock for critical sections of a few dozen instructions. A
// waiter that spins too long yields the processor, so a holder preempted on a busy
// machine gets to run.
class SpinLock {
public:
  void lock();
  void unlock() { fLocked.store(false, std::memory_order_release); }

private:
  std::atomic<bool> fLocked{false};
};

struct LooperQueue {
  // Not yet in the registry: looper_registry::add() publishes it.
  explicit LooperQueue(BLooper* owner);
  ~LooperQueue();

  LooperQueue(const LooperQueue&) = delete;
  LooperQueue& operator=(const LooperQueue&) = delete;

  // The queue and token of a looper object (NULL / 0 when its queue could not be
  // allocated). For threads that know the looper is alive.
  static LooperQueue* Of(const BLooper* looper);
  static int32 TokenOf(const BLooper* looper);

  // B_OK: the queue needs no kernel object (kept for the callers that check).
  status_t InitCheck() const;

  void Acquire();
  void Release();   // deletes the queue with the last reference

  // How a posted message merges with one of the same code for the same handler still
  // waiting: the newest such message is found looking back from the end of the queue
  // past those `passes` accepts (any other message stops the search), taken out, and
  // folded into the posted one (`fold`; when null the posted one simply replaces it),
  // which then goes to the end of the queue. So the newest state of something (the
  // pointer's position) is kept once, and what happened in between keeps its order.
  // `same`, when not null, narrows the search to the waiting messages it accepts (an
  // axis of one controller); the others of that code count as passed.
  struct MergeRule {
    bool (*passes)(uint32 what);
    void (*fold)(const BMessage& waiting, BMessage& posted);
    bool (*same)(const BMessage& waiting, const BMessage& posted) = nullptr;
  };

  // Any thread. Fails with B_BAD_VALUE once the looper is quitting, with
  // B_MISMATCHED_VALUES when `handler` is not one of the looper's handlers, with
  // B_NO_MEMORY when the ring cannot grow. Never blocks. With `merge`, the message
  // merges with one still waiting as the rule says.
  status_t Post(const BMessage& message, BHandler* handler, const MergeRule* merge = nullptr);

  // Looper thread, with the lock held: takes the next message and its handler (the
  // looper when none was named). False when the ring is empty, or when the message was
  // dropped because its handler has left the looper since it was posted.
  bool Pop(BMessage* message, BHandler** handler);
  // Looper thread: waits until a message or a quit wake-up arrives.
  void WaitForWork();
  // Closes the queue to posts and discards what is pending; from now on other threads'
  // Lock() fails (the looper is quitting), also for those already waiting.
  void Close();
  // Close() and wake the looper thread, which ends its loop.
  void CloseAndWake();
  bool IsClosed() const { return fClosed.load(std::memory_order_acquire); }

  // The looper lock, for a thread that holds a reference: B_OK, the error of a timed
  // lock, or B_BAD_VALUE (the lock not held) when the looper is quitting or was deleted
  // meanwhile. The looper's own thread is never turned away.
  status_t LockAsOther(bigtime_t timeout);
  // Releases every level of the lock the calling thread holds.
  void UnlockAll();

  bool AddHandler(BHandler* handler);
  bool RemoveHandler(BHandler* handler);
  int32 CountHandlers() const;
  // Empties the handler list (the looper is being destroyed) and returns what it held.
  std::vector<BHandler*> TakeHandlers();

  int32 token = 0;                  // set by looper_registry::add()
  BLooper* const looper;            // valid while !dead
  LooperLock lock;                  // the looper lock (recursive)
  std::atomic<thread_id> thread{-1};
  std::atomic<bool> dead{false};    // the BLooper object is gone
  std::atomic<bool> isWindow{false};
  int32 priority = B_NORMAL_PRIORITY;
  BMessage* current = nullptr;      // the message being dispatched (under the lock)

private:
  struct Entry {
    BMessage message;
    BHandler* handler;
  };
  bool GrowLocked();
  // Post()'s merge, with the spin lock held: true when the message took a waiting one's
  // place.
  bool MergeLocked(const BMessage& message, BHandler* handler, const MergeRule& rule);
  bool HasHandlerLocked(const BHandler* handler) const;

  // Every poster changes the reference count; the padding keeps it off the cache lines
  // of the fields the looper thread works with. (Padding rather than alignas: a plain
  // non-throwing new allocates the queue, the one allocation tests can make fail.)
  [[maybe_unused]] char fPaddingBefore[64];
  std::atomic<int32> fReferences{1};
  [[maybe_unused]] char fPaddingAfter[64];
  std::atomic<bool> fClosed{false};
  fk::kernel::Gate fCount;          // the messages posted and not yet taken
  mutable SpinLock fSpin;
  Entry* fRing = nullptr;           // guarded by fSpin, as are the three below
  size_t fCapacity = 0;
  size_t fHead = 0;
  size_t fSize = 0;
  std::vector<BHandler*> fHandlers; // guarded by fSpin; the looper is the first
};

// A counted reference to a queue; empty when the lookup failed.
class QueueRef {
public:
  QueueRef() = default;
  explicit QueueRef(LooperQueue* queue) : fQueue(queue) {}   // adopts a reference
  QueueRef(QueueRef&& other) noexcept : fQueue(other.fQueue) { other.fQueue = nullptr; }
  QueueRef& operator=(QueueRef&& other) noexcept;
  ~QueueRef() { if (fQueue != nullptr) fQueue->Release(); }
  QueueRef(const QueueRef&) = delete;
  QueueRef& operator=(const QueueRef&) = delete;

  LooperQueue* operator->() const { return fQueue; }
  LooperQueue* get() const { return fQueue; }
  explicit operator bool() const { return fQueue != nullptr; }

private:
  LooperQueue* fQueue = nullptr;
};

// Runs the message loop of `looper` on the calling thread until the looper quits. Called
// and returns with the looper locked. False when the looper object was destroyed behind
// the loop's back (it must not be touched then).
bool run_message_loop(BLooper* looper, LooperQueue* queue);

namespace looper_registry {
// Gives `queue` a new token (positive, never reused) and makes it findable.
int32 add(LooperQueue* queue);
void remove(int32 token);
// The live queue of `token`, or an empty reference.
QueueRef find(int32 token);
}  // namespace looper_registry

}  // namespace fk
