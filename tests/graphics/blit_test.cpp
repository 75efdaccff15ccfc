// Blits, fills and conversions: pixel formats, clipping against every boundary, scaling.
#include "graphics/blit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/palette.h"
#include "graphics/pixel.h"
#include "guarded_surface.h"

using fk::gfx::Palette;
using fk::gfx::Surface;

namespace {

// The formats the looping tests run through. B_GRAY1 and B_RGB32_BIG stay out because pack_color
// gives 0 for them, so there would be no pixel value to compare.
constexpr color_space kSpaces[] = {B_RGB32, B_RGBA32, B_RGB24, B_RGB16,
                                   B_RGB15, B_RGBA15, B_CMAP8, B_GRAY8};

// A source of exactly its own size on the heap, so that a read outside it is caught by
// the address sanitizer.
struct ExactSurface {
  // Owns the pixels that surface.bits points into, so the struct must outlive any copy made of
  // surface. The palette is only pointed to and must outlive both.
  std::unique_ptr<uint8[]> memory;
  Surface surface;
  ExactSurface(int32 width, int32 height, color_space space, std::mt19937& rng,
               const Palette* palette = nullptr) {
    // Rows carry no padding, so the last pixel of the last row ends exactly where the allocation
    // ends. A 4x4 B_RGB32 source has 16-byte rows and 64 bytes in all.
    const int32 row = width * fk::gfx::bytes_per_pixel(space);
    memory.reset(new uint8[size_t(row) * size_t(height)]);
    // One draw per byte, in address order: the same seed and size always give the same bytes.
    // InvalidSurfacesAreIgnored rebuilds its expected contents this way.
    for (int32 i = 0; i < row * height; ++i) memory[size_t(i)] = uint8(rng());
    surface = Surface{memory.get(), row, width, height, space, palette};
  }
};

// What a destination pixel reads back as once the colour has been stored in it.
rgb_color stored_as(color_space space, const Palette* palette, rgb_color c) {
  // Four bytes hold one pixel of the widest format used here. Going through write_pixel and
  // read_pixel applies the format's own losses to the expectation: B_RGB32 given alpha 0 comes
  // back with alpha 255.
  uint8 pixel[4] = {0, 0, 0, 0};
  Surface one{pixel, 4, 1, 1, space, palette};
  fk::gfx::write_pixel(one, 0, 0, c);
  return fk::gfx::read_pixel(one, 0, 0);
}

// All four edges are inclusive, and an inverted rectangle contains no point. The coordinates are
// 64-bit so callers need not narrow them first.
bool in_rect(const clipping_rect& r, int64 x, int64 y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Inclusive edges need the + 1: 0 to 9 is 10 pixels. The sum is done in 64 bits because INT32_MIN
// to INT32_MAX spans 2^32 pixels, which no 32-bit type holds. Inverted rectangles count as 0.
int64 w_of(const clipping_rect& r) { return r.right < r.left ? 0 : int64(r.right) - r.left + 1; }
int64 h_of(const clipping_rect& r) { return r.bottom < r.top ? 0 : int64(r.bottom) - r.top + 1; }

// The source pixel a destination pixel shows, by the nearest-neighbour rule; false when
// the pixel is not drawn at all.
bool source_of(const clipping_rect& src_rect, const clipping_rect& dst_rect, int64 x, int64 y,
               int64* sx, int64* sy) {
  const int64 sw = w_of(src_rect), sh = h_of(src_rect), dw = w_of(dst_rect), dh = h_of(dst_rect);
  // Rejecting empty rectangles here keeps the divisions below from dividing by zero, and the
  // in_rect test keeps the offsets non-negative, so truncation equals floor. Offset and size can
  // each approach 2^32, hence the 128-bit product. With source 0..2 and destination 0..6, x = 3
  // gives 3 * 3 / 7 = 1 and x = 5 gives 15 / 7 = 2.
  if (!sw || !sh || !dw || !dh || !in_rect(dst_rect, x, y)) return false;
  *sx = src_rect.left + int64(__int128(x - dst_rect.left) * sw / dw);
  *sy = src_rect.top + int64(__int128(y - dst_rect.top) * sh / dh);
  // True says only that the destination rectangle covers the pixel. The source position may still
  // lie outside the source surface, which the caller has to test.
  return true;
}

// Checks every destination pixel against the rule: drawn pixels show their source
// pixel converted; all others keep their old bytes; the guards are intact.
void expect_blit_result(const Surface& src, const GuardedSurface& dst,
                        const std::vector<uint8>& before, clipping_rect src_rect,
                        clipping_rect dst_rect, const std::vector<clipping_rect>& clips) {
  // A failed ASSERT returns from this helper alone, not from the test, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop at the first bad case.
  ASSERT_TRUE(dst.GuardsIntact());
  const Surface& d = dst.surface();
  const int32 bytes = fk::gfx::bytes_per_pixel(d.space);
  for (int32 y = 0; y < d.height; ++y)
    for (int32 x = 0; x < d.width; ++x) {
      bool clipped_in = false;
      // The clips act as a union, so a pixel under two of them is simply drawn. With an empty list
      // this stays false and every pixel must be untouched.
      for (const clipping_rect& c : clips) clipped_in = clipped_in || in_rect(c, x, y);
      int64 sx = 0, sy = 0;
      // The order matters: sx and sy are set only when source_of returns true, and they are
      // bounds-checked as 64-bit values before being narrowed or used as an offset below. Neither
      // rectangle is trimmed to its surface first, since that would change the scale ratio.
      const bool drawn = clipped_in && source_of(src_rect, dst_rect, x, y, &sx, &sy) && sx >= 0 &&
                         sy >= 0 && sx < src.width && sy < src.height;
      if (!drawn) {
        // Stored bytes are compared rather than colours, because a changed byte may not show in
        // the colour: spaces without alpha read 255 whatever their spare bits hold.
        ASSERT_EQ(dst.Raw(x, y), GuardedSurface::RawIn(before, d.width, bytes, x, y))
            << "pixel " << x << "," << y << " was touched";
        continue;
      }
      // Palettes are compared by address here. Two CMAP8 surfaces with different palette pointers
      // fall through to the comparison by colour.
      if (src.space == d.space && src.palette == d.palette) {
        // Same format: the bytes are copied.
        uint32 raw = 0;
        // Only the pixel's own bytes are copied. Since raw starts at 0, formats narrower than four
        // bytes leave the rest zero instead of random.
        std::memcpy(&raw, src.bits + sy * src.bytes_per_row + sx * bytes, size_t(bytes));
        ASSERT_EQ(dst.Raw(x, y), raw) << "pixel " << x << "," << y << " from " << sx << "," << sy;
        continue;
      }
      // The source colour is passed through the destination format before comparing, so precision
      // lost in a narrower format is expected and not reported as an error.
      const rgb_color want =
          stored_as(d.space, d.palette, fk::gfx::read_pixel(src, int32(sx), int32(sy)));
      const rgb_color got = fk::gfx::read_pixel(d, x, y);
      ASSERT_EQ(got, want) << "pixel " << x << "," << y << " from " << sx << "," << sy;
    }
}

// The top-left corner falls in lo..hi on both axes. The braces fix the evaluation order, left
// before top, so a seed gives the same rectangles on every compiler.
clipping_rect random_rect(std::mt19937& rng, int32 lo, int32 hi) {
  std::uniform_int_distribution<int32> c(lo, hi);
  clipping_rect r{c(rng), c(rng), 0, 0};
  // The value is added to an inclusive edge, so sides are 0 to 25 pixels long. A draw of -1 gives
  // right = left - 1, an empty rectangle, which the blits must also accept.
  std::uniform_int_distribution<int32> size(-1, 24);
  r.right = r.left + size(rng);
  r.bottom = r.top + size(rng);
  return r;
}

}  // namespace

TEST(PixelTest, PackedValues) {
  struct Case {
    color_space space;
    rgb_color color;
    uint32 value;
  };
  // The values show the bit layouts. For B_RGB16, 128 grey is 16 << 11 | 32 << 5 | 16 = 0x8410.
  // B_RGB15 sets its top bit whatever the alpha, while B_RGBA15 sets it for alpha 128 and clears
  // it for 127. In the colour cube one step is 51, so {51, 102, 153} is r 1, g 2, b 3. The three
  // grey weights 77, 149 and 29 add up to 255, so white stays 255.
  const Case cases[] = {
      {B_RGB32, {255, 0, 0, 0}, 0xffff0000u},  // padding byte written as 255
      {B_RGB32, {1, 2, 3, 255}, 0xff010203u},
      {B_RGBA32, {1, 2, 3, 4}, 0x04010203u},
      {B_RGB24, {1, 2, 3, 255}, 0x010203u},    // bytes B, G, R
      {B_RGB16, {255, 0, 0, 255}, 0xf800u},
      {B_RGB16, {0, 255, 0, 255}, 0x07e0u},
      {B_RGB16, {0, 0, 255, 255}, 0x001fu},
      {B_RGB16, {128, 128, 128, 255}, 0x8410u},
      {B_RGB15, {255, 0, 0, 255}, 0xfc00u},
      {B_RGB15, {0, 0, 255, 0}, 0x801fu},
      {B_RGBA15, {255, 0, 0, 0}, 0x7c00u},
      {B_RGBA15, {255, 0, 0, 128}, 0xfc00u},
      {B_RGBA15, {0, 255, 0, 127}, 0x03e0u},
      {B_CMAP8, {0, 0, 0, 255}, 0},
      {B_CMAP8, {255, 0, 0, 255}, 180},        // cube index 36 r + 6 g + b
      {B_CMAP8, {255, 255, 255, 255}, 215},
      {B_CMAP8, {51, 102, 153, 255}, 36 + 12 + 3},
      {B_GRAY8, {255, 255, 255, 255}, 255},
      {B_GRAY8, {255, 0, 0, 255}, 77},
      {B_GRAY8, {0, 255, 0, 255}, 149},
      {B_GRAY8, {0, 0, 255, 255}, 29},
      {B_GRAY1, {255, 255, 255, 255}, 0},      // unsupported spaces pack to 0
      {B_RGB32_BIG, {255, 255, 255, 255}, 0},
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT, so the trace is what tells which row failed.
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << c.space << " value 0x" << c.value);
    EXPECT_EQ(fk::gfx::pack_color(c.space, c.color, nullptr), c.value);
  }
}

