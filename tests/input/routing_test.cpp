// Where the user's input goes, driven through display_control as the host would drive
// it: keys to the active window's focus view or the window, the mouse to the view under
// the pointer in its own coordinates, a press held while the pointer leaves, the window
// manager's share of clicks, merged moves under a flood, nothing for a hidden or closing
// window.
#include <gtest/gtest.h>

#include <functional>

#include <DisplayControl.h>
#include <InputDefs.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include "framework_fixture.h"
#include "input_probe.h"
#include "server/private/Server.h"
#include "test_support.h"

namespace {

using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using framework_fixture::WindowDrain;
using namespace input_test;
using test_support::wait_until;

// A window that records its input and activation and counts the user's close requests,
// which it refuses.
class ProbeWindow : public InputProbe<BWindow> {
public:
  ProbeWindow(InputLog& log, const char* name, BRect frame, uint32 flags = B_NOT_RESIZABLE)
      : InputProbe<BWindow>(log, name, frame, name, B_TITLED_WINDOW, flags) {}
  bool QuitRequested() override {
    close_requests.fetch_add(1);
    return false;
  }
  std::atomic<int32> close_requests{0};
};

// Shows the windows in order (the last is active and in front) and waits for that.
void show_all(std::initializer_list<BWindow*> windows) {
  BWindow* last = nullptr;
  for (BWindow* w : windows) {
    w->Show();
    last = w;
  }
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == last; }));
  // Their activation hooks have run.
  for (BWindow* w : windows) {
    WindowDrain marker(w);
    ASSERT_TRUE(marker.Drain());
  }
}

// Waits until each window has handled what was posted to it so far.
void drain(std::initializer_list<BWindow*> windows) {
  for (BWindow* w : windows) {
    WindowDrain marker(w);
    ASSERT_TRUE(marker.Drain());
  }
}

void click() {
  ASSERT_EQ(display_control::press_button(), B_OK);
  ASSERT_EQ(display_control::release_button(), B_OK);
}

// Only the input hooks, without activation changes.
std::vector<InputRecord> input_of(const InputLog& log) {
  std::vector<InputRecord> picked;
  for (const InputRecord& r : log.All())
    if (r.hook != kActivated) picked.push_back(r);
  return picked;
}

TEST(InputKeys, GoToTheActiveWindowsFocusViewElseToTheWindowWithEveryField) {
  RunningApplication app;
  InputLog log;
  auto* a = new ProbeWindow(log, "A", BRect(100, 100, 399, 299));
  auto* focus = new ProbeView(log, "A.view", BRect(0, 0, 99, 99));
  auto* other_view = new ProbeView(log, "A.other", BRect(100, 0, 199, 99));
  a->AddChild(focus);
  a->AddChild(other_view);
  auto* b = new ProbeWindow(log, "B", BRect(500, 300, 799, 499));
  show_all({a, b});
  log.Clear();

  bigtime_t before = system_time();
  ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);   // the host's repeat
  ASSERT_EQ(display_control::release_key(B_KEY_A), B_OK);
  bigtime_t after = system_time();
  ASSERT_TRUE(log.WaitCount(3)) << log.Text();
  std::vector<InputRecord> keys = log.All();
  ASSERT_EQ(keys.size(), 3u) << log.Text();
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    const InputRecord& r = keys[i];
    EXPECT_EQ(r.who, "B");   // the active window, which has no focus view
    EXPECT_EQ(r.what, i < 2 ? uint32(B_KEY_DOWN) : uint32(B_KEY_UP));
    EXPECT_EQ(r.hook, i < 2 ? kKeyDown : kKeyUp);
    EXPECT_EQ(r.bytes, "a");
    EXPECT_EQ(r.field_bytes, "a");
    EXPECT_EQ(r.key, B_KEY_A);
    EXPECT_EQ(r.modifiers, 0);
    EXPECT_GE(r.when, before);
    EXPECT_LE(r.when, after);
    if (i > 0) {
      EXPECT_GE(r.when, keys[i - 1].when);
    }
  }
  EXPECT_EQ(keys[0].repeat, 0);
  EXPECT_EQ(keys[1].repeat, 1);
  EXPECT_EQ(keys[2].repeat, -1);   // a key up has no repeat count

  // A's focus view, once A is active: its presses, releases and modifier changes; the
  // view's default passes each to its window. A view that is not the focus taking its
  // focus away changes nothing; one made the focus takes it from the other.
  ASSERT_EQ(display_control::activate(a), B_OK);
  ASSERT_TRUE(a->Lock());
  focus->MakeFocus();
  EXPECT_TRUE(focus->IsFocus());
  EXPECT_EQ(a->CurrentFocus(), focus);
  other_view->MakeFocus(false);
  EXPECT_EQ(a->CurrentFocus(), focus);
  other_view->MakeFocus();
  EXPECT_FALSE(focus->IsFocus());
  EXPECT_EQ(a->CurrentFocus(), other_view);
  focus->MakeFocus();
  EXPECT_EQ(a->CurrentFocus(), focus);
  a->Unlock();
  log.Clear();
  ASSERT_EQ(display_control::press_key(B_KEY_B), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_B), B_OK);
  drain({a, b});
  const struct {
    Hook hook;
    std::string bytes;
  } focused[] = {{kKeyDown, "b"}, {kKeyDown, ""}, {kModifiersChanged, ""},
                 {kKeyUp, ""},    {kModifiersChanged, ""}, {kKeyUp, "b"}};
  std::vector<InputRecord> got = input_of(log);
  ASSERT_EQ(got.size(), 2 * std::size(focused)) << log.Text();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << got[i]);
    EXPECT_EQ(got[i].who, i % 2 == 0 ? "A.view" : "A");
    EXPECT_EQ(got[i].hook, focused[i / 2].hook);
    EXPECT_EQ(got[i].bytes, focused[i / 2].bytes);
  }

  // Without a focus view, the window.
  ASSERT_TRUE(a->Lock());
  focus->MakeFocus(false);
  EXPECT_EQ(a->CurrentFocus(), nullptr);
  a->Unlock();
  log.Clear();
  ASSERT_EQ(display_control::press_key(B_KEY_V), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_V), B_OK);
  ASSERT_TRUE(log.WaitCount(2));
  drain({a, b});
  got = input_of(log);
  ASSERT_EQ(got.size(), 2u) << log.Text();
  EXPECT_EQ(got[0].who, "A");
  EXPECT_EQ(got[0].hook, kKeyDown);
  EXPECT_EQ(got[1].who, "A");
  EXPECT_EQ(got[1].hook, kKeyUp);

  // With no window active, no window gets keys.
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  log.Clear();
  ASSERT_EQ(display_control::press_key(B_KEY_C), B_OK);
  drain({a, b});
  EXPECT_TRUE(input_of(log).empty()) << log.Text();

  // Escape is a key like another: the window gets it and is not asked to close.
  ASSERT_EQ(display_control::activate(b), B_OK);
  log.Clear();
  ASSERT_EQ(display_control::press_key(B_KEY_ESCAPE), B_OK);
  ASSERT_TRUE(log.WaitCount(1));
  drain({a, b});
  got = input_of(log);
  ASSERT_EQ(got.size(), 1u) << log.Text();
  EXPECT_EQ(got[0].bytes, std::string(1, char(B_ESCAPE)));
  EXPECT_EQ(got[0].key, B_KEY_ESCAPE);
  EXPECT_EQ(b->close_requests.load(), 0);
  quit_window(a);
  quit_window(b);
}

