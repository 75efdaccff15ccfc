// Game controllers driven through display_control as a user plugs them in and plays:
// connections told to the application once each, buttons and axes to the active window
// only, axis moves merged while the window is busy, what a window holds given back when
// it stops receiving the keyboard, a controller unplugged while held, and rumble.
#include <DisplayControl.h>
#include <GameController.h>
#include <InputDefs.h>
#include <OS.h>
#include <Window.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "controller_probe.h"
#include "framework_fixture.h"
#include "test_support.h"

namespace {

using namespace controller_test;
using framework_fixture::quit_window;
using framework_fixture::WindowDrain;
using framework_fixture::with_window_locked;
using test_support::wait_until;

// The log is only read after a drain, since a window records messages on its own thread. The fatal
// assertion returns from this helper alone: the calling test is marked failed but runs on.
void drain(BWindow* window) {
  WindowDrain marker(window);
  ASSERT_TRUE(marker.Drain());
}

// The mask of one button as the `buttons` fields carry it: button 3 gives 1u << 3 = 8. The
// argument must lie in 0 to 31, as a shift outside that range is undefined.
constexpr uint32 bit(int32 button) { return 1u << button; }

TEST(GameControllerConnections, EachIsToldToTheApplicationOnceAndIdsAreNeverReused) {
  ControllerLog log;
  // Plugged in before the application exists: told at its construction.
  const int32 before = display_control::connect_controller("Pad Before", true);
  // An id is positive, while a refusal comes back through the same return value as a negative
  // status such as B_BAD_VALUE, so this one check covers both.
  ASSERT_GT(before, 0);
  ControllerApplicationRunner app(log);
  const int32 during = display_control::connect_controller("Pad During", false);
  // Together with the later check of `again`, this gives before < during < again: the id freed by
  // the unplugging is not handed out a second time.
  ASSERT_GT(during, before);
  EXPECT_EQ(BGameController::ControllerIDs(), (std::vector<int32>{before, during}));

  ASSERT_EQ(display_control::disconnect_controller(before), B_OK);
  EXPECT_EQ(display_control::disconnect_controller(before), B_BAD_VALUE);  // gone already
  const int32 again = display_control::connect_controller("Pad Before", true);
  EXPECT_GT(again, during);  // plugged in again: a new id
  EXPECT_EQ(BGameController::ControllerIDs(), (std::vector<int32>{during, again}));
  // The application handles its messages in order on its own thread. Once the drain message has
  // been counted, the connection messages sent before it are in the log.
  ASSERT_TRUE(app.Drain());

  struct Expected {
    uint32 what;
    int32 controller;
    const char* name;
    bool rumble;
  };
  // The second, refused disconnection has no row, so the size check also proves that it told
  // nobody. The names are looked up by record_of() when the message is handled, which means that
  // the disconnected row needs a name that outlives the connection. Its rumble is false although
  // the pad has motors: the record keeps that default unless the message says otherwise.
  const Expected expected[] = {
      {B_CONTROLLER_CONNECTED, before, "Pad Before", true},
      {B_CONTROLLER_CONNECTED, during, "Pad During", false},
      {B_CONTROLLER_DISCONNECTED, before, "Pad Before", false},
      {B_CONTROLLER_CONNECTED, again, "Pad Before", true},
  };
  std::vector<ControllerRecord> told = log.Of("app");
  // Fatal, because the loop indexes `expected` by the position in `told` and would read past its
  // end if there were more messages than rows.
  ASSERT_EQ(told.size(), std::size(expected)) << log.Text();
  for (size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << told[i]);
    EXPECT_EQ(told[i].what, expected[i].what);
    EXPECT_EQ(told[i].controller, expected[i].controller);
    EXPECT_EQ(told[i].name, expected[i].name);
    EXPECT_EQ(told[i].rumble, expected[i].rumble);
    // A record's `when` starts at -1, so a message without the field fails here.
    EXPECT_GT(told[i].when, 0);
  }

