#include "DirectLayout.h"

#include <GraphicsDefs.h>

#include <iostream>

#include "../../core/private/Ring.h"

namespace {

// The depth every slot is sized for: that of B_RGBA32.
uint64 slot_bits_per_pixel() {
  size_t pixel_chunk;
  size_t row_alignment;
  size_t pixels_per_chunk;
  get_pixel_size_for(B_RGBA32, &pixel_chunk, &row_alignment, &pixels_per_chunk);
  return pixel_chunk * 8 / pixels_per_chunk;
}

}  // namespace

const char* plan_direct_slots(uint32 buffer_count, int32 width, int32 height,
                              DirectLayout* layout) {
  if (buffer_count == 0) return FRAMEWORK_NO_BUFFERS_MESSAGE;
  if (width < 1 || height < 1) return FRAMEWORK_EMPTY_FRAME_MESSAGE;

  const uint64 bits_per_pixel = slot_bits_per_pixel();

  // Each product is tested before the next is formed, so none of them can wrap.
  const uint64 span = bits_per_pixel * uint64(width) / 8;
  if (span > uint64(INT32_MAX)) return DIRECT_POOL_TOO_BIG_MESSAGE;
  const uint64 slot_size = span * uint64(height);
  if (slot_size > UINT32_MAX) return DIRECT_POOL_TOO_BIG_MESSAGE;
  const uint64 pool_size = slot_size * buffer_count;
  if (pool_size > UINT32_MAX) return DIRECT_POOL_TOO_BIG_MESSAGE;

  layout->span = int32(span);
  layout->slot_size = uint32(slot_size);
  layout->pool_size = uint32(pool_size);
  return NULL;
}

uint32 direct_slot_bytes_per_row(uint32 bits_per_pixel, int32 width) {
  // Formed in 64 bits: bits x width may pass 2^32 for a frame whose 32-bit span fits.
  return uint32(uint64(bits_per_pixel) * uint64(width) / 8);
}

bool direct_slots_hold_depth(uint32 bits_per_pixel) {
  const uint64 deepest = slot_bits_per_pixel();
  if (bits_per_pixel <= deepest) return true;
  std::cerr << "DirectConnected(): a screen of " << bits_per_pixel
            << " bits per pixel is deeper than the ring buffers hold; frames are held back"
               " until direct access starts on a screen of at most "
            << deepest << " bits." << std::endl;
  return false;
}
