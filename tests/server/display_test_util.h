// Shared pieces for the display server's tests: screen captures, rectangle sets, a
// thread-safe log of hook calls that a test waits on with a deadline, and a view whose
// pixels tell what was drawn again.
#pragma once

#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <GraphicsDefs.h>
#include <OS.h>
#include <Rect.h>
#include <View.h>

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/palette.h"
#include "graphics/region.h"
#include "test_support.h"

namespace display_test {

// The displayed screen as RGBA, read once.
struct Capture {
  int32 width = 0;
  int32 height = 0;
  std::vector<uint8> rgba;

  static Capture Take() {
    Capture capture;
    capture.rgba = display_control::capture_rgba(&capture.width, &capture.height);
    return capture;
  }
  rgb_color at(int32 x, int32 y) const {
    const uint8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return rgb_color{p[0], p[1], p[2], p[3]};
  }
};

inline bool same_rgb(rgb_color a, rgb_color b, int tolerance = 0) {
  auto near = [&](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
  return near(a.red, b.red) && near(a.green, b.green) && near(a.blue, b.blue);
}

inline std::string describe(rgb_color c) {
  std::ostringstream out;
  out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
  return out.str();
}

// A set of pixels from any list of rectangles, so lists compare as sets.
inline fk::gfx::Region region_of(const std::vector<clipping_rect>& rects) {
  fk::gfx::Region region;
  for (const clipping_rect& r : rects) region.Include(r);
  return region;
}

inline std::string describe(const std::vector<clipping_rect>& rects) {
  std::ostringstream out;
  out << "{";
  for (const clipping_rect& r : rects) {
    out << " (" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
  }
  out << " }";
  return out.str();
}

inline std::string describe(const fk::gfx::Region& region) {
  return describe(std::vector<clipping_rect>(region.Rects(), region.Rects() + region.CountRects()));
}

// Hook calls recorded from any thread, in the order they happened.
template <typename Event>
class EventLog {
public:
  void Add(const Event& event) {
    std::lock_guard<std::mutex> lock(fMutex);
    fEvents.push_back(event);
  }
  std::vector<Event> Events() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fEvents;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fEvents.size();
  }
  bool WaitCount(size_t count, double seconds = test_support::kDefaultWaitSeconds) const {
    return test_support::wait_until([&] { return Count() >= count; }, seconds);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    fEvents.clear();
  }

private:
  mutable std::mutex fMutex;
  std::vector<Event> fEvents;
};

// A view that fills each update with the colour it has at that moment, and draws
// nothing else: the pixels it leaves show which parts were drawn again. `colour` is set
// with the window locked.
class FillView : public BView {
public:
  explicit FillView(BRect frame) : BView(frame, "fill", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
    SetViewColor(B_TRANSPARENT_COLOR);
  }
  void Draw(BRect update) override {
    SetHighColor(colour);
    FillRect(update);
  }
  rgb_color colour{255, 0, 0, 255};
};

}  // namespace display_test
