// Replacement of the global non-throwing operator new and operator new[].
//
// The replacement forwards to the throwing forms, so memory is still released by the
// ordinary operator delete (and sanitizers see matching pairs).

#include "alloc_fault.h"

#include <atomic>
#include <new>

namespace {

std::atomic<int64_t> gCalls{0};
std::atomic<int64_t> gFailures{0};
// The global call number (or, for ThisThread, the arming thread's call number) that
// fails; 0 when disarmed.
std::atomic<int64_t> gFailAt{0};
std::atomic<bool> gThisThreadOnly{false};
std::atomic<const void*> gArmingThread{nullptr};
thread_local int64_t tCalls = 0;
thread_local char tThreadMarker;

bool should_fail() {
  int64_t global = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
  int64_t local = ++tCalls;
  int64_t fail_at = gFailAt.load(std::memory_order_acquire);
  if (fail_at == 0) return false;
  int64_t number = global;
  if (gThisThreadOnly.load(std::memory_order_relaxed)) {
    if (gArmingThread.load(std::memory_order_relaxed) != &tThreadMarker) return false;
    number = local;
  }
  if (number != fail_at) return false;
  int64_t expected = fail_at;
  if (!gFailAt.compare_exchange_strong(expected, 0)) return false;
  gFailures.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace

// Forces this object into every test binary that links the support library (see
// tests/support/CMakeLists.txt).
extern "C" {
int framekit_alloc_fault_anchor = 0;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (should_fail()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (should_fail()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace alloc_fault {

void fail_nth(int64_t nth, Threads which) {
  gFailAt.store(0);
  if (nth < 1) return;
  bool this_thread = which == Threads::ThisThread;
  gThisThreadOnly.store(this_thread, std::memory_order_relaxed);
  gArmingThread.store(&tThreadMarker, std::memory_order_relaxed);
  int64_t base = this_thread ? tCalls : gCalls.load(std::memory_order_relaxed);
  gFailAt.store(base + nth, std::memory_order_release);
}

void clear() { gFailAt.store(0); }

int64_t count() { return gCalls.load(std::memory_order_relaxed); }

int64_t count_this_thread() { return tCalls; }

int64_t failures() { return gFailures.load(std::memory_order_relaxed); }

}  // namespace alloc_fault
