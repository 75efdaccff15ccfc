// Text metrics and rendering through the font engine and BFont.
#include "graphics/font_engine.h"

#include <Font.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graphics/blit.h"
#include "graphics/pixel.h"
#include "guarded_surface.h"

using fk::gfx::Surface;

namespace {

// Read during static initialisation: the system fonts must already be there.
const float gPlainSizeBeforeMain = be_plain_font ? be_plain_font->Size() : -1.0f;

constexpr rgb_color kWhite{255, 255, 255, 255};
constexpr rgb_color kBlack{0, 0, 0, 255};
constexpr rgb_color kBlue{0, 0, 255, 255};
// The first member is added after each non-space character, the second after each space, so two
// zeros keep the font's own spacing.
constexpr escapement_delta kNoDelta{0, 0};

// Measures one string through the array call, with the pen at the origin. Negative y lies above
// the baseline, and a null text travels as a null array entry, not as a null array.
BRect box_of(const BFont& font, const char* text, escapement_delta delta = kNoDelta) {
  const char* strings[1] = {text};
  BRect box;
  font.GetBoundingBoxesForStrings(strings, 1, B_SCREEN_METRIC, &delta, &box);
  return box;
}

// The box of the pixels that no longer hold the background; (0, 0, -1, -1) if none.
BRect changed_pixels(const Surface& s, rgb_color background) {
  // The extremes start inverted, so the first differing pixel sets all four sides at once.
  int32 l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
  for (int32 y = 0; y < s.height; ++y)
    for (int32 x = 0; x < s.width; ++x)
      if (fk::gfx::read_pixel(s, x, y) != background) {
        l = std::min(l, x); t = std::min(t, y); r = std::max(r, x); b = std::max(b, y);
      }
  // x is at least 0, so r is still -1 only when no pixel differed; l and t would then hold
  // INT32_MAX, which is no usable edge.
  if (r < 0) return BRect();
  // Edges are inclusive: one changed pixel at (3, 4) gives (3, 4, 3, 4).
  return BRect(float(l), float(t), float(r), float(b));
}

}  // namespace

TEST(FontTest, SystemFontsExistBeforeMain) {
  // A font pointer that was still null during static initialisation shows up here as -1.
  EXPECT_EQ(gPlainSizeBeforeMain, 12.0f);
  // ASSERT rather than EXPECT, since both pointers are dereferenced further down.
  ASSERT_NE(be_bold_font, nullptr);
  ASSERT_NE(be_fixed_font, nullptr);
  font_family family;
  font_style style;
  BFont().GetFamilyAndStyle(&family, &style);
  EXPECT_STREQ(family, "DejaVu Sans");
  be_fixed_font->GetFamilyAndStyle(&family, &style);
  EXPECT_STREQ(family, "DejaVu Sans Mono");
  be_bold_font->GetFamilyAndStyle(&family, &style);
  EXPECT_STREQ(style, "Bold");
  EXPECT_TRUE(BFont() == *be_plain_font);
  EXPECT_TRUE(BFont(be_bold_font) == *be_bold_font);
  EXPECT_FALSE(*be_bold_font == *be_plain_font);
}

TEST(FontTest, MetricsArePositiveAndScale) {
  for (const BFont* font : {be_plain_font, be_bold_font, be_fixed_font}) {
    font_height h{};
    font->GetHeight(&h);
    EXPECT_GT(h.ascent, 0);
    EXPECT_GT(h.descent, 0);
    EXPECT_GE(h.leading, 0);
    // At size 12 this caps the line at 19.2 units, which catches metrics returned in unscaled font
    // units.
    EXPECT_LT(h.ascent + h.descent, 12 * 1.6f);
    // Resizing a copy leaves the shared system font at 12 for the other tests.
    BFont big(font);
    big.SetSize(24);
    font_height hb{};
    big.GetHeight(&hb);
    // Doubling the size need only double the ascent to within 2 units, which leaves room for
    // rounding at either size.
    EXPECT_NEAR(hb.ascent, 2 * h.ascent, 2.0f);
  }
}

