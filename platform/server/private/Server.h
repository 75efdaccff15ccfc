// The display server: the one object that decides what is on the screen.
//
// It owns the video memory, the desktop's mode, the palette, the retrace clock, the
// window list in z-order, the active window, the current workspace, the exclusive
// screen and the scan-out. Every change of that state is a request carried out on the
// server's own thread ("display_server"); the requesting call waits until it is done, or
// runs it inline when it is already on the server thread (so hooks may call back).
//
// After each change the server recomputes every window's visible region (its content
// area minus every shown window above it, tab and border included, clipped to the
// screen), calls DirectConnected / ScreenConnected where access changes - with no server
// lock held, and before anything else is put where that window was - then paints the
// desktop and the decorations it exposed and posts update messages for the exposed
// content. DirectConnected runs on the server thread; ScreenConnected on the hook thread
// ("screen_connection"), while the server thread carries out the requests that may run
// beside it (call_screen_connected).
//
// The server mutex guards what drawing reads: window threads lock it for the length of
// one drawing primitive (DrawAccess) and write straight into the screen's memory,
// clipped to their window's visible region. Queries (frames, regions, screenshots) take
// the mutex only, never the request queue, so they work while a hook blocks.
#pragma once

#include <DirectWindow.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <OS.h>
#include <Rect.h>
#include <WindowScreen.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/palette.h"
#include "graphics/pixel.h"
#include "graphics/region.h"
#include "scanout/scanout.h"

class BWindow;

namespace fk::server {

enum class WindowKind { kNormal, kDirect, kScreen };

// A display mode: size and pixel format, with the row stride the server uses for it.
struct ModeInfo {
  int32 width = 0;
  int32 height = 0;
  color_space space = B_NO_COLOR_SPACE;

  int32 bytes_per_pixel() const;
  int32 bits_per_pixel() const;      // storage bits: 16 for the 15-bit spaces
  int32 bytes_per_row() const { return width * bytes_per_pixel(); }
  bool operator==(const ModeInfo& o) const {
    return width == o.width && height == o.height && space == o.space;
  }
};

// True for the spaces the screen can be set to: B_CMAP8, B_RGB15, B_RGB16, B_RGB32.
bool is_screen_space(color_space space);

// The mode one screen-space bit stands for (exactly one of the 24 known bits); false
// for 0, several bits or an unknown bit.
bool mode_for_screen_space(uint32 space, ModeInfo* mode);

// The frame size rule: the pixels a frame's extent (right - left, or bottom - top) spans
// beyond its first, truncated toward zero, so that an extent of 639.9 gives a frame 640
// pixels wide. Negative and NaN extents give 0 (one pixel); huge ones are capped.
int32 pixel_extent(float extent);

// Window decorations: the tab above the content area and the border around it.
inline constexpr int32 kBorderWidth = 1;
inline constexpr int32 kTabHeight = 19;
inline constexpr int32 kCloseBoxSize = 11;

// The pointer left a window's content area (fields as B_MOUSE_MOVED): an internal
// message from the server to the window's thread.
inline constexpr uint32 kPointerLeftMessage = 0x5f666b58;   // '_fkX'

// The window stopped receiving input ("when", and "lost": the kInputLost... bits): an
// internal message from the server to the window's thread, which releases what its
// hooks were told is held and forgets the pointer without telling them.
inline constexpr uint32 kInputLostMessage = 0x5f666b4c;   // '_fkL'
inline constexpr uint32 kInputLostKeys = 0x1;      // the keys it got the press of
inline constexpr uint32 kInputLostButtons = 0x2;   // the button press it got
inline constexpr uint32 kInputLostPointer = 0x4;   // the pointer over it

// The fields of one input message, for WindowRecord::post_input.
struct InputFields {
  bigtime_t when = 0;
  uint32 lost = 0;          // kInputLostMessage: what was taken away
  int32 key = 0;
  const char* bytes = "";
  int32 repeat = 0;
  uint32 modifiers = 0;
  uint32 old_modifiers = 0;
  BPoint where;             // window content coordinates
  uint32 buttons = 0;
  int32 clicks = 0;
  float delta_x = 0;
  float delta_y = 0;
  // Game controllers' messages (GameController.h).
  int32 controller = 0;        // "controller"
  int32 control = 0;           // "button" or "axis"
  float value = 0;             // "value"
  uint32 controller_buttons = 0;   // "buttons" of a controller's button message
};

// A window's own pixels, when each window is a window of the host's desktop: its content
// area, in the screen's pixel format. Shared with the scan-out, which may still read the
// pixels of a window resized meanwhile.
struct WindowPixels {
  std::unique_ptr<uint8[]> bits;
  int32 width = 0;
  int32 height = 0;
  int32 bytes_per_row = 0;
  color_space space = B_NO_COLOR_SPACE;

