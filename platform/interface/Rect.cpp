/*
 * Holds the BRect operations that round or compare several edges. Edges are inclusive, so
 * rectangles that only touch still meet.
 */
#include <Rect.h>

#include <algorithm>
#include <cmath>

namespace {

// ceil(v) as int32, saturating; NaN gives 0.
int32 ceil_to_int32(float v) {
  if (std::isnan(v)) return 0;
  double c = std::ceil(double(v));
  // The limits are tested in double, which represents both exactly; converting an out-of-range
  // value to int32 would be undefined.
  if (c >= 2147483647.0) return INT32_MAX;
  if (c <= -2147483648.0) return INT32_MIN;
  return int32(c);
}

}  // namespace

int32 BRect::IntegerWidth() const { return ceil_to_int32(right - left); }
int32 BRect::IntegerHeight() const { return ceil_to_int32(bottom - top); }

// (0, 0, 9, 9) meets (9, 9, 20, 20) in one point, but not (10, 10, 20, 20).
bool BRect::Intersects(const BRect& r) const {
  return IsValid() && r.IsValid() && std::max(left, r.left) <= std::min(right, r.right) &&
         std::max(top, r.top) <= std::min(bottom, r.bottom);
}

bool BRect::Contains(BPoint p) const {
  return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool BRect::Contains(const BRect& r) const {
  return r.IsValid() && r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
}

// Disjoint inputs give crossed edges: (0, 0, 4, 4) and (6, 0, 9, 4) give left 6, right 4.
BRect BRect::operator&(const BRect& r) const {
  return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
               std::min(bottom, r.bottom));
}

BRect BRect::operator|(const BRect& r) const {
  return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
               std::max(bottom, r.bottom));
}

bool BRect::operator==(const BRect& r) const {
  return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
}
