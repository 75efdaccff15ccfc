// Each of the five frameworks, subclassed by a client that overrides the input hooks:
// injected keys, text, moves, buttons and the wheel reach the hooks with every field
// right, in a moved window and on the exclusive screen (in the frame's pixels), while the
// client draws and the framework's own messages go on; the window's hook sees the pointer
// cross the window's own edges only, and a key and a button held when the window is
// minimized are released.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmNullWindow.h>
#include <FrmWindowScreen.h>
#include <InputDefs.h>

#include <memory>
#include <type_traits>

#include "framework_fixture.h"
#include "input_probe.h"

namespace {

using framework_fixture::DrawingClient;
using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using framework_fixture::WindowDrain;
using namespace input_test;

// What one hook call should have been.
struct Expected {
  // Selects which of the other members the comparison loop looks at; a member that its hook does
  // not use is just filler.
  Hook hook;
  BPoint where;        // mouse hooks
  std::string bytes;   // key hooks
  int32 key;
  uint32 modifiers;
  int32 buttons;       // -1: not a field of this message
  // Carried by the press alone, so the rows for moves and releases expect -1 as well.
  int32 clicks;
};

template <class F>
class FrameworkInput : public testing::Test {};

using Frameworks = testing::Types<FrmNullWindow, FrmBmpWindow, FrmDirectWindow, FrmDirectWindowLC,
                                  FrmWindowScreen>;
TYPED_TEST_SUITE(FrameworkInput, Frameworks);

// A client's window of framework F, shown and active, its client drawing (or, for a
// test that waits on the window's thread move by move, stopped after two frames, so that
// no flip keeps that thread busy).
template <class F>
struct ShownFramework {
  ShownFramework(InputLog& log, BPoint corner, bool keep_drawing = true) {
    params.buffer_count = 3;
    params.space = B_RGB32;
    params.corner = corner;
    window = new InputProbe<F>(log, "client", params, status, message);
    EXPECT_EQ(status, 0) << message;
    client = std::make_unique<DrawingClient>(
        window, keep_drawing ? DrawingClient::Options() : DrawingClient::Gated());
    if (!keep_drawing) client->Permit(2);
    window->Show();
    EXPECT_TRUE(test_support::wait_until([&] { return display_control::active_window() == window; }));
    EXPECT_TRUE(client->WaitClosed(2));
  }
  ~ShownFramework() {
    client->Unblock();   // a stopped client goes on to the failing frame_open()
    quit_window(window);
    EXPECT_TRUE(client->WaitEnded());
  }
  void Drain() {
    WindowDrain marker(window);
    ASSERT_TRUE(marker.Drain());
  }
  // Where the frame's pixel (x, y) is on the screen.
  BPoint OnScreen(int32 x, int32 y) const {
    BRect frame = window->Frame();
    if constexpr (std::is_same_v<F, FrmWindowScreen>) {
      display_control::Mode mode = display_control::current_mode();
      frame.OffsetTo(float((mode.width - int32(params.corner.x) - 1) / 2),
                     float((mode.height - int32(params.corner.y) - 1) / 2));
    }
    return BPoint(frame.left + float(x), frame.top + float(y));
  }

