// Requests about windows: attach and detach, show, hide, activate, minimize, move, the
// exclusive screen's frame buffer, the user's actions; and DrawAccess.
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/font_engine.h"
#include "server/private/Server.h"

namespace fk::server {
namespace {

// Titles are measured at this size in both attach and set_title, so title_width does not depend on
// which of them stored the title.
constexpr float kTabFontSize = 12.0f;

// Halving the limits leaves room for later arithmetic: two clamped values differ by at most
// 1073741823 + 1073741824 = 2147483647, which still fits an int32.
int32 clamp_to_int32(int64 value) {
  if (value < INT32_MIN / 2) return INT32_MIN / 2;
  if (value > INT32_MAX / 2) return INT32_MAX / 2;
  return static_cast<int32>(value);
}

// Whole pixels of a float coordinate; NaN and huge values are pinned far off screen.
int32 pixel_of(float value) {
  // NaN is the one value unequal to itself. It would pass both range tests below and reach the
  // integer cast, whose result would be undefined.
  if (!(value == value)) return INT32_MIN / 2;
  // Halves round upward: 10.5 gives 11 and -10.5 gives -10. The sum is done in double because
  // adding 0.5 to a float can itself round to the next whole number.
  double rounded = std::floor(static_cast<double>(value) + 0.5);
  if (rounded < INT32_MIN / 2) return INT32_MIN / 2;
  if (rounded > INT32_MAX / 2) return INT32_MAX / 2;
  return static_cast<int32>(rounded);
}

// The content area of a frame: its corner placed on the nearest pixel, its size by the
// frame size rule.
clipping_rect content_rect(BRect frame) {
  // Only the corner is rounded; the far edges are the corner plus a truncated extent, so the size
  // does not vary with the fractional position. A frame from 10.5 to 110.5 gets left 11 and right
  // 11 + 100 = 111.
  int32 left = pixel_of(frame.left);
  int32 top = pixel_of(frame.top);
  return clipping_rect{left, top,
                       clamp_to_int32(int64(left) + pixel_extent(frame.right - frame.left)),
                       clamp_to_int32(int64(top) + pixel_extent(frame.bottom - frame.top))};
}

}  // namespace

// Truncates, so 99.9 gives 99. The negated test sends NaN to 0 along with zero and negative
// extents. An extent is the last pixel minus the first, so 0 still means one pixel.
int32 pixel_extent(float extent) {
  if (!(extent > 0)) return 0;
  if (extent >= float(INT32_MAX / 2)) return INT32_MAX / 2;
  return static_cast<int32>(extent);
}

// ---- DrawAccess. ----

DrawAccess::DrawAccess(WindowRecord* record, clipping_rect area, const fk::gfx::Region* update)
    : fLock(Server::instance().fMutex), fClip(Server::instance().fDrawClip) {
  Server& server = Server::instance();
  fSurface = server.desktop_surface_locked();
  fClip.MakeEmpty();
  if (!record || record->visible.IsEmpty()) return;
  if (server.fHostWindows) {
    // The window's own pixels, all of them: what covers it on the host is the host's.
    if (!record->pixels) return;
    fSurface = record->pixels->surface(&server.fPalette);
    fClip.Set(clipping_rect{0, 0, fSurface.width - 1, fSurface.height - 1});
    fClip.IntersectWith(area);
    if (update && !fClip.IsEmpty()) fClip.IntersectWith(*update);
    if (!fClip.IsEmpty()) fRecord = record;
    return;
  }
  fOriginX = record->committed_frame.left;
  fOriginY = record->committed_frame.top;
  clipping_rect on_screen{clamp_to_int32(int64(area.left) + fOriginX),
                          clamp_to_int32(int64(area.top) + fOriginY),
                          clamp_to_int32(int64(area.right) + fOriginX),
                          clamp_to_int32(int64(area.bottom) + fOriginY)};
  if (on_screen.left > on_screen.right || on_screen.top > on_screen.bottom) return;
  fClip = record->visible;
  fClip.IntersectWith(on_screen);
  if (update && !fClip.IsEmpty()) {
    fk::gfx::Region& limit = server.fDrawLimit;
    limit = *update;
    limit.OffsetBy(fOriginX, fOriginY);
    fClip.IntersectWith(limit);
  }
}

DrawAccess::~DrawAccess() {
  if (fRecord) ++fRecord->changes;
}

// ---- A window's own pixels. ----

std::shared_ptr<WindowPixels> WindowPixels::make(int32 width, int32 height, color_space space) {
  // As large as a screen mode may be: a window beyond that is not held.
  constexpr int32 kLargest = 16384;
  int32 bytes_per_pixel = fk::gfx::bytes_per_pixel(space);
  if (width <= 0 || height <= 0 || width > kLargest || height > kLargest || bytes_per_pixel <= 0)
    return nullptr;
  auto pixels = std::make_shared<WindowPixels>();
  pixels->width = width;
  pixels->height = height;
  pixels->bytes_per_row = width * bytes_per_pixel;
  pixels->space = space;
  pixels->bits.reset(new (std::nothrow) uint8[size_t(pixels->bytes_per_row) * height]());
  if (!pixels->bits) return nullptr;
  return pixels;
}

bool WindowPixels::fits(const clipping_rect& frame, color_space other) const {
  return space == other && int64(frame.right) - frame.left + 1 == width &&
         int64(frame.bottom) - frame.top + 1 == height;
}

fk::gfx::Surface WindowPixels::surface(const fk::gfx::Palette* palette) const {
  fk::gfx::Surface surface;
  surface.bits = bits.get();
  surface.bytes_per_row = bytes_per_row;
  surface.width = width;
  surface.height = height;
  surface.space = space;
  surface.palette = palette;
  return surface;
}

void Server::note_frame_shown(WindowRecord* record) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(fMutex);
  record->reports_frames = true;
  // An exclusive screen's frame is its flip, which counted as the change already.
  if (record->kind != WindowKind::kScreen) ++record->changes;
}