TEST(FontTest, StringWidths) {
  const BFont& font = *be_plain_font;
  EXPECT_EQ(font.StringWidth(""), 0);
  EXPECT_EQ(font.StringWidth(nullptr), 0);
  EXPECT_EQ(font.StringWidth("abc", 0), 0);
  // A negative length measures nothing here, while the engine's own functions further down are
  // given -1 for the whole string.
  EXPECT_EQ(font.StringWidth("abc", -3), 0);
  EXPECT_GT(font.StringWidth("a"), 0);
  EXPECT_GT(font.StringWidth("No display"), font.StringWidth("No"));
  // The length counts bytes, and the text after the first five must not influence the result.
  EXPECT_EQ(font.StringWidth("Hello world", 5), font.StringWidth("Hello"));
  // Multi-byte characters are one glyph each; broken sequences do not end the string.
  EXPECT_GT(font.StringWidth("\xc3\xa9"), 0);
  // The literal is split because "\xffb" would read the b as another hex digit. A width above that
  // of "ab" shows that the broken byte takes up room of its own and that b is still measured.
  EXPECT_GT(font.StringWidth("a\xff" "b"), font.StringWidth("ab"));
  // A fixed-width face: every character advances the same.
  EXPECT_EQ(be_fixed_font->StringWidth("iii"), be_fixed_font->StringWidth("WWW"));
  BFont big(font);
  big.SetSize(36);
  const float w12 = font.StringWidth("framekit window");
  // From 12 to 36 is a factor of 3; the tolerance of 0.3 allows for advances that do not scale
  // exactly.
  EXPECT_NEAR(big.StringWidth("framekit window") / w12, 3.0f, 0.3f);
}

TEST(FontTest, BoundingBoxes) {
  const BFont& font = *be_plain_font;
  const BRect empty = box_of(font, "");
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty, BRect(0, 0, -1, -1));
  EXPECT_FALSE(box_of(font, "   ").IsValid());  // no pixel at all
  EXPECT_FALSE(box_of(font, nullptr).IsValid());

  font_height h{};
  font.GetHeight(&h);
  const BRect x = box_of(font, "x");
  EXPECT_LT(x.top, 0);
  // y grows downwards and the baseline is row 0, so a glyph resting on it has its last pixels in
  // row -1.
  EXPECT_EQ(x.bottom, -1);  // sits on the baseline
  EXPECT_GE(x.top, -h.ascent);
  const BRect g = box_of(font, "g");
  // A bottom above 0 means ink in row 1 at least, below the baseline row itself.
  EXPECT_GT(g.bottom, 0);  // a descender
  EXPECT_LE(g.bottom, h.descent);
  const BRect word = box_of(font, "Hello");
  EXPECT_GE(word.left, 0);
  EXPECT_LE(word.right, font.StringWidth("Hello") + 1);

  // Deltas move every later glyph: nonspace after each other character, space after spaces.
  const BRect ab = box_of(font, "ab");
  const BRect ab_wide = box_of(font, "ab", escapement_delta{5, 0});
  // The 5 added after a shifts b; the 5 added after b moves only the pen, not any ink. The right
  // edge therefore grows by 5, not 10.
  EXPECT_EQ(ab_wide.right - ab.right, 5);
  EXPECT_EQ(ab_wide.left, ab.left);
  const BRect spaced = box_of(font, "a b");
  const BRect spaced_wide = box_of(font, "a b", escapement_delta{0, 7});
  // Only the single space contributes, so b moves by 7.
  EXPECT_EQ(spaced_wide.right - spaced.right, 7);

  // Several strings at once, with and without deltas.
  const char* strings[3] = {"x", "", "g"};
  BRect boxes[3];
  // With null deltas the boxes must equal those measured with zero deltas, and the empty string
  // must keep its slot so that later results stay matched to their strings.
  font.GetBoundingBoxesForStrings(strings, 3, B_SCREEN_METRIC, nullptr, boxes);
  EXPECT_EQ(boxes[0], x);
  EXPECT_FALSE(boxes[1].IsValid());
  EXPECT_EQ(boxes[2], g);
}

