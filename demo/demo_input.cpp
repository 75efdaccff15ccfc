/*
 * Turns the user's input into a few shared values that steer the animation, and holds a clock and
 * a highlight painter that work from such values. The hooks store speed, pause, phase, stick tilt
 * and highlight in atomics, so the drawing thread can read them without a lock; the mutex covers
 * just the screenshot names and the failure text. A stick event only records the tilt: steer()
 * turns it into motion over time.
 */
#include "demo_input.h"

#include <DisplayControl.h>
#include <GameController.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace demo {

const char* controls_text() {
  return "  Up, Right, wheel away    faster (25 % a step)\n"
         "  Down, Left, wheel back   slower, down to standing still and backwards\n"
         "  space                    pause and go on\n"
         "  mouse                    a highlight follows the pointer\n"
         "  m                        mouse look on and off: the pointer is locked and\n"
         "                           the mouse's motion turns the plasma\n"
         "  s                        write a screenshot, framekit-demo-N.png, in the\n"
         "                           working folder\n"
         "  Escape, q                close the window\n"
         "With a game controller:\n"
         "  left stick               moves the highlight\n"
         "  A, Start                 pause and go on\n"
         "  pad up, pad right        faster\n"
         "  right shoulder           faster\n"
         "  pad down, pad left       slower\n"
         "  left shoulder            slower\n";
}

void Controls::key_down(BWindow* window, const char* bytes, int32 length) {
  fEvents.fetch_add(1, std::memory_order_relaxed);
  // Characters of several bytes, as UTF-8 has outside ASCII, count as events but steer nothing.
  if (length != 1) return;
  int32 repeat = 0;
  if (BMessage* message = window->CurrentMessage()) message->FindInt32("repeat", &repeat);
  switch (bytes[0]) {
    case B_UP_ARROW:
    case B_RIGHT_ARROW: change_speed(1); break;
    case B_DOWN_ARROW:
    case B_LEFT_ARROW: change_speed(-1); break;
    case ' ':
      // A held key sends repeats, and a toggle that took them would flip back and forth. The
      // arrows do take them, so holding one keeps changing the speed.
      if (repeat == 0) toggle_pause();
      break;
    case 'm':
    case 'M':
      // Resumed each time the window is active again, until turned off.
      if (repeat != 0) break;
      if (window->IsPointerLocked())
        window->UnlockPointer();
      else
        window->LockPointer(true);
      break;
    case 's':
    case 'S':
      if (repeat == 0) take_screenshot();
      break;
    case 'q':
    case 'Q':
    case B_ESCAPE: window->PostMessage(B_QUIT_REQUESTED); break;
    default: break;
  }
}

void Controls::mouse_moved(BWindow* window, BPoint where, uint32 transit) {
  fEvents.fetch_add(1, std::memory_order_relaxed);
  if (window->IsPointerLocked()) {
    // Mouse look: the pointer is held; its motion turns the plasma, either way.
    float delta_x = 0;
    if (BMessage* message = window->CurrentMessage()) message->FindFloat("delta_x", &delta_x);
    // The fraction is cut off before scaling: a delta_x of 10.7 adds 40 ms. The highlight stays
    // where it was.
    fPhase.fetch_add(int32(delta_x) * kPhasePerPixel, std::memory_order_relaxed);
    return;
  }
  if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW) {
    fHighlight.store(-1);
    return;
  }
  set_highlight(int64(where.x), int64(where.y));
}

bool Controls::controller_message(const BMessage* message) {
  int32 control = 0;
  float value = 0;
  switch (message->what) {
    case B_CONTROLLER_BUTTON_DOWN:
      // The handlers count the event themselves, so a message without its fields is not counted,
      // yet it is still reported as handled.
      if (message->FindInt32("button", &control) == B_OK) controller_button(control);
      return true;
    case B_CONTROLLER_AXIS_MOVED:
      if (message->FindInt32("axis", &control) == B_OK &&
          message->FindFloat("value", &value) == B_OK)
        controller_axis(control, value);
      return true;
    case B_CONTROLLER_BUTTON_UP: other_event(); return true;
    default: return false;
  }
}

void Controls::controller_button(int32 button) {
  fEvents.fetch_add(1, std::memory_order_relaxed);
  switch (button) {
    case B_CONTROLLER_BUTTON_A:
    case B_CONTROLLER_BUTTON_START: toggle_pause(); break;
    case B_CONTROLLER_BUTTON_RIGHT_SHOULDER:
    case B_CONTROLLER_BUTTON_DPAD_UP:
    case B_CONTROLLER_BUTTON_DPAD_RIGHT: change_speed(1); break;
    case B_CONTROLLER_BUTTON_LEFT_SHOULDER:
    case B_CONTROLLER_BUTTON_DPAD_DOWN:
    case B_CONTROLLER_BUTTON_DPAD_LEFT: change_speed(-1); break;
    default: break;
  }
}

void Controls::controller_axis(int32 axis, float value) {
  fEvents.fetch_add(1, std::memory_order_relaxed);
  // The range above the dead zone is not rescaled: a tilt of 0.14 gives 0, while 0.15 already
  // moves 72 pixels a second.
  float steer = std::abs(value) < kStickDeadZone ? 0.0f : value;
  if (axis == B_CONTROLLER_AXIS_LEFT_X) fStickX.store(steer, std::memory_order_relaxed);
  if (axis == B_CONTROLLER_AXIS_LEFT_Y) fStickY.store(steer, std::memory_order_relaxed);
}