// A key pressed with modifier keys held (or a lock switched on around it).
struct KeyCase {
  const char* name;
  std::vector<int32> held;    // pressed before, released after
  std::vector<int32> locks;   // switched on before, off after
  int32 key;
  std::string bytes;
  int32 reported_key;
  uint32 modifiers;
};

TEST(InputKeys, BytesAndModifiersFollowTheKeyTable) {
  const KeyCase cases[] = {
      {"letter", {}, {}, B_KEY_Q, "q", B_KEY_Q, 0},
      {"shifted letter", {B_KEY_LEFT_SHIFT}, {}, B_KEY_M, "M", B_KEY_M,
       B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
      {"right shift digit", {B_KEY_RIGHT_SHIFT}, {}, B_KEY_1, "!", B_KEY_1,
       B_SHIFT_KEY | B_RIGHT_SHIFT_KEY},
      {"caps lock letter", {}, {B_KEY_CAPS_LOCK}, B_KEY_Z, "Z", B_KEY_Z, B_CAPS_LOCK},
      {"caps lock shifted letter", {B_KEY_LEFT_SHIFT}, {B_KEY_CAPS_LOCK}, B_KEY_Z, "z", B_KEY_Z,
       B_CAPS_LOCK | B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
      {"control letter", {B_KEY_RIGHT_CONTROL}, {}, B_KEY_C, "c", B_KEY_C,
       B_CONTROL_KEY | B_RIGHT_CONTROL_KEY},
      {"left control letter", {B_KEY_LEFT_CONTROL}, {}, B_KEY_C, "c", B_KEY_C,
       B_CONTROL_KEY | B_LEFT_CONTROL_KEY},
      {"alt letter", {B_KEY_LEFT_ALT}, {}, B_KEY_X, "x", B_KEY_X,
       B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
      {"right alt letter", {B_KEY_RIGHT_ALT}, {}, B_KEY_X, "x", B_KEY_X,
       B_COMMAND_KEY | B_RIGHT_COMMAND_KEY},
      {"left logo letter", {B_KEY_LEFT_LOGO}, {}, B_KEY_X, "x", B_KEY_X,
       B_OPTION_KEY | B_LEFT_OPTION_KEY},
      {"logo and menu", {B_KEY_RIGHT_LOGO, B_KEY_MENU}, {}, B_KEY_SPACE, " ", B_KEY_SPACE,
       B_OPTION_KEY | B_RIGHT_OPTION_KEY | B_MENU_KEY},
      {"shifted grave", {B_KEY_RIGHT_SHIFT}, {}, B_KEY_GRAVE, "~", B_KEY_GRAVE,
       B_SHIFT_KEY | B_RIGHT_SHIFT_KEY},
      {"function key", {}, {}, B_KEY_F11, std::string(1, char(B_FUNCTION_KEY)), B_KEY_F11, 0},
      {"up arrow", {}, {}, B_KEY_UP_ARROW, std::string(1, char(B_UP_ARROW)), B_KEY_UP_ARROW, 0},
      {"return", {}, {}, B_KEY_RETURN, "\n", B_KEY_RETURN, 0},
      {"keypad enter", {}, {}, B_KEY_PAD_ENTER, "\n", B_KEY_PAD_ENTER, 0},
      {"backspace", {}, {}, B_KEY_BACKSPACE, "\b", B_KEY_BACKSPACE, 0},
      {"keypad 7", {}, {}, B_KEY_PAD_7, std::string(1, char(B_HOME)), B_KEY_PAD_7, 0},
      {"keypad 7 with num lock", {}, {B_KEY_NUM_LOCK}, B_KEY_PAD_7, "7", B_KEY_PAD_7, B_NUM_LOCK},
      {"keypad plus", {}, {}, B_KEY_PAD_PLUS, "+", B_KEY_PAD_PLUS, 0},
      {"unknown key", {}, {}, B_KEY_UNKNOWN, "", B_KEY_UNKNOWN, 0},
      {"code past the table", {}, {}, B_KEY_LAST + 1, "", B_KEY_UNKNOWN, 0},
      {"negative code", {}, {}, -7, "", B_KEY_UNKNOWN, 0},
  };
  RunningApplication app;
  InputLog log;
  auto* w = new ProbeWindow(log, "W", BRect(100, 100, 399, 299));
  show_all({w});
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32 lock : c.locks) {
      display_control::press_key(lock);
      display_control::release_key(lock);
    }
    for (int32 key : c.held) display_control::press_key(key);
    drain({w});
    log.Clear();
    ASSERT_EQ(display_control::press_key(c.key), B_OK);
    ASSERT_EQ(display_control::release_key(c.key), B_OK);
    for (int32 key : c.held) display_control::release_key(key);
    for (int32 lock : c.locks) {
      display_control::press_key(lock);
      display_control::release_key(lock);
    }
    drain({w});
    std::vector<InputRecord> down = of(log.All(), kKeyDown);
    ASSERT_FALSE(down.empty()) << log.Text();
    EXPECT_EQ(down[0].key, c.reported_key);
    EXPECT_EQ(down[0].bytes, c.bytes);
    EXPECT_EQ(down[0].field_bytes, c.bytes);
    EXPECT_EQ(uint32(down[0].modifiers), c.modifiers);
    EXPECT_EQ(display_control::modifiers(), 0u);   // all released and switched off again
  }
  quit_window(w);
}

TEST(InputKeys, ModifierKeysReportTheirChangeAndTextArrivesAsKeysOfItsOwn) {
  RunningApplication app;
  InputLog log;
  auto* w = new ProbeWindow(log, "W", BRect(100, 100, 399, 299));
  show_all({w});
  log.Clear();
  ASSERT_EQ(display_control::press_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_RIGHT_SHIFT), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_RIGHT_SHIFT), B_OK);
  drain({w});
  std::vector<InputRecord> changes = of(log.All(), kModifiersChanged);
  const uint32 both = B_SHIFT_KEY | B_LEFT_SHIFT_KEY | B_RIGHT_SHIFT_KEY;
  const uint32 expected[][2] = {{0, B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
                                {B_SHIFT_KEY | B_LEFT_SHIFT_KEY, both},
                                {both, B_SHIFT_KEY | B_RIGHT_SHIFT_KEY},
                                {B_SHIFT_KEY | B_RIGHT_SHIFT_KEY, 0}};
  ASSERT_EQ(changes.size(), 4u) << log.Text();
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(uint32(changes[i].old_modifiers), expected[i][0]);
    EXPECT_EQ(uint32(changes[i].modifiers), expected[i][1]);
    EXPECT_EQ(changes[i].modifiers_arg, expected[i][1]);
  }
  // The shift keys themselves type nothing.
  for (const InputRecord& r : of(log.All(), kKeyDown)) EXPECT_EQ(r.bytes, "") << r;

  // A lock switches at its press, not at the host's repeats of it nor at its release.
  log.Clear();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(display_control::press_key(B_KEY_CAPS_LOCK), B_OK);
    ASSERT_EQ(display_control::press_key(B_KEY_CAPS_LOCK), B_OK);   // repeats
    ASSERT_EQ(display_control::press_key(B_KEY_CAPS_LOCK), B_OK);
    ASSERT_EQ(display_control::release_key(B_KEY_CAPS_LOCK), B_OK);
    EXPECT_EQ(display_control::modifiers(), round == 0 ? uint32(B_CAPS_LOCK) : 0u);
  }
  drain({w});
  changes = of(log.All(), kModifiersChanged);
  ASSERT_EQ(changes.size(), 2u) << log.Text();
  EXPECT_EQ(uint32(changes[0].old_modifiers), 0u);
  EXPECT_EQ(uint32(changes[0].modifiers), uint32(B_CAPS_LOCK));
  EXPECT_EQ(uint32(changes[1].old_modifiers), uint32(B_CAPS_LOCK));
  EXPECT_EQ(uint32(changes[1].modifiers), 0u);

  log.Clear();
  ASSERT_EQ(display_control::type_text("\xc3\xa9\xe2\x82\xac"), B_OK);   // e acute, euro
  ASSERT_EQ(display_control::type_text("\xff\xfe"), B_OK);   // not UTF-8: dropped
  drain({w});
  std::vector<InputRecord> typed = input_of(log);
  ASSERT_EQ(typed.size(), 2u) << log.Text();
  EXPECT_EQ(typed[0].bytes, "\xc3\xa9");
  EXPECT_EQ(typed[1].bytes, "\xe2\x82\xac");
  for (const InputRecord& r : typed) {
    EXPECT_EQ(r.hook, kKeyDown);
    EXPECT_EQ(r.key, B_KEY_UNKNOWN);
    EXPECT_EQ(r.repeat, 0);
  }
  quit_window(w);
}

