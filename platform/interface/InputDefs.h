/// \file
/// The user's keyboard and mouse: the messages the display server posts to windows, their
/// fields, and the codes in them.
///
/// The server posts each event to one window, stamped with system_time() when the host
/// (or display_control) reported it. The window's DispatchMessage() calls a hook on the
/// window's thread, with the window locked; CurrentMessage() is the message, for fields
/// the hook's parameters do not carry:
///
///   keys       to the active window: its focus view (BView::MakeFocus), else the window.
///              A key's repeats and its release go to the window that got its press, and
///              only while it still receives the keyboard.
///   mouse      to the view under the pointer, else the window; positions are whole
///              pixels of the window's content area (also when the host window is scaled),
///              given to the hook in the receiving view's coordinates. A view (or window)
///              that got a button press gets every mouse message until all buttons are up,
///              also while the pointer is outside it. On FrmWindowScreen the positions
///              are the frame's pixels: (0, 0) is the frame's top left pixel wherever the
///              frame is centred in the screen, and the pointer in the margin around a
///              frame smaller than the screen gives positions outside the frame.
///
/// A view's default hook passes the event to its parent view, the top view to its window
/// (positions converted), so a window subclass sees what its views leave alone. A move
/// reaches each receiver once, with the receiver's own transit: the pointer is inside a
/// view while the view under it is that view or one of its children, and inside the
/// window while it is over the content area, so a window's hook sees B_EXITED_VIEW only
/// when the pointer left the window, not when it went from one view to another.
///
/// Moves and wheel turns are merged while a window's queue is busy: a B_MOUSE_MOVED still
/// waiting for the window's thread, with nothing but wheel turns after it, and a
/// B_MOUSE_WHEEL_CHANGED waiting with nothing but moves after it, are each added into the
/// newer one of their kind (their deltas summed), so a flood of motion never grows the
/// queue and no motion is lost; the moves before a press, a release or a key stay.
///
/// Input to a hidden, minimized or closing window is dropped, and no transit tells it the
/// pointer went. A window that stops receiving the keyboard (it is deactivated, minimized,
/// hidden or closed, or the host's window loses the focus) gets instead a B_KEY_UP for each
/// key whose press it got and not yet the release (then B_MODIFIERS_CHANGED, the modifier
/// keys released, the locks kept); one that stops receiving the mouse (minimized, hidden,
/// closed, on another workspace, under the exclusive screen, the host's focus lost) gets
/// a B_MOUSE_UP for each button of the press it holds, lowest first, which ends the press,
/// and the next move over it after it is back reports B_ENTERED_VIEW. These releases carry
/// the field B_SYNTHETIC_INPUT_FIELD (bool, true); the user's own never do. A closing
/// window gets them on its thread before it is deleted (BWindow::LoopEnded()).
///
/// Messages and their fields (int32 unless said otherwise):
///
/// \verbatim
///   B_KEY_DOWN, B_KEY_UP     hooks KeyDown(bytes, numBytes), KeyUp(bytes, numBytes)
///     "when"        int64   system_time() of the host's report
///     "key"         the key's code (B_KEY_...); B_KEY_UNKNOWN for a key the platform
///                   does not know, and for text typed through an input method
///     "modifiers"   the modifier keys and locks down at the time (B_SHIFT_KEY...)
///     "bytes"       string  the character typed, as UTF-8 (1 to 4 bytes), or "" for a
///                   key that types nothing (modifiers, function keys give
///                   B_FUNCTION_KEY); an unknown key gives ""
///     "repeat"      0 for a press, 1, 2, ... for the host's automatic repeats of a held
///                   key (B_KEY_DOWN only)
///   B_MODIFIERS_CHANGED      hook ModifiersChanged(modifiers)
///     "when"        int64
///     "modifiers"   the new state
///     "old_modifiers" the state before
///   B_MOUSE_DOWN, B_MOUSE_UP hooks MouseDown(where), MouseUp(where)
///     "when"        int64
///     "where"       BPoint  the pointer in the window's content coordinates (the
///                   frame's pixels on FrmWindowScreen)
///     "buttons"     the buttons down after the event (B_PRIMARY_MOUSE_BUTTON...)
///     "clicks"      1 for a single click, 2 for a double click, ... (B_MOUSE_DOWN only):
///                   presses of the same button within B_DOUBLE_CLICK_TIME and 4 pixels
///     "modifiers"
///   B_MOUSE_MOVED            hook MouseMoved(where, transit)
///     "when"        int64
///     "where"       BPoint  as above; while the pointer is locked, where it is held
///     "buttons"
///     "modifiers"
///     "delta_x"     float   the mouse's motion since the move before, in device pixels
///     "delta_y"     float   (right and down are positive): while the pointer is
///                           locked (BWindow::LockPointer()) the motion alone, unbounded;
///                           otherwise how far the pointer moved, kept on the screen; 0
///                           for a warp (BWindow::WarpPointer()). A move merged into a
///                           newer one adds its motion to it.
///   B_MOUSE_WHEEL_CHANGED    hook MouseWheelChanged(delta_x, delta_y)
///     "when"        int64
///     "where"       BPoint  the pointer, as above
///     "delta_x"     float   steps to the right (negative: to the left)
///     "delta_y"     float   steps towards the user (negative: away; a wheel turned
///                           "up" gives -1)
///     "modifiers"
///   the platform's releases (B_KEY_UP, B_MODIFIERS_CHANGED, B_MOUSE_UP, as above) also
///     "framekit:synthetic"  bool  true (B_SYNTHETIC_INPUT_FIELD); absent from the
///                           user's input. "when" is when the window stopped receiving
///                           input, "where" the pointer's last position it was told of
/// \endverbatim
#pragma once

