// Test and tool control of the kernel services: fault injection and object counts.
// Not part of the platform API a client uses; tests include it to drive failures.
#pragma once

#include "SupportDefs.h"

namespace kernel_control {

// CreatePlatformSem: a semaphore the platform makes for its own workings (a port's two,
// a looper's queue), which the other counts and live_objects() leave out.
enum class Call { CreateSem, CreatePort, CreateArea, SpawnThread, CreatePlatformSem };

// The nth call (1 = the next one) of `call` from now on fails with `code`. Calls before
// and after it succeed. A new injection for the same call replaces the old one.
void inject_fault(Call call, int32 nth, status_t code);
// Cancels every pending injection.
void clear_faults();
// How many calls of `call` have been made since the process started (successful or not).
int64 call_count(Call call);

// Live objects of each kind, for leak checks.
struct ObjectCounts {
  int32 semaphores;
  int32 ports;
  int32 areas;
  int32 threads;
};
ObjectCounts live_objects();

// Futex calls (waits and wakes) the kernel services have made since the process
// started: what their semaphores, ports and lockers cost in system calls once a thread
// has to sleep. Counted with one relaxed increment per call, in the slow path only.
int64 futex_calls();

}  // namespace kernel_control