// Window W at (100, 100), content 300 x 200, with an outer view at (10, 10) in it and an
// inner view at (20, 30) in that.
class MouseRouting : public testing::Test {
protected:
  void SetUp() override {
    w = new ProbeWindow(log, "W", BRect(100, 100, 399, 299));
    outer = new ProbeView(log, "outer", BRect(10, 10, 109, 109));
    inner = new ProbeView(log, "inner", BRect(20, 30, 49, 59));
    outer->AddChild(inner);
    w->AddChild(outer);
    show_all({w});
    log.Clear();
  }
  void TearDown() override { quit_window(w); }

  // Moves the pointer and waits until the window has handled it.
  void move(int32 x, int32 y) {
    ASSERT_EQ(display_control::move_pointer(x, y), B_OK);
    drain({w});
  }

  RunningApplication app;
  InputLog log;
  ProbeWindow* w = nullptr;
  ProbeView* outer = nullptr;
  ProbeView* inner = nullptr;
};

TEST_F(MouseRouting, TheViewUnderThePointerGetsItInItsCoordinatesAlsoInAMovedWindow) {
  move(50, 50);   // the desktop
  EXPECT_TRUE(input_of(log).empty()) << log.Text();

  move(105, 106);   // the window, outside its views
  std::vector<InputRecord> got = input_of(log);
  ASSERT_EQ(got.size(), 1u) << log.Text();
  EXPECT_EQ(got[0].who, "W");
  EXPECT_EQ(got[0].transit, B_ENTERED_VIEW);
  EXPECT_EQ(got[0].where, BPoint(5, 6));
  EXPECT_EQ(got[0].field_where, BPoint(5, 6));
  EXPECT_EQ(got[0].buttons, 0);

  log.Clear();
  move(133, 144);   // inner's (3, 4)
  std::vector<InputRecord> in_inner = of(log.All(), "inner");
  ASSERT_EQ(in_inner.size(), 1u) << log.Text();
  EXPECT_EQ(in_inner[0].transit, B_ENTERED_VIEW);
  EXPECT_EQ(in_inner[0].where, BPoint(3, 4));
  EXPECT_EQ(in_inner[0].field_where, BPoint(33, 44));   // the message keeps window pixels
  // Passed on by the view's default: the outer view in its coordinates, and the window,
  // each with its own transit: the pointer entered the outer view, and is still in the
  // window.
  std::vector<InputRecord> in_outer = of(log.All(), "outer");
  ASSERT_EQ(in_outer.size(), 1u) << log.Text();
  EXPECT_EQ(in_outer[0].where, BPoint(23, 34));
  EXPECT_EQ(in_outer[0].transit, B_ENTERED_VIEW);
  std::vector<InputRecord> in_window = of(log.All(), "W");
  ASSERT_EQ(in_window.size(), 1u) << log.Text();
  EXPECT_EQ(in_window[0].where, BPoint(33, 44));
  EXPECT_EQ(in_window[0].transit, B_INSIDE_VIEW);

  log.Clear();
  move(134, 144);
  in_inner = of(log.All(), "inner");
  ASSERT_EQ(in_inner.size(), 1u) << log.Text();
  EXPECT_EQ(in_inner[0].transit, B_INSIDE_VIEW);
  EXPECT_EQ(in_inner[0].where, BPoint(4, 4));

  // The window moves; positions follow it.
  ASSERT_EQ(display_control::move(w, 300, 200), B_OK);
  log.Clear();
  move(300 + 10 + 20 + 7, 200 + 10 + 30 + 8);
  in_inner = of(log.All(), "inner");
  ASSERT_EQ(in_inner.size(), 1u) << log.Text();
  EXPECT_EQ(in_inner[0].where, BPoint(7, 8));

  log.Clear();
  bigtime_t before = system_time();
  click();
  ASSERT_EQ(display_control::turn_wheel(0.5f, -2.0f), B_OK);
  bigtime_t after = system_time();
  drain({w});
  in_inner = of(log.All(), "inner");
  ASSERT_EQ(in_inner.size(), 3u) << log.Text();
  EXPECT_EQ(in_inner[0].hook, kMouseDown);
  EXPECT_EQ(in_inner[0].where, BPoint(7, 8));
  EXPECT_EQ(in_inner[0].buttons, int32(B_PRIMARY_MOUSE_BUTTON));
  EXPECT_EQ(in_inner[0].clicks, 1);
  EXPECT_EQ(in_inner[1].hook, kMouseUp);
  EXPECT_EQ(in_inner[1].where, BPoint(7, 8));
  EXPECT_EQ(in_inner[1].buttons, 0);
  EXPECT_EQ(in_inner[2].hook, kWheel);
  EXPECT_EQ(in_inner[2].delta_x, 0.5f);
  EXPECT_EQ(in_inner[2].delta_y, -2.0f);
  EXPECT_EQ(in_inner[2].field_where, BPoint(37, 48));
  for (const InputRecord& r : in_inner) {
    EXPECT_GE(r.when, before) << r;
    EXPECT_LE(r.when, after) << r;
    EXPECT_EQ(r.modifiers, 0) << r;
  }

  // Out of the window: the view under the pointer is told it left.
  log.Clear();
  move(10, 10);
  in_inner = of(log.All(), "inner");
  ASSERT_EQ(in_inner.size(), 1u) << log.Text();
  EXPECT_EQ(in_inner[0].transit, B_EXITED_VIEW);
}

