// What a frame paced by the display costs with no framekit code: a client thread wakes
// at each period and draws every pixel of the next slot of a ring; a second thread,
// woken by it, copies that frame into a buffer of its own; a third, woken by the second,
// copies that buffer into another. Each thread runs pinned on a processor given, sleeps
// until it has work (at 60 Hz every wait is long: nobody spins), and is timed on its own
// processor clock, so each figure is one of those operations done cold at that pacing,
// wake-up included: what a host window's frame must cost at least (the client's work,
// the framework's copy into the window's pixels, the scan-out's copy to the host).
#pragma once

#include <cstdint>

namespace bench {

struct PacedPipeline {
  int32_t width = 0;
  int32_t height = 0;
  int32_t slots = 3;             // the client's ring
  int64_t period_ns = 16'666'667;
  double seconds = 1.0;          // measured, after a few frames of warm-up
  int32_t client_cpu = -1;       // where each thread runs (-1: where the system puts it)
  int32_t first_copy_cpu = -1;
  int32_t second_copy_cpu = -1;
};

struct PacedPipelineRun {
  bool ran = false;              // false when a thread could not run on its processor
  int64_t frames = 0;            // frames through all three while measuring
  // Processor time per frame of each thread, microseconds.
  double draw_us = 0;
  double first_copy_us = 0;
  double second_copy_us = 0;
  double total_us() const { return draw_us + first_copy_us + second_copy_us; }
};

// Runs the three threads and returns once they have ended.
PacedPipelineRun run_paced_pipeline(const PacedPipeline& pipeline);

}  // namespace bench