  // Null when the memory cannot be had, or the window is too large to hold.
  static std::shared_ptr<WindowPixels> make(int32 width, int32 height, color_space space);
  bool fits(const clipping_rect& frame, color_space other) const;
  fk::gfx::Surface surface(const fk::gfx::Palette* palette) const;
};

// What the server knows of one window. Created with the window, detached (removed from
// the server) before the window is destroyed. Fields are written on the server thread
// with the server mutex held and read with the mutex held.
struct WindowRecord {
  BWindow* window = nullptr;
  WindowKind kind = WindowKind::kNormal;
  window_type type = B_TITLED_WINDOW;
  uint32 flags = 0;
  uint32 workspaces = 0;            // bit per workspace
  std::string title;
  float title_width = 0;            // of the title in the tab's font

  // Requested state.
  clipping_rect frame = {0, 0, -1, -1};   // content area on the screen
  bool shown = false;
  bool minimized = false;
  bool detached = false;
  bool full_screen = false;
  clipping_rect windowed_frame = {0, 0, -1, -1};   // the frame before full screen
  bigtime_t placed_at = 0;          // system_time() of its last move

  // Committed state: what drawing and direct access currently use.
  clipping_rect committed_frame = {0, 0, -1, -1};
  fk::gfx::Region visible;          // content area's visible part, screen pixels
  fk::gfx::Region decor_visible;    // tab and border's visible part
  bool decor_dirty = true;          // repaint the whole decoration next time

  // Computed targets of the layout in progress.
  fk::gfx::Region target_visible;
  fk::gfx::Region target_decor;
  bool target_on_screen = false;

  // The pointer lock (BWindow::LockPointer()): whether the pointer is locked to the
  // window now, and whether the lock begins again each time the window is the active one.
  bool pointer_locked = false;
  bool pointer_lock_resumes = false;
  bool cursor_hidden = false;       // the cursor is hidden over the content area

  // The content pixel the mouse messages' positions count from (SetMouseOrigin).
  int32 mouse_origin_x = 0;
  int32 mouse_origin_y = 0;

  // What the window's thread has been told (state messages).
  bool told_active = false;
  bool told_minimized = false;

  // Direct access: what the last DirectConnected said.
  bool direct_connected = false;
  fk::gfx::Region direct_clip;
  clipping_rect direct_bounds = {0, 0, -1, -1};

  // Host windows: its own pixels (committed, and those of the layout in progress), a
  // count that grows whenever they may have changed, and whether a framework reports each
  // frame it shows (a direct window or exclusive screen that does not may change at any
  // time, and is shown at every retrace).
  std::shared_ptr<WindowPixels> pixels;
  std::shared_ptr<WindowPixels> target_pixels;
  uint64 changes = 0;
  bool reports_frames = false;
  // What the bits of the last DirectConnected lie in: video memory or `pixels`.
  const void* direct_memory = nullptr;

  // Exclusive screen.
  ModeInfo screen_mode;             // the mode of its screen space
  bool screen_connected = false;
  std::vector<rgb_color> screen_colors;   // its palette, for 8-bit modes

  bool on_workspace(int32 workspace) const { return (workspaces >> workspace) & 1u; }
  clipping_rect tab_rect() const;   // from `frame`; empty when the window has no tab
  clipping_rect close_box_rect() const;
  bool has_border() const;
  fk::gfx::Region decor_region() const;

