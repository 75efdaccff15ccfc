// The pointer for games, headless: a window locks the pointer and gets the mouse's
// motion alone, unbounded, merged without loss while its thread is busy; the lock ends by
// itself whenever the window stops getting the keys and comes back only when asked; the
// warp and the hidden cursor.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <InputDefs.h>
#include <OS.h>
#include <Window.h>

#include <functional>

#include "framework_fixture.h"
#include "input_probe.h"
#include "test_support.h"

namespace {

using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using framework_fixture::WindowDrain;
using framework_fixture::with_window_locked;
using namespace input_test;
using test_support::wait_until;

// A window that records its input in the shared log under its own name and, unlike a plain probe,
// agrees to close.
class LockWindow : public InputProbe<BWindow> {
public:
  LockWindow(InputLog& log, const char* name, BRect frame)
      : InputProbe<BWindow>(log, name, frame, name, B_TITLED_WINDOW, B_NOT_RESIZABLE) {}
  // Hides first and then agrees to quit, so a close request takes the window off the display
  // before its thread ends.
  bool QuitRequested() override {
    Hide();
    return true;
  }
};

// The hooks run in the window's thread, so a test must drain before it reads the log or clears it;
// otherwise a late record lands in the next step. A failed ASSERT here returns from this helper
// only, and the calling test goes on.
void drain(BWindow* window) {
  WindowDrain marker(window);
  ASSERT_TRUE(marker.Drain());
}

// Asks the display, not a window, so the answer doesn't depend on what a window's thread has
// handled. The -1 start values match no point on the screen.
BPoint pointer() {
  int32 x = -1, y = -1;
  display_control::pointer_position(&x, &y);
  return BPoint(float(x), float(y));
}

// Picks one receiver's mouse moves in the order they were logged. The result is a copy, so
// clearing the log later leaves it intact.
std::vector<InputRecord> moves(const InputLog& log, const std::string& who) {
  std::vector<InputRecord> picked;
  for (const InputRecord& r : of(log.All(), who))
    if (r.hook == kMouseMoved) picked.push_back(r);
  return picked;
}

// The windows write to the log by reference, so each test quits both before its scene goes out of
// scope. After quit_window the pointer to that window must not be used.
struct Scene {
  InputLog log;
  LockWindow* w = nullptr;       // content at (100, 100) to (399, 299)
  LockWindow* other = nullptr;   // at (600, 400)
};

// Shows w last so that it ends up active. The wait matters: a plain LockPointer or a WarpPointer
// on a window that isn't active returns B_NOT_ALLOWED.
void set_up(Scene& s) {
  s.other = new LockWindow(s.log, "other", BRect(600, 400, 799, 599));
  s.w = new LockWindow(s.log, "w", BRect(100, 100, 399, 299));
  s.other->Show();
  s.w->Show();
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == s.w; }));
}

