// Display modes: the spaces the screen can be in, and the platform's table of the 24
// screen-space bits, each one resolution at one depth.
#include "server/private/Server.h"

namespace fk::server {

// Any space outside the four screen spaces, including the default B_NO_COLOR_SPACE, gives 0, which
// makes bytes_per_row() 0 as well. A 640-pixel row takes 640 bytes in B_CMAP8, 1280 in B_RGB16 and
// 2560 in B_RGB32.
int32 ModeInfo::bytes_per_pixel() const {
  switch (space) {
    case B_CMAP8: return 1;
    case B_RGB15:
    case B_RGB16: return 2;
    case B_RGB32: return 4;
    default: return 0;
  }
}

int32 ModeInfo::bits_per_pixel() const { return bytes_per_pixel() * 8; }

// Keep this list in step with bytes_per_pixel(): a space accepted here but not sized there would
// pass as a screen mode with a row stride of 0.
bool is_screen_space(color_space space) {
  return space == B_CMAP8 || space == B_RGB15 || space == B_RGB16 || space == B_RGB32;
}

namespace {

struct ScreenSpaceMode {
  uint32 bit;
  int32 width;
  int32 height;
  color_space space;
};

constexpr ScreenSpaceMode kScreenSpaceModes[] = {
    {B_8_BIT_640x480, 640, 480, B_CMAP8},      {B_8_BIT_800x600, 800, 600, B_CMAP8},
    {B_8_BIT_1024x768, 1024, 768, B_CMAP8},    {B_8_BIT_1152x900, 1152, 900, B_CMAP8},
    {B_8_BIT_1280x1024, 1280, 1024, B_CMAP8},  {B_8_BIT_1600x1200, 1600, 1200, B_CMAP8},
    {B_15_BIT_640x480, 640, 480, B_RGB15},     {B_15_BIT_800x600, 800, 600, B_RGB15},
    {B_15_BIT_1024x768, 1024, 768, B_RGB15},   {B_15_BIT_1152x900, 1152, 900, B_RGB15},
    {B_15_BIT_1280x1024, 1280, 1024, B_RGB15}, {B_15_BIT_1600x1200, 1600, 1200, B_RGB15},
    {B_16_BIT_640x480, 640, 480, B_RGB16},     {B_16_BIT_800x600, 800, 600, B_RGB16},
    {B_16_BIT_1024x768, 1024, 768, B_RGB16},   {B_16_BIT_1152x900, 1152, 900, B_RGB16},
    {B_16_BIT_1280x1024, 1280, 1024, B_RGB16}, {B_16_BIT_1600x1200, 1600, 1200, B_RGB16},
    {B_32_BIT_640x480, 640, 480, B_RGB32},     {B_32_BIT_800x600, 800, 600, B_RGB32},
    {B_32_BIT_1024x768, 1024, 768, B_RGB32},   {B_32_BIT_1152x900, 1152, 900, B_RGB32},
    {B_32_BIT_1280x1024, 1280, 1024, B_RGB32}, {B_32_BIT_1600x1200, 1600, 1200, B_RGB32},
};

}  // namespace

bool mode_for_screen_space(uint32 space, ModeInfo* mode) {
  for (const ScreenSpaceMode& entry : kScreenSpaceModes) {
    // Compares the whole value instead of masking, so 0 or two bits combined, such as
    // B_8_BIT_640x480 | B_16_BIT_640x480, match no entry.
    if (entry.bit != space) continue;
    // A null `mode` turns the call into a plain validity check. When nothing matches, the caller's
    // ModeInfo keeps its old contents.
    if (mode) *mode = ModeInfo{entry.width, entry.height, entry.space};
    return true;
  }
  return false;
}

}  // namespace fk::server
