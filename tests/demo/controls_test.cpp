// The demo's controls, driven as the host drives them: keys that toggle or act once act
// on the press, never on the host's repeats of a held key; a game controller's buttons
// and stick; mouse look.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "demo_input.h"

#include <DisplayControl.h>
#include <GameController.h>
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
  void MouseMoved(BPoint where, uint32 transit) override {
    fControls.mouse_moved(this, where, transit);
  }
  void MessageReceived(BMessage* message) override {
    if (!fControls.controller_message(message)) BWindow::MessageReceived(message);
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

// Sets up an application, the demo's controls and their window, active.
struct Scene {
  RunningApplication app;
  demo::Controls controls;
  ControlledWindow* window = new ControlledWindow(controls);
  Scene() { window->Show(); }
  ~Scene() { quit_window(window); }
  bool active() { return wait_until([&] { return display_control::active_window() == window; }); }
  bool drain() {
    WindowDrain marker(window);
    return marker.Drain();
  }
};

TEST(DemoControls, AControllersButtonsPauseAndChangeTheSpeed) {
  Scene s;
  ASSERT_TRUE(s.active());
  const int32 pad = display_control::connect_controller("Pad");
  ASSERT_GT(pad, 0);
  const struct {
    int32 button;
    int32 speed;
    bool paused;
  } presses[] = {
      {B_CONTROLLER_BUTTON_A, 100, true},
      {B_CONTROLLER_BUTTON_RIGHT_SHOULDER, 125, true},
      {B_CONTROLLER_BUTTON_DPAD_UP, 150, true},
      {B_CONTROLLER_BUTTON_DPAD_RIGHT, 175, true},
      {B_CONTROLLER_BUTTON_START, 175, false},
      {B_CONTROLLER_BUTTON_LEFT_SHOULDER, 150, false},
      {B_CONTROLLER_BUTTON_DPAD_DOWN, 125, false},
      {B_CONTROLLER_BUTTON_DPAD_LEFT, 100, false},
      {B_CONTROLLER_BUTTON_B, 100, false},   // nothing
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(testing::Message() << "button " << p.button);
    ASSERT_EQ(display_control::press_controller_button(pad, p.button), B_OK);
    ASSERT_EQ(display_control::release_controller_button(pad, p.button), B_OK);
    ASSERT_TRUE(s.drain());
    EXPECT_EQ(s.controls.speed_percent(), p.speed);
    EXPECT_EQ(s.controls.paused(), p.paused);
  }
  ASSERT_EQ(display_control::disconnect_controller(pad), B_OK);
}

TEST(DemoControls, AControllersLeftStickMovesTheHighlightAtItsTilt) {
  Scene s;
  ASSERT_TRUE(s.active());
  const int32 pad = display_control::connect_controller("Pad");
  ASSERT_GT(pad, 0);
  int32 x = -1, y = -1;
  EXPECT_FALSE(s.controls.highlight(&x, &y));
  constexpr bigtime_t kSecond = 1000000;
  // The drawing thread steers at each frame, of 640 x 480 here, at the times given.
  const struct Step {
    const char* what;
    float stick_x, stick_y;
    bigtime_t at;          // the frame's time
    int32 x, y;            // where the highlight is then
  } steps[] = {
      {"tilted: from the frame's centre", 1.0f, 0.5f, 0, 320, 240},
      {"half a second later", 1.0f, 0.5f, kSecond / 2, 560, 360},
      {"kept in the frame", 1.0f, 0.5f, 2 * kSecond, 639, 479},
      {"back and up", -0.5f, -1.0f, 2 * kSecond + kSecond / 4, 579, 359},
      {"near rest: still", 0.1f, -0.1f, 4 * kSecond, 579, 359},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(display_control::move_controller_axis(pad, B_CONTROLLER_AXIS_LEFT_X, step.stick_x), B_OK);
    ASSERT_EQ(display_control::move_controller_axis(pad, B_CONTROLLER_AXIS_LEFT_Y, step.stick_y), B_OK);
    ASSERT_TRUE(s.drain());
    s.controls.steer(step.at, 640, 480);
    ASSERT_TRUE(s.controls.highlight(&x, &y));
    EXPECT_EQ(x, step.x);
    EXPECT_EQ(y, step.y);
  }
  // Tilted a little, at 60 frames a second: a second of frames of under two pixels each
  // moves it as far as the tilt says.
  ASSERT_EQ(display_control::move_controller_axis(pad, B_CONTROLLER_AXIS_LEFT_X, -0.2f), B_OK);
  ASSERT_EQ(display_control::move_controller_axis(pad, B_CONTROLLER_AXIS_LEFT_Y, 0.0f), B_OK);
  ASSERT_TRUE(s.drain());
  for (int frame = 1; frame <= 60; ++frame)
    s.controls.steer(4 * kSecond + frame * kSecond / 60, 640, 480);
  ASSERT_TRUE(s.controls.highlight(&x, &y));
  EXPECT_NEAR(x, 579 - 96, 1);
  EXPECT_EQ(y, 359);
  ASSERT_EQ(display_control::disconnect_controller(pad), B_OK);
}

// m locks the pointer (resumed each time the window is active again); its motion then
// turns the plasma's phase and leaves the highlight; m again frees it.
TEST(DemoControls, MouseLookLocksThePointerAndItsMotionTurnsThePlasma) {
  Scene s;
  ASSERT_TRUE(s.active());
  auto key = [&](int32 code) {
    ASSERT_EQ(display_control::press_key(code), B_OK);
    ASSERT_EQ(display_control::release_key(code), B_OK);
    ASSERT_TRUE(s.drain());
  };
  ASSERT_EQ(display_control::move_pointer(150, 130), B_OK);
  ASSERT_TRUE(s.drain());
  int32 x = -1, y = -1;
  ASSERT_TRUE(s.controls.highlight(&x, &y));
  ASSERT_EQ(x, 50);
  ASSERT_NO_FATAL_FAILURE(key(B_KEY_M));
  EXPECT_TRUE(s.window->IsPointerLocked());
  const struct {
    int32 dx, dy;
    int32 phase_ms;
  } motions[] = {{100, 30, 400}, {-25, 0, 300}, {0, -40, 300}};
  for (const auto& m : motions) {
    ASSERT_EQ(display_control::move_pointer_by(m.dx, m.dy), B_OK);
    ASSERT_TRUE(s.drain());
    EXPECT_EQ(s.controls.phase_ms(), m.phase_ms);
  }
  ASSERT_TRUE(s.controls.highlight(&x, &y));
  EXPECT_EQ(x, 50) << "the highlight followed the locked pointer";

  // The lock ends when the window is no longer active, and comes back with it.
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  EXPECT_FALSE(s.window->IsPointerLocked());
  ASSERT_EQ(display_control::activate(s.window), B_OK);
  EXPECT_TRUE(s.window->IsPointerLocked());

  ASSERT_NO_FATAL_FAILURE(key(B_KEY_M));
  EXPECT_FALSE(s.window->IsPointerLocked());
  ASSERT_EQ(display_control::move_pointer_by(10, 0), B_OK);
  ASSERT_TRUE(s.drain());
  EXPECT_EQ(s.controls.phase_ms(), 300);
  ASSERT_TRUE(s.controls.highlight(&x, &y));
  EXPECT_EQ(x, 60);
}

TEST(DemoAnimationClock, MouseLookTurnsThePhaseWhateverTheSpeed) {
  const struct {
    const char* what;
    bigtime_t now;
    int32 speed;
    bool paused;
    int32 phase_ms;
    int32 time_ms;
  } frames[] = {
      {"the first frame", 1000000, 100, false, 0, 0},
      {"a second later", 2000000, 100, false, 0, 1000},
      {"paused, turned", 3000000, 100, true, 400, 1400},
      {"twice as fast, turned back", 3500000, 200, false, -200, 1800},
      {"turned back before the start: wraps", 3500000, 200, false, -3000, 0x7fffffff - 999},
  };
  demo::AnimationClock clock;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(clock.advance(f.now, f.speed, f.paused, f.phase_ms), f.time_ms);
  }
}

}  // namespace
