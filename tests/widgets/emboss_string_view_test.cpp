// EmbossStringView: its text and alignment rules, its preferred size, and what Draw
// decides and draws (checked on the screen's pixels).
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EmbossStringView.h"
#include "framework_fixture.h"
#include "test_support.h"
#include "tests/windowed/screen_pixels.h"

using framework_fixture::RunningApplication;
using framework_fixture::quit_window;
using test_support::wait_until;

namespace {

// The pixel a coordinate lands on: half-way positions go to the next pixel.
float pixel_at(float coordinate) { return std::floor(coordinate + 0.5f); }

const char* const kText = "Embossed label";

// Records every high colour it is given.
class RecordingEmbossView : public EmbossStringView {
public:
  using EmbossStringView::EmbossStringView;
  using BView::SetHighColor;
  // Draw() reaches this override because the call is virtual. The colour is still forwarded, so
  // the drawing is the real one and only the record is added.
  void SetHighColor(rgb_color colour) override {
    set_high_colours.push_back(colour);
    EmbossStringView::SetHighColor(colour);
  }
  std::vector<rgb_color> set_high_colours;
};

// ---- Text and alignment. ----

TEST(EmbossStringViewText, NullOrEmptyGivesAnEmptyTextAndSetTextCopies) {
  // Each row goes through both ways in, the constructor and SetText(), and both have to give the
  // same text.
  const struct {
    const char* given;
    const char* expected;
  } rows[] = {{NULL, ""}, {"", ""}, {kText, kText}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given == NULL ? "NULL" : row.given);
    EmbossStringView constructed(BRect(0, 0, 10, 10), NULL, row.given, B_FOLLOW_NONE, B_WILL_DRAW);
    ASSERT_NE(constructed.Text(), nullptr);
    EXPECT_STREQ(constructed.Text(), row.expected);
    // Starting from "before" exposes a SetText() that ignores NULL or "": the old text would still
    // be there.
    EmbossStringView set(BRect(0, 0, 10, 10), NULL, "before", B_FOLLOW_NONE, B_WILL_DRAW);
    set.SetText(row.given);
    ASSERT_NE(set.Text(), nullptr);
    EXPECT_STREQ(set.Text(), row.expected);
  }
  // A copy, not the caller's pointer.
  char buffer[] = "mutable";
  EmbossStringView view(BRect(0, 0, 10, 10), NULL, buffer, B_FOLLOW_NONE, B_WILL_DRAW);
  // Had the view kept the pointer, Text() would now read "Mutable".
  buffer[0] = 'M';
  EXPECT_STREQ(view.Text(), "mutable");
}

TEST(EmbossStringViewAlignment, StartsLeftAndTakesOnlyTheThreeAlignments) {
  EmbossStringView view(BRect(0, 0, 10, 10), "label", kText, B_FOLLOW_NONE, B_WILL_DRAW);
  EXPECT_EQ(view.Alignment(), B_ALIGN_LEFT);
  // The rows run in order on one view, so `after` depends on the rows before it: 3 and -1 leave
  // the centring set by the first row, and the two extreme values leave the right alignment. The
  // value is an int64 so that numbers outside the enum can be listed and cast at the call.
  const struct {
    int64 value;
    alignment after;
  } rows[] = {
      {B_ALIGN_CENTER, B_ALIGN_CENTER}, {3, B_ALIGN_CENTER},     {-1, B_ALIGN_CENTER},
      {B_ALIGN_RIGHT, B_ALIGN_RIGHT},   {0x7fffffff, B_ALIGN_RIGHT}, {-2147483647 - 1, B_ALIGN_RIGHT},
      {B_ALIGN_LEFT, B_ALIGN_LEFT},     {2, B_ALIGN_CENTER},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    view.SetAlignment(static_cast<alignment>(row.value));
    EXPECT_EQ(view.Alignment(), row.after);
  }
}

// ---- Preferred size. ----

struct Metrics {
  font_height height;
  float string_width;
  BRect ink;   // relative to the pen, as drawn
};

// Measures with the font the view has at the time of the call, so it has to be called again after
// a SetFont().
Metrics metrics_of(const BView& view, const char* text) {
  BFont font;
  view.GetFont(&font);
  Metrics m;
  font.GetHeight(&m.height);
  m.string_width = font.StringWidth(text);
  const char* strings[1] = {text};
  escapement_delta delta = {0, 0};
  // An invalid rectangle to start with (right < left), so a call that fills in nothing cannot pass
  // for real ink.
  m.ink = BRect(0, 0, -1, -1);
  font.GetBoundingBoxesForStrings(strings, 1, B_SCREEN_METRIC, &delta, &m.ink);
  return m;
}

