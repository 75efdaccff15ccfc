// Counting semaphores with a user-space fast path.
//
// Each semaphore is a type-stable object in a SlotTable. Its state is one 64-bit word,
// (id << 32) | count, so every compare-and-swap checks the id as well: a stale id can
// never touch the count of a later semaphore in the same slot. While nobody waits,
// acquire and release are one compare-and-swap each.
//
// A thread that has to wait joins the semaphore's queue of waiters, and released units
// are handed to queued waiters in arrival order (the first waiter whose request they
// cover, so a waiter wanting many units does not hold up one wanting fewer). A unit
// handed over is never seen in the count, so a thread that releases and at once
// acquires again (a client's frame_close then frame_open) cannot take back what a
// waiter is owed: a waiting thread gets its turn within one release. Units are handed
// over, and the queue changed, only under the semaphore's own mutex; waiters spin
// briefly on their grant, then sleep on a 32-bit futex word, `epoch`, that every wake
// bumps. A release only enters the kernel when a sleeper is registered.
//
// The spin is bounded in time and adapts per semaphore. Waking a sleeper costs the
// releaser a system call that often has to interrupt another processor (several
// microseconds, tens in a virtual machine), and the sleeper as much again before it
// runs; a hand-off between two threads that take turns every few tens of microseconds
// (a frame ring, a message loop) would spend as long in wake-ups as in work. So a
// waiter spins about as long as recent waits on the same semaphore lasted, when that
// was short (up to kMaxSpin), and only kMinSpin when waits there are long.
//
// Ordering: a waiter joins the queue (queued++) before it looks at the count, and a
// releaser adds to the count before it looks at `queued`; a sleeper registers
// (sleepers++) before it re-reads its grant, and a granter sets the grant before it
// reads `sleepers`. All four are sequentially consistent, so no release is missed by
// both sides and no grant is missed by a sleeper.

#include <OS.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "private/KernelInternal.h"
#include "private/Seam.h"
#include "private/SlotTable.h"