// What one receiver's MouseMoved is told by one move.
struct Transit {
  const char* who;
  uint32 transit;
  BPoint where;   // the receiver's coordinates
};
struct TransitStep {
  BPoint to;   // the screen
  std::vector<Transit> told;   // each receiver told once; the others nothing
};
struct TransitCase {
  const char* name;
  bool press;        // a button held from `press_at` on
  BPoint press_at;
  std::vector<TransitStep> steps;
};

// Each receiver is told its own transit once a move, on both sides of each edge of each
// view and of the window, in each coordinate; while a button is held only the view that
// holds the press and its parents are told, wherever the pointer goes (it stays on the
// screen). Inner covers the screen's (130, 140) to (159, 169), outer (110, 110) to
// (209, 209), W's content (100, 100) to (399, 299).
TEST_F(MouseRouting, EachReceiverIsToldItsOwnTransitOnBothSidesOfEveryEdge) {
  const TransitCase cases[] = {
      {"no button held", false, BPoint(),
       {{BPoint(50, 50), {}},
        {BPoint(105, 106), {{"W", B_ENTERED_VIEW, BPoint(5, 6)}}},
        {BPoint(110, 110), {{"outer", B_ENTERED_VIEW, BPoint(0, 0)},
                            {"W", B_INSIDE_VIEW, BPoint(10, 10)}}},
        {BPoint(130, 140), {{"inner", B_ENTERED_VIEW, BPoint(0, 0)},
                            {"outer", B_INSIDE_VIEW, BPoint(20, 30)},
                            {"W", B_INSIDE_VIEW, BPoint(30, 40)}}},
        {BPoint(159, 169), {{"inner", B_INSIDE_VIEW, BPoint(29, 29)},
                            {"outer", B_INSIDE_VIEW, BPoint(49, 59)},
                            {"W", B_INSIDE_VIEW, BPoint(59, 69)}}},
        {BPoint(160, 169), {{"inner", B_EXITED_VIEW, BPoint(30, 29)},
                            {"outer", B_INSIDE_VIEW, BPoint(50, 59)},
                            {"W", B_INSIDE_VIEW, BPoint(60, 69)}}},
        {BPoint(159, 169), {{"inner", B_ENTERED_VIEW, BPoint(29, 29)},
                            {"outer", B_INSIDE_VIEW, BPoint(49, 59)},
                            {"W", B_INSIDE_VIEW, BPoint(59, 69)}}},
        {BPoint(159, 170), {{"inner", B_EXITED_VIEW, BPoint(29, 30)},
                            {"outer", B_INSIDE_VIEW, BPoint(49, 60)},
                            {"W", B_INSIDE_VIEW, BPoint(59, 70)}}},
        {BPoint(129, 140), {{"outer", B_INSIDE_VIEW, BPoint(19, 30)},
                            {"W", B_INSIDE_VIEW, BPoint(29, 40)}}},
        {BPoint(130, 139), {{"outer", B_INSIDE_VIEW, BPoint(20, 29)},
                            {"W", B_INSIDE_VIEW, BPoint(30, 39)}}},
        {BPoint(209, 209), {{"outer", B_INSIDE_VIEW, BPoint(99, 99)},
                            {"W", B_INSIDE_VIEW, BPoint(109, 109)}}},
        {BPoint(210, 209), {{"outer", B_EXITED_VIEW, BPoint(100, 99)},
                            {"W", B_INSIDE_VIEW, BPoint(110, 109)}}},
        {BPoint(209, 209), {{"outer", B_ENTERED_VIEW, BPoint(99, 99)},
                            {"W", B_INSIDE_VIEW, BPoint(109, 109)}}},
        {BPoint(209, 210), {{"outer", B_EXITED_VIEW, BPoint(99, 100)},
                            {"W", B_INSIDE_VIEW, BPoint(109, 110)}}},
        {BPoint(399, 299), {{"W", B_INSIDE_VIEW, BPoint(299, 199)}}},
        {BPoint(400, 299), {{"W", B_EXITED_VIEW, BPoint(300, 199)}}},
        {BPoint(399, 299), {{"W", B_ENTERED_VIEW, BPoint(299, 199)}}},
        {BPoint(399, 300), {{"W", B_EXITED_VIEW, BPoint(299, 200)}}},
        {BPoint(100, 100), {{"W", B_ENTERED_VIEW, BPoint(0, 0)}}},
        {BPoint(99, 100), {{"W", B_EXITED_VIEW, BPoint(-1, 0)}}},
        {BPoint(100, 100), {{"W", B_ENTERED_VIEW, BPoint(0, 0)}}},
        {BPoint(100, 99), {{"W", B_EXITED_VIEW, BPoint(0, -1)}}}}},
      {"a button held in the window outside its views", true, BPoint(105, 106),
       {{BPoint(110, 110), {{"W", B_INSIDE_VIEW, BPoint(10, 10)}}},
        {BPoint(399, 299), {{"W", B_INSIDE_VIEW, BPoint(299, 199)}}},
        {BPoint(400, 299), {{"W", B_EXITED_VIEW, BPoint(300, 199)}}},
        {BPoint(401, 299), {{"W", B_OUTSIDE_VIEW, BPoint(301, 199)}}},
        {BPoint(399, 299), {{"W", B_ENTERED_VIEW, BPoint(299, 199)}}},
        {BPoint(399, 300), {{"W", B_EXITED_VIEW, BPoint(299, 200)}}},
        {BPoint(100, 100), {{"W", B_ENTERED_VIEW, BPoint(0, 0)}}},
        {BPoint(99, 100), {{"W", B_EXITED_VIEW, BPoint(-1, 0)}}},
        {BPoint(100, 100), {{"W", B_ENTERED_VIEW, BPoint(0, 0)}}},
        {BPoint(100, 99), {{"W", B_EXITED_VIEW, BPoint(0, -1)}}},
        // Past the screen's edges the pointer stops at the last pixel.
        {BPoint(5000, -5000), {{"W", B_OUTSIDE_VIEW, BPoint(923, -100)}}},
        {BPoint(-5000, 5000), {{"W", B_OUTSIDE_VIEW, BPoint(-100, 667)}}}}},
      {"a button held in the inner view", true, BPoint(135, 145),
       {{BPoint(115, 115), {{"inner", B_EXITED_VIEW, BPoint(-15, -25)},
                            {"outer", B_INSIDE_VIEW, BPoint(5, 5)},
                            {"W", B_INSIDE_VIEW, BPoint(15, 15)}}},
        {BPoint(250, 250), {{"inner", B_OUTSIDE_VIEW, BPoint(120, 110)},
                            {"outer", B_EXITED_VIEW, BPoint(140, 140)},
                            {"W", B_INSIDE_VIEW, BPoint(150, 150)}}},
        {BPoint(650, 150), {{"inner", B_OUTSIDE_VIEW, BPoint(520, 10)},
                            {"outer", B_OUTSIDE_VIEW, BPoint(540, 40)},
                            {"W", B_EXITED_VIEW, BPoint(550, 50)}}},
        {BPoint(159, 169), {{"inner", B_ENTERED_VIEW, BPoint(29, 29)},
                            {"outer", B_ENTERED_VIEW, BPoint(49, 59)},
                            {"W", B_ENTERED_VIEW, BPoint(59, 69)}}}}},
  };
  for (const TransitCase& c : cases) {
    SCOPED_TRACE(c.name);
    move(50, 50);
    if (c.press) {
      move(int32(c.press_at.x), int32(c.press_at.y));
      ASSERT_EQ(display_control::press_button(), B_OK);
      drain({w});
    }
    for (const TransitStep& step : c.steps) {
      SCOPED_TRACE(testing::Message() << "to (" << step.to.x << ", " << step.to.y << ")");
      log.Clear();
      move(int32(step.to.x), int32(step.to.y));
      std::vector<InputRecord> moves = of(input_of(log), kMouseMoved);
      EXPECT_EQ(moves.size(), step.told.size()) << log.Text();
      for (const Transit& expected : step.told) {
        std::vector<InputRecord> got = of(moves, expected.who);
        ASSERT_EQ(got.size(), 1u) << expected.who << "\n" << log.Text();
        EXPECT_EQ(got[0].transit, expected.transit) << got[0];
        EXPECT_EQ(got[0].where, expected.where) << got[0];
      }
    }
    if (c.press) {
      ASSERT_EQ(display_control::release_button(), B_OK);
    }
    move(50, 50);
  }
}

