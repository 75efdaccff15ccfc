/*
 * Keeps a looper's messages in a ring buffer, runs the loop that dispatches them, and maps tokens
 * to queues. Post() stores an entry under the spin lock and then adds one unit to the gate;
 * run_message_loop() takes a unit with the looper's lock let go, locks again, pops one entry and
 * dispatches it. Closing turns later posts away, while `dead` tells a thread holding a reference
 * that the looper itself must no longer be used. Queues are reference counted, so one found by
 * token can outlive its looper.
 */
#include "LooperQueue.h"

#include <Looper.h>

#include <sched.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

namespace fk {

namespace {

constexpr size_t kInitialRingCapacity = 16;
constexpr int32 kCountId = 1;  // the id the queue's gate carries for its whole life
constexpr int kSpinsBeforeYield = 64;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void SpinLock::lock() {
  int spins = 0;
  // The exchange is retried only after a plain read shows the lock free, so waiting threads do not
  // keep writing to the shared cache line.
  while (fLocked.exchange(true, std::memory_order_acquire)) {
    while (fLocked.load(std::memory_order_relaxed)) {
      if (++spins < kSpinsBeforeYield) {
        cpu_relax();
      } else {
        sched_yield();
        spins = 0;
      }
    }
  }
}

LooperQueue::LooperQueue(BLooper* owner)
    : looper(owner) {
  fCount.Open(kCountId, 0);
}

LooperQueue::~LooperQueue() {
  delete[] fRing;
}

LooperQueue* LooperQueue::Of(const BLooper* looper) {
  return looper->fQueue;
}

int32 LooperQueue::TokenOf(const BLooper* looper) {
  return looper->fToken;
}

status_t LooperQueue::InitCheck() const {
  return B_OK;
}

void LooperQueue::Acquire() {
  fReferences.fetch_add(1, std::memory_order_relaxed);
}

void LooperQueue::Release() {
  // Acquire-release order makes the other threads' earlier writes visible to the one that deletes
  // the queue.
  if (fReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

bool LooperQueue::GrowLocked() {
  size_t capacity = fCapacity == 0 ? kInitialRingCapacity : fCapacity * 2;
  Entry* ring = new (std::nothrow) Entry[capacity];
  if (ring == nullptr)
    return false;
  // Unrolls the ring so that the oldest entry lands at index 0: with capacity 16 and fHead 5,
  // slots 5 to 15 go to 0 to 10 and slots 0 to 4 go to 11 to 15. The modulus needs the old
  // fCapacity, so that changes afterwards.
  for (size_t i = 0; i < fSize; i++)
    ring[i] = fRing[(fHead + i) % fCapacity];
  delete[] fRing;
  fRing = ring;
  fCapacity = capacity;
  fHead = 0;
  return true;
}

status_t LooperQueue::Post(const BMessage& message, BHandler* handler, const MergeRule* merge) {
  {
    std::lock_guard guard(fSpin);
    // Tested under the same lock that Close() takes, so no entry slips in after the queue was
    // emptied.
    if (IsClosed())
      return B_BAD_VALUE;
    if (handler != nullptr && !HasHandlerLocked(handler))
      return B_MISMATCHED_VALUES;
    if (merge != nullptr && MergeLocked(message, handler, *merge))
      return B_OK;   // already counted
    // Also true at 0 and 0, so the first post allocates the ring before the modulo by fCapacity
    // below.
    if (fSize == fCapacity && !GrowLocked())
      return B_NO_MEMORY;
    Entry& entry = fRing[(fHead + fSize) % fCapacity];
    entry.message = message;
    entry.handler = handler;
    fSize++;
  }
  fCount.Release(kCountId, 1);
  return B_OK;
}

// Searches from the newest entry back, up to the first one the rule does not let it pass. With A,
// B, C waiting and a match on B, C moves up and the merged message goes last: A, C, B. fSize stays
// 3, so the gate gets no new unit. The rule's functions run under fSpin, which is not recursive,
// so they must not call back into methods that take it.
bool LooperQueue::MergeLocked(const BMessage& message, BHandler* handler, const MergeRule& rule) {
  for (size_t back = fSize; back > 0; back--) {
    Entry& waiting = fRing[(fHead + back - 1) % fCapacity];
    if (waiting.message.what == message.what && waiting.handler == handler &&
        (rule.same == nullptr || rule.same(waiting.message, message))) {
      BMessage posted = message;
      if (rule.fold != nullptr)
        rule.fold(waiting.message, posted);
      // The entries after it move up one place; the posted message takes the last.
      for (size_t at = back; at < fSize; at++)
        fRing[(fHead + at - 1) % fCapacity] = fRing[(fHead + at) % fCapacity];
      Entry& last = fRing[(fHead + fSize - 1) % fCapacity];
      last.message = posted;
      last.handler = handler;
      return true;
    }
    if (!rule.passes(waiting.message.what))
      return false;
  }
  return false;
}

// False means the queue is empty or the entry's handler has left the looper; such an entry is
// dropped, its gate unit already spent.
bool LooperQueue::Pop(BMessage* message, BHandler** handler) {
  std::lock_guard guard(fSpin);
  if (fSize == 0)
    return false;
  Entry& entry = fRing[fHead];
  fHead = (fHead + 1) % fCapacity;
  fSize--;
  if (entry.handler != nullptr && !HasHandlerLocked(entry.handler))
    return false;
  *message = entry.message;
  *handler = entry.handler != nullptr ? entry.handler : looper;
  return true;
}

void LooperQueue::WaitForWork() {
  // Never fails: the queue's gate is never closed.
  fCount.Acquire(kCountId, 1, 0, 0);
}

void LooperQueue::Close() {
  {
    std::lock_guard guard(fSpin);
    fClosed.store(true, std::memory_order_release);
    fSize = 0;
  }
  lock.Refuse();
}

void LooperQueue::CloseAndWake() {
  Close();
  // This unit has no entry behind it; the loop wakes, sees the closed flag and returns before it
  // would pop.
  fCount.Release(kCountId, 1);
}

status_t LooperQueue::LockAsOther(bigtime_t timeout) {
  const bool own_thread = thread.load() == find_thread(NULL);
  const status_t status = lock.Lock(timeout, !own_thread);
  if (status != B_OK)
    return status;
  // The looper may have been torn down while this thread waited, so the flag counts only once the
  // lock is held.
  if (dead.load(std::memory_order_acquire)) {
    lock.Unlock();
    return B_BAD_VALUE;
  }
  return B_OK;
}

void LooperQueue::UnlockAll() {
  lock.UnlockAll();
}

bool LooperQueue::HasHandlerLocked(const BHandler* handler) const {
  return std::find(fHandlers.begin(), fHandlers.end(), handler) != fHandlers.end();
}

bool LooperQueue::AddHandler(BHandler* handler) {
  std::lock_guard guard(fSpin);
  if (HasHandlerLocked(handler))
    return false;
  fHandlers.push_back(handler);
  return true;
}

bool LooperQueue::RemoveHandler(BHandler* handler) {
  std::lock_guard guard(fSpin);
  auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
  if (it == fHandlers.end())
    return false;
  // Messages queued for the handler stay in the ring until Pop() meets and drops them.
  fHandlers.erase(it);
  return true;
}

int32 LooperQueue::CountHandlers() const {
  std::lock_guard guard(fSpin);
  return int32(fHandlers.size());
}

std::vector<BHandler*> LooperQueue::TakeHandlers() {
  std::lock_guard guard(fSpin);
  std::vector<BHandler*> handlers;
  handlers.swap(fHandlers);
  return handlers;
}

// Returns true when the queue is closed but the looper still exists, false when the looper is gone
// and must not be touched. Enter with the lock held exactly one level deep, or Unlock() would not
// free it during the wait. The caller needs its own reference, since `queue` is used after a
// dispatch that may have deleted the looper.
bool run_message_loop(BLooper* looper, LooperQueue* queue) {
  BMessage message;
  BHandler* handler;
  for (;;) {
    if (queue->dead.load(std::memory_order_acquire))
      return false;
    if (queue->IsClosed())
      return true;
    // The lock is free between two messages, so another thread's Lock() gets its turn.
    queue->lock.Unlock();
    queue->WaitForWork();
    queue->lock.Lock();
    if (queue->dead.load(std::memory_order_acquire))
      return false;
    if (queue->IsClosed())
      return true;
    if (!queue->Pop(&message, &handler))
      continue;
    queue->current = &message;
    looper->DispatchMessage(&message, handler);
    queue->current = nullptr;
  }
}

QueueRef& QueueRef::operator=(QueueRef&& other) noexcept {
  if (this != &other) {
    if (fQueue != nullptr)
      fQueue->Release();
    fQueue = other.fQueue;
    other.fQueue = nullptr;
  }
  return *this;
}

namespace looper_registry {

namespace {

// Never destroyed: looper threads may still look a token up while the process exits.
struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<int32, LooperQueue*> queues;
  int32 nextToken = 1;
};

Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

}  // namespace

int32 add(LooperQueue* queue) {
  Registry& r = registry();
  std::unique_lock guard(r.mutex);
  queue->token = r.nextToken++;
  r.queues.emplace(queue->token, queue);
  return queue->token;
}

void remove(int32 token) {
  Registry& r = registry();
  std::unique_lock guard(r.mutex);
  // The exclusive lock lets a find() in progress finish its Acquire() first.
  r.queues.erase(token);
}

QueueRef find(int32 token) {
  if (token <= 0)
    return QueueRef();
  Registry& r = registry();
  std::shared_lock guard(r.mutex);
  auto it = r.queues.find(token);
  if (it == r.queues.end())
    return QueueRef();
  // The entry holds no reference of its own, but it is removed before the looper drops
  // its reference, so the count is at least 1 here.
  it->second->Acquire();
  return QueueRef(it->second);
}

}  // namespace looper_registry

}  // namespace fk