namespace {

using fk::kernel::SlotTable;

// A thread waiting in acquire_sem_etc(), on its own stack, linked into the queue while
// it waits.
struct Waiter {
  enum : uint32 { WAITING, GRANTED, DELETED };
  int32 need = 0;
  std::atomic<uint32> state{WAITING};
  Waiter* next = nullptr;
  Waiter* previous = nullptr;
};

struct alignas(64) Semaphore {
  std::atomic<uint64> word{0};           // (id << 32) | count; 0 while free
  std::atomic<uint32> epoch{0};          // futex word; bumped by every wake
  std::atomic<int32> queued{0};          // waiters in the queue; changed under queue_mutex
  std::atomic<int32> sleepers{0};        // threads in, or about to enter, futex wait
  std::atomic<int32> spin_ns{0};         // how long the next waiter spins (0: kMinSpin)
  std::mutex queue_mutex;                // guards the queue and every hand-over
  Waiter* first = nullptr;               // the queue, in arrival order
  Waiter* last = nullptr;
  // Guarded by the table's mutex.
  bool counted = false;
  char name[B_OS_NAME_LENGTH] = {};
};

struct SemaphoreTable {
  SlotTable<Semaphore> slots;
  int64 calls = 0;      // create_sem calls, under slots.Mutex()
  int32 live = 0;       // public semaphores alive, under slots.Mutex()
};

// Never destroyed: threads may still use semaphores while the process exits.
SemaphoreTable& table() {
  static SemaphoreTable* instance = new SemaphoreTable;
  return *instance;
}

constexpr uint64 make_word(sem_id id, int32 count) {
  return (uint64(uint32(id)) << 32) | uint32(count);
}
constexpr sem_id word_id(uint64 word) { return sem_id(uint32(word >> 32)); }
constexpr int32 word_count(uint64 word) { return int32(uint32(word)); }

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spinning only pays when another processor can release meanwhile.
bool may_spin() {
  static const bool several = std::thread::hardware_concurrency() > 1;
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

int64 spin_budget_ns(const Semaphore& sem) {
  const int32 learned = sem.spin_ns.load(std::memory_order_relaxed);
  return learned > 0 ? learned : kMinSpinNs;
}

// A wait that ended `waited_ns` after it began (asleep or not) sets the next spin: half
// as long again, when such waits are short enough to be worth spinning through.
void learn_spin(Semaphore& sem, int64 waited_ns) {
  const int64 next = waited_ns <= kMaxSpinNs
                         ? std::clamp<int64>(waited_ns + waited_ns / 2, kMinSpinNs, kMaxSpinNs)
                         : kMinSpinNs;
  sem.spin_ns.store(int32(next), std::memory_order_relaxed);
}

enum class Take { Taken, Short, BadId };

// One attempt to take `count` units; retries only when the word changed under it.
Take try_take(Semaphore& sem, sem_id id, int32 count) {
  uint64 word = sem.word.load(std::memory_order_seq_cst);
  for (;;) {
    if (word_id(word) != id) return Take::BadId;
    if (word_count(word) < count) return Take::Short;
    if (sem.word.compare_exchange_weak(word, make_word(id, word_count(word) - count),
                                       std::memory_order_seq_cst))
      return Take::Taken;
  }
}

void wake(Semaphore& sem, int count) {
  sem.epoch.fetch_add(1, std::memory_order_seq_cst);
  fk::kernel::system_calls().futex_wake(&sem.epoch, count);
}

// ---- The queue of waiters; every function here runs with queue_mutex held. ----

void enqueue_locked(Semaphore& sem, Waiter& waiter) {
  waiter.previous = sem.last;
  waiter.next = nullptr;
  if (sem.last != nullptr) sem.last->next = &waiter;
  else sem.first = &waiter;
  sem.last = &waiter;
  sem.queued.fetch_add(1, std::memory_order_seq_cst);
}

void unlink_locked(Semaphore& sem, Waiter& waiter) {
  if (waiter.previous != nullptr) waiter.previous->next = waiter.next;
  else sem.first = waiter.next;
  if (waiter.next != nullptr) waiter.next->previous = waiter.previous;
  else sem.last = waiter.previous;
  sem.queued.fetch_sub(1, std::memory_order_seq_cst);
}

// Hands the count over to the queued waiters it covers, in arrival order. Returns how
// many were granted. A granted waiter may return and free its node at once: the node is
// unlinked before the grant, and not touched after.
int32 grant_locked(Semaphore& sem, sem_id id) {
  int32 granted = 0;
  for (Waiter* waiter = sem.first; waiter != nullptr;) {
    Waiter* next = waiter->next;
    const Take take = try_take(sem, id, waiter->need);
    if (take == Take::BadId) break;
    if (take == Take::Taken) {
      unlink_locked(sem, *waiter);
      waiter->state.store(Waiter::GRANTED, std::memory_order_seq_cst);
      granted++;
    }
    waiter = next;
  }
  return granted;
}

// Wakes sleepers after `granted` grants: the one sleeper alone when it is the only one,
// every sleeper otherwise (they share the futex word; those not granted sleep again).
void wake_granted(Semaphore& sem, int32 granted) {
  if (granted == 0) return;
  const int32 sleeping = sem.sleepers.load(std::memory_order_seq_cst);
  if (sleeping > 0) wake(sem, sleeping == 1 ? 1 : INT_MAX);
}

timespec to_timespec(bigtime_t microseconds) {
  timespec time;
  time.tv_sec = microseconds / 1000000;
  time.tv_nsec = (microseconds % 1000000) * 1000;
  return time;
}

sem_id create_semaphore(int32 count, const char* name, bool counted) {
  SemaphoreTable& t = table();
  std::lock_guard<std::mutex> lock(t.slots.Mutex());
  if (counted) {
    t.calls++;
    if (status_t fault = fk::kernel::InjectedFault(kernel_control::Call::CreateSem))
      return fault;
  }
  if (count < 0) return B_BAD_VALUE;
  Semaphore* sem = nullptr;
  sem_id id = t.slots.AllocateLocked(&sem, B_NO_MORE_SEMS);
  if (id < 0) return id;
  copy_kernel_name(sem->name, name != nullptr ? name : "unnamed semaphore");
  sem->counted = counted;
  sem->spin_ns.store(0, std::memory_order_relaxed);
  if (counted) t.live++;
  sem->word.store(make_word(id, count), std::memory_order_seq_cst);
  return id;
}

}  // namespace

void copy_kernel_name(char (&target)[B_OS_NAME_LENGTH], const char* name) {
  if (name == nullptr) name = "";
  size_t length = strnlen(name, B_OS_NAME_LENGTH - 1);
  memcpy(target, name, length);
  target[length] = '\0';
}

sem_id create_sem(int32 count, const char* name) { return create_semaphore(count, name, true); }

sem_id create_platform_sem(int32 count, const char* name) {
  return create_semaphore(count, name, false);
}

status_t delete_sem(sem_id id) {
  SemaphoreTable& t = table();
  Semaphore* sem = t.slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  uint64 word = sem->word.load(std::memory_order_seq_cst);
  do {
    if (word_id(word) != id) return B_BAD_SEM_ID;
  } while (!sem->word.compare_exchange_weak(word, 0, std::memory_order_seq_cst));
  // Every queued waiter is told, wakes and returns B_BAD_SEM_ID.
  {
    std::lock_guard<std::mutex> queue_lock(sem->queue_mutex);
    while (Waiter* waiter = sem->first) {
      unlink_locked(*sem, *waiter);
      waiter->state.store(Waiter::DELETED, std::memory_order_seq_cst);
    }
  }
  wake(*sem, INT_MAX);
  std::lock_guard<std::mutex> lock(t.slots.Mutex());
  if (sem->counted) t.live--;
  t.slots.ReleaseLocked(id);
  return B_OK;
}

status_t acquire_sem(sem_id id) { return acquire_sem_etc(id, 1, 0, 0); }

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  if (count < 1) return B_BAD_VALUE;