  // The bridge to the window's own side, implemented with the window (Window.cpp).
  // Adds an exposed area (window coordinates) to the window's pending update and posts
  // the update message if none is pending.
  void expose(const fk::gfx::Region& window_area);
  // Posts the window's activation and minimized state to its thread; false when the
  // message could not be posted (no memory for it, or the window is going).
  bool post_state(bool active, bool minimized);
  void post_moved(BPoint where);
  void post_screen_changed(BRect frame, color_space space);
  void post_quit_requested();
  void post_workspace_activated(int32 workspace, bool active);
  // Posts one input message (`what` and the fields InputDefs.h gives it). With `merge`
  // a move takes the place of a move still waiting in the window's queue with only wheel
  // turns after it, and a wheel turn adds itself to a waiting turn with only moves after
  // it, so that a flood of motion keeps the queue short. False when the window takes no
  // more messages.
  bool post_input(uint32 what, const InputFields& fields, bool merge);
};

// Which part of the screen a point falls on.
enum class HitPart {
  kDesktop,   // no window there
  kContent,   // a window's content area
  kTab,       // a window's tab outside the close box: a drag there moves the window
  kCloseBox,  // a window's close box
  kBorder,    // a window's border
};

struct HitResult {
  WindowRecord* record = nullptr;   // null for kDesktop
  HitPart part = HitPart::kDesktop;
};

// Holds the server mutex for one drawing primitive and gives the screen's surface with
// the clip list a window may draw through: its visible region, limited to `area` (window
// coordinates) and, when given, to `update` (window coordinates).
class DrawAccess {
public:
  DrawAccess(WindowRecord* record, clipping_rect area, const fk::gfx::Region* update);
  ~DrawAccess();
  DrawAccess(const DrawAccess&) = delete;
  DrawAccess& operator=(const DrawAccess&) = delete;

  bool empty() const { return fClip.IsEmpty(); }
  const fk::gfx::Surface& surface() const { return fSurface; }
  const clipping_rect* clips() const { return fClip.Rects(); }
  int32 clip_count() const { return fClip.CountRects(); }
  // The window's content origin on the screen.
  int32 origin_x() const { return fOriginX; }
  int32 origin_y() const { return fOriginY; }

private:
  std::unique_lock<std::mutex> fLock;
  WindowRecord* fRecord = nullptr;   // set while it may draw: its pixels change
  fk::gfx::Surface fSurface;
  fk::gfx::Region& fClip;   // the server's, reused by every access (under its mutex)
  int32 fOriginX = 0;
  int32 fOriginY = 0;
};

class Server final : private fk::scanout::ServerActions, private fk::scanout::WindowSource {
public:
  // The server, created on first use. Never destroyed; at exit its thread is stopped
  // (bounded wait) and the scan-out destroyed.
  static Server& instance();
  // Null when no server was created yet (so configuration before the first window can
  // be stored without creating one).
  static Server* existing();

  // ---- Windows (kits). Each waits until the server has done it. ----
  WindowRecord* attach(BWindow* window, BRect frame, const char* title, window_type type,
                       uint32 flags, uint32 workspaces);
  void set_kind(WindowRecord* record, WindowKind kind, const ModeInfo& screen_mode);
  void detach(WindowRecord* record);          // idempotent
  void show(WindowRecord* record);
  void hide(WindowRecord* record);
  void activate(WindowRecord* record, bool active);
  void minimize(WindowRecord* record, bool minimize);
  void move_to(WindowRecord* record, int32 left, int32 top);
  void resize_to(WindowRecord* record, int32 width, int32 height);
  // Carried out also while the server waits for a ScreenConnected() hook (see
  // call_screen_connected): the title is kept at once and the tab repainted by the
  // update in progress.
  void set_title(WindowRecord* record, const char* title);
  status_t set_full_screen(WindowRecord* record, bool enable);
  // Waits for the requests before it; while the server waits for a ScreenConnected()
  // hook, not for the one that called the hook.
  void sync();

