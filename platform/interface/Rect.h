/// \file
/// BRect: a rectangle of float coordinates with inclusive edges, as the interface kit
/// measures pixels: BRect(0, 0, 9, 9) covers 10 x 10 pixels. A rectangle is valid when
/// right >= left and bottom >= top.
#pragma once

#include <Point.h>

/// A rectangle of float coordinates; a value type with no locking, used by any thread
/// on its own copy.
class BRect {
public:
  float left;    ///< x of the left edge, included
  float top;     ///< y of the top edge, included
  float right;   ///< x of the right edge, included
  float bottom;  ///< y of the bottom edge, included

  /// An invalid rectangle (0, 0, -1, -1).
  constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
  /// The rectangle with these edges.
  constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  /// The rectangle from its left top to its right bottom corner.
  constexpr BRect(BPoint lt, BPoint rb) : left(lt.x), top(lt.y), right(rb.x), bottom(rb.y) {}

  /// Sets the four edges.
  void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }

  /// The left top corner.
  BPoint LeftTop() const { return BPoint(left, top); }
  /// The right bottom corner.
  BPoint RightBottom() const { return BPoint(right, bottom); }
  /// The left bottom corner.
  BPoint LeftBottom() const { return BPoint(left, bottom); }
  /// The right top corner.
  BPoint RightTop() const { return BPoint(right, top); }
  /// right - left: one less than the pixels it covers across.
  float Width() const { return right - left; }
  /// bottom - top: one less than the pixels it covers down.
  float Height() const { return bottom - top; }
  /// Width() rounded up to a whole number, saturating at the int32 limits (NaN gives 0).
  int32 IntegerWidth() const;
  /// Height() rounded up to a whole number, saturating at the int32 limits (NaN gives 0).
  int32 IntegerHeight() const;
  /// Whether right >= left and bottom >= top.
  bool IsValid() const { return left <= right && top <= bottom; }

  /// Moves the rectangle by (dx, dy).
  void OffsetBy(float dx, float dy) { left += dx; right += dx; top += dy; bottom += dy; }
  /// Moves the rectangle by (d.x, d.y).
  void OffsetBy(BPoint d) { OffsetBy(d.x, d.y); }
  /// Moves the rectangle so that its left top corner is at (x, y).
  void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
  /// Moves the rectangle so that its left top corner is at `p`.
  void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
  /// A copy moved by (dx, dy).
  BRect OffsetByCopy(float dx, float dy) const { BRect r = *this; r.OffsetBy(dx, dy); return r; }
  /// A copy moved to the left top corner (x, y).
  BRect OffsetToCopy(float x, float y) const { BRect r = *this; r.OffsetTo(x, y); return r; }
  /// Moves the left and right edges dx inwards, the top and bottom dy (outwards if
  /// negative).
  void InsetBy(float dx, float dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
  /// A copy inset by (dx, dy).
  BRect InsetByCopy(float dx, float dy) const { BRect r = *this; r.InsetBy(dx, dy); return r; }

  /// Whether both rectangles are valid and share at least a point.
  bool Intersects(const BRect& r) const;
  /// Whether `p` lies inside or on an edge.
  bool Contains(BPoint p) const;
  /// Whether `r` is valid and lies wholly inside this rectangle.
  bool Contains(const BRect& r) const;

  /// The intersection: invalid when the rectangles do not meet.
  BRect operator&(const BRect& r) const;
  /// The union: the smallest rectangle holding both.
  BRect operator|(const BRect& r) const;
  /// Whether all four edges are equal.
  bool operator==(const BRect& r) const;
  /// Whether any edge differs.
  bool operator!=(const BRect& r) const { return !(*this == r); }
};

/// A rectangle in whole pixels, inclusive edges, as the screen and direct access use it.
typedef struct clipping_rect {
  int32 left;    ///< the left column, included
  int32 top;     ///< the top row, included
  int32 right;   ///< the right column, included
  int32 bottom;  ///< the bottom row, included
} clipping_rect;

static_assert(sizeof(clipping_rect) == 16, "clipping_rect is four 32-bit edges");
