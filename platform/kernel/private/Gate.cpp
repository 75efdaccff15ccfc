// The hand-off between released units and waiting threads.
//
// A thread that has to wait joins the gate's queue, and released units are handed to
// queued waiters in arrival order (the first waiter whose request they cover, so a
// waiter wanting many units does not hold up one wanting fewer). A unit handed over is
// never seen in the count, so a thread that releases and at once acquires again (a
// client's frame_close then frame_open) cannot take back what a waiter is owed: a
// waiting thread gets its turn within one release. Units are handed over, and the queue
// changed, only under the gate's mutex.
//
// Each waiter spins briefly on its own state word, then sleeps on that same word. The
// word moves WAITING -> SLEEPING (by the waiter, when it goes to sleep) and WAITING or
// SLEEPING -> GRANTED or DELETED (by the granter, under the mutex), each move one atomic
// operation on the one word. A wait whose absolute timeout is a moment of the virtual
// clock is ended by the clock the same way (-> EXPIRED, under the mutex), and when the
// clock stops it is told so (WAITING or SLEEPING -> RECHECK) and goes on waiting, timed
// on the host's clock. So the granter learns from its own exchange whether the
// waiter sleeps, and then wakes that word, on which only that waiter sleeps; and the
// waiter sleeps only while the word still says SLEEPING. No grant can be slept through,
// and no wake can go to a thread that was not granted. A release only enters the kernel
// when the waiter it granted sleeps.
//
// The spin is bounded in time and adapts per gate. Waking a sleeper costs the releaser
// a system call that often has to interrupt another processor (several microseconds,
// tens in a virtual machine), and the sleeper as much again before it runs; a hand-off
// between two threads that take turns every few tens of microseconds (a frame ring, a
// message loop) would spend as long in wake-ups as in work. So a waiter spins about as
// long as recent waits on the same gate lasted, when that was short (up to kMaxSpin),
// and only kMinSpin when waits there are long.
//
// Ordering: a waiter joins the queue (queued++) before it looks at the count, and a
// releaser adds to the count before it looks at `queued`. Both are sequentially
// consistent, so no release is missed by both sides.

#include "Gate.h"

#include <OS.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "KernelInternal.h"
#include "Seam.h"

namespace fk::kernel {

// A thread waiting in Gate::Acquire(), on its own stack, linked into the queue while it
// waits. `state` is also the futex word it sleeps on.
struct GateWaiter {
  // EXPIRED: the virtual clock reached its absolute timeout and took it out of the queue.
  // RECHECK: the virtual clock stopped; it is still queued and times the rest of its wait
  // on the host's clock.
  enum : uint32 { WAITING, SLEEPING, GRANTED, DELETED, EXPIRED, RECHECK };
  int32 need = 0;
  std::atomic<uint32> state{WAITING};
  GateWaiter* next = nullptr;
  GateWaiter* previous = nullptr;
};

// The futex words of granted sleepers, woken once the gate's mutex is dropped. Only the
// address is used: a granted waiter may already have returned and freed its record, and
// a wake that finds nobody, or a later waiter at the same address, is harmless (every
// sleeper re-checks its state).
class GateWakes {
public:
  void Add(std::atomic<uint32>* word) {
    if (fCount == kCapacity) Flush();  // a bulk release: wake these under the mutex
    fWords[fCount++] = word;
  }
  void Flush() {
    for (int i = 0; i < fCount; i++) system_calls().futex_wake(fWords[i], 1);
    fCount = 0;
  }

private:
  static constexpr int kCapacity = 8;
  std::atomic<uint32>* fWords[kCapacity];
  int fCount = 0;
};

namespace {

constexpr uint64 make_word(int32 id, int32 count) {
  return (uint64(uint32(id)) << 32) | uint32(count);
}
constexpr int32 word_id(uint64 word) { return int32(uint32(word >> 32)); }
constexpr int32 word_count(uint64 word) { return int32(uint32(word)); }

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spinning only pays when another processor can release meanwhile: the processors this
// process may run on, not those the machine has (a program started under `taskset -c 3`
// would otherwise spin through every wait while the thread it waits for cannot run).
// Read once, at the first wait that could spin.
bool may_spin() {
  static const bool several = [] {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed) > 1;
    return std::thread::hardware_concurrency() > 1;
  }();
  return several;
}

constexpr int64 kMinSpinNs = 10'000;
constexpr int64 kMaxSpinNs = 100'000;

// The spin clock: the host's monotonic clock read directly, not through the seam, so a
// test that replaces the seam's clock cannot make a spin endless.
inline int64 spin_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A wait that ended `waited_ns` after it began (asleep or not) sets the next spin: half
// as long again, when such waits are short enough to be worth spinning through.
int32 next_spin_ns(int64 waited_ns) {
  return int32(waited_ns <= kMaxSpinNs
                   ? std::clamp<int64>(waited_ns + waited_ns / 2, kMinSpinNs, kMaxSpinNs)
                   : kMinSpinNs);
}

enum class Take { Taken, Short, BadId };

// One attempt to take `count` units; retries only when the word changed under it.
Take try_take(std::atomic<uint64>& state, int32 id, int32 count) {
  uint64 word = state.load(std::memory_order_seq_cst);
  for (;;) {
    if (word_id(word) != id) return Take::BadId;
    if (word_count(word) < count) return Take::Short;
    if (state.compare_exchange_weak(word, make_word(id, word_count(word) - count),
                                    std::memory_order_seq_cst))
      return Take::Taken;
  }
}

// Sets a queued, already unlinked waiter's final state; a sleeping one is woken later.
void settle(GateWaiter& waiter, uint32 final_state, GateWakes& wakes) {
  if (waiter.state.exchange(final_state, std::memory_order_seq_cst) == GateWaiter::SLEEPING)
    wakes.Add(&waiter.state);
}

timespec to_timespec(bigtime_t microseconds) {
  timespec time;
  time.tv_sec = microseconds / 1000000;
  time.tv_nsec = (microseconds % 1000000) * 1000;
  return time;
}

}  // namespace