  clipping_rect frame_of(WindowRecord* record);
  bool is_minimized(WindowRecord* record);
  bool is_active(WindowRecord* record);
  fk::gfx::Region visible_region(WindowRecord* record);
  // Whether any of the window's content area is on the screen now: what it draws
  // reaches the screen. Allocates nothing.
  bool shows_content(WindowRecord* record);

  // ---- The exclusive screen. ----
  status_t set_frame_buffer(WindowRecord* record, int32 width, int32 height);
  status_t card_info(WindowRecord* record, graphics_card_info* info);
  status_t move_display_area(WindowRecord* record, int32 x, int32 y);
  status_t set_color_list(WindowRecord* record, const rgb_color* colors, int32 first,
                          int32 last);

  // ---- The screen. ----
  status_t set_desktop_mode(const ModeInfo& mode);
  ModeInfo displayed_mode();                  // the exclusive screen's mode when it has one
  ModeInfo desktop_mode();
  rgb_color color_for_index(uint8 index);
  uint8 index_for_color(rgb_color color);
  status_t wait_for_retrace(bigtime_t timeout);
  // The retrace the calling thread's last wait_for_retrace() ended at; -1 when it failed.
  int64 waited_retrace() const;
  // The retrace that first shows what is on the screen at `when` (a system_time()), and
  // the period; false while the retrace is disabled.
  bool retrace_of(bigtime_t when, int64* index, bigtime_t* period);
  int64 retrace_count();                      // retraces since the clock's epoch
  // The virtual clock (see display_control).
  void use_virtual_clock(bool on);
  void advance_retraces(int32 count);
  void advance_time(bigtime_t microseconds);
  status_t set_video_memory_size(size_t bytes);
  size_t video_memory_size();
  uint8* video_memory();
  int32 display_area_x();
  int32 display_area_y();
  // The displayed area as RGBA. It shows whole updates: it waits (a second at most) for
  // the update passes in progress on window threads to finish.
  std::vector<uint8> capture_rgba(int32* width, int32* height);
  // Around a window's update pass (its Draw calls), on the window's thread.
  void begin_update_pass();
  void end_update_pass();
  // A framework showed a frame of the window (from any thread): a host window shows it
  // at the next refresh.
  void note_frame_shown(WindowRecord* record);

  // ---- Switches. ----
  status_t set_retrace_rate(double hertz);   // B_BAD_VALUE outside 1 to 1000 Hz
  bigtime_t retrace_period() const;
  void set_retrace_enabled(bool enabled);
  std::atomic<bool> frame_buffer_control{true};
  std::atomic<bool> window_mode_supported{true};

  // ---- Control: the user's actions. ----
  status_t user_close(BWindow* window);
  status_t user_minimize(BWindow* window, bool minimize);
  status_t user_activate(BWindow* window);
  status_t user_deactivate_all();
  status_t user_raise(BWindow* window);
  status_t user_move(BWindow* window, int32 left, int32 top);
  status_t switch_workspace(int32 workspace);
  int32 current_workspace();
  std::vector<BWindow*> windows_front_to_back();
  BWindow* active_window();
  std::vector<clipping_rect> visible_region_of(BWindow* window);