// ---- Window requests. ----

WindowRecord* Server::attach(BWindow* window, BRect frame, const char* title, window_type type,
                             uint32 flags, uint32 workspaces) {
  // The record is filled in without the mutex because no other thread can reach it until the
  // request below puts it in fWindows.
  WindowRecord* record = new WindowRecord();
  record->window = window;
  record->type = type;
  record->flags = flags;
  record->title = title ? title : "";
  record->title_width = fk::gfx::string_width(fk::gfx::kPlainFaceToken, kTabFontSize,
                                              record->title.c_str(), -1);
  record->frame = content_rect(frame);
  record->committed_frame = record->frame;
  record->windowed_frame = record->frame;
  run([&] {
    std::lock_guard<std::mutex> lock(fMutex);
    if (workspaces == B_CURRENT_WORKSPACE) {
      // The current workspace is resolved to its bit once, here: on workspace 3 the mask becomes 1
      // << 3 = 8, and later switches do not change it.
      record->workspaces = 1u << fWorkspace;
    } else {
      record->workspaces = workspaces;
    }
    // fWindows runs from front to back, so a new window starts rearmost and hidden windows keep a
    // place; show() brings it to the front.
    fWindows.push_back(record);
  });
  return record;
}

// The caller must hold fMutex. Detached records are skipped because they stay listed for a while
// during detach().
WindowRecord* Server::find_record(BWindow* window) {
  for (WindowRecord* record : fWindows) {
    if (record->window == window && !record->detached) return record;
  }
  return nullptr;
}

// The mutex is released on return, so the pointer is dependable only inside a request on the
// server thread, where no detach can run in between.
WindowRecord* Server::find_record_locking(BWindow* window) {
  std::lock_guard<std::mutex> lock(fMutex);
  return find_record(window);
}

void Server::set_kind(WindowRecord* record, WindowKind kind, const ModeInfo& screen_mode) {
  run([&] {
    std::lock_guard<std::mutex> lock(fMutex);
    record->kind = kind;
    record->screen_mode = screen_mode;
    if (kind == WindowKind::kScreen) {
      // Edges are inclusive, so a 640 by 480 mode gives 0, 0, 639, 479. The committed frame is set
      // directly, as this request does not call update_screen.
      record->frame = clipping_rect{0, 0, screen_mode.width - 1, screen_mode.height - 1};
      record->committed_frame = record->frame;
      const rgb_color* colors = fk::gfx::default_palette().Colors();
      // Gives the record its own 256 colours, which set_color_list later overwrites by index.
      record->screen_colors.assign(colors, colors + 256);
    }
  });
}