TEST(PointerLock, TheLockedWindowGetsTheMotionAloneAndThePointerStaysWhereItIsHeld) {
  RunningApplication app;
  Scene s;
  set_up(s);
  // Inside w's content, so the lock holds the pointer right here: content point (150 - 100, 160 -
  // 100) = (50, 60), which every locked move below must report.
  ASSERT_EQ(display_control::move_pointer(150, 160), B_OK);
  EXPECT_TRUE(display_control::cursor_visible());
  ASSERT_EQ(s.w->LockPointer(), B_OK);
  EXPECT_TRUE(s.w->IsPointerLocked());
  EXPECT_FALSE(s.other->IsPointerLocked());
  EXPECT_FALSE(display_control::cursor_visible());
  drain(s.w);
  s.log.Clear();

  struct Motion {
    int32 dx, dy;
  };
  // The second motion is far wider than the screen, which shows that locked motion isn't cut off
  // at an edge. The empty one must produce no message.
  const Motion motions[] = {{5, -3}, {-200000, 7}, {0, 0}, {1, 1}};
  // Each waited for, so that none merges with the next.
  for (const Motion& m : motions) {
    ASSERT_EQ(display_control::move_pointer_by(m.dx, m.dy), B_OK);
    drain(s.w);
  }
  // A position reported while locked is motion from where the pointer is held.
  ASSERT_EQ(display_control::move_pointer(1000, 100), B_OK);
  drain(s.w);
  EXPECT_EQ(pointer(), BPoint(150, 160));
  std::vector<InputRecord> got = moves(s.log, "w");
  // The last entry comes from the absolute position: (1000 - 150, 100 - 160) = (850, -60),
  // measured from the held point and not from the sum of the earlier motions.
  const Motion expected[] = {{5, -3}, {-200000, 7}, {1, 1}, {850, -60}};   // no empty motion
  ASSERT_EQ(got.size(), std::size(expected)) << s.log.Text();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << got[i]);
    EXPECT_EQ(got[i].field_delta_x, float(expected[i].dx));
    EXPECT_EQ(got[i].field_delta_y, float(expected[i].dy));
    EXPECT_EQ(got[i].where, BPoint(50, 60));   // the held point, content coordinates
  }
  EXPECT_TRUE(moves(s.log, "other").empty()) << s.log.Text();

  // Unlocked, the pointer is free where it was held and moves report their motion too.
  s.w->UnlockPointer();
  EXPECT_FALSE(s.w->IsPointerLocked());
  EXPECT_TRUE(display_control::cursor_visible());
  s.log.Clear();
  // From the held (150, 160) to (160, 180), which is (60, 80) in the content.
  ASSERT_EQ(display_control::move_pointer_by(10, 20), B_OK);
  drain(s.w);
  got = moves(s.log, "w");
  ASSERT_EQ(got.size(), 1u) << s.log.Text();
  EXPECT_EQ(got[0].field_delta_x, 10.0f);
  EXPECT_EQ(got[0].field_delta_y, 20.0f);
  EXPECT_EQ(got[0].where, BPoint(60, 80));
  // The screen's last column is 1023, so x stops there while y is taken as given.
  ASSERT_EQ(display_control::move_pointer(100000, 170), B_OK);   // kept on the screen
  EXPECT_EQ(pointer(), BPoint(1023, 170));
  quit_window(s.w);
  quit_window(s.other);
}

TEST(PointerLock, MotionMergedWhileTheWindowIsBusyIsAddedUpNotLost) {
  RunningApplication app;
  Scene s;
  set_up(s);
  ASSERT_EQ(display_control::move_pointer(200, 200), B_OK);
  ASSERT_EQ(s.w->LockPointer(), B_OK);
  drain(s.w);
  s.log.Clear();
  // Holding the window's lock keeps its thread from handling messages, so all of this input piles
  // up and has to merge. The wheel turn in the middle splits the moves into two runs.
  with_window_locked(s.w, [&] {
    for (int32 i = 0; i < 100; ++i) display_control::move_pointer_by(3, -1);
    display_control::turn_wheel(0, 1);
    for (int32 i = 0; i < 50; ++i) display_control::move_pointer_by(-1, 2);
  });
  drain(s.w);
  std::vector<InputRecord> got = moves(s.log, "w");
  float dx = 0, dy = 0;
  for (const InputRecord& r : got) {
    dx += r.field_delta_x;
    dy += r.field_delta_y;
  }
  // 100 * 3 - 50 = 250 across and -100 + 50 * 2 = 0 down. The sums are checked over all records
  // because the split between them isn't fixed; at most one move may remain on each side of the
  // wheel turn.
  EXPECT_EQ(dx, 250.0f);
  EXPECT_EQ(dy, 0.0f);
  EXPECT_LE(got.size(), 2u) << s.log.Text();   // merged, not a backlog
  quit_window(s.w);
  quit_window(s.other);
}