#include <AppDefs.h>
#include <SupportDefs.h>

/// The transit a MouseMoved hook is given: where the pointer went relative to the
/// receiving view (or window).
enum : uint32 {
  B_ENTERED_VIEW = 0,  ///< it came inside
  B_INSIDE_VIEW = 1,   ///< it moved inside
  B_EXITED_VIEW = 2,   ///< it went outside
  B_OUTSIDE_VIEW = 3,  ///< it moved outside (a view holding a button press)
};

/// The name of the bool field, true, that marks the releases the platform makes itself
/// when a window stops receiving input: `bool synthetic = false;
/// message->FindBool(B_SYNTHETIC_INPUT_FIELD, &synthetic);`
inline constexpr const char B_SYNTHETIC_INPUT_FIELD[] = "framekit:synthetic";

/// The keyboard as one window's messages told it (BWindow::GetKeyboardState()).
struct keyboard_state {
  uint32 modifiers = 0;   ///< the modifier keys and locks, as in "modifiers"
  /// Bit (key & 7) of byte (key >> 3) is set while the key with code `key` (B_KEY_...)
  /// is down.
  uint8 keys[32] = {};
  /// Whether the key with code `key` (B_KEY_...) is down; false for any other value.
  bool IsKeyDown(int32 key) const {
    return key >= 0 && key < 256 && (keys[key >> 3] >> (key & 7)) & 1;
  }
};

/// Mouse buttons, in "buttons".
enum : uint32 {
  B_PRIMARY_MOUSE_BUTTON = 0x01,    ///< the left button
  B_SECONDARY_MOUSE_BUTTON = 0x02,  ///< the right button
  B_TERTIARY_MOUSE_BUTTON = 0x04,   ///< the middle button
};

/// Presses of one button closer together than this (microseconds) count as one click
/// sequence ("clicks" 2, 3, ...).
inline constexpr bigtime_t B_DOUBLE_CLICK_TIME = 500000;

/// Modifier keys and locks, in "modifiers". A side's bit comes with the general one.
enum : uint32 {
  B_SHIFT_KEY = 0x00000001,          ///< a Shift key
  B_COMMAND_KEY = 0x00000002,        ///< the host's Alt keys
  B_CONTROL_KEY = 0x00000004,        ///< a Control key
  B_CAPS_LOCK = 0x00000008,          ///< Caps Lock is on
  B_SCROLL_LOCK = 0x00000010,        ///< Scroll Lock is on
  B_NUM_LOCK = 0x00000020,           ///< Num Lock is on
  B_OPTION_KEY = 0x00000040,         ///< the host's logo (Super) keys
  B_MENU_KEY = 0x00000080,           ///< the Menu key
  B_LEFT_SHIFT_KEY = 0x00000100,     ///< the left Shift key
  B_RIGHT_SHIFT_KEY = 0x00000200,    ///< the right Shift key
  B_LEFT_COMMAND_KEY = 0x00000400,   ///< the left command (Alt) key
  B_RIGHT_COMMAND_KEY = 0x00000800,  ///< the right command (Alt) key
  B_LEFT_CONTROL_KEY = 0x00001000,   ///< the left Control key
  B_RIGHT_CONTROL_KEY = 0x00002000,  ///< the right Control key
  B_LEFT_OPTION_KEY = 0x00004000,    ///< the left option (logo) key
  B_RIGHT_OPTION_KEY = 0x00008000,   ///< the right option (logo) key
};

