// Copying, converting and filling rectangles of pixels. All rectangles are inclusive
// clipping_rects in the coordinates of the surface they refer to. Every function stays
// inside both surfaces whatever it is given: inverted or empty rectangles draw nothing,
// huge or negative coordinates are clamped, arithmetic never overflows.
// Clip lists are in destination coordinates; a clip count of 0 (or a NULL list) draws
// nothing. The overloads without a clip list draw wherever the surface is.
#pragma once

#include <Rect.h>

#include "pixel.h"

namespace fk::gfx {

// Draws the src_rect part of src into dst_rect of dst, scaled nearest-neighbour when the
// sizes differ, converting between colour spaces when they differ (through the
// palettes for B_CMAP8). Same space and same size is one memcpy per row per clip
// rectangle. src and dst may be the same memory (an overlapping move is handled for the
// unscaled same-space case).
void blit(const Surface& src, clipping_rect src_rect, const Surface& dst,
          clipping_rect dst_rect, const clipping_rect* clips, int32 clip_count);
void blit(const Surface& src, clipping_rect src_rect, const Surface& dst,
          clipping_rect dst_rect);

// Fills rect of dst with one colour.
void fill_rect(const Surface& dst, clipping_rect rect, rgb_color color,
               const clipping_rect* clips, int32 clip_count);
void fill_rect(const Surface& dst, clipping_rect rect, rgb_color color);

// Writes rect of src as 8-bit R, G, B, A bytes, row after row, into out, which holds
// (rect width) x (rect height) x 4 bytes. Spaces without alpha give alpha 255; parts of
// rect outside the surface are written as {0, 0, 0, 0}. An invalid rect writes nothing.
void convert_to_rgba(const Surface& src, clipping_rect rect, uint8* out);

// Width and height of an inclusive rectangle as 64-bit numbers (0 when inverted).
int64 rect_width(clipping_rect rect);
int64 rect_height(clipping_rect rect);

}  // namespace fk::gfx
