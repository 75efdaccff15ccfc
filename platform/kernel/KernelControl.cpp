// Fault injection and object counts for tests.

#include <KernelControl.h>

#include <mutex>

#include "private/KernelInternal.h"
#include "private/Seam.h"

namespace fk::kernel {

// True while at least one injection is pending; written only with the injections' mutex held.
std::atomic<bool> gFaultArmed{false};

namespace {

// Must match the number of Call enumerators (CreateSem is 0, CreatePlatformSem is 4), because
// int(call) indexes the array unchecked.
constexpr int kCallKinds = 5;

struct Injection {
  int32 remaining = 0;  // calls until the failing one; 0: nothing armed
  status_t code = B_OK;
};

struct Injections {
  std::mutex mutex;
  Injection of[kCallKinds];
};

// Allocated once and never destroyed, so it stays usable by threads still running while the
// process exits.
Injections& injections() {
  static Injections* instance = new Injections;
  return *instance;
}

// The caller holds all.mutex, so the flag cannot be overwritten by a result from an older scan.
void update_armed_locked(Injections& all) {
  bool armed = false;
  for (const Injection& injection : all.of) armed = armed || injection.remaining > 0;
  gFaultArmed.store(armed, std::memory_order_relaxed);
}

}  // namespace

status_t TakeInjectedFaultSlow(kernel_control::Call call) {
  Injections& all = injections();
  std::lock_guard<std::mutex> lock(all.mutex);
  Injection& injection = all.of[int(call)];
  // With nth = 3, remaining goes 3, 2, 1 and the third call reaches 0 and fails. Testing for 0
  // first keeps an unarmed kind from counting below zero.
  if (injection.remaining == 0 || --injection.remaining > 0) return B_OK;
  update_armed_locked(all);
  return injection.code;
}

}  // namespace fk::kernel

namespace kernel_control {

void inject_fault(Call call, int32 nth, status_t code) {
  auto& all = fk::kernel::injections();
  std::lock_guard<std::mutex> lock(all.mutex);
  fk::kernel::Injection& injection = all.of[int(call)];
  injection.remaining = (nth > 0 && code != B_OK) ? nth : 0;
  injection.code = code;
  fk::kernel::update_armed_locked(all);
}

void clear_faults() {
  auto& all = fk::kernel::injections();
  std::lock_guard<std::mutex> lock(all.mutex);
  for (fk::kernel::Injection& injection : all.of) injection = {};
  fk::kernel::update_armed_locked(all);
}

int64 call_count(Call call) {
  switch (call) {
    case Call::CreateSem: return fk::kernel::SemaphoreCalls();
    case Call::CreatePort: return fk::kernel::PortCalls();
    case Call::CreateArea: return fk::kernel::AreaCalls();
    case Call::SpawnThread: return fk::kernel::SpawnCalls();
    case Call::CreatePlatformSem: return fk::kernel::PlatformSemaphoreCalls();
  }
  return 0;
}

int64 futex_calls() { return fk::kernel::gFutexCalls.load(std::memory_order_relaxed); }

ObjectCounts live_objects() {
  // The order must follow ObjectCounts' fields: all are int32, so a swap would still compile.
  return {fk::kernel::LiveSemaphores(), fk::kernel::LivePorts(),
          fk::kernel::LiveAreas(), fk::kernel::LiveThreads()};
}

}  // namespace kernel_control
