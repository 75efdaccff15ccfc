// BBitmap: pixel memory of its own in a colour space, rows aligned as
// get_pixel_size_for() says. Bits() is NULL when the bitmap could not get memory
// (InitCheck() then reports the error).
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>

class BBitmap {
public:
  BBitmap(BRect bounds, color_space space, bool accepts_views = false,
          bool need_contiguous = false);
  virtual ~BBitmap();

  status_t InitCheck() const;
  bool IsValid() const;

  void* Bits() const;
  int32 BitsLength() const;
  int32 BytesPerRow() const;
  color_space ColorSpace() const;
  BRect Bounds() const;

  BBitmap(const BBitmap&) = delete;
  BBitmap& operator=(const BBitmap&) = delete;

private:
  BRect fBounds;
  color_space fSpace;
  int32 fBytesPerRow;
  int32 fLength;
  void* fBits;
  status_t fInitStatus;
};
