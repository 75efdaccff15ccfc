// Region: a set of pixels held as disjoint inclusive clipping_rects, always in one
// normalised form: horizontal bands sorted top to bottom, rectangles inside a band
// sorted left to right and not touching, and vertically adjacent bands with the same
// spans merged. So two regions holding the same pixels hold the same list.
// A plain value; not thread-safe.
#pragma once

#include <Rect.h>

#include <vector>

namespace fk::gfx {

class Region {
public:
  Region() = default;
  explicit Region(clipping_rect rect);

  void MakeEmpty();
  void Set(clipping_rect rect);

  void Include(clipping_rect rect);
  void Include(const Region& other);
  void Exclude(clipping_rect rect);
  void Exclude(const Region& other);
  void IntersectWith(clipping_rect rect);
  void IntersectWith(const Region& other);
  void OffsetBy(int32 dx, int32 dy);

  bool IsEmpty() const { return fRects.empty(); }
  // The smallest rectangle holding every pixel; (0, 0, -1, -1) when empty.
  clipping_rect Bounds() const;
  int32 CountRects() const { return static_cast<int32>(fRects.size()); }
  // Rectangle i; (0, 0, -1, -1) for an index out of range.
  clipping_rect RectAt(int32 index) const;
  // The rectangles in normalised order (NULL or dangling once the region changes).
  const clipping_rect* Rects() const { return fRects.data(); }
  bool Contains(int32 x, int32 y) const;
  bool Intersects(clipping_rect rect) const;
  // Number of pixels (saturating at INT64_MAX).
  int64 Area() const;

  bool operator==(const Region& other) const;
  bool operator!=(const Region& other) const { return !(*this == other); }

private:
  enum class Op { kUnion, kSubtract, kIntersect };
  void Combine(const std::vector<clipping_rect>& other, Op op);

  std::vector<clipping_rect> fRects;
};

}  // namespace fk::gfx