/// Bytes of keys that type a control character, in "bytes".
enum : uint8 {
  B_BACKSPACE = 0x08,     ///< Backspace
  B_RETURN = 0x0a,        ///< Return
  B_ENTER = 0x0a,         ///< Enter (the same byte as Return)
  B_SPACE = 0x20,         ///< the space bar
  B_TAB = 0x09,           ///< Tab
  B_ESCAPE = 0x1b,        ///< Escape
  B_LEFT_ARROW = 0x1c,    ///< the left arrow
  B_RIGHT_ARROW = 0x1d,   ///< the right arrow
  B_UP_ARROW = 0x1e,      ///< the up arrow
  B_DOWN_ARROW = 0x1f,    ///< the down arrow
  B_INSERT = 0x05,        ///< Insert
  B_DELETE = 0x7f,        ///< Delete (forward)
  B_HOME = 0x01,          ///< Home
  B_END = 0x04,           ///< End
  B_PAGE_UP = 0x0b,       ///< Page Up
  B_PAGE_DOWN = 0x0c,     ///< Page Down
  B_FUNCTION_KEY = 0x10,  ///< F1-F15, Print, Scroll Lock, Pause: "key" says which
};

/// Key codes, in "key": one per key of a full keyboard, named after what the key types
/// on a US layout, numbered row by row from the top left.
enum : int32 {
  B_KEY_UNKNOWN = 0,              ///< a key the platform does not know
  B_KEY_ESCAPE = 0x01,            ///< Escape
  B_KEY_F1 = 0x02,                ///< function key F1
  B_KEY_F2,                       ///< function key F2
  B_KEY_F3,                       ///< function key F3
  B_KEY_F4,                       ///< function key F4
  B_KEY_F5,                       ///< function key F5
  B_KEY_F6,                       ///< function key F6
  B_KEY_F7,                       ///< function key F7
  B_KEY_F8,                       ///< function key F8
  B_KEY_F9,                       ///< function key F9
  B_KEY_F10,                      ///< function key F10
  B_KEY_F11,                      ///< function key F11
  B_KEY_F12,                      ///< function key F12
  B_KEY_PRINT = 0x0e,             ///< Print Screen
  B_KEY_SCROLL_LOCK,              ///< Scroll Lock
  B_KEY_PAUSE,                    ///< Pause
  B_KEY_GRAVE = 0x11,             ///< the grave accent and tilde
  B_KEY_1 = 0x12,                 ///< `1` and `!`
  B_KEY_2,                        ///< `2` and `@`
  B_KEY_3,                        ///< `3` and `#`
  B_KEY_4,                        ///< `4` and `$`
  B_KEY_5,                        ///< `5` and `%`
  B_KEY_6,                        ///< `6` and `^`
  B_KEY_7,                        ///< `7` and `&`
  B_KEY_8,                        ///< `8` and `*`
  B_KEY_9,                        ///< `9` and `(`
  B_KEY_0,                        ///< `0` and `)`
  B_KEY_MINUS = 0x1c,             ///< `-` and `_`
  B_KEY_EQUALS,                   ///< `=` and `+`
  B_KEY_BACKSPACE,                ///< Backspace
  B_KEY_INSERT = 0x1f,            ///< Insert
  B_KEY_HOME,                     ///< Home
  B_KEY_PAGE_UP,                  ///< Page Up
  B_KEY_NUM_LOCK = 0x22,          ///< Num Lock
  B_KEY_PAD_DIVIDE,               ///< keypad `/`
  B_KEY_PAD_MULTIPLY,             ///< keypad `*`
  B_KEY_PAD_MINUS,                ///< keypad `-`
  B_KEY_TAB = 0x26,               ///< Tab
  B_KEY_Q = 0x27,                 ///< Q
  B_KEY_W,                        ///< W
  B_KEY_E,                        ///< E
  B_KEY_R,                        ///< R
  B_KEY_T,                        ///< T
  B_KEY_Y,                        ///< Y
  B_KEY_U,                        ///< U
  B_KEY_I,                        ///< I
  B_KEY_O,                        ///< O
  B_KEY_P,                        ///< P
  B_KEY_LEFT_BRACKET = 0x31,      ///< `[` and `{`
  B_KEY_RIGHT_BRACKET,            ///< `]` and `}`
  B_KEY_BACKSLASH,                ///< backslash and `|`
  B_KEY_DELETE = 0x34,            ///< Delete (forward)
  B_KEY_END,                      ///< End
  B_KEY_PAGE_DOWN,                ///< Page Down
  B_KEY_PAD_7 = 0x37,             ///< keypad `7`
  B_KEY_PAD_8,                    ///< keypad `8`
  B_KEY_PAD_9,                    ///< keypad `9`
  B_KEY_PAD_PLUS,                 ///< keypad `+`
  B_KEY_CAPS_LOCK = 0x3b,         ///< Caps Lock
  B_KEY_A = 0x3c,                 ///< A
  B_KEY_S,                        ///< S
  B_KEY_D,                        ///< D
  B_KEY_F,                        ///< F
  B_KEY_G,                        ///< G
  B_KEY_H,                        ///< H
  B_KEY_J,                        ///< J
  B_KEY_K,                        ///< K
  B_KEY_L,                        ///< L
  B_KEY_SEMICOLON = 0x45,         ///< `;` and `:`
  B_KEY_APOSTROPHE,               ///< `'` and `"`
  B_KEY_RETURN,                   ///< Return
  B_KEY_PAD_4 = 0x48,             ///< keypad `4`
  B_KEY_PAD_5,                    ///< keypad `5`
  B_KEY_PAD_6,                    ///< keypad `6`
  B_KEY_LEFT_SHIFT = 0x4b,        ///< the left Shift
  B_KEY_Z = 0x4c,                 ///< Z
  B_KEY_X,                        ///< X
  B_KEY_C,                        ///< C
  B_KEY_V,                        ///< V
  B_KEY_B,                        ///< B
  B_KEY_N,                        ///< N
  B_KEY_M,                        ///< M
  B_KEY_COMMA = 0x53,             ///< `,` and `<`
  B_KEY_PERIOD,                   ///< `.` and `>`
  B_KEY_SLASH,                    ///< `/` and `?`
  B_KEY_RIGHT_SHIFT,              ///< the right Shift
  B_KEY_UP_ARROW = 0x57,          ///< the up arrow
  B_KEY_PAD_1 = 0x58,             ///< keypad `1`
  B_KEY_PAD_2,                    ///< keypad `2`
  B_KEY_PAD_3,                    ///< keypad `3`
  B_KEY_PAD_ENTER,                ///< keypad Enter
  B_KEY_LEFT_CONTROL = 0x5c,      ///< the left Control
  B_KEY_LEFT_ALT,                 ///< the left Alt
  B_KEY_SPACE,                    ///< the space bar
  B_KEY_RIGHT_ALT,                ///< the right Alt
  B_KEY_RIGHT_CONTROL,            ///< the right Control
  B_KEY_LEFT_ARROW = 0x61,        ///< the left arrow
  B_KEY_DOWN_ARROW,               ///< the down arrow
  B_KEY_RIGHT_ARROW,              ///< the right arrow
  B_KEY_PAD_0 = 0x64,             ///< keypad `0`
  B_KEY_PAD_PERIOD,               ///< keypad `.` (Delete)
  B_KEY_LEFT_LOGO = 0x66,         ///< the left logo (Super) key
  B_KEY_RIGHT_LOGO,               ///< the right logo (Super) key
  B_KEY_MENU,                     ///< the Menu key
  B_KEY_NON_US_BACKSLASH = 0x69,  ///< the extra key left of Z on some layouts
  B_KEY_PAD_EQUALS = 0x6a,        ///< keypad `=`
  B_KEY_F13 = 0x6b,               ///< function key F13
  B_KEY_F14,                      ///< function key F14
  B_KEY_F15,                      ///< function key F15
  B_KEY_LAST = B_KEY_F15,         ///< the highest key code
};
