// The interface kit's colour functions, pixel sizes, BRect and BBitmap.
#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// The spaces a bitmap can be created in. get_pixel_size_for knows more than these: the big-endian
// ones and B_GRAY1 have a size but are refused by BBitmap.
constexpr color_space kDrawable[] = {B_RGB32, B_RGBA32, B_RGB24, B_RGB16,
                                     B_RGB15, B_RGBA15, B_CMAP8, B_GRAY8};

}  // namespace

TEST(PixelSizeTest, KnownAndUnknownSpaces) {
  struct Case {
    color_space space;
    status_t status;
    // chunk is the bytes in the smallest whole unit, alignment the multiple in bytes that rows are
    // padded to, and pixels how many pixels one chunk holds. B_GRAY1 packs 8 pixels into a chunk
    // of 1 byte.
    size_t chunk, alignment, pixels;
  };
  const Case cases[] = {
      {B_RGB32, B_OK, 4, 4, 1},       {B_RGBA32, B_OK, 4, 4, 1},
      {B_RGB32_BIG, B_OK, 4, 4, 1},   {B_RGBA32_BIG, B_OK, 4, 4, 1},
      {B_RGB24, B_OK, 3, 4, 1},       {B_RGB24_BIG, B_OK, 3, 4, 1},
      {B_RGB16, B_OK, 2, 4, 1},       {B_RGB16_BIG, B_OK, 2, 4, 1},
      {B_RGB15, B_OK, 2, 4, 1},       {B_RGBA15, B_OK, 2, 4, 1},
      {B_RGB15_BIG, B_OK, 2, 4, 1},   {B_RGBA15_BIG, B_OK, 2, 4, 1},
      {B_CMAP8, B_OK, 1, 4, 1},       {B_GRAY8, B_OK, 1, 4, 1},
      {B_GRAY1, B_OK, 1, 4, 8},
      {B_NO_COLOR_SPACE, B_BAD_VALUE, 0, 1, 1},
      // Unknown values (kept inside the enumeration's range, which is all a caller can
      // legally pass).
      {color_space(0x0777), B_BAD_VALUE, 0, 1, 1},
      {color_space(0x3fff), B_BAD_VALUE, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << c.space);
    // The outputs start at 99, a value no case expects, so one that the call leaves unwritten is
    // noticed, on failure too.
    size_t chunk = 99, alignment = 99, pixels = 99;
    EXPECT_EQ(get_pixel_size_for(c.space, &chunk, &alignment, &pixels), c.status);
    EXPECT_EQ(chunk, c.chunk);
    EXPECT_EQ(alignment, c.alignment);
    EXPECT_EQ(pixels, c.pixels);
    // Callers divide by these two, so even an unknown space must give 1 and not 0.
    EXPECT_NE(alignment, 0u);
    EXPECT_NE(pixels, 0u);
  }
  // NULL outputs are allowed.
  EXPECT_EQ(get_pixel_size_for(B_RGB32, nullptr, nullptr, nullptr), B_OK);
}

TEST(PixelSizeTest, BitmapsSupportDrawableSpacesOnly) {
  for (color_space space : kDrawable) {
    uint32 flags = 0;
    EXPECT_TRUE(bitmaps_support_space(space, &flags)) << std::hex << space;
    // Only this bit is compared, so further flags may be set without failing the test.
    EXPECT_EQ(flags & B_VIEWS_SUPPORT_DRAW_BITMAP, uint32(B_VIEWS_SUPPORT_DRAW_BITMAP));
  }
  for (color_space space : {B_GRAY1, B_RGB32_BIG, B_RGB16_BIG, B_NO_COLOR_SPACE, color_space(0x2222)}) {
    // Starting with all bits set shows that a refusal clears the flags instead of leaving them
    // alone.
    uint32 flags = 0xffffffffu;
    EXPECT_FALSE(bitmaps_support_space(space, &flags)) << std::hex << space;
    EXPECT_EQ(flags, 0u);
  }
  EXPECT_TRUE(bitmaps_support_space(B_RGB32, nullptr));
}