  FrameworkParams params;
  long status = 0;
  const char* message = nullptr;
  InputProbe<F>* window = nullptr;
  std::unique_ptr<DrawingClient> client;
};

TYPED_TEST(FrameworkInput, InjectedInputReachesTheClientsHooksWithEveryField) {
  RunningApplication app;
  InputLog log;
  ShownFramework<TypeParam> f(log, BPoint(159, 99));
  auto* w = f.window;
  if constexpr (std::is_same_v<TypeParam, FrmWindowScreen>) {
    // The exclusive screen is all there is; its frame is centred in it, and positions
    // are the frame's pixels.
    EXPECT_EQ(w->Frame().LeftTop(), B_ORIGIN);
    EXPECT_NE(f.OnScreen(0, 0), B_ORIGIN);
  } else {
    // Anywhere on the screen: positions are the content area's.
    BRect frame = w->Frame();
    ASSERT_EQ(display_control::move(w, int32(frame.left) + 13, int32(frame.top) + 17), B_OK);
  }
  f.Drain();
  log.Clear();

  const int32 x = int32(f.OnScreen(7, 9).x);
  const int32 y = int32(f.OnScreen(7, 9).y);
  const uint32 shift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
  bigtime_t before = system_time();
  ASSERT_EQ(display_control::move_pointer(x, y), B_OK);
  ASSERT_EQ(display_control::press_button(B_SECONDARY_MOUSE_BUTTON), B_OK);
  ASSERT_EQ(display_control::move_pointer(x + 3, y + 4), B_OK);
  ASSERT_EQ(display_control::release_button(B_SECONDARY_MOUSE_BUTTON), B_OK);
  ASSERT_EQ(display_control::turn_wheel(0, 3), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_A), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::type_text("\xc3\xbc"), B_OK);   // u umlaut
  bigtime_t after = system_time();
  f.Drain();

  const Expected expected[] = {
      {kMouseMoved, BPoint(7, 9), "", -1, 0, 0, -1},
      {kMouseDown, BPoint(7, 9), "", -1, 0, B_SECONDARY_MOUSE_BUTTON, 1},
      {kMouseMoved, BPoint(10, 13), "", -1, 0, B_SECONDARY_MOUSE_BUTTON, -1},
      {kMouseUp, BPoint(10, 13), "", -1, 0, 0, -1},
      {kWheel, BPoint(0, 0), "", -1, 0, -1, -1},
      {kKeyDown, BPoint(), "", B_KEY_LEFT_SHIFT, shift, -1, -1},
      {kModifiersChanged, BPoint(), "", -1, shift, -1, -1},
      {kKeyDown, BPoint(), "A", B_KEY_A, shift, -1, -1},
      {kKeyUp, BPoint(), "A", B_KEY_A, shift, -1, -1},
      {kKeyUp, BPoint(), "", B_KEY_LEFT_SHIFT, 0, -1, -1},
      {kModifiersChanged, BPoint(), "", -1, 0, -1, -1},
      {kKeyDown, BPoint(), "\xc3\xbc", B_KEY_UNKNOWN, 0, -1, -1},
  };
  std::vector<InputRecord> got;
  for (const InputRecord& r : log.All())
    if (r.hook != kActivated) got.push_back(r);
  ASSERT_EQ(got.size(), std::size(expected)) << log.Text();
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << got[i]);
    const Expected& e = expected[i];
    const InputRecord& r = got[i];
    EXPECT_EQ(r.who, "client");
    EXPECT_EQ(r.hook, e.hook);
    EXPECT_GE(r.when, before);
    EXPECT_LE(r.when, after);
    if (i > 0) {
      EXPECT_GE(r.when, got[i - 1].when);
    }
    EXPECT_EQ(uint32(r.modifiers), e.modifiers);
    EXPECT_EQ(r.buttons, e.buttons);
    EXPECT_EQ(r.clicks, e.clicks);
    switch (e.hook) {
      case kMouseMoved:
      case kMouseDown:
      case kMouseUp:
        EXPECT_EQ(r.where, e.where);
        EXPECT_EQ(r.field_where, e.where);
        break;
      case kWheel:
        EXPECT_EQ(r.delta_x, 0.0f);
        EXPECT_EQ(r.delta_y, 3.0f);
        EXPECT_EQ(r.field_where, BPoint(10, 13));
        break;
      case kKeyDown:
      case kKeyUp:
        EXPECT_EQ(r.bytes, e.bytes);
        EXPECT_EQ(r.field_bytes, e.bytes);
        EXPECT_EQ(r.key, e.key);
        EXPECT_EQ(r.repeat, e.hook == kKeyDown ? 0 : -1);
        break;
      case kModifiersChanged:
        EXPECT_EQ(r.modifiers_arg, e.modifiers);
        EXPECT_EQ(uint32(r.old_modifiers), e.modifiers == 0 ? shift : 0);
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(got[0].transit, B_ENTERED_VIEW);
  EXPECT_EQ(got[2].transit, B_INSIDE_VIEW);

  // Frames still flow after all that.
  int64 closed = f.client->closed();
  EXPECT_TRUE(f.client->WaitClosed(closed + 2));
}

