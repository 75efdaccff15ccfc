/// \file
/// Game controllers of the common layout: four face buttons, two shoulders, two
/// triggers, two sticks that also click, a directional pad, and Back, Guide and Start.
///
/// Controllers plugged in before or during the run are reported to the application, and
/// what the user does with them to the active window (the window the keys go to), as
/// messages; their state can be read at any time from any thread:
///
///   B_CONTROLLER_CONNECTED     to the application, once for each controller: at the
///                              application's construction for those already plugged in,
///                              then as they are plugged in
///   B_CONTROLLER_DISCONNECTED  to the application, when it is unplugged
///   B_CONTROLLER_BUTTON_DOWN,  to the active window, when a button goes down or up
///   B_CONTROLLER_BUTTON_UP
///   B_CONTROLLER_AXIS_MOVED    to the active window, when a stick or trigger moves
///
/// The window's MessageReceived() gets them on its thread, with the window locked. While
/// its thread is busy, an axis message still waiting in its queue is replaced by the
/// newer one of the same axis, so a window receives the latest position, never a
/// backlog. When the window stops receiving the keyboard (deactivated, minimized,
/// hidden, closed, the host's window losing the focus) it gets a B_CONTROLLER_BUTTON_UP
/// for each button whose press it got and a B_CONTROLLER_AXIS_MOVED to 0 for each axis
/// it was last told was away from 0, marked with B_SYNTHETIC_INPUT_FIELD (InputDefs.h);
/// the window active next hears of a control only once it changes again.
/// BGameController's state is the controller's own, whichever window is active.
///
/// Fields (int32 unless said otherwise):
///
/// \verbatim
///   every message   "when"        int64   system_time() when the change was reported
///                   "controller"  the controller's id (BGameController::ID())
///   B_CONTROLLER_CONNECTED
///                   "rumble"      bool    whether it can rumble; the name and the
///                                 rest come from BGameController(id)
///   B_CONTROLLER_BUTTON_DOWN, B_CONTROLLER_BUTTON_UP
///                   "button"      the button (B_CONTROLLER_BUTTON_...)
///                   "buttons"     the buttons down after the change, one bit each
///                                 (1 << B_CONTROLLER_BUTTON_...); in a release the
///                                 platform makes, those the window is still told of
///   B_CONTROLLER_AXIS_MOVED
///                   "axis"        the axis (B_CONTROLLER_AXIS_...)
///                   "value"       float   -1 to 1 for a stick (right and down are
///                                 positive), 0 to 1 for a trigger
/// \endverbatim
///
/// Ids are positive and never reused while the process lives: a controller plugged in
/// again gets a new one, and a stale id fails cleanly.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

/// The controllers' message codes.
enum : uint32 {
  B_CONTROLLER_CONNECTED = 0x5F474343,     ///< '_GCC': a controller was plugged in
  B_CONTROLLER_DISCONNECTED = 0x5F474344,  ///< '_GCD': a controller was unplugged
  B_CONTROLLER_BUTTON_DOWN = 0x5F474244,   ///< '_GBD': a button went down
  B_CONTROLLER_BUTTON_UP = 0x5F474255,     ///< '_GBU': a button went up
  B_CONTROLLER_AXIS_MOVED = 0x5F47414D,    ///< '_GAM': a stick or trigger moved
};

/// The buttons of the common layout, in "button"; each is a bit (1 << button) in
/// "buttons" and game_controller_state::buttons.
enum : int32 {
  B_CONTROLLER_BUTTON_A = 0,          ///< the bottom face button
  B_CONTROLLER_BUTTON_B,              ///< the right face button
  B_CONTROLLER_BUTTON_X,              ///< the left face button
  B_CONTROLLER_BUTTON_Y,              ///< the top face button
  B_CONTROLLER_BUTTON_BACK,           ///< Back (Select, Share)
  B_CONTROLLER_BUTTON_GUIDE,          ///< the Guide (Home) button
  B_CONTROLLER_BUTTON_START,          ///< Start (Options)
  B_CONTROLLER_BUTTON_LEFT_STICK,     ///< the left stick, clicked
  B_CONTROLLER_BUTTON_RIGHT_STICK,    ///< the right stick, clicked
  B_CONTROLLER_BUTTON_LEFT_SHOULDER,  ///< the left shoulder button
  B_CONTROLLER_BUTTON_RIGHT_SHOULDER, ///< the right shoulder button
  B_CONTROLLER_BUTTON_DPAD_UP,        ///< the pad, up
  B_CONTROLLER_BUTTON_DPAD_DOWN,      ///< the pad, down
  B_CONTROLLER_BUTTON_DPAD_LEFT,      ///< the pad, left
  B_CONTROLLER_BUTTON_DPAD_RIGHT,     ///< the pad, right
  B_CONTROLLER_BUTTON_COUNT,          ///< how many buttons there are
};

