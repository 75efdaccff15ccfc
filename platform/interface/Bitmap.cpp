/*
 * Allocates the pixel memory of a bitmap and answers queries about it. The constructor does the
 * work: it checks the space and bounds, derives the row length and total size, then allocates. The
 * other methods return fields it set, and the destructor frees the memory.
 */
#include <Bitmap.h>

#include <cmath>
#include <cstdlib>

namespace {

bool is_finite(const BRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom);
}

}  // namespace

// fInitStatus starts as B_BAD_VALUE, so the early returns for bad arguments need not set it.
BBitmap::BBitmap(BRect bounds, color_space space, bool /*accepts_views*/,
                 bool /*need_contiguous*/)
    : fBounds(bounds), fSpace(space), fBytesPerRow(0), fLength(0), fBits(nullptr),
      fInitStatus(B_BAD_VALUE) {
  uint32 flags = 0;
  if (!bitmaps_support_space(space, &flags) || !is_finite(bounds) || !bounds.IsValid()) return;

  size_t chunk = 0, alignment = 1, pixels_per_chunk = 1;
  if (get_pixel_size_for(space, &chunk, &alignment, &pixels_per_chunk) != B_OK) return;
  const int64 width = int64(bounds.IntegerWidth()) + 1;
  const int64 height = int64(bounds.IntegerHeight()) + 1;
  const int64 chunks = (width + int64(pixels_per_chunk) - 1) / int64(pixels_per_chunk);
  const int64 a = int64(alignment);
  // Rounds up to whole alignment units: 5 chunks of 3 bytes are 15 bytes, and with alignment 4,
  // (15 + 3) / 4 * 4 gives 16.
  const int64 bytes_per_row = (chunks * int64(chunk) + a - 1) / a * a;
  // The product only of factors that fit 32 bits, so it cannot overflow 64.
  const int64 length =
      bytes_per_row <= INT32_MAX && height <= INT32_MAX ? bytes_per_row * height : INT64_MAX;
  // Both values go into int32 fields; this bound keeps the casts below exact.
  if (bytes_per_row > INT32_MAX || length > INT32_MAX) {
    fInitStatus = B_NO_MEMORY;
    return;
  }
  fBits = std::calloc(size_t(length), 1);
  if (!fBits) {
    fInitStatus = B_NO_MEMORY;
    return;
  }
  fBytesPerRow = int32(bytes_per_row);
  fLength = int32(length);
  fInitStatus = B_OK;
}

BBitmap::~BBitmap() { std::free(fBits); }

status_t BBitmap::InitCheck() const { return fInitStatus; }
bool BBitmap::IsValid() const { return fBits != nullptr; }
void* BBitmap::Bits() const { return fBits; }
int32 BBitmap::BitsLength() const { return fLength; }
int32 BBitmap::BytesPerRow() const { return fBytesPerRow; }
color_space BBitmap::ColorSpace() const { return fSpace; }
BRect BBitmap::Bounds() const { return fBounds; }
