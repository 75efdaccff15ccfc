// Colours, colour spaces and pixel sizes.
#pragma once

#include <SupportDefs.h>

typedef struct rgb_color {
  uint8 red;
  uint8 green;
  uint8 blue;
  uint8 alpha;

  bool operator==(const rgb_color& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  bool operator!=(const rgb_color& o) const { return !(*this == o); }
} rgb_color;

// A view whose view colour is B_TRANSPARENT_COLOR is never erased by the window system.
inline constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
inline constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
inline constexpr uint8 B_TRANSPARENT_8_BIT = 0xff;

// A 32-bit enumeration with a fixed type: a client may hand over any 32-bit value, and
// the calls that take one report an error for a space they do not know.
typedef enum : uint32 {
  B_NO_COLOR_SPACE = 0x0000,

  B_RGB32 = 0x0008,   // little-endian B G R - in memory
  B_RGBA32 = 0x2008,  // little-endian B G R A
  B_RGB24 = 0x0003,
  B_RGB16 = 0x0005,   // 5-6-5
  B_RGB15 = 0x0010,   // x-5-5-5
  B_RGBA15 = 0x2010,  // a-5-5-5
  B_CMAP8 = 0x0004,   // indices into the screen's palette
  B_GRAY8 = 0x0002,
  B_GRAY1 = 0x0001,

  B_RGB32_BIG = 0x1008,
  B_RGBA32_BIG = 0x3008,
  B_RGB24_BIG = 0x1003,
  B_RGB16_BIG = 0x1005,
  B_RGB15_BIG = 0x1010,
  B_RGBA15_BIG = 0x3010,

  B_RGB32_LITTLE = B_RGB32,
  B_RGBA32_LITTLE = B_RGBA32,
  B_RGB24_LITTLE = B_RGB24,
  B_RGB16_LITTLE = B_RGB16,
  B_RGB15_LITTLE = B_RGB15,
  B_RGBA15_LITTLE = B_RGBA15,
} color_space;

// Flags reported by bitmaps_support_space().
enum {
  B_VIEWS_SUPPORT_DRAW_BITMAP = 0x1,
  B_BITMAPS_SUPPORT_ATTACHED_VIEWS = 0x2,
};

// Size of a pixel chunk in bytes, the row alignment the platform uses for bitmaps, and
// how many pixels one chunk holds. For a space it does not know it returns B_BAD_VALUE
// and reports chunk 0, alignment 1 and one pixel per chunk, so no caller ever divides
// by 0.
status_t get_pixel_size_for(color_space space, size_t* pixel_chunk, size_t* row_alignment,
                            size_t* pixels_per_chunk);

// True, with non-zero flags, for the spaces a BBitmap can hold and DrawBitmap can draw.
bool bitmaps_support_space(color_space space, uint32* support_flags);

typedef enum {
  B_8_BIT_640x480 = 0x00000001,
  B_8_BIT_800x600 = 0x00000002,
  B_8_BIT_1024x768 = 0x00000004,
  B_8_BIT_1280x1024 = 0x00000008,
  B_8_BIT_1600x1200 = 0x00000010,
  B_16_BIT_640x480 = 0x00000020,
  B_16_BIT_800x600 = 0x00000040,
  B_16_BIT_1024x768 = 0x00000080,
  B_16_BIT_1280x1024 = 0x00000100,
  B_16_BIT_1600x1200 = 0x00000200,
  B_32_BIT_640x480 = 0x00000400,
  B_32_BIT_800x600 = 0x00000800,
  B_32_BIT_1024x768 = 0x00001000,
  B_32_BIT_1280x1024 = 0x00002000,
  B_32_BIT_1600x1200 = 0x00004000,
  B_8_BIT_1152x900 = 0x00008000,
  B_16_BIT_1152x900 = 0x00010000,
  B_32_BIT_1152x900 = 0x00020000,
  B_15_BIT_640x480 = 0x00040000,
  B_15_BIT_800x600 = 0x00080000,
  B_15_BIT_1024x768 = 0x00100000,
  B_15_BIT_1280x1024 = 0x00200000,
  B_15_BIT_1600x1200 = 0x00400000,
  B_15_BIT_1152x900 = 0x00800000,
} screen_space;
