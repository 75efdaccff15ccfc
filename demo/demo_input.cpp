/*
 * Turns key, pointer and wheel input into a speed, a pause flag and a packed highlight position.
 * These are atomics, so the window's thread can write them while the drawing thread reads without
 * a lock; screenshot names and the failure text are strings and share a mutex. AnimationClock
 * scales elapsed time by the speed it is given, and draw_highlight() inverts an outline directly
 * in the frame's pixels.
 */
#include "demo_input.h"

#include <DisplayControl.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace demo {

const char* controls_text() {
  return "  Up, Right, wheel away    faster (25 % a step)\n"
         "  Down, Left, wheel back   slower, down to standing still and backwards\n"
         "  space                    pause and go on\n"
         "  mouse                    a highlight follows the pointer\n"
         "  s                        write a screenshot, framekit-demo-N.png, in the\n"
         "                           working folder\n"
         "  Escape, q                close the window\n";
}

void Controls::key_down(BWindow* window, const char* bytes, int32 length) {
  fEvents.fetch_add(1, std::memory_order_relaxed);
  // Multi-byte input, such as a non-ASCII character in UTF-8, counts as an event but does nothing
  // more.
  if (length != 1) return;
  int32 repeat = 0;
  // A held key arrives again with a repeat count above 0. The arrows act on each repeat, but pause
  // and screenshot take only the first press, or holding the key would toggle or write files over
  // and over.
  if (BMessage* message = window->CurrentMessage()) message->FindInt32("repeat", &repeat);
  switch (bytes[0]) {
    case B_UP_ARROW:
    case B_RIGHT_ARROW: change_speed(1); break;
    case B_DOWN_ARROW:
    case B_LEFT_ARROW: change_speed(-1); break;
    case ' ':
      if (repeat == 0) fPaused.store(!fPaused.load());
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

void Controls::pointer(BPoint where, uint32 transit) {
  fEvents.fetch_add(1, std::memory_order_relaxed);
  if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW) {
    fHighlight.store(-1);
    return;
  }
  int64 x = int64(where.x);
  int64 y = int64(where.y);
  // One 64-bit value holds both coordinates, so a reader can't get the x of one move with the y of
  // another. The mask stops a negative y from spreading its sign over x: x 5, y 7 gives
  // 0x500000007. A negative x makes the whole value negative, which highlight() reads as no
  // highlight.
  fHighlight.store(x << 32 | (y & 0xffffffff));
}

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

void Controls::change_speed(int32 steps) {
  // The separate load and store lose no step as long as only the window's thread changes the
  // speed.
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
  // Taken before the lock, so a reader of the results doesn't wait for the file to be written.
  status_t status = display_control::screenshot(path.c_str());
  std::lock_guard<std::mutex> lock(fMutex);
  if (status == B_OK) {
    fScreenshots.push_back(path);
  } else {
    fScreenshotFailure = "cannot write the screenshot " + path + ": " + strerror(status);
  }
}

// The sum stays in microseconds, so fractions of a millisecond carry over to later frames. The
// mask keeps the result from being negative: -1 ms becomes 2147483647.
int32 AnimationClock::advance(bigtime_t now, int32 speed_percent, bool paused) {
  // The first call only sets the base. fLast moves on during a pause too, so the paused time is
  // not added afterwards. At 150 %, 20000 us add 30000.
  if (fLast >= 0 && !paused) fMicroseconds += (now - fLast) * speed_percent / 100;
  fLast = now;
  // Forward or backward, the plasma takes any time: it wraps.
  return int32((fMicroseconds / 1000) & 0x7fffffff);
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
  for (int32 py = std::max(0, y - kHalf); py <= std::min(frame.height - 1, y + kHalf); ++py) {
    // With y 100, rows 88, 89, 111 and 112 are drawn whole; the rows between get two pixels at
    // each end.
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
