/*
 * Runs a client and two copying threads as a chain in which each thread counts its finished frames
 * and others sleep on that count. Pixels go from the slot ring to `middle` and on to `last`, while
 * the counts also hold the writers back: a slot or `middle` is overwritten only after its reader
 * is done. The client decides when to stop, and a stop bit then passes down the chain behind the
 * last frame. All threads are joined before their times are read from Shared.
 */
#include "paced_pipeline.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace bench {

namespace {

// A count one thread raises and the next sleeps on.
struct alignas(64) Counter {
  // Frames finished, not the last frame's index: 5 means frames 0 to 4 are done.
  std::atomic<uint32_t> value{0};
};

// The count carries this bit once its thread has done its last frame.
constexpr uint32_t kStopped = 0x80000000u;
// Frames before the measured ones: the buffers are touched and the threads placed.
constexpr uint32_t kWarmFrames = 10;

// The store releases and wait_for() acquires, so whoever sees the count also sees the pixels
// written before it. It wakes every sleeper because `first_copied` can have two: the client and
// the second copy.
void publish(Counter& counter, uint32_t value) {
  counter.value.store(value, std::memory_order_release);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&counter.value), FUTEX_WAKE_PRIVATE, INT32_MAX,
          nullptr, nullptr, 0);
}

// Sleeps until `ready` holds for the counter's value, and returns that value.
template <class Ready>
uint32_t wait_for(Counter& counter, Ready ready) {
  for (;;) {
    const uint32_t value = counter.value.load(std::memory_order_acquire);
    if (ready(value)) return value;
    // The kernel sleeps only if the counter still equals `value`, so a publish() since the load is
    // not missed; an early return just tests again.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&counter.value), FUTEX_WAIT_PRIVATE, value,
            nullptr, nullptr, 0);
  }
}

struct Shared {
  explicit Shared(const PacedPipeline& p)
      : config(p), row_bytes(p.width * 4),
        frame_bytes(size_t(row_bytes) * size_t(p.height)),
        middle(frame_bytes), last(frame_bytes) {
    for (int32_t i = 0; i < p.slots; ++i) slots.emplace_back(frame_bytes);
  }
  const PacedPipeline& config;
  const int32_t row_bytes;
  const size_t frame_bytes;
  std::vector<std::vector<uint8_t>> slots;
  std::vector<uint8_t> middle;   // the first copy's destination
  std::vector<uint8_t> last;     // the second copy's
  Counter drawn;
  Counter first_copied;
  Counter second_copied;
  std::atomic<bool> failed{false};
  int64_t cpu_ns[3] = {};
  uint32_t frames = 0;
};

void run_client(Shared& s) {
  const PacedPipeline& c = s.config;
  pthread_setname_np(pthread_self(), "paced_client");
  const PinnedThread pin(c.client_cpu);
  if (c.client_cpu >= 0 && !pin.pinned()) s.failed.store(true);
  const uint32_t ring = uint32_t(c.slots);
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  int64_t cpu_start = 0, start = 0;
  uint32_t frame = 0;
  for (;; ++frame) {
    if (frame == kWarmFrames) {
      cpu_start = thread_cpu_ns();
      start = now_ns();
    }
    // The clock is not tested at frame 10 itself, so at least one frame is measured unless a
    // thread has failed.
    if (s.failed.load() || (frame > kWarmFrames && now_ns() - start >= int64_t(c.seconds * 1e9))) break;
    // Deadlines are absolute, so one late frame does not shift those after it. 990,000,000 +
    // 16,666,667 ns carries over to 6,666,667 ns of the next second.
    next.tv_nsec += long(c.period_ns);
    while (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    // With 3 slots, frame 5 waits while 2 frames are copied (5 - 2 = 3) and goes on at 3, when
    // frame 2 has left slot 2.
    wait_for(s.first_copied, [&](uint32_t copied) { return frame - (copied & ~kStopped) < ring; });
    draw_every_pixel(s.slots[frame % ring].data(), s.row_bytes, c.width, c.height, 4, frame);
    publish(s.drawn, frame + 1);
  }
  s.cpu_ns[0] = thread_cpu_ns() - cpu_start;
  s.frames = frame - kWarmFrames;
  publish(s.drawn, frame | kStopped);
}

// One copying thread: frame by frame from what `from` counts into its destination, once
// the next thread (if any) has taken the one before.
void run_copy(Shared& s, int index, int32_t cpu, Counter& from, Counter& mine, Counter* next,
              const uint8_t* fixed_source, uint8_t* destination) {
  pthread_setname_np(pthread_self(), index == 1 ? "paced_copy_1" : "paced_copy_2");
  const PinnedThread pin(cpu);
  if (cpu >= 0 && !pin.pinned()) s.failed.store(true);
  const PacedPipeline& c = s.config;
  int64_t cpu_start = 0;
  uint32_t frame = 0;
  for (;; ++frame) {
    if (frame == kWarmFrames) cpu_start = thread_cpu_ns();
    const uint32_t value = wait_for(from, [&](uint32_t v) { return (v & ~kStopped) > frame || (v & kStopped); });
    // The stop bit ends the wait, not the work: stopped at 12, a thread at frame 10 still copies
    // 10 and 11.
    if ((value & ~kStopped) <= frame) break;
    // `middle` holds a single frame, so frame 5 may replace it only once the second copy has
    // counted 5.
    if (next) wait_for(*next, [&](uint32_t v) { return (v & ~kStopped) >= frame; });
    const uint8_t* source = fixed_source ? fixed_source : s.slots[frame % uint32_t(c.slots)].data();
    copy_rows(FrameCopy{source, s.row_bytes, destination, s.row_bytes, s.row_bytes, c.height});
    publish(mine, frame + 1);
  }
  s.cpu_ns[index] = thread_cpu_ns() - cpu_start;
  publish(mine, frame | kStopped);
}

}  // namespace

PacedPipelineRun run_paced_pipeline(const PacedPipeline& pipeline) {
  PacedPipelineRun result;
  if (pipeline.width <= 0 || pipeline.height <= 0 || pipeline.slots <= 0) return result;
  Shared s(pipeline);
  std::thread second(run_copy, std::ref(s), 2, pipeline.second_copy_cpu, std::ref(s.first_copied),
                     std::ref(s.second_copied), nullptr, s.middle.data(), s.last.data());
  std::thread first(run_copy, std::ref(s), 1, pipeline.first_copy_cpu, std::ref(s.drawn),
                    std::ref(s.first_copied), &s.second_copied, nullptr, s.middle.data());
  std::thread client(run_client, std::ref(s));
  client.join();
  first.join();
  second.join();
  if (s.failed.load() || s.frames == 0) return result;
  result.ran = true;
  result.frames = s.frames;
  result.draw_us = double(s.cpu_ns[0]) / 1e3 / double(s.frames);
  result.first_copy_us = double(s.cpu_ns[1]) / 1e3 / double(s.frames);
  result.second_copy_us = double(s.cpu_ns[2]) / 1e3 / double(s.frames);
  return result;
}

}  // namespace bench