// Colours a format holds exactly come back unchanged; spaces without alpha read 255.
TEST(PixelTest, RepresentableColoursRoundTrip) {
  struct Case {
    color_space space;
    rgb_color color;
  };
  // The channels are chosen to survive the narrowing. 0x84 keeps five bits, 16, which widen to 16
  // << 3 | 16 >> 2 = 0x84; 0x82 keeps six bits, 32, which widen to 32 << 2 | 32 >> 4 = 0x82. The
  // CMAP8 colour uses multiples of 51, so it lies on the colour cube.
  const Case cases[] = {
      {B_RGB32, {12, 34, 56, 255}},     {B_RGBA32, {12, 34, 56, 78}},
      {B_RGB24, {200, 100, 50, 255}},   {B_RGB16, {0x84, 0x82, 0x84, 255}},
      {B_RGB15, {0x84, 0x84, 0x84, 255}}, {B_RGBA15, {0xff, 0x00, 0x84, 0}},
      {B_RGBA15, {0x08, 0x00, 0x84, 255}}, {B_CMAP8, {153, 204, 0, 255}},
      {B_GRAY8, {77, 77, 77, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << c.space);
    const uint32 v = fk::gfx::pack_color(c.space, c.color, nullptr);
    EXPECT_EQ(fk::gfx::unpack_color(c.space, v, nullptr), c.color);
  }
  // The alpha given is 0, so a result of 255 can only come from the format and not from the input.
  rgb_color opaque_red{255, 0, 0, 0};
  EXPECT_EQ(stored_as(B_RGB32, nullptr, opaque_red).alpha, 255);
  EXPECT_EQ(stored_as(B_RGB16, nullptr, opaque_red).alpha, 255);
  EXPECT_EQ(stored_as(B_CMAP8, nullptr, opaque_red).alpha, 255);
}

// Every 16-bit value decodes to its channels widened by bit replication (so 0 stays 0
// and the maximum becomes 255), through the fast table path of a blit as well.
TEST(PixelTest, SixteenBitValuesExpandByBitReplication) {
  // The top bits are repeated in the freed low bits: 31 becomes 248 | 7 = 255 and 16 becomes 128 |
  // 4 = 132. A plain shift would stop at 248.
  auto widen5 = [](uint32 v) { return uint8((v << 3) | (v >> 2)); };
  auto widen6 = [](uint32 v) { return uint8((v << 2) | (v >> 4)); };
  std::vector<uint16> all(65536);
  for (uint32 v = 0; v < 65536; ++v) all[v] = uint16(v);
  for (color_space space : {B_RGB16, B_RGB15, B_RGBA15}) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << space);
    // The 65536 values are viewed as a 256x256 image, which puts value v at x = v % 256, y = v /
    // 256. The cast takes 16-bit pixels to be stored in the host's byte order.
    Surface src{reinterpret_cast<uint8*>(all.data()), 256 * 2, 256, 256, space, nullptr};
    std::vector<uint8> out(65536 * 4);
    // B_RGBA32 keeps all eight bits of each channel and the alpha, so the blit loses nothing and
    // B_RGBA15's single alpha bit stays visible.
    Surface dst{out.data(), 256 * 4, 256, 256, B_RGBA32, nullptr};
    fk::gfx::blit(src, {0, 0, 255, 255}, dst, {0, 0, 255, 255});
    for (uint32 v = 0; v < 65536; ++v) {
      rgb_color want;
      // B_RGB16 splits 5-6-5 and has no alpha. The other two split 1-5-5-5, where the top bit is
      // alpha for B_RGBA15 (0 or 255) and is ignored for B_RGB15.
      if (space == B_RGB16)
        want = {widen5(v >> 11), widen6((v >> 5) & 63), widen5(v & 31), 255};
      else
        want = {widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31),
                uint8(space == B_RGB15 || (v & 0x8000) ? 255 : 0)};
      // The single-value decoder and the blit are checked against the same expectation, so they
      // cannot drift apart.
      ASSERT_EQ(fk::gfx::unpack_color(space, v, nullptr), want) << v;
      ASSERT_EQ(fk::gfx::read_pixel(dst, int32(v % 256), int32(v / 256)), want) << v;
    }
  }
}