TEST_F(MouseRouting, AViewRemovedUnderThePointerIsForgotten) {
  move(133, 144);
  ASSERT_TRUE(w->Lock());
  inner->MakeFocus();
  outer->RemoveChild(inner);
  EXPECT_EQ(w->CurrentFocus(), nullptr);
  w->Unlock();
  log.Clear();
  move(134, 144);
  std::vector<InputRecord> got = input_of(log);
  EXPECT_TRUE(of(got, "inner").empty()) << log.Text();
  // The outer view had the pointer all along, through its child.
  ASSERT_EQ(of(got, "outer").size(), 1u) << log.Text();
  EXPECT_EQ(of(got, "outer")[0].transit, B_INSIDE_VIEW);
  delete inner;
}

// The view a press went to gets the mouse until the last button is up: its moves out of
// the window and over another window, the wheel turned anywhere, a second button.
TEST_F(MouseRouting, APressedViewKeepsTheMouseUntilTheRelease) {
  auto* other = new ProbeWindow(log, "other", BRect(600, 100, 799, 299));
  show_all({other});
  ASSERT_EQ(display_control::activate(w), B_OK);
  move(133, 144);   // inner's (3, 4)
  ASSERT_EQ(display_control::press_button(B_SECONDARY_MOUSE_BUTTON), B_OK);
  drain({w, other});
  log.Clear();
  auto wheel = [&](float dx, float dy) {
    ASSERT_EQ(display_control::turn_wheel(dx, dy), B_OK);
    drain({w, other});
  };
  move(90, 144);    // out of the window, onto the desktop
  wheel(1, 2);
  move(650, 150);   // over the other window
  wheel(-3, 4);
  move(115, 115);   // back in the window, over the outer view only
  wheel(5, -6);
  move(140, 150);   // back into inner
  move(650, 150);   // and out again
  ASSERT_EQ(display_control::press_button(B_PRIMARY_MOUSE_BUTTON), B_OK);
  ASSERT_EQ(display_control::release_button(B_SECONDARY_MOUSE_BUTTON), B_OK);
  ASSERT_EQ(display_control::release_button(B_PRIMARY_MOUSE_BUTTON), B_OK);
  drain({w, other});
  std::vector<InputRecord> in_inner = of(input_of(log), "inner");
  struct Expected {
    Hook hook;
    uint32 transit;
    BPoint where;   // the hook's, or for the wheel the field's (window coordinates)
    int32 buttons;
    float delta_x;
    float delta_y;
  };
  const Expected expected[] = {
      {kMouseMoved, B_EXITED_VIEW, BPoint(-40, 4), B_SECONDARY_MOUSE_BUTTON, 0, 0},
      {kWheel, 0, BPoint(-10, 44), -1, 1, 2},
      {kMouseMoved, B_OUTSIDE_VIEW, BPoint(520, 10), B_SECONDARY_MOUSE_BUTTON, 0, 0},
      {kWheel, 0, BPoint(550, 50), -1, -3, 4},
      {kMouseMoved, B_OUTSIDE_VIEW, BPoint(-15, -25), B_SECONDARY_MOUSE_BUTTON, 0, 0},
      {kWheel, 0, BPoint(15, 15), -1, 5, -6},
      {kMouseMoved, B_ENTERED_VIEW, BPoint(10, 10), B_SECONDARY_MOUSE_BUTTON, 0, 0},
      {kMouseMoved, B_EXITED_VIEW, BPoint(520, 10), B_SECONDARY_MOUSE_BUTTON, 0, 0},
      {kMouseDown, 0, BPoint(520, 10), B_SECONDARY_MOUSE_BUTTON | B_PRIMARY_MOUSE_BUTTON, 0, 0},
      {kMouseUp, 0, BPoint(520, 10), B_PRIMARY_MOUSE_BUTTON, 0, 0},
      {kMouseUp, 0, BPoint(520, 10), 0, 0, 0},
  };
  ASSERT_EQ(in_inner.size(), std::size(expected)) << log.Text();
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << in_inner[i]);
    EXPECT_EQ(in_inner[i].hook, expected[i].hook);
    EXPECT_EQ(in_inner[i].buttons, expected[i].buttons);
    if (expected[i].hook == kWheel) {
      EXPECT_EQ(in_inner[i].field_where, expected[i].where);
      EXPECT_EQ(in_inner[i].delta_x, expected[i].delta_x);
      EXPECT_EQ(in_inner[i].delta_y, expected[i].delta_y);
      continue;
    }
    if (expected[i].hook == kMouseMoved) {
      EXPECT_EQ(in_inner[i].transit, expected[i].transit);
    }
    EXPECT_EQ(in_inner[i].where, expected[i].where);
  }
  // The other window got the pointer only once the buttons were up.
  std::vector<InputRecord> in_other = of(input_of(log), "other");
  ASSERT_EQ(in_other.size(), 1u) << log.Text();
  EXPECT_EQ(in_other[0].transit, B_ENTERED_VIEW);
  EXPECT_EQ(in_other[0].where, BPoint(50, 50));
  EXPECT_EQ(display_control::active_window(), w);   // a press in W kept W active
  quit_window(other);
}