  // A handle on each: what it reports, and a stale or unknown one failing cleanly.
  BGameController gone(before), present(during), never(again + 1000);
  // The two failures are kept apart. An id that once belonged to a controller passes InitCheck()
  // and keeps its name, but its state is B_NOT_ALLOWED; an id never handed out, here 1000 above
  // the newest, is B_BAD_VALUE throughout.
  EXPECT_EQ(gone.InitCheck(), B_OK);
  EXPECT_STREQ(gone.Name(), "Pad Before");
  EXPECT_FALSE(gone.IsConnected());
  game_controller_state state;
  EXPECT_EQ(gone.GetState(&state), B_NOT_ALLOWED);
  EXPECT_TRUE(present.IsConnected());
  EXPECT_EQ(present.GetState(&state), B_OK);
  // Asked of the connected controller, so that the refusal can only come from the null pointer.
  EXPECT_EQ(present.GetState(nullptr), B_BAD_VALUE);
  EXPECT_EQ(never.InitCheck(), B_BAD_VALUE);
  EXPECT_STREQ(never.Name(), "");
  EXPECT_EQ(never.GetState(&state), B_BAD_VALUE);
  EXPECT_EQ(display_control::press_controller_button(never.ID(), B_CONTROLLER_BUTTON_A),
            B_BAD_VALUE);
  EXPECT_EQ(display_control::connect_controller(nullptr), B_BAD_VALUE);
}

// Two windows, w active: the controller's messages and state as the user plays.
struct Scene {
  // The windows and the application keep references to this log and write to it from their own
  // threads. Each test therefore declares its Scene before the application runner, so that the
  // runner is destroyed first, and quits the windows before either goes.
  ControllerLog log;
  // Not owned by the Scene, which has no destructor: a window deletes itself when it quits. The
  // tests end it with quit_window(), after which the pointer must not be used.
  ControllerWindow* w = nullptr;
  ControllerWindow* other = nullptr;
  // Controller ids, 0 until set_up() has plugged them in; real ones are greater than 0.
  int32 pad = 0;
  int32 second = 0;
};

// Needs a running application, since a BWindow cannot be made without one. The window `w` is shown
// last so that it ends up active, and the controllers are plugged in only then. Their connections
// are logged under "app", which is why the tests pick out the records of "w".
void set_up(Scene& s) {
  s.other = new ControllerWindow(s.log, "other", BRect(600, 400, 799, 599));
  s.w = new ControllerWindow(s.log, "w", BRect(100, 100, 399, 299));
  s.other->Show();
  s.w->Show();
  // Controller input goes to whichever window is active at that moment, so a press made before the
  // activation could miss `w`.
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == s.w; }));
  s.pad = display_control::connect_controller("Pad", true);
  s.second = display_control::connect_controller("Second Pad", false);
  ASSERT_GT(s.pad, 0);
  ASSERT_GT(s.second, 0);
}

