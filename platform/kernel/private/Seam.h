// The kernel layer's one seam onto the host system. Every POSIX or Linux call the
// kernel services make goes through the function pointers below, so a test can make
// one of them fail (replace an entry, run the call, put the original back).
//
// Swap entries only while no other thread is inside a kernel call that uses them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sys/types.h>

namespace fk::kernel {

struct SystemCalls {
  void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
  int (*munmap)(void* address, size_t length);
  int (*pthread_create)(pthread_t* thread, const pthread_attr_t* attributes,
                        void* (*start)(void*), void* argument);
  // Sleeps while *word == expected, until woken or until the absolute CLOCK_MONOTONIC
  // deadline (NULL: no deadline). Returns 0 or an errno value (EAGAIN, ETIMEDOUT, EINTR).
  int (*futex_wait)(std::atomic<uint32_t>* word, uint32_t expected, const timespec* deadline);
  // Wakes up to `count` threads sleeping on `word`.
  void (*futex_wake)(std::atomic<uint32_t>* word, int count);
  int (*clock_gettime)(clockid_t clock, timespec* time);
  // Sleeps until the absolute CLOCK_MONOTONIC time; 0 or an errno value (EINTR).
  int (*sleep_until)(const timespec* deadline);
};

// The calls in use. The defaults are the host's own.
SystemCalls& system_calls();
// Futex calls made by the host's own futex_wait and futex_wake.
extern std::atomic<int64_t> gFutexCalls;
// The host's own calls, to put back after a test.
const SystemCalls& host_calls();

}  // namespace fk::kernel