  // ---- The user's input (server_input.cpp): what the host, or display_control,
  // reports. Carried out before the call returns; messages are queued for windows. ----
  status_t user_input(const fk::scanout::InputEvent& event);
  uint32 input_modifiers();
  // The host took the keyboard and the mouse away (its window lost the focus): every key
  // and button counts as released, the windows that held them are told so, and the
  // desktop takes the focus.
  status_t host_focus_lost();
  // The pointer lock, the warp and the cursor (server_pointer.cpp). Each request waits
  // until the server has carried it out.
  // Locks the pointer to the window when it is the one the keys go to; with `resume` the
  // lock begins again (or begins, if it is not that window now) each time it is. B_OK
  // when locked now or to begin later, B_NOT_ALLOWED when neither.
  status_t lock_pointer(WindowRecord* record, bool resume);
  void unlock_pointer(WindowRecord* record);   // ends the lock and its resumption
  bool is_pointer_locked(WindowRecord* record);
  // Moves the pointer to (x, y) of the window's content area, kept inside it: a move, or
  // while locked where the pointer is held. B_NOT_ALLOWED unless the keys go to it.
  status_t warp_pointer(WindowRecord* record, int32 x, int32 y);
  void set_cursor_hidden(WindowRecord* record, bool hidden);
  bool is_cursor_hidden(WindowRecord* record);
  // Whether the cursor shows now: not while the pointer is locked, nor over the content
  // of a window that hides it.
  bool cursor_visible();
  // The mouse moved by (dx, dy) device pixels without a position of its own.
  status_t user_pointer_by(int32 dx, int32 dy);
  void pointer_position(int32* x, int32* y);   // screen pixels
  // A game controller's button or axis message, to the window the keys go to (when it
  // takes input), which then counts as holding the controllers (reconcile_input). Any
  // thread; never waits for the server thread.
  void post_controller_input(uint32 what, const fk::server::InputFields& fields);
  // Where the positions of the window's mouse messages count from, in its content area.
  void set_mouse_origin(WindowRecord* record, int32 x, int32 y);

  // ---- Scan-out. ----
  status_t select_scanout(const std::string& name);
  std::string scanout_name();

private:
  Server();
  ~Server() = delete;

  struct Request {
    std::function<void()> work;
    bool beside_hooks = false;   // may run while a ScreenConnected() hook runs
    bool done = false;
  };
  enum class Beside { kNo, kHooks };

  // Runs work on the server thread and waits for it; inline on the server thread. With
  // Beside::kHooks (and for every request made from inside a ScreenConnected() hook) it
  // is also carried out while the server waits for such a hook to return.
  void run(std::function<void()> work, Beside beside = Beside::kNo);
  bool on_server_thread() const;
  static int32 thread_entry(void* server);
  void thread_loop();
  void shutdown();

  // The exclusive screen's hook. It waits for its client's frame, and a client inside a
  // frame may wait for the server (SetTitle(), Sync()): it runs on a thread of its own,
  // "screen_connection", while the server thread carries out the requests that may run
  // beside it (those the hook makes, and those marked so), until it returns.
  void call_screen_connected(WindowRecord* record, bool connected);
  static int32 hook_thread_entry(void* server);
  void hook_loop();

  // State changes, on the server thread.
  WindowRecord* find_record(BWindow* window);   // mutex held
  WindowRecord* find_record_locking(BWindow* window);   // takes the mutex for the lookup
  // Runs action(record) in one request with the window's record, or B_BAD_VALUE.
  template <typename Action>
  status_t act_on_record(BWindow* window, Action action);
  void raise_locked(WindowRecord* record);
  void set_active_locked(WindowRecord* record);
  void sync_told_state_locked();
  void update_screen();
  void reconcile_desktop();
  void compute_layout_locked();
  void commit_layout_locked();
  void paint_decoration_locked(WindowRecord* record, const fk::gfx::Region& area);
  WindowRecord* wanted_exclusive_locked();
  void take_exclusive(WindowRecord* record);
  void release_exclusive();
  void apply_mode_locked(const ModeInfo& mode);
  void clear_committed_locked();
  void call_direct_connected(WindowRecord* record, uint32 state, const fk::gfx::Region& clip,
                             clipping_rect bounds);
  void attach_scanout_locked();
  // The retrace at the host display's refresh rate, where the scan-out reports one.
  void follow_host_refresh();
  // Host windows: the pixels the layout in progress gives a window on the screen.
  void place_pixels_locked(WindowRecord* record, bool on_screen);
  std::vector<uint8> compose_host_windows_locked();

  fk::gfx::Surface desktop_surface_locked() const;
  fk::gfx::Surface displayed_surface_locked() const;
  clipping_rect screen_rect_locked() const;
  bool map_video_memory(size_t bytes);