TEST(EmbossStringViewPreferredSize, IsTheTextWidthByAscentPlusDescentPlusTwoOfTheCurrentFont) {
  for (const char* text : {kText, ""}) {
    SCOPED_TRACE(text);
    EmbossStringView view(BRect(0, 0, 0, 0), NULL, text, B_FOLLOW_NONE, B_WILL_DRAW);
    // Both sizes are set on the same view, so a size remembered from the first round would fail
    // the second.
    for (float size : {12.0f, 23.0f}) {
      BFont font;
      view.GetFont(&font);
      font.SetSize(size);
      view.SetFont(&font);   // nothing is cached: the next query sees the new font
      const Metrics m = metrics_of(view, text);
      // No preferred size is negative, so a value that GetPreferredSize() did not write shows up
      // in the comparisons.
      float width = -1, height = -1;
      view.GetPreferredSize(&width, &height);
      EXPECT_EQ(width, m.string_width);
      EXPECT_EQ(height, m.height.ascent + m.height.descent + 2.0f);
      view.ResizeToPreferred();
      EXPECT_EQ(view.Bounds(), BRect(0, 0, width, height));
    }
  }
}

// A subclass's preferred size is the one ResizeToPreferred uses.
TEST(EmbossStringViewPreferredSize, ResizeToPreferredAsksThroughTheVirtualTable) {
  class FixedSize : public EmbossStringView {
  public:
    using EmbossStringView::EmbossStringView;
    // 33 by 17 has nothing to do with the text, so the view gets these bounds only if
    // ResizeToPreferred() calls this override.
    void GetPreferredSize(float* width, float* height) override {
      *width = 33;
      *height = 17;
    }
  };
  FixedSize view(BRect(0, 0, 0, 0), NULL, kText, B_FOLLOW_NONE, B_WILL_DRAW);
  view.ResizeToPreferred();
  EXPECT_EQ(view.Bounds(), BRect(0, 0, 33, 17));
}

// ---- Draw, on a real window. ----

const rgb_color kViewColour = {0, 0, 200, 255};
const rgb_color kHighColour = {10, 20, 30, 255};

