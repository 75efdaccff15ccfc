// Windows drawing all the time on their own threads while the user moves, raises,
// minimizes and restores them: no drawing ever lands outside the drawing window's
// visible region (the desktop between the windows stays the desktop's colour).
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "display_test_util.h"
#include "framework_fixture.h"
#include "test_support.h"

using display_test::Capture;
using display_test::describe;
using display_test::region_of;
using framework_fixture::quit_window;
using framework_fixture::WindowDrain;

namespace {

constexpr uint32 kPaint = 'tPNT';

// Repaints itself again and again: each paint message invalidates the view, updates it
// at once and posts the next one, until told to stop.
class PaintingView : public BView {
public:
  PaintingView(BRect frame, rgb_color color) : BView(frame, "painter", B_FOLLOW_ALL_SIDES, 0) {
    SetViewColor(color);
  }
  void MessageReceived(BMessage* message) override {
    if (message->what != kPaint) return BView::MessageReceived(message);
    Invalidate();
    Window()->UpdateIfNeeded();
    SetHighColor(ViewColor());
    FillRect(Bounds().InsetByCopy(-50, -50));   // larger than the view: clipped
    paints.fetch_add(1);
    if (!stop.load()) Window()->PostMessage(kPaint, this);
  }
  std::atomic<bool> stop{false};
  std::atomic<int64> paints{0};
};

}  // namespace

TEST(Concurrency, DrawingNeverEscapesTheVisibleRegionWhileWindowsChange) {
  const rgb_color colors[] = {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255},
                              {250, 250, 0, 255}};
  std::vector<BWindow*> windows;
  std::vector<PaintingView*> views;
  std::vector<std::unique_ptr<WindowDrain>> drains;
  for (int i = 0; i < 4; ++i) {
    BWindow* w = new BWindow(BRect(50 + i * 150, 50 + i * 100, 349 + i * 150, 249 + i * 100),
                             "Painter", B_BORDERED_WINDOW, 0);
    PaintingView* v = new PaintingView(w->Bounds(), colors[i]);
    w->AddChild(v);
    drains.push_back(std::make_unique<WindowDrain>(w));
    w->Show();
    ASSERT_EQ(w->PostMessage(kPaint, v), B_OK);
    windows.push_back(w);
    views.push_back(v);
  }

  uint32 seed = 2024;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (int round = 0; round < 80; ++round) {
    BWindow* w = windows[next() % windows.size()];
    switch (next() % 4) {
      case 0: ASSERT_EQ(display_control::raise(w), B_OK); break;
      case 1:
        ASSERT_EQ(display_control::move(w, int32(next() % 800) - 50, int32(next() % 600) - 50),
                  B_OK);
        break;
      case 2: ASSERT_EQ(display_control::minimize(w), B_OK); break;
      case 3: ASSERT_EQ(display_control::restore(w), B_OK); break;
    }
  }
  for (PaintingView* v : views) v->stop.store(true);
  for (auto& drain : drains) ASSERT_TRUE(drain->Drain());
  for (PaintingView* v : views) EXPECT_GT(v->paints.load(), 0);
  // One more paint each, front window first: the lowest paints last, so anything it drew
  // outside its visible region would now lie on a window above it.
  for (BWindow* w : display_control::windows_front_to_back()) {
    size_t i = std::find(windows.begin(), windows.end(), w) - windows.begin();
    ASSERT_LT(i, windows.size());
    ASSERT_EQ(w->PostMessage(kPaint, views[i]), B_OK);
    ASSERT_TRUE(drains[i]->Drain());
  }

  // Everything not covered by a window's content or border is the desktop's.
  Capture capture = Capture::Take();
  fk::gfx::Region windows_area;
  for (BWindow* w : windows) {
    std::vector<clipping_rect> visible = display_control::visible_region(w);
    if (visible.empty()) continue;
    BRect f = w->Frame();
    windows_area.Include(clipping_rect{int32(f.left) - 1, int32(f.top) - 1, int32(f.right) + 1,
                                       int32(f.bottom) + 1});
  }
  rgb_color desktop = ui_color(B_DESKTOP_COLOR);
  int wrong = 0;
  for (int32 y = 0; y < capture.height; y += 3) {
    for (int32 x = 0; x < capture.width; x += 3) {
      if (windows_area.Contains(x, y)) continue;
      if (!display_test::same_rgb(capture.at(x, y), desktop) && wrong++ < 5) {
        ADD_FAILURE() << "drawing escaped to (" << x << ", " << y << "): "
                      << describe(capture.at(x, y));
      }
    }
  }
  // And each visible region holds its own window's colour only.
  for (size_t i = 0; i < windows.size(); ++i) {
    for (const clipping_rect& r : display_control::visible_region(windows[i])) {
      for (int32 y = r.top; y <= r.bottom; y += 4) {
        for (int32 x = r.left; x <= r.right; x += 4) {
          if (!display_test::same_rgb(capture.at(x, y), colors[i]) && wrong++ < 10) {
            ADD_FAILURE() << "window " << i << " at (" << x << ", " << y << ") shows "
                          << describe(capture.at(x, y));
          }
        }
      }
    }
  }
  drains.clear();
  for (BWindow* w : windows) quit_window(w);
}

// The user minimizes, restores, activates and moves windows from a thread of its own
// while they are shown and quit one after another: an action that meets a window in the
// middle of its quit finds it or does not, and never reaches its freed record (the
// address sanitizer build checks the latter).
TEST(Concurrency, UserActionsRacingAWindowsQuitTouchNothingFreed) {
  std::atomic<BWindow*> target{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<int64> actions{0};
  test_support::ThreadJoiner user;
  user.spawn("the user", [&] {
    for (int32 turn = 0; !stop.load(); turn++) {
      BWindow* window = target.load();
      if (window == nullptr) continue;
      switch (turn % 4) {
        case 0: display_control::minimize(window); break;
        case 1: display_control::restore(window); break;
        case 2: display_control::activate(window); break;
        default: display_control::move(window, 20 + turn % 50, 30); break;
      }
      actions.fetch_add(1);
    }
    return B_OK;
  });
  for (int32 i = 0; i < 200; i++) {
    BWindow* window = new BWindow(BRect(10, 10, 80, 60), "quitting", B_TITLED_WINDOW, 0);
    window->Show();
    target.store(window);
    const int64 before = actions.load();
    ASSERT_TRUE(test_support::wait_until([&] { return actions.load() > before; }));
    // Quit with the user's thread still acting on it: the record goes while an action
    // may be on its way.
    ASSERT_TRUE(window->Lock());
    window->Quit();
    target.store(nullptr);
  }
  stop.store(true);
  EXPECT_EQ(user.join_all(), (std::vector<status_t>{B_OK}));
}