// Works in three steps: mark the record under the mutex, update input and screen with the mutex
// released, then unlist it. During the update the record is still in fWindows but already counts
// as detached and hidden. A second detach stops at the first test. The record is not deleted here.
void Server::detach(WindowRecord* record) {
  if (!record) return;
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (record->detached) return;
      record->detached = true;
      record->shown = false;
      if (fActive == record) fActive = nullptr;
    }
    forget_input(record);
    update_screen();
    std::lock_guard<std::mutex> lock(fMutex);
    for (auto it = fWindows.begin(); it != fWindows.end(); ++it) {
      if (*it == record) {
        fWindows.erase(it);
        break;
      }
    }
    // A workspace may still remember this window as its active one; switch_workspace would follow
    // that pointer after the record is gone. The loop variable is a reference so that the entry
    // itself is cleared.
    for (WindowRecord*& remembered : fWorkspaceActive) {
      if (remembered == record) remembered = nullptr;
    }
  });
}

// Moves the record to the front and keeps the order of the rest: raising A in B, C, A gives A, B,
// C. The caller holds fMutex and passes a record that is already listed, since the insertion
// happens whether or not one was found.
void Server::raise_locked(WindowRecord* record) {
  for (auto it = fWindows.begin(); it != fWindows.end(); ++it) {
    if (*it == record) {
      fWindows.erase(it);
      break;
    }
  }
  fWindows.insert(fWindows.begin(), record);
}

// A record that is detached, hidden or minimized leaves no window active instead. Callers must
// therefore update shown and minimized before calling this, and must hold fMutex.
void Server::set_active_locked(WindowRecord* record) {
  if (record && (record->detached || !record->shown || record->minimized)) record = nullptr;
  fActive = record;
}

void Server::show(WindowRecord* record) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (record->detached || record->shown) return;
      record->shown = true;
      raise_locked(record);
      // A minimized window is raised in the order but does not become active until it is restored.
      if (!record->minimized) set_active_locked(record);
    }
    update_screen();
  });
}

void Server::hide(WindowRecord* record) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (record->detached || !record->shown) return;
      record->shown = false;
      // No successor is chosen here: hiding the active window leaves fActive null.
      if (fActive == record) set_active_locked(nullptr);
    }
    update_screen();
  });
}

void Server::activate(WindowRecord* record, bool active) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (record->detached) return;
      if (active) {
        if (!record->shown) return;
        // Activation also restores. The flag must be cleared before set_active_locked, which would
        // otherwise refuse the record.
        record->minimized = false;
        raise_locked(record);
        set_active_locked(record);
      } else if (fActive == record) {
        set_active_locked(nullptr);
      }
    }
    update_screen();
  });
}

// Restoring a shown window also raises and activates it. For a hidden one only the flag changes,
// and a later show() does the rest.
void Server::minimize(WindowRecord* record, bool minimize) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (record->detached || record->minimized == minimize) return;
      record->minimized = minimize;
      if (minimize) {
        if (fActive == record) set_active_locked(nullptr);
      } else if (record->shown) {
        raise_locked(record);
        set_active_locked(record);
      }
    }
    update_screen();
  });
}

void Server::move_to(WindowRecord* record, int32 left, int32 top) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (record->detached) return;
      clipping_rect& f = record->frame;
      int64 width = int64(f.right) - f.left;
      int64 height = int64(f.bottom) - f.top;
      record->placed_at = system_time();
      f.left = clamp_to_int32(left);
      f.top = clamp_to_int32(top);
      f.right = clamp_to_int32(f.left + width);
      f.bottom = clamp_to_int32(f.top + height);
    }
    update_screen();
  });
}

// The sizes are extents, not pixel counts: a width of 99 covers 100 columns, and a negative one is
// treated as 0, a single column. An exclusive screen's window is refused because its frame follows
// its mode.
void Server::resize_to(WindowRecord* record, int32 width, int32 height) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (record->detached || record->kind == WindowKind::kScreen) return;
      clipping_rect& f = record->frame;
      f.right = clamp_to_int32(int64(f.left) + (width < 0 ? 0 : width));
      f.bottom = clamp_to_int32(int64(f.top) + (height < 0 ? 0 : height));
    }
    update_screen();
  });
}

