// The demo's keys in a real window, driven as the host drives them: keys that toggle or
// act once act on the press, never on the host's repeats of a held key.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "demo_input.h"

#include <DisplayControl.h>
#include <InputDefs.h>
#include <Window.h>

#include <sys/stat.h>
#include <unistd.h>

#include "framework_fixture.h"
#include "test_support.h"

namespace {

using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using framework_fixture::WindowDrain;
using test_support::wait_until;

class ControlledWindow : public BWindow {
public:
  explicit ControlledWindow(demo::Controls& controls)
      : BWindow(BRect(100, 100, 299, 199), "controls", B_TITLED_WINDOW, B_NOT_RESIZABLE),
        fControls(controls) {}
  void KeyDown(const char* bytes, int32 length) override {
    fControls.key_down(this, bytes, length);
  }

private:
  demo::Controls& fControls;
};

// Holds `key` down for `repeats` of the host's repeats after the press, then lets go.
void hold(int32 key, int repeats) {
  for (int i = 0; i <= repeats; i++) ASSERT_EQ(display_control::press_key(key), B_OK);
  ASSERT_EQ(display_control::release_key(key), B_OK);
}

TEST(DemoControls, ToggleAndOneShotKeysActOnThePressOnly) {
  // `s` writes its screenshots in the working folder.
  const std::string folder = demo_test::scratch_path("controls");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(chdir(folder.c_str()), 0);

  RunningApplication app;
  demo::Controls controls;
  ControlledWindow* window = new ControlledWindow(controls);
  window->Show();
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == window; }));

  const struct {
    int32 key;
    int presses;  // each held for 3 repeats
    bool paused;
    size_t screenshots;
  } steps[] = {
      {B_KEY_SPACE, 1, true, 0},   // paused, once
      {B_KEY_S, 1, true, 1},       // one screenshot
      {B_KEY_SPACE, 1, false, 1},  // a second press goes on
      {B_KEY_S, 2, false, 3},      // two presses, two screenshots
  };
  int64 events = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "key " << step.key << " pressed " << step.presses
                                    << " times");
    for (int i = 0; i < step.presses; i++) ASSERT_NO_FATAL_FAILURE(hold(step.key, 3));
    events += step.presses * 4;
    WindowDrain marker(window);
    ASSERT_TRUE(marker.Drain());
    ASSERT_EQ(controls.events(), events);  // every press and repeat reached the hook
    EXPECT_EQ(controls.paused(), step.paused);
    EXPECT_EQ(controls.screenshots().size(), step.screenshots);
  }
  EXPECT_EQ(controls.screenshot_failure(), "");
  quit_window(window);
}

}  // namespace