TEST(ColorTest, TintColor) {
  struct Case {
    rgb_color in;
    float tint;
    rgb_color out;
  };
  // Tints below 1 move each channel towards 255 and tints above 1 scale it towards 0, rounding to
  // nearest. B_LIGHTEN_2_TINT takes 100 to 100 + 155 * 0.615 = 195.3, stored as 195;
  // B_DARKEN_2_TINT takes 200 to 200 * 0.705 = 141. Tints past either end stop at white or black,
  // and NaN changes nothing.
  const Case cases[] = {
      {{0, 0, 0, 255}, B_LIGHTEN_MAX_TINT, {255, 255, 255, 255}},
      {{216, 216, 216, 10}, B_LIGHTEN_MAX_TINT, {255, 255, 255, 10}},   // alpha kept
      {{216, 216, 216, 255}, B_LIGHTEN_2_TINT, {240, 240, 240, 255}},   // 216 + 39 * 0.615
      {{0, 100, 200, 255}, B_LIGHTEN_2_TINT, {157, 195, 234, 255}},
      {{0, 100, 200, 255}, B_NO_TINT, {0, 100, 200, 255}},
      {{216, 216, 216, 255}, B_DARKEN_1_TINT, {184, 184, 184, 255}},    // 216 * 0.853
      {{200, 100, 0, 255}, B_DARKEN_2_TINT, {141, 71, 0, 255}},
      {{200, 100, 0, 255}, B_DARKEN_MAX_TINT, {0, 0, 0, 255}},
      {{200, 100, 0, 255}, 3.0f, {0, 0, 0, 255}},                       // beyond black
      {{200, 100, 0, 255}, -1.0f, {255, 255, 255, 255}},                // beyond white
      {{1, 2, 3, 4}, std::numeric_limits<float>::quiet_NaN(), {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tint " << c.tint);
    const rgb_color got = tint_color(c.in, c.tint);
    EXPECT_EQ(got.red, c.out.red);
    EXPECT_EQ(got.green, c.out.green);
    EXPECT_EQ(got.blue, c.out.blue);
    // Alpha is never tinted, whatever happens to the colour.
    EXPECT_EQ(got.alpha, c.out.alpha);
  }
}

TEST(ColorTest, SystemColours) {
  EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), (rgb_color{216, 216, 216, 255}));
  EXPECT_EQ(ui_color(B_MENU_ITEM_TEXT_COLOR), (rgb_color{0, 0, 0, 255}));
  // The light copy of embossed text: menu text lightened all the way is white.
  EXPECT_EQ(tint_color(ui_color(B_MENU_ITEM_TEXT_COLOR), B_LIGHTEN_MAX_TINT),
            (rgb_color{255, 255, 255, 255}));
  // Colours are asked for by number rather than by name, and each must come back opaque.
  for (int32 which = 0; which < 40; ++which)
    EXPECT_EQ(ui_color(color_which(which)).alpha, 255);
}

TEST(RectTest, IntersectionUnionAndSizes) {
  const BRect a(0, 0, 9, 9), b(5, 3, 20, 7);
  // The intersection takes the larger left and top and the smaller right and bottom: max(0, 5),
  // max(0, 3), min(9, 20), min(9, 7).
  EXPECT_EQ(a & b, BRect(5, 3, 9, 7));
  EXPECT_EQ(a | b, BRect(0, 0, 20, 9));
  // A disjoint pair gives an invalid rectangle, not a special value.
  const BRect disjoint = a & BRect(12, 0, 15, 9);
  // The same rule gives left 12 and right 9, and a left beyond the right is what makes the
  // rectangle invalid.
  EXPECT_EQ(disjoint, BRect(12, 0, 9, 9));
  EXPECT_FALSE(disjoint.IsValid());
  EXPECT_TRUE(a.Intersects(b));
  // Columns 9 and 10 are neighbours but share no coordinate, so these rectangles do not intersect.
  EXPECT_FALSE(a.Intersects(BRect(10, 0, 12, 9)));
  EXPECT_TRUE(a.Intersects(BRect(9, 9, 12, 12)));  // edges are inclusive
  EXPECT_FALSE(a.Intersects(BRect()));
  EXPECT_TRUE(a.Contains(BPoint(9, 0)));
  EXPECT_FALSE(a.Contains(BPoint(9.5f, 0)));
  EXPECT_TRUE(a.Contains(BRect(1, 1, 9, 9)));
  EXPECT_FALSE(a.Contains(BRect(1, 1, 10, 9)));

  struct Size {
    BRect r;
    int32 width, height;
  };
  // Width is right minus left rounded up, not a count of pixels: 0 to 319 spans 320 pixels but
  // gives 319. From 0.5 to 10 is 9.5, which becomes 10. Differences outside int32 are clamped, and
  // NaN gives 0.
  const Size sizes[] = {
      {BRect(0, 0, 319, 199), 319, 199},
      {BRect(0, 0, 319.2f, 199.9f), 320, 200},   // ceil
      {BRect(0.5f, 0, 10, 0), 10, 0},
      {BRect(0, 0, -1, -1), -1, -1},
      {BRect(0, 0, 1e20f, -1e20f), INT32_MAX, INT32_MIN},  // saturates
      {BRect(0, 0, std::nanf(""), 0), 0, 0},
  };
  for (const Size& s : sizes) {
    EXPECT_EQ(s.r.IntegerWidth(), s.width);
    EXPECT_EQ(s.r.IntegerHeight(), s.height);
  }
}

