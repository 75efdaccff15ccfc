// BLocker: a one-unit gate of its own (the kernel's semaphore core, kernel/private/Gate.h)
// with an owner and a recursion count on top. The unit is the lock: Lock() takes it,
// Unlock() gives it back, and the gate hands it to the waiters in arrival order.

#include <Locker.h>

#include <new>

#include <kernel/private/Gate.h>

namespace {

using fk::kernel::Gate;

// The id the gate carries while the locker lives; deleting it closes the gate.
constexpr int32 kLockerId = 1;

}  // namespace

static Gate& gate_of(unsigned char* storage) { return *std::launder(reinterpret_cast<Gate*>(storage)); }

BLocker::BLocker() : BLocker("some BLocker", true) {}

BLocker::BLocker(const char* name) : BLocker(name, true) {}

BLocker::BLocker(const char* /*name*/, bool /*benaphore_style*/) : fOwner(-1), fRecursion(0) {
  static_assert(sizeof(Gate) <= sizeof fGate && alignof(Gate) <= 8,
                "BLocker keeps its gate in place");
  (new (fGate) Gate)->Open(kLockerId, 1);
}

BLocker::~BLocker() {
  Gate& gate = gate_of(fGate);
  gate.Close(kLockerId);
  gate.Drain();
  gate.~Gate();
}

status_t BLocker::InitCheck() const { return B_OK; }

bool BLocker::Lock() { return Acquire(0, 0) == B_OK; }

status_t BLocker::LockWithTimeout(bigtime_t timeout) {
  return Acquire(B_RELATIVE_TIMEOUT, timeout);
}

status_t BLocker::Acquire(uint32 flags, bigtime_t timeout) {
  thread_id self = find_thread(NULL);
  if (fOwner.load(std::memory_order_relaxed) == self) {
    fRecursion++;
    return B_OK;
  }
  const status_t result = gate_of(fGate).Acquire(kLockerId, 1, flags, timeout);
  if (result != B_OK) return result;
  fOwner.store(self, std::memory_order_relaxed);
  fRecursion = 1;
  return B_OK;
}

void BLocker::Unlock() {
  if (fOwner.load(std::memory_order_relaxed) != find_thread(NULL)) return;
  if (--fRecursion > 0) return;
  fOwner.store(-1, std::memory_order_relaxed);
  gate_of(fGate).Release(kLockerId, 1);
}

bool BLocker::IsLocked() const { return fOwner.load(std::memory_order_relaxed) == find_thread(NULL); }

thread_id BLocker::LockingThread() const { return fOwner.load(std::memory_order_relaxed); }

int32 BLocker::CountLocks() const {
  return fOwner.load(std::memory_order_relaxed) == find_thread(NULL) ? fRecursion : 0;
}