TEST(PixelTest, PixelAccessOutsideTheSurfaceDoesNothing) {
  GuardedSurface g(4, 3, B_RGB32);
  // One step past each edge of the 4x3 surface, where 4 and 3 are the first coordinates outside,
  // then the ends of the 32-bit range, where an offset computed before the bounds check would
  // overflow.
  const int32 points[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT32_MIN, INT32_MAX}};
  for (const auto& p : points) {
    fk::gfx::write_pixel(g.surface(), p[0], p[1], rgb_color{1, 2, 3, 4});
    EXPECT_EQ(fk::gfx::read_pixel(g.surface(), p[0], p[1]), (rgb_color{0, 0, 0, 0}));
  }
  EXPECT_TRUE(g.GuardsIntact());
  // Relies on a new GuardedSurface starting out all zero: 12 pixels of 4 bytes.
  EXPECT_EQ(g.Snapshot(), std::vector<uint8>(4 * 3 * 4, 0));
}

TEST(PaletteTest, InverseMapFindsTheNearestEntry) {
  auto expand5 = [](int32 v) { return (v << 3) | (v >> 2); };
  // Compares IndexFor with a brute-force search over the palette.
  auto check = [&](const Palette& p, std::mt19937& rng) {
    for (int32 n = 0; n < 3000; ++n) {
      const rgb_color c{uint8(rng()), uint8(rng()), uint8(rng()), 255};
      // The map sees only five bits per channel, so the nearest entry is measured from the reduced
      // colour, not from c. A red of 200 becomes 25, then 206. Measuring from 200 could prefer
      // another entry and fail a correct map.
      const int32 r = expand5(c.red >> 3), g = expand5(c.green >> 3), b = expand5(c.blue >> 3);
      auto dist = [&](int32 i) {
        const rgb_color& e = p.ColorAt(uint8(i));
        return (e.red - r) * (e.red - r) + (e.green - g) * (e.green - g) + (e.blue - b) * (e.blue - b);
      };
      int32 best = INT32_MAX;
      // Entry 255 is left out of the search because it is the transparent index, which IndexFor
      // must not return for an opaque colour.
      for (int32 i = 0; i < 255; ++i) best = std::min(best, dist(i));
      const uint8 index = p.IndexFor(c);
      ASSERT_NE(index, B_TRANSPARENT_8_BIT);
      // Distances are compared instead of indices, since two entries can be equally near and
      // either is a right answer.
      ASSERT_EQ(dist(index), best) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
    }
  };
  std::mt19937 rng(3);
  check(fk::gfx::default_palette(), rng);

  // Every entry of the system palette maps to itself or to a colour within the 5-bit
  // quantisation of the map.
  const Palette& system = fk::gfx::default_palette();
  for (int32 i = 0; i < 255; ++i) {
    const rgb_color want = system.ColorAt(uint8(i));
    const rgb_color got = system.ColorAt(system.IndexFor(want));
    // Allows 8 levels for each of the three channels, 24 in total.
    EXPECT_LE(std::abs(got.red - want.red) + std::abs(got.green - want.green) +
                  std::abs(got.blue - want.blue), 3 * 8) << "entry " << i;
  }
  EXPECT_EQ(system.ColorAt(B_TRANSPARENT_8_BIT).red, B_TRANSPARENT_COLOR.red);

  // A palette of random colours, set in two calls (one clamped at the end).
  Palette random;
  rgb_color colours[256];
  for (rgb_color& c : colours) c = rgb_color{uint8(rng()), uint8(rng()), uint8(rng()), 0};
  random.SetColors(0, 200, colours);
  // Only 56 entries remain from index 200, and only 56 colours remain in the array. Without
  // clamping the count of 500, the call would run past the end of both.
  random.SetColors(200, 500, colours + 200);
  for (int32 i = 0; i < 256; ++i) {
    EXPECT_EQ(random.ColorAt(uint8(i)).red, colours[i].red);
    // The colours were passed in with alpha 0; the palette stores its entries as opaque.
    EXPECT_EQ(random.ColorAt(uint8(i)).alpha, 255);
  }
  // Passes only if the inverse map follows the colours set above and not the ones the palette was
  // constructed with.
  check(random, rng);
  random.SetColors(-10, 5, colours);  // wholly before the table: nothing changes
  random.SetColors(256, 5, colours);
  random.SetColors(0, 5, nullptr);
  EXPECT_EQ(random.ColorAt(0).red, colours[0].red);
}

