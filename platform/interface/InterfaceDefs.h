// Interface kit constants: system colours, alignment, view and window flags.
#pragma once

#include <GraphicsDefs.h>

typedef enum {
  B_PANEL_BACKGROUND_COLOR = 1,
  B_MENU_BACKGROUND_COLOR = 2,
  B_WINDOW_TAB_COLOR = 3,
  B_KEYBOARD_NAVIGATION_COLOR = 4,
  B_DESKTOP_COLOR = 5,
  B_MENU_SELECTION_BACKGROUND_COLOR = 6,
  B_MENU_ITEM_TEXT_COLOR = 7,
  B_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
  B_PANEL_TEXT_COLOR = 10,
  B_WINDOW_TAB_TEXT_COLOR = 22,
} color_which;

rgb_color ui_color(color_which which);
// Lightens (tint < 1) or darkens (tint > 1) a colour; 1.0 leaves it unchanged, 0.0 is
// white, 2.0 is black.
rgb_color tint_color(rgb_color color, float tint);

inline constexpr float B_LIGHTEN_MAX_TINT = 0.0f;
inline constexpr float B_LIGHTEN_2_TINT = 0.385f;
inline constexpr float B_LIGHTEN_1_TINT = 0.590f;
inline constexpr float B_NO_TINT = 1.0f;
inline constexpr float B_DARKEN_1_TINT = 1.147f;
inline constexpr float B_DARKEN_2_TINT = 1.295f;
inline constexpr float B_DARKEN_3_TINT = 1.407f;
inline constexpr float B_DARKEN_4_TINT = 1.555f;
inline constexpr float B_DARKEN_MAX_TINT = 2.0f;

// A 32-bit enumeration with a fixed type: a client may hand over any 32-bit value,
// and the receiver decides what to make of one outside the list.
typedef enum : int32 {
  B_ALIGN_LEFT = 0,
  B_ALIGN_RIGHT = 1,
  B_ALIGN_CENTER = 2,
} alignment;

// View resizing modes: how a view follows its parent's resizing.
enum : uint32 {
  B_FOLLOW_NONE = 0,
  B_FOLLOW_LEFT = 0x0001,
  B_FOLLOW_RIGHT = 0x0002,
  B_FOLLOW_LEFT_RIGHT = 0x0003,
  B_FOLLOW_H_CENTER = 0x0004,
  B_FOLLOW_TOP = 0x0010,
  B_FOLLOW_BOTTOM = 0x0020,
  B_FOLLOW_TOP_BOTTOM = 0x0030,
  B_FOLLOW_V_CENTER = 0x0040,
  B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
  B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
  B_FULL_UPDATE_ON_RESIZE = 0x80000000u,
  B_WILL_DRAW = 0x20000000u,
  B_PULSE_NEEDED = 0x10000000u,
  B_NAVIGABLE = 0x08000000u,
  B_FRAME_EVENTS = 0x04000000u,
};

typedef enum {
  B_UNTYPED_WINDOW = 0,
  B_TITLED_WINDOW = 1,
  B_MODAL_WINDOW = 3,
  B_DOCUMENT_WINDOW = 11,
  B_BORDERED_WINDOW = 20,
  B_FLOATING_WINDOW = 21,
} window_type;

// Window flags.
enum : uint32 {
  B_NOT_MOVABLE = 0x00000001,
  B_NOT_CLOSABLE = 0x00000020,
  B_NOT_ZOOMABLE = 0x00000040,
  B_NOT_MINIMIZABLE = 0x00004000,
  B_NOT_RESIZABLE = 0x00000002,
  B_NOT_H_RESIZABLE = 0x00000004,
  B_NOT_V_RESIZABLE = 0x00000008,
  B_AVOID_FRONT = 0x00000080,
  B_AVOID_FOCUS = 0x00002000,
  B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
  B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

enum : uint32 {
  B_CURRENT_WORKSPACE = 0,
  B_ALL_WORKSPACES = 0xffffffffu,
};

typedef struct {
  int32 id;
} screen_id;

inline constexpr screen_id B_MAIN_SCREEN_ID = {0};
