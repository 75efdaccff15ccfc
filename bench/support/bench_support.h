// What the frame benchmarks share: counters of heap allocations and system calls over
// a stretch of a run, the reference copy every framework is measured against, the
// drawings a client does (one marker pixel, every pixel of the frame, or work of its
// own), and where the threads of a run ran.
#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace bench {

// Pairs of each judged benchmark, one per repetition: FRAMEKIT_BENCH_PAIRS, default 5.
inline int pairs_per_benchmark() {
  const char* pairs = std::getenv("FRAMEKIT_BENCH_PAIRS");
  return pairs != nullptr ? std::max(1, std::atoi(pairs)) : 5;
}

inline int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- Heap allocations ----

// Calls of malloc, calloc, realloc and the aligned forms in the whole process since it
// started (operator new goes through malloc). False when the binary counts nothing (a
// sanitizer build, whose runtime owns malloc).
bool allocations_counted();
uint64_t allocations();

// ---- System calls ----

// System calls of the whole process, every thread included, through the kernel's
// tracepoint counters (opened by start_syscall_counting(), which must run before the
// first thread is created). Each value is -1 when the kernel refuses the counter.
void start_syscall_counting();
int64_t syscalls();
int64_t futex_calls();

// Futex calls made by framekit's kernel services alone (their own counter): available
// where the kernel refuses the tracepoint counters.
int64_t kernel_futex_calls();

// Processor time of the whole process, every thread together, in nanoseconds.
int64_t process_cpu_ns();
// Processor time of the calling thread, in nanoseconds.
int64_t thread_cpu_ns();

// What a stretch of a run cost; take() at its start and end, and subtract.
struct Costs {
  uint64_t allocations = 0;
  int64_t syscalls = -1;
  int64_t futex_calls = -1;
  int64_t kernel_futex_calls = 0;
  int64_t cpu_ns = 0;

  static Costs take() {
    return Costs{bench::allocations(), bench::syscalls(), bench::futex_calls(),
                 bench::kernel_futex_calls(), bench::process_cpu_ns()};
  }
};
// What lies between two takes, counter by counter (-1 where a counter is missing).
Costs operator-(const Costs& after, const Costs& before);

// The costs of the thread that builds it alone, for the benchmark's own work beside a
// run: its system calls and futex calls (counters that follow only it) and its
// processor time; no allocations (the benchmark's bookkeeping allocates uncounted).
class OwnCosts {
public:
  OwnCosts();
  ~OwnCosts();
  OwnCosts(const OwnCosts&) = delete;
  OwnCosts& operator=(const OwnCosts&) = delete;
  // On the thread that built it.
  Costs take() const;

private:
  int fSyscalls;
  int fFutex;
};

// Per frame over `frames` frames; a negative value when the counter is missing.
struct CostsPerFrame {
  double allocations = -1;
  double syscalls = -1;
  double futex_calls = -1;
  double kernel_futex_calls = -1;
  double cpu_us = -1;   // processor time of all threads
};
CostsPerFrame per_frame(const Costs& start, const Costs& end, int64_t frames);

// ---- The reference copy ----

// A frame of `width` x `height` pixels of `bytes_per_pixel`, copied row by row with
// memcpy from a source with rows `source_stride` apart into a destination with rows
// `destination_stride` apart: what a presenter that copies must come close to.
struct FrameCopy {
  const uint8_t* source;
  int32_t source_stride;
  uint8_t* destination;
  int32_t destination_stride;
  int32_t row_bytes;
  int32_t rows;
};
void copy_rows(const FrameCopy& copy);

struct ReferenceTiming {
  double frames_per_second = 0;  // back-to-back copies, hot
  double p50_us = 0;             // one copy timed alone
};
// Copies for about `seconds`, first back to back, then one at a time for the median.
ReferenceTiming time_reference_copy(const FrameCopy& copy, double seconds);
// Frames per second of back-to-back copies for about `seconds` that take their source in
// turn from `sources` (each laid out as copy.source is): what a ring's presenter copies,
// on one thread, with nobody to wait for.
double rotating_copy_fps(const FrameCopy& copy, const std::vector<const uint8_t*>& sources,
                         double seconds);

// ---- The client's drawing ----