TEST_F(MouseRouting, AHiddenWindowLosesTheRestOfItsPress) {
  move(133, 144);
  ASSERT_EQ(display_control::press_button(), B_OK);
  drain({w});
  w->Hide();
  drain({w});   // the press's own end, which the platform gives it
  log.Clear();
  move(140, 150);
  ASSERT_EQ(display_control::release_button(), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);
  drain({w});
  EXPECT_TRUE(input_of(log).empty()) << log.Text();
}

// A window away from the screen hears nothing of the pointer, not even that it went,
// and the first move over it once it is back enters it and its views anew.
TEST_F(MouseRouting, AWindowAwayIsToldNothingOfThePointerAndEnteredAnewWhenBack) {
  struct Away {
    const char* name;
    std::function<void()> leave;
    std::function<void()> come_back;
  };
  const Away ways[] = {
      {"hidden", [&] { w->Hide(); }, [&] { w->Show(); }},
      {"minimized", [&] { display_control::minimize(w); }, [&] { display_control::restore(w); }},
      {"on another workspace", [] { display_control::switch_workspace(1); },
       [] { display_control::switch_workspace(0); }},
  };
  for (const Away& away : ways) {
    SCOPED_TRACE(away.name);
    move(133, 144);   // over inner, no button held
    away.leave();
    drain({w});
    log.Clear();
    move(20, 20);     // where the window is not
    move(134, 145);   // where it was
    EXPECT_TRUE(input_of(log).empty()) << log.Text();
    away.come_back();
    drain({w});
    log.Clear();
    move(135, 146);
    for (const char* who : {"inner", "outer", "W"}) {
      SCOPED_TRACE(who);
      std::vector<InputRecord> got = of(input_of(log), who);
      ASSERT_EQ(got.size(), 1u) << log.Text();
      EXPECT_EQ(got[0].transit, B_ENTERED_VIEW);
    }
    move(20, 20);
    log.Clear();
  }
}

// What a window's thread, held busy, finds once it goes on: the hooks after the press.
struct MergeCase {
  const char* name;
  std::function<void()> flood;   // the user's input while the window's thread is held
  struct Expected {
    Hook hook;
    BPoint where;      // moves: inner's coordinates; wheel turns: the field, window's
    float delta_x;     // wheel turns
    float delta_y;
  };
  std::vector<MergeCase::Expected> expected;   // then the release of the press
};

TEST_F(MouseRouting, MovesAndWheelTurnsMergeWhileTheWindowIsBusyAndNothingElseIsLost) {
  // The pointer over inner's (x, y); inner's (0, 0) is the screen's (130, 140).
  auto over_inner = [](int32 x, int32 y) {
    ASSERT_EQ(display_control::move_pointer(130 + x, 140 + y), B_OK);
  };
  const MergeCase cases[] = {
      {"a flood of moves around one wheel turn",
       [&] {
         for (int32 i = 0; i < 10000; ++i) over_inner(i % 20, i % 15);
         over_inner(5, 5);
         ASSERT_EQ(display_control::turn_wheel(2, 1), B_OK);
         for (int32 i = 0; i < 1000; ++i) over_inner(i % 20, 0);
         over_inner(6, 6);
       },
       {{kWheel, BPoint(35, 45), 2, 1}, {kMouseMoved, BPoint(6, 6), 0, 0}}},
      {"moves and wheel turns, one after the other",
       [&] {
         for (int32 i = 0; i < 10000; ++i) {
           over_inner(i % 20, i % 15);
           ASSERT_EQ(display_control::turn_wheel(-1, 2), B_OK);
         }
       },
       {{kMouseMoved, BPoint(9999 % 20, 9999 % 15), 0, 0},
        {kWheel, BPoint(30 + 19, 40 + 9), -10000, 20000}}},
      {"a key keeps the wheel turns before it",
       [&] {
         for (int32 i = 0; i < 100; ++i) {
           over_inner(i % 20, 4);
           ASSERT_EQ(display_control::turn_wheel(1, -1), B_OK);
         }
         ASSERT_EQ(display_control::press_key(B_KEY_Y), B_OK);
         for (int32 i = 0; i < 100; ++i) {
           over_inner(i % 20, 5);
           ASSERT_EQ(display_control::turn_wheel(0, 1), B_OK);
         }
         ASSERT_EQ(display_control::release_key(B_KEY_Y), B_OK);
       },
       {{kMouseMoved, BPoint(99 % 20, 4), 0, 0},
        {kWheel, BPoint(30 + 99 % 20, 40 + 4), 100, -100},
        {kKeyDown, BPoint(), 0, 0},
        {kMouseMoved, BPoint(99 % 20, 5), 0, 0},
        {kWheel, BPoint(30 + 99 % 20, 40 + 5), 0, 100},
        {kKeyUp, BPoint(), 0, 0}}},
      {"a key and a second button keep the moves before them",
       [&] {
         for (int32 i = 0; i < 1000; ++i) over_inner(i % 20, 1);
         over_inner(7, 7);
         ASSERT_EQ(display_control::press_key(B_KEY_X), B_OK);
         for (int32 i = 0; i < 1000; ++i) over_inner(i % 20, 2);
         over_inner(8, 8);
         ASSERT_EQ(display_control::press_button(B_SECONDARY_MOUSE_BUTTON), B_OK);
         for (int32 i = 0; i < 1000; ++i) over_inner(i % 20, 3);
         over_inner(9, 9);
         ASSERT_EQ(display_control::release_button(B_SECONDARY_MOUSE_BUTTON), B_OK);
         ASSERT_EQ(display_control::release_key(B_KEY_X), B_OK);
       },
       {{kMouseMoved, BPoint(7, 7), 0, 0},
        {kKeyDown, BPoint(), 0, 0},
        {kMouseMoved, BPoint(8, 8), 0, 0},
        {kMouseDown, BPoint(8, 8), 0, 0},
        {kMouseMoved, BPoint(9, 9), 0, 0},
        {kMouseUp, BPoint(9, 9), 0, 0},
        {kKeyUp, BPoint(), 0, 0}}},
  };
  sem_id entered = create_sem(0, "in_mouse_down");
  sem_id go_on = create_sem(0, "mouse_down_may_return");
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The window's thread is held in the press's hook while the flood arrives.
    bool holding = true;
    inner->on_mouse_down = [&] {
      if (!holding) return;
      holding = false;
      release_sem(entered);
      acquire_sem_etc(go_on, 1, B_RELATIVE_TIMEOUT, 20000000);
    };
    move(133, 144);
    ASSERT_EQ(display_control::press_button(), B_OK);
    ASSERT_EQ(acquire_sem_etc(entered, 1, B_RELATIVE_TIMEOUT, 10000000), B_OK);
    c.flood();
    ASSERT_EQ(display_control::release_button(), B_OK);
    release_sem(go_on);
    drain({w});
    // Inner's hooks after the press, and the keys (which go to the window).
    std::vector<InputRecord> after_press;
    bool pressed = false;
    for (const InputRecord& r : input_of(log)) {
      bool key = r.hook == kKeyDown || r.hook == kKeyUp;
      if (pressed && (r.who == "inner" || key)) after_press.push_back(r);
      pressed = pressed || (r.who == "inner" && r.hook == kMouseDown);
    }
    std::vector<MergeCase::Expected> expected = c.expected;
    expected.push_back({kMouseUp, BPoint(), 0, 0});
    ASSERT_EQ(after_press.size(), expected.size()) << log.Text();
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(testing::Message() << i << ": " << after_press[i]);
      EXPECT_EQ(after_press[i].hook, expected[i].hook);
      if (expected[i].hook == kMouseMoved || (expected[i].hook == kMouseDown)) {
        EXPECT_EQ(after_press[i].where, expected[i].where);
      } else if (expected[i].hook == kWheel) {
        EXPECT_EQ(after_press[i].field_where, expected[i].where);
        EXPECT_EQ(after_press[i].delta_x, expected[i].delta_x);
        EXPECT_EQ(after_press[i].delta_y, expected[i].delta_y);
      }
    }
    log.Clear();
  }
  delete_sem(entered);
  delete_sem(go_on);
}