// Every pair of formats, over rows longer than the converter's internal chunk, must
// agree with converting pixel by pixel.
TEST(BlitTest, ConvertsBetweenEveryPairOfFormats) {
  std::mt19937 rng(11);
  Palette custom;
  rgb_color colours[256];
  for (rgb_color& c : colours) c = rgb_color{uint8(rng()), uint8(rng()), uint8(rng()), 255};
  custom.SetColors(0, 256, colours);
  for (color_space from : kSpaces)
    for (color_space to : kSpaces) {
      SCOPED_TRACE(testing::Message() << std::hex << "0x" << from << " -> 0x" << to);
      const int32 w = 300, h = 3;
      // The custom palette is given to the source alone, so the CMAP8 to CMAP8 pair has to remap
      // through colours as well and does not become a plain index copy.
      ExactSurface src(w, h, from, rng, from == B_CMAP8 ? &custom : nullptr);
      GuardedSurface dst(w, h, to);
      dst.Randomise(rng);
      const std::vector<uint8> before = dst.Snapshot();
      const clipping_rect all{0, 0, w - 1, h - 1};
      // Leaving out the clip list means no clipping, which the checker is told as one clip
      // covering everything. An explicit list of length 0 is different and draws nothing.
      fk::gfx::blit(src.surface, all, dst.surface(), all);
      ASSERT_NO_FATAL_FAILURE(expect_blit_result(src.surface, dst, before, all, all, {all}));
    }
}