void Server::set_title(WindowRecord* record, const char* title) {
  std::string text = title ? title : "";
  float width = fk::gfx::string_width(fk::gfx::kPlainFaceToken, kTabFontSize, text.c_str(), -1);
  // Beside a hook, the update under way repaints the tab once the hook has returned.
  run(
      [&] {
        {
          std::lock_guard<std::mutex> lock(fMutex);
          record->title = text;
          record->title_width = width;
          record->decor_dirty = true;
        }
        update_screen();
      },
      Beside::kHooks);
}

status_t Server::set_full_screen(WindowRecord* record, bool enable) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      // Repeating the current state must do nothing: a second enable would save the full-screen
      // frame as windowed_frame and lose the size to return to.
      if (record->detached || record->full_screen == enable) return;
      record->full_screen = enable;
      if (enable) {
        record->windowed_frame = record->frame;
        record->frame = clipping_rect{0, 0, fDesktopMode.width - 1, fDesktopMode.height - 1};
      } else {
        // Moves and resizes made while full screen changed only frame, so they are dropped here in
        // favour of the saved one.
        record->frame = record->windowed_frame;
      }
    }
    update_screen();
  });
  return B_OK;
}

// Returns the committed frame, so a move or resize request not yet committed does not show in the
// result.
clipping_rect Server::frame_of(WindowRecord* record) {
  std::lock_guard<std::mutex> lock(fMutex);
  return record->committed_frame;
}

bool Server::is_minimized(WindowRecord* record) {
  std::lock_guard<std::mutex> lock(fMutex);
  return record->minimized;
}

bool Server::is_active(WindowRecord* record) {
  std::lock_guard<std::mutex> lock(fMutex);
  return fActive == record;
}

fk::gfx::Region Server::visible_region(WindowRecord* record) {
  std::lock_guard<std::mutex> lock(fMutex);
  return record->visible;
}

bool Server::shows_content(WindowRecord* record) {
  std::lock_guard<std::mutex> lock(fMutex);
  return !record->visible.IsEmpty();
}

// ---- The exclusive screen's frame buffer. ----

status_t Server::set_frame_buffer(WindowRecord* record, int32 width, int32 height) {
  // The request writes this local by reference, so it must have finished before run() returns.
  status_t result = B_OK;
  run([&] {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fExclusive != record) {
      result = B_ERROR;
      return;
    }
    const ModeInfo& mode = record->screen_mode;
    if (width < mode.width || height < mode.height) {
      result = B_BAD_VALUE;
      return;
    }
    // The row length can be the tighter limit: at 4 bytes per pixel a width of 8191 gives 32764
    // and passes, while 8192 gives 32768 and is refused.
    int64 stride = int64(width) * mode.bytes_per_pixel();
    // graphics_card_info describes the frame buffer in 16-bit fields: a buffer it cannot
    // describe would be cleared and addressed wrongly by its user.
    if (stride > INT16_MAX || height > INT16_MAX || width > INT16_MAX) {
      result = B_BAD_VALUE;
      return;
    }
    if (static_cast<uint64>(stride) * static_cast<uint64>(height) > fVideoMemorySize) {
      result = B_NO_MEMORY;
      return;
    }
    fFrameBufferWidth = width;
    fFrameBufferHeight = height;
    // The origin returns to the corner because the old one might lie outside a smaller buffer; the
    // displayed area must always fit within it.
    fDisplayX = 0;
    fDisplayY = 0;
  });
  return result;
}

status_t Server::card_info(WindowRecord* record, graphics_card_info* info) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fExclusive != record) return B_ERROR;
  const ModeInfo& mode = record->screen_mode;
  info->version = 2;
  info->id = 0;
  info->frame_buffer = fVideoMemory;
  // Exactly four bytes are copied, with no terminator. Palette modes have no channel order, so
  // they report zeros.
  std::memcpy(info->rgba_order, mode.space == B_CMAP8 ? "\0\0\0\0" : "bgra", 4);
  info->flags = 0;
  info->bits_per_pixel = static_cast<int16>(mode.bits_per_pixel());
  info->bytes_per_row = static_cast<int16>(fFrameBufferWidth * mode.bytes_per_pixel());
  info->width = static_cast<int16>(fFrameBufferWidth);
  info->height = static_cast<int16>(fFrameBufferHeight);
  return B_OK;
}

