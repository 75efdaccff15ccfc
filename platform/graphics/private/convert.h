// Row converters between the supported pixel formats and one intermediate format: a
// 32-bit pixel 0xAARRGGBB stored little-endian (bytes B, G, R, A: the layout of
// B_RGBA32). Every format has one decoder (its pixels -> intermediate) and one encoder
// (intermediate -> its pixels); a conversion is a decode and an encode, with no
// per-pixel switch on the format. Rows may sit at any byte address.
#pragma once

#include <GraphicsDefs.h>

#include <cstring>

namespace fk::gfx {
class Palette;
}

namespace fk::gfx::detail {

struct RowContext {
  const uint32* cmap_argb = nullptr;   // decoder table of a B_CMAP8 source (256 entries)
  const Palette* palette = nullptr;    // inverse map of a B_CMAP8 destination
};

using DecodeRow = void (*)(const uint8* src, uint8* argb, int32 count, const RowContext& ctx);
using EncodeRow = void (*)(const uint8* argb, uint8* dst, int32 count, const RowContext& ctx);

struct Format {
  color_space space;
  int32 bytes;
  bool has_alpha;
  DecodeRow decode;
  EncodeRow encode;
};

// The format of a supported space; NULL for any other.
const Format* format_for(color_space space);

// Fills a 256-entry decoder table for a palette (NULL: the default palette).
void build_cmap_table(const Palette* palette, uint32 table[256]);

// Converts count pixels of one row from src's format to dst's, choosing the shortest
// route (a direct decode or encode where one side already is the intermediate format).
void convert_row(const Format& from, const uint8* src, const Format& to, uint8* dst,
                 int32 count, const RowContext& ctx);

inline uint32 load32(const uint8* p) {
  uint32 v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8* p, uint32 v) { std::memcpy(p, &v, 4); }
inline uint16 load16(const uint8* p) {
  uint16 v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store16(uint8* p, uint16 v) { std::memcpy(p, &v, 2); }

inline uint32 argb_of(rgb_color c) {
  return uint32(c.blue) | uint32(c.green) << 8 | uint32(c.red) << 16 | uint32(c.alpha) << 24;
}
inline rgb_color color_of(uint32 argb) {
  return rgb_color{uint8(argb >> 16), uint8(argb >> 8), uint8(argb), uint8(argb >> 24)};
}

}  // namespace fk::gfx::detail
