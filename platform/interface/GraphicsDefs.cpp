/*
 * Answers two questions about a colour space: how its pixels are packed, from a constant table,
 * and whether bitmaps can hold it, from the graphics layer. The table plays no part in the second
 * answer, so having a pixel size here does not make a space usable for bitmaps.
 */
#include <GraphicsDefs.h>

#include "graphics/pixel.h"

namespace {

struct PixelSize {
  color_space space;
  // Bytes in one chunk; B_GRAY1 packs 8 pixels into its 1-byte chunk.
  size_t chunk;
  size_t pixels_per_chunk;
};

// Every space the platform knows, drawable or not. Rows are aligned to 4 bytes.
constexpr PixelSize kPixelSizes[] = {
    {B_RGB32, 4, 1},     {B_RGBA32, 4, 1},     {B_RGB32_BIG, 4, 1}, {B_RGBA32_BIG, 4, 1},
    {B_RGB24, 3, 1},     {B_RGB24_BIG, 3, 1},  {B_RGB16, 2, 1},     {B_RGB16_BIG, 2, 1},
    {B_RGB15, 2, 1},     {B_RGBA15, 2, 1},     {B_RGB15_BIG, 2, 1}, {B_RGBA15_BIG, 2, 1},
    {B_CMAP8, 1, 1},     {B_GRAY8, 1, 1},      {B_GRAY1, 1, 8},
};

constexpr size_t kRowAlignment = 4;

}  // namespace

status_t get_pixel_size_for(color_space space, size_t* pixel_chunk, size_t* row_alignment,
                            size_t* pixels_per_chunk) {
  size_t chunk = 0, alignment = 1, per_chunk = 1;
  status_t status = B_BAD_VALUE;
  for (const PixelSize& p : kPixelSizes) {
    if (p.space != space) continue;
    chunk = p.chunk;
    alignment = kRowAlignment;
    per_chunk = p.pixels_per_chunk;
    status = B_OK;
    break;
  }
  // Reached for unknown spaces too, so the outputs then receive the defaults set at the top
  // instead of staying unwritten.
  if (pixel_chunk) *pixel_chunk = chunk;
  if (row_alignment) *row_alignment = alignment;
  if (pixels_per_chunk) *pixels_per_chunk = per_chunk;
  return status;
}

bool bitmaps_support_space(color_space space, uint32* support_flags) {
  const bool supported = fk::gfx::is_supported_surface_space(space);
  if (support_flags) *support_flags = supported ? uint32(B_VIEWS_SUPPORT_DRAW_BITMAP) : 0;
  return supported;
}
