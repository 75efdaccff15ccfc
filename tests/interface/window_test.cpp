// Windows on the screen: showing, activation, views drawing into the screen's memory.
#include <gtest/gtest.h>

#include <Application.h>
#include <DisplayControl.h>
#include <View.h>
#include <Window.h>

#include <atomic>

#include "framework_fixture.h"
#include "test_support.h"

using framework_fixture::RunningApplication;
using framework_fixture::quit_window;
using test_support::wait_until;

namespace {

rgb_color pixel_at(const std::vector<uint8>& rgba, int32 width, int32 x, int32 y) {
  const uint8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return rgb_color{p[0], p[1], p[2], p[3]};
}

class FilledView : public BView {
public:
  FilledView(BRect frame, rgb_color color) : BView(frame, "filled", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
    SetViewColor(color);
  }
  void Draw(BRect) override { draws.fetch_add(1); }
  std::atomic<int> draws{0};
};

}  // namespace

TEST(WindowSmoke, ShowsActivatesAndDraws) {
  RunningApplication app;
  BWindow* window = new BWindow(BRect(100, 100, 299, 199), "Smoke", B_TITLED_WINDOW, 0);
  FilledView* view = new FilledView(BRect(0, 0, 199, 99), rgb_color{255, 0, 0, 255});
  window->AddChild(view);
  window->Show();
  ASSERT_TRUE(wait_until([&] { return view->draws.load() > 0; }));
  window->Sync();
  EXPECT_EQ(display_control::active_window(), window);
  int32 width = 0, height = 0;
  std::vector<uint8> rgba = display_control::capture_rgba(&width, &height);
  ASSERT_EQ(width, 1024);
  ASSERT_EQ(height, 768);
  rgb_color inside = pixel_at(rgba, width, 150, 150);
  EXPECT_EQ(inside.red, 255);
  EXPECT_EQ(inside.green, 0);
  EXPECT_EQ(inside.blue, 0);
  test_support::TempDir dir;
  EXPECT_EQ(display_control::screenshot((dir.path() / "smoke.png").c_str()), B_OK);
  quit_window(window);
}