  // The fast path, only while nobody is queued: a queued waiter is owed the next units.
  if (sem->queued.load(std::memory_order_seq_cst) == 0) {
    switch (try_take(*sem, id, count)) {
      case Take::Taken: return B_OK;
      case Take::BadId: return B_BAD_SEM_ID;
      case Take::Short: break;
    }
  }

  bool has_deadline = false;
  bigtime_t deadline = 0;
  if (flags & B_RELATIVE_TIMEOUT) {
    if (timeout <= 0) {
      // No waiting: what the queued waiters cannot use may still be taken.
      std::lock_guard<std::mutex> queue_lock(sem->queue_mutex);
      const Take take = try_take(*sem, id, count);
      return take == Take::Taken ? B_OK : take == Take::BadId ? B_BAD_SEM_ID : B_WOULD_BLOCK;
    }
    if (timeout != B_INFINITE_TIMEOUT) {
      has_deadline = true;
      bigtime_t now = system_time();
      deadline = timeout > INT64_MAX - now ? INT64_MAX : now + timeout;
    }
  } else if (flags & B_ABSOLUTE_TIMEOUT) {
    if (timeout != B_INFINITE_TIMEOUT) {
      has_deadline = true;
      deadline = timeout;
    }
  }

  // Join the queue; a release that came before is handed over now.
  Waiter self;
  self.need = count;
  int32 granted;
  {
    std::lock_guard<std::mutex> queue_lock(sem->queue_mutex);
    if (word_id(sem->word.load(std::memory_order_seq_cst)) != id) return B_BAD_SEM_ID;
    enqueue_locked(*sem, self);
    granted = grant_locked(*sem, id);
  }
  wake_granted(*sem, granted - (self.state.load(std::memory_order_seq_cst) == Waiter::GRANTED));

  fk::kernel::MarkWaiting(true);
  const int64 wait_start = spin_clock_ns();
  auto handed = [&] { return self.state.load(std::memory_order_seq_cst) != Waiter::WAITING; };
  if (!handed() && may_spin()) {
    int64 spin_end = wait_start + spin_budget_ns(*sem);
    if (has_deadline) {
      // Never spin past the caller's deadline.
      const bigtime_t left = std::clamp<bigtime_t>(deadline - system_time(), 0, kMaxSpinNs / 1000);
      spin_end = std::min(spin_end, wait_start + left * 1000);
    }
    while (!handed() && spin_clock_ns() < spin_end)
      for (int round = 0; round < 8; round++) cpu_relax();
  }

