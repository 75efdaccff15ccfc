// Time: the host's monotonic clock in microseconds, or the virtual clock a test drives.
//
// While the virtual clock runs, system_time() reads it, and snooze_until() and the waits
// of semaphores and ports with an absolute timeout sleep on it: a sleeper wakes when an
// advance carries the clock past its deadline. An advance moves from one deadline to the
// next, and at each it waits (a bounded time) until every thread it woke is blocked
// again or has ended, so the effects of one moment are done before the clock moves on.
// Advances made at the same time add up: each starts from where the ones under way are
// heading. While it is off, all it costs is one relaxed load.
#include <OS.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "private/KernelInternal.h"
#include "private/Seam.h"

namespace fk::kernel {

std::atomic<bool> gVirtualClock{false};

namespace {

// How long an advance waits, at one moment, for the threads it woke to block again.
constexpr auto kSettleBound = std::chrono::seconds(1);

struct VirtualClock {
  std::mutex mutex;
  std::condition_variable moved;      // sleepers without an alarm wait on it
  std::condition_variable departed;   // an advance waits on it for the ones it woke
  std::atomic<bigtime_t> now{0};
  bigtime_t target = 0;               // under mutex: where the advances under way head
  bool running = false;               // under mutex; gVirtualClock mirrors it
  std::vector<ClockSleeper*> sleepers;   // under mutex
};

// Never destroyed: threads may still sleep while the process exits.
VirtualClock& virtual_clock() {
  static VirtualClock* clock = new VirtualClock;
  return *clock;
}

// With the clock's mutex held: the sleeper leaves, and the advance that woke it, if
// any, stops waiting for it.
void depart_locked(VirtualClock& clock, ClockSleeper& sleeper) {
  auto it = std::find(clock.sleepers.begin(), clock.sleepers.end(), &sleeper);
  if (it == clock.sleepers.end()) return;
  clock.sleepers.erase(it);
  if (sleeper.awaited_by != nullptr) {
    --*sleeper.awaited_by;
    sleeper.awaited_by = nullptr;
    clock.departed.notify_all();
  }
}

// Sleeps on the virtual clock until `deadline`. False when the clock was stopped first;
// `left` then holds the virtual time that was still to sleep.
bool virtual_sleep_until(bigtime_t deadline, bigtime_t* left) {
  VirtualClock& clock = virtual_clock();
  ClockSleeper self;
  self.deadline = deadline;
  self.thread = find_thread(NULL);
  std::unique_lock<std::mutex> lock(clock.mutex);
  if (!clock.running) {
    *left = deadline - clock.now.load();
    return false;
  }
  if (deadline <= clock.now.load()) return true;
  clock.sleepers.push_back(&self);
  MarkWaiting(true);
  clock.moved.wait(lock, [&] { return !clock.running || clock.now.load() >= deadline; });
  MarkWaiting(false);
  depart_locked(clock, self);
  *left = deadline - clock.now.load();
  return clock.running;
}

// The thread is blocked in a kernel wait (a virtual sleep counts) or has ended.
bool settled(thread_id thread) {
  thread_info info;
  return get_thread_info(thread, &info) != B_OK || info.state == B_THREAD_WAITING;
}

void settle(const std::vector<thread_id>& woken, std::chrono::steady_clock::time_point until) {
  for (thread_id thread : woken) {
    for (int polls = 0; !settled(thread) && std::chrono::steady_clock::now() < until; polls++) {
      if (polls < 1000)
        std::this_thread::yield();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
}

}  // namespace

bigtime_t host_time() {
  timespec now;
  system_calls().clock_gettime(CLOCK_MONOTONIC, &now);
  return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void start_virtual_clock(bigtime_t at) {
  VirtualClock& clock = virtual_clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  if (!clock.running) {
    clock.now.store(at);
    clock.target = at;
  }
  clock.running = true;
  gVirtualClock.store(true);
}

void stop_virtual_clock() {
  VirtualClock& clock = virtual_clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  clock.running = false;
  gVirtualClock.store(false);
  for (ClockSleeper* sleeper : clock.sleepers) {
    sleeper->left = sleeper->deadline - clock.now.load();
    if (sleeper->alarm != nullptr) sleeper->alarm(*sleeper, false);
  }
  clock.moved.notify_all();
}

void advance_virtual_clock(const std::function<bigtime_t(bigtime_t from)>& target_from) {
  VirtualClock& clock = virtual_clock();
  std::unique_lock<std::mutex> lock(clock.mutex);
  if (!clock.running) return;
  const bigtime_t to = target_from(std::max(clock.target, clock.now.load()));
  clock.target = std::max(clock.target, to);
  while (clock.running && clock.now.load() < to) {
    // The next moment anyone not yet woken wakes at, or the target.
    bigtime_t next = to;
    for (const ClockSleeper* sleeper : clock.sleepers) {
      if (sleeper->awaited_by == nullptr) next = std::min(next, sleeper->deadline);
    }
    next = std::max(next, clock.now.load());
    clock.now.store(next);
    int32 awaited = 0;
    std::vector<thread_id> woken;
    for (ClockSleeper* sleeper : clock.sleepers) {
      if (sleeper->awaited_by != nullptr || sleeper->deadline > next) continue;
      sleeper->awaited_by = &awaited;
      awaited++;
      woken.push_back(sleeper->thread);
      if (sleeper->alarm != nullptr) sleeper->alarm(*sleeper, true);
    }
    if (woken.empty()) continue;
    const auto until = std::chrono::steady_clock::now() + kSettleBound;
    clock.moved.notify_all();
    clock.departed.wait_until(lock, until, [&] { return awaited == 0; });
    // A sleeper that has not left within the bound no longer points at this frame.
    for (ClockSleeper* sleeper : clock.sleepers) {
      if (sleeper->awaited_by == &awaited) sleeper->awaited_by = nullptr;
    }
    lock.unlock();
    settle(woken, until);
    lock.lock();
  }
}

int32 virtual_clock_sleepers() {
  VirtualClock& clock = virtual_clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  return int32(clock.sleepers.size());
}

ClockRegistration register_clock_sleeper(ClockSleeper& sleeper) {
  VirtualClock& clock = virtual_clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  if (!clock.running) {
    sleeper.left = sleeper.deadline - clock.now.load();
    return ClockRegistration::kNotRunning;
  }
  if (sleeper.deadline <= clock.now.load()) return ClockRegistration::kDue;
  sleeper.awaited_by = nullptr;
  clock.sleepers.push_back(&sleeper);
  return ClockRegistration::kAsleep;
}

void unregister_clock_sleeper(ClockSleeper& sleeper) {
  VirtualClock& clock = virtual_clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  depart_locked(clock, sleeper);
}

}  // namespace fk::kernel

bigtime_t system_time() {
  if (fk::kernel::gVirtualClock.load(std::memory_order_relaxed))
    return fk::kernel::virtual_clock().now.load();
  return fk::kernel::host_time();
}

status_t snooze_until(bigtime_t time, int timebase) {
  if (timebase != B_SYSTEM_TIMEBASE) return B_BAD_VALUE;
  if (fk::kernel::gVirtualClock.load(std::memory_order_relaxed)) {
    bigtime_t left = 0;
    if (fk::kernel::virtual_sleep_until(time, &left)) return B_OK;
    // Stopped meanwhile: the rest of the sleep is taken on the host's clock.
    if (left <= 0) return B_OK;
    time = fk::kernel::host_time() + left;
  }
  if (time < 0) time = 0;
  timespec deadline;
  deadline.tv_sec = time / 1000000;
  deadline.tv_nsec = (time % 1000000) * 1000;
  // Interrupted sleeps resume until the deadline.
  while (fk::kernel::system_calls().sleep_until(&deadline) == EINTR) {
  }
  return B_OK;
}

status_t snooze(bigtime_t microseconds) {
  if (microseconds <= 0) return B_OK;
  bigtime_t now = system_time();
  return snooze_until(microseconds > INT64_MAX - now ? INT64_MAX : now + microseconds,
                      B_SYSTEM_TIMEBASE);
}
