// Reads back one pixel of a frame the way its colour space defines it, independently of
// the code that wrote it. B_CMAP8 needs the palette the frame was drawn for.
#pragma once

#include <GraphicsDefs.h>

#include <cstring>
#include <functional>

namespace demo_test {

inline uint32 expand5(uint32 v) { return (v << 3) | (v >> 2); }
inline uint32 expand6(uint32 v) { return (v << 2) | (v >> 4); }

inline rgb_color decode_pixel(color_space space, const uint8* p,
                              const std::function<rgb_color(uint8)>& palette = {}) {
  auto rgb = [](uint32 r, uint32 g, uint32 b) {
    return rgb_color{uint8(r), uint8(g), uint8(b), 255};
  };
  // Two bytes are read only for the 16-bit spaces: an 8-bit pixel may be the last byte.
  auto v16 = [p] { return uint32(p[0]) | (uint32(p[1]) << 8); };
  auto v16_big = [p] { return (uint32(p[0]) << 8) | uint32(p[1]); };
  switch (space) {
    case B_RGB32: case B_RGBA32: return rgb(p[2], p[1], p[0]);
    case B_RGB32_BIG: case B_RGBA32_BIG: return rgb(p[1], p[2], p[3]);
    case B_RGB24: return rgb(p[2], p[1], p[0]);
    case B_RGB24_BIG: return rgb(p[0], p[1], p[2]);
    case B_RGB16: case B_RGB16_BIG: {
      uint32 v = space == B_RGB16 ? v16() : v16_big();
      return rgb(expand5(v >> 11), expand6((v >> 5) & 63), expand5(v & 31));
    }
    case B_RGB15: case B_RGBA15: case B_RGB15_BIG: case B_RGBA15_BIG: {
      uint32 v = (space == B_RGB15 || space == B_RGBA15) ? v16() : v16_big();
      return rgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
    }
    case B_GRAY8: return rgb(p[0], p[0], p[0]);
    case B_CMAP8: return palette(p[0]);
    default: return rgb(0, 0, 0);
  }
}

inline int32 bytes_per_pixel(color_space space) {
  switch (space) {
    case B_RGB32: case B_RGBA32: case B_RGB32_BIG: case B_RGBA32_BIG: return 4;
    case B_RGB24: case B_RGB24_BIG: return 3;
    case B_CMAP8: case B_GRAY8: return 1;
    default: return 2;
  }
}

inline int channel_distance(rgb_color a, rgb_color b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  int m = d(a.red, b.red);
  if (d(a.green, b.green) > m) m = d(a.green, b.green);
  if (d(a.blue, b.blue) > m) m = d(a.blue, b.blue);
  return m;
}

}  // namespace demo_test
