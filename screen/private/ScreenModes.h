// The exclusive screen's modes: six resolutions, each at four depths, named by single
// screen-space bits.
#pragma once

#include <GraphicsDefs.h>
#include <SupportDefs.h>

// One resolution and its screen-space bit at each depth.
struct ScreenModeRow {
  int32 width;
  int32 height;
  uint32 bits_8;
  uint32 bits_15;
  uint32 bits_16;
  uint32 bits_32;
};

// In order of increasing size. 1152 x 900 stands between 1024 x 768 and 1280 x 1024
// although its bits are numerically larger: the order of the rows, never the value of
// the bits, decides which mode is chosen.
inline constexpr ScreenModeRow SCREEN_MODE_TABLE[] = {
    {640, 480, B_8_BIT_640x480, B_15_BIT_640x480, B_16_BIT_640x480, B_32_BIT_640x480},
    {800, 600, B_8_BIT_800x600, B_15_BIT_800x600, B_16_BIT_800x600, B_32_BIT_800x600},
    {1024, 768, B_8_BIT_1024x768, B_15_BIT_1024x768, B_16_BIT_1024x768, B_32_BIT_1024x768},
    {1152, 900, B_8_BIT_1152x900, B_15_BIT_1152x900, B_16_BIT_1152x900, B_32_BIT_1152x900},
    {1280, 1024, B_8_BIT_1280x1024, B_15_BIT_1280x1024, B_16_BIT_1280x1024,
     B_32_BIT_1280x1024},
    {1600, 1200, B_8_BIT_1600x1200, B_15_BIT_1600x1200, B_16_BIT_1600x1200,
     B_32_BIT_1600x1200},
};

// The depth columns, and the column a colour space draws in.
enum class ScreenDepth { NONE, BITS_8, BITS_15, BITS_16, BITS_32 };
ScreenDepth screen_depth_for(color_space space);

// The screen-space bit of `row` at `depth`; 0 for ScreenDepth::NONE.
uint32 screen_space_bit(const ScreenModeRow& row, ScreenDepth depth);

// The mode-size lookup: the resolution of the one mode `space` names. `space` must be
// exactly one of the 24 bits of the table; otherwise it matches none and false is
// returned with the outputs untouched.
bool screen_mode_size(uint32 space, int32* width, int32* height);

// The space a frame drawn in `space` is described in on a screen whose mode is in
// `screen_space`: the same pixels in the screen's byte order, the only order the screen
// shows. A space already in that order, or with a single byte per pixel, is kept.
color_space in_screen_byte_order(color_space space, color_space screen_space);