// SetUp() leaves a window on screen with its text already drawn. The tests then mostly bypass the
// window's own updates: DrawWith() clears the view and calls Draw() directly, TextRect() predicts
// the place, and Shot() reads the pixels back.
class EmbossStringViewDraw : public ::testing::Test {
protected:
  void SetUp() override {
    window = new BWindow(BRect(100, 100, 419, 179), "emboss", B_TITLED_WINDOW,
                         B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    // Rectangle edges are inclusive, so a width of 200 and a height of 30 cover 201 by 31 pixels.
    // ViewOnScreen() repeats the offsets 20 and 10 and has to change with them.
    view = new RecordingEmbossView(BRect(20, 10, 20 + kWidth, 10 + kHeight), NULL, kText,
                                   B_FOLLOW_NONE, B_WILL_DRAW);
    view->SetViewColor(kViewColour);
    view->SetLowColor(kViewColour);
    view->SetHighColor(kHighColour);
    window->AddChild(view);
    window->Show();
    // Show() does not wait for the first drawing, which happens in the window's thread. If a test
    // started earlier, that drawing could land between its DrawWith() and its capture.
    ASSERT_TRUE(wait_until([&] { return Shot().Count(ViewOnScreen(), kHighColour) > 0; }));
    // Describes kText only; the tests that set another text do not use m.
    m = metrics_of(*view, kText);
  }

  // The view is a child of the window and goes with it, so it is not deleted separately.
  void TearDown() override { quit_window(window); }

  BRect ViewOnScreen() const {
    const BRect content = window->Frame();
    return BRect(content.left + 20, content.top + 10, content.left + 20 + kWidth,
                 content.top + 10 + kHeight);
  }
  static screen_pixels::Capture Shot() { return screen_pixels::Capture::Take(); }

  // Clears the view to its colour and runs Draw(update) with the window locked;
  // returns the high colours Draw set.
  std::vector<rgb_color> DrawWith(BRect update) {
    // EXPECT, not ASSERT: a fatal assertion can only be used in a function returning void.
    EXPECT_TRUE(window->Lock());
    // FillRect() paints in the high colour, so the background colour is set for the clearing and
    // the text colour put back after it.
    view->SetHighColor(kViewColour);
    view->FillRect(view->Bounds());
    view->SetHighColor(kHighColour);
    // The two calls above were recorded too; from here on the list holds only what Draw() sets.
    view->set_high_colours.clear();
    view->Draw(update);
    // Copied while the window is still locked, before its thread can draw and add to the list.
    std::vector<rgb_color> set = view->set_high_colours;
    EXPECT_EQ(view->HighColor(), kHighColour) << "the high colour was not restored";
    // Waits until the drawing has been carried out, so a capture taken after the return shows it.
    view->Sync();
    window->Unlock();
    return set;
  }

  // Where Draw puts the text rectangle for an alignment, by the placement rule: right
  // alignment ends it at the view's width, light copy included; centring puts its
  // middle at half the width.
  BRect TextRect(alignment a) const {
    // The baseline of the light copy; the main pass is one pixel higher. With a descent of 3 this
    // is 30 - 3 + 1 = 28, and the main pass sits on 27.
    const float baseline = kHeight - m.height.descent + 1.0f;
    // The added 1 is the light copy's shift to the right. Ink from 1 to 80 gives t = 80, so x is
    // 120 for right alignment and 60 for centring.
    const float t = (m.ink.right + 1.0f) - m.ink.left;
    float x = 0;
    if (a == B_ALIGN_RIGHT)
      x = kWidth - t;
    if (a == B_ALIGN_CENTER)
      x = static_cast<float>((kWidth - t) * 0.5);
    return BRect(x, baseline - 1.0f + m.ink.top, x + t, baseline - 1.0f + m.ink.bottom + 1.0f);
  }

  static constexpr float kWidth = 200;
  static constexpr float kHeight = 30;
  BWindow* window = NULL;
  RecordingEmbossView* view = NULL;
  Metrics m;
};

TEST_F(EmbossStringViewDraw, AnUpdateThatMissesTheTextDrawsNothingAndSetsNoColour) {
  ASSERT_TRUE(window->Lock());
  view->SetAlignment(B_ALIGN_CENTER);   // room on either side of the text
  window->Unlock();
  const BRect text = TextRect(B_ALIGN_CENTER);
  // Without this room the "right of" and "below" rectangles would be inverted, and those rows
  // would only repeat the invalid-rectangle case.
  ASSERT_LT(text.right + 1.0f, kWidth);
  ASSERT_LT(text.bottom + 1.0f, kHeight);
  // Edges are inclusive, so the first four rectangles stop one pixel short of the text; sharing an
  // edge already counts as touching.
  const struct {
    const char* name;
    BRect update;
  } rows[] = {
      {"left of the text", BRect(0, 0, text.left - 1.0f, kHeight)},
      {"above the text", BRect(0, 0, kWidth, text.top - 1.0f)},
      {"right of the text", BRect(text.right + 1.0f, 0, kWidth, kHeight)},
      {"below the text", BRect(0, text.bottom + 1.0f, kWidth, kHeight)},
      {"an invalid rectangle over the text", BRect(text.right, text.bottom, text.left, text.top)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(DrawWith(row.update).empty());
    // DrawWith() has just cleared the view, so this also catches drawing done without setting a
    // colour.
    EXPECT_TRUE(Shot().All(ViewOnScreen(), kViewColour)) << "something was drawn";
  }
}

TEST_F(EmbossStringViewDraw, AnUpdateTouchingTheTextDrawsTheLightPassThenTheMainPass) {
  const BRect text = TextRect(B_ALIGN_LEFT);
  // The light colour is derived from the system's menu text colour, not from the view's high
  // colour.
  const rgb_color light = tint_color(ui_color(B_MENU_ITEM_TEXT_COLOR), B_LIGHTEN_MAX_TINT);
  const struct {
    const char* name;
    BRect update;
  } rows[] = {
      {"the whole view", view->Bounds()},
      // Only the light copy can land in these one-pixel strips.
      {"the right strip", BRect(text.right, text.top, text.right, text.bottom)},
      {"the bottom strip", BRect(text.left, text.bottom, text.right, text.bottom)},
      {"the corner pixel", BRect(text.right, text.bottom, text.right, text.bottom)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<rgb_color> set = DrawWith(row.update);
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0], light);
    // The second colour set is the view's own: it serves the main pass and also leaves the high
    // colour as it was.
    EXPECT_EQ(set[1], kHighColour);
    const screen_pixels::Capture shot = Shot();
    // Counted over the whole view even for the strips: the rectangle passed to Draw() decides
    // whether to draw but does not clip, so a single corner pixel brings out the full text.
    EXPECT_GT(shot.Count(ViewOnScreen(), kHighColour), 0) << "no main pass";
    EXPECT_GT(shot.Count(ViewOnScreen(), light), 0) << "no light pass";
  }
}

TEST_F(EmbossStringViewDraw, AnEmptyTextDrawsNothing) {
  ASSERT_TRUE(window->Lock());
  view->SetText("");
  window->Unlock();
  EXPECT_TRUE(DrawWith(view->Bounds()).empty());
  EXPECT_TRUE(Shot().All(ViewOnScreen(), kViewColour));
}

TEST_F(EmbossStringViewDraw, TheTextSitsWhereItsAlignmentPutsItAndTheLightCopyBelowRight) {
  const struct {
    const char* name;
    alignment a;
  } rows[] = {{"left", B_ALIGN_LEFT}, {"right", B_ALIGN_RIGHT}, {"centre", B_ALIGN_CENTER}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(window->Lock());
    view->SetAlignment(row.a);
    window->Unlock();
    DrawWith(view->Bounds());
    // The ink: the main pass from the pen at x, the light copy one pixel right and
    // lower; the box's left offset is not part of x.
    const BRect text = TextRect(row.a);
    const float x = text.left;
    BRect expected(x + m.ink.left, text.top, x + m.ink.right + 1.0f, text.bottom);
    // Ink can pass the view's edge. Right-aligned ink from 1 to 80 has x = 120, and its light copy
    // ends at 120 + 80 + 1 = 201, which is cut to 200.
    expected = expected & BRect(0, 0, kWidth, kHeight);
    const BRect on_screen = ViewOnScreen();
    const BRect found =
        Shot().InkBounds(on_screen, kViewColour).OffsetByCopy(-on_screen.left, -on_screen.top);
    ASSERT_TRUE(found.IsValid());
    // Centring can give half pixels: t = 79 puts x at 60.5, and with no left offset the ink starts
    // at pixel 61.
    EXPECT_EQ(found.left, pixel_at(expected.left));
    EXPECT_EQ(found.right, pixel_at(expected.right));
    EXPECT_EQ(found.top, pixel_at(expected.top));
    EXPECT_EQ(found.bottom, pixel_at(expected.bottom));
  }
}

TEST_F(EmbossStringViewDraw, SetTextAndSetAlignmentChangeNothingUntilTheNextDraw) {
  framework_fixture::WindowDrain window_thread(window);
  // Lets updates still queued finish first, so that they cannot alter the screen between the two
  // captures.
  ASSERT_TRUE(window_thread.Drain());
  const screen_pixels::Capture before = Shot();
  ASSERT_TRUE(window->Lock());
  view->SetText("Another text entirely");
  view->SetAlignment(B_ALIGN_RIGHT);
  window->Unlock();
  // Gives a redraw wrongly triggered by the setters time to appear; without this the comparison
  // could pass merely by being early.
  ASSERT_TRUE(window_thread.Drain());
  const screen_pixels::Capture after = Shot();
  EXPECT_EQ(after.InkBounds(ViewOnScreen(), kViewColour), before.InkBounds(ViewOnScreen(), kViewColour));
  EXPECT_EQ(after.Count(ViewOnScreen(), kHighColour), before.Count(ViewOnScreen(), kHighColour));

  ASSERT_TRUE(window->Lock());
  view->Invalidate();
  window->Unlock();
  // Invalidate() only requests a redraw, which the window's thread does later, hence the polling.
  EXPECT_TRUE(wait_until([&] {
    return Shot().InkBounds(ViewOnScreen(), kViewColour) != before.InkBounds(ViewOnScreen(), kViewColour);
  }));
}

// A view sized to its text: the main pass on the baseline at ascent + 2, the light
// copy at ascent + 3.
TEST_F(EmbossStringViewDraw, AViewSizedToItsTextDrawsOnTheBaselineAboveTheDescent) {
  ASSERT_TRUE(window->Lock());
  view->ResizeToPreferred();
  const BRect bounds = view->Bounds();
  window->Unlock();
  EXPECT_EQ(bounds, BRect(0, 0, m.string_width, m.height.ascent + m.height.descent + 2.0f));
  DrawWith(bounds);
  const BRect content = window->Frame();
  // ViewOnScreen() assumes kWidth by kHeight, so the resized view needs its own rectangle.
  const BRect on_screen(content.left + 20, content.top + 10, content.left + 20 + bounds.right,
                        content.top + 10 + bounds.bottom);
  const BRect found =
      Shot().InkBounds(on_screen, kViewColour).OffsetByCopy(-on_screen.left, -on_screen.top);
  ASSERT_TRUE(found.IsValid());
  const float main_baseline = m.height.ascent + 2.0f;
  EXPECT_EQ(found.top, pixel_at(main_baseline + m.ink.top));
  // The light copy may be cut off at the bottom. With ascent 11 and descent 3 the view ends at 16
  // and the light baseline is 14, so ink reaching 3 below it would end at 17 and is cut to 16.
  EXPECT_EQ(found.bottom, pixel_at(std::min(bounds.bottom, main_baseline + 1.0f + m.ink.bottom)));
}

}  // namespace

// Every test here that draws needs the application.
class WithApplication : public ::testing::Environment {
public:
  // Runs once, before the first test, so a single application serves all the tests here, and it is
  // not created during static initialisation.
  void SetUp() override { app = new RunningApplication; }
  void TearDown() override { delete app; }
  RunningApplication* app = NULL;
};
// The variable exists for its initialiser, which registers the environment before the tests are
// run. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new WithApplication);
