/*
 * Builds the table of host calls, wrapping the raw futex system call and the absolute-time sleep
 * in functions of the table's signatures. Callers go through the replaceable copy in
 * system_calls(), while host_calls() exposes the constant original.
 */
#include "Seam.h"

#include <cerrno>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fk::kernel {

std::atomic<int64_t> gFutexCalls{0};

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex word is a plain 32-bit word");

int host_futex_wait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* deadline) {
  gFutexCalls.fetch_add(1, std::memory_order_relaxed);
  // FUTEX_WAIT_BITSET takes an absolute deadline on CLOCK_MONOTONIC.
  long result = syscall(SYS_futex, reinterpret_cast<uint32_t*>(word),
                        FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, deadline, nullptr,
                        FUTEX_BITSET_MATCH_ANY);
  // syscall() returns -1 on failure and leaves the code in errno, so a wait past its deadline
  // comes back as ETIMEDOUT, not -1.
  return result == 0 ? 0 : errno;
}

void host_futex_wake(std::atomic<uint32_t>* word, int count) {
  gFutexCalls.fetch_add(1, std::memory_order_relaxed);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count,
          nullptr, nullptr, 0);
}

int host_sleep_until(const timespec* deadline) {
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, deadline, nullptr);
}

const SystemCalls kHostCalls = {
    ::mmap, ::munmap, ::pthread_create, host_futex_wait, host_futex_wake, ::clock_gettime,
    host_sleep_until,
};

}  // namespace

SystemCalls& system_calls() {
  // Initialised once, even if threads race on the first call; being a copy, it can be altered
  // without touching kHostCalls.
  static SystemCalls calls = kHostCalls;
  return calls;
}

const SystemCalls& host_calls() { return kHostCalls; }

}  // namespace fk::kernel