TYPED_TEST(FrameworkInput, TheWindowsHookSeesThePointerInsideUntilItLeavesTheWindow) {
  RunningApplication app;
  InputLog log;
  ShownFramework<TypeParam> f(log, BPoint(399, 299), false);
  constexpr bool exclusive = std::is_same_v<TypeParam, FrmWindowScreen>;
  // Across the middle, where the null framework's notice lies, one way and the other,
  // and out of the window (which the exclusive screen fills: it stays inside).
  std::vector<BPoint> path;
  for (int32 x = -20; x <= 420; x += 4) path.push_back(f.OnScreen(x, 150));
  for (int32 y = -20; y <= 320; y += 4) path.push_back(f.OnScreen(200, y));
  for (const BPoint& at : path) {
    ASSERT_EQ(display_control::move_pointer(int32(at.x), int32(at.y)), B_OK);
    f.Drain();   // one move at a time: nothing merges
  }
  std::string transits;
  for (const InputRecord& r : of(log.All(), kMouseMoved)) {
    static const char kCodes[] = "EIXO";   // entered, inside, exited, outside
    if (transits.empty() || transits.back() != kCodes[r.transit]) transits += kCodes[r.transit];
  }
  EXPECT_EQ(transits, exclusive ? "EI" : "EIXEIX") << log.Text();
}

TYPED_TEST(FrameworkInput, HeldKeysAndButtonsEndWhenTheWindowIsMinimized) {
  RunningApplication app;
  InputLog log;
  ShownFramework<TypeParam> f(log, BPoint(159, 99));
  const BPoint at = f.OnScreen(7, 9);
  ASSERT_EQ(display_control::move_pointer(int32(at.x), int32(at.y)), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_RIGHT_ARROW), B_OK);
  ASSERT_EQ(display_control::press_button(), B_OK);
  f.Drain();
  log.Clear();
  ASSERT_EQ(display_control::minimize(f.window), B_OK);
  f.Drain();
  std::vector<InputRecord> got;
  for (const InputRecord& r : log.All())
    if (r.hook == kKeyUp || r.hook == kMouseUp || r.hook == kMouseMoved) got.push_back(r);
  ASSERT_EQ(got.size(), 2u) << log.Text();
  EXPECT_EQ(got[0].hook, kKeyUp);
  EXPECT_EQ(got[0].key, B_KEY_RIGHT_ARROW);
  EXPECT_EQ(got[1].hook, kMouseUp);
  EXPECT_EQ(got[1].where, BPoint(7, 9));
  EXPECT_EQ(got[1].buttons, 0);
  for (const InputRecord& r : got) EXPECT_TRUE(r.synthetic) << r;

  ASSERT_EQ(display_control::release_key(B_KEY_RIGHT_ARROW), B_OK);
  ASSERT_EQ(display_control::release_button(), B_OK);
  ASSERT_EQ(display_control::restore(f.window), B_OK);
  ASSERT_TRUE(test_support::wait_until([&] { return display_control::active_window() == f.window; }));
  f.Drain();
  log.Clear();
  ASSERT_EQ(display_control::move_pointer(int32(at.x) + 1, int32(at.y)), B_OK);
  f.Drain();
  std::vector<InputRecord> moved = of(log.All(), kMouseMoved);
  ASSERT_EQ(moved.size(), 1u) << log.Text();
  EXPECT_EQ(moved[0].transit, B_ENTERED_VIEW);
  EXPECT_EQ(moved[0].where, BPoint(8, 9));
  EXPECT_TRUE(of(log.All(), kKeyUp).empty()) << log.Text();
  EXPECT_TRUE(of(log.All(), kMouseUp).empty()) << log.Text();
  int64 closed = f.client->closed();
  EXPECT_TRUE(f.client->WaitClosed(closed + 2));   // frames flow again
}

}  // namespace
