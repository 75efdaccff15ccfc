#include "region.h"

#include <algorithm>
#include <cstdint>

namespace fk::gfx {
namespace {

// Internally edges are half-open 64-bit: [left, right) x [top, bottom), so inclusive
// int32 edges up to INT32_MAX never overflow.
struct Span {
  int64 left;
  int64 right;
  bool operator==(const Span&) const = default;
};

struct Band {
  int64 top;
  int64 bottom;
  std::vector<Span> spans;
};

bool is_valid(const clipping_rect& r) { return r.left <= r.right && r.top <= r.bottom; }

// Whether `outer` holds every pixel of `inner` (both valid).
bool contains(const clipping_rect& outer, const clipping_rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// The bands of a list in normalised order (or of a single rectangle).
std::vector<Band> bands_of(const std::vector<clipping_rect>& rects) {
  std::vector<Band> bands;
  for (const clipping_rect& r : rects) {
    const int64 top = r.top, bottom = int64(r.bottom) + 1;
    if (bands.empty() || bands.back().top != top || bands.back().bottom != bottom)
      bands.push_back(Band{top, bottom, {}});
    bands.back().spans.push_back(Span{r.left, int64(r.right) + 1});
  }
  return bands;
}

template <typename Keep>
void combine_spans(const std::vector<Span>& a, const std::vector<Span>& b, Keep keep,
                   std::vector<Span>& out) {
  out.clear();
  // Walk the edges of both lists in order; inside_a / inside_b say where we are.
  size_t ia = 0, ib = 0;
  bool in_a = false, in_b = false, in = false;
  int64 start = 0;
  while (ia < 2 * a.size() || ib < 2 * b.size()) {
    const int64 xa = ia < 2 * a.size() ? (ia % 2 ? a[ia / 2].right : a[ia / 2].left) : INT64_MAX;
    const int64 xb = ib < 2 * b.size() ? (ib % 2 ? b[ib / 2].right : b[ib / 2].left) : INT64_MAX;
    const int64 x = std::min(xa, xb);
    while (ia < 2 * a.size() && (ia % 2 ? a[ia / 2].right : a[ia / 2].left) == x) {
      in_a = !(ia % 2);
      ++ia;
    }
    while (ib < 2 * b.size() && (ib % 2 ? b[ib / 2].right : b[ib / 2].left) == x) {
      in_b = !(ib % 2);
      ++ib;
    }
    const bool now = keep(in_a, in_b);
    if (now && !in) start = x;
    if (!now && in) out.push_back(Span{start, x});
    in = now;
  }
}

}  // namespace

Region::Region(clipping_rect rect) { Set(rect); }

void Region::MakeEmpty() { fRects.clear(); }

void Region::Set(clipping_rect rect) {
  fRects.clear();
  if (is_valid(rect)) fRects.push_back(rect);
}

// The common cases (a rectangle into nothing, into a rectangle holding it, or over the
// whole region) keep the rectangle list and allocate nothing; the rest combine bands.
void Region::Include(clipping_rect rect) {
  if (!is_valid(rect)) return;
  if (fRects.empty()) {
    fRects.push_back(rect);
    return;
  }
  if (fRects.size() == 1 && contains(fRects.front(), rect)) return;
  if (contains(rect, Bounds())) {
    Set(rect);
    return;
  }
  Combine({rect}, Op::kUnion);
}
void Region::Include(const Region& other) {
  if (other.fRects.empty() || &other == this) return;
  if (other.fRects.size() == 1) {
    Include(other.fRects.front());
    return;
  }
  if (fRects.empty()) {
    fRects = other.fRects;
    return;
  }
  Combine(other.fRects, Op::kUnion);
}

void Region::Exclude(clipping_rect rect) {
  if (is_valid(rect)) Combine({rect}, Op::kSubtract);
}
void Region::Exclude(const Region& other) { Combine(other.fRects, Op::kSubtract); }

// In place, without allocating: each band is cut to the rectangle's rows and each
// rectangle in it to its columns. Cutting keeps the order and the gaps inside a band,
// but two bands that touch vertically may come out with the same spans: those merge.
void Region::IntersectWith(clipping_rect rect) {
  if (!is_valid(rect)) {
    fRects.clear();
    return;
  }
  size_t out = 0;            // rectangles kept so far, at the front of the list
  size_t previous_band = 0;  // where the last kept band starts
  size_t in = 0;
  while (in < fRects.size()) {
    // One input band: [in, band_end).
    size_t band_end = in + 1;
    while (band_end < fRects.size() && fRects[band_end].top == fRects[in].top) ++band_end;
    const int32 top = std::max(fRects[in].top, rect.top);
    const int32 bottom = std::min(fRects[in].bottom, rect.bottom);
    const size_t band_start = out;
    if (top <= bottom) {
      for (size_t i = in; i < band_end; ++i) {
        const int32 left = std::max(fRects[i].left, rect.left);
        const int32 right = std::min(fRects[i].right, rect.right);
        if (left <= right) fRects[out++] = clipping_rect{left, top, right, bottom};
      }
    }
    in = band_end;
    if (out == band_start) continue;
    // Merge with the band above when it ends just above and spans the same columns.
    const size_t previous_count = band_start - previous_band;
    bool same = band_start > 0 && previous_count == out - band_start &&
                int64(fRects[previous_band].bottom) + 1 == top;
    for (size_t k = 0; same && k < previous_count; ++k) {
      same = fRects[previous_band + k].left == fRects[band_start + k].left &&
             fRects[previous_band + k].right == fRects[band_start + k].right;
    }
    if (same) {
      for (size_t k = 0; k < previous_count; ++k) fRects[previous_band + k].bottom = bottom;
      out = band_start;
    } else {
      previous_band = band_start;
    }
  }
  fRects.resize(out);
}
void Region::IntersectWith(const Region& other) {
  if (&other == this) return;
  if (other.fRects.size() <= 1) {
    if (other.fRects.empty()) {
      fRects.clear();
    } else {
      IntersectWith(other.fRects.front());
    }
    return;
  }
  if (fRects.size() == 1) {
    const clipping_rect rect = fRects.front();
    fRects = other.fRects;
    IntersectWith(rect);
    return;
  }
  Combine(other.fRects, Op::kIntersect);
}

void Region::Combine(const std::vector<clipping_rect>& other, Op op) {
  const std::vector<Band> a = bands_of(fRects);
  const std::vector<Band> b = bands_of(other);

  std::vector<int64> edges;
  edges.reserve(2 * (a.size() + b.size()));
  for (const Band& band : a) {
    edges.push_back(band.top);
    edges.push_back(band.bottom);
  }
  for (const Band& band : b) {
    edges.push_back(band.top);
    edges.push_back(band.bottom);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  static const std::vector<Span> kNone;
  std::vector<Band> result;
  std::vector<Span> spans;
  size_t ia = 0, ib = 0;
  for (size_t e = 0; e + 1 < edges.size(); ++e) {
    const int64 y0 = edges[e], y1 = edges[e + 1];
    while (ia < a.size() && a[ia].bottom <= y0) ++ia;
    while (ib < b.size() && b[ib].bottom <= y0) ++ib;
    const std::vector<Span>& sa = ia < a.size() && a[ia].top <= y0 ? a[ia].spans : kNone;
    const std::vector<Span>& sb = ib < b.size() && b[ib].top <= y0 ? b[ib].spans : kNone;
    switch (op) {
      case Op::kUnion: combine_spans(sa, sb, [](bool x, bool y) { return x || y; }, spans); break;
      case Op::kSubtract: combine_spans(sa, sb, [](bool x, bool y) { return x && !y; }, spans); break;
      case Op::kIntersect: combine_spans(sa, sb, [](bool x, bool y) { return x && y; }, spans); break;
    }
    if (spans.empty()) continue;
    if (!result.empty() && result.back().bottom == y0 && result.back().spans == spans)
      result.back().bottom = y1;
    else
      result.push_back(Band{y0, y1, spans});
  }

  fRects.clear();
  for (const Band& band : result)
    for (const Span& s : band.spans)
      fRects.push_back(clipping_rect{int32(s.left), int32(band.top), int32(s.right - 1),
                                     int32(band.bottom - 1)});
}

void Region::OffsetBy(int32 dx, int32 dy) {
  bool clamped = false;
  auto shift = [&](int32 v, int32 d) {
    int64 s = int64(v) + d;
    if (s > INT32_MAX) { clamped = true; return INT32_MAX; }
    if (s < INT32_MIN) { clamped = true; return INT32_MIN; }
    return int32(s);
  };
  // Nothing reaches the edge of the coordinate range (the usual case): move in place.
  const clipping_rect bounds = Bounds();
  shift(bounds.left, dx);
  shift(bounds.top, dy);
  shift(bounds.right, dx);
  shift(bounds.bottom, dy);
  if (!clamped) {
    for (clipping_rect& r : fRects)
      r = clipping_rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    return;
  }
  std::vector<clipping_rect> moved;
  moved.reserve(fRects.size());
  for (const clipping_rect& r : fRects)
    moved.push_back(clipping_rect{shift(r.left, dx), shift(r.top, dy), shift(r.right, dx),
                                  shift(r.bottom, dy)});
  // Parts pushed past the edge of the coordinate range are squashed onto it; build the
  // normalised form again from scratch.
  fRects.clear();
  for (const clipping_rect& r : moved) Include(r);
}

clipping_rect Region::Bounds() const {
  if (fRects.empty()) return clipping_rect{0, 0, -1, -1};
  clipping_rect b = fRects.front();
  for (const clipping_rect& r : fRects) {
    b.left = std::min(b.left, r.left);
    b.right = std::max(b.right, r.right);
  }
  b.top = fRects.front().top;
  b.bottom = fRects.back().bottom;
  return b;
}

clipping_rect Region::RectAt(int32 index) const {
  if (index < 0 || index >= CountRects()) return clipping_rect{0, 0, -1, -1};
  return fRects[size_t(index)];
}

bool Region::Contains(int32 x, int32 y) const {
  for (const clipping_rect& r : fRects) {
    if (r.top > y) break;
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return true;
  }
  return false;
}

bool Region::Intersects(clipping_rect rect) const {
  if (!is_valid(rect)) return false;
  for (const clipping_rect& r : fRects)
    if (std::max(r.left, rect.left) <= std::min(r.right, rect.right) &&
        std::max(r.top, rect.top) <= std::min(r.bottom, rect.bottom))
      return true;
  return false;
}

int64 Region::Area() const {
  // Saturates: the whole 32-bit plane holds 2^64 pixels.
  __int128 area = 0;
  for (const clipping_rect& r : fRects)
    area += __int128(int64(r.right) - r.left + 1) * (int64(r.bottom) - r.top + 1);
  return area > INT64_MAX ? INT64_MAX : int64(area);
}

bool Region::operator==(const Region& other) const {
  if (fRects.size() != other.fRects.size()) return false;
  for (size_t i = 0; i < fRects.size(); ++i) {
    const clipping_rect &a = fRects[i], &b = other.fRects[i];
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
      return false;
  }
  return true;
}

}  // namespace fk::gfx