// With fQueueMutex held: hands the count to the queued waiters it covers, in arrival
// order. A granted waiter may return and free its record at once, so the record is
// unlinked before the grant and not touched after.
void Gate::GrantLocked(int32 id, GateWakes& wakes) {
  for (GateWaiter* waiter = fFirst; waiter != nullptr;) {
    GateWaiter* next = waiter->next;
    const Take take = try_take(fWord, id, waiter->need);
    if (take == Take::BadId) break;
    if (take == Take::Taken) {
      UnlinkLocked(*waiter);
      settle(*waiter, GateWaiter::GRANTED, wakes);
    }
    waiter = next;
  }
}

void Gate::UnlinkLocked(GateWaiter& waiter) {
  if (waiter.previous != nullptr) waiter.previous->next = waiter.next;
  else fFirst = waiter.next;
  if (waiter.next != nullptr) waiter.next->previous = waiter.previous;
  else fLast = waiter.previous;
  fQueued.fetch_sub(1, std::memory_order_seq_cst);
}

void Gate::Open(int32 id, int32 count) {
  fSpinNs.store(0, std::memory_order_relaxed);
  fWord.store(make_word(id, count), std::memory_order_seq_cst);
}

bool Gate::Carries(int32 id) const {
  return id > 0 && word_id(fWord.load(std::memory_order_seq_cst)) == id;
}

status_t Gate::Count(int32 id, int32* count) const {
  const uint64 word = fWord.load(std::memory_order_seq_cst);
  if (id <= 0 || word_id(word) != id) return B_BAD_SEM_ID;
  const int32 units = word_count(word);
  // While none are left: minus the threads queued for units.
  *count = units > 0 ? units : -fQueued.load(std::memory_order_seq_cst);
  return B_OK;
}

status_t Gate::ReleaseSlow(int32 id, int32 count) {
  if (count < 1) return B_BAD_VALUE;
  uint64 word = fWord.load(std::memory_order_seq_cst);
  do {
    if (id <= 0 || word_id(word) != id) return B_BAD_SEM_ID;
    if (word_count(word) > INT32_MAX - count) return B_BAD_VALUE;
  } while (!fWord.compare_exchange_weak(word, make_word(id, word_count(word) + count),
                                        std::memory_order_seq_cst));
  if (fQueued.load(std::memory_order_seq_cst) > 0) GrantReleased(id);
  return B_OK;
}

void Gate::GrantReleased(int32 id) {
  GateWakes wakes;
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    GrantLocked(id, wakes);
  }
  wakes.Flush();
}

bool Gate::Close(int32 id) {
  uint64 word = fWord.load(std::memory_order_seq_cst);
  do {
    if (id <= 0 || word_id(word) != id) return false;
  } while (!fWord.compare_exchange_weak(word, 0, std::memory_order_seq_cst));
  GateWakes wakes;
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    while (GateWaiter* waiter = fFirst) {
      UnlinkLocked(*waiter);
      settle(*waiter, GateWaiter::DELETED, wakes);
    }
  }
  wakes.Flush();
  return true;
}

const std::atomic<uint32>* Gate::FirstWaiterWord() {
  std::lock_guard<std::mutex> lock(fQueueMutex);
  return fFirst != nullptr ? &fFirst->state : nullptr;
}

