// What the frame benchmarks share: counters of heap allocations and system calls over
// a stretch of a run, the reference copy every framework is measured against, and the
// two drawing loops a client runs (one marker pixel, or every pixel of the frame).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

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

// What a stretch of a run cost; take() at its start and end, and subtract.
struct Costs {
  uint64_t allocations = 0;
  int64_t syscalls = -1;
  int64_t futex_calls = -1;
  int64_t kernel_futex_calls = 0;

  static Costs take() {
    return Costs{bench::allocations(), bench::syscalls(), bench::futex_calls(),
                 bench::kernel_futex_calls()};
  }
};

// Per frame over `frames` frames; a negative value when the counter is missing.
struct CostsPerFrame {
  double allocations = -1;
  double syscalls = -1;
  double futex_calls = -1;
  double kernel_futex_calls = -1;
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
// turn from `sources` frames, the first at copy.source and each `source_spacing` bytes
// after the last: what a ring's presenter copies, on one thread, with nobody to wait for.
double rotating_copy_fps(const FrameCopy& copy, int32_t sources, size_t source_spacing,
                         double seconds);

// ---- The client's drawing ----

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

// ---- Statistics ----

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = size_t(p * double(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace bench