// ---- The window manager's share. ----

BPoint tab_point(BRect frame) {
  // Past the close box, inside the tab of the shortest title.
  return BPoint(frame.left + fk::server::kCloseBoxSize + 10,
                frame.top - fk::server::kBorderWidth - fk::server::kTabHeight / 2);
}
BPoint close_box_point(BRect frame) {
  using namespace fk::server;
  return BPoint(frame.left - kBorderWidth + 5 + kCloseBoxSize / 2,
                frame.top - kBorderWidth - kTabHeight + (kTabHeight - kCloseBoxSize) / 2 +
                    kCloseBoxSize / 2);
}

TEST(InputWindowManager, AClickActivatesAndRaisesAndIsDeliveredTabsMoveCloseBoxesClose) {
  RunningApplication app;
  InputLog log;
  auto* a = new ProbeWindow(log, "A", BRect(100, 100, 399, 299));
  auto* b = new ProbeWindow(log, "B", BRect(200, 150, 499, 349));
  show_all({a, b});
  log.Clear();

  // A click on the part of A that B leaves visible.
  ASSERT_EQ(display_control::move_pointer(120, 120), B_OK);
  click();
  ASSERT_EQ(display_control::active_window(), a);
  ASSERT_EQ(display_control::windows_front_to_back().front(), a);
  drain({a, b});
  std::vector<InputRecord> in_a = of(log.All(), "A");
  ASSERT_GE(in_a.size(), 4u) << log.Text();
  // Told it is active, then given the click that made it so.
  EXPECT_EQ(in_a[0].hook, kMouseMoved);
  EXPECT_EQ(in_a[1].hook, kActivated);
  EXPECT_TRUE(in_a[1].active);
  EXPECT_EQ(in_a[2].hook, kMouseDown);
  EXPECT_EQ(in_a[2].where, BPoint(20, 20));
  EXPECT_EQ(in_a[2].clicks, 1);
  EXPECT_EQ(in_a[3].hook, kMouseUp);

  // A click on B's visible part brings it to the front; a drag on A's tab then
  // activates, raises and moves A, which gets no mouse message of it.
  ASSERT_EQ(display_control::move_pointer(450, 320), B_OK);
  click();
  ASSERT_EQ(display_control::windows_front_to_back().front(), b);
  BPoint grab = tab_point(a->Frame());
  ASSERT_EQ(display_control::move_pointer(int32(grab.x), int32(grab.y)), B_OK);
  drain({a, b});
  log.Clear();
  ASSERT_EQ(display_control::press_button(), B_OK);
  ASSERT_EQ(display_control::move_pointer(int32(grab.x) + 30, int32(grab.y) + 20), B_OK);
  ASSERT_EQ(display_control::move_pointer(int32(grab.x) + 45, int32(grab.y) + 25), B_OK);
  ASSERT_EQ(display_control::release_button(), B_OK);
  EXPECT_EQ(a->Frame().LeftTop(), BPoint(145, 125));
  EXPECT_EQ(display_control::active_window(), a);
  EXPECT_EQ(display_control::windows_front_to_back().front(), a);
  drain({a, b});
  for (const InputRecord& r : of(log.All(), "A")) EXPECT_EQ(r.hook, kActivated) << r;

  // A click on A's close box asks A to close, and is not delivered.
  BPoint box = close_box_point(a->Frame());
  ASSERT_EQ(display_control::move_pointer(int32(box.x), int32(box.y)), B_OK);
  log.Clear();
  click();
  ASSERT_TRUE(wait_until([&] { return a->close_requests.load() == 1; }));
  drain({a, b});
  EXPECT_TRUE(of(of(log.All(), "A"), kMouseDown).empty()) << log.Text();
  EXPECT_EQ(b->close_requests.load(), 0);

  // A press released away from the close box does not close: off the window, on its
  // tab beside the box, or in its content.
  const BRect frame = a->Frame();
  const BPoint tab = tab_point(frame);
  for (BPoint away : {BPoint(box.x + 100, box.y), tab, BPoint(frame.left + 50, frame.top + 50)}) {
    SCOPED_TRACE(testing::Message() << "released at " << away.x << ", " << away.y);
    ASSERT_EQ(display_control::move_pointer(int32(box.x), int32(box.y)), B_OK);
    ASSERT_EQ(display_control::press_button(), B_OK);
    ASSERT_EQ(display_control::move_pointer(int32(away.x), int32(away.y)), B_OK);
    ASSERT_EQ(display_control::release_button(), B_OK);
    drain({a});
    EXPECT_EQ(a->close_requests.load(), 1);
    EXPECT_EQ(a->Frame(), frame);
  }

  // A window that may not be moved stays where it is when its tab is dragged.
  auto* fixed = new ProbeWindow(log, "fixed", BRect(600, 420, 799, 519),
                                B_NOT_RESIZABLE | B_NOT_MOVABLE);
  show_all({fixed});
  BPoint hold = tab_point(fixed->Frame());
  ASSERT_EQ(display_control::move_pointer(int32(hold.x), int32(hold.y)), B_OK);
  ASSERT_EQ(display_control::press_button(), B_OK);
  ASSERT_EQ(display_control::move_pointer(int32(hold.x) + 30, int32(hold.y) + 20), B_OK);
  ASSERT_EQ(display_control::release_button(), B_OK);
  EXPECT_EQ(fixed->Frame().LeftTop(), BPoint(600, 420));
  EXPECT_EQ(display_control::active_window(), fixed);
  quit_window(fixed);

  // A click on the desktop takes the focus from every window.
  ASSERT_EQ(display_control::activate(a), B_OK);
  ASSERT_EQ(display_control::move_pointer(1000, 740), B_OK);
  click();
  EXPECT_EQ(display_control::active_window(), nullptr);
  quit_window(a);
  quit_window(b);
}

