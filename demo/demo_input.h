// The demo's controls: what the user's keys and mouse do to the plasma. The demo's
// window (each framework's, subclassed as a client would) calls them from its hooks.
//
//   Up / Right arrow, wheel away     faster (25 % a step)
//   Down / Left arrow, wheel towards slower, down to standing still and backwards
//   space                            pause / go on
//   mouse                            a highlight follows the pointer
//   s                                a screenshot in the working folder
//   Escape, q                        close the window
#pragma once

#include <Framework.h>
#include <InputDefs.h>
#include <Window.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

// The --help and README lines about the keys.
const char* controls_text();

// Shared by the window's thread (which the hooks run on) and the drawing thread.
class Controls {
public:
  // Hooks, on the window's thread.
  void key_down(BWindow* window, const char* bytes, int32 length);
  void pointer(BPoint where, uint32 transit);
  void wheel(float delta_y);
  void other_event() { fEvents.fetch_add(1, std::memory_order_relaxed); }

  // The drawing thread.
  int32 speed_percent() const { return fSpeed.load(std::memory_order_relaxed); }
  bool paused() const { return fPaused.load(std::memory_order_relaxed); }
  // Where the highlight is (frame pixels); false when the pointer is not in the window.
  bool highlight(int32* x, int32* y) const;
  int64 events() const { return fEvents.load(std::memory_order_relaxed); }
  // The screenshots written with `s`, and what went wrong with one.
  std::vector<std::string> screenshots() const;
  std::string screenshot_failure() const;

  static constexpr int32 kSpeedStep = 25;
  static constexpr int32 kMaxSpeed = 400;

private:
  void change_speed(int32 steps);
  void take_screenshot();

  std::atomic<int32> fSpeed{100};
  std::atomic<bool> fPaused{false};
  std::atomic<int64> fHighlight{-1};   // x << 32 | y, or -1
  std::atomic<int64> fEvents{0};
  mutable std::mutex fMutex;
  std::vector<std::string> fScreenshots;
  std::string fScreenshotFailure;
};

// The animation's clock: real time scaled by the speed, stopped while paused.
class AnimationClock {
public:
  // The animation time (ms) of a frame starting at `now` (microseconds).
  int32 advance(bigtime_t now, int32 speed_percent, bool paused);

private:
  bigtime_t fLast = -1;
  int64 fMicroseconds = 0;
};

// Inverts the outline of a small square around (x, y), clipped to the frame.
void draw_highlight(const Framework::Buffer& frame, int32 x, int32 y);

}  // namespace demo
