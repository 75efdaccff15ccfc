// A window that stops receiving the keyboard or the mouse while the user holds keys and
// buttons in it: deactivated, minimized, hidden, on another workspace, the host's focus
// gone, closed. It gets the releases of what it holds, marked synthetic, its press ends,
// it hears nothing of the pointer meanwhile, and the first move after it is back enters
// it anew; the user's own releases later reach nobody who did not get the press.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <InputDefs.h>
#include <OS.h>
#include <View.h>
#include <Window.h>
#include <WindowScreen.h>

#include <functional>

#include "framework_fixture.h"
#include "input_probe.h"
#include "test_support.h"

namespace {

using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using framework_fixture::WindowDrain;
using namespace input_test;
using test_support::wait_until;

// A window that records its input; a close request hides it and lets it quit, as the
// frameworks' windows do.
class ReleaseWindow : public InputProbe<BWindow> {
public:
  ReleaseWindow(InputLog& log, const char* name, BRect frame)
      : InputProbe<BWindow>(log, name, frame, name, B_TITLED_WINDOW, B_NOT_RESIZABLE) {}
  bool QuitRequested() override {
    Hide();
    return true;
  }
};

void drain(BWindow* window) {
  WindowDrain marker(window);
  ASSERT_TRUE(marker.Drain());
}

// The hooks a test looks at: keys and modifiers (the window has no focus view) and the
// mouse of the view the press went to, without what the views pass on.
std::vector<InputRecord> held_hooks(const InputLog& log, const std::string& window,
                                    const std::string& view) {
  std::vector<InputRecord> picked;
  for (const InputRecord& r : log.All()) {
    bool keys = r.hook == kKeyDown || r.hook == kKeyUp || r.hook == kModifiersChanged;
    bool mouse = r.hook == kMouseDown || r.hook == kMouseUp || r.hook == kMouseMoved ||
                 r.hook == kWheel;
    if ((keys && r.who == window) || (mouse && r.who == view)) picked.push_back(r);
  }
  return picked;
}

struct Scene {
  ReleaseWindow* w = nullptr;     // at (100, 100), its view "v" at (10, 10) in it
  ReleaseWindow* other = nullptr; // at (600, 400)
  BWindowScreen* screen = nullptr;
};

// One way a window stops receiving input, how it comes back, and what it gives back.
struct StopCase {
  const char* name;   // the test's name
  std::function<void(Scene&)> stop;
  std::function<void(Scene&)> restore;   // null: the window is gone
  bool keys;      // B_KEY_UP for each key, then B_MODIFIERS_CHANGED
  bool buttons;   // B_MOUSE_UP for each button, ending the press
  bool pointer;   // the pointer forgotten: nothing of it meanwhile, entered anew after
};

const StopCase kStopCases[] = {
    {"AnotherWindowActivated", [](Scene& s) { display_control::activate(s.other); },
     [](Scene& s) { display_control::activate(s.w); }, true, false, false},
    {"TheDesktopTakesTheFocus", [](Scene&) { display_control::deactivate_all(); },
     [](Scene& s) { display_control::activate(s.w); }, true, false, false},
    {"Minimized", [](Scene& s) { display_control::minimize(s.w); },
     [](Scene& s) { display_control::restore(s.w); }, true, true, true},
    {"Hidden", [](Scene& s) { s.w->Hide(); }, [](Scene& s) { s.w->Show(); }, true, true, true},
    {"OnAnotherWorkspace", [](Scene&) { display_control::switch_workspace(1); },
     [](Scene& s) {
       display_control::switch_workspace(0);
       display_control::activate(s.w);
     },
     true, true, true},
    {"UnderTheExclusiveScreen",
     [](Scene& s) {
       status_t error = B_OK;
       s.screen = new BWindowScreen("screen", B_32_BIT_640x480, &error);
       ASSERT_EQ(error, B_OK);
       s.screen->Show();
       ASSERT_TRUE(wait_until([] { return display_control::current_mode().width == 640; }));
     },
     [](Scene& s) {
       quit_window(s.screen);
       display_control::activate(s.w);
     },
     true, true, true},
    {"TheHostsWindowLosesTheFocus", [](Scene&) { display_control::host_focus_lost(); },
     [](Scene& s) { display_control::activate(s.w); }, true, true, false},
    {"Closed", [](Scene& s) { quit_window(s.w); }, nullptr, true, true, true},
    {"ClosedByItsCloseBoxWhichHidesItFirst",
     [](Scene& s) {
       thread_id thread = s.w->Thread();
       display_control::click_close_box(s.w);
       status_t ignored;
       wait_for_thread(thread, &ignored);
     },
     nullptr, true, true, true},
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class InputReleases : public testing::TestWithParam<StopCase> {};

INSTANTIATE_TEST_SUITE_P(EveryWay, InputReleases, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(InputReleases, AWindowThatStopsReceivingInputGetsTheReleasesOfWhatItHolds) {
  const uint32 shift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
  const StopCase& c = GetParam();
  RunningApplication app;
  InputLog log;
  Scene s;
  s.other = new ReleaseWindow(log, "other", BRect(600, 400, 799, 599));
  s.w = new ReleaseWindow(log, "W", BRect(100, 100, 399, 299));
  s.w->AddChild(new ProbeView(log, "v", BRect(10, 10, 109, 109)));
  s.other->Show();
  s.w->Show();
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == s.w; }));

  // Shift and A held, and both buttons pressed in the view at its (20, 30).
  ASSERT_EQ(display_control::move_pointer(130, 140), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);
  ASSERT_EQ(display_control::press_button(B_PRIMARY_MOUSE_BUTTON), B_OK);
  ASSERT_EQ(display_control::press_button(B_SECONDARY_MOUSE_BUTTON), B_OK);
  drain(s.w);
  log.Clear();

