// What the screen shows, as RGBA pixels, with the few questions the tests ask of it.
#pragma once

#include <DisplayControl.h>
#include <GraphicsDefs.h>
#include <Rect.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace screen_pixels {

class Capture {
public:
  static Capture Take() {
    Capture c;
    c.fPixels = display_control::capture_rgba(&c.fWidth, &c.fHeight);
    return c;
  }

  int32 width() const { return fWidth; }
  int32 height() const { return fHeight; }

  rgb_color At(int32 x, int32 y) const {
    const uint8* p = &fPixels[(size_t(y) * size_t(fWidth) + size_t(x)) * 4];
    return rgb_color{p[0], p[1], p[2], 255};
  }

  // Pixels of `colour` (alpha ignored) inside `area`, screen coordinates, inclusive.
  int32 Count(const BRect& area, rgb_color colour) const {
    int32 n = 0;
    ForEach(area, [&](int32 x, int32 y) { n += Same(At(x, y), colour); });
    return n;
  }

  // The smallest rectangle holding every pixel of `area` that differs from
  // `background`; invalid when there is none.
  BRect InkBounds(const BRect& area, rgb_color background) const {
    BRect ink(0, 0, -1, -1);
    bool any = false;
    ForEach(area, [&](int32 x, int32 y) {
      if (Same(At(x, y), background))
        return;
      if (!any) {
        ink = BRect(x, y, x, y);
        any = true;
      } else {
        ink.left = std::min<float>(ink.left, x);
        ink.top = std::min<float>(ink.top, y);
        ink.right = std::max<float>(ink.right, x);
        ink.bottom = std::max<float>(ink.bottom, y);
      }
    });
    return ink;
  }

  // True when every pixel of `area` is `colour`.
  bool All(const BRect& area, rgb_color colour) const {
    bool all = true;
    ForEach(area, [&](int32 x, int32 y) { all = all && Same(At(x, y), colour); });
    return all;
  }

  static bool Same(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  }

private:
  template <typename F>
  void ForEach(const BRect& area, F f) const {
    const int32 left = std::max<int32>(0, int32(std::floor(area.left)));
    const int32 top = std::max<int32>(0, int32(std::floor(area.top)));
    const int32 right = std::min<int32>(fWidth - 1, int32(std::floor(area.right)));
    const int32 bottom = std::min<int32>(fHeight - 1, int32(std::floor(area.bottom)));
    for (int32 y = top; y <= bottom; y++)
      for (int32 x = left; x <= right; x++)
        f(x, y);
  }

  std::vector<uint8> fPixels;
  int32 fWidth = 0;
  int32 fHeight = 0;
};

}  // namespace screen_pixels
