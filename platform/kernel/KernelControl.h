/// \file
/// Test and tool control of the kernel services: fault injection and object counts.
/// Not part of the platform API a client uses; tests include it to drive failures.
/// Every call is safe from any thread.
#pragma once

#include "SupportDefs.h"

/// Fault injection and object counts of the kernel services, for tests.
namespace kernel_control {

/// The kernel calls a fault can be injected into and that are counted.
enum class Call {
  CreateSem,     ///< create_sem()
  CreatePort,    ///< create_port()
  CreateArea,    ///< create_area()
  SpawnThread,   ///< spawn_thread()
  /// A semaphore the platform makes for its own workings (a port's two, a looper's
  /// queue), which the other counts and live_objects() leave out.
  CreatePlatformSem
};

/// The nth call (1 = the next one) of `call` from now on fails with `code`. Calls before
/// and after it succeed. A new injection for the same call replaces the old one; an nth
/// below 1 or a code of B_OK cancels it.
void inject_fault(Call call, int32 nth, status_t code);
/// Cancels every pending injection.
void clear_faults();
/// How many calls of `call` have been made since the process started (successful or not).
int64 call_count(Call call);

/// Live objects of each kind, for leak checks.
struct ObjectCounts {
  int32 semaphores;   ///< made by create_sem() and not yet deleted
  int32 ports;        ///< made by create_port() and not yet deleted
  int32 areas;        ///< made by create_area() and not yet deleted
  int32 threads;      ///< made by spawn_thread() and not yet ended
};
/// The objects alive now; the platform's own semaphores are left out.
ObjectCounts live_objects();

/// Futex calls (waits and wakes) the kernel services have made since the process
/// started: what their semaphores, ports and lockers cost in system calls once a thread
/// has to sleep. Counted with one relaxed increment per call, in the slow path only.
int64 futex_calls();

}  // namespace kernel_control