void Gate::Drain() const {
  // The waiters were all woken by Close(); each leaves within a few instructions once
  // it runs.
  while (fInside.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

// Leaves the queue at the deadline, unless a grant or the closing came first; what this
// waiter held up may now go to the ones behind it. True when it left.
bool Gate::TryWithdraw(GateWaiter& self) {
  GateWakes wakes;
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    const uint32 state = self.state.load(std::memory_order_seq_cst);
    if (state == GateWaiter::GRANTED || state == GateWaiter::DELETED ||
        state == GateWaiter::EXPIRED)
      return false;
    UnlinkLocked(self);
    const int32 id = word_id(fWord.load(std::memory_order_seq_cst));
    if (id > 0) GrantLocked(id, wakes);
  }
  wakes.Flush();
  return true;
}

// The virtual clock has reached the waiter's absolute timeout: it leaves the queue as a
// withdrawal does, unless a grant or the closing came first.
void Gate::Expire(GateWaiter& waiter) {
  GateWakes wakes;
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    const uint32 state = waiter.state.load(std::memory_order_seq_cst);
    if (state == GateWaiter::GRANTED || state == GateWaiter::DELETED ||
        state == GateWaiter::EXPIRED)
      return;
    UnlinkLocked(waiter);
    const int32 id = word_id(fWord.load(std::memory_order_seq_cst));
    if (id > 0) GrantLocked(id, wakes);
    settle(waiter, GateWaiter::EXPIRED, wakes);
  }
  wakes.Flush();
}

namespace {

// A waiter's registration with the virtual clock, on its stack.
struct GateClockSleeper {
  ClockSleeper sleeper;
  Gate* gate;
  GateWaiter* waiter;
};

// Under the clock's lock, while the waiter is registered (so it and its gate are alive).
void gate_clock_alarm(ClockSleeper& sleeper, bool expired) {
  GateClockSleeper& self = *static_cast<GateClockSleeper*>(sleeper.context);
  if (expired) {
    self.gate->Expire(*self.waiter);
    return;
  }
  // The clock stopped: wake the waiter to time the rest on the host's clock.
  std::atomic<uint32>& state = self.waiter->state;
  uint32 seen = state.load(std::memory_order_seq_cst);
  while ((seen == GateWaiter::WAITING || seen == GateWaiter::SLEEPING) &&
         !state.compare_exchange_weak(seen, GateWaiter::RECHECK, std::memory_order_seq_cst)) {
  }
  if (seen == GateWaiter::SLEEPING) system_calls().futex_wake(&state, 1);
}

}  // namespace