TEST(BlitTest, SameSpaceCopiesBytesExactly) {
  std::mt19937 rng(5);
  for (color_space space : kSpaces) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << space);
    // An odd width gives rows that are not a multiple of four bytes in the narrow formats: 37
    // B_RGB24 pixels take 111 bytes.
    ExactSurface src(37, 5, space, rng);
    GuardedSurface dst(37, 5, space);
    const clipping_rect all{0, 0, 36, 4};
    fk::gfx::blit(src.surface, all, dst.surface(), all);
    // The source rows are unpadded, so the whole buffer can be compared with the snapshot at once.
    EXPECT_EQ(dst.Snapshot(),
              std::vector<uint8>(src.memory.get(), src.memory.get() + src.surface.bytes_per_row * 5));
    EXPECT_TRUE(dst.GuardsIntact());
  }
}

// CMAP8 to CMAP8 with different palettes goes through the colours, not the indices.
TEST(BlitTest, IndexedToIndexedRemapsThroughPalettes) {
  Palette reversed;
  rgb_color colours[256];
  for (int32 i = 0; i < 256; ++i) colours[i] = fk::gfx::default_palette().ColorAt(uint8(255 - i));
  reversed.SetColors(0, 256, colours);
  // Reversed indices of black, blue, red and white: colours the 5-5-5 map finds exactly.
  uint8 src_px[4] = {255, 255 - 5, 255 - 180, 255 - 215};
  uint8 dst_px[4] = {};
  Surface src{src_px, 4, 4, 1, B_CMAP8, &reversed};
  Surface dst{dst_px, 4, 4, 1, B_CMAP8, nullptr};
  // Blue has index 250 in the reversed palette and 5 in the system one, so copying indices would
  // leave 250 and show the wrong colour.
  fk::gfx::blit(src, {0, 0, 3, 0}, dst, {0, 0, 3, 0});
  for (int32 i = 0; i < 4; ++i)
    EXPECT_EQ(fk::gfx::default_palette().ColorAt(dst_px[i]), reversed.ColorAt(src_px[i]));
  // The same palette (by value) copies indices, even index 255.
  Palette copy = fk::gfx::default_palette();
  // The copy has equal contents at another address, so comparing pointers alone would send this
  // through the colour map. Index 255 exposes that, as the map does not return it.
  uint8 magic[2] = {255, 7};
  Surface msrc{magic, 2, 2, 1, B_CMAP8, &copy};
  fk::gfx::blit(msrc, {0, 0, 1, 0}, dst, {0, 0, 1, 0});
  EXPECT_EQ(dst_px[0], 255);
  EXPECT_EQ(dst_px[1], 7);
}

// Random source and destination rectangles, clip lists and format pairs, all partly
// outside everything; the result must follow the nearest-neighbour rule exactly and
// nothing outside the destination may change.
TEST(BlitTest, RandomClippingAndScalingStaysInside) {
  struct Pair {
    color_space from, to;
  };
  // The first pair shares a format and takes the byte copy; the others convert between indexed,
  // grey, 16-bit, 24-bit and 32-bit pixels.
  const Pair pairs[] = {{B_RGB32, B_RGB32}, {B_CMAP8, B_RGB16}, {B_RGB24, B_RGBA32},
                        {B_RGB16, B_CMAP8}, {B_GRAY8, B_RGB15}, {B_RGBA15, B_RGB24}};
  std::mt19937 rng(99);
  for (const Pair& p : pairs) {
    for (int32 round = 0; round < 120; ++round) {
      SCOPED_TRACE(testing::Message() << std::hex << "0x" << p.from << " -> 0x" << p.to
                                      << std::dec << " round " << round);
      ExactSurface src(13, 11, p.from, rng);
      GuardedSurface dst(17, 15, p.to);
      dst.Randomise(rng);
      const std::vector<uint8> before = dst.Snapshot();
      const clipping_rect src_rect = random_rect(rng, -10, 20);
      clipping_rect dst_rect = random_rect(rng, -10, 22);
      // Random sizes seldom agree, so every third round gives the destination the source's size to
      // exercise the unscaled case. An empty source then makes an empty destination.
      if (round % 3 == 0) dst_rect = {dst_rect.left, dst_rect.top,
                                      dst_rect.left + src_rect.right - src_rect.left,
                                      dst_rect.top + src_rect.bottom - src_rect.top};
      std::vector<clipping_rect> clips;
      // Zero to three clips, which may overlap, be empty or lie outside the surface. The count is
      // drawn once, in the loop's initialiser, so the number of rounds is fixed.
      for (int32 i = 0, n = int32(rng() % 4); i < n; ++i) clips.push_back(random_rect(rng, -8, 20));
      fk::gfx::blit(src.surface, src_rect, dst.surface(), dst_rect, clips.data(), int32(clips.size()));
      ASSERT_NO_FATAL_FAILURE(expect_blit_result(src.surface, dst, before, src_rect, dst_rect, clips));
    }
  }
}

