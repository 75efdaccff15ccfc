// BRect: a rectangle of float coordinates with inclusive edges, as the interface kit
// measures pixels: BRect(0, 0, 9, 9) covers 10 x 10 pixels. A rectangle is valid when
// right >= left and bottom >= top.
#pragma once

#include <Point.h>

class BRect {
public:
  float left;
  float top;
  float right;
  float bottom;

  constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
  constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  constexpr BRect(BPoint lt, BPoint rb) : left(lt.x), top(lt.y), right(rb.x), bottom(rb.y) {}

  void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }

  BPoint LeftTop() const { return BPoint(left, top); }
  BPoint RightBottom() const { return BPoint(right, bottom); }
  BPoint LeftBottom() const { return BPoint(left, bottom); }
  BPoint RightTop() const { return BPoint(right, top); }
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  int32 IntegerWidth() const;
  int32 IntegerHeight() const;
  bool IsValid() const { return left <= right && top <= bottom; }

  void OffsetBy(float dx, float dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void OffsetBy(BPoint d) { OffsetBy(d.x, d.y); }
  void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
  void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
  BRect OffsetByCopy(float dx, float dy) const { BRect r = *this; r.OffsetBy(dx, dy); return r; }
  BRect OffsetToCopy(float x, float y) const { BRect r = *this; r.OffsetTo(x, y); return r; }
  void InsetBy(float dx, float dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
  BRect InsetByCopy(float dx, float dy) const { BRect r = *this; r.InsetBy(dx, dy); return r; }

  bool Intersects(const BRect& r) const;
  bool Contains(BPoint p) const;
  bool Contains(const BRect& r) const;

  // Intersection and union.
  BRect operator&(const BRect& r) const;
  BRect operator|(const BRect& r) const;
  bool operator==(const BRect& r) const;
  bool operator!=(const BRect& r) const { return !(*this == r); }
};

// A rectangle in whole pixels, inclusive edges, as the screen and direct access use it.
typedef struct clipping_rect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
} clipping_rect;

static_assert(sizeof(clipping_rect) == 16, "clipping_rect is four 32-bit edges");