TEST(BitmapTest, RowsAreAlignedForOddWidthsInEverySpace) {
  for (color_space space : kDrawable) {
    size_t chunk = 0, alignment = 0, pixels = 0;
    ASSERT_EQ(get_pixel_size_for(space, &chunk, &alignment, &pixels), B_OK);
    for (int32 width : {1, 2, 3, 5, 7, 13, 321}) {
      SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << space << std::dec << " width " << width);
      // Bounds are inclusive, so a right edge of width - 1 makes width pixels and a bottom of 2
      // makes three rows.
      BBitmap bitmap(BRect(0, 0, float(width - 1), 2), space);
      ASSERT_EQ(bitmap.InitCheck(), B_OK);
      ASSERT_TRUE(bitmap.IsValid());
      const int32 bpr = bitmap.BytesPerRow();
      EXPECT_EQ(bpr % 4, 0);
      EXPECT_GE(bpr, width * int32(chunk));
      // With the two checks above, this pins the row to the smallest multiple of 4 that holds it.
      // Five B_RGB24 pixels need 15 bytes and get 16; seven need 21 and get 24.
      EXPECT_LT(bpr, width * int32(chunk) + 4);
      EXPECT_EQ(bitmap.BitsLength(), bpr * 3);
      EXPECT_EQ(bitmap.ColorSpace(), space);
      EXPECT_EQ(bitmap.Bounds(), BRect(0, 0, float(width - 1), 2));
      // Zero-filled and writable to the last byte.
      const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
      for (int32 i = 0; i < bitmap.BitsLength(); ++i) ASSERT_EQ(bits[i], 0);
      // Writing the whole reported length lets a memory checker catch an allocation that is
      // shorter than BitsLength() claims.
      std::memset(bitmap.Bits(), 0xff, size_t(bitmap.BitsLength()));
    }
  }
  // Fractional bounds round the size up.
  BBitmap fractional(BRect(0, 0, 319.5f, 199), B_RGB32);
  // 319.5 rounds up to 320, and the inclusive edge adds one, making 321 pixels. The height of 199
  // gives 200 rows.
  EXPECT_EQ(fractional.BytesPerRow(), 321 * 4);
  EXPECT_EQ(fractional.BitsLength(), 321 * 4 * 200);
}

TEST(BitmapTest, RefusedBitmapsHaveNoBits) {
  struct Case {
    const char* name;
    BRect bounds;
    color_space space;
    status_t status;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Bounds or spaces that make no sense are B_BAD_VALUE; finite sizes that are merely too large
  // are B_NO_MEMORY, so infinity and 1e30 differ. At 40001 pixels a side, a row of 160004 bytes
  // fits in 32 bits but the total of about 6.4 billion does not. At 1e9 the row alone is too long.
  const Case cases[] = {
      {"unsupported space", BRect(0, 0, 9, 9), B_GRAY1, B_BAD_VALUE},
      {"big-endian space", BRect(0, 0, 9, 9), B_RGB32_BIG, B_BAD_VALUE},
      {"no space", BRect(0, 0, 9, 9), B_NO_COLOR_SPACE, B_BAD_VALUE},
      {"inverted bounds", BRect(0, 0, -1, 9), B_RGB32, B_BAD_VALUE},
      {"NaN bounds", BRect(0, 0, std::nanf(""), 9), B_RGB32, B_BAD_VALUE},
      {"infinite bounds", BRect(0, 0, inf, 9), B_RGB32, B_BAD_VALUE},
      {"more than 2 GiB", BRect(0, 0, 40000, 40000), B_RGB32, B_NO_MEMORY},
      {"row beyond 32 bits", BRect(0, 0, 1e9f, 0), B_RGB32, B_NO_MEMORY},
      {"both sides beyond 32 bits", BRect(0, 0, 1e30f, 1e30f), B_RGB32, B_NO_MEMORY},
      {"rows beyond 32 bits", BRect(0, 0, 0, 1e30f), B_CMAP8, B_NO_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BBitmap bitmap(c.bounds, c.space);
    // The constructor reports failure through InitCheck() and does not throw, so callers have to
    // ask before using the bits.
    EXPECT_EQ(bitmap.InitCheck(), c.status);
    EXPECT_FALSE(bitmap.IsValid());
    EXPECT_EQ(bitmap.Bits(), nullptr);
    // A zero length beside the null pointer means that a loop over the bytes does nothing.
    EXPECT_EQ(bitmap.BitsLength(), 0);
  }
}

TEST(BitmapTest, CreatedWithNonThrowingNew) {
  std::unique_ptr<BBitmap> bitmap(new (std::nothrow) BBitmap(BRect(B_ORIGIN, BPoint(63, 47)), B_CMAP8,
                                                             false, false));
  // The non-throwing form returns null when memory runs out, so the pointer is checked before it
  // is used.
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->InitCheck(), B_OK);
  // Columns 0 to 63 at one byte each make 64, already a multiple of 4, so no padding is added.
  EXPECT_EQ(bitmap->BytesPerRow(), 64);
  // Byte 3071 is the last one of 64 * 48, so this write touches the very end of the buffer.
  static_cast<uint8*>(bitmap->Bits())[64 * 48 - 1] = 1;
}
