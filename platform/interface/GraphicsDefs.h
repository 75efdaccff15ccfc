/// \file
/// Colours, colour spaces and pixel sizes. Plain values and pure functions, usable from
/// any thread.
#pragma once

#include <SupportDefs.h>

/// A colour: 8 bits a channel, alpha included.
typedef struct rgb_color {
  uint8 red;    ///< red, 0 to 255
  uint8 green;  ///< green, 0 to 255
  uint8 blue;   ///< blue, 0 to 255
  uint8 alpha;  ///< opacity: 255 opaque, 0 transparent

  /// Whether all four channels are equal.
  bool operator==(const rgb_color& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  /// Whether any channel differs.
  bool operator!=(const rgb_color& o) const { return !(*this == o); }
} rgb_color;

/// A view whose view colour is B_TRANSPARENT_COLOR is never erased by the window system.
inline constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
/// B_TRANSPARENT_COLOR under the name of a 32-bit pixel.
inline constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
/// The B_CMAP8 index that stands for transparency.
inline constexpr uint8 B_TRANSPARENT_8_BIT = 0xff;

/// How pixels are laid out in memory. A 32-bit enumeration with a fixed type: a client
/// may hand over any 32-bit value, and the calls that take one report an error for a
/// space they do not know.
typedef enum : uint32 {
  B_NO_COLOR_SPACE = 0x0000,  ///< none, or not known

  B_RGB32 = 0x0008,   ///< little-endian B G R - in memory
  B_RGBA32 = 0x2008,  ///< little-endian B G R A
  B_RGB24 = 0x0003,   ///< little-endian B G R, 3 bytes a pixel
  B_RGB16 = 0x0005,   ///< 5-6-5
  B_RGB15 = 0x0010,   ///< x-5-5-5
  B_RGBA15 = 0x2010,  ///< a-5-5-5
  B_CMAP8 = 0x0004,   ///< indices into the screen's palette
  B_GRAY8 = 0x0002,   ///< 8-bit grey levels, 0 black
  B_GRAY1 = 0x0001,   ///< 1 bit a pixel, 8 pixels a byte

  B_RGB32_BIG = 0x1008,   ///< big-endian: - R G B in memory
  B_RGBA32_BIG = 0x3008,  ///< big-endian: A R G B in memory
  B_RGB24_BIG = 0x1003,   ///< big-endian: R G B in memory
  B_RGB16_BIG = 0x1005,   ///< B_RGB16 with its bytes swapped
  B_RGB15_BIG = 0x1010,   ///< B_RGB15 with its bytes swapped
  B_RGBA15_BIG = 0x3010,  ///< B_RGBA15 with its bytes swapped

  B_RGB32_LITTLE = B_RGB32,    ///< the same as B_RGB32
  B_RGBA32_LITTLE = B_RGBA32,  ///< the same as B_RGBA32
  B_RGB24_LITTLE = B_RGB24,    ///< the same as B_RGB24
  B_RGB16_LITTLE = B_RGB16,    ///< the same as B_RGB16
  B_RGB15_LITTLE = B_RGB15,    ///< the same as B_RGB15
  B_RGBA15_LITTLE = B_RGBA15,  ///< the same as B_RGBA15
} color_space;

/// Flags reported by bitmaps_support_space().
enum {
  B_VIEWS_SUPPORT_DRAW_BITMAP = 0x1,  ///< BView::DrawBitmap() can draw the space
  /// Views can draw into such a bitmap; never reported here.
  B_BITMAPS_SUPPORT_ATTACHED_VIEWS = 0x2,
};

/// Size of a pixel chunk in bytes, the row alignment the platform uses for bitmaps, and
/// how many pixels one chunk holds; any pointer may be NULL. For a space it does not know
/// it returns B_BAD_VALUE and reports chunk 0, alignment 1 and one pixel per chunk, so no
/// caller ever divides by 0. Keeps no state; callable from any thread.
status_t get_pixel_size_for(color_space space, size_t* pixel_chunk, size_t* row_alignment,
                            size_t* pixels_per_chunk);

/// True, with non-zero flags, for the spaces a BBitmap can hold and DrawBitmap can draw;
/// `support_flags` may be NULL. Keeps no state; callable from any thread.
bool bitmaps_support_space(color_space space, uint32* support_flags);

/// Screen modes as bits, one per size and depth, for listing the modes a screen offers.
typedef enum {
  B_8_BIT_640x480 = 0x00000001,     ///< 640 x 480, 8 bits per pixel
  B_8_BIT_800x600 = 0x00000002,     ///< 800 x 600, 8 bits per pixel
  B_8_BIT_1024x768 = 0x00000004,    ///< 1024 x 768, 8 bits per pixel
  B_8_BIT_1280x1024 = 0x00000008,   ///< 1280 x 1024, 8 bits per pixel
  B_8_BIT_1600x1200 = 0x00000010,   ///< 1600 x 1200, 8 bits per pixel
  B_16_BIT_640x480 = 0x00000020,    ///< 640 x 480, 16 bits per pixel
  B_16_BIT_800x600 = 0x00000040,    ///< 800 x 600, 16 bits per pixel
  B_16_BIT_1024x768 = 0x00000080,   ///< 1024 x 768, 16 bits per pixel
  B_16_BIT_1280x1024 = 0x00000100,  ///< 1280 x 1024, 16 bits per pixel
  B_16_BIT_1600x1200 = 0x00000200,  ///< 1600 x 1200, 16 bits per pixel
  B_32_BIT_640x480 = 0x00000400,    ///< 640 x 480, 32 bits per pixel
  B_32_BIT_800x600 = 0x00000800,    ///< 800 x 600, 32 bits per pixel
  B_32_BIT_1024x768 = 0x00001000,   ///< 1024 x 768, 32 bits per pixel
  B_32_BIT_1280x1024 = 0x00002000,  ///< 1280 x 1024, 32 bits per pixel
  B_32_BIT_1600x1200 = 0x00004000,  ///< 1600 x 1200, 32 bits per pixel
  B_8_BIT_1152x900 = 0x00008000,    ///< 1152 x 900, 8 bits per pixel
  B_16_BIT_1152x900 = 0x00010000,   ///< 1152 x 900, 16 bits per pixel
  B_32_BIT_1152x900 = 0x00020000,   ///< 1152 x 900, 32 bits per pixel
  B_15_BIT_640x480 = 0x00040000,    ///< 640 x 480, 15 bits per pixel
  B_15_BIT_800x600 = 0x00080000,    ///< 800 x 600, 15 bits per pixel
  B_15_BIT_1024x768 = 0x00100000,   ///< 1024 x 768, 15 bits per pixel
  B_15_BIT_1280x1024 = 0x00200000,  ///< 1280 x 1024, 15 bits per pixel
  B_15_BIT_1600x1200 = 0x00400000,  ///< 1600 x 1200, 15 bits per pixel
  B_15_BIT_1152x900 = 0x00800000,   ///< 1152 x 900, 15 bits per pixel
} screen_space;
