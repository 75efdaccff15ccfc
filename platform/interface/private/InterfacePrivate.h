// The private state of BWindow and BView, shared by Window.cpp and View.cpp.
#pragma once

#include <Font.h>
#include <FrameListener.h>
#include <GraphicsDefs.h>
#include <InputDefs.h>
#include <Rect.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/region.h"
#include "server/private/Server.h"

namespace fk::interface {

// Internal messages from the server to a window's thread.
inline constexpr uint32 kUpdateMessage = 0x5f666b55;   // '_fkU': the pending update grew
inline constexpr uint32 kStateMessage = 0x5f666b53;    // '_fkS': "active", "minimized"

// Whole pixels of a float coordinate, rounded to nearest; NaN and huge values are
// pinned far off any screen so that arithmetic on them cannot overflow.
inline int32 pixel_of(float value) {
  if (!(value == value)) return INT32_MIN / 4;
  double rounded = std::floor(static_cast<double>(value) + 0.5);
  if (rounded < INT32_MIN / 4) return INT32_MIN / 4;
  if (rounded > INT32_MAX / 4) return INT32_MAX / 4;
  return static_cast<int32>(rounded);
}

inline clipping_rect pixels_of(BRect rect) {
  return clipping_rect{pixel_of(rect.left), pixel_of(rect.top), pixel_of(rect.right),
                       pixel_of(rect.bottom)};
}

inline clipping_rect intersect(clipping_rect a, clipping_rect b) {
  return clipping_rect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                       a.right < b.right ? a.right : b.right,
                       a.bottom < b.bottom ? a.bottom : b.bottom};
}

inline BRect shifted(BRect rect, BPoint by) { return rect.OffsetByCopy(by.x, by.y); }

inline bool is_empty(clipping_rect r) { return r.left > r.right || r.top > r.bottom; }

// A copy of a list of views, for a walk during which hooks may add or remove views. Up
// to kInline views it is kept in place, so that an update pass allocates nothing.
class ViewSnapshot {
public:
  explicit ViewSnapshot(const std::vector<BView*>& views) : fCount(views.size()) {
    if (fCount <= kInline) {
      std::copy(views.begin(), views.end(), fInline);
    } else {
      fHeap = views;
    }
  }
  BView* const* begin() const { return fCount <= kInline ? fInline : fHeap.data(); }
  BView* const* end() const { return begin() + fCount; }

private:
  static constexpr size_t kInline = 16;
  size_t fCount;
  BView* fInline[kInline];
  std::vector<BView*> fHeap;
};

}  // namespace fk::interface

namespace fk::interface {

// The presentation feedback a window keeps for its framework (FrameFeedback.cpp): the
// times of the frames closed and not yet presented, and the listener. The client's
// thread writes the close side, the presenting thread the other; a frame's close is
// ordered before its presentation by the notification between them.
struct FrameFeedback {
  // Frames closed and not yet presented whose times are kept: more than any ring holds
  // in practice (a frame further behind reports its times as 0).
  static constexpr int32 kKept = 256;
  struct Times {
    std::atomic<int64> sequence{-1};
    std::atomic<bigtime_t> opened{0};
    std::atomic<bigtime_t> closed{0};
  };
  Times kept[kKept];
  // Each side writes its own cache line, so that neither slows the other down.
  alignas(64) std::atomic<BFrameListener*> listener{nullptr};
  std::atomic<bool> closing{false};                // DropFramesNotShown() was called
  alignas(64) std::atomic<bigtime_t> opening{0};   // the last frame_open, client's thread
  std::atomic<int64> closes{0};                    // frames closed, client's thread
  alignas(64) std::atomic<int64> completions{0};   // fates reported, presenting thread
  std::atomic<int32> calls{0};                     // calls of the listener in progress
};

// A window's side of the user's input (WindowInput.cpp), on the window's thread. A mouse
// target is a view, or the window for NULL.
struct WindowInput {
  BView* focus = nullptr;

  // What the mouse hooks were told of the pointer: it is inside these views (deepest
  // first, each inside the one after it) and, with `in_window`, inside the window.
  std::vector<BView*> pointer_inside;
  bool in_window = false;
  BPoint where;                   // where it was last, window coordinates
  BView* pressed = nullptr;       // the target of the button press, while `pressing`
  bool pressing = false;
  uint32 pressed_buttons = 0;     // the buttons down, as the press's last message said

  // The keys the hooks got the press of and not yet the release, what each typed, and
  // the modifiers the latest message carried.
  std::bitset<B_KEY_LAST + 1> keys_down;
  char key_bytes[B_KEY_LAST + 1][5] = {};
  uint32 modifiers = 0;

  // The game controls the window was told are away from rest: per controller, the
  // buttons down and the axes not at 0 (a bit each).
  struct HeldControls {
    int32 controller = 0;
    uint32 buttons = 0;
    uint32 axes = 0;
  };
  std::vector<HeldControls> controls;

  // The content pixel the mouse messages' positions count from (BWindow::SetMouseOrigin).
  BPoint mouse_origin;

  // The move whose hooks are running: where the pointer was and is. A view's default
  // hook passes the move to its parent with the parent's own transit, or not at all
  // while the old target's exit is passed up to a parent still holding the pointer
  // (the entry will reach it).
  struct Move {
    std::vector<BView*> before;
    bool before_in_window = false;
    std::vector<BView*> after;
    bool after_in_window = false;
    bool exiting = false;
  };
  Move move;
  bool moving = false;
};

}  // namespace fk::interface

struct BWindow::State {
  fk::server::WindowRecord* record = nullptr;
  fk::interface::FrameFeedback frames;
  std::string title;
  window_type type = B_TITLED_WINDOW;
  uint32 flags = 0;
  uint32 workspaces = 0;
  std::vector<BView*> children;   // window thread (or the window locked)
  BRect view_bounds;              // the content size the views were laid out for

  std::mutex show_mutex;          // hide_level, ran
  int32 hide_level = 1;           // hidden while > 0
  bool ran = false;

  std::mutex update_mutex;        // dirty, update_posted
  fk::gfx::Region dirty;          // pending update, window coordinates
  bool update_posted = false;

  // The server's state as the window's thread has applied it.
  bool thread_active = false;
  bool thread_minimized = false;

  // While Draw calls run: the region being updated (window coordinates).
  const fk::gfx::Region* update_region = nullptr;
  // The region an update pass takes the pending update into; kept from pass to pass so
  // that its storage is reused (window thread, or the window locked).
  fk::gfx::Region updating;

  fk::interface::WindowInput input;   // window's thread (or the window locked)
  // The keyboard as the window's messages told it, for any thread: written on the
  // window's thread as each message is dispatched.
  mutable std::mutex keyboard_mutex;
  keyboard_state keyboard;

  // Adds an area (window coordinates) to the pending update and posts the update
  // message if none is pending.
  void invalidate(const fk::gfx::Region& area, BWindow* window);
  void invalidate(clipping_rect area, BWindow* window);

private:
  template <typename Area>
  void add_to_update(const Area& area, BWindow* window);
};

struct BView::State {
  BRect frame;                    // in the parent's coordinates
  uint32 resizing_mode = 0;
  uint32 flags = 0;
  rgb_color view_color = {255, 255, 255, 255};
  rgb_color high_color = {0, 0, 0, 255};
  rgb_color low_color = {255, 255, 255, 255};
  BFont font;
  BPoint pen;
  BView* parent = nullptr;
  BWindow* window = nullptr;
  std::vector<BView*> children;
};