TEST(GameControllerInput, ButtonsAndAxesGoToTheActiveWindowAndTheStateFollows) {
  Scene s;
  ControllerApplicationRunner app(s.log);
  set_up(s);
  const bigtime_t before = system_time();
  ASSERT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_A), B_OK);
  // Accepted, but nothing changes, so no message follows: the expected rows hold a single press of
  // A.
  ASSERT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_A), B_OK);  // held
  ASSERT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_DPAD_LEFT), B_OK);
  ASSERT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_X, -0.5f), B_OK);
  // A finite value out of range is accepted and clamped, here from 2.0 to 1.0, and the message
  // carries the clamped value. NaN, tried below, is refused instead.
  ASSERT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_RIGHT_TRIGGER, 2.0f),
            B_OK);
  ASSERT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_Y, -3.0f), B_OK);
  // Clamped to 0, where the trigger already stands, so this too sends nothing. Of the nine
  // accepted calls two change nothing, which leaves the seven expected messages.
  ASSERT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_TRIGGER, -1.0f),
            B_OK);  // at rest already
  ASSERT_EQ(display_control::release_controller_button(s.pad, B_CONTROLLER_BUTTON_A), B_OK);
  ASSERT_EQ(display_control::press_controller_button(s.second, B_CONTROLLER_BUTTON_START), B_OK);
  // The COUNT constants are one past the last valid number, so they test the upper bound exactly.
  EXPECT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_COUNT),
            B_BAD_VALUE);
  EXPECT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_COUNT, 0), B_BAD_VALUE);
  EXPECT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_X, NAN),
            B_BAD_VALUE);
  // Taken before the windows are drained: a message must carry the time of the input, and one
  // stamped later, when the window got round to handling it, could exceed this bound.
  const bigtime_t after = system_time();

  // The state, read on this thread: the device's own.
  BGameController pad(s.pad);
  game_controller_state state;
  ASSERT_EQ(pad.GetState(&state), B_OK);
  EXPECT_EQ(state.buttons, bit(B_CONTROLLER_BUTTON_DPAD_LEFT));
  EXPECT_FLOAT_EQ(state.axes[B_CONTROLLER_AXIS_LEFT_X], -0.5f);
  EXPECT_FLOAT_EQ(state.axes[B_CONTROLLER_AXIS_LEFT_Y], -1.0f);        // clamped
  EXPECT_FLOAT_EQ(state.axes[B_CONTROLLER_AXIS_RIGHT_TRIGGER], 1.0f);  // clamped
  EXPECT_FLOAT_EQ(state.axes[B_CONTROLLER_AXIS_LEFT_TRIGGER], 0.0f);   // a trigger stops at 0
  EXPECT_TRUE(pad.IsButtonDown(B_CONTROLLER_BUTTON_DPAD_LEFT));
  EXPECT_FALSE(pad.IsButtonDown(B_CONTROLLER_BUTTON_A));
  EXPECT_FALSE(pad.IsButtonDown(-1));
  EXPECT_FLOAT_EQ(pad.AxisValue(B_CONTROLLER_AXIS_LEFT_X), -0.5f);
  EXPECT_EQ(pad.AxisValue(B_CONTROLLER_AXIS_COUNT), 0.0f);
  EXPECT_TRUE(BGameController(s.second).IsButtonDown(B_CONTROLLER_BUTTON_START));

  drain(s.w);
  // Drained as well, so that its empty log means nothing was sent and not that something is still
  // queued.
  drain(s.other);
  EXPECT_TRUE(s.log.Of("other").empty()) << s.log.Text();
  struct Expected {
    uint32 what;
    int32 controller;
    int32 control;   // button or axis
    uint32 buttons;  // for buttons
    float value;     // for axes
  };
  // The mask is the one after the change: A alone, then A with DPAD_LEFT, then DPAD_LEFT once A is
  // up. It belongs to one controller, so the START row lacks the DPAD_LEFT bit that the first pad
  // still holds.
  const Expected expected[] = {
      {B_CONTROLLER_BUTTON_DOWN, s.pad, B_CONTROLLER_BUTTON_A, bit(B_CONTROLLER_BUTTON_A), 0},
      {B_CONTROLLER_BUTTON_DOWN, s.pad, B_CONTROLLER_BUTTON_DPAD_LEFT,
       bit(B_CONTROLLER_BUTTON_A) | bit(B_CONTROLLER_BUTTON_DPAD_LEFT), 0},
      {B_CONTROLLER_AXIS_MOVED, s.pad, B_CONTROLLER_AXIS_LEFT_X, 0, -0.5f},
      {B_CONTROLLER_AXIS_MOVED, s.pad, B_CONTROLLER_AXIS_RIGHT_TRIGGER, 0, 1.0f},
      {B_CONTROLLER_AXIS_MOVED, s.pad, B_CONTROLLER_AXIS_LEFT_Y, 0, -1.0f},
      {B_CONTROLLER_BUTTON_UP, s.pad, B_CONTROLLER_BUTTON_A, bit(B_CONTROLLER_BUTTON_DPAD_LEFT), 0},
      {B_CONTROLLER_BUTTON_DOWN, s.second, B_CONTROLLER_BUTTON_START,
       bit(B_CONTROLLER_BUTTON_START), 0},
  };
  std::vector<ControllerRecord> got = s.log.Of("w");
  ASSERT_EQ(got.size(), std::size(expected)) << s.log.Text();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << got[i]);
    const ControllerRecord& r = got[i];
    EXPECT_EQ(r.what, expected[i].what);
    EXPECT_EQ(r.controller, expected[i].controller);
    EXPECT_FALSE(r.synthetic);
    EXPECT_GE(r.when, before);
    EXPECT_LE(r.when, after);
    if (r.what == B_CONTROLLER_AXIS_MOVED) {
      EXPECT_EQ(r.axis, expected[i].control);
      EXPECT_FLOAT_EQ(r.value, expected[i].value);
    } else {
      EXPECT_EQ(r.button, expected[i].control);
      EXPECT_EQ(uint32(r.buttons), expected[i].buttons);
    }
  }

  // No window active: nobody is told, the state still follows.
  s.log.Clear();
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  drain(s.w);
  // Cleared a second time because losing the activation makes the window let go of DPAD_LEFT and
  // the moved axes, and those messages would be taken for the press that follows.
  s.log.Clear();
  ASSERT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_Y), B_OK);
  drain(s.w);
  drain(s.other);
  EXPECT_TRUE(s.log.All().empty()) << s.log.Text();
  EXPECT_TRUE(pad.IsButtonDown(B_CONTROLLER_BUTTON_Y));
  quit_window(s.w);
  quit_window(s.other);
}

