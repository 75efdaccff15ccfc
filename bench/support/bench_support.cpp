#include "bench_support.h"

#include <KernelControl.h>

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// ---- Heap allocations: the process's malloc family, counted on the way to glibc's. ----

namespace {
std::atomic<uint64_t> g_allocations{0};
inline void count_allocation() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
bool allocations_counted() { return false; }
#else
bool allocations_counted() { return true; }
#endif

uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace bench

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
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

int open_counter(const char* event) {
  long id = tracepoint_id(event);
  if (id < 0) return -1;
  perf_event_attr attr;
  std::memset(&attr, 0, sizeof attr);
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_TRACEPOINT;
  attr.config = uint64_t(id);
  attr.inherit = 1;   // threads created from now on count too
  attr.sample_period = 0;
  long fd = syscall(SYS_perf_event_open, &attr, 0 /* this process */, -1 /* any cpu */, -1, 0);
  return fd >= 0 ? int(fd) : -1;
}

int64_t read_counter(int fd) {
  if (fd < 0) return -1;
  uint64_t value = 0;
  if (read(fd, &value, sizeof value) != ssize_t(sizeof value)) return -1;
  return int64_t(value);
}

}  // namespace

void start_syscall_counting() {
  if (g_syscall_counter < 0) g_syscall_counter = open_counter("raw_syscalls/sys_enter");
  if (g_futex_counter < 0) g_futex_counter = open_counter("syscalls/sys_enter_futex");
}

int64_t syscalls() { return read_counter(g_syscall_counter); }

int64_t futex_calls() { return read_counter(g_futex_counter); }

int64_t kernel_futex_calls() { return kernel_control::futex_calls(); }

CostsPerFrame per_frame(const Costs& start, const Costs& end, int64_t frames) {
  CostsPerFrame result;
  if (frames <= 0) return result;
  const double n = double(frames);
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
  for (int32_t row = 0; row < copy.rows; row++) {
    std::memcpy(destination, source, size_t(copy.row_bytes));
    source += copy.source_stride;
    destination += copy.destination_stride;
  }
}

double rotating_copy_fps(const FrameCopy& copy, int32_t sources, size_t source_spacing,
                         double seconds) {
  FrameCopy turn = copy;
  auto copy_next = [&](int64_t k) {
    turn.source = copy.source + size_t(k % sources) * source_spacing;
    copy_rows(turn);
  };
  // Warm: each source copied at least once, and a few copies in all.
  for (int32_t k = 0; k < std::max(sources, 3); k++) copy_next(k);
  std::atomic_signal_fence(std::memory_order_seq_cst);

  const int64_t budget = int64_t(seconds * 1e9);
  int64_t copies = 0;
  const int64_t start = now_ns();
  int64_t elapsed = 0;
  do {
    for (int i = 0; i < 8; i++) copy_next(copies++);
    elapsed = now_ns() - start;
  } while (elapsed < budget);
  return double(copies) * 1e9 / double(elapsed);
}

ReferenceTiming time_reference_copy(const FrameCopy& copy, double seconds) {
  ReferenceTiming timing;
  timing.frames_per_second = rotating_copy_fps(copy, 1, 0, seconds / 2);

  const int64_t budget = int64_t(seconds * 0.5e9);
  std::vector<double> singles;
  const int64_t singles_start = now_ns();
  do {
    const int64_t t0 = now_ns();
    copy_rows(copy);
    singles.push_back(double(now_ns() - t0) / 1000.0);
  } while (now_ns() - singles_start < budget && singles.size() < 100000);
  timing.p50_us = percentile(singles, 0.5);
  return timing;
}

// ---- The client's drawing ----

void draw_marker(void* bits, int32_t bytes_per_row, int32_t width, int32_t height,
                 int32_t bytes_per_pixel, uint32_t marker) {
  uint8_t* pixel = static_cast<uint8_t*>(bits) +
                   marker_offset(bytes_per_row, width, height, bytes_per_pixel);
  std::memcpy(pixel, &marker, size_t(std::min<int32_t>(bytes_per_pixel, 4)));
}

void draw_every_pixel(void* bits, int32_t bytes_per_row, int32_t width, int32_t height,
                      int32_t bytes_per_pixel, uint32_t frame) {
  uint8_t* row = static_cast<uint8_t*>(bits);
  for (int32_t y = 0; y < height; y++, row += bytes_per_row) {
    const uint32_t value = uint32_t(y) * 0x00010307u + frame * 0x00020101u;
    switch (bytes_per_pixel) {
      case 4: std::fill_n(reinterpret_cast<uint32_t*>(row), width, value); break;
      case 2: std::fill_n(reinterpret_cast<uint16_t*>(row), width, uint16_t(value)); break;
      default: std::memset(row, int(value & 0xFF), size_t(width)); break;
    }
  }
}

}  // namespace bench
