#include "ClippedCopy.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// When the slots and the visible frame together reach this many bytes, the frame is
// written to the screen with streaming stores. Below it they stay in the last-level
// cache from one copy to the next, and cached stores are fastest (measured: 1.3x at
// 1024 x 768 with three slots); above it the copies evict the slots still to be copied,
// and caching what they write, never read back, only makes the cache fetch each screen
// line before overwriting it. A common last-level cache size.
constexpr size_t STREAMING_WORKING_SET_BYTES = size_t(32) << 20;

std::atomic<rect_copied_hook> test_hook{NULL};

void copy_row(uint8* destination, const uint8* source, size_t length, bool streaming) {
#if defined(__SSE2__)
  if (streaming) {
    // Up to a 16-byte boundary of the destination, then whole 64-byte blocks, then the rest.
    const size_t head = std::min(length, (16 - (reinterpret_cast<uintptr_t>(destination) & 15)) & 15);
    memcpy(destination, source, head);
    destination += head;
    source += head;
    length -= head;
    const size_t blocks = length & ~size_t(63);
    for (size_t i = 0; i < blocks; i += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(destination + i), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(destination + i + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(destination + i + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(destination + i + 48), d);
    }
    memcpy(destination + blocks, source + blocks, length - blocks);
    return;
  }
#else
  (void)streaming;
#endif
  memcpy(destination, source, length);
}

}  // namespace

void set_rect_copied_hook(rect_copied_hook hook) {
  test_hook.store(hook, std::memory_order_relaxed);
}

bool copy_streams(size_t visible_bytes, int32 ring_count) {
  return visible_bytes * size_t(std::max(ring_count, 1) + 1) >= STREAMING_WORKING_SET_BYTES;
}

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

size_t copy_visible_rects(const DirectCopy& copy, const clipping_rect* clip_list,
                        uint32 clip_count) {
  size_t visible_bytes = 0;
  for (uint32 k = 0; k < clip_count; k++) {
    const clipping_rect r = clip_to_frame(copy, clip_list[k]);
    if (r.right < r.left || r.bottom < r.top) continue;
    visible_bytes += size_t(r.right - r.left + 1) * copy.bytes_per_pixel * size_t(r.bottom - r.top + 1);
  }
  const bool streaming = copy_streams(visible_bytes, copy.ring_count);
  const rect_copied_hook hook = test_hook.load(std::memory_order_relaxed);

  for (uint32 k = 0; k < clip_count; k++) {
    const clipping_rect r = clip_to_frame(copy, clip_list[k]);
    if (r.right < r.left || r.bottom < r.top) continue;

    const size_t row_length = size_t(r.right - r.left + 1) * copy.bytes_per_pixel;
    uint8* destination = copy.screen_bits + ptrdiff_t(r.top) * copy.screen_bytes_per_row +
                         ptrdiff_t(r.left) * copy.bytes_per_pixel;
    const uint8* source = copy.slot +
                          ptrdiff_t(r.top - copy.frame_top) * copy.slot_bytes_per_row +
                          ptrdiff_t(r.left - copy.frame_left) * copy.bytes_per_pixel;
    // Rows counted, not stepped up to the bottom, which may be the last int32.
    for (int64 rows = int64(r.bottom) - r.top + 1; rows > 0; rows--) {
      copy_row(destination, source, row_length, streaming);
      destination += copy.screen_bytes_per_row;
      source += copy.slot_bytes_per_row;
    }
    if (hook != NULL) hook(k);
  }
#if defined(__SSE2__)
  // Streaming stores are weakly ordered: all of the frame is in screen memory before the
  // caller gives its slot back.
  if (streaming) _mm_sfence();
#endif
  return visible_bytes;
}