TEST(GameControllerInput, AxisMovesMergeWhileTheWindowIsBusyAndPressesKeepTheirPlace) {
  Scene s;
  ControllerApplicationRunner app(s.log);
  set_up(s);
  drain(s.w);
  s.log.Clear();
  // While the lock is held the window's thread cannot handle messages, so the seven events pile up
  // in its queue. They come out as five: the moves to 0.1 and 0.2 are absorbed by a later one.
  with_window_locked(s.w, [&] {
    using display_control::move_controller_axis;
    move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_X, 0.1f);
    move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_X, 0.2f);
    move_controller_axis(s.second, B_CONTROLLER_AXIS_LEFT_X, 0.7f);  // another controller's
    move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_Y, 0.5f);
    // The merged move takes the place of the newest one, not of the first: 0.4 arrives after the
    // second controller's 0.7 and after the LEFT_Y move, though LEFT_X was moved before both.
    move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_X, 0.4f);
    display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_B);
    // Not merged with 0.4, because a press lies between them. Merging across it would show the
    // window the press with the stick in a position it did not have at that moment.
    move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_X, 0.9f);
  });
  drain(s.w);
  struct Expected {
    int32 controller;
    int32 axis;  // -1: the button press
    float value;
  };
  const Expected expected[] = {
      {s.second, B_CONTROLLER_AXIS_LEFT_X, 0.7f}, {s.pad, B_CONTROLLER_AXIS_LEFT_Y, 0.5f},
      {s.pad, B_CONTROLLER_AXIS_LEFT_X, 0.4f},    {s.pad, -1, 0},
      {s.pad, B_CONTROLLER_AXIS_LEFT_X, 0.9f},
  };
  std::vector<ControllerRecord> got = s.log.Of("w");
  ASSERT_EQ(got.size(), std::size(expected)) << s.log.Text();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << got[i]);
    EXPECT_EQ(got[i].controller, expected[i].controller);
    if (expected[i].axis < 0) {
      EXPECT_EQ(got[i].what, B_CONTROLLER_BUTTON_DOWN);
    } else {
      EXPECT_EQ(got[i].what, B_CONTROLLER_AXIS_MOVED);
      EXPECT_EQ(got[i].axis, expected[i].axis);
      EXPECT_FLOAT_EQ(got[i].value, expected[i].value);
    }
  }
  quit_window(s.w);
  quit_window(s.other);
}

