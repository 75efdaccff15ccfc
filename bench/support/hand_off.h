// The limit of a two-thread hand-off on two given processors, with no framekit code: a
// client thread draws each frame into the next free slot of a ring and publishes it; a
// presenting thread copies it to the screen and gives the slot back. A framework whose
// client and presenter share every frame is judged against this, measured on the
// processors its own threads ran on, with its own slots, drawing and copy.
//
// Each side waits for the other by spinning on the other's counter while its waits have
// been short, and by sleeping on a futex, woken only when it sleeps, once a wait has
// outlasted kSpinLimitNs: a short wait then costs no system call and a long one no
// processor time. With both threads on one processor it always sleeps.
#pragma once

#include <cstdint>
#include <vector>

#include "bench_support.h"

namespace bench {

constexpr int64_t kSpinLimitNs = 200'000;

struct HandOff {
  std::vector<uint8_t*> slots;   // the ring, taken in turn
  int32_t slot_bytes_per_row = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytes_per_pixel = 4;
  Drawing drawing;
  FrameCopy copy{};              // the presenter's copy; its source is each slot in turn
  int32_t client_cpu = -1;
  int32_t presenter_cpu = -1;
  double seconds = 0.2;          // measuring time, after a warm-up as a framework run's
};

struct HandOffRun {
  bool ran = false;              // false when a thread could not run on its processor
  int64_t frames = 0;            // frames the client published while measuring
  double seconds = 0;
  int64_t cpu_ns = 0;            // processor time of both threads over those frames
  int64_t draw_ns = 0;           // the client's drawing alone
  double fps() const { return seconds > 0 ? double(frames) / seconds : 0; }
  double cpu_us_per_frame() const { return frames > 0 ? double(cpu_ns) / 1000.0 / double(frames) : 0; }
  double draw_us_per_frame() const { return frames > 0 ? double(draw_ns) / 1000.0 / double(frames) : 0; }
};

// Runs the hand-off on two threads of its own, pinned as `hand_off` says, and returns
// once both have ended.
HandOffRun run_hand_off(const HandOff& hand_off);

}  // namespace bench