  const bigtime_t before = system_time();
  c.stop(s);
  const bigtime_t after = system_time();
  if (c.restore) drain(s.w);
  std::vector<InputRecord> given_back = held_hooks(log, "W", "v");
  struct Release {
    Hook hook;
    int32 key;
    std::string bytes;
    int32 buttons;
  };
  std::vector<Release> expected;
  if (c.keys) {
    expected.push_back({kKeyUp, B_KEY_A, "A", -1});
    expected.push_back({kKeyUp, B_KEY_LEFT_SHIFT, "", -1});
    expected.push_back({kModifiersChanged, -1, "", -1});
  }
  if (c.buttons) {
    expected.push_back({kMouseUp, -1, "", B_SECONDARY_MOUSE_BUTTON});
    expected.push_back({kMouseUp, -1, "", 0});
  }
  ASSERT_EQ(given_back.size(), expected.size()) << log.Text();
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << given_back[i]);
    const InputRecord& r = given_back[i];
    EXPECT_EQ(r.hook, expected[i].hook);
    EXPECT_TRUE(r.synthetic);
    EXPECT_GE(r.when, before);
    EXPECT_LE(r.when, after);
    EXPECT_EQ(r.modifiers, 0);   // the modifier keys are released with the rest
    switch (r.hook) {
      case kKeyUp:
        EXPECT_EQ(r.key, expected[i].key);
        EXPECT_EQ(r.bytes, expected[i].bytes);
        break;
      case kModifiersChanged:
        EXPECT_EQ(uint32(r.old_modifiers), shift);
        break;
      default:
        EXPECT_EQ(r.buttons, expected[i].buttons);
        EXPECT_EQ(r.where, BPoint(20, 30));
        break;
    }
  }

  // The pointer leaves and comes back while the window is away: it hears nothing.
  log.Clear();
  ASSERT_EQ(display_control::move_pointer(1000, 700), B_OK);
  ASSERT_EQ(display_control::move_pointer(140, 150), B_OK);
  if (c.restore) drain(s.w);
  if (c.pointer) {
    EXPECT_TRUE(of(log.All(), "W").empty()) << log.Text();
    EXPECT_TRUE(of(log.All(), "v").empty()) << log.Text();
  }

  // The host's repeat of the key held, and the user's own releases, reach only a window
  // that still holds the press: the keys went with the window's releases.
  log.Clear();
  ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_A), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::release_button(B_PRIMARY_MOUSE_BUTTON), B_OK);
  ASSERT_EQ(display_control::release_button(B_SECONDARY_MOUSE_BUTTON), B_OK);
  drain(s.other);
  if (c.restore) drain(s.w);
  for (const InputRecord& r : log.All()) {
    EXPECT_NE(r.hook, kKeyDown) << r;
    bool release = r.hook == kKeyUp || r.hook == kMouseUp;
    if (!release) continue;
    EXPECT_FALSE(c.buttons) << r;   // a press still held ends with the user's releases
    EXPECT_EQ(r.hook, kMouseUp) << r;
    EXPECT_FALSE(r.synthetic) << r;
  }

  if (c.restore) {
    // Back again: the first move enters the view and the window anew, unless they
    // never stopped receiving the mouse.
    c.restore(s);
    ASSERT_TRUE(wait_until([&] { return display_control::active_window() == s.w; }));
    drain(s.w);
    log.Clear();
    ASSERT_EQ(display_control::move_pointer(115, 115), B_OK);
    drain(s.w);
    const uint32 transit = c.pointer ? B_ENTERED_VIEW : B_INSIDE_VIEW;
    std::vector<InputRecord> in_view = of(log.All(), "v");
    std::vector<InputRecord> in_window = of(log.All(), "W");
    ASSERT_EQ(in_view.size(), 1u) << log.Text();
    ASSERT_EQ(in_window.size(), 1u) << log.Text();
    EXPECT_EQ(in_view[0].transit, transit);
    EXPECT_EQ(in_window[0].transit, transit);
    EXPECT_FALSE(in_view[0].synthetic);
    quit_window(s.w);
  }
  quit_window(s.other);
}

// After the host's focus is gone, the keys and buttons the host reports next start
// afresh: a key pressed again is a press, not a repeat of the one held before.
TEST(InputReleasesOfTheHost, AfterItsFocusIsGoneNothingCountsAsHeld) {
  RunningApplication app;
  InputLog log;
  auto* w = new ReleaseWindow(log, "W", BRect(100, 100, 399, 299));
  w->Show();
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == w; }));
  ASSERT_EQ(display_control::press_key(B_KEY_LEFT_CONTROL), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_Q), B_OK);
  ASSERT_EQ(display_control::host_focus_lost(), B_OK);
  EXPECT_EQ(display_control::modifiers(), 0u);
  EXPECT_EQ(display_control::active_window(), nullptr);
  ASSERT_EQ(display_control::activate(w), B_OK);
  drain(w);
  log.Clear();
  ASSERT_EQ(display_control::press_key(B_KEY_Q), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_Q), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_LEFT_CONTROL), B_OK);   // not down: nothing
  drain(w);
  std::vector<InputRecord> keys = held_hooks(log, "W", "");
  ASSERT_EQ(keys.size(), 2u) << log.Text();
  EXPECT_EQ(keys[0].hook, kKeyDown);
  EXPECT_EQ(keys[0].repeat, 0);
  EXPECT_EQ(keys[0].modifiers, 0);
  EXPECT_EQ(keys[1].hook, kKeyUp);
  EXPECT_FALSE(keys[1].synthetic);
  quit_window(w);
}

}  // namespace