  // The user's input, on the server thread.
  HitResult hit_test(int32 x, int32 y);
  void key_input(const fk::scanout::InputEvent& event);
  void text_input(const fk::scanout::InputEvent& event);
  void pointer_input(const fk::scanout::InputEvent& event);
  // The pointer goes to (x, y), screen pixels: a move, or while it is locked motion from
  // where it is held. A `warp` moves it without motion (no deltas), also while locked.
  void move_pointer_to(int32 x, int32 y, bigtime_t when, bool warp);
  // The pointer moved by (dx, dy): to the locked window as motion alone, or as a move.
  void relative_pointer_input(int32 dx, int32 dy, bigtime_t when);
  // Begins or ends the pointer lock of a window; after every change of the screen the
  // lock ends where its window no longer gets the keys, and begins where it resumes.
  void begin_pointer_lock(WindowRecord* record, bigtime_t when);
  void end_pointer_lock();
  void reconcile_pointer_lock();
  // Whether the cursor is hidden now: the pointer locked, or over a content area that
  // hides it.
  bool cursor_hidden_now();
  // Tells the scan-out what the pointer lock and the cursor are now, where that changed.
  void tell_scanout_pointer();
  // Moves the host's pointer where the server's is (a warp, or the lock's held point).
  void warp_host_pointer(WindowRecord* record);
  void button_input(const fk::scanout::InputEvent& event);
  void wheel_input(const fk::scanout::InputEvent& event);
  // The window that keys go to (the mutex held, or taken), the one whose content holds a
  // point: null when none.
  WindowRecord* key_target_locked() const;
  WindowRecord* key_target();
  WindowRecord* content_at(int32 x, int32 y);
  // Whether a window receives the user's input: shown, not minimized, not detached, on
  // the current workspace, and the exclusive screen when there is one. Mutex held.
  bool takes_input_locked(const WindowRecord* record) const;
  // Posts to a window that takes input.
  void deliver(WindowRecord* record, uint32 what, fk::server::InputFields fields,
               bool merge = false);
  // After a change of the screen: each window that no longer takes the keyboard (it is
  // not the one keys go to) or the mouse gives back what it holds (take_input_from).
  void reconcile_input();
  // Drops `record`'s share of the input state (the `lost` kInputLost... bits) and, unless
  // it is detached, tells the window so that its hooks get the releases.
  void take_input_from(WindowRecord* record, uint32 lost);
  // Where the pointer is, in a window's content coordinates from its mouse origin.
  BPoint content_point(WindowRecord* record) const;
  // The pointer left `fInput.pointer_in` (if it was in one) for `now_in`.
  void pointer_enters(WindowRecord* now_in, bigtime_t when);
  void forget_input(WindowRecord* record);
  // The host took the keyboard and the mouse away: what is held counts as released.
  void release_held_input();

  // ServerActions, for the scan-out's poll().
  void input(const fk::scanout::InputEvent& event) override;
  void click_close_box(BWindow* window) override;
  void minimize(BWindow* window) override;
  void restore(BWindow* window) override;
  void activate(BWindow* window) override;
  void focus_lost() override;
  void deactivate(BWindow* window) override;
  void move(BWindow* window, int32 left, int32 top, bigtime_t when) override;
  BWindow* front_window() override;

  // WindowSource, for a scan-out that hosts windows (from its own thread).
  bigtime_t next_scan(bigtime_t now) override;
  void host_windows(std::vector<fk::scanout::HostWindow>& windows) override;

  friend class DrawAccess;
  // What DrawAccess computes its clip list in; only one access holds the mutex at a
  // time, and reusing these keeps drawing free of allocations.
  fk::gfx::Region fDrawClip;
  fk::gfx::Region fDrawLimit;

  // ---- Guarded by fMutex. ----
  std::mutex fMutex;
  uint8* fMapping = nullptr;         // guard page, video memory, guard page
  size_t fMappingSize = 0;
  uint8* fVideoMemory = nullptr;
  size_t fVideoMemorySize = 0;
  ModeInfo fMode;                    // the mode the screen is in now
  ModeInfo fDesktopMode;             // the desktop's mode (applied when it has the screen)
  fk::gfx::Palette fPalette;
  std::vector<WindowRecord*> fWindows;   // z-order, front first
  WindowRecord* fActive = nullptr;
  std::vector<WindowRecord*> fWorkspaceActive;   // per workspace, remembered on a switch
  int32 fWorkspace = 0;
  fk::gfx::Region fDesktopVisible;   // committed desktop background
  fk::gfx::Region fDesktopTarget;
  int32 fUpdatePasses = 0;
  std::condition_variable fUpdatePassesDone;