// Two presses, and what the second one counts.
struct ClickCase {
  const char* name;
  BPoint second;             // the screen; the first press is at (320, 180)
  bigtime_t gap;             // from the first press to the second
  uint32 button;             // of the second press; the first is the primary button
  bool raise_other;          // B raised over the place between the presses
  int32 clicks;
};

// Presses make one click sequence while each is of the same button in the same window,
// at most B_DOUBLE_CLICK_TIME after the one before and at most 4 pixels from it in each
// coordinate. The time is the virtual clock's, so that each gap is exact however busy the
// machine is.
TEST(InputWindowManager, APressCountsAsTheNextClickOnlyCloseInTimeAndPlace) {
  RunningApplication app;
  InputLog log;
  auto* b = new ProbeWindow(log, "B", BRect(310, 170, 609, 369));
  auto* a = new ProbeWindow(log, "A", BRect(100, 100, 499, 399));
  show_all({b, a});
  display_control::use_virtual_clock(true);
  struct ClockOff {
    ~ClockOff() { display_control::use_virtual_clock(false); }
  } clock_off;
  const BPoint first(320, 180);   // off the diagonal, in A over B
  const ClickCase cases[] = {
      {"at once in the same place", first, 0, B_PRIMARY_MOUSE_BUTTON, false, 2},
      {"4 pixels right", BPoint(324, 180), 0, B_PRIMARY_MOUSE_BUTTON, false, 2},
      {"5 pixels right", BPoint(325, 180), 0, B_PRIMARY_MOUSE_BUTTON, false, 1},
      {"4 pixels left", BPoint(316, 180), 0, B_PRIMARY_MOUSE_BUTTON, false, 2},
      {"5 pixels left", BPoint(315, 180), 0, B_PRIMARY_MOUSE_BUTTON, false, 1},
      {"4 pixels down", BPoint(320, 184), 0, B_PRIMARY_MOUSE_BUTTON, false, 2},
      {"5 pixels down", BPoint(320, 185), 0, B_PRIMARY_MOUSE_BUTTON, false, 1},
      {"4 pixels up", BPoint(320, 176), 0, B_PRIMARY_MOUSE_BUTTON, false, 2},
      {"5 pixels up", BPoint(320, 175), 0, B_PRIMARY_MOUSE_BUTTON, false, 1},
      {"4 pixels away in both", BPoint(316, 184), 0, B_PRIMARY_MOUSE_BUTTON, false, 2},
      {"the double-click time after", first, B_DOUBLE_CLICK_TIME, B_PRIMARY_MOUSE_BUTTON,
       false, 2},
      {"a microsecond later", first, B_DOUBLE_CLICK_TIME + 1, B_PRIMARY_MOUSE_BUTTON, false,
       1},
      {"another button", first, 0, B_SECONDARY_MOUSE_BUTTON, false, 1},
      {"another window in the same place", first, 0, B_PRIMARY_MOUSE_BUTTON, true, 1},
  };
  auto press_and_release = [](BPoint where, uint32 button) {
    ASSERT_EQ(display_control::move_pointer(int32(where.x), int32(where.y)), B_OK);
    ASSERT_EQ(display_control::press_button(button), B_OK);
    ASSERT_EQ(display_control::release_button(button), B_OK);
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(display_control::activate(a), B_OK);
    display_control::advance_time(2 * B_DOUBLE_CLICK_TIME);   // no sequence goes on
    drain({a, b});
    log.Clear();
    press_and_release(first, B_PRIMARY_MOUSE_BUTTON);
    display_control::advance_time(c.gap);
    if (c.raise_other) {
      ASSERT_EQ(display_control::raise(b), B_OK);
    }
    press_and_release(c.second, c.button);
    drain({a, b});
    // Each window's presses in their order (the windows' threads log independently).
    std::vector<InputRecord> in_a = of(of(input_of(log), kMouseDown), "A");
    std::vector<InputRecord> in_b = of(of(input_of(log), kMouseDown), "B");
    ASSERT_EQ(in_a.size(), c.raise_other ? 1u : 2u) << log.Text();
    ASSERT_EQ(in_b.size(), c.raise_other ? 1u : 0u) << log.Text();
    EXPECT_EQ(in_a[0].clicks, 1);
    EXPECT_EQ((c.raise_other ? in_b[0] : in_a[1]).clicks, c.clicks);
  }

  // A sequence counts up, each press against the one before it.
  ASSERT_EQ(display_control::activate(a), B_OK);
  display_control::advance_time(2 * B_DOUBLE_CLICK_TIME);
  drain({a, b});
  log.Clear();
  for (BPoint where : {first, BPoint(324, 184), BPoint(328, 188), BPoint(333, 188)}) {
    press_and_release(where, B_PRIMARY_MOUSE_BUTTON);
    display_control::advance_time(B_DOUBLE_CLICK_TIME);
  }
  drain({a, b});
  std::vector<InputRecord> downs = of(input_of(log), kMouseDown);
  ASSERT_EQ(downs.size(), 4u) << log.Text();
  const int32 counted[] = {1, 2, 3, 1};
  for (size_t i = 0; i < std::size(counted); ++i) EXPECT_EQ(downs[i].clicks, counted[i]) << i;
  quit_window(a);
  quit_window(b);
}

// A window asked to close gets none of the input queued behind the request.
class ClosingWindow : public InputProbe<BWindow> {
public:
  ClosingWindow(InputLog& log, sem_id in_quit, sem_id may_quit)
      : InputProbe<BWindow>(log, "closing", BRect(100, 100, 399, 299), "closing",
                            B_TITLED_WINDOW, 0),
        fInQuit(in_quit), fMayQuit(may_quit) {}
  bool QuitRequested() override {
    release_sem(fInQuit);
    acquire_sem_etc(fMayQuit, 1, B_RELATIVE_TIMEOUT, 20000000);
    return true;
  }

private:
  sem_id fInQuit;
  sem_id fMayQuit;
};

TEST(InputWindowManager, InputToAClosingWindowIsDropped) {
  RunningApplication app;
  InputLog log;
  sem_id in_quit = create_sem(0, "in_quit_requested");
  sem_id may_quit = create_sem(0, "may_quit");
  auto* w = new ClosingWindow(log, in_quit, may_quit);
  show_all({w});
  thread_id thread = w->Thread();
  ASSERT_EQ(display_control::click_close_box(w), B_OK);
  ASSERT_EQ(acquire_sem_etc(in_quit, 1, B_RELATIVE_TIMEOUT, 10000000), B_OK);
  log.Clear();
  ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);
  ASSERT_EQ(display_control::move_pointer(150, 150), B_OK);
  release_sem(may_quit);
  status_t exit_value;
  wait_for_thread(thread, &exit_value);   // B_BAD_THREAD_ID when it has already ended
  thread_info info;
  EXPECT_NE(get_thread_info(thread, &info), B_OK);
  EXPECT_TRUE(input_of(log).empty()) << log.Text();
  // And none after it is gone.
  EXPECT_EQ(display_control::press_key(B_KEY_B), B_OK);
  EXPECT_EQ(display_control::move_pointer(160, 160), B_OK);
  delete_sem(in_quit);
  delete_sem(may_quit);
}

}  // namespace
