// Each of the five frameworks, subclassed by a client that overrides the input hooks:
// injected keys, text, moves, buttons and the wheel reach the hooks with every field
// right, in a moved window and on the exclusive screen, while the client draws and the
// framework's own messages go on.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmNullWindow.h>
#include <FrmWindowScreen.h>
#include <InputDefs.h>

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

// Injects one fixed sequence of input, drains the window, then compares the log record by record
// with a table in the same order.
TYPED_TEST(FrameworkInput, InjectedInputReachesTheClientsHooksWithEveryField) {
  RunningApplication app;
  InputLog log;
  FrameworkParams params;
  params.buffer_count = 3;
  params.space = B_RGB32;
  params.corner = BPoint(159, 99);
  long status = 0;
  const char* message = nullptr;
  auto* w = new InputProbe<TypeParam>(log, "client", params, status, message);
  ASSERT_EQ(status, 0) << message;
  DrawingClient client(w);
  w->Show();
  // Keys go to the active window, so injecting before this holds could lose them.
  ASSERT_TRUE(test_support::wait_until([&] { return display_control::active_window() == w; }));
  ASSERT_TRUE(client.WaitClosed(2));   // frames flow (the framework's own messages)

  constexpr bool exclusive = std::is_same_v<TypeParam, FrmWindowScreen>;
  if constexpr (!exclusive) {
    // Anywhere on the screen: positions are the content area's.
    BRect frame = w->Frame();
    // The two offsets differ, so a stale origin or swapped axes would show up in the mouse
    // positions.
    ASSERT_EQ(display_control::move(w, int32(frame.left) + 13, int32(frame.top) + 17), B_OK);
  }
  // Read again after the move, because the injected screen positions are computed from this
  // origin.
  const BRect frame = w->Frame();
  if constexpr (exclusive) {
    EXPECT_EQ(frame.LeftTop(), B_ORIGIN);   // the exclusive screen's pixels are its own
  }
  {
    // Lets the window handle what is already queued, so that no earlier hook call lands in the log
    // after it is cleared.
    WindowDrain marker(w);
    ASSERT_TRUE(marker.Drain());
  }
  log.Clear();

  const int32 x = int32(frame.left) + 7;
  const int32 y = int32(frame.top) + 9;
  const uint32 shift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
  // Taken around the injections, these two times bound the "when" field of every record.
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
  {
    // The hooks run on the window's thread; without this wait the log could still be short when it
    // is read.
    WindowDrain marker(w);
    ASSERT_TRUE(marker.Drain());
  }

  // The second position is the first plus the move: (7 + 3, 9 + 4) = (10, 13). A shift key's own
  // key message comes before ModifiersChanged and already has the new modifiers: shift on the
  // press, 0 on the release.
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
  // Must stop the test on a mismatch, since the loop indexes got by the table's positions.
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
    // An absent field stays -1, which turns into 0xffffffff here and matches no row, so every
    // message must carry its modifiers.
    EXPECT_EQ(uint32(r.modifiers), e.modifiers);
    EXPECT_EQ(r.buttons, e.buttons);
    EXPECT_EQ(r.clicks, e.clicks);
    switch (e.hook) {
      case kMouseMoved:
      case kMouseDown:
      case kMouseUp:
        EXPECT_EQ(r.where, e.where);
        // Equal to the hook's parameter because the window itself is the receiver; a child view
        // would get its own coordinates.
        EXPECT_EQ(r.field_where, e.where);
        break;
      case kWheel:
        EXPECT_EQ(r.delta_x, 0.0f);
        EXPECT_EQ(r.delta_y, 3.0f);
        // The wheel reports where the pointer was last moved to, not the row's (0, 0), which is
        // never compared.
        EXPECT_EQ(r.field_where, BPoint(10, 13));
        break;
      case kKeyDown:
      case kKeyUp:
        EXPECT_EQ(r.bytes, e.bytes);
        EXPECT_EQ(r.field_bytes, e.bytes);
        EXPECT_EQ(r.key, e.key);
        // A first press counts 0 repeats; a key up has no such field and keeps -1.
        EXPECT_EQ(r.repeat, e.hook == kKeyDown ? 0 : -1);
        break;
      case kModifiersChanged:
        EXPECT_EQ(r.modifiers_arg, e.modifiers);
        // Shift is the only modifier used, so the old state is the opposite of the new one: 0
        // before the press, shift before the release.
        EXPECT_EQ(uint32(r.old_modifiers), e.modifiers == 0 ? shift : 0);
        break;
      default:
        break;
    }
  }
  // Records 0 and 2 are the two moves: the first brings the pointer into the window, the second
  // stays within it.
  EXPECT_EQ(got[0].transit, B_ENTERED_VIEW);
  EXPECT_EQ(got[2].transit, B_INSIDE_VIEW);

  // Frames still flow after all that.
  int64 closed = client.closed();
  EXPECT_TRUE(client.WaitClosed(closed + 2));
  // The probe writes to log by reference, so the window has to quit before log goes out of scope.
  quit_window(w);
  EXPECT_TRUE(client.WaitEnded());
}

}  // namespace
