// Control of the display server for tests and tools: the screen's mode and memory,
// screenshots, the retrace clock, capabilities, and the user's actions. A client
// program never needs it; tests drive the system through it and the kits' public calls.
//
// Every action is carried out by the server before the call returns (hooks it causes,
// such as DirectConnected or ScreenConnected, have returned; messages it causes, such as
// WindowActivated, are queued for the window's thread).
#pragma once

#include <GraphicsDefs.h>
#include <InputDefs.h>
#include <Rect.h>

#include <string>
#include <vector>

class BWindow;

namespace display_control {

// ---- Configuration: call before the first window is created (or any time for the
// switches). ----
status_t set_video_memory_size(size_t bytes);   // default 32 MiB
size_t video_memory_size();
status_t set_mode(int32 width, int32 height, color_space space);  // the desktop's mode
struct Mode {
  int32 width;
  int32 height;
  color_space space;
  int32 bytes_per_row;
  int32 bits_per_pixel;
};
Mode current_mode();
// The retrace clock's rate, 1 to 1000 Hz (default 60); any other rate is refused with
// B_BAD_VALUE and the clock keeps its rate.
status_t set_retrace_rate(double hertz);
bigtime_t retrace_period();                     // microseconds from one retrace to the next
void set_retrace_enabled(bool enabled);         // false: WaitForRetrace fails at once
void set_frame_buffer_control(bool enabled);    // BWindowScreen::CanControlFrameBuffer
void set_window_mode_supported(bool enabled);   // BDirectWindow::SupportsWindowMode

// ---- The screen's memory. ----
uint8* video_memory();                          // the whole video memory
// The displayed area: its origin in video memory (moved by MoveDisplayArea).
int32 display_area_x();
int32 display_area_y();
// The displayed screen as RGBA pixels (4 bytes each, row after row), converted from the
// mode's pixel format. It shows whole updates: it waits (a second at most) for windows
// in the middle of their Draw calls to finish them.
std::vector<uint8> capture_rgba(int32* width, int32* height);
// Writes the displayed screen as a PNG file.
status_t screenshot(const char* png_path);

// ---- Windows. ----
// Windows on the screen (shown, not minimized, on the current workspace), front first.
std::vector<BWindow*> windows_front_to_back();
// The visible region of a window's content area, in screen pixels, as disjoint
// rectangles (empty when hidden, minimized or covered).
std::vector<clipping_rect> visible_region(BWindow* window);
BWindow* active_window();

// ---- The user's actions. ----
status_t click_close_box(BWindow* window);      // sends B_QUIT_REQUESTED to the window
status_t minimize(BWindow* window);
status_t restore(BWindow* window);
status_t activate(BWindow* window);             // raises and activates
status_t deactivate_all();                      // the desktop takes the focus
status_t raise(BWindow* window);
status_t move(BWindow* window, int32 left, int32 top);
status_t switch_workspace(int32 workspace);
int32 current_workspace();

// ---- The user's keyboard and mouse, as the host reports them (InputDefs.h). Each
// event is stamped with system_time() at the call; the server does what the host's would
// (a press activates and raises the window under the pointer, a drag on a tab moves it,
// a click on the close box closes it) and queues the messages for the window that gets
// them before the call returns. ----
status_t press_key(int32 key);                  // B_KEY_...; again while down: a repeat
status_t release_key(int32 key);
// Characters typed without a key of their own (an input method): a B_KEY_DOWN each.
status_t type_text(const char* utf8);
status_t move_pointer(int32 x, int32 y);        // screen pixels, kept on the screen
// One button (B_PRIMARY_MOUSE_BUTTON...) at the pointer; B_BAD_VALUE for another value.
status_t press_button(uint32 button = B_PRIMARY_MOUSE_BUTTON);
status_t release_button(uint32 button = B_PRIMARY_MOUSE_BUTTON);
status_t turn_wheel(float delta_x, float delta_y);   // steps right and towards the user
uint32 modifiers();                             // the modifier keys down and locks on

// ---- Scan-out. ----
// "headless" (default) or "sdl"; FRAMEKIT_DISPLAY chooses it when nothing else does.
// Unknown or unbuilt names give B_NAME_NOT_FOUND with a message on the error stream.
status_t select_scanout(const char* name);
std::string scanout_name();
std::vector<std::string> available_scanouts();

}  // namespace display_control