// Coordinates at the ends of the 32-bit range, inverted rectangles, empty clip lists.
TEST(BlitTest, ExtremeAndDegenerateRectangles) {
  struct Case {
    const char* name;
    clipping_rect src_rect, dst_rect;
    std::vector<clipping_rect> clips;
  };
  const clipping_rect everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // Several of these still draw something. In "huge downscale" 2^32 source columns shrink to two:
  // column 0 maps to INT32_MIN and stays untouched, while column 1 maps to INT32_MIN + 2^31 = 0
  // and is drawn. In "huge upscale" x = 0 maps to 4000000000 / 4000000001 = 0 and x = 1 to
  // 4000000002 / 4000000001 = 1. Arithmetic in 32 bits would get both wrong.
  const std::vector<Case> cases = {
      {"whole range source onto small dest", everything, {0, 0, 9, 9}, {everything}},
      {"small source onto whole range dest", {0, 0, 12, 10}, everything, {everything}},
      {"both whole range", everything, everything, {everything}},
      {"far negative offset", {0, 0, 12, 10}, {INT32_MIN, INT32_MIN, INT32_MIN + 12, INT32_MIN + 10}, {everything}},
      {"source far right", {INT32_MAX - 3, 0, INT32_MAX, 3}, {0, 0, 3, 3}, {everything}},
      {"dest ends at max", {0, 0, 12, 10}, {INT32_MAX - 12, INT32_MAX - 10, INT32_MAX, INT32_MAX}, {everything}},
      {"huge downscale", {INT32_MIN, 0, INT32_MAX, 10}, {0, 0, 1, 10}, {everything}},
      {"huge upscale", {0, 0, 1, 1}, {-2000000000, -2000000000, 2000000000, 2000000000}, {everything}},
      {"inverted source", {5, 5, 4, 9}, {0, 0, 9, 9}, {everything}},
      {"inverted dest", {0, 0, 9, 9}, {9, 0, 0, 9}, {everything}},
      {"inverted clip", {0, 0, 9, 9}, {0, 0, 9, 9}, {{5, 5, 4, 4}}},
      {"no clips", {0, 0, 9, 9}, {0, 0, 9, 9}, {}},
      {"clip outside", {0, 0, 9, 9}, {0, 0, 9, 9}, {{100, 100, 200, 200}, {-50, -50, -1, -1}}},
      {"overlapping clips", {0, 0, 12, 10}, {2, 2, 14, 12}, {{0, 0, 8, 8}, {4, 4, 16, 14}}},
  };
  std::mt19937 rng(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactSurface src(13, 11, B_RGB16, rng);
    GuardedSurface dst(17, 15, B_RGB32);
    dst.Randomise(rng);
    const std::vector<uint8> before = dst.Snapshot();
    fk::gfx::blit(src.surface, c.src_rect, dst.surface(), c.dst_rect, c.clips.data(),
                  int32(c.clips.size()));
    ASSERT_NO_FATAL_FAILURE(expect_blit_result(src.surface, dst, before, c.src_rect, c.dst_rect, c.clips));
  }
  // A NULL clip list with a count draws nothing.
  ExactSurface src(4, 4, B_RGB32, rng);
  GuardedSurface dst(4, 4, B_RGB32);
  fk::gfx::blit(src.surface, {0, 0, 3, 3}, dst.surface(), {0, 0, 3, 3}, nullptr, 3);
  EXPECT_EQ(dst.Snapshot(), std::vector<uint8>(64, 0));
}

TEST(BlitTest, InvalidSurfacesAreIgnored) {
  std::mt19937 rng(2);
  ExactSurface good(4, 4, B_RGB32, rng);
  GuardedSurface dst(4, 4, B_RGB32);
  const clipping_rect r{0, 0, 3, 3};
  // Each variant copies only the description and, apart from no_bits, still points at good's
  // pixels. A write through any of those would show up in good.memory at the end.
  Surface bad_space = good.surface;
  bad_space.space = B_GRAY1;
  Surface no_bits = good.surface;
  no_bits.bits = nullptr;
  Surface short_rows = good.surface;
  // One byte less than the 16 that four B_RGB32 pixels need.
  short_rows.bytes_per_row = 15;
  Surface negative = good.surface;
  negative.width = -4;
  // Each broken surface is tried as blit source, as blit destination and as fill target, because
  // each role needs its own check.
  for (const Surface* s : {&bad_space, &no_bits, &short_rows, &negative}) {
    fk::gfx::blit(*s, r, dst.surface(), r);
    fk::gfx::blit(dst.surface(), r, *s, r);
    fk::gfx::fill_rect(*s, r, rgb_color{1, 2, 3, 4});
  }
  EXPECT_EQ(dst.Snapshot(), std::vector<uint8>(64, 0));
  // Rebuilds good's original bytes from a fresh generator with the same seed. This holds only
  // while good is the first thing to draw from rng. The generator sits behind make_unique because
  // the constructor needs an lvalue to bind to.
  EXPECT_TRUE(std::equal(good.memory.get(), good.memory.get() + 64,
                         ExactSurface(4, 4, B_RGB32, *std::make_unique<std::mt19937>(2)).memory.get()));
}