status_t Gate::AcquireSlow(int32 id, int32 count, uint32 flags, bigtime_t timeout) {
  if (id <= 0) return B_BAD_SEM_ID;
  if (count < 1) return B_BAD_VALUE;

  // The fast path, only while nobody is queued: a queued waiter is owed the next units.
  if (fQueued.load(std::memory_order_seq_cst) == 0) {
    switch (try_take(fWord, id, count)) {
      case Take::Taken: return B_OK;
      case Take::BadId: return B_BAD_SEM_ID;
      case Take::Short: break;
    }
  }

  // The deadline on the host's clock, or, for an absolute timeout while the virtual
  // clock runs, a moment of the virtual clock, which the clock itself ends the wait at.
  bool has_deadline = false;
  bool on_virtual_clock = false;
  bigtime_t deadline = 0;
  if (flags & B_RELATIVE_TIMEOUT) {
    if (timeout <= 0) {
      // No waiting: what the queued waiters cannot use may still be taken.
      std::lock_guard<std::mutex> lock(fQueueMutex);
      const Take take = try_take(fWord, id, count);
      return take == Take::Taken ? B_OK : take == Take::BadId ? B_BAD_SEM_ID : B_WOULD_BLOCK;
    }
    if (timeout != B_INFINITE_TIMEOUT) {
      has_deadline = true;
      bigtime_t now = host_time();
      deadline = timeout > INT64_MAX - now ? INT64_MAX : now + timeout;
    }
  } else if (flags & B_ABSOLUTE_TIMEOUT) {
    if (timeout != B_INFINITE_TIMEOUT) {
      on_virtual_clock = gVirtualClock.load(std::memory_order_relaxed);
      has_deadline = !on_virtual_clock;
      deadline = timeout;
    }
  }

  // From here on this thread may be woken by Close(); Drain() waits for it to leave.
  fInside.fetch_add(1, std::memory_order_seq_cst);

  // Join the queue; a release that came before is handed over now.
  GateWaiter self;
  self.need = count;
  {
    GateWakes wakes;
    {
      std::lock_guard<std::mutex> lock(fQueueMutex);
      if (word_id(fWord.load(std::memory_order_seq_cst)) != id) {
        fInside.fetch_sub(1, std::memory_order_seq_cst);
        return B_BAD_SEM_ID;
      }
      self.previous = fLast;
      if (fLast != nullptr) fLast->next = &self;
      else fFirst = &self;
      fLast = &self;
      fQueued.fetch_add(1, std::memory_order_seq_cst);
      GrantLocked(id, wakes);
    }
    wakes.Flush();
  }

  GateClockSleeper clock_sleeper{{}, this, &self};
  bool registered = false;
  bool due = false;   // the deadline has passed: leave the queue now
  if (on_virtual_clock) {
    clock_sleeper.sleeper.deadline = deadline;
    clock_sleeper.sleeper.thread = find_thread(NULL);
    clock_sleeper.sleeper.alarm = gate_clock_alarm;
    clock_sleeper.sleeper.context = &clock_sleeper;
    switch (register_clock_sleeper(clock_sleeper.sleeper)) {
      case ClockRegistration::kAsleep:
        registered = true;
        break;
      case ClockRegistration::kDue:
        due = true;
        break;
      case ClockRegistration::kNotRunning:
        // Stopped since: what was left of the wait, on the host's clock.
        has_deadline = true;
        deadline = host_time() + clock_sleeper.sleeper.left;
        break;
    }
  }

  fk::kernel::MarkWaiting(true);
  const int64 wait_start = spin_clock_ns();
  auto state = [&] { return self.state.load(std::memory_order_seq_cst); };
  auto ended = [&] {
    const uint32 now = state();
    return now == GateWaiter::GRANTED || now == GateWaiter::DELETED ||
           now == GateWaiter::EXPIRED;
  };
  if (!ended() && !due && may_spin()) {
    const int32 learned = fSpinNs.load(std::memory_order_relaxed);
    int64 spin_end = wait_start + (learned > 0 ? learned : kMinSpinNs);
    if (has_deadline) {
      // Never spin past the caller's deadline.
      const bigtime_t left =
          std::clamp<bigtime_t>(deadline - host_time(), 0, kMaxSpinNs / 1000);
      spin_end = std::min(spin_end, wait_start + left * 1000);
    }
    while (!ended() && state() != GateWaiter::RECHECK && spin_clock_ns() < spin_end)
      for (int round = 0; round < 8; round++) cpu_relax();
  }

  timespec deadline_time = to_timespec(std::max<bigtime_t>(deadline, 0));
  bool asleep = false;   // counted in fSleepers
  bool timed_out = false;
  while (!ended()) {
    uint32 seen = state();
    if (seen == GateWaiter::RECHECK) {
      // The virtual clock stopped: the rest of the wait is timed on the host's clock.
      if (!self.state.compare_exchange_strong(seen, GateWaiter::WAITING,
                                              std::memory_order_seq_cst))
        continue;
      has_deadline = true;
      deadline = host_time() + clock_sleeper.sleeper.left;
      deadline_time = to_timespec(std::max<bigtime_t>(deadline, 0));
      continue;
    }
    if ((due || (has_deadline && host_time() >= deadline)) && TryWithdraw(self)) {
      timed_out = true;
      break;
    }
    if (seen == GateWaiter::WAITING) {
      if (self.state.compare_exchange_strong(seen, GateWaiter::SLEEPING,
                                             std::memory_order_seq_cst) && !asleep) {
        fSleepers.fetch_add(1, std::memory_order_seq_cst);
        asleep = true;
      }
      continue;
    }
    system_calls().futex_wait(&self.state, GateWaiter::SLEEPING,
                              has_deadline ? &deadline_time : nullptr);
  }
  if (asleep) fSleepers.fetch_sub(1, std::memory_order_seq_cst);

  const uint32 outcome = state();
  if (outcome == GateWaiter::GRANTED)
    fSpinNs.store(next_spin_ns(spin_clock_ns() - wait_start), std::memory_order_relaxed);
  // No longer waiting before the clock hears of it: an advance that woke this thread
  // goes on only once it has run.
  fk::kernel::MarkWaiting(false);
  if (registered) unregister_clock_sleeper(clock_sleeper.sleeper);
  fInside.fetch_sub(1, std::memory_order_seq_cst);  // the last touch of the gate
  if (timed_out || outcome == GateWaiter::EXPIRED) return B_TIMED_OUT;
  return outcome == GateWaiter::GRANTED ? B_OK : B_BAD_SEM_ID;
}

}  // namespace fk::kernel