// One way the window stops receiving the keyboard, and how it comes back (null: gone).
struct StopCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  std::function<void(Scene&)> stop;
  // When this is empty the window no longer exists after `stop`, and the test must not touch `s.w`
  // again.
  std::function<void(Scene&)> restore;
};

// Each `restore` undoes its own `stop`: a hidden window is shown and a minimized one restored,
// while one that merely lost the focus is activated. The test then expects `w` to be active again
// whichever way was used.
const StopCase kStopCases[] = {
    {"AnotherWindowActivated", [](Scene& s) { display_control::activate(s.other); },
     [](Scene& s) { display_control::activate(s.w); }},
    {"TheDesktopTakesTheFocus", [](Scene&) { display_control::deactivate_all(); },
     [](Scene& s) { display_control::activate(s.w); }},
    {"Minimized", [](Scene& s) { display_control::minimize(s.w); },
     [](Scene& s) { display_control::restore(s.w); }},
    {"Hidden", [](Scene& s) { s.w->Hide(); }, [](Scene& s) { s.w->Show(); }},
    {"TheHostsWindowLosesTheFocus", [](Scene&) { display_control::host_focus_lost(); },
     [](Scene& s) { display_control::activate(s.w); }},
    {"Closed", [](Scene& s) { quit_window(s.w); }, nullptr},
};

// Found by googletest when it prints the parameter; without it a failure would show the bytes of
// the struct.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class GameControllerRelease : public testing::TestWithParam<StopCase> {};