// Drawn text: antialiased blends of low and high, inside the bounding box at the pen,
// nothing else touched, and the advance equals the string width.
TEST(FontTest, DrawTextBlendsHighOverLowInsideTheBox) {
  const color_space spaces[] = {B_RGB32, B_RGBA32, B_RGB24, B_RGB16, B_RGB15, B_CMAP8, B_GRAY8};
  const char* text = "Quick jog";
  const BFont& font = *be_plain_font;
  for (color_space space : spaces) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << space);
    GuardedSurface g(120, 30, space);
    // A blend of black and white is always grey and so never equals blue, which lets the RGB
    // spaces tell drawn pixels from background. B_GRAY8 holds no hue and takes a grey level
    // instead.
    const rgb_color background = space == B_GRAY8 ? rgb_color{40, 40, 40, 255} : kBlue;
    fk::gfx::fill_rect(g.surface(), {0, 0, 119, 29}, background);
    // Narrow formats may not give back exactly the colour that was filled, so later comparisons
    // use what the surface really holds.
    const rgb_color stored_background = fk::gfx::read_pixel(g.surface(), 0, 0);
    const clipping_rect all{0, 0, 119, 29};
    const float advance = fk::gfx::draw_text(g.surface(), &all, 1, fk::gfx::kPlainFaceToken, 12,
                                             text, -1, 5, 20, kBlack, kWhite, kNoDelta);
    EXPECT_EQ(advance, font.StringWidth(text));
    EXPECT_TRUE(g.GuardsIntact());
    const BRect box = box_of(font, text);
    // box_of measures from a pen at the origin, so moving its box by the pen (5, 20) gives the
    // expected place. Equality checks both ways: no ink falls outside the box, and ink reaches
    // each of its sides.
    EXPECT_EQ(changed_pixels(g.surface(), stored_background), box.OffsetByCopy(5, 20));
    if (space == B_RGB32 || space == B_RGBA32 || space == B_RGB24) {
      // Every drawn pixel is grey (a blend of black and white); some are in between.
      int32 intermediate = 0, dark = 0;
      for (int32 y = 0; y < 30; ++y)
        for (int32 x = 0; x < 120; ++x) {
          const rgb_color c = fk::gfx::read_pixel(g.surface(), x, y);
          if (c == stored_background) continue;
          // ASSERT ends the test at the first coloured pixel instead of reporting hundreds of
          // them.
          ASSERT_TRUE(c.red == c.green && c.green == c.blue) << x << "," << y;
          // Values strictly between the two ends can only come from partial coverage, so they
          // prove antialiasing.
          if (c.red > 0 && c.red < 255) ++intermediate;
          if (c.red < 64) ++dark;
        }
      EXPECT_GT(intermediate, 10);
      EXPECT_GT(dark, 10);
    }
  }
}

