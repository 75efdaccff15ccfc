// Visible regions of overlapping windows: a table of stackings and moves, each checked
// as a set of pixels (the rectangles' union), with the stacking order.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <Window.h>

#include <memory>
#include <vector>

#include "display_test_util.h"
#include "framework_fixture.h"

using display_test::describe;
using display_test::region_of;
using framework_fixture::quit_window;

namespace {

enum class Op { kShow, kHide, kRaise, kMove, kMinimize, kRestore };

struct Step {
  Op op;
  int window;
  int32 x = 0;
  int32 y = 0;
};

struct Case {
  const char* name;
  std::vector<BRect> frames;                          // content areas, bordered windows
  std::vector<Step> steps;
  std::vector<std::vector<clipping_rect>> expected;  // per window
  std::vector<int> front_to_back;                    // windows on screen, front first
};

// Windows have a 1-pixel border and no tab (B_BORDERED_WINDOW), so the expected sets
// are easy to write: a window above takes its content plus one pixel around it.
const Case kCases[] = {
    {"one window", {BRect(100, 100, 299, 199)}, {{Op::kShow, 0}},
     {{{100, 100, 299, 199}}}, {0}},
    {"second window over the first's corner",
     {BRect(100, 100, 299, 199), BRect(200, 150, 399, 249)},
     {{Op::kShow, 0}, {Op::kShow, 1}},
     {{{100, 100, 299, 148}, {100, 149, 198, 199}}, {{200, 150, 399, 249}}}, {1, 0}},
    {"raising the lower window",
     {BRect(100, 100, 299, 199), BRect(200, 150, 399, 249)},
     {{Op::kShow, 0}, {Op::kShow, 1}, {Op::kRaise, 0}},
     {{{100, 100, 299, 199}}, {{301, 150, 399, 200}, {200, 201, 399, 249}}}, {0, 1}},
    {"moving the upper window away",
     {BRect(100, 100, 299, 199), BRect(200, 150, 399, 249)},
     {{Op::kShow, 0}, {Op::kShow, 1}, {Op::kMove, 1, 500, 500}},
     {{{100, 100, 299, 199}}, {{500, 500, 699, 599}}}, {1, 0}},
    {"moving the lower window under the upper one",
     {BRect(100, 100, 299, 199), BRect(400, 300, 599, 499)},
     {{Op::kShow, 0}, {Op::kShow, 1}, {Op::kMove, 0, 450, 350}},
     {{{601, 350, 649, 449}}, {{400, 300, 599, 499}}}, {1, 0}},
    {"hiding the upper window",
     {BRect(100, 100, 299, 199), BRect(200, 150, 399, 249)},
     {{Op::kShow, 0}, {Op::kShow, 1}, {Op::kHide, 1}},
     {{{100, 100, 299, 199}}, {}}, {0}},
    {"minimizing the upper window",
     {BRect(100, 100, 299, 199), BRect(200, 150, 399, 249)},
     {{Op::kShow, 0}, {Op::kShow, 1}, {Op::kMinimize, 1}},
     {{{100, 100, 299, 199}}, {}}, {0}},
    {"restoring it covers again and brings it to the front",
     {BRect(100, 100, 299, 199), BRect(200, 150, 399, 249)},
     {{Op::kShow, 1}, {Op::kShow, 0}, {Op::kMinimize, 1}, {Op::kRestore, 1}},
     {{{100, 100, 299, 148}, {100, 149, 198, 199}}, {{200, 150, 399, 249}}}, {1, 0}},
    {"a window partly off the screen",
     {BRect(900, 700, 1099, 799)}, {{Op::kShow, 0}}, {{{900, 700, 1023, 767}}}, {0}},
    {"a window wholly off the screen",
     {BRect(100, 100, 199, 199)}, {{Op::kShow, 0}, {Op::kMove, 0, -500, -400}}, {{}}, {0}},
    {"a window wholly covered",
     {BRect(100, 100, 199, 199), BRect(50, 50, 300, 300)},
     {{Op::kShow, 0}, {Op::kShow, 1}},
     {{}, {{50, 50, 300, 300}}}, {1, 0}},
    {"three windows stacked diagonally",
     {BRect(0, 0, 299, 299), BRect(100, 100, 399, 399), BRect(200, 200, 499, 499)},
     {{Op::kShow, 0}, {Op::kShow, 1}, {Op::kShow, 2}},
     {{{0, 0, 299, 98}, {0, 99, 98, 299}},
      {{100, 100, 399, 198}, {100, 199, 198, 399}},
      {{200, 200, 499, 499}}},
     {2, 1, 0}},
    {"a window between two others",
     {BRect(0, 0, 299, 299), BRect(100, 100, 399, 399), BRect(200, 200, 499, 499)},
     {{Op::kShow, 0}, {Op::kShow, 1}, {Op::kShow, 2}, {Op::kRaise, 0}, {Op::kRaise, 2}},
     {{{0, 0, 299, 198}, {0, 199, 198, 299}},
      {{301, 100, 399, 198}, {100, 301, 198, 399}},
      {{200, 200, 499, 499}}},
     {2, 0, 1}},
};

class CaseWindow : public BWindow {
public:
  explicit CaseWindow(BRect frame)
      : BWindow(frame, "case", B_BORDERED_WINDOW, B_NOT_RESIZABLE) {}
};

}  // namespace

