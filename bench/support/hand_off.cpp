#include "hand_off.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace bench {

namespace {

// A count one side raises and the other waits on, with the waiter's "asleep" flag on the
// same cache line, so that a hand-off moves one line each way.
struct alignas(64) Counter {
  std::atomic<uint32_t> value{0};
  std::atomic<uint32_t> asleep{0};
};

// The client's count carries this bit once it has stopped.
constexpr uint32_t kStopped = 0x80000000u;

void futex(std::atomic<uint32_t>& word, int op, uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, nullptr, nullptr, 0);
}

void publish(Counter& counter, uint32_t value) {
  counter.value.store(value, std::memory_order_seq_cst);
  if (counter.asleep.load(std::memory_order_seq_cst) != 0) futex(counter.value, FUTEX_WAKE_PRIVATE, 1);
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How one side waits: it spins first while its waits have been short, except on one
// processor, where the other side cannot move while this one spins.
struct WaitPolicy {
  explicit WaitPolicy(const HandOff& c) : may_spin(c.client_cpu != c.presenter_cpu), spin_next(may_spin) {}
  const bool may_spin;
  bool spin_next;
};

// Returns the counter's value once `ready` holds for it: spins first if the policy says
// so, then sleeps. Every change the waker makes changes the word, so a wake cannot be
// lost between the last look and the sleep.
template <class Ready>
uint32_t wait_for(Counter& counter, WaitPolicy& policy, Ready ready) {
  uint32_t value = counter.value.load(std::memory_order_acquire);
  if (ready(value)) return value;
  const int64_t start = now_ns();
  if (policy.spin_next) {
    for (uint32_t i = 1;; i++) {
      relax();
      value = counter.value.load(std::memory_order_acquire);
      if (ready(value)) return value;
      if ((i & 63) == 0 && now_ns() - start > kSpinLimitNs) break;
    }
  }
  for (;;) {
    counter.asleep.store(1, std::memory_order_seq_cst);
    value = counter.value.load(std::memory_order_seq_cst);
    if (ready(value)) break;
    futex(counter.value, FUTEX_WAIT_PRIVATE, value);
  }
  counter.asleep.store(0, std::memory_order_relaxed);
  policy.spin_next = policy.may_spin && now_ns() - start <= kSpinLimitNs;
  return value;
}

struct Shared {
  explicit Shared(const HandOff& hand_off) : config(hand_off) {}
  const HandOff& config;
  Counter published;   // frames the client has drawn (and kStopped at the end)
  Counter released;    // frames the presenter has copied
  alignas(64) std::atomic<uint32_t> measured_from{UINT32_MAX};   // first measured frame
  std::atomic<bool> failed{false};
  HandOffRun client_part;
  int64_t presenter_cpu_ns = -1;
};

void run_client(Shared& s) {
  const HandOff& c = s.config;
  pthread_setname_np(pthread_self(), "handoff_client");   // apart from the framework's in a profile
  const PinnedThread pin(c.client_cpu);
  if (!pin.pinned()) {
    s.failed.store(true);
    publish(s.published, kStopped);
    return;
  }
  const uint32_t ring = uint32_t(c.slots.size());
  const bool timed = c.drawing.kind != Drawing::Marker;
  WaitPolicy policy(c);
  uint32_t frame = 0;
  // False once the presenter has given up.
  auto draw_next = [&](int64_t& draw_ns) {
    wait_for(s.released, policy, [&](uint32_t released) {
      return frame - released < ring || s.failed.load(std::memory_order_relaxed);
    });
    if (s.failed.load(std::memory_order_relaxed)) return false;
    uint8_t* slot = c.slots[frame % ring];
    const int64_t before = timed ? now_ns() : 0;
    draw_frame(c.drawing, slot, c.slot_bytes_per_row, c.width, c.height, c.bytes_per_pixel, frame + 1);
    if (timed) draw_ns += now_ns() - before;
    frame++;
    publish(s.published, frame);
    return true;
  };

  // The warm-up a framework run has: a few times round the ring and 50 ms.
  int64_t unused = 0;
  const uint32_t warm_frames = std::max<uint32_t>(8, 3 * ring);
  const int64_t warm_until = now_ns() + 50'000'000;
  while (frame < warm_frames || now_ns() < warm_until) {
    if (!draw_next(unused)) return;
  }

  s.measured_from.store(frame, std::memory_order_relaxed);
  const uint32_t first = frame;
  const int64_t budget = int64_t(c.seconds * 1e9);
  const int64_t cpu_start = thread_cpu_ns();
  const int64_t start = now_ns();
  int64_t now = start;
  int64_t draw_ns = 0;
  while (now - start < budget) {
    if (!draw_next(draw_ns)) return;
    now = now_ns();
  }
  s.client_part.cpu_ns = thread_cpu_ns() - cpu_start;
  s.client_part.frames = int64_t(frame - first);
  s.client_part.seconds = double(now - start) / 1e9;
  s.client_part.draw_ns = draw_ns;
  publish(s.published, frame | kStopped);
}

void run_presenter(Shared& s) {
  const HandOff& c = s.config;
  pthread_setname_np(pthread_self(), "handoff_copy");
  const PinnedThread pin(c.presenter_cpu);
  if (!pin.pinned()) {
    s.failed.store(true);
    publish(s.released, 1);   // wakes the client to see it
    return;
  }
  const uint32_t ring = uint32_t(c.slots.size());
  FrameCopy copy = c.copy;
  copy.source_stride = c.slot_bytes_per_row;
  WaitPolicy policy(c);
  uint32_t copied = 0;
  int64_t cpu_start = -1;
  for (;;) {
    const uint32_t value = wait_for(s.published, policy, [&](uint32_t published) {
      return (published & ~kStopped) > copied || (published & kStopped) != 0;
    });
    const uint32_t drawn = value & ~kStopped;
    while (copied < drawn) {
      if (copied == s.measured_from.load(std::memory_order_relaxed)) cpu_start = thread_cpu_ns();
      copy.source = c.slots[copied % ring];
      copy_rows(copy);
      copied++;
      publish(s.released, copied);
    }
    if ((value & kStopped) != 0) break;
  }
  if (cpu_start >= 0) s.presenter_cpu_ns = thread_cpu_ns() - cpu_start;
}

}  // namespace

HandOffRun run_hand_off(const HandOff& hand_off) {
  HandOffRun result;
  if (hand_off.slots.empty() || hand_off.client_cpu < 0 || hand_off.presenter_cpu < 0) return result;
  Shared shared(hand_off);
  std::thread presenter(run_presenter, std::ref(shared));
  std::thread client(run_client, std::ref(shared));
  client.join();
  presenter.join();
  if (shared.failed.load() || shared.presenter_cpu_ns < 0) return result;
  result = shared.client_part;
  result.cpu_ns += shared.presenter_cpu_ns;
  result.ran = true;
  return result;
}

}  // namespace bench
