/// \file
/// BBitmap: pixel memory of its own in a colour space, rows aligned as
/// get_pixel_size_for() says. Bits() is NULL when the bitmap could not get memory
/// (InitCheck() then reports the error).
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>

/// Pixels in memory of their own. Not locked: one thread at a time uses a bitmap, as
/// its owner arranges; DrawBitmap() only reads it.
class BBitmap {
public:
  /// Zero-filled pixels for `bounds` (inclusive edges) in `space`. Fails (InitCheck())
  /// with B_BAD_VALUE for a space bitmaps_support_space() refuses or invalid or
  /// non-finite bounds, B_NO_MEMORY past 2 GiB or without memory. `accepts_views` and
  /// `need_contiguous` are accepted and ignored. Any thread.
  BBitmap(BRect bounds, color_space space, bool accepts_views = false,
          bool need_contiguous = false);
  /// Frees the pixels; no view may be drawing it.
  virtual ~BBitmap();

  status_t InitCheck() const;  ///< B_OK, or why the constructor got no memory
  bool IsValid() const;        ///< whether the bitmap has its memory

  void* Bits() const;              ///< the first byte of the top row, or NULL
  int32 BitsLength() const;        ///< bytes of pixel memory: BytesPerRow() times the rows
  int32 BytesPerRow() const;       ///< from the start of one row to the next
  color_space ColorSpace() const;  ///< the space given to the constructor
  BRect Bounds() const;            ///< the bounds given to the constructor

  BBitmap(const BBitmap&) = delete;             ///< not copyable
  BBitmap& operator=(const BBitmap&) = delete;  ///< not copyable

private:
  BRect fBounds;
  color_space fSpace;
  int32 fBytesPerRow;
  int32 fLength;
  void* fBits;
  status_t fInitStatus;
};
