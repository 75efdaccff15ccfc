// Scan-outs: what turns the screen's memory into pixels somewhere.
//
// The display server owns exactly one scan-out at a time and calls it from its own
// thread: attach() when the screen's geometry is first known or changes, at each retrace
// tick (when presents_at_retrace()) present() with the displayed area, so that a page
// flip only moves the displayed area and the next tick shows it, forget_video_memory()
// before the video memory is remapped, and poll() to turn host events into the user's
// actions: at each tick, and at once whenever the scan-out asks for it
// (set_poll_request()). A scan-out that hosts_windows() keeps the retrace itself
// instead: on its own thread, at each retrace and when the server says a picture must
// go out at once (show_soon(), a page flip), it takes every window with its own pixels
// from the server (WindowSource). The scan-out is destroyed on the server thread, without
// the server's lock, at shutdown or when another one is selected. A scan-out never calls
// into a framework or a kit; it reaches windows only through ServerActions and
// WindowSource.
#pragma once

#include <Rect.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pixel.h"

class BWindow;

namespace fk::scanout {

// The displayed screen: the mode's size and pixel format.
struct ScreenGeometry {
  int32 width = 0;
  int32 height = 0;
  color_space space = B_NO_COLOR_SPACE;
};

// One report of the user's keyboard or mouse, as the host made it. The server turns it
// into the window-manager action or the message to a window it stands for.
struct InputEvent {
  enum Kind { kKey, kText, kPointer, kMotion, kButton, kWheel };
  Kind kind = kPointer;
  bigtime_t when = 0;    // system_time() of the host's report
  int32 key = 0;         // kKey: B_KEY_... (B_KEY_UNKNOWN for a key without a code)
  bool down = false;     // kKey, kButton: pressed (true) or released
  // kKey: the character the host's keyboard layout typed with the key (UTF-8), or empty
  // to take the US layout's. kText: text typed without a key of its own.
  std::string text;
  // kPointer: the position, screen pixels; with `window` set (host windows), the
  // content pixel of that window under the pointer. A kPointer event whose window is
  // null from a scan-out that hosts windows: the pointer is over none of them.
  // kMotion: the mouse moved by (x, y) device pixels while the host holds the pointer
  // (its relative mode, during a pointer lock).
  int32 x = 0;
  int32 y = 0;
  BWindow* window = nullptr;
  uint32 button = 0;     // kButton: one B_..._MOUSE_BUTTON
  float delta_x = 0;     // kWheel: steps right and towards the user
  float delta_y = 0;
};

// The user's actions, carried out by the server before each call returns. Only valid
// inside poll(): the server calls poll() on its own thread and the actions run inline.
class ServerActions {
public:
  // The keyboard and the mouse: keys, clicks, drags on a tab, the close box.
  virtual void input(const InputEvent& event) = 0;
  virtual void click_close_box(BWindow* window) = 0;
  virtual void minimize(BWindow* window) = 0;
  virtual void restore(BWindow* window) = 0;
  virtual void activate(BWindow* window) = 0;   // raises, restores and activates
  // The host took the keyboard and the mouse away: what is held counts as released and
  // the desktop takes the focus.
  virtual void focus_lost() = 0;
  // Host windows: the host took the focus from the window (what is held counts as
  // released), or moved it (its content's corner, in screen pixels) at `when` (a
  // system_time(); a move of the program's since then wins).
  virtual void deactivate(BWindow* window) = 0;
  virtual void move(BWindow* window, int32 left, int32 top, bigtime_t when) = 0;
  // The front window on the screen (null when none): the host window's own close,
  // minimize and focus events act on it.
  virtual BWindow* front_window() = 0;

protected:
  ~ServerActions() = default;
};

// One platform window as a window of the host's desktop, as the server wants it at this
// retrace. The scan-out keeps a host window for each BWindow it is given, and destroys
// the host window of one no longer given.
struct HostWindow {
  BWindow* window = nullptr;     // which window (identity only: never called)
  std::string title;
  int32 left = 0;                // the content's corner, screen pixels
  int32 top = 0;
  // The window's own pixels, exactly its content's size; `pixels.palette` is unused (see
  // colors).
  fk::gfx::Surface pixels;
  // Keeps `pixels` alive while the scan-out reads them; null for video memory (the
  // exclusive screen), which stays mapped under forget_video_memory()'s rule.
  std::shared_ptr<const void> keep;
  std::array<rgb_color, 256> colors{};   // the palette, for B_CMAP8
  uint64 changes = 0;            // grows whenever the pixels may have changed
  bool mapped = false;           // false: hidden (Hide(), another workspace, screen taken)
  bool minimized = false;
  bool active = false;
  bool screen = false;           // the exclusive screen: shown full screen
  // Its picture changes only with page flips, each told at once (Scanout::show_soon()),
  // and what else changes in the server comes with show_soon() too: nothing to look at
  // between them.
  bool flips_only = false;
};

// What the server wants of the host's pointer (the pointer for games).
struct PointerWish {
  // The pointer is locked to this window: the host holds it and reports the mouse's
  // motion alone (kMotion). Null: the pointer is free.
  BWindow* locked = nullptr;
  bool cursor_hidden = false;    // the cursor is hidden where the pointer is now
  bool operator==(const PointerWish&) const = default;
};

// What a scan-out that hosts windows takes from the server, from its own thread, at any
// time: the retrace clock, and the windows as wanted now.
class WindowSource {
public:
  // When the picture of the next retrace is to be taken, the first such time after
  // `now`; both in microseconds of the steady clock (std::chrono::steady_clock,
  // CLOCK_MONOTONIC). A little before the retrace itself, as a display reads the frame
  // it shows from the start of its blank: what a client paced by the retrace finishes
  // after one retrace is read, whole, before the next, while it starts on the next frame
  // only after that.
  virtual bigtime_t next_scan(bigtime_t now) = 0;
  // Every window of the host's desktop as wanted now, front first, into `windows`
  // (whose elements are reused: nothing is allocated while the windows stay the same).
  // Takes the server's lock for as long as that takes; never call it holding a lock
  // that the server takes with its own held (forget_video_memory()'s).
  virtual void host_windows(std::vector<HostWindow>& windows) = 0;

protected:
  ~WindowSource() = default;
};

class Scanout {
public:
  virtual ~Scanout() = default;

