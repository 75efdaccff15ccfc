// The host's game controllers through SDL, with SDL's virtual joystick standing for a
// device: plugged in before and during the run, its buttons and sticks reaching the
// active window and the state, rumble reaching the device, and unplugging. Headless:
// controllers need no window of the host.
#define SDL_MAIN_HANDLED
#include <DisplayControl.h>
#include <GameController.h>
#include <OS.h>
#include <SDL.h>
#include <Window.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "controller_probe.h"
#include "framework_fixture.h"
#include "test_support.h"

namespace {

using namespace controller_test;
using framework_fixture::quit_window;
using test_support::wait_until;

#if SDL_VERSION_ATLEAST(2, 24, 0)

std::atomic<Uint16> g_low{0}, g_high{0};
std::atomic<int32> g_rumbles{0};

// A virtual device of the common layout, plugged in and opened by the test (the
// library opens it again as a controller: SDL counts the openings).
class VirtualPad {
public:
  explicit VirtualPad(const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    // The first request is kept (SDL itself stops a rumble once its time is up).
    desc.Rumble = [](void*, Uint16 low, Uint16 high) {
      if (g_rumbles++ == 0) {
        g_low = low;
        g_high = high;
      }
      return 0;
    };
    fIndex = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(fIndex, 0) << SDL_GetError();
    fJoystick = SDL_JoystickOpen(fIndex);
    EXPECT_NE(fJoystick, nullptr) << SDL_GetError();
  }
  ~VirtualPad() { Unplug(); }
  void Set(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(fJoystick, button, down ? 1 : 0);
  }
  void Set(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(fJoystick, axis, value);
  }
  void Unplug() {
    if (!fJoystick) return;
    SDL_JoystickID instance = SDL_JoystickInstanceID(fJoystick);
    SDL_JoystickClose(fJoystick);
    fJoystick = nullptr;
    // The virtual device's index is where it is now among SDL's devices.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
  }

private:
  int fIndex = -1;
  SDL_Joystick* fJoystick = nullptr;
};

// The id the application was told a controller of this name was plugged in with.
int32 connected_id(const ControllerLog& log, const std::string& name) {
  for (const ControllerRecord& r : log.Of("app"))
    if (r.what == B_CONTROLLER_CONNECTED && r.name == name) return r.controller;
  return -1;
}

bool window_got(const ControllerLog& log, uint32 what, int32 controller, int32 control,
                float value = NAN) {
  for (const ControllerRecord& r : log.Of("w")) {
    if (r.what != what || r.controller != controller) continue;
    if (what == B_CONTROLLER_AXIS_MOVED) {
      if (r.axis == control && std::fabs(r.value - value) < 1e-3f) return true;
    } else if (r.button == control) {
      return true;
    }
  }
  return false;
}

TEST(SdlGameControllers, AVirtualDeviceIsPluggedInPlayedRumbledAndUnplugged) {
  // The test's own use of SDL's joysticks, beside the library's.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  ControllerLog log;
  VirtualPad early("framekit early pad");
  {
    ControllerApplicationRunner app(log);
    // The display starts with the first window, and the host's controllers with it.
    auto* w = new ControllerWindow(log, "w", BRect(100, 100, 299, 299));
    w->Show();
    ASSERT_TRUE(wait_until([&] { return connected_id(log, "framekit early pad") > 0; }))
        << log.Text();
    VirtualPad late("framekit late pad");
    ASSERT_TRUE(wait_until([&] { return connected_id(log, "framekit late pad") > 0; }))
        << log.Text();
    const int32 id = connected_id(log, "framekit late pad");
    for (const ControllerRecord& r : log.Of("app")) EXPECT_TRUE(r.rumble) << r;

    ASSERT_TRUE(wait_until([&] { return display_control::active_window() == w; }));
    BGameController pad(id);
    EXPECT_STREQ(pad.Name(), "framekit late pad");

    late.Set(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(wait_until([&] {
      return window_got(log, B_CONTROLLER_BUTTON_DOWN, id, B_CONTROLLER_BUTTON_A);
    })) << log.Text();
    EXPECT_TRUE(pad.IsButtonDown(B_CONTROLLER_BUTTON_A));
    late.Set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    ASSERT_TRUE(wait_until([&] {
      return window_got(log, B_CONTROLLER_BUTTON_DOWN, id, B_CONTROLLER_BUTTON_DPAD_RIGHT);
    })) << log.Text();
    late.Set(SDL_CONTROLLER_BUTTON_A, false);
    ASSERT_TRUE(wait_until([&] {
      return window_got(log, B_CONTROLLER_BUTTON_UP, id, B_CONTROLLER_BUTTON_A);
    })) << log.Text();
    late.Set(SDL_CONTROLLER_AXIS_LEFTX, -16384);
    late.Set(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    ASSERT_TRUE(wait_until([&] {
      return window_got(log, B_CONTROLLER_AXIS_MOVED, id, B_CONTROLLER_AXIS_LEFT_X, -0.5f) &&
             window_got(log, B_CONTROLLER_AXIS_MOVED, id, B_CONTROLLER_AXIS_RIGHT_TRIGGER, 1.0f);
    })) << log.Text();
    EXPECT_FLOAT_EQ(pad.AxisValue(B_CONTROLLER_AXIS_LEFT_X), -0.5f);

    ASSERT_EQ(pad.Rumble(0.5f, 1.0f, 200000), B_OK);
    ASSERT_GE(g_rumbles.load(), 1);
    EXPECT_EQ(g_low.load(), 32768);
    EXPECT_EQ(g_high.load(), 65535);

    // Unplugged while the pad and the stick are held: they come back to rest first.
    late.Unplug();
    ASSERT_TRUE(wait_until([&] {
      for (const ControllerRecord& r : log.Of("app"))
        if (r.what == B_CONTROLLER_DISCONNECTED && r.controller == id) return true;
      return false;
    })) << log.Text();
    ASSERT_TRUE(wait_until([&] {
      return window_got(log, B_CONTROLLER_BUTTON_UP, id, B_CONTROLLER_BUTTON_DPAD_RIGHT) &&
             window_got(log, B_CONTROLLER_AXIS_MOVED, id, B_CONTROLLER_AXIS_LEFT_X, 0.0f);
    })) << log.Text();
    EXPECT_FALSE(pad.IsConnected());
    EXPECT_EQ(pad.Rumble(0.5f, 0.5f, 1000), B_NOT_ALLOWED);
    quit_window(w);
  }
  early.Unplug();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

#else

TEST(SdlGameControllers, AVirtualDeviceIsPluggedInPlayedRumbledAndUnplugged) {
  GTEST_SKIP() << "this SDL has no virtual joystick";
}

#endif

}  // namespace