void Controls::steer(bigtime_t now, int32 width, int32 height) {
  bigtime_t since = fSteered < 0 ? 0 : now - fSteered;
  // Updated even with the stick at rest, or the idle time would become one big jump at the next
  // tilt.
  fSteered = now;
  float sx = fStickX.load(std::memory_order_relaxed);
  float sy = fStickY.load(std::memory_order_relaxed);
  if (sx == 0 && sy == 0) {
    fCarryX = fCarryY = 0;
    return;
  }
  // highlight() leaves both untouched when it returns false, so the centre is then the starting
  // point.
  int32 x = width / 2, y = height / 2;
  highlight(&x, &y);
  const float seconds = float(since) / 1e6f;
  fCarryX += sx * kStickPixelsPerSecond * seconds;
  fCarryY += sy * kStickPixelsPerSecond * seconds;
  // Whole pixels move now and the fraction waits for the next call; without it a slow tilt at
  // short intervals would never move. At half tilt and 10 ms a call, 2.4 pixels move 2 and carry
  // 0.4.
  const int32 dx = int32(fCarryX), dy = int32(fCarryY);
  fCarryX -= float(dx);
  fCarryY -= float(dy);
  set_highlight(std::clamp<int64>(int64(x) + dx, 0, std::max(width - 1, 0)),
                std::clamp<int64>(int64(y) + dy, 0, std::max(height - 1, 0)));
}

// Both coordinates share one atomic, so a reader never pairs an x with the y of another move. The
// mask keeps the sign bits of a negative y out of x; a negative x makes the whole value negative,
// which highlight() reads as none. (3, 5) is stored as 12884901893.
void Controls::set_highlight(int64 x, int64 y) { fHighlight.store(x << 32 | (y & 0xffffffff)); }

void Controls::wheel(float delta_y) {
  fEvents.fetch_add(1, std::memory_order_relaxed);
  // Away from the user (negative) is faster, like the up arrow.
  if (delta_y < 0) change_speed(1);
  if (delta_y > 0) change_speed(-1);
}

bool Controls::highlight(int32* x, int32* y) const {
  int64 packed = fHighlight.load();
  if (packed < 0) return false;
  *x = int32(packed >> 32);
  *y = int32(packed & 0xffffffff);
  return true;
}

std::vector<std::string> Controls::screenshots() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fScreenshots;
}

std::string Controls::screenshot_failure() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fScreenshotFailure;
}

void Controls::toggle_pause() { fPaused.store(!fPaused.load()); }

void Controls::change_speed(int32 steps) {
  // From 100, four steps down reach 0 and a fifth gives -25. At 400 a step up changes nothing.
  int32 speed = std::clamp(fSpeed.load() + steps * kSpeedStep, -kMaxSpeed, kMaxSpeed);
  fSpeed.store(speed);
}

// framekit-demo-1.png, -2, ...: the first name not taken in the working folder.
void Controls::take_screenshot() {
  std::string path;
  struct stat st;
  for (int n = 1;; ++n) {
    path = "framekit-demo-" + std::to_string(n) + ".png";
    if (stat(path.c_str(), &st) != 0) break;
  }
  status_t status = display_control::screenshot(path.c_str());
  // Locked only after the file is written, so readers of the names do not wait for the write. A
  // later failure replaces an earlier one.
  std::lock_guard<std::mutex> lock(fMutex);
  if (status == B_OK) {
    fScreenshots.push_back(path);
  } else {
    fScreenshotFailure = "cannot write the screenshot " + path + ": " + strerror(status);
  }
}

int32 AnimationClock::advance(bigtime_t now, int32 speed_percent, bool paused, int32 phase_ms) {
  // fLast moves on even while paused, so paused time is not added later. 16000 microseconds at 125
  // % add 20000; the first call adds nothing.
  if (fLast >= 0 && !paused) fMicroseconds += (now - fLast) * speed_percent / 100;
  fLast = now;
  // Forward or backward, the plasma takes any time: it wraps.
  return int32((fMicroseconds / 1000 + phase_ms) & 0x7fffffff);
}

void draw_highlight(const Framework::Buffer& frame, int32 x, int32 y) {
  int32 bytes;        // per pixel
  int32 inverted;     // of them, from the first (the rest is alpha or padding)
  switch (frame.space) {
    case B_RGB32:
    case B_RGBA32: bytes = 4; inverted = 3; break;
    case B_RGB16:
    case B_RGB15:
    case B_RGBA15: bytes = 2; inverted = 2; break;
    case B_CMAP8:
    case B_GRAY8: bytes = 1; inverted = 1; break;
    default: return;
  }
  constexpr int32 kHalf = 12;
  constexpr int32 kLine = 2;
  uint8* bits = static_cast<uint8*>(frame.bits);
  // The loop bounds do the clipping, and a centre far outside leaves them empty. For y = 100 the
  // rows run from 88 to 112, with 88, 89, 111 and 112 inverted along their whole width.
  for (int32 py = std::max(0, y - kHalf); py <= std::min(frame.height - 1, y + kHalf); ++py) {
    bool edge_row = py < y - kHalf + kLine || py > y + kHalf - kLine;
    for (int32 px = std::max(0, x - kHalf); px <= std::min(frame.width - 1, x + kHalf); ++px) {
      bool edge = edge_row || px < x - kHalf + kLine || px > x + kHalf - kLine;
      if (!edge) continue;
      uint8* pixel = bits + int64(py) * frame.bytes_per_row + int64(px) * bytes;
      for (int32 i = 0; i < inverted; ++i) pixel[i] ^= 0xff;
    }
  }
}

}  // namespace demo