TEST(FontTest, DrawTextHonoursClipsSurfaceAndDelta) {
  const char* text = "Wide Text";
  const clipping_rect all{0, 0, 79, 19};
  GuardedSurface whole(80, 20, B_RGB32);
  fk::gfx::draw_text(whole.surface(), &all, 1, fk::gfx::kPlainFaceToken, 12, text, -1, 2, 15,
                     kBlack, kWhite, kNoDelta);
  // Clipped to two pieces: the same pixels inside them, none outside.
  GuardedSurface clipped(80, 20, B_RGB32);
  // Clip edges are inclusive: columns 0 to 20 in full height, then columns 40 to 79 from row 10
  // down.
  const clipping_rect clips[2] = {{0, 0, 20, 19}, {40, 10, 79, 19}};
  fk::gfx::draw_text(clipped.surface(), clips, 2, fk::gfx::kPlainFaceToken, 12, text, -1, 2, 15,
                     kBlack, kWhite, kNoDelta);
  for (int32 y = 0; y < 20; ++y)
    for (int32 x = 0; x < 80; ++x) {
      const bool inside = (x <= 20) || (x >= 40 && y >= 10);
      // A new GuardedSurface is filled with zeros, so an untouched pixel reads 0. Comparing raw
      // bytes with the unclipped drawing also shows that clipping does not alter the blending.
      EXPECT_EQ(clipped.Raw(x, y), inside ? whole.Raw(x, y) : 0u) << x << "," << y;
    }
  // No clips, or a NULL list, draw nothing but still advance.
  GuardedSurface none(80, 20, B_RGB32);
  // The advance must not depend on what is visible, or text placed after a hidden piece would
  // shift.
  EXPECT_GT(fk::gfx::draw_text(none.surface(), nullptr, 0, fk::gfx::kPlainFaceToken, 12, text,
                               -1, 2, 15, kBlack, kWhite, kNoDelta), 0);
  EXPECT_EQ(none.Snapshot(), std::vector<uint8>(80 * 20 * 4, 0));
  // Pens partly or wholly outside the surface, at extreme coordinates.
  const float pens[][2] = {{-20, 10}, {70, 10}, {10, 3}, {10, 30}, {-1e30f, 5}, {5, 1e30f},
                           {NAN, NAN}, {2147483647.0f, 10}};
  // As a float, 2147483647 becomes 2147483648, one past the int32 range. That pen, the 1e30 ones
  // and NaN have no int32 equivalent, so they must be handled before any conversion.
  for (const auto& pen : pens) {
    fk::gfx::draw_text(none.surface(), &all, 1, fk::gfx::kPlainFaceToken, 12, text, -1, pen[0],
                       pen[1], kBlack, kWhite, kNoDelta);
    // Only the guards are checked, because pens such as (70, 10) may rightly leave ink on the
    // surface itself.
    EXPECT_TRUE(none.GuardsIntact());
  }
  // The delta adds to the advance once per character of each kind.
  const float plain = fk::gfx::string_width(fk::gfx::kPlainFaceToken, 12, text, -1);
  // Drawing over the earlier text is harmless here, as the comparisons that needed it are done.
  const float spread = fk::gfx::draw_text(whole.surface(), &all, 1, fk::gfx::kPlainFaceToken, 12,
                                          text, -1, 0, 15, kBlack, kWhite, escapement_delta{1, 3});
  // "Wide Text" has eight letters and one space, so the advance grows by 8 + 3 = 11. Unlike the
  // bounding box, it includes the delta after the last character.
  EXPECT_EQ(spread, plain + 8 * 1 + 1 * 3);
}

TEST(FontTest, UnknownFacesMeasureNothing) {
  for (int32 token : {fk::gfx::kNoFaceToken, -99, 100000}) {
    const fk::gfx::FontMetrics m = fk::gfx::metrics(token, 12);
    EXPECT_EQ(m.ascent + m.descent + m.leading, 0);
    EXPECT_EQ(fk::gfx::string_width(token, 12, "abc", -1), 0);
    EXPECT_FALSE(fk::gfx::bounding_box(token, 12, "abc", -1, kNoDelta).IsValid());
    // Null outputs are accepted, and the result alone tells that the face is unknown.
    EXPECT_FALSE(fk::gfx::face_names(token, nullptr, nullptr));
  }
  // Sizes that make no sense measure nothing either.
  EXPECT_EQ(fk::gfx::string_width(fk::gfx::kPlainFaceToken, 0, "abc", -1), 0);
  // NaN fails every ordered comparison, so a test for size <= 0 alone would let it through.
  EXPECT_EQ(fk::gfx::string_width(fk::gfx::kPlainFaceToken, NAN, "abc", -1), 0);
}

