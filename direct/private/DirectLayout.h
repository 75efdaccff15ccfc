// Where the direct frameworks keep their slots: one page area holding every slot, each
// sized for the deepest screen (32 bits per pixel) so that a change of the screen's
// depth between two connections never needs new memory.
#pragma once

#include <SupportDefs.h>

struct DirectLayout {
  int32 span;        // bytes of one slot row: `width` pixels of B_RGBA32
  uint32 slot_size;  // height x span; slot i begins i x slot_size bytes into the pool
  uint32 pool_size;  // ring_count x slot_size, the size asked of os_malloc
};

// The construction message of a pool too big to lay out (with
// FRAMEWORK_NO_BUFFERS_MESSAGE for a count of 0 and FRAMEWORK_EMPTY_FRAME_MESSAGE for a
// frame without a pixel).
inline constexpr const char* DIRECT_POOL_TOO_BIG_MESSAGE =
    "ring buffers too big for memory at framework construction.";

// Lays out `buffer_count` slots of `width` x `height` pixels. Returns NULL with `layout`
// filled, or, when no ring can be built (no slot, a frame without a pixel, a pool that
// does not fit in 32 bits), the message to report with status -1.
const char* plan_direct_slots(uint32 buffer_count, int32 width, int32 height,
                              DirectLayout* layout);

// The client's row stride for a screen of `bits_per_pixel`: (bits x width) / 8.
uint32 direct_slot_bytes_per_row(uint32 bits_per_pixel, int32 width);

// Whether frames of a screen of `bits_per_pixel` fit the slots. When they do not, one
// line on the error stream says that direct output stays off.
bool direct_slots_hold_depth(uint32 bits_per_pixel);