TEST(PointerLock, APointerOutsideTheWindowIsBroughtToItsCentreWithoutMotion) {
  RunningApplication app;
  Scene s;
  set_up(s);
  ASSERT_EQ(display_control::move_pointer(900, 100), B_OK);
  drain(s.w);
  s.log.Clear();
  ASSERT_EQ(s.w->LockPointer(), B_OK);
  // The content spans 100 to 399 and 100 to 299; the middles 249.5 and 199.5 are cut to whole
  // pixels. The jump from (900, 100) must show up as an entry with zero deltas, or a game would
  // turn its view on locking.
  EXPECT_EQ(pointer(), BPoint(249, 199));
  drain(s.w);
  std::vector<InputRecord> got = moves(s.log, "w");
  ASSERT_EQ(got.size(), 1u) << s.log.Text();
  EXPECT_EQ(got[0].transit, uint32(B_ENTERED_VIEW));
  EXPECT_EQ(got[0].field_delta_x, 0.0f);
  EXPECT_EQ(got[0].field_delta_y, 0.0f);
  quit_window(s.w);
  quit_window(s.other);
}

// The lock holds the pointer in its window's content: a click there is the window's,
// also once the window has moved away from the point where the pointer is held.
TEST(PointerLock, AClickWhileLockedIsTheLockedWindowsWhereverItMoved) {
  RunningApplication app;
  Scene s;
  set_up(s);
  ASSERT_EQ(display_control::move_pointer(150, 150), B_OK);
  ASSERT_EQ(s.w->LockPointer(), B_OK);
  ASSERT_EQ(display_control::move(s.w, 500, 50), B_OK);   // (150, 150) is the desktop's now
  drain(s.w);
  s.log.Clear();
  ASSERT_EQ(display_control::press_button(B_PRIMARY_MOUSE_BUTTON), B_OK);
  ASSERT_EQ(display_control::release_button(B_PRIMARY_MOUSE_BUTTON), B_OK);
  drain(s.w);
  // An ordinary click on the desktop takes the focus from every window, which would end the lock
  // as well. That w is still active and locked shows the click wasn't routed by the held screen
  // point.
  EXPECT_EQ(display_control::active_window(), s.w);
  EXPECT_TRUE(s.w->IsPointerLocked());
  EXPECT_EQ(of(of(s.log.All(), "w"), kMouseDown).size(), 1u) << s.log.Text();
  EXPECT_EQ(of(of(s.log.All(), "w"), kMouseUp).size(), 1u) << s.log.Text();
  quit_window(s.w);
  quit_window(s.other);
}

// One way the window stops getting the keys, and how it comes back.
struct StopCase {
  const char* name;
  std::function<void(Scene&)> stop;
  std::function<void(Scene&)> restore;   // null: the window is gone
};

// Restoring a minimized or hidden window is expected to make it active by itself; the other ways
// back activate it explicitly.
const StopCase kStopCases[] = {
    {"AnotherWindowActivated", [](Scene& s) { display_control::activate(s.other); },
     [](Scene& s) { display_control::activate(s.w); }},
    {"TheDesktopTakesTheFocus", [](Scene&) { display_control::deactivate_all(); },
     [](Scene& s) { display_control::activate(s.w); }},
    {"Minimized", [](Scene& s) { display_control::minimize(s.w); },
     [](Scene& s) { display_control::restore(s.w); }},
    {"Hidden", [](Scene& s) { s.w->Hide(); }, [](Scene& s) { s.w->Show(); }},
    {"OnAnotherWorkspace", [](Scene&) { display_control::switch_workspace(1); },
     [](Scene& s) {
       // The workspace has to be back before the window on it is activated.
       display_control::switch_workspace(0);
       display_control::activate(s.w);
     }},
    {"TheHostsWindowLosesTheFocus", [](Scene&) { display_control::host_focus_lost(); },
     [](Scene& s) { display_control::activate(s.w); }},
    {"Closed", [](Scene& s) { quit_window(s.w); }, nullptr},
};