TEST(FontTest, FamilyStyleAndSize) {
  BFont font;
  EXPECT_EQ(font.SetFamilyAndStyle("DejaVu Sans Mono", nullptr), B_OK);
  font_family family;
  font.GetFamilyAndStyle(&family, nullptr);
  EXPECT_STREQ(family, "DejaVu Sans Mono");
  // Naming a family without a style must select the same face as the system fixed font, at the
  // same size.
  EXPECT_TRUE(font == *be_fixed_font);
  // A null family keeps the current one, so this call changes the style alone.
  EXPECT_EQ(font.SetFamilyAndStyle(nullptr, "Bold"), B_OK);  // style only
  font_style style;
  font.GetFamilyAndStyle(&family, &style);
  EXPECT_STREQ(family, "DejaVu Sans Mono");
  EXPECT_STREQ(style, "Bold");
  EXPECT_EQ(font.SetFamilyAndStyle("No Such Family At All", nullptr), B_NAME_NOT_FOUND);
  font.GetFamilyAndStyle(&family, nullptr);
  // A failed lookup must leave the font as it was, not half changed.
  EXPECT_STREQ(family, "DejaVu Sans Mono");

  for (float bad : {0.0f, -3.0f, NAN}) {
    font.SetSize(bad);
    // Zero, negative and NaN sizes all end at 12, the size a default font starts with.
    EXPECT_EQ(font.Size(), 12.0f);
  }
  font.SetSize(15.5f);
  EXPECT_EQ(font.Size(), 15.5f);
  // Both the style and the size now differ from the system font.
  EXPECT_FALSE(font == *be_fixed_font);
  BFont copy;
  copy = font;
  EXPECT_TRUE(copy == font);
}

// Several threads measuring and drawing at once get the answers one thread gets.
TEST(FontTest, ConcurrentUseGivesTheSameResults) {
  const char* texts[4] = {"alpha", "Bravo Charlie", "delta echo", "FOXTROT"};
  const BFont* fonts[3] = {be_plain_font, be_bold_font, be_fixed_font};
  // Reference widths are measured on one thread before the others start.
  float widths[3][4];
  for (int32 f = 0; f < 3; ++f)
    for (int32 t = 0; t < 4; ++t) widths[f][t] = fonts[f]->StringWidth(texts[t]);

  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector is never resized, so the counters need
  // no lock.
  std::vector<int32> mismatches(4, 0);
  for (int32 i = 0; i < 4; ++i) {
    // i is captured by value because the loop goes on changing it; everything else is shared by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      // Each thread draws into its own pixels, so the font engine is what they share.
      std::vector<uint8> memory(64 * 20 * 4);
      Surface s{memory.data(), 64 * 4, 64, 20, B_RGB32, nullptr};
      const clipping_rect all{0, 0, 63, 19};
      for (int32 round = 0; round < 50; ++round) {
        // Thread 1 takes fonts 1, 2, 0 and texts 1, 3, 1 in its first three rounds. A thread meets
        // two of the texts; together the four threads cover them all.
        const int32 f = (i + round) % 3, t = (i + 2 * round) % 4;
        BFont font(fonts[f]);
        font.SetSize(12.0f + float(round % 3));  // size changes race with other threads
        // The size must be back at 12 before measuring, since the reference widths were taken at
        // that size.
        font.SetSize(12.0f);
        if (font.StringWidth(texts[t]) != widths[f][t]) ++mismatches[size_t(i)];
        // Sizes 10 to 14 are rendered while other threads measure; the pixels are not compared.
        fk::gfx::draw_text(s, &all, 1, fk::gfx::kPlainFaceToken, 10.0f + float(round % 5),
                           texts[t], -1, 1, 15, kBlack, kWhite, kNoDelta);
      }
    });
  }
  // Joining first makes the threads' final counts visible to the checks that follow.
  for (std::thread& t : threads) t.join();
  for (int32 m : mismatches) EXPECT_EQ(m, 0);
}
