/*
 * Measures what a stretch of a frame benchmark costs and where its threads ran. Allocations are
 * counted by replacing malloc and its relatives, system and futex calls by kernel tracepoint
 * counters read through file descriptors, and processor time by the CPU clocks; per_frame() turns
 * two such readings into averages. Beside that stand a timed memcpy reference, arithmetic
 * calibrated to last a given time, and a sampler that reads the stat lines of threads under /proc.
 * start_syscall_counting() has to run before other threads exist, and calibrate_work() before
 * work_for(), since each leaves its result in a file-level variable for later calls.
 */
#include "bench_support.h"

#include <KernelControl.h>

#include <dirent.h>
#include <linux/perf_event.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace bench {

// ---- Heap allocations: the process's malloc family, counted on the way to glibc's. ----

namespace {
// Constant-initialized, so allocations made while other static objects are being built already
// count. Relaxed order is enough, as the total guards no other data.
std::atomic<uint64_t> g_allocations{0};
thread_local bool tUncounted = false;   // the benchmark's own bookkeeping on this thread
inline void count_allocation() {
  if (!tUncounted) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Here the replacements below are left out and the total stays 0; this answer lets per_frame()
// report "missing" instead of zero allocations.
bool allocations_counted() { return false; }
#else
bool allocations_counted() { return true; }
#endif

uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace bench

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
// glibc's own entry points. The replacements must call these, because calling malloc by name would
// recurse into themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
  bench::count_allocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  bench::count_allocation();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  // A size of 0 asks glibc to free the block, so it is not counted as an allocation. Any other
  // call counts, even if the block stays where it is.
  if (size != 0) bench::count_allocation();
  return __libc_realloc(pointer, size);
}
void free(void* pointer) { __libc_free(pointer); }
void* memalign(size_t alignment, size_t size) {
  bench::count_allocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  bench::count_allocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, size_t alignment, size_t size) {
  // The alignment must be a power of two no smaller than a pointer: 24 fails because 24 & 23 is
  // 16. Errors come back as the return value and leave *result untouched.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  bench::count_allocation();
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *result = pointer;
  return 0;
}
void* valloc(size_t size) {
  bench::count_allocation();
  return __libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}
}
#endif

