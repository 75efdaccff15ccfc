#include "ClippedCopy.h"

#include <algorithm>
#include <cstring>

clipping_rect clip_to_frame(const DirectCopy& copy, const clipping_rect& rect) {
  // In 64 bits: a frame placed near the end of the coordinate range must not wrap.
  const int64 frame_right = int64(copy.frame_left) + copy.width - 1;
  const int64 frame_bottom = int64(copy.frame_top) + copy.height - 1;
  const int64 left = std::max<int64>({rect.left, copy.frame_left, 0});
  const int64 top = std::max<int64>({rect.top, copy.frame_top, 0});
  const int64 right = std::min<int64>(rect.right, frame_right);
  const int64 bottom = std::min<int64>(rect.bottom, frame_bottom);
  if (right < left || bottom < top) return clipping_rect{0, 0, -1, -1};
  return clipping_rect{int32(left), int32(top), int32(right), int32(bottom)};
}

void copy_visible_rects(const DirectCopy& copy, const clipping_rect* clip_list,
                        uint32 clip_count) {
  for (uint32 k = 0; k < clip_count; k++) {
    const clipping_rect r = clip_to_frame(copy, clip_list[k]);
    if (r.right < r.left || r.bottom < r.top) continue;

    const size_t row_length = size_t(r.right - r.left + 1) * copy.bytes_per_pixel;
    uint8* destination = copy.screen_bits + ptrdiff_t(r.top) * copy.screen_bytes_per_row +
                         ptrdiff_t(r.left) * copy.bytes_per_pixel;
    const uint8* source = copy.slot +
                          ptrdiff_t(r.top - copy.frame_top) * copy.slot_bytes_per_row +
                          ptrdiff_t(r.left - copy.frame_left) * copy.bytes_per_pixel;
    for (int32 row = r.top; row <= r.bottom; row++) {
      memcpy(destination, source, row_length);
      destination += copy.screen_bytes_per_row;
      source += copy.slot_bytes_per_row;
    }
  }
}
