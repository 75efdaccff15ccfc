// The demo's picture in every pixel format: what it writes, where, and that it is a
// picture worth looking at.
#include <gtest/gtest.h>

#include "pixel_decode.h"
#include "plasma.h"

#include <cstdlib>
#include <set>
#include <vector>

namespace {

using demo_test::channel_distance;
using demo_test::decode_pixel;

// A frame inside a larger block of memory: guard rows above and below, and padding at
// the end of each row, all filled with a marker that drawing must leave alone.
struct GuardedFrame {
  static constexpr uint8 kMarker = 0xA5;
  static constexpr int32 kGuardRows = 2;
  static constexpr int32 kPad = 13;
  std::vector<uint8> memory;
  Framework::Buffer buffer{};

  GuardedFrame(int32 width, int32 height, color_space space) {
    int32 bpr = width * demo_test::bytes_per_pixel(space) + kPad;
    memory.assign(size_t(bpr) * (height + 2 * kGuardRows), kMarker);
    buffer.height = height;
    buffer.width = width;
    buffer.space = space;
    buffer.bytes_per_row = bpr;
    buffer.bits = memory.data() + size_t(bpr) * kGuardRows;
  }
  const uint8* pixel(int32 x, int32 y) const {
    return static_cast<const uint8*>(buffer.bits) + size_t(y) * buffer.bytes_per_row +
           size_t(x) * demo_test::bytes_per_pixel(buffer.space);
  }
  // Bytes outside the frame's pixels that are no longer the marker.
  int64 touched_outside() const {
    int64 touched = 0;
    int32 row_bytes = buffer.width * demo_test::bytes_per_pixel(buffer.space);
    for (size_t i = 0; i < memory.size(); ++i) {
      int64 row = int64(i / buffer.bytes_per_row) - kGuardRows;
      int64 col = int64(i % buffer.bytes_per_row);
      bool inside = row >= 0 && row < buffer.height && col < row_bytes;
      if (!inside && memory[i] != kMarker) ++touched;
    }
    return touched;
  }
};

// A stand-in screen palette for indexed frames: a 6 x 6 x 6 cube.
rgb_color cube_color(uint8 index) {
  if (index >= 216) return {0, 0, 0, 255};
  return {uint8(index / 36 * 51), uint8(index / 6 % 6 * 51), uint8(index % 6 * 51), 255};
}
uint8 cube_index(rgb_color c) {
  auto level = [](uint8 v) { return (v + 25) / 51; };
  return uint8(level(c.red) * 36 + level(c.green) * 6 + level(c.blue));
}

struct SpaceCase {
  color_space space;
  int max_error;    // per channel, per pixel
  double max_mean;  // mean over the frame of the per-pixel error
};

// The frame's pixel against the picture's colour: exact in 24 and 32 bits, within a
// dither step in 15 and 16 bits, within the palette's reach in 8 bits.
const SpaceCase kSpaces[] = {
    {B_RGB32, 0, 0.0},       {B_RGBA32, 0, 0.0},     {B_RGB32_BIG, 0, 0.0},
    {B_RGBA32_BIG, 0, 0.0},  {B_RGB24, 0, 0.0},      {B_RGB24_BIG, 0, 0.0},
    {B_RGB16, 9, 4.5},       {B_RGB16_BIG, 9, 4.5},  {B_RGB15, 9, 4.5},
    {B_RGBA15, 9, 4.5},      {B_RGB15_BIG, 9, 4.5},  {B_RGBA15_BIG, 9, 4.5},
    {B_CMAP8, 60, 30.0},     {B_GRAY8, 0, 0.0},
};

TEST(DemoPlasma, EveryFormatHoldsThePictureAndStaysInsideTheFrame) {
  const int32 w = 97, h = 61, t = 12345;
  for (const SpaceCase& c : kSpaces) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << c.space);
    demo::Plasma plasma(cube_index);
    ASSERT_TRUE(demo::Plasma::supports(c.space));
    GuardedFrame frame(w, h, c.space);
    ASSERT_EQ(plasma.draw(frame.buffer, t), B_OK);
    EXPECT_EQ(frame.touched_outside(), 0);

    int worst = 0;
    double total = 0;
    for (int32 y = 0; y < h; ++y)
      for (int32 x = 0; x < w; ++x) {
        rgb_color want = plasma.color_at(w, h, x, y, t);
        if (c.space == B_GRAY8) {
          uint8 l = demo::Plasma::luminance(want);
          want = {l, l, l, 255};
        }
        int e = channel_distance(decode_pixel(c.space, frame.pixel(x, y), cube_color), want);
        worst = std::max(worst, e);
        total += e;
      }
    EXPECT_LE(worst, c.max_error);
    EXPECT_LE(total / (w * h), c.max_mean);
  }
}