INSTANTIATE_TEST_SUITE_P(EveryWay, GameControllerRelease, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(GameControllerRelease, AWindowThatStopsReceivingTheKeyboardLetsGoOfWhatItHolds) {
  const StopCase& c = GetParam();
  Scene s;
  ControllerApplicationRunner app(s.log);
  set_up(s);
  ASSERT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_X), B_OK);
  ASSERT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_RIGHT_SHOULDER),
            B_OK);
  ASSERT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_RIGHT_Y, 0.75f), B_OK);
  ASSERT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_X, 0.25f), B_OK);
  // Back at rest before the window loses the keyboard, so LEFT_X has nothing to give back and no
  // row below. RIGHT_Y, left at 0.75, has one.
  ASSERT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_X, 0.0f), B_OK);
  ASSERT_EQ(display_control::press_controller_button(s.second, B_CONTROLLER_BUTTON_A), B_OK);
  drain(s.w);
  s.log.Clear();

  const bigtime_t before = system_time();
  // Read before `stop`, since in the "Closed" case the window object is gone afterwards and could
  // not be asked for its thread.
  thread_id thread = s.w->Thread();
  c.stop(s);
  if (c.restore) {
    drain(s.w);
  } else {
    status_t ignored;
    // A closed window can no longer be drained. The end of its thread shows instead that it has
    // recorded its last message.
    wait_for_thread(thread, &ignored);
  }
  const bigtime_t after = system_time();
  struct Expected {
    uint32 what;
    int32 controller;
    int32 control;
    uint32 buttons;
  };
  // One controller after the other, with the buttons before the axes. The mask shrinks with each
  // release: with X up RIGHT_SHOULDER remains, then nothing.
  const Expected expected[] = {
      {B_CONTROLLER_BUTTON_UP, s.pad, B_CONTROLLER_BUTTON_X,
       bit(B_CONTROLLER_BUTTON_RIGHT_SHOULDER)},
      {B_CONTROLLER_BUTTON_UP, s.pad, B_CONTROLLER_BUTTON_RIGHT_SHOULDER, 0},
      {B_CONTROLLER_AXIS_MOVED, s.pad, B_CONTROLLER_AXIS_RIGHT_Y, 0},
      {B_CONTROLLER_BUTTON_UP, s.second, B_CONTROLLER_BUTTON_A, 0},
  };
  std::vector<ControllerRecord> got = s.log.Of("w");
  ASSERT_EQ(got.size(), std::size(expected)) << s.log.Text();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << got[i]);
    const ControllerRecord& r = got[i];
    EXPECT_EQ(r.what, expected[i].what);
    EXPECT_EQ(r.controller, expected[i].controller);
    // The user let go of nothing, so the messages are marked synthetic, unlike those of a
    // controller that is unplugged.
    EXPECT_TRUE(r.synthetic);
    EXPECT_GE(r.when, before);
    EXPECT_LE(r.when, after);
    if (r.what == B_CONTROLLER_AXIS_MOVED) {
      EXPECT_EQ(r.axis, expected[i].control);
      EXPECT_EQ(r.value, 0.0f);
    } else {
      EXPECT_EQ(r.button, expected[i].control);
      EXPECT_EQ(uint32(r.buttons), expected[i].buttons);
    }
  }
  // The controller itself still holds them.
  EXPECT_TRUE(BGameController(s.pad).IsButtonDown(B_CONTROLLER_BUTTON_X));
  EXPECT_FLOAT_EQ(BGameController(s.pad).AxisValue(B_CONTROLLER_AXIS_RIGHT_Y), 0.75f);

  if (c.restore) {
    // Back again: the user's own release of a button it gave back does not reach it
    // twice; a new press does.
    c.restore(s);
    ASSERT_TRUE(wait_until([&] { return display_control::active_window() == s.w; }));
    drain(s.w);
    s.log.Clear();
    // The device still held X, so this is a real release there and returns B_OK, but the window
    // has already been told that X is up. Only the press of Y may arrive.
    ASSERT_EQ(display_control::release_controller_button(s.pad, B_CONTROLLER_BUTTON_X), B_OK);
    ASSERT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_Y), B_OK);
    drain(s.w);
    got = s.log.Of("w");
    ASSERT_EQ(got.size(), 1u) << s.log.Text();
    EXPECT_EQ(got[0].what, B_CONTROLLER_BUTTON_DOWN);
    EXPECT_EQ(got[0].button, B_CONTROLLER_BUTTON_Y);
    EXPECT_FALSE(got[0].synthetic);
    // Only here, because in the "Closed" case `stop` has already quit this window.
    quit_window(s.w);
  }
  quit_window(s.other);
}

TEST(GameControllerInput, AControllerUnpluggedWhileHeldReleasesItsControlsFirst) {
  Scene s;
  ControllerApplicationRunner app(s.log);
  set_up(s);
  ASSERT_EQ(display_control::press_controller_button(s.pad, B_CONTROLLER_BUTTON_GUIDE), B_OK);
  ASSERT_EQ(display_control::move_controller_axis(s.pad, B_CONTROLLER_AXIS_LEFT_TRIGGER, 0.5f),
            B_OK);
  drain(s.w);
  s.log.Clear();
  ASSERT_EQ(display_control::disconnect_controller(s.pad), B_OK);
  drain(s.w);
  // The window and the application record on separate threads, so both are drained before the log
  // is read.
  ASSERT_TRUE(app.Drain());
  std::vector<ControllerRecord> got = s.log.Of("w");
  ASSERT_EQ(got.size(), 2u) << s.log.Text();
  EXPECT_EQ(got[0].what, B_CONTROLLER_BUTTON_UP);
  EXPECT_EQ(got[0].button, B_CONTROLLER_BUTTON_GUIDE);
  EXPECT_EQ(got[0].buttons, 0);
  EXPECT_EQ(got[1].what, B_CONTROLLER_AXIS_MOVED);
  EXPECT_EQ(got[1].axis, B_CONTROLLER_AXIS_LEFT_TRIGGER);
  EXPECT_EQ(got[1].value, 0.0f);
  for (const ControllerRecord& r : got) EXPECT_FALSE(r.synthetic) << r;
  std::vector<ControllerRecord> told = s.log.Of("app");
  ASSERT_FALSE(told.empty());
  // Only the last record is checked: the application was not drained before the log was cleared,
  // so the connections made in set_up() may have been logged after that.
  EXPECT_EQ(told.back().what, B_CONTROLLER_DISCONNECTED);
  EXPECT_EQ(told.back().controller, s.pad);
  game_controller_state state;
  EXPECT_EQ(BGameController(s.pad).GetState(&state), B_NOT_ALLOWED);
  // GUIDE was down when the controller was unplugged, yet the state that comes with the failure
  // shows no button held.
  EXPECT_EQ(state.buttons, 0u);
  quit_window(s.w);
  quit_window(s.other);
}

