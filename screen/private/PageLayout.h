// Video memory of the exclusive screen: a frame buffer as wide as the mode and one page
// (mode_height rows) per ring slot, slot i on page i with the frame centred in it.
#pragma once

#include <SupportDefs.h>

// The frame buffer's height for `buffer_count` pages of `mode_height` rows; false when
// it does not fit a signed 32-bit count of rows.
bool page_frame_buffer_rows(int32 mode_height, uint32 buffer_count, int32* rows);

// Byte offset of slot `index`'s first pixel from the frame buffer's first byte:
// page `index`, then offset_y rows and offset_x pixels into it.
int64 page_slot_offset(int32 bytes_per_row, int32 bits_per_pixel, int32 mode_height,
                       int32 offset_x, int32 offset_y, uint32 index);