/// The axes of the common layout, in "axis".
enum : int32 {
  B_CONTROLLER_AXIS_LEFT_X = 0,      ///< the left stick, -1 left to 1 right
  B_CONTROLLER_AXIS_LEFT_Y,          ///< the left stick, -1 up to 1 down
  B_CONTROLLER_AXIS_RIGHT_X,         ///< the right stick, -1 left to 1 right
  B_CONTROLLER_AXIS_RIGHT_Y,         ///< the right stick, -1 up to 1 down
  B_CONTROLLER_AXIS_LEFT_TRIGGER,    ///< the left trigger, 0 released to 1 pulled
  B_CONTROLLER_AXIS_RIGHT_TRIGGER,   ///< the right trigger, 0 released to 1 pulled
  B_CONTROLLER_AXIS_COUNT,           ///< how many axes there are
};

/// A controller's buttons and axes at one moment.
struct game_controller_state {
  uint32 buttons = 0;   ///< one bit (1 << B_CONTROLLER_BUTTON_...) per button down
  float axes[B_CONTROLLER_AXIS_COUNT] = {};   ///< each axis's value, as in "value"
};

/// A handle on one controller, by its id. Every call may be made from any thread; the
/// handle stays safe to use after the controller is unplugged (its calls then fail or
/// report it disconnected).
class BGameController {
public:
  /// The ids of the controllers plugged in now, in the order they were plugged in. Any
  /// thread.
  static std::vector<int32> ControllerIDs();

  /// A handle on the controller `id`. InitCheck() says B_BAD_VALUE for an id that never
  /// was a controller's. Any thread.
  explicit BGameController(int32 id);
  ~BGameController();   ///< only the handle goes; the controller stays

  /// B_OK, or B_BAD_VALUE for an id no controller ever had. Any thread.
  status_t InitCheck() const;
  int32 ID() const;            ///< the id it was made with; any thread
  /// The controller's name as the device gives it ("" for an unknown id). Any thread.
  const char* Name() const;
  /// Whether the controller is still plugged in. Any thread.
  bool IsConnected() const;
  /// The buttons and axes now, as the device last reported them (which may be ahead of
  /// the messages the active window's thread has handled). B_NOT_ALLOWED, with a state
  /// at rest, once it is unplugged; B_BAD_VALUE for NULL or an unknown id. Any thread.
  status_t GetState(game_controller_state* state) const;
  /// Whether `button` (B_CONTROLLER_BUTTON_...) is down now; false for any other value
  /// and once unplugged. Any thread.
  bool IsButtonDown(int32 button) const;
  /// The value of `axis` (B_CONTROLLER_AXIS_...) now; 0 for any other value and once
  /// unplugged. Any thread.
  float AxisValue(int32 axis) const;
  /// Whether the controller can rumble. Any thread.
  bool CanRumble() const;
  /// Makes the controller rumble for `duration` microseconds, its low-frequency motor
  /// at `low` and its high-frequency one at `high` (each 0 to 1), replacing a rumble in
  /// progress; both 0 stop it. B_UNSUPPORTED for a controller that cannot rumble,
  /// B_NOT_ALLOWED once unplugged, B_BAD_VALUE for intensities outside 0 to 1 or a
  /// negative duration, B_ERROR when the device refused. Any thread.
  status_t Rumble(float low, float high, bigtime_t duration);

private:
  int32 fID;
  status_t fInitStatus;
  std::string fName;
};
