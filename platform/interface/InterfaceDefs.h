/// \file
/// Interface kit constants: system colours, alignment, view and window flags. Plain
/// values and pure functions, usable from any thread.
#pragma once

#include <GraphicsDefs.h>

/// The system colours ui_color() knows.
typedef enum {
  B_PANEL_BACKGROUND_COLOR = 1,           ///< the background of panels and views
  B_MENU_BACKGROUND_COLOR = 2,            ///< the background of menus
  B_WINDOW_TAB_COLOR = 3,                 ///< the active window's tab
  B_KEYBOARD_NAVIGATION_COLOR = 4,        ///< the mark of the keyboard focus
  B_DESKTOP_COLOR = 5,                    ///< the desktop behind the windows
  B_MENU_SELECTION_BACKGROUND_COLOR = 6,  ///< the background of a selected menu item
  B_MENU_ITEM_TEXT_COLOR = 7,             ///< the text of menu items
  B_MENU_SELECTED_ITEM_TEXT_COLOR = 8,    ///< the text of a selected menu item
  B_PANEL_TEXT_COLOR = 10,                ///< the text on panels
  B_WINDOW_TAB_TEXT_COLOR = 22,           ///< the title in a window's tab
} color_which;

/// The system colour `which` (opaque black for one it does not know).
rgb_color ui_color(color_which which);
/// Lightens (tint < 1) or darkens (tint > 1) a colour; 1.0 leaves it unchanged, 0.0 is
/// white, 2.0 is black. Alpha is kept.
rgb_color tint_color(rgb_color color, float tint);

inline constexpr float B_LIGHTEN_MAX_TINT = 0.0f;  ///< tint_color() tint: white
inline constexpr float B_LIGHTEN_2_TINT = 0.385f;  ///< tint_color() tint: much lighter
inline constexpr float B_LIGHTEN_1_TINT = 0.590f;  ///< tint_color() tint: lighter
inline constexpr float B_NO_TINT = 1.0f;           ///< tint_color() tint: unchanged
inline constexpr float B_DARKEN_1_TINT = 1.147f;   ///< tint_color() tint: darker
inline constexpr float B_DARKEN_2_TINT = 1.295f;   ///< tint_color() tint: much darker
inline constexpr float B_DARKEN_3_TINT = 1.407f;   ///< tint_color() tint: darker still
inline constexpr float B_DARKEN_4_TINT = 1.555f;   ///< tint_color() tint: nearly black
inline constexpr float B_DARKEN_MAX_TINT = 2.0f;   ///< tint_color() tint: black

/// How text lines up in its box. A 32-bit enumeration with a fixed type: a client may
/// hand over any 32-bit value, and the receiver decides what to make of one outside the
/// list.
typedef enum : int32 {
  B_ALIGN_LEFT = 0,    ///< flush with the left edge
  B_ALIGN_RIGHT = 1,   ///< flush with the right edge
  B_ALIGN_CENTER = 2,  ///< centred
} alignment;

/// View resizing modes: how a view follows its parent's resizing (one horizontal and
/// one vertical choice).
enum : uint32 {
  B_FOLLOW_NONE = 0,             ///< keeps its place relative to the top left corner
  B_FOLLOW_LEFT = 0x0001,        ///< keeps its distance from the left edge
  B_FOLLOW_RIGHT = 0x0002,       ///< keeps its distance from the right edge
  B_FOLLOW_LEFT_RIGHT = 0x0003,  ///< keeps both distances: grows with the width
  B_FOLLOW_H_CENTER = 0x0004,    ///< stays centred horizontally (moves by half the growth)
  B_FOLLOW_TOP = 0x0010,         ///< keeps its distance from the top edge
  B_FOLLOW_BOTTOM = 0x0020,      ///< keeps its distance from the bottom edge
  B_FOLLOW_TOP_BOTTOM = 0x0030,  ///< keeps both distances: grows with the height
  B_FOLLOW_V_CENTER = 0x0040,    ///< stays centred vertically (moves by half the growth)
  /// grows with the parent both ways
  B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
  B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,  ///< the same as B_FOLLOW_ALL_SIDES
};

/// View flags, given to the BView constructor. Only B_WILL_DRAW and B_FRAME_EVENTS are
/// acted on here; the others are kept (BView::Flags()) for the view's own use.
enum : uint32 {
  B_FULL_UPDATE_ON_RESIZE = 0x80000000u,  ///< redraw the whole view when it is resized
  B_WILL_DRAW = 0x20000000u,              ///< Draw() is called for the view's updates
  B_PULSE_NEEDED = 0x10000000u,           ///< the view wants periodic pulses
  B_NAVIGABLE = 0x08000000u,              ///< the view can take the focus by navigation
  B_FRAME_EVENTS = 0x04000000u,           ///< call FrameMoved() and FrameResized()
};

/// The kinds of window, given to the BWindow constructor.
typedef enum {
  B_UNTYPED_WINDOW = 0,    ///< no border and no tab
  B_TITLED_WINDOW = 1,     ///< a tab with the title and a border
  B_MODAL_WINDOW = 3,      ///< a border and no tab; not modal here
  B_DOCUMENT_WINDOW = 11,  ///< drawn as a titled window
  B_BORDERED_WINDOW = 20,  ///< a border and no tab
  B_FLOATING_WINDOW = 21,  ///< drawn as a titled window; does not float here
} window_type;

/// Window flags, given to the BWindow constructor. Only B_NOT_MOVABLE and B_NOT_CLOSABLE
/// are acted on here; the others are kept (BWindow::Flags()) for the window's own use.
enum : uint32 {
  B_NOT_MOVABLE = 0x00000001,  ///< the user cannot drag it (MoveTo() still moves it)
  B_NOT_CLOSABLE = 0x00000020,  ///< the user's close does not reach it
  B_NOT_ZOOMABLE = 0x00000040,  ///< it has no zoom box
  B_NOT_MINIMIZABLE = 0x00004000,  ///< the user cannot minimize it
  B_NOT_RESIZABLE = 0x00000002,  ///< the user cannot resize it
  B_NOT_H_RESIZABLE = 0x00000004,  ///< the user cannot change its width
  B_NOT_V_RESIZABLE = 0x00000008,  ///< the user cannot change its height
  B_AVOID_FRONT = 0x00000080,  ///< it never comes to the front on its own
  B_AVOID_FOCUS = 0x00002000,  ///< it never becomes the active window
  B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,  ///< the click that activates it reaches it too
  B_QUIT_ON_WINDOW_CLOSE = 0x00100000,  ///< closing it quits the application
};

/// Workspace sets a window is shown on (a bit per workspace otherwise).
enum : uint32 {
  B_CURRENT_WORKSPACE = 0,         ///< the workspace current at creation
  B_ALL_WORKSPACES = 0xffffffffu,  ///< every workspace
};

/// Names a screen.
typedef struct {
  int32 id;   ///< the screen's number; 0 is the main screen
} screen_id;

inline constexpr screen_id B_MAIN_SCREEN_ID = {0};   ///< the main (and only) screen