TEST(BlitTest, ScalesByWholeFactorsAndFractions) {
  // 2x2 source, each pixel a distinct grey level.
  uint8 src_px[4] = {10, 20, 30, 40};
  Surface src{src_px, 2, 2, 2, B_GRAY8, nullptr};
  // Up by 2: each source pixel becomes a 2x2 block.
  GuardedSurface up(4, 4, B_GRAY8);
  // Columns 0 to 3 map to k * 2 / 4 = 0, 0, 1, 1, and rows do the same.
  fk::gfx::blit(src, {0, 0, 1, 1}, up.surface(), {0, 0, 3, 3});
  const std::vector<uint8> want_up = {10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40};
  EXPECT_EQ(up.Snapshot(), want_up);
  // Down by 2 from a 4x4 picks the top-left pixel of each 2x2 block.
  uint8 big_px[16];
  for (int32 i = 0; i < 16; ++i) big_px[i] = uint8(i);
  Surface big{big_px, 4, 4, 4, B_GRAY8, nullptr};
  GuardedSurface down(2, 2, B_GRAY8);
  // Column and row k map to 2k, and the pixel at x, y holds y * 4 + x, which gives 0, 2, 8 and 10.
  fk::gfx::blit(big, {0, 0, 3, 3}, down.surface(), {0, 0, 1, 1});
  EXPECT_EQ(down.Snapshot(), (std::vector<uint8>{0, 2, 8, 10}));
  // 3 -> 7 along one row: source index floor(k * 3 / 7).
  uint8 row_px[3] = {1, 2, 3};
  Surface row{row_px, 3, 3, 1, B_GRAY8, nullptr};
  GuardedSurface wide(7, 1, B_GRAY8);
  fk::gfx::blit(row, {0, 0, 2, 0}, wide.surface(), {0, 0, 6, 0});
  EXPECT_EQ(wide.Snapshot(), (std::vector<uint8>{1, 1, 1, 2, 2, 3, 3}));
  EXPECT_TRUE(up.GuardsIntact() && down.GuardsIntact() && wide.GuardsIntact());
}

// A move inside one surface (a window dragged on the screen): every pixel must show the
// source as it was before the move began, whatever order the clip rectangles come in.
TEST(BlitTest, OverlappingMoveWithinOneSurface) {
  struct Case {
    const char* name;
    clipping_rect src_rect, dst_rect;
  };
  // The shifts run in opposite directions, so no single fixed copying order is right for both.
  // "right only" overlaps within each row, where a plain left-to-right copy would smear the first
  // pixel. "scaled" stretches 10 pixels to 18 over its own source.
  const Case cases[] = {
      {"down right", {0, 0, 14, 14}, {3, 2, 17, 16}},
      {"up left", {3, 2, 17, 16}, {0, 0, 14, 14}},
      {"right only", {0, 0, 15, 19}, {1, 0, 16, 19}},
      {"scaled", {0, 0, 9, 9}, {2, 2, 19, 19}},
  };
  for (const Case& c : cases) {
    for (color_space space : {B_RGB32, B_RGB24, B_CMAP8}) {
      SCOPED_TRACE(testing::Message() << c.name << " 0x" << std::hex << space);
      std::mt19937 rng(4);
      GuardedSurface s(20, 20, space);
      s.Randomise(rng);
      const std::vector<uint8> original = s.Snapshot();
      // An unchanged copy of the original as the reference source.
      std::vector<uint8> copy = original;
      const int32 bytes = fk::gfx::bytes_per_pixel(space);
      Surface reference{copy.data(), 20 * bytes, 20, 20, space, nullptr};
      // The clips cover the whole surface without overlapping, right part first. In "up left" the
      // first clip overwrites column 10, which the second then needs as the source of column 7, so
      // drawing clip by clip straight from the surface would give wrong pixels.
      const std::vector<clipping_rect> clips = {{10, 0, 19, 9}, {0, 0, 9, 9}, {0, 10, 19, 19}};
      fk::gfx::blit(s.surface(), c.src_rect, s.surface(), c.dst_rect, clips.data(), 3);
      // The original bytes serve twice: through reference as the source, and as the contents
      // expected wherever nothing was drawn.
      ASSERT_NO_FATAL_FAILURE(
          expect_blit_result(reference, s, original, c.src_rect, c.dst_rect, clips));
    }
  }
}