// A page flip: the new origin is recorded under the mutex on the caller's thread, with
// every scan-out, so a flip costs no round trip to the server thread. Captures see the
// new area at once; a scan-out that shows the screen shows it at its next retrace, one
// of host windows at once.
status_t Server::move_display_area(WindowRecord* record, int32 x, int32 y) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fExclusive != record) return B_ERROR;
  const ModeInfo& mode = record->screen_mode;
  if (x < 0 || y < 0 || int64(x) + mode.width > fFrameBufferWidth ||
      int64(y) + mode.height > fFrameBufferHeight) {
    return B_BAD_VALUE;
  }
  fDisplayX = x;
  fDisplayY = y;
  ++record->changes;
  // Its frame is reported shown on the retrace this flip waited for.
  if (fHostWindows && fScanout) fScanout->show_soon();
  return B_OK;
}

status_t Server::set_color_list(WindowRecord* record, const rgb_color* colors, int32 first,
                                int32 last) {
  if (!colors || first < 0 || last > 255 || first > last) return B_BAD_VALUE;
  run([&] {
    std::lock_guard<std::mutex> lock(fMutex);
    for (int32 i = first; i <= last; ++i) record->screen_colors[i] = colors[i - first];
    if (fExclusive != record) return;
    fPalette.SetColors(first, last - first + 1, colors);
    // The screen's picture changed with its palette.
    ++record->changes;
    if (fHostWindows && fScanout) fScanout->show_soon();
  });
  return B_OK;
}

// ---- The desktop. ----

status_t Server::set_desktop_mode(const ModeInfo& mode) {
  if (!is_screen_space(mode.space) || mode.width <= 0 || mode.height <= 0 ||
      mode.width > 16384 || mode.height > 16384) {
    return B_BAD_VALUE;
  }
  status_t result = B_OK;
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      // Checked under the mutex and before fDesktopMode is assigned, so a mode too large for video
      // memory leaves the current one in force.
      if (static_cast<uint64>(mode.bytes_per_row()) * mode.height > fVideoMemorySize) {
        result = B_NO_MEMORY;
        return;
      }
      fDesktopMode = mode;
    }
    update_screen();
  });
  return result;
}

// ---- The user's actions. ----

// The user's actions on a window look its record up in the request that acts on it: a
// record found earlier may be detached and freed before a later request runs, while
// requests run one at a time on the server thread, and a record is freed only after
// its detach request has run.
template <typename Action>
status_t Server::act_on_record(BWindow* window, Action action) {
  status_t result = B_OK;
  run([&] {
    // The lookup has released the mutex by the time the action runs, so actions may lock it
    // themselves. They may also call run() again, as minimize() does, so run() has to accept calls
    // made on the server thread.
    WindowRecord* record = find_record_locking(window);
    result = record != nullptr ? action(record) : B_BAD_VALUE;
  });
  return result;
}

// Only posts a quit request to the window; the record stays attached and shown until other
// requests change that.
status_t Server::user_close(BWindow* window) {
  return act_on_record(window, [&](WindowRecord* record) -> status_t {
    std::lock_guard<std::mutex> lock(fMutex);
    if (record->flags & B_NOT_CLOSABLE) return B_NOT_ALLOWED;
    record->post_quit_requested();
    return B_OK;
  });
}

status_t Server::user_minimize(BWindow* window, bool minimize_it) {
  return act_on_record(window, [&](WindowRecord* record) -> status_t {
    minimize(record, minimize_it);
    return B_OK;
  });
}

status_t Server::user_activate(BWindow* window) {
  return act_on_record(window, [&](WindowRecord* record) -> status_t {
    activate(record, true);
    return B_OK;
  });
}

status_t Server::user_deactivate_all() {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      set_active_locked(nullptr);
    }
    update_screen();
  });
  return B_OK;
}