// One way of stopping paired with the argument given to LockPointer: whether the lock should
// return with the keys.
struct LockCase {
  StopCase stop;
  bool resume;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name in its messages.
void PrintTo(const LockCase& c, std::ostream* os) {
  *os << c.stop.name << (c.resume ? "Resuming" : "");
}

// Crosses each way with both settings: 7 ways times 2 make 14 cases.
std::vector<LockCase> lock_cases() {
  std::vector<LockCase> cases;
  for (const StopCase& stop : kStopCases)
    for (bool resume : {false, true}) cases.push_back({stop, resume});
  return cases;
}

class PointerLockEnds : public testing::TestWithParam<LockCase> {};

INSTANTIATE_TEST_SUITE_P(EveryWay, PointerLockEnds, testing::ValuesIn(lock_cases()),
                         [](const testing::TestParamInfo<LockCase>& info) {
                           // GoogleTest needs names that are unique and made of letters, digits
                           // and underscores, hence the suffix for the two settings of one way.
                           return std::string(info.param.stop.name) +
                                  (info.param.resume ? "AndResumes" : "AndStaysOff");
                         });

TEST_P(PointerLockEnds, WhenTheWindowStopsGettingTheKeysAndComesBackOnlyIfAsked) {
  const LockCase& c = GetParam();
  RunningApplication app;
  Scene s;
  set_up(s);
  ASSERT_EQ(display_control::move_pointer(150, 150), B_OK);
  ASSERT_EQ(s.w->LockPointer(c.resume), B_OK);
  ASSERT_TRUE(s.w->IsPointerLocked());
  c.stop.stop(s);
  // From here s.w is gone, so this branch looks only at the display and the other window.
  if (!c.stop.restore) {
    // Gone: the pointer is free, where it was held.
    EXPECT_TRUE(display_control::cursor_visible());
    ASSERT_EQ(display_control::move_pointer_by(10, 0), B_OK);
    EXPECT_EQ(pointer(), BPoint(160, 150));
    quit_window(s.other);
    return;
  }
  EXPECT_FALSE(s.w->IsPointerLocked());
  EXPECT_TRUE(display_control::cursor_visible());
  // A lock still in force would keep the pointer at (150, 150); reaching (160, 150) proves that it
  // ended.
  ASSERT_EQ(display_control::move_pointer_by(10, 0), B_OK);
  EXPECT_EQ(pointer(), BPoint(160, 150));

  c.stop.restore(s);
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == s.w; }));
  EXPECT_EQ(s.w->IsPointerLocked(), c.resume);
  EXPECT_EQ(display_control::cursor_visible(), !c.resume);
  drain(s.w);
  s.log.Clear();
  ASSERT_EQ(display_control::move_pointer_by(4, 4), B_OK);
  drain(s.w);
  // A resumed lock holds the pointer where it was on the return, (160, 150), not at the first
  // lock's (150, 150). Without resumption the motion of (4, 4) moves it to (164, 154).
  EXPECT_EQ(pointer(), c.resume ? BPoint(160, 150) : BPoint(164, 154));
  // Unlocked by the client: no resumption after that.
  s.w->UnlockPointer();
  // Leaving and returning is what brings a resuming lock back, so with c.resume set this shows
  // that UnlockPointer also withdrew the request.
  ASSERT_EQ(display_control::activate(s.other), B_OK);
  ASSERT_EQ(display_control::activate(s.w), B_OK);
  EXPECT_FALSE(s.w->IsPointerLocked());
  quit_window(s.w);
  quit_window(s.other);
}

TEST(PointerLock, AResumingLockAskedForBeforeTheWindowIsActiveBeginsWithIt) {
  RunningApplication app;
  Scene s;
  set_up(s);
  // w is the active window, so other can't lock now. With resumption the request is accepted but
  // only waits: no lock and no hidden cursor until other is activated.
  EXPECT_EQ(s.other->LockPointer(false), B_NOT_ALLOWED);
  EXPECT_EQ(s.other->LockPointer(true), B_OK);
  EXPECT_FALSE(s.other->IsPointerLocked());
  EXPECT_TRUE(display_control::cursor_visible());
  ASSERT_EQ(display_control::activate(s.other), B_OK);
  EXPECT_TRUE(s.other->IsPointerLocked());
  EXPECT_FALSE(s.w->IsPointerLocked());
  quit_window(s.w);
  quit_window(s.other);
}