  if (!handed()) {
    sem->sleepers.fetch_add(1, std::memory_order_seq_cst);
    timespec deadline_time = to_timespec(std::max<bigtime_t>(deadline, 0));
    for (;;) {
      const uint32 epoch = sem->epoch.load(std::memory_order_seq_cst);
      if (handed()) break;
      if (has_deadline && system_time() >= deadline) {
        // Leave the queue, unless a grant or the deletion came first; what this waiter
        // held up may now go to the ones behind it.
        bool left = false;
        {
          std::lock_guard<std::mutex> queue_lock(sem->queue_mutex);
          if (!handed()) {
            unlink_locked(*sem, self);
            granted = grant_locked(*sem, id);
            left = true;
          }
        }
        if (!left) break;
        sem->sleepers.fetch_sub(1, std::memory_order_seq_cst);
        wake_granted(*sem, granted);
        fk::kernel::MarkWaiting(false);
        return B_TIMED_OUT;
      }
      fk::kernel::system_calls().futex_wait(&sem->epoch, epoch,
                                             has_deadline ? &deadline_time : nullptr);
    }
    sem->sleepers.fetch_sub(1, std::memory_order_seq_cst);
  }

  const bool taken = self.state.load(std::memory_order_seq_cst) == Waiter::GRANTED;
  if (taken) learn_spin(*sem, spin_clock_ns() - wait_start);
  fk::kernel::MarkWaiting(false);
  return taken ? B_OK : B_BAD_SEM_ID;
}

status_t release_sem(sem_id id) { return release_sem_etc(id, 1, 0); }

status_t release_sem_etc(sem_id id, int32 count, uint32 flags) {
  // The woken thread runs when the host schedules it; releasing never yields, with or
  // without B_DO_NOT_RESCHEDULE.
  (void)flags;
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  if (count < 1) return B_BAD_VALUE;
  uint64 word = sem->word.load(std::memory_order_seq_cst);
  do {
    if (word_id(word) != id) return B_BAD_SEM_ID;
    if (word_count(word) > INT32_MAX - count) return B_BAD_VALUE;
  } while (!sem->word.compare_exchange_weak(word, make_word(id, word_count(word) + count),
                                            std::memory_order_seq_cst));
  if (sem->queued.load(std::memory_order_seq_cst) > 0) {
    int32 granted;
    {
      std::lock_guard<std::mutex> queue_lock(sem->queue_mutex);
      granted = grant_locked(*sem, id);
    }
    wake_granted(*sem, granted);
  }
  return B_OK;
}

status_t get_sem_count(sem_id id, int32* count) {
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  if (count == nullptr) return B_BAD_VALUE;
  uint64 word = sem->word.load(std::memory_order_seq_cst);
  if (word_id(word) != id) return B_BAD_SEM_ID;
  int32 units = word_count(word);
  // While none are left: minus the threads queued for units.
  *count = units > 0 ? units : -sem->queued.load(std::memory_order_seq_cst);
  return B_OK;
}

status_t get_sem_info(sem_id id, sem_info* info) {
  SemaphoreTable& t = table();
  Semaphore* sem = t.slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  if (info == nullptr) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(t.slots.Mutex());
  int32 count;
  if (get_sem_count(id, &count) != B_OK) return B_BAD_SEM_ID;
  info->sem = id;
  info->team = 1;
  memcpy(info->name, sem->name, sizeof info->name);
  info->count = count;
  info->latest_holder = -1;
  return B_OK;
}

namespace fk::kernel {

int64 SemaphoreCalls() {
  std::lock_guard<std::mutex> lock(table().slots.Mutex());
  return table().calls;
}

int32 LiveSemaphores() {
  std::lock_guard<std::mutex> lock(table().slots.Mutex());
  return table().live;
}

const std::atomic<uint32>* SemaphoreWakeWord(sem_id id) {
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr || word_id(sem->word.load()) != id) return nullptr;
  return &sem->epoch;
}

int32 SemaphoreSleepers(sem_id id) {
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr || word_id(sem->word.load()) != id) return -1;
  return sem->sleepers.load();
}

}  // namespace fk::kernel
