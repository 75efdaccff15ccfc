/*
 * Translates between colour spaces, depth columns, screen-space bits and resolutions, using
 * constant tables and no other state. A colour space gives a depth, and a table row at that depth
 * gives the bit; an unsupported space becomes ScreenDepth::NONE and so ends as bit 0.
 */
#include "ScreenModes.h"

namespace {

// The spaces of the 15, 16 and 32-bit columns, each in little-endian and in big-endian
// byte order.
struct ByteOrderPair {
  color_space little;
  color_space big;
};

// Alpha and non-alpha spaces have separate pairs, so a change of byte order keeps the alpha
// variant.
constexpr ByteOrderPair BYTE_ORDER_PAIRS[] = {
    {B_RGB32, B_RGB32_BIG}, {B_RGBA32, B_RGBA32_BIG}, {B_RGB16, B_RGB16_BIG},
    {B_RGB15, B_RGB15_BIG}, {B_RGBA15, B_RGBA15_BIG},
};

bool is_big_endian(color_space space) {
  for (const ByteOrderPair& pair : BYTE_ORDER_PAIRS) {
    if (pair.big == space) return true;
  }
  // A space outside the table, such as B_CMAP8, counts as little-endian.
  return false;
}

}  // namespace

ScreenDepth screen_depth_for(color_space space) {
  switch (space) {
    case B_GRAY8:
    case B_CMAP8:
      return ScreenDepth::BITS_8;
    case B_RGB15:
    case B_RGB15_BIG:
    case B_RGBA15:
    case B_RGBA15_BIG:
      return ScreenDepth::BITS_15;
    case B_RGB16:
    case B_RGB16_BIG:
      return ScreenDepth::BITS_16;
    case B_RGB32:
    case B_RGB32_BIG:
    case B_RGBA32:
    case B_RGBA32_BIG:
      return ScreenDepth::BITS_32;
    default:
      return ScreenDepth::NONE;
  }
}

uint32 screen_space_bit(const ScreenModeRow& row, ScreenDepth depth) {
  switch (depth) {
    case ScreenDepth::BITS_8:
      return row.bits_8;
    case ScreenDepth::BITS_15:
      return row.bits_15;
    case ScreenDepth::BITS_16:
      return row.bits_16;
    case ScreenDepth::BITS_32:
      return row.bits_32;
    case ScreenDepth::NONE:
      break;
  }
  return 0;
}

bool screen_mode_size(uint32 space, int32* width, int32* height) {
  for (const ScreenModeRow& row : SCREEN_MODE_TABLE) {
    if (space == row.bits_8 || space == row.bits_15 || space == row.bits_16 ||
        space == row.bits_32) {
      *width = row.width;
      *height = row.height;
      return true;
    }
  }
  return false;
}

color_space in_screen_byte_order(color_space space, color_space screen_space) {
  const bool big = is_big_endian(screen_space);
  if (is_big_endian(space) == big) return space;
  // Only the order changes, not the depth: B_RGB16 on a B_RGB32_BIG screen becomes B_RGB16_BIG.
  for (const ByteOrderPair& pair : BYTE_ORDER_PAIRS) {
    if (pair.little == space || pair.big == space) return big ? pair.big : pair.little;
  }
  // Reached by B_GRAY8 on a big-endian screen: it has no pair to swap with.
  return space;
}
