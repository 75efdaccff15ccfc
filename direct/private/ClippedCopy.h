// The clipped copy of the direct frameworks: one finished frame, from its slot in
// ordinary memory to the visible parts of the window in the screen's frame buffer.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

// Where a frame comes from and where it goes. The frame is `height` rows of `width`
// pixels in the slot, rows `slot_bytes_per_row` apart, and is shown with its top-left
// pixel at screen pixel (frame_left, frame_top).
struct DirectCopy {
  uint8* screen_bits;           // screen pixel (0, 0)
  int32 screen_bytes_per_row;
  const uint8* slot;            // frame pixel (0, 0)
  uint32 slot_bytes_per_row;
  uint32 bytes_per_pixel;
  int32 frame_left;
  int32 frame_top;
  int32 width;
  int32 height;
  // Slots that take turns being copied. With the screen they are what the copies keep
  // in the caches, which decides how the screen is written.
  int32 ring_count = 1;
};

// The part of `rect` that the copy may touch: inside the frame as placed, and at
// non-negative screen coordinates. Its right is below its left, or its bottom above its
// top, when nothing is left.
clipping_rect clip_to_frame(const DirectCopy& copy, const clipping_rect& rect);

// Whether a copy of `visible_bytes` from a ring of `ring_count` slots writes the screen
// with streaming stores rather than through the cache.
bool copy_streams(size_t visible_bytes, int32 ring_count);

// Copies each clip rectangle, cut by clip_to_frame(), in list order, top row first, one
// contiguous block of bytes per row. The copy never reads outside the frame's rows in
// the slot and never writes to a screen pixel that is not in `clip_list`. Returns the
// number of bytes copied.
size_t copy_visible_rects(const DirectCopy& copy, const clipping_rect* clip_list,
                        uint32 clip_count);

// For tests: `hook` runs on the copying thread after each rectangle copy_visible_rects()
// has copied, with the rectangle's index in the list; NULL (the default) runs nothing.
using rect_copied_hook = void (*)(uint32 index);
void set_rect_copied_hook(rect_copied_hook hook);