TEST(GameControllerRumble, AcceptedRequestsReachTheControllerAndBadOnesAreRefused) {
  ControllerLog log;
  ControllerApplicationRunner app(log);
  const int32 rumbling = display_control::connect_controller("Rumbler", true);
  const int32 still = display_control::connect_controller("Still", false);
  BGameController pad(rumbling), quiet(still);
  EXPECT_TRUE(pad.CanRumble());
  EXPECT_FALSE(quiet.CanRumble());
  struct Case {
    const char* what;
    BGameController* controller;
    float low, high;
    bigtime_t duration;
    status_t result;
  };
  // Both ends of the range are accepted, 1.0 in the first row and 0 in the second, and so is a
  // duration of 0; only a negative one is refused. The pointers refer to the two handles above,
  // which outlive the table.
  Case cases[] = {
      {"a rumble", &pad, 0.25f, 1.0f, 500000, B_OK},
      {"a stop", &pad, 0.0f, 0.0f, 0, B_OK},
      {"low below 0", &pad, -0.1f, 0.5f, 1000, B_BAD_VALUE},
      {"high above 1", &pad, 0.5f, 1.5f, 1000, B_BAD_VALUE},
      {"not a number", &pad, NAN, 0.5f, 1000, B_BAD_VALUE},
      {"a negative duration", &pad, 0.5f, 0.5f, -1, B_BAD_VALUE},
      {"a controller without motors", &quiet, 0.5f, 0.5f, 1000, B_UNSUPPORTED},
  };
  int32 accepted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.controller->Rumble(c.low, c.high, c.duration), c.result);
    if (c.result != B_OK) continue;
    ++accepted;
    // Starting values that no accepted request can have, so a result left unwritten fails the
    // comparisons below. The count starts at 0 for the same reason, as `accepted` is at least 1
    // here.
    float low = -1, high = -1;
    bigtime_t duration = -1;
    int32 count = 0;
    ASSERT_EQ(
        display_control::controller_rumble(c.controller->ID(), &low, &high, &duration, &count),
        B_OK);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(duration, c.duration);
    // The count is that of the requests this controller has accepted so far: 1 after the rumble, 2
    // after the stop.
    EXPECT_EQ(count, accepted);
  }
  ASSERT_EQ(display_control::disconnect_controller(rumbling), B_OK);
  // The same distinction as for the state: a controller that has gone is B_NOT_ALLOWED, an id that
  // was never handed out B_BAD_VALUE.
  EXPECT_EQ(pad.Rumble(0.5f, 0.5f, 1000), B_NOT_ALLOWED);
  EXPECT_EQ(BGameController(still + 1000).Rumble(0.5f, 0.5f, 1000), B_BAD_VALUE);
  EXPECT_EQ(display_control::controller_rumble(still + 1000, nullptr, nullptr, nullptr),
            B_BAD_VALUE);
}

}  // namespace