  // The exclusive screen.
  WindowRecord* fExclusive = nullptr;     // the window that has the screen
  WindowRecord* fTaking = nullptr;        // the window about to take it
  int32 fFrameBufferWidth = 0;
  int32 fFrameBufferHeight = 0;
  int32 fDisplayX = 0;
  int32 fDisplayY = 0;
  bool fModeSwitching = false;

  // ---- Server thread only. ----
  // The user's input: the pointer, the buttons and keys held, and who they act on.
  struct InputState {
    int32 x = 0;
    int32 y = 0;
    uint32 buttons = 0;
    WindowRecord* pointer_in = nullptr;    // told it has the pointer
    WindowRecord* over = nullptr;          // host windows: the one under the pointer
    WindowRecord* capture = nullptr;       // got the press: gets the mouse until all are up
    WindowRecord* drag = nullptr;          // its tab is being dragged
    int32 drag_dx = 0;                     // from the pointer to the content's corner
    int32 drag_dy = 0;
    WindowRecord* close_pressed = nullptr; // close box pressed, waiting for the release
    WindowRecord* locked = nullptr;        // the pointer is locked to it, held at (x, y)
    // The last press, for click counts.
    WindowRecord* click_window = nullptr;
    uint32 click_button = 0;
    bigtime_t click_when = 0;
    int32 click_x = 0;
    int32 click_y = 0;
    int32 clicks = 0;
    int32 repeats[256];                    // per key: presses since it went down, -1 up
    // Per key: the window that got its press, which gets its repeats and its release;
    // null when none did or it gave the key back.
    WindowRecord* key_holders[256] = {};
    InputState() { for (int32& r : repeats) r = -1; }
  };
  InputState fInput;
  std::atomic<uint32> fModifiers{0};       // written on the server thread
  // The window that got the latest game controller message, until it stops receiving
  // the keyboard and is told to let go of what it was told is held. Guarded by fMutex.
  WindowRecord* fControllerHolder = nullptr;
  bool fInUpdate = false;
  bool fUpdateAgain = false;
  std::unique_ptr<fk::scanout::Scanout> fScanout;
  std::string fScanoutName;
  bool fHostWindows = false;   // the scan-out hosts windows (written under fMutex)
  fk::scanout::PointerWish fToldPointer;   // what the scan-out was last told
  // host_windows() calls (under fMutex), the changes of windows shown at every one.
  uint64 fHostListings = 0;

  // ---- Request queue. ----
  std::mutex fQueueMutex;
  std::condition_variable fQueueCondition;   // a request was queued
  std::condition_variable fDoneCondition;    // a request was done
  std::deque<Request*> fQueue;
  bool fPollRequested = false;   // the scan-out has host events waiting
  bool fStopping = false;
  thread_id fThread = -1;
  // The hook the server waits for: set by the server thread, run and marked done by the
  // hook thread.
  struct HookCall {
    const std::function<void()>* hook;
    bool done = false;
  };
  HookCall* fHookCall = nullptr;
  std::condition_variable fHookCondition;   // a hook is to be called
  thread_id fHookThread = -1;
  std::atomic<bool> fThreadStarted{false};

  // ---- Retrace clock. ----
  std::atomic<bool> fRetraceEnabled{true};
  std::atomic<int64> fRetracePeriod{16667};   // microseconds
  bigtime_t fRetraceEpoch = 0;
};

// The size video memory gets when the server is created (set before that).
size_t configured_video_memory_size();
void configure_video_memory_size(size_t bytes);

// One line on the error stream: "framekit: <text>".
void report(const std::string& text);

}  // namespace fk::server