TEST(PointerWarp, MovesThePointerInsideTheActiveWindowOnly) {
  RunningApplication app;
  Scene s;
  set_up(s);
  drain(s.w);
  s.log.Clear();
  struct Case {
    BPoint to;
    BPoint screen;
  };
  // Targets are content coordinates. (-50, 1000) is limited to (0, 199), the bottom left pixel,
  // and so lands on the screen's (100, 299).
  const Case cases[] = {
      {BPoint(10, 20), BPoint(110, 120)},
      {BPoint(-50, 1000), BPoint(100, 299)},   // kept inside the content area
      {BPoint(299, 0), BPoint(399, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
    s.log.Clear();
    ASSERT_EQ(s.w->WarpPointer(c.to), B_OK);
    EXPECT_EQ(pointer(), c.screen);
    drain(s.w);
    std::vector<InputRecord> got = moves(s.log, "w");
    ASSERT_EQ(got.size(), 1u) << s.log.Text();
    EXPECT_EQ(got[0].field_delta_x, 0.0f);   // a warp is no motion
    EXPECT_EQ(got[0].field_delta_y, 0.0f);
    // Derived from the screen point and not from c.to, because the limited target is reported as
    // (0, 199).
    EXPECT_EQ(got[0].where, c.screen - BPoint(100, 100));
  }
  // Refused as other isn't active, and the pointer stays where the last case left it.
  EXPECT_EQ(s.other->WarpPointer(BPoint(5, 5)), B_NOT_ALLOWED);
  EXPECT_EQ(pointer(), BPoint(399, 100));

  // Locked, a warp moves the held point and says nothing.
  ASSERT_EQ(s.w->LockPointer(), B_OK);
  s.log.Clear();
  ASSERT_EQ(s.w->WarpPointer(BPoint(150, 100)), B_OK);
  EXPECT_EQ(pointer(), BPoint(250, 200));
  ASSERT_EQ(display_control::move_pointer_by(1, 2), B_OK);
  drain(s.w);
  std::vector<InputRecord> got = moves(s.log, "w");
  // The one record is the motion after the warp; a message from the warp itself would make it two.
  ASSERT_EQ(got.size(), 1u) << s.log.Text();
  EXPECT_EQ(got[0].where, BPoint(150, 100));
  EXPECT_EQ(got[0].field_delta_x, 1.0f);
  quit_window(s.w);
  quit_window(s.other);
}

TEST(PointerCursor, AHiddenCursorIsHiddenOnlyOverTheWindowsContent) {
  RunningApplication app;
  Scene s;
  set_up(s);
  s.w->SetCursorHidden(true);
  EXPECT_TRUE(s.w->IsCursorHidden());
  EXPECT_FALSE(s.other->IsCursorHidden());
  struct Case {
    int32 x, y;
    bool visible;
  };
  // The first row holds an inner point and both extreme corner pixels of the content. The second
  // is one pixel past the right edge, above the content, and over the other window, where w's
  // setting must have no effect.
  const Case cases[] = {
      {150, 150, false}, {100, 100, false}, {399, 299, false},
      {400, 150, true},  {150, 90, true},  {650, 450, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    ASSERT_EQ(display_control::move_pointer(c.x, c.y), B_OK);
    EXPECT_EQ(display_control::cursor_visible(), c.visible);
  }
  s.w->SetCursorHidden(false);
  ASSERT_EQ(display_control::move_pointer(150, 150), B_OK);
  EXPECT_TRUE(display_control::cursor_visible());
  quit_window(s.w);
  quit_window(s.other);
}

}  // namespace
