/// \file
/// Control of the display server for tests and tools: the screen's mode and memory,
/// screenshots, the retrace clock, capabilities, and the user's actions. A client
/// program never needs it; tests drive the system through it and the kits' public calls.
///
/// Every action is carried out by the server before the call returns (hooks it causes,
/// such as DirectConnected or ScreenConnected, have returned; messages it causes, such as
/// WindowActivated, are queued for the window's thread). Every call may be made from any
/// thread, the server's own included (a hook); all but the video memory's size and the
/// game controllers' start the server when none runs.
#pragma once

#include <GraphicsDefs.h>
#include <InputDefs.h>
#include <Rect.h>

#include <string>
#include <vector>

class BWindow;

/// The test and tool side of the display server.
namespace display_control {

// ---- Configuration: call before the first window is created (or any time for the
// switches). ----
/// Sets the size of the video memory (default 32 MiB) and clears it. B_BAD_VALUE when
/// the desktop's mode would not fit (before the server runs: below 1024 x 768 x 4
/// bytes), B_NOT_ALLOWED while a window is attached or the screen is taken, B_NO_MEMORY
/// when it cannot be mapped.
status_t set_video_memory_size(size_t bytes);
size_t video_memory_size();   ///< the size of the video memory, in bytes
/// Sets the desktop's mode and redraws the screen: B_BAD_VALUE for a space that is not
/// a screen space or a size outside 1 to 16384, B_NO_MEMORY when it does not fit the
/// video memory.
status_t set_mode(int32 width, int32 height, color_space space);
/// A screen mode, as current_mode() reports it.
struct Mode {
  int32 width;            ///< in pixels
  int32 height;           ///< in rows
  color_space space;      ///< the pixel format
  int32 bytes_per_row;    ///< from the start of one row to the next
  int32 bits_per_pixel;   ///< of `space`
};
/// The mode displayed now: the desktop's, or the exclusive screen's while it is taken.
Mode current_mode();
/// The retrace clock's rate, 1 to 1000 Hz (default 60); any other rate is refused with
/// B_BAD_VALUE and the clock keeps its rate.
status_t set_retrace_rate(double hertz);
bigtime_t retrace_period();   ///< microseconds from one retrace to the next
/// Whether there is a retrace to wait for (default true); false: WaitForRetrace fails
/// at once.
void set_retrace_enabled(bool enabled);
/// What BWindowScreen::CanControlFrameBuffer() reports from now on.
void set_frame_buffer_control(bool enabled);
/// What BDirectWindow::SupportsWindowMode() reports from now on.
void set_window_mode_supported(bool enabled);

// ---- The virtual clock, for tests that need time to be exact. ----
/// On: system_time() stands at a retrace and moves only when advanced; snooze(),
/// snooze_until(), BScreen::WaitForRetrace() and semaphore and port waits with an
/// absolute timeout (B_ABSOLUTE_TIMEOUT, a system_time()) sleep until an advance carries
/// it past their deadline. Relative timeouts (semaphores, ports, lockers) keep the host's
/// clock, so a test's bounded waits end whether or not the clock moves.
/// Off: system_time() is the host's clock again (it may be behind what the virtual one
/// read: a schedule made on the virtual clock waits out the difference), and sleepers
/// finish their sleeps on it. Any thread, one test at a time.
void use_virtual_clock(bool on);
/// Moves the virtual clock to the `count`-th retrace from now, deadline by deadline: at
/// each, the threads that wake have woken and are blocked again (or a second has
/// passed) before it moves on, so what they do at that moment is done when the call
/// returns. Advances made at the same time add up: "now" is where the advances already
/// under way are heading. Any thread but one that the clock puts to sleep.
void advance_retraces(int32 count);
/// Moves the virtual clock by `microseconds`, as advance_retraces() does.
void advance_time(bigtime_t microseconds);
/// Threads asleep on the virtual clock (in snooze(), snooze_until(), WaitForRetrace(),
/// or a wait with an absolute timeout). Any thread.
int32 clock_sleepers();
/// Retraces since the retrace clock's epoch: the index of the latest one at or before
/// system_time(). Any thread.
int64 retrace_count();

// ---- The screen's memory. ----
/// The first byte of the whole video memory; valid until its size is set again.
uint8* video_memory();
/// The displayed area's origin in video memory, x (moved by MoveDisplayArea).
int32 display_area_x();
/// The displayed area's origin in video memory, y (moved by MoveDisplayArea).
int32 display_area_y();
/// The displayed screen as RGBA pixels (4 bytes each, row after row), converted from the
/// mode's pixel format; *width and *height receive its size. It shows whole updates: it
/// waits (a second at most) for windows in the middle of their Draw calls to finish them.
std::vector<uint8> capture_rgba(int32* width, int32* height);
/// Writes the displayed screen as a PNG file: B_BAD_VALUE for a NULL path, an error
/// when the file cannot be written.
status_t screenshot(const char* png_path);

// ---- Windows. ----
/// Windows on the screen (shown, not minimized, on the current workspace), front first.
std::vector<BWindow*> windows_front_to_back();
/// The visible region of a window's content area, in screen pixels, as disjoint
/// rectangles (empty when hidden, minimized or covered).
std::vector<clipping_rect> visible_region(BWindow* window);
BWindow* active_window();   ///< the active window, or NULL when the desktop has the focus

// ---- The user's actions. ----
// The actions on a window fail with B_BAD_VALUE for a window the server does not know.
/// Sends B_QUIT_REQUESTED to the window; B_NOT_ALLOWED for a B_NOT_CLOSABLE one.
status_t click_close_box(BWindow* window);
status_t minimize(BWindow* window);   ///< minimizes the window
status_t restore(BWindow* window);    ///< shows a minimized window again
status_t activate(BWindow* window);   ///< raises and activates the window
status_t deactivate_all();            ///< the desktop takes the focus
status_t raise(BWindow* window);      ///< brings the window to the front
/// Moves the window's content area to (left, top) in screen pixels; B_NOT_ALLOWED for a
/// B_NOT_MOVABLE window.
status_t move(BWindow* window, int32 left, int32 top);
/// Makes `workspace` (0 to 31, else B_BAD_VALUE) the current one.
status_t switch_workspace(int32 workspace);
int32 current_workspace();   ///< the current workspace, 0 to 31

// ---- The user's keyboard and mouse, as the host reports them (InputDefs.h). Each
// event is stamped with system_time() at the call; the server does what the host's would
// (a press activates and raises the window under the pointer, a drag on a tab moves it,
// a click on the close box closes it) and queues the messages for the window that gets
// them before the call returns. ----
/// Presses a key (B_KEY_...); pressing it again while it is down is a repeat.
status_t press_key(int32 key);
status_t release_key(int32 key);   ///< releases a key (B_KEY_...)
/// Characters typed without a key of their own (an input method): a B_KEY_DOWN each;
/// B_BAD_VALUE for NULL.
status_t type_text(const char* utf8);
/// Moves the pointer to (x, y) in screen pixels, kept on the screen; while it is locked
/// to a window, the window gets the motion from where it is held, which it stays.
status_t move_pointer(int32 x, int32 y);
/// The mouse moves by (dx, dy) device pixels, as a mouse reports motion: the pointer
/// moves by it (kept on the screen), or while it is locked to a window
/// (BWindow::LockPointer()) stays where it is held and the window gets the motion.
status_t move_pointer_by(int32 dx, int32 dy);
/// Where the pointer is, in screen pixels (either may be NULL).
void pointer_position(int32* x, int32* y);
/// Whether the cursor shows now: not while the pointer is locked, nor over the content
/// area of a window that hides it (BWindow::SetCursorHidden()).
bool cursor_visible();
/// Presses one button (B_PRIMARY_MOUSE_BUTTON...) at the pointer; B_BAD_VALUE for
/// another value.
status_t press_button(uint32 button = B_PRIMARY_MOUSE_BUTTON);
/// Releases one button at the pointer, as press_button().
status_t release_button(uint32 button = B_PRIMARY_MOUSE_BUTTON);
/// Turns the wheel by steps: positive is right and towards the user.
status_t turn_wheel(float delta_x, float delta_y);
uint32 modifiers();   ///< the modifier keys down and the locks on
/// The host's window loses the focus, as when the user switches to another program:
/// every key and button counts as released (the windows that held them get their
/// releases) and the desktop takes the focus.
status_t host_focus_lost();

// ---- Game controllers (GameController.h), as if the user plugged them in and used
// them. The messages they cause are queued before each call returns; the application and
// the active window get them as they get the host's. ----
/// Plugs in a controller of the common layout named `name`, which can rumble or not;
/// returns its id (positive), or B_BAD_VALUE for a NULL name.
int32 connect_controller(const char* name, bool can_rumble = true);
/// Unplugs a controller connect_controller() made: what is held is released first. B_BAD_VALUE
/// for any other id, or one already unplugged.
status_t disconnect_controller(int32 id);
/// Presses a button (B_CONTROLLER_BUTTON_...) of a controller connect_controller() made;
/// pressing a button that is down changes nothing. B_BAD_VALUE for another id or button.
status_t press_controller_button(int32 id, int32 button);
/// Releases a button, as press_controller_button().
status_t release_controller_button(int32 id, int32 button);
/// Moves an axis (B_CONTROLLER_AXIS_...) to `value`, clamped to -1 to 1 (a trigger: 0 to
/// 1); B_BAD_VALUE for another id or axis, or a value that is not a number.
status_t move_controller_axis(int32 id, int32 axis, float value);
/// The last rumble asked of a controller (any, the host's too) through
/// BGameController::Rumble() and accepted, and in *count how many were (each pointer may
/// be NULL); B_BAD_VALUE for an id no controller ever had.
status_t controller_rumble(int32 id, float* low, float* high, bigtime_t* duration,
                           int32* count = NULL);

// ---- Scan-out. ----
/// Shows the screen through the scan-out `name`: "headless" (default), "sdl" (each
/// window a window of the host's desktop) or "sdl-desktop" (the whole screen in one host
/// window); FRAMEKIT_DISPLAY chooses it when nothing else does. Unknown or unbuilt names
/// give B_NAME_NOT_FOUND with a message on the error stream, and the headless scan-out.
status_t select_scanout(const char* name);
std::string scanout_name();   ///< the name of the scan-out in use
/// The names select_scanout() accepts in this build.
std::vector<std::string> available_scanouts();

}  // namespace display_control