TEST(FillTest, FillsOnlyInsideRectClipsAndSurface) {
  std::mt19937 rng(8);
  const rgb_color colour{200, 100, 50, 255};
  for (color_space space : kSpaces) {
    for (int32 round = 0; round < 40; ++round) {
      SCOPED_TRACE(testing::Message() << std::hex << "0x" << space << std::dec << " round " << round);
      GuardedSurface dst(17, 15, space);
      dst.Randomise(rng);
      const std::vector<uint8> before = dst.Snapshot();
      // Round 0 uses the whole 32-bit range for both the rectangle and, below, the only clip, so
      // every pixel must be filled even though the width does not fit in 32 bits.
      const clipping_rect rect = round == 0 ? clipping_rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}
                                            : random_rect(rng, -10, 20);
      std::vector<clipping_rect> clips;
      for (int32 i = 0, n = int32(rng() % 4); i < n; ++i) clips.push_back(random_rect(rng, -8, 20));
      if (round == 0) clips = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
      fk::gfx::fill_rect(dst.surface(), rect, colour, clips.data(), int32(clips.size()));
      ASSERT_TRUE(dst.GuardsIntact());
      const int32 bytes = fk::gfx::bytes_per_pixel(space);
      // The fill colour as this format can hold it, since narrow formats do not return 200, 100,
      // 50 exactly.
      const rgb_color want = stored_as(space, nullptr, colour);
      for (int32 y = 0; y < 15; ++y)
        for (int32 x = 0; x < 17; ++x) {
          // The loops supply the surface bounds, and this adds the rectangle and the union of
          // clips. any_of is false for an empty list, so a fill with no clips must change nothing.
          bool in = in_rect(rect, x, y) && std::any_of(clips.begin(), clips.end(), [&](auto& c) {
                      return in_rect(c, x, y);
                    });
          if (in)
            ASSERT_EQ(fk::gfx::read_pixel(dst.surface(), x, y), want) << x << "," << y;
          else
            ASSERT_EQ(dst.Raw(x, y), GuardedSurface::RawIn(before, 17, bytes, x, y)) << x << "," << y;
        }
    }
  }
}

TEST(ConvertToRgbaTest, WritesRgbaRowsAndZeroesOutside) {
  Palette custom;
  rgb_color colours[2] = {{1, 2, 3, 0}, {250, 240, 230, 0}};
  // Only entries 0 and 1 are set, the two that cmap_px uses. Their alpha is 0, yet the output must
  // be 255.
  custom.SetColors(0, 2, colours);
  uint8 cmap_px[6] = {0, 1, 1, 0, 0, 1};
  Surface cmap{cmap_px, 3, 3, 2, B_CMAP8, &custom};
  // One pixel of margin on every side.
  std::vector<uint8> out(5 * 4 * 4, 0xee);
  // The rectangle is 5 pixels wide and 4 high, written as tightly packed rows of 20 bytes. The
  // 0xee filling tells a pixel that was zeroed from one that was skipped.
  fk::gfx::convert_to_rgba(cmap, {-1, -1, 3, 2}, out.data());
  for (int32 y = -1; y <= 2; ++y)
    for (int32 x = -1; x <= 3; ++x) {
      // Shifts by the margin: source pixel 0,0 lands at (1 * 5 + 1) * 4 = byte 24.
      const uint8* p = out.data() + ((y + 1) * 5 + (x + 1)) * 4;
      if (x < 0 || y < 0 || x > 2 || y > 1) {
        // Outside the surface all four bytes are zero, alpha included, so the margin is
        // transparent and not black.
        EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
        continue;
      }
      const rgb_color& c = colours[cmap_px[y * 3 + x]];
      EXPECT_EQ(p[0], c.red);
      EXPECT_EQ(p[1], c.green);
      EXPECT_EQ(p[2], c.blue);
      EXPECT_EQ(p[3], 255);
    }
  // 32-bit: the padding byte does not leak into alpha; RGBA keeps it.
  uint8 px[8] = {3, 2, 1, 0, 6, 5, 4, 7};
  uint8 rgba[8];
  Surface rgb32{px, 8, 2, 1, B_RGB32, nullptr};
  fk::gfx::convert_to_rgba(rgb32, {0, 0, 1, 0}, rgba);
  EXPECT_EQ(std::vector<uint8>(rgba, rgba + 8), (std::vector<uint8>{1, 2, 3, 255, 4, 5, 6, 255}));
  // The same bytes are read again under another format: the fourth bytes 0 and 7, replaced by 255
  // above, now come through as alpha.
  rgb32.space = B_RGBA32;
  fk::gfx::convert_to_rgba(rgb32, {0, 0, 1, 0}, rgba);
  EXPECT_EQ(std::vector<uint8>(rgba, rgba + 8), (std::vector<uint8>{1, 2, 3, 0, 4, 5, 6, 7}));
  // An invalid rectangle writes nothing.
  uint8 untouched[4] = {9, 9, 9, 9};
  // Right is less than left, so the rectangle holds no pixels.
  fk::gfx::convert_to_rgba(rgb32, {1, 0, 0, 0}, untouched);
  EXPECT_EQ(untouched[0], 9);
}