// A client's own work on a frame, as a renderer's: a fixed amount of arithmetic that
// touches no memory and makes no system call. calibrate_work() (once, before any
// thread of the run exists) finds how much of it takes a microsecond here; work_for()
// then does `microseconds` worth of it. Preempted, it takes longer, as a renderer would.
void calibrate_work();
void work_for(int64_t microseconds);
// How long work_for(microseconds) takes alone on the calling thread: the fastest of a
// few tries, in microseconds.
double time_work_alone(int64_t microseconds);

// What a client draws on each frame: one marker pixel; every pixel; or `work_us` of work
// of its own, then one marker pixel.
struct Drawing {
  enum Kind { Marker, EveryPixel, FixedWork };
  Kind kind = Marker;
  int64_t work_us = 0;
};
// Draws frame number `frame` as `drawing` says into the frame at `bits`.
void draw_frame(const Drawing& drawing, void* bits, int32_t bytes_per_row, int32_t width,
                int32_t height, int32_t bytes_per_pixel, uint32_t frame);

// Writes `marker` into the frame's last pixel (the last byte range a row-by-row copy
// writes) and nothing else.
void draw_marker(void* bits, int32_t bytes_per_row, int32_t width, int32_t height,
                 int32_t bytes_per_pixel, uint32_t marker);
// Writes every pixel of the frame, at the speed memory takes writes: each row one value
// that changes with the row and with `frame`. The same loop for every program compared;
// it costs about what a copy of the frame costs, so what a presenter gains by copying
// while the client draws shows in full.
void draw_every_pixel(void* bits, int32_t bytes_per_row, int32_t width, int32_t height,
                      int32_t bytes_per_pixel, uint32_t frame);
// Where draw_marker() puts its marker, as a byte offset from the frame's first byte.
inline size_t marker_offset(int32_t bytes_per_row, int32_t width, int32_t height,
                            int32_t bytes_per_pixel) {
  return size_t(height - 1) * size_t(bytes_per_row) + size_t(width - 1) * size_t(bytes_per_pixel);
}

// ---- Where the threads ran ----

// Host thread id of the calling thread.
int32_t current_tid();

// Keeps the calling thread on processor `cpu` while it lives, then gives it back the
// processors it had. Does nothing for a negative `cpu`; pinned() says whether it holds.
class PinnedThread {
public:
  explicit PinnedThread(int32_t cpu);
  ~PinnedThread();
  PinnedThread(const PinnedThread&) = delete;
  PinnedThread& operator=(const PinnedThread&) = delete;
  bool pinned() const { return fPinned; }

private:
  cpu_set_t fBefore;
  bool fPinned = false;
};

// Waits, for at most `timeout_ns`, until every other thread of the process is asleep (none
// running or about to run): what a run left in flight is done. False if one still runs.
bool wait_for_other_threads_to_sleep(int64_t timeout_ns);

// Which processors the threads of this process ran on over a stretch of a run: sample()
// from any thread, as often as wanted, notes where every running thread is (its own
// allocations uncounted); busiest() then names the thread that used the most processor
// time since start() other than the ones given, and cpu_of() the processor a thread was
// seen running on most (or, never seen running, the one it had last run on most).
class Placement {
public:
  void start();
  void sample();
  int32_t busiest(std::initializer_list<int32_t> except) const;
  int32_t cpu_of(int32_t tid) const;
  // Share of the samples in which both threads were running on one processor.
  double shared_share(int32_t a, int32_t b) const;

private:
  struct Seen {
    int32_t tid = -1;
    int64_t start_ticks = -1;
    int64_t ticks = 0;
    std::vector<int32_t> cpu_samples;   // one per sample in which it ran
    std::vector<int64_t> running_in;    // sample numbers in which it ran
    std::vector<int32_t> last_cpus;     // one per sample: where it last ran, running or not
  };
  Seen& find(int32_t tid);
  const Seen* lookup(int32_t tid) const;
  std::vector<Seen> fSeen;
  int64_t fSamples = 0;
};

// Round trip of one cache line between processors `a` and `b`, in nanoseconds, by two
// threads of the benchmark's own pinned there for a moment (-1 when one cannot run
// there). Processors that share a last-level cache answer in tens of nanoseconds;
// across caches in hundreds.
double line_round_trip_ns(int32_t a, int32_t b);

// ---- Statistics ----

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = size_t(p * double(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace bench
