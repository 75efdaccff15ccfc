/*
 * Computes the paged frame buffer's height and the byte position of each page's frame.
 */
#include "PageLayout.h"

bool page_frame_buffer_rows(int32 mode_height, uint32 buffer_count, int32* rows) {
  // Widened before multiplying: 1200 rows by 2000000 pages is 2400000000, past INT32_MAX, so *rows
  // stays untouched.
  const int64 total = int64(mode_height) * int64(buffer_count);
  if (total > INT32_MAX) return false;
  *rows = int32(total);
  return true;
}

int64 page_slot_offset(int32 bytes_per_row, int32 bits_per_pixel, int32 mode_height,
                       int32 offset_x, int32 offset_y, uint32 index) {
  // 64 bits: with a large video memory the page offsets pass 2^31.
  return int64(bytes_per_row) * mode_height * index + int64(bytes_per_row) * offset_y +
         int64(bits_per_pixel) * offset_x / 8;
}