// Changes the stacking order alone: the active window stays active, and a minimized one stays
// minimized.
status_t Server::user_raise(BWindow* window) {
  return act_on_record(window, [&](WindowRecord* record) -> status_t {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      raise_locked(record);
    }
    update_screen();
    return B_OK;
  });
}

status_t Server::user_move(BWindow* window, int32 left, int32 top) {
  return act_on_record(window, [&](WindowRecord* record) -> status_t {
    // The flag binds the user's moves only; move_to() does not test it, so other callers can still
    // move the window.
    if (record->flags & B_NOT_MOVABLE) return B_NOT_ALLOWED;
    move_to(record, left, top);
    return B_OK;
  });
}

status_t Server::switch_workspace(int32 workspace) {
  if (workspace < 0 || workspace >= 32) return B_BAD_VALUE;
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (workspace == fWorkspace) return;
      fWorkspaceActive[fWorkspace] = fActive;
      for (WindowRecord* record : fWindows) {
        if (record->detached) continue;
        if (record->on_workspace(fWorkspace)) record->post_workspace_activated(fWorkspace, false);
        if (record->on_workspace(workspace)) record->post_workspace_activated(workspace, true);
      }
      fWorkspace = workspace;
      // The window that had the focus on this workspace gets it back, unless the active
      // one is here too (a window on every workspace keeps it).
      if (!fActive || !fActive->on_workspace(workspace)) {
        WindowRecord* remembered = fWorkspaceActive[workspace];
        set_active_locked(remembered && remembered->on_workspace(workspace) ? remembered : nullptr);
      }
    }
    update_screen();
  });
  return B_OK;
}

int32 Server::current_workspace() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fWorkspace;
}

std::vector<BWindow*> Server::windows_front_to_back() {
  std::lock_guard<std::mutex> lock(fMutex);
  std::vector<BWindow*> windows;
  for (WindowRecord* record : fWindows) {
    if (record->shown && !record->minimized && !record->detached &&
        record->on_workspace(fWorkspace)) {
      windows.push_back(record->window);
    }
  }
  return windows;
}

BWindow* Server::active_window() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fActive ? fActive->window : nullptr;
}

std::vector<clipping_rect> Server::visible_region_of(BWindow* window) {
  std::lock_guard<std::mutex> lock(fMutex);
  // Uses the plain lookup because fMutex is already held here, and locking a std::mutex twice on
  // one thread is not allowed. The rectangles are copied out before it is released.
  WindowRecord* record = find_record(window);
  if (!record) return {};
  return std::vector<clipping_rect>(record->visible.Rects(),
                                    record->visible.Rects() + record->visible.CountRects());
}

// ---- ServerActions: the scan-out's poll() runs on the server thread. ----

void Server::click_close_box(BWindow* window) { user_close(window); }
void Server::minimize(BWindow* window) { user_minimize(window, true); }
void Server::restore(BWindow* window) { user_minimize(window, false); }
void Server::activate(BWindow* window) { user_activate(window); }
void Server::focus_lost() { host_focus_lost(); }

void Server::deactivate(BWindow* window) {
  act_on_record(window, [&](WindowRecord* record) -> status_t {
    release_held_input();
    // The exclusive screen, left for another window of the host, gives the screen back
    // as when it is minimized; the host's focus on it again restores it.
    if (record->kind == WindowKind::kScreen)
      minimize(record, true);
    else
      activate(record, false);
    return B_OK;
  });
}

void Server::move(BWindow* window, int32 left, int32 top, bigtime_t when) {
  // The host has moved it already: the platform's window follows, movable or not,
  // unless the program has moved it since, which the host is then told.
  act_on_record(window, [&](WindowRecord* record) -> status_t {
    if (record->kind != WindowKind::kScreen && when >= record->placed_at)
      move_to(record, left, top);
    return B_OK;
  });
}

BWindow* Server::front_window() {
  std::lock_guard<std::mutex> lock(fMutex);
  for (WindowRecord* record : fWindows) {
    // Takes the frontmost window marked as on screen, or the exclusive one even without that mark.
    if (record->target_on_screen || record == fExclusive) return record->window;
  }
  return nullptr;
}

}  // namespace fk::server
