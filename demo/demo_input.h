// The demo's controls: what the user's keys, mouse and game controller do to the
// plasma. The demo's window (each framework's, subclassed as a client would) calls them
// from its hooks.
//
//   Up / Right arrow, wheel away     faster (25 % a step)
//   Down / Left arrow, wheel towards slower, down to standing still and backwards
//   space                            pause / go on
//   mouse                            a highlight follows the pointer
//   m                                mouse look on / off: the pointer locked, the
//                                    mouse's motion turns the plasma's phase
//   s                                a screenshot in the working folder
//   Escape, q                        close the window
//   controller: left stick           moves the highlight
//               A, Start             pause / go on
//               pad up and right, right shoulder  faster
//               pad down and left, left shoulder  slower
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
  // Hooks, on the window's thread, which handles the message they come from.
  void key_down(BWindow* window, const char* bytes, int32 length);
  // A move of the pointer to `where`; while the pointer is locked (mouse look), the
  // mouse's motion alone.
  void mouse_moved(BWindow* window, BPoint where, uint32 transit);
  void wheel(float delta_y);
  // A game controller's message (GameController.h) from MessageReceived(); false for any
  // other message.
  bool controller_message(const BMessage* message);
  void other_event() { fEvents.fetch_add(1, std::memory_order_relaxed); }

  // The drawing thread.
  int32 speed_percent() const { return fSpeed.load(std::memory_order_relaxed); }
  bool paused() const { return fPaused.load(std::memory_order_relaxed); }
  // How far mouse look has turned the plasma, in milliseconds of its animation.
  int32 phase_ms() const { return fPhase.load(std::memory_order_relaxed); }
  // Moves the highlight as the left stick says, for the time since the last call, kept
  // in a frame of width x height (from its centre when there is none).
  void steer(bigtime_t now, int32 width, int32 height);
  // Where the highlight is (frame pixels); false when there is none (the pointer is not
  // in the window, and the stick has not moved it since it left).
  bool highlight(int32* x, int32* y) const;
  int64 events() const { return fEvents.load(std::memory_order_relaxed); }
  // The screenshots written with `s`, and what went wrong with one.
  std::vector<std::string> screenshots() const;
  std::string screenshot_failure() const;

  static constexpr int32 kSpeedStep = 25;
  static constexpr int32 kMaxSpeed = 400;
  static constexpr int32 kPhasePerPixel = 4;         // ms of animation per pixel of motion
  static constexpr float kStickPixelsPerSecond = 480;  // the highlight at full tilt
  static constexpr float kStickDeadZone = 0.15f;     // a stick at rest rarely reads 0

private:
  void controller_button(int32 button);
  void controller_axis(int32 axis, float value);
  void change_speed(int32 steps);
  void toggle_pause();
  void take_screenshot();
  void set_highlight(int64 x, int64 y);

  std::atomic<int32> fSpeed{100};
  std::atomic<bool> fPaused{false};
  std::atomic<int32> fPhase{0};
  std::atomic<int64> fHighlight{-1};   // x << 32 | y, or -1
  std::atomic<float> fStickX{0};
  std::atomic<float> fStickY{0};
  // The drawing thread's: when it last steered, and the fraction of a pixel left over.
  bigtime_t fSteered = -1;
  float fCarryX = 0;
  float fCarryY = 0;
  std::atomic<int64> fEvents{0};
  mutable std::mutex fMutex;
  std::vector<std::string> fScreenshots;
  std::string fScreenshotFailure;
};

// The animation's clock: real time scaled by the speed, stopped while paused, turned by
// mouse look.
class AnimationClock {
public:
  // The animation time (ms) of a frame starting at `now` (microseconds), `phase_ms`
  // further on.
  int32 advance(bigtime_t now, int32 speed_percent, bool paused, int32 phase_ms = 0);

private:
  bigtime_t fLast = -1;
  int64 fMicroseconds = 0;
};

// Inverts the outline of a small square around (x, y), clipped to the frame.
void draw_highlight(const Framework::Buffer& frame, int32 x, int32 y);

}  // namespace demo
