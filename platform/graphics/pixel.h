// Pixel formats and the Surface: a rectangle of pixel memory in one colour space (the
// screen's memory, a bitmap's bits). Everything here is plain data and free functions;
// nothing allocates, nothing blocks, and any thread may call it.
#pragma once

#include <GraphicsDefs.h>
#include <SupportDefs.h>

namespace fk::gfx {

class Palette;

// Pixel memory that the caller owns. Rows are bytes_per_row apart; pixel (0, 0) is at
// bits. palette is used by B_CMAP8 surfaces only; NULL means default_palette().
struct Surface {
  uint8* bits = nullptr;
  int32 bytes_per_row = 0;
  int32 width = 0;
  int32 height = 0;
  color_space space = B_NO_COLOR_SPACE;
  const Palette* palette = nullptr;
};

// Bits and bytes of storage per pixel of a supported space (16 bits for the 15-bit
// spaces); 0 for any other.
int32 bits_per_pixel(color_space space);
int32 bytes_per_pixel(color_space space);

// The spaces surfaces, blits and bitmaps handle: B_RGB32, B_RGBA32 (bytes B, G, R, A),
// B_RGB24 (B, G, R), B_RGB16 (5-6-5), B_RGB15 and B_RGBA15 (x/a-5-5-5), B_CMAP8 and
// B_GRAY8.
bool is_supported_surface_space(color_space space);

// True when the surface describes usable memory: supported space, bits set, sizes
// non-negative and a row long enough for its width.
bool is_valid_surface(const Surface& surface);

// The pixel value of a colour in a space (in the low bits; for B_CMAP8 the nearest
// palette index). Alpha matters only for B_RGBA32 and B_RGBA15 (bit set when
// alpha >= 128); spaces without alpha read back as alpha 255.
uint32 pack_color(color_space space, rgb_color color, const Palette* palette);
rgb_color unpack_color(color_space space, uint32 value, const Palette* palette);

// One pixel; coordinates outside the surface read as {0, 0, 0, 0} and write nothing.
rgb_color read_pixel(const Surface& surface, int32 x, int32 y);
void write_pixel(const Surface& surface, int32 x, int32 y, rgb_color color);

}  // namespace fk::gfx