TEST(VisibleRegion, TableOfStackingsAndMoves) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<BWindow*> windows;
    for (const BRect& frame : c.frames) windows.push_back(new CaseWindow(frame));
    for (const Step& step : c.steps) {
      BWindow* w = windows[step.window];
      switch (step.op) {
        case Op::kShow: w->Show(); break;
        case Op::kHide: w->Hide(); break;
        case Op::kRaise: ASSERT_EQ(display_control::raise(w), B_OK); break;
        case Op::kMove: ASSERT_EQ(display_control::move(w, step.x, step.y), B_OK); break;
        case Op::kMinimize: ASSERT_EQ(display_control::minimize(w), B_OK); break;
        case Op::kRestore: ASSERT_EQ(display_control::restore(w), B_OK); break;
      }
    }
    for (size_t i = 0; i < windows.size(); ++i) {
      std::vector<clipping_rect> actual = display_control::visible_region(windows[i]);
      EXPECT_EQ(region_of(actual), region_of(c.expected[i]))
          << "window " << i << ": got " << describe(actual) << ", want "
          << describe(c.expected[i]);
      // The server's own list is disjoint: its area is the area of the set.
      int64 area = 0;
      for (const clipping_rect& r : actual)
        area += int64(r.right - r.left + 1) * (r.bottom - r.top + 1);
      EXPECT_EQ(area, region_of(actual).Area()) << "window " << i << " has overlapping rects";
    }
    std::vector<BWindow*> order;
    for (int index : c.front_to_back) order.push_back(windows[index]);
    EXPECT_EQ(display_control::windows_front_to_back(), order);
    for (BWindow* w : windows) quit_window(w);
    EXPECT_TRUE(display_control::windows_front_to_back().empty());
  }
}

// A titled window's tab covers what lies under it, like its content.
TEST(VisibleRegion, TheTabOfAWindowAboveIsSubtracted) {
  BWindow* below = new CaseWindow(BRect(100, 100, 499, 399));
  BWindow* above = new BWindow(BRect(200, 200, 399, 299), "Above", B_TITLED_WINDOW, 0);
  below->Show();
  above->Show();
  fk::gfx::Region visible = region_of(display_control::visible_region(below));
  // The tab spans at least its close box, from one pixel left of the content up to the
  // row above the border.
  EXPECT_FALSE(visible.Intersects(clipping_rect{199, 180, 230, 198}))
      << describe(visible);
  // Nothing is taken beyond the window's width plus its border.
  EXPECT_TRUE(visible.Contains(402, 185));
  EXPECT_TRUE(visible.Contains(150, 185));
  // And the content area with its border.
  EXPECT_FALSE(visible.Intersects(clipping_rect{199, 199, 400, 300}));
  EXPECT_TRUE(visible.Contains(198, 250));
  quit_window(above);
  quit_window(below);
}

// Every window in every case keeps a list whose rectangles never overlap, even after
// many random moves, and the union of all visible regions never overlaps either.
TEST(VisibleRegion, RegionsStayDisjointAcrossManyMoves) {
  std::vector<BWindow*> windows;
  for (int i = 0; i < 5; ++i) {
    windows.push_back(new CaseWindow(BRect(i * 60, i * 40, i * 60 + 299, i * 40 + 199)));
    windows.back()->Show();
  }
  uint32 seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  for (int round = 0; round < 60; ++round) {
    BWindow* w = windows[next() % windows.size()];
    if (round % 3 == 0) {
      ASSERT_EQ(display_control::raise(w), B_OK);
    } else {
      ASSERT_EQ(display_control::move(w, int32(next() % 1100) - 100, int32(next() % 850) - 100),
                B_OK);
    }
    fk::gfx::Region seen;
    int64 total = 0;
    for (BWindow* each : windows) {
      fk::gfx::Region visible = region_of(display_control::visible_region(each));
      fk::gfx::Region overlap = visible;
      overlap.IntersectWith(seen);
      ASSERT_TRUE(overlap.IsEmpty()) << "round " << round;
      seen.Include(visible);
      total += visible.Area();
      BRect f = each->Frame();
      fk::gfx::Region outside = visible;
      outside.Exclude(clipping_rect{int32(f.left), int32(f.top), int32(f.right), int32(f.bottom)});
      ASSERT_TRUE(outside.IsEmpty()) << "visible outside its frame in round " << round;
    }
    ASSERT_EQ(seen.Area(), total);
  }
  for (BWindow* w : windows) quit_window(w);
}
