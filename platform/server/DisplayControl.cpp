// display_control: the test and tool side of the display server.
#include <DisplayControl.h>

#include "graphics/png_writer.h"
#include "kernel/private/KernelInternal.h"
#include "scanout/scanout.h"
#include "server/private/Controllers.h"
#include "server/private/Server.h"

using fk::server::ControllerHub;
using fk::server::Server;

namespace display_control {

// Asks for a server with existing(), which may give null, so this function has two paths. A
// running server takes the request and its status is the answer; with none, the size is checked
// here and stored as configuration.
status_t set_video_memory_size(size_t bytes) {
  if (Server* server = Server::existing()) return server->set_video_memory_size(bytes);
  // The smallest size taken on this path is 1024 * 768 * 4 = 3145728 bytes; 3145727 returns
  // B_BAD_VALUE and leaves the configured size as it was. A running server gets the size before
  // this check is reached.
  if (bytes < static_cast<size_t>(1024) * 768 * 4) return B_BAD_VALUE;
  fk::server::configure_video_memory_size(bytes);
  return B_OK;
}

size_t video_memory_size() {
  // Makes the same choice as the setter, so a size configured with no server present is read back
  // from the place it was written to.
  if (Server* server = Server::existing()) return server->video_memory_size();
  return fk::server::configured_video_memory_size();
}

status_t set_mode(int32 width, int32 height, color_space space) {
  return Server::instance().set_desktop_mode(fk::server::ModeInfo{width, height, space});
}

Mode current_mode() {
  // One copy of the mode supplies all five values, so the row length and pixel depth belong to the
  // same mode as the width and height.
  fk::server::ModeInfo mode = Server::instance().displayed_mode();
  return Mode{mode.width, mode.height, mode.space, mode.bytes_per_row(), mode.bits_per_pixel()};
}

status_t set_retrace_rate(double hertz) { return Server::instance().set_retrace_rate(hertz); }
bigtime_t retrace_period() { return Server::instance().retrace_period(); }
void set_retrace_enabled(bool enabled) { Server::instance().set_retrace_enabled(enabled); }
void use_virtual_clock(bool on) { Server::instance().use_virtual_clock(on); }
void advance_retraces(int32 count) { Server::instance().advance_retraces(count); }
void advance_time(bigtime_t microseconds) { Server::instance().advance_time(microseconds); }
// Asks the kernel layer directly, without going through Server::instance() as the clock calls
// above do.
int32 clock_sleepers() { return fk::kernel::virtual_clock_sleepers(); }
int64 retrace_count() { return Server::instance().retrace_count(); }
void set_frame_buffer_control(bool enabled) { Server::instance().frame_buffer_control = enabled; }
void set_window_mode_supported(bool enabled) { Server::instance().window_mode_supported = enabled; }

uint8* video_memory() { return Server::instance().video_memory(); }
int32 display_area_x() { return Server::instance().display_area_x(); }
int32 display_area_y() { return Server::instance().display_area_y(); }

std::vector<uint8> capture_rgba(int32* width, int32* height) {
  return Server::instance().capture_rgba(width, height);
}

status_t screenshot(const char* png_path) {
  // A null path is refused before any pixels are captured.
  if (!png_path) return B_BAD_VALUE;
  // Both sizes start at zero, so the writer gets defined values even if the capture leaves them
  // alone.
  int32 width = 0;
  int32 height = 0;
  std::vector<uint8> pixels = Server::instance().capture_rgba(&width, &height);
  return fk::gfx::write_png_rgba(png_path, pixels.data(), width, height);
}

std::vector<BWindow*> windows_front_to_back() { return Server::instance().windows_front_to_back(); }

std::vector<clipping_rect> visible_region(BWindow* window) {
  return Server::instance().visible_region_of(window);
}

BWindow* active_window() { return Server::instance().active_window(); }

status_t click_close_box(BWindow* window) { return Server::instance().user_close(window); }
// Minimizing and restoring are one server call; the flag is true here and false in restore().
status_t minimize(BWindow* window) { return Server::instance().user_minimize(window, true); }
status_t restore(BWindow* window) { return Server::instance().user_minimize(window, false); }
status_t activate(BWindow* window) { return Server::instance().user_activate(window); }
status_t deactivate_all() { return Server::instance().user_deactivate_all(); }
status_t raise(BWindow* window) { return Server::instance().user_raise(window); }
status_t move(BWindow* window, int32 left, int32 top) {
  return Server::instance().user_move(window, left, top);
}
status_t switch_workspace(int32 workspace) { return Server::instance().switch_workspace(workspace); }
int32 current_workspace() { return Server::instance().current_workspace(); }

namespace {

// Key, button, text, wheel and absolute pointer events all pass through here. The event is taken
// by value and stamped at the moment it is sent, so callers leave `when` unset; a value put there
// earlier would be overwritten.
status_t input(fk::scanout::InputEvent event) {
  event.when = system_time();
  return Server::instance().user_input(event);
}

fk::scanout::InputEvent key_event(int32 key, bool down) {
  fk::scanout::InputEvent event;
  event.kind = fk::scanout::InputEvent::kKey;
  event.key = key;
  event.down = down;
  return event;
}

fk::scanout::InputEvent button_event(uint32 button, bool down) {
  fk::scanout::InputEvent event;
  event.kind = fk::scanout::InputEvent::kButton;
  event.button = button;
  event.down = down;
  return event;
}

}  // namespace

// Sends only the down half: press_key(k) makes one kKey event with key k and down true. The up
// half goes out only when release_key(k) is called.
status_t press_key(int32 key) { return input(key_event(key, true)); }
status_t release_key(int32 key) { return input(key_event(key, false)); }

// The whole string travels as one kText event, with no key events made for its characters. Null is
// refused, while an empty string is still sent.
status_t type_text(const char* utf8) {
  if (!utf8) return B_BAD_VALUE;
  fk::scanout::InputEvent event;
  event.kind = fk::scanout::InputEvent::kText;
  event.text = utf8;
  return input(event);
}

status_t move_pointer(int32 x, int32 y) {
  fk::scanout::InputEvent event;
  event.kind = fk::scanout::InputEvent::kPointer;
  event.x = x;
  event.y = y;
  return input(event);
}

// Relative motion has its own server call, so it builds no InputEvent and gets no time stamp from
// input().
status_t move_pointer_by(int32 dx, int32 dy) { return Server::instance().user_pointer_by(dx, dy); }

void pointer_position(int32* x, int32* y) { Server::instance().pointer_position(x, y); }

bool cursor_visible() { return Server::instance().cursor_visible(); }

status_t press_button(uint32 button) { return input(button_event(button, true)); }
status_t release_button(uint32 button) { return input(button_event(button, false)); }

status_t turn_wheel(float delta_x, float delta_y) {
  fk::scanout::InputEvent event;
  event.kind = fk::scanout::InputEvent::kWheel;
  event.delta_x = delta_x;
  event.delta_y = delta_y;
  return input(event);
}

uint32 modifiers() { return Server::instance().input_modifiers(); }
status_t host_focus_lost() { return Server::instance().host_focus_lost(); }

// The result shares one int32 between an id and an error such as B_BAD_VALUE, so check it before
// passing it to the controller calls below.
int32 connect_controller(const char* name, bool can_rumble) {
  if (!name) return B_BAD_VALUE;
  return ControllerHub::instance().connect_injected(name, can_rumble);
}

status_t disconnect_controller(int32 id) { return ControllerHub::instance().disconnect_injected(id); }

status_t press_controller_button(int32 id, int32 button) {
  return ControllerHub::instance().set_injected_button(id, button, true);
}

status_t release_controller_button(int32 id, int32 button) {
  return ControllerHub::instance().set_injected_button(id, button, false);
}

status_t move_controller_axis(int32 id, int32 axis, float value) {
  return ControllerHub::instance().set_injected_axis(id, axis, value);
}

status_t controller_rumble(int32 id, float* low, float* high, bigtime_t* duration,
                           int32* count) {
  return ControllerHub::instance().last_rumble(id, low, high, duration, count);
}

status_t select_scanout(const char* name) {
  // Null is refused before the server is reached, so the current choice stays.
  if (!name) return B_BAD_VALUE;
  return Server::instance().select_scanout(name);
}

std::string scanout_name() { return Server::instance().scanout_name(); }

// The names come from the scanout layer itself, so listing them makes no call to
// Server::instance() here.
std::vector<std::string> available_scanouts() { return fk::scanout::scanout_names(); }

}  // namespace display_control
