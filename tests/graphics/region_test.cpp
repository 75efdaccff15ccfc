// Region set algebra checked against a brute-force pixel set on a small plane.
#include "graphics/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <random>
#include <vector>

using fk::gfx::Region;

namespace {

// The plane the oracle covers; random rectangles stick out of it on every side, so
// their clipped-away parts must not matter to anything inside.
constexpr int32 kMin = -6;
constexpr int32 kMax = 37;  // inclusive
constexpr int32 kSide = kMax - kMin + 1;

struct PixelSet {
  std::bitset<kSide * kSide> bits;
  bool has(int32 x, int32 y) const { return bits[size_t((y - kMin) * kSide + (x - kMin))]; }
  void set(int32 x, int32 y, bool v) { bits[size_t((y - kMin) * kSide + (x - kMin))] = v; }
};

clipping_rect random_rect(std::mt19937& rng) {
  // Mostly inside the plane, sometimes inverted or empty-width.
  std::uniform_int_distribution<int32> coord(kMin, kMax);
  std::uniform_int_distribution<int32> size(-2, 14);
  clipping_rect r;
  r.left = coord(rng);
  r.top = coord(rng);
  r.right = r.left + size(rng);
  r.bottom = r.top + size(rng);
  return r;
}

bool inside(const clipping_rect& r, int32 x, int32 y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Every structural promise of the normalised form.
void expect_normalised(const Region& region) {
  for (int32 i = 0; i < region.CountRects(); ++i) {
    const clipping_rect r = region.RectAt(i);
    ASSERT_LE(r.left, r.right);
    ASSERT_LE(r.top, r.bottom);
    if (i == 0) continue;
    const clipping_rect p = region.RectAt(i - 1);
    if (p.top == r.top) {
      // Same band: same height, left to right, not touching.
      ASSERT_EQ(p.bottom, r.bottom);
      ASSERT_LT(int64(p.right) + 1, int64(r.left));
    } else {
      // Next band: strictly below the previous one.
      ASSERT_GT(r.top, p.bottom);
    }
  }
  // Vertically adjacent bands must differ in their spans (else they would be merged).
  std::vector<std::pair<clipping_rect, std::vector<std::pair<int32, int32>>>> bands;
  for (int32 i = 0; i < region.CountRects(); ++i) {
    const clipping_rect r = region.RectAt(i);
    if (bands.empty() || bands.back().first.top != r.top) bands.push_back({r, {}});
    bands.back().second.push_back({r.left, r.right});
  }
  for (size_t i = 1; i < bands.size(); ++i) {
    if (int64(bands[i - 1].first.bottom) + 1 == bands[i].first.top) {
      ASSERT_NE(bands[i - 1].second, bands[i].second) << "unmerged bands at y=" << bands[i].first.top;
    }
  }
}

void expect_matches(const Region& region, const PixelSet& oracle) {
  int64 count = 0;
  for (int32 y = kMin; y <= kMax; ++y)
    for (int32 x = kMin; x <= kMax; ++x) {
      ASSERT_EQ(region.Contains(x, y), oracle.has(x, y)) << "pixel " << x << "," << y;
      count += oracle.has(x, y);
    }
  EXPECT_EQ(region.Area(), count);
  expect_normalised(region);
  if (count == 0) {
    EXPECT_TRUE(region.IsEmpty());
    const clipping_rect b = region.Bounds();
    EXPECT_TRUE(b.left == 0 && b.top == 0 && b.right == -1 && b.bottom == -1);
    return;
  }
  // Bounds is the tightest box.
  int32 l = kMax, t = kMax, r = kMin, b = kMin;
  for (int32 y = kMin; y <= kMax; ++y) {
    for (int32 x = kMin; x <= kMax; ++x) {
      if (!oracle.has(x, y)) continue;
      l = std::min(l, x);
      r = std::max(r, x);
      t = std::min(t, y);
      b = std::max(b, y);
    }
  }
  const clipping_rect bounds = region.Bounds();
  EXPECT_EQ(bounds.left, l);
  EXPECT_EQ(bounds.top, t);
  EXPECT_EQ(bounds.right, r);
  EXPECT_EQ(bounds.bottom, b);
}

// The same pixels built another way: one row-run at a time, bottom to top.
Region rebuilt_from(const PixelSet& oracle) {
  Region r;
  for (int32 y = kMax; y >= kMin; --y)
    for (int32 x = kMin; x <= kMax; ++x) {
      if (!oracle.has(x, y)) continue;
      int32 end = x;
      while (end + 1 <= kMax && oracle.has(end + 1, y)) ++end;
      r.Include(clipping_rect{x, y, end, y});
      x = end;
    }
  return r;
}

// A region of several rectangles, and its pixels inside the plane.
Region region_of_rects(const std::vector<clipping_rect>& rects, PixelSet& oracle) {
  Region r;
  for (const clipping_rect& c : rects) {
    r.Include(c);
    for (int32 y = kMin; y <= kMax; ++y)
      for (int32 x = kMin; x <= kMax; ++x)
        if (inside(c, x, y)) oracle.set(x, y, true);
  }
  return r;
}

}  // namespace

// Random sequences of every operation, with rectangles and with regions as operands.
TEST(RegionTest, RandomOperationsMatchPixelOracle) {
  std::mt19937 rng(20240611);
  for (int32 round = 0; round < 150; ++round) {
    Region region;
    PixelSet oracle;
    for (int32 step = 0; step < 12; ++step) {
      const int32 op = int32(rng() % 6);
      if (op < 3) {
        const clipping_rect c = random_rect(rng);
        for (int32 y = kMin; y <= kMax; ++y)
          for (int32 x = kMin; x <= kMax; ++x) {
            const bool in = inside(c, x, y);
            if (op == 0) oracle.set(x, y, oracle.has(x, y) || in);
            if (op == 1) oracle.set(x, y, oracle.has(x, y) && !in);
            if (op == 2) oracle.set(x, y, oracle.has(x, y) && in);
          }
        if (op == 0) region.Include(c);
        if (op == 1) region.Exclude(c);
        if (op == 2) region.IntersectWith(c);
      } else {
        std::vector<clipping_rect> rects;
        for (int32 i = 0, n = int32(rng() % 4) + 1; i < n; ++i) rects.push_back(random_rect(rng));
        PixelSet other;
        const Region operand = region_of_rects(rects, other);
        if (op == 3) { region.Include(operand); oracle.bits |= other.bits; }
        if (op == 4) { region.Exclude(operand); oracle.bits &= ~other.bits; }
        if (op == 5) { region.IntersectWith(operand); oracle.bits &= other.bits; }
      }
      // Random rectangles reach outside the plane; keep the comparison inside it.
      Region plane(clipping_rect{kMin, kMin, kMax, kMax});
      Region clipped = region;
      clipped.IntersectWith(plane);
      ASSERT_NO_FATAL_FAILURE(expect_matches(clipped, oracle)) << "round " << round << " step " << step;
      // The normalised form is unique: the same pixels built differently give the same list.
      const Region again = rebuilt_from(oracle);
      ASSERT_TRUE(again == clipped) << "round " << round << " step " << step;
      ASSERT_EQ(again.CountRects(), clipped.CountRects());
      region = clipped;
    }
  }
}

// What the server does: the visible part of each window is its frame minus every frame
// above it. Checked for random stackings against the oracle, and the visible parts of
// all windows must tile the union of the frames exactly once.
TEST(RegionTest, VisibleRegionsOfAStackTileTheUnion) {
  std::mt19937 rng(7);
  for (int32 round = 0; round < 100; ++round) {
    std::vector<clipping_rect> frames;
    for (int32 i = 0, n = int32(rng() % 6) + 1; i < n; ++i) frames.push_back(random_rect(rng));
    int64 visible_total = 0;
    Region all_visible;
    for (size_t i = 0; i < frames.size(); ++i) {  // frames[0] is the front window
      Region visible(frames[i]);
      for (size_t above = 0; above < i; ++above) visible.Exclude(frames[above]);
      for (int32 k = 0; k < visible.CountRects(); ++k) {
        const clipping_rect r = visible.RectAt(k);
        for (size_t above = 0; above < i; ++above) {
          const clipping_rect& f = frames[above];
          ASSERT_FALSE(std::max(r.left, f.left) <= std::min(r.right, f.right) &&
                       std::max(r.top, f.top) <= std::min(r.bottom, f.bottom));
        }
      }
      Region overlap = all_visible;
      overlap.IntersectWith(visible);
      ASSERT_TRUE(overlap.IsEmpty()) << "a pixel is visible in two windows";
      visible_total += visible.Area();
      all_visible.Include(visible);
    }
    Region union_of_frames;
    for (const clipping_rect& f : frames) union_of_frames.Include(f);
    EXPECT_TRUE(all_visible == union_of_frames);
    EXPECT_EQ(visible_total, union_of_frames.Area());
  }
}

TEST(RegionTest, EqualityIgnoresConstructionOrder) {
  // An L shape made of different pieces in different orders.
  Region a;
  a.Include(clipping_rect{0, 0, 9, 4});
  a.Include(clipping_rect{0, 5, 4, 9});
  Region b;
  b.Include(clipping_rect{0, 5, 4, 9});
  b.Include(clipping_rect{5, 0, 9, 4});
  b.Include(clipping_rect{0, 0, 4, 4});
  Region c(clipping_rect{0, 0, 9, 9});
  c.Exclude(clipping_rect{5, 5, 9, 9});
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(b == c);
  EXPECT_EQ(a.CountRects(), 2);  // bands: [0..4] one span, [5..9] one span
  Region d = c;
  d.Exclude(clipping_rect{0, 0, 0, 0});
  EXPECT_FALSE(c == d);
}

struct DegenerateCase {
  const char* name;
  clipping_rect rect;
};

TEST(RegionTest, InvalidRectanglesAreIgnoredOrEmpty) {
  const DegenerateCase cases[] = {
      {"inverted x", {5, 0, 4, 10}},
      {"inverted y", {0, 5, 10, 4}},
      {"inverted both", {10, 10, 0, 0}},
      {"extreme inverted", {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
  };
  for (const DegenerateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Region r(clipping_rect{0, 0, 9, 9});
    r.Include(c.rect);
    EXPECT_EQ(r.Area(), 100);
    r.Exclude(c.rect);
    EXPECT_EQ(r.Area(), 100);
    r.IntersectWith(c.rect);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_TRUE(Region(c.rect).IsEmpty());
  }
  Region r;
  EXPECT_EQ(r.RectAt(0).right, -1);
  EXPECT_EQ(r.RectAt(-1).right, -1);
}

TEST(RegionTest, ExtremeCoordinatesDoNotOverflow) {
  const clipping_rect everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  Region r(everything);
  EXPECT_EQ(r.Area(), INT64_MAX);  // 2^64 pixels saturate
  EXPECT_TRUE(r.Contains(INT32_MAX, INT32_MIN));
  r.Exclude(clipping_rect{INT32_MIN, INT32_MIN, INT32_MAX, -1});
  r.Exclude(clipping_rect{INT32_MIN, 1, INT32_MAX, INT32_MAX});
  // One row of 2^32 pixels left.
  EXPECT_EQ(r.Area(), int64(1) << 32);
  EXPECT_EQ(r.CountRects(), 1);
  r.Exclude(clipping_rect{0, 0, 0, 0});
  EXPECT_EQ(r.CountRects(), 2);
  EXPECT_EQ(r.RectAt(0).right, -1);
  EXPECT_EQ(r.RectAt(1).left, 1);
  EXPECT_EQ(r.RectAt(1).right, INT32_MAX);

  // Moving across the end of the coordinate range squashes onto the edge.
  Region s(clipping_rect{0, 0, 9, 9});
  s.OffsetBy(INT32_MAX - 4, 0);
  EXPECT_EQ(s.Bounds().left, INT32_MAX - 4);
  EXPECT_EQ(s.Bounds().right, INT32_MAX);
  EXPECT_EQ(s.CountRects(), 1);
  Region t(clipping_rect{0, 0, 3, 3});
  t.Include(clipping_rect{10, 10, 13, 13});
  t.OffsetBy(-5, 7);
  Region expected(clipping_rect{-5, 7, -2, 10});
  expected.Include(clipping_rect{5, 17, 8, 20});
  EXPECT_TRUE(t == expected);
}

TEST(RegionTest, SelfOperations) {
  Region r(clipping_rect{0, 0, 9, 9});
  r.Exclude(clipping_rect{3, 3, 5, 5});
  const Region copy = r;
  r.Include(r);
  EXPECT_TRUE(r == copy);
  r.IntersectWith(r);
  EXPECT_TRUE(r == copy);
  r.Exclude(r);
  EXPECT_TRUE(r.IsEmpty());
}

// Cutting a region to a rectangle can leave touching bands with the same spans; they
// must come out merged, as if the region had been built from the cut pixels.
TEST(RegionTest, IntersectingWithARectangleMergesBandsThatBecomeAlike) {
  struct Case {
    const char* what;
    std::vector<clipping_rect> rects;
    clipping_rect cut;
    std::vector<clipping_rect> expected;
  };
  const Case cases[] = {
      {"two bands become one", {{0, 0, 9, 4}, {0, 5, 19, 9}}, {0, 0, 9, 9}, {{0, 0, 9, 9}}},
      {"a chain of three", {{0, 0, 4, 2}, {0, 3, 8, 5}, {0, 6, 12, 8}}, {0, 0, 4, 8}, {{0, 0, 4, 8}}},
      {"a hole cut away", {{0, 0, 9, 2}, {0, 3, 2, 5}, {6, 3, 9, 5}, {0, 6, 9, 8}}, {6, 0, 9, 8},
       {{6, 0, 9, 8}}},
      {"a hole that stays", {{0, 0, 9, 2}, {0, 3, 2, 5}, {6, 3, 9, 5}, {0, 6, 9, 8}}, {1, 1, 8, 7},
       {{1, 1, 8, 2}, {1, 3, 2, 5}, {6, 3, 8, 5}, {1, 6, 8, 7}}},
      {"bands apart stay apart", {{0, 0, 4, 1}, {0, 5, 9, 6}}, {0, 0, 4, 9}, {{0, 0, 4, 1}, {0, 5, 4, 6}}},
      {"nothing left", {{0, 0, 4, 4}}, {10, 10, 12, 12}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Region region;
    for (const clipping_rect& r : c.rects) region.Include(r);
    Region by_region = region;
    region.IntersectWith(c.cut);
    by_region.IntersectWith(Region(c.cut));
    Region expected;
    for (const clipping_rect& r : c.expected) expected.Include(r);
    ASSERT_NO_FATAL_FAILURE(expect_normalised(region));
    EXPECT_TRUE(region == expected) << region.CountRects() << " rectangles";
    EXPECT_TRUE(by_region == expected);
  }
}
