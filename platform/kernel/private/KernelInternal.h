// What the kernel services share among themselves and with the rest of the platform.
// Not part of the platform API a client or framework uses.
#pragma once

#include <atomic>
#include <functional>

#include <KernelControl.h>
#include <OS.h>

namespace fk::kernel {

// ---- Fault injection ----
extern std::atomic<bool> gFaultArmed;
status_t TakeInjectedFaultSlow(kernel_control::Call call);

// B_OK, or the code an armed injection makes this call fail with. One relaxed load
// while nothing is armed.
inline status_t InjectedFault(kernel_control::Call call) {
  if (!gFaultArmed.load(std::memory_order_relaxed)) return B_OK;
  return TakeInjectedFaultSlow(call);
}

// Call counts and live objects per kind, kept by each service under its own lock.
int64 SemaphoreCalls();
int64 PlatformSemaphoreCalls();
int32 LiveSemaphores();
int64 PortCalls();
int32 LivePorts();
int64 AreaCalls();
int32 LiveAreas();
int64 SpawnCalls();
int32 LiveThreads();

// The calling thread is blocked in a kernel wait (true) or no longer (false):
// get_thread_info() then reports B_THREAD_WAITING, which tests use as a handshake.
void MarkWaiting(bool waiting);

// For tests: the futex word the first waiter queued on a semaphore sleeps on (its own),
// and how many of its waiters sleep, or are about to, in the kernel (NULL and -1 for an
// id that names no semaphore).
const std::atomic<uint32>* SemaphoreWakeWord(sem_id sem);
int32 SemaphoreSleepers(sem_id sem);

// ---- The clock ----
// The host's monotonic clock in microseconds, read through the seam. Relative timeouts
// (semaphores, ports, lockers) run on it whether or not the virtual clock does.
bigtime_t host_time();
// The virtual clock: while it runs, system_time() reads it, and snooze(), snooze_until()
// and waits with an absolute timeout sleep on it; it moves only when advanced. Any
// thread; one test drives it at a time.
extern std::atomic<bool> gVirtualClock;
// Starts it reading `at` (a clock already running keeps its time).
void start_virtual_clock(bigtime_t at);
// Stops it: system_time() is the host's clock again, and sleepers take the rest of
// their sleeps on it.
void stop_virtual_clock();
// Moves it to target_from(from), deadline by deadline, where `from` is the moment the
// advances already under way are heading for (the clock's reading when there are none),
// so that advances made at the same time add up. The target is computed under the
// clock's lock. At each deadline it returns to moving only once every thread it woke is
// blocked again or has ended (a second at most).
void advance_virtual_clock(const std::function<bigtime_t(bigtime_t from)>& target_from);
// Threads asleep on the virtual clock.
int32 virtual_clock_sleepers();

// A thread asleep on the virtual clock until `deadline` in a wait of its own (a
// semaphore's absolute timeout): the clock calls `alarm` under its lock, with `expired`
// true when an advance reaches the deadline, false when the clock stops (`left` then
// holds what was still to wait). The sleeper stays registered until it leaves.
struct ClockSleeper {
  bigtime_t deadline = 0;
  thread_id thread = -1;
  void (*alarm)(ClockSleeper& sleeper, bool expired) = nullptr;
  void* context = nullptr;
  bigtime_t left = 0;
  int32* awaited_by = nullptr;   // the advance that woke it counts it out here
};
enum class ClockRegistration {
  kAsleep,       // registered: the clock wakes it through its alarm
  kDue,          // the deadline has come already; not registered
  kNotRunning,   // the clock does not run; `left` holds what is still to wait
};
ClockRegistration register_clock_sleeper(ClockSleeper& sleeper);
// The sleeper has woken and left its wait (call it once the thread no longer reports
// waiting); after this the clock no longer touches it.
void unregister_clock_sleeper(ClockSleeper& sleeper);

}  // namespace fk::kernel

// Objects the platform kits create for their own workings (a port's slot counts, a
// looper's queue): they work exactly like the public ones but are not seen by the
// public calls' fault injection, call counts or live_objects(), so tests of the
// frameworks count only what the frameworks themselves create. Platform semaphores have
// a fault injection and a call count of their own (Call::CreatePlatformSem).
sem_id create_platform_sem(int32 count, const char* name);
port_id create_platform_port(int32 capacity, const char* name);

// Copies `name` (NULL: empty) into a kernel object name, truncating to
// B_OS_NAME_LENGTH - 1 bytes.
void copy_kernel_name(char (&target)[B_OS_NAME_LENGTH], const char* name);