TEST(DemoPlasma, AlphaSpacesAreOpaque) {
  for (color_space space : {B_RGBA32, B_RGBA32_BIG, B_RGBA15, B_RGBA15_BIG}) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << space);
    demo::Plasma plasma;
    GuardedFrame frame(8, 8, space);
    ASSERT_EQ(plasma.draw(frame.buffer, 0), B_OK);
    const uint8* p = frame.pixel(3, 5);
    switch (space) {
      case B_RGBA32: EXPECT_EQ(p[3], 0xff); break;
      case B_RGBA32_BIG: EXPECT_EQ(p[0], 0xff); break;
      case B_RGBA15: EXPECT_TRUE(p[1] & 0x80); break;
      default: EXPECT_TRUE(p[0] & 0x80); break;
    }
  }
}

TEST(DemoPlasma, RefusesWhatItCannotDrawAndWritesNothing) {
  struct Case {
    color_space space;
    bool with_indexer;
  };
  for (Case c : {Case{B_GRAY1, true}, Case{B_NO_COLOR_SPACE, true}, Case{color_space(0x1234), true},
                 Case{B_CMAP8, false}}) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << c.space);
    demo::Plasma plasma(c.with_indexer ? demo::PaletteIndexer(cube_index) : demo::PaletteIndexer());
    GuardedFrame frame(16, 4, c.space == B_CMAP8 ? B_CMAP8 : B_RGB32);
    frame.buffer.space = c.space;
    EXPECT_EQ(plasma.draw(frame.buffer, 0), B_BAD_VALUE);
    for (uint8 b : frame.memory) ASSERT_EQ(b, GuardedFrame::kMarker);
  }
}

TEST(DemoPlasma, TinyAndOddSizesDraw) {
  for (auto [w, h] : {std::pair{1, 1}, {1, 7}, {7, 1}, {2, 3}, {641, 479}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    for (color_space space : {B_RGB32, B_RGB16, B_CMAP8, B_RGB24}) {
      demo::Plasma plasma(cube_index);
      GuardedFrame frame(w, h, space);
      ASSERT_EQ(plasma.draw(frame.buffer, 777), B_OK);
      EXPECT_EQ(frame.touched_outside(), 0);
    }
  }
}

TEST(DemoPlasma, IsAColourfulPictureThatMoves) {
  const int32 w = 320, h = 240;
  demo::Plasma plasma;
  GuardedFrame a(w, h, B_RGB32), b(w, h, B_RGB32);
  ASSERT_EQ(plasma.draw(a.buffer, 1000), B_OK);
  ASSERT_EQ(plasma.draw(b.buffer, 1100), B_OK);
  std::set<uint32> colours;
  int64 changed = 0;
  for (int32 y = 0; y < h; ++y)
    for (int32 x = 0; x < w; ++x) {
      uint32 pa, pb;
      std::memcpy(&pa, a.pixel(x, y), 4);
      std::memcpy(&pb, b.pixel(x, y), 4);
      colours.insert(pa);
      changed += pa != pb;
    }
  EXPECT_GE(colours.size(), 128u);        // most of the 256 palette entries appear
  EXPECT_GT(changed, int64(w) * h / 2);   // a tenth of a second later, most pixels changed
}

TEST(DemoPlasma, SameTimeSamePicture) {
  // Redrawing a moment reproduces it exactly, whatever was drawn in between and at
  // whatever size: the screenshot of the last frame is a function of its time.
  demo::Plasma one, other;
  GuardedFrame a(200, 100, B_RGB16), b(200, 100, B_RGB16), scratch(33, 44, B_RGB16);
  ASSERT_EQ(one.draw(a.buffer, 4242), B_OK);
  ASSERT_EQ(other.draw(scratch.buffer, 17), B_OK);
  ASSERT_EQ(other.draw(b.buffer, 4242), B_OK);
  EXPECT_EQ(a.memory, b.memory);
}

TEST(DemoPlasma, LongRunningTimesStayInRange) {
  // Animation times up to the 32-bit limit (24 days in milliseconds).
  demo::Plasma plasma(cube_index);
  for (int32 t : {0, 1, 65535, 1 << 30, 0x7fffffff}) {
    GuardedFrame frame(50, 40, B_CMAP8);
    ASSERT_EQ(plasma.draw(frame.buffer, t), B_OK) << t;
    EXPECT_EQ(frame.touched_outside(), 0);
  }
}

}  // namespace