namespace bench {

// ---- System calls: tracepoint counters on this process, inherited by its threads. ----

namespace {

int g_syscall_counter = -1;
int g_futex_counter = -1;

long tracepoint_id(const char* event) {
  // tracefs may be mounted on its own or under debugfs. The first root that yields a readable id
  // wins; -1 means neither did.
  const char* roots[] = {"/sys/kernel/tracing/events/", "/sys/kernel/debug/tracing/events/"};
  for (const char* root : roots) {
    char path[256];
    std::snprintf(path, sizeof path, "%s%s/id", root, event);
    if (FILE* file = std::fopen(path, "r")) {
      long id = -1;
      if (std::fscanf(file, "%ld", &id) != 1) id = -1;
      std::fclose(file);
      if (id >= 0) return id;
    }
  }
  return -1;
}

// Counts `event` in every thread of the process (`inherit`), or in the calling thread
// alone.
int open_counter(const char* event, bool inherit = true) {
  long id = tracepoint_id(event);
  if (id < 0) return -1;
  perf_event_attr attr;
  std::memset(&attr, 0, sizeof attr);
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_TRACEPOINT;
  attr.config = uint64_t(id);
  // Inheritance reaches only threads created after the counter is opened; threads already running
  // are not picked up.
  attr.inherit = inherit ? 1 : 0;   // and then threads created from now on count too
  attr.sample_period = 0;
  // Process 0 with processor -1 follows the calling thread wherever it is scheduled. With inherit
  // set, the threads it creates later add to the same count.
  long fd = syscall(SYS_perf_event_open, &attr, 0 /* this process */, -1 /* any cpu */, -1, 0);
  return fd >= 0 ? int(fd) : -1;
}

int64_t read_counter(int fd) {
  if (fd < 0) return -1;
  uint64_t value = 0;
  // With read_format left at 0 the kernel returns a single 64-bit count, so a read of any other
  // length is treated as a missing counter.
  if (read(fd, &value, sizeof value) != ssize_t(sizeof value)) return -1;
  return int64_t(value);
}

}  // namespace

void start_syscall_counting() {
  // A counter already open is kept, so a repeated call does not restart the count; one that was
  // refused is tried again.
  if (g_syscall_counter < 0) g_syscall_counter = open_counter("raw_syscalls/sys_enter");
  if (g_futex_counter < 0) g_futex_counter = open_counter("syscalls/sys_enter_futex");
}

int64_t syscalls() { return read_counter(g_syscall_counter); }

int64_t futex_calls() { return read_counter(g_futex_counter); }

int64_t kernel_futex_calls() { return kernel_control::futex_calls(); }

OwnCosts::OwnCosts()
    : fSyscalls(open_counter("raw_syscalls/sys_enter", false)),
      fFutex(open_counter("syscalls/sys_enter_futex", false)) {}

OwnCosts::~OwnCosts() {
  if (fSyscalls >= 0) close(fSyscalls);
  if (fFutex >= 0) close(fFutex);
}

// Allocations and kernel futex calls are fixed at 0, so subtracting two takes leaves them 0. The
// counters follow the constructing thread but thread_cpu_ns() reads the caller's clock, so the
// figures belong together only on that thread.
Costs OwnCosts::take() const {
  return Costs{0, read_counter(fSyscalls), read_counter(fFutex), 0, thread_cpu_ns()};
}

namespace {
int64_t clock_ns(clockid_t clock) {
  timespec t;
  if (clock_gettime(clock, &t) != 0) return 0;
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

int64_t process_cpu_ns() { return clock_ns(CLOCK_PROCESS_CPUTIME_ID); }

int64_t thread_cpu_ns() { return clock_ns(CLOCK_THREAD_CPUTIME_ID); }

Costs operator-(const Costs& after, const Costs& before) {
  // A missing reading on either side makes the difference -1; subtracting it as a number would
  // give a plausible but false count.
  auto counted = [](int64_t a, int64_t b) { return a < 0 || b < 0 ? -1 : a - b; };
  return Costs{after.allocations - before.allocations, counted(after.syscalls, before.syscalls),
               counted(after.futex_calls, before.futex_calls),
               after.kernel_futex_calls - before.kernel_futex_calls, after.cpu_ns - before.cpu_ns};
}

CostsPerFrame per_frame(const Costs& start, const Costs& end, int64_t frames) {
  CostsPerFrame result;
  // With no frames to divide by, all fields keep their -1 defaults. Otherwise 4,000,000 ns over
  // 200 frames gives 4000 / 200 = 20 us per frame.
  if (frames <= 0) return result;
  const double n = double(frames);
  result.cpu_us = double(end.cpu_ns - start.cpu_ns) / 1000.0 / n;
  if (allocations_counted()) result.allocations = double(end.allocations - start.allocations) / n;
  // Costs::take() reads both counters: two system calls that are the benchmark's own.
  if (start.syscalls >= 0 && end.syscalls >= 0)
    result.syscalls = double(end.syscalls - start.syscalls - 2) / n;
  if (start.futex_calls >= 0 && end.futex_calls >= 0)
    result.futex_calls = double(end.futex_calls - start.futex_calls) / n;
  result.kernel_futex_calls = double(end.kernel_futex_calls - start.kernel_futex_calls) / n;
  if (start.syscalls >= 0 && result.syscalls < 0) result.syscalls = 0;
  return result;
}

// ---- The reference copy ----

void copy_rows(const FrameCopy& copy) {
  const uint8_t* source = copy.source;
  uint8_t* destination = copy.destination;
  // Only row_bytes of each row are copied; the strides step over any padding, which stays as it
  // was in the destination.
  for (int32_t row = 0; row < copy.rows; row++) {
    std::memcpy(destination, source, size_t(copy.row_bytes));
    source += copy.source_stride;
    destination += copy.destination_stride;
  }
}

// `sources` must not be empty, since the index is taken modulo its size. 800 copies in 400,000,000
// ns give 800 * 1e9 / 4e8 = 2000 frames per second.
double rotating_copy_fps(const FrameCopy& copy, const std::vector<const uint8_t*>& sources,
                         double seconds) {
  FrameCopy turn = copy;
  const size_t count = sources.size();
  auto copy_next = [&](int64_t k) {
    turn.source = sources[size_t(k) % count];
    copy_rows(turn);
  };
  // Warm: each source copied at least once, and a few copies in all.
  for (int64_t k = 0; k < int64_t(std::max<size_t>(count, 3)); k++) copy_next(k);
  // Keeps the compiler from moving the warm-up's memory accesses past this point into the timed
  // part; it emits no processor fence.
  std::atomic_signal_fence(std::memory_order_seq_cst);

  const int64_t budget = int64_t(seconds * 1e9);
  int64_t copies = 0;
  const int64_t start = now_ns();
  int64_t elapsed = 0;
  do {
    // The clock is read once per eight copies to keep its cost out of the rate, so a run may
    // overshoot the budget by up to eight copies.
    for (int i = 0; i < 8; i++) copy_next(copies++);
    elapsed = now_ns() - start;
  } while (elapsed < budget);
  return double(copies) * 1e9 / double(elapsed);
}

ReferenceTiming time_reference_copy(const FrameCopy& copy, double seconds) {
  ReferenceTiming timing;
  timing.frames_per_second = rotating_copy_fps(copy, {copy.source}, seconds / 2);

  const int64_t budget = int64_t(seconds * 0.5e9);
  std::vector<double> singles;
  const int64_t singles_start = now_ns();
  do {
    const int64_t t0 = now_ns();
    copy_rows(copy);
    // The time is taken before push_back() runs, so growth of the vector stays outside the
    // measured copy. The loop body runs at least once, which gives percentile() a value.
    singles.push_back(double(now_ns() - t0) / 1000.0);
  } while (now_ns() - singles_start < budget && singles.size() < 100000);
  timing.p50_us = percentile(singles, 0.5);
  return timing;
}

// ---- The client's drawing ----

namespace {
double g_work_per_us = 0;

uint64_t work(int64_t steps) {
  uint64_t x = uint64_t(steps) | 1;
  // Each step needs the result of the one before, so the steps cannot run side by side. Unsigned
  // overflow wraps by definition.
  for (int64_t i = 0; i < steps; i++) x = x * 6364136223846793005u + 1442695040888963407u;
  return x;
}

// The fastest of a few runs of `steps`, in nanoseconds: the others were interrupted.
int64_t time_steps(int64_t steps) {
  int64_t best = INT64_MAX;
  for (int trial = 0; trial < 5; trial++) {
    const int64_t start = now_ns();
    // The volatile store makes the result observable; otherwise the compiler could drop the whole
    // calculation.
    volatile uint64_t sink = work(steps);
    (void)sink;
    best = std::min(best, now_ns() - start);
  }
  return best;
}
}  // namespace

void calibrate_work() {
  const int64_t steps = 2'000'000;
  // If 2,000,000 steps take 1,000,000 ns, that is 1000 us and the rate is 2000 steps per
  // microsecond; work_for(50) then runs 100,000 steps. Until this is set the rate is 0 and
  // work_for() does no steps.
  g_work_per_us = double(steps) / (double(time_steps(steps)) / 1000.0);
}

void work_for(int64_t microseconds) {
  volatile uint64_t sink = work(int64_t(double(microseconds) * g_work_per_us));
  (void)sink;
}

double time_work_alone(int64_t microseconds) {
  return double(time_steps(int64_t(double(microseconds) * g_work_per_us))) / 1000.0;
}

void draw_frame(const Drawing& drawing, void* bits, int32_t bytes_per_row, int32_t width,
                int32_t height, int32_t bytes_per_pixel, uint32_t frame) {
  if (drawing.kind == Drawing::EveryPixel) {
    draw_every_pixel(bits, bytes_per_row, width, height, bytes_per_pixel, frame);
    return;
  }
  if (drawing.kind == Drawing::FixedWork) work_for(drawing.work_us);
  // Setting bit 24 keeps the 32-bit marker nonzero even for frame 0; frame 5 becomes 0x01000005.
  draw_marker(bits, bytes_per_row, width, height, bytes_per_pixel, frame | 0x01000000u);
}

void draw_marker(void* bits, int32_t bytes_per_row, int32_t width, int32_t height,
                 int32_t bytes_per_pixel, uint32_t marker) {
  uint8_t* pixel = static_cast<uint8_t*>(bits) +
                   marker_offset(bytes_per_row, width, height, bytes_per_pixel);
  // At most four bytes are written, and fewer for narrower pixels, so the marker does not run past
  // the last pixel.
  std::memcpy(pixel, &marker, size_t(std::min<int32_t>(bytes_per_pixel, 4)));
}

void draw_every_pixel(void* bits, int32_t bytes_per_row, int32_t width, int32_t height,
                      int32_t bytes_per_pixel, uint32_t frame) {
  uint8_t* row = static_cast<uint8_t*>(bits);
  for (int32_t y = 0; y < height; y++, row += bytes_per_row) {
    // Row 2 of frame 1 gives 0x0002060E + 0x00020101 = 0x0004070F; two-byte pixels keep 0x070F and
    // one-byte pixels 0x0F.
    const uint32_t value = uint32_t(y) * 0x00010307u + frame * 0x00020101u;
    switch (bytes_per_pixel) {
      case 4: std::fill_n(reinterpret_cast<uint32_t*>(row), width, value); break;
      case 2: std::fill_n(reinterpret_cast<uint16_t*>(row), width, uint16_t(value)); break;
      default: std::memset(row, int(value & 0xFF), size_t(width)); break;
    }
  }
}

// ---- Where the threads ran ----

int32_t current_tid() { return int32_t(syscall(SYS_gettid)); }

PinnedThread::PinnedThread(int32_t cpu) {
  // The old mask must be saved before it is replaced. If it cannot be read the thread stays
  // unpinned, and the destructor then has nothing to restore.
  if (cpu < 0 || pthread_getaffinity_np(pthread_self(), sizeof fBefore, &fBefore) != 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  fPinned = pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

PinnedThread::~PinnedThread() {
  if (fPinned) pthread_setaffinity_np(pthread_self(), sizeof fBefore, &fBefore);
}

namespace {
// Calls `seen(tid, state, fields)` for every thread of the process, with the fields of
// its stat line after the state (fields[11] and [12] its user and system time, [36] the
// processor it last ran on). Allocates uncounted.
template <class Seen>
void for_each_thread(Seen seen) {
  tUncounted = true;
  struct Counted {
    // Counting resumes on each way out, including the early return. The flag is cleared rather
    // than restored, so these walks must not be nested.
    ~Counted() { tUncounted = false; }
  } counted;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    char path[320];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", entry->d_name);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) continue;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The thread name sits in parentheses and may itself hold spaces or parentheses, so parsing
    // starts from the last one.
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    if (close == nullptr) continue;
    const char state = close[2];
    long long field[40] = {};
    const char* p = close + 4;
    for (int i = 1; i < 40 && *p; i++) field[i] = std::strtoll(p, const_cast<char**>(&p), 10);
    seen(int32_t(std::atoi(entry->d_name)), state, field);
  }
  closedir(tasks);
}
}  // namespace

bool wait_for_other_threads_to_sleep(int64_t timeout_ns) {
  const int32_t self = current_tid();
  const int64_t deadline = now_ns() + timeout_ns;
  for (;;) {
    bool quiet = true;
    for_each_thread([&](int32_t tid, char state, const long long*) {
      // The caller is itself running while it looks, so it must be left out or the wait would
      // never succeed.
      if (tid != self && state == 'R') quiet = false;
    });
    if (quiet) return true;
    if (now_ns() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Placement::start() {
  fSeen.clear();
  fSamples = 0;
  sample();
}

// The returned reference points into fSeen and is good only until the next call, which may add an
// entry and move the vector.
Placement::Seen& Placement::find(int32_t tid) {
  for (Seen& seen : fSeen)
    if (seen.tid == tid) return seen;
  Seen seen;
  seen.tid = tid;
  fSeen.push_back(seen);
  return fSeen.back();
}

const Placement::Seen* Placement::lookup(int32_t tid) const {
  for (const Seen& seen : fSeen)
    if (seen.tid == tid) return &seen;
  return nullptr;
}

void Placement::sample() {
  const int64_t number = fSamples++;
  for_each_thread([&](int32_t tid, char state, const long long* field) {
    Seen& seen = find(tid);
    const int64_t ticks = field[11] + field[12];
    // The first sighting sets the baseline, so processor time used before it is left out, also for
    // threads that appear after start().
    if (seen.start_ticks < 0) seen.start_ticks = ticks;
    seen.ticks = ticks - seen.start_ticks;
    seen.last_cpus.push_back(int32_t(field[36]));
    if (state == 'R') {
      // cpu_samples and running_in must grow together: shared_share() uses one index for both.
      seen.cpu_samples.push_back(int32_t(field[36]));
      seen.running_in.push_back(number);
    }
  });
}

int32_t Placement::busiest(std::initializer_list<int32_t> except) const {
  int32_t best = -1;
  int64_t most = -1;
  for (const Seen& seen : fSeen) {
    if (std::find(except.begin(), except.end(), seen.tid) != except.end()) continue;
    // Ticks decide and running samples break ties while there are fewer than 1000 of them: 3 ticks
    // and 2 samples make 3002, ahead of 2 ticks and 500 samples at 2500.
    const int64_t work = seen.ticks * 1000 + int64_t(seen.running_in.size());
    if (work > most) {
      most = work;
      best = seen.tid;
    }
  }
  return best;
}

int32_t Placement::cpu_of(int32_t tid) const {
  const Seen* seen = lookup(tid);
  if (seen == nullptr || seen->last_cpus.empty()) return -1;
  std::map<int32_t, int> counts;
  for (int32_t cpu : seen->cpu_samples.empty() ? seen->last_cpus : seen->cpu_samples) counts[cpu]++;
  int32_t best = -1;
  int most = 0;
  for (const auto& [cpu, count] : counts) {
    // The map is walked in ascending order and only a higher count replaces the best, so a tie
    // goes to the lowest processor number.
    if (count > most) {
      most = count;
      best = cpu;
    }
  }
  return best;
}

double Placement::shared_share(int32_t a, int32_t b) const {
  const Seen* x = lookup(a);
  const Seen* y = lookup(b);
  if (x == nullptr || y == nullptr || fSamples <= 1) return -1;
  int64_t shared = 0;
  // Both lists of sample numbers ascend, so one merge pass finds the common ones: {1, 2, 4} and
  // {2, 3, 4} meet at 2 and 4, and each counts only if the processors match.
  for (size_t i = 0, j = 0; i < x->running_in.size() && j < y->running_in.size();) {
    if (x->running_in[i] < y->running_in[j]) {
      i++;
    } else if (x->running_in[i] > y->running_in[j]) {
      j++;
    } else {
      if (x->cpu_samples[i] == y->cpu_samples[j]) shared++;
      i++;
      j++;
    }
  }
  return double(shared) / double(fSamples - 1);
}

double line_round_trip_ns(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a == b) return -1;
  constexpr int64_t kTrips = 20000;
  // Aligned to 64 bytes so that the value does not share its line with `failed`, which both sides
  // poll.
  struct alignas(64) Line {
    std::atomic<int64_t> value{0};
  };
  Line line;
  std::atomic<bool> failed{false};
  // Each side passes the line on when it holds its turn's number.
  auto play = [&](int32_t cpu, int64_t first) {
    const PinnedThread pin(cpu);
    if (!pin.pinned()) {
      failed.store(true);
      return;
    }
    for (int64_t turn = first; turn < 2 * kTrips; turn += 2) {
      // Side `a` takes even turns and `b` odd ones, so the value climbs from 0 to 40000 in 20000
      // round trips. The failure check frees a side whose partner could not be pinned.
      while (line.value.load(std::memory_order_acquire) != turn)
        if (failed.load(std::memory_order_relaxed)) return;
      line.value.store(turn + 1, std::memory_order_release);
    }
  };
  int64_t elapsed = 0;
  std::thread other(play, b, 1);
  std::thread self([&] {
    const int64_t start = now_ns();
    play(a, 0);
    // Includes pinning and waiting for the other thread to start, spread over all trips. The join
    // below makes this plain variable readable afterwards.
    elapsed = now_ns() - start;
  });
  self.join();
  other.join();
  return failed.load() ? -1 : double(elapsed) / double(kTrips);
}

}  // namespace bench