  virtual const char* name() const = 0;
  // The displayed screen's geometry; called before the first present() and after every
  // mode change. An error makes the server fall back to the headless scan-out.
  virtual status_t attach(const ScreenGeometry& geometry) = 0;
  // Shows the displayed area. Called with the server's lock held, so it must return
  // quickly. The memory stays mapped until forget_video_memory(): a scan-out may read it
  // later from a thread of its own, as a display controller does, since programs draw
  // into it without the server's lock anyway.
  virtual void present(const fk::gfx::Surface& displayed_area) = 0;
  // The video memory every area present() or host_windows() gave is about to be
  // unmapped. Called on the server thread with the server's lock held; returns once no
  // read of it is in progress, and none starts again before it is given again.
  virtual void forget_video_memory() {}
  // Turns pending host events into actions.
  virtual void poll(ServerActions& actions) = 0;
  // Whether the server should call present() and poll() at every retrace tick.
  virtual bool presents_at_retrace() const { return true; }
  // Whether each window is a window of the host's desktop with pixels of its own, taken
  // from the WindowSource the server then sets (before the first poll(), on its thread).
  virtual bool hosts_windows() const { return false; }
  virtual void set_window_source(WindowSource* source) { (void)source; }
  // What a host window shows changed in a way the host must see at once, not at the
  // next retrace: a page flip, shown on the retrace it waited for, or a change of the
  // windows' layout, titles or state. Any thread, the server's lock held; returns at once.
  virtual void show_soon() {}
  // The host display's refresh rate in Hz, or 0 when it reports none.
  virtual double refresh_rate() const { return 0; }
  // Called on the server thread before the first poll(): `request` makes the server
  // call poll() at once rather than at the next tick. A scan-out calls it from any
  // thread each time host events wait; it returns at once.
  virtual void set_poll_request(std::function<void()> request) { (void)request; }
  // The host's pointer from now on (server thread, whenever the wish changes; returns at
  // once). A warp the server wants done with it comes first (warp_pointer()).
  virtual void set_pointer(const PointerWish& wish) { (void)wish; }
  // Moves the host's pointer, without motion of the mouse: with host windows to the
  // content pixel (x, y) of `window`, in the desktop view to the screen pixel
  // (screen_x, screen_y). Server thread; returns at once.
  virtual void warp_pointer(BWindow* window, int32 x, int32 y, int32 screen_x, int32 screen_y) {
    (void)window, (void)x, (void)y, (void)screen_x, (void)screen_y;
  }
};

// Each scan-out's factory. The sdl ones exist only in builds with FRAMEKIT_SDL; they
// return null (after one line on the error stream) when no display is reachable.
// make_sdl_scanout(): host windows; make_sdl_desktop_scanout(): the whole screen in one
// host window.
std::unique_ptr<Scanout> make_headless_scanout();
std::unique_ptr<Scanout> make_sdl_scanout();
std::unique_ptr<Scanout> make_sdl_desktop_scanout();

// Tests only (builds with FRAMEKIT_SDL): called on the sdl scan-out's thread each time it
// has taken an area to show, just before it reads video memory. Null: none.
using sdl_read_hook = void (*)();
void set_sdl_read_hook(sdl_read_hook hook);
// Tests only: the pictures the sdl scan-out has handed to host windows so far.
uint64 sdl_presents();

// The registry: the names of the scan-outs built into this library, and creation by
// name. create_scanout() gives null with *error set for an unknown or unbuilt name, or
// when the scan-out cannot start.
std::vector<std::string> scanout_names();
std::unique_ptr<Scanout> create_scanout(const std::string& name, std::string* error);

}  // namespace fk::scanout
