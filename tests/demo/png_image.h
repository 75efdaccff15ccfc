// A PNG file read back as 8-bit RGBA, for comparing screenshots.
#pragma once

#include <GraphicsDefs.h>

#include <string>
#include <vector>

namespace demo_test {

struct RgbaImage {
  int32 width = 0;
  int32 height = 0;
  std::vector<uint8> pixels;  // R, G, B, A per pixel, row after row

  rgb_color at(int32 x, int32 y) const {
    const uint8* p = &pixels[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// False (with *error) when the file is missing or not a PNG.
bool read_png(const std::string& path, RgbaImage* image, std::string* error);

}  // namespace demo_test
