// Game controllers: the hub that keeps every controller's state and sends the messages
// about it, and the server's share, which posts buttons and axes to the window the keys
// go to.
#include "server/private/Controllers.h"

#include <GameController.h>
#include <InputDefs.h>
#include <OS.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "server/private/Server.h"

namespace fk::server {

// ---- The server's share. ----

void Server::post_controller_input(uint32 what, const InputFields& fields) {
  // The hub calls this while it holds its own mutex, so the lock order is hub first, then server.
  // Code that holds the server's mutex must not call into the hub, or the two can deadlock.
  std::lock_guard<std::mutex> lock(fMutex);
  WindowRecord* target = key_target_locked();
  // Input with no window to go to is dropped here, though the hub has already recorded the new
  // state.
  if (!target || !takes_input_locked(target)) return;
  // The window becomes the holder only if the post succeeded. Reconcile_input and
  // release_held_input read the holder later to tell that window its input is lost.
  if (target->post_input(what, fields, what == B_CONTROLLER_AXIS_MOVED)) fControllerHolder = target;
}

// ---- The hub. ----

namespace {
std::atomic<ControllerHub*> g_hub{nullptr};
}  // namespace

// The static's initializer runs once even when threads race for the first call.
ControllerHub& ControllerHub::instance() {
  // Never destroyed: sources and late callers may use it until the process is gone.
  static ControllerHub* hub = [] {
    ControllerHub* made = new ControllerHub();
    g_hub.store(made);
    return made;
  }();
  return *hub;
}

// Null until the first call of instance(); asking here does not create the hub.
ControllerHub* ControllerHub::existing() { return g_hub.load(); }

ControllerHub::ControllerHub() = default;

// The once flag is never reset, so a call after stop_host_source() does not start the source
// again.
void ControllerHub::start_host_source() {
  std::call_once(fHostStarted, [this] {
#ifdef FRAMEKIT_HAVE_SDL
    fHostSource = fk::scanout::make_sdl_controllers(*this);
#endif
  });
}

void ControllerHub::stop_host_source() { fHostSource.reset(); }

// Ids start at 1 and records are appended in id order and never erased, so id 3 is at index 2,
// even after a disconnect. The pointer is good only under the lock and until the next push_back,
// which may move the records.
ControllerHub::Record* ControllerHub::find_locked(int32 id) {
  if (id < 1 || id >= fNextID) return nullptr;
  return &fRecords[size_t(id - 1)];
}

// Sent under the lock, so the messages leave in the order the states changed. Without a valid
// application the message is dropped; set_application makes up for missed connections.
void ControllerHub::tell_application_locked(uint32 what, const Record& record, bigtime_t when) {
  if (!fApplication.IsValid()) return;
  BMessage message(what);
  message.AddInt64("when", when);
  message.AddInt32("controller", record.id);
  if (what == B_CONTROLLER_CONNECTED) message.AddBool("rumble", record.can_rumble);
  fApplication.SendMessage(&message);
}

void ControllerHub::set_application(const BMessenger& application) {
  std::lock_guard<std::mutex> lock(fMutex);
  fApplication = application;
  bigtime_t now = system_time();
  // Controllers that came before the application are announced now. Holding the lock from the
  // assignment on keeps a new connection from being missed or told twice.
  for (const Record& record : fRecords) {
    if (record.connected) tell_application_locked(B_CONTROLLER_CONNECTED, record, now);
  }
}

std::vector<int32> ControllerHub::connected_ids() {
  std::lock_guard<std::mutex> lock(fMutex);
  std::vector<int32> ids;
  for (const Record& record : fRecords) {
    if (record.connected) ids.push_back(record.id);
  }
  return ids;
}

// True for a disconnected controller too, since its record stays. The name is written only when
// the id is found.
bool ControllerHub::known(int32 id, std::string* name) {
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = find_locked(id);
  if (record && name) *name = record->name;
  return record != nullptr;
}

bool ControllerHub::connected(int32 id) {
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = find_locked(id);
  return record && record->connected;
}

bool ControllerHub::can_rumble(int32 id) {
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = find_locked(id);
  return record && record->can_rumble;
}

// On an unknown or disconnected id the caller gets a default state along with the error, not stale
// values.
status_t ControllerHub::state(int32 id, game_controller_state* state) {
  if (!state) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(fMutex);
  *state = game_controller_state();
  Record* record = find_locked(id);
  if (!record) return B_BAD_VALUE;
  if (!record->connected) return B_NOT_ALLOWED;
  *state = record->state;
  return B_OK;
}

status_t ControllerHub::rumble(int32 id, float low, float high, bigtime_t duration) {
  // Written as negated ranges so that NaN, which fails every comparison, is refused as well.
  if (!(low >= 0 && low <= 1) || !(high >= 0 && high <= 1) || duration < 0) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = find_locked(id);
  if (!record) return B_BAD_VALUE;
  if (!record->connected) return B_NOT_ALLOWED;
  if (!record->can_rumble) return B_UNSUPPORTED;
  // An injected controller has no device, so its request is only recorded. When a device fails,
  // the recorded values and the count stay as they were.
  if (record->device && !record->device->rumble(low, high, duration)) return B_ERROR;
  record->rumble_low = low;
  record->rumble_high = high;
  record->rumble_duration = duration;
  record->rumbles++;
  return B_OK;
}

// The device is kept as a plain pointer that rumble() uses, so it must outlive the connection;
// controller_disconnected clears it.
int32 ControllerHub::controller_connected(const char* name, bool can_rumble,
                                          fk::scanout::ControllerDevice* device) {
  std::lock_guard<std::mutex> lock(fMutex);
  Record record;
  record.id = fNextID++;
  record.name = name ? name : "";
  record.can_rumble = can_rumble;
  record.device = device;
  fRecords.push_back(record);
  tell_application_locked(B_CONTROLLER_CONNECTED, fRecords.back(), system_time());
  return record.id;
}

void ControllerHub::controller_disconnected(int32 id) {
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = find_locked(id);
  if (!record || !record->connected) return;
  // What the active window was told is held comes back to rest first, as the device
  // would report it.
  bigtime_t now = system_time();
  // This must come before connected is cleared and the disconnect is announced. Controls already
  // at rest send nothing, because the change methods return early.
  for (int32 button = 0; button < B_CONTROLLER_BUTTON_COUNT; ++button)
    change_button_locked(*record, button, false, now);
  for (int32 axis = 0; axis < B_CONTROLLER_AXIS_COUNT; ++axis)
    change_axis_locked(*record, axis, 0, now);
  record->connected = false;
  record->device = nullptr;
  tell_application_locked(B_CONTROLLER_DISCONNECTED, *record, now);
}

void ControllerHub::controller_button(int32 id, int32 button, bool down, bigtime_t when) {
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = find_locked(id);
  if (record && record->connected) change_button_locked(*record, button, down, when);
}

void ControllerHub::controller_axis(int32 id, int32 axis, float value, bigtime_t when) {
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = find_locked(id);
  if (record && record->connected) change_axis_locked(*record, axis, value, when);
}

void ControllerHub::change_button_locked(Record& record, int32 button, bool down, bigtime_t when) {
  if (button < 0 || button >= B_CONTROLLER_BUTTON_COUNT) return;
  const uint32 bit = 1u << button;
  // A repeated report sends nothing, and the toggle below is right only because the bit is known
  // to differ. With buttons 5, pressing button 1 (bit 2) gives 7, and the message carries that new
  // set.
  if (bool(record.state.buttons & bit) == down) return;
  record.state.buttons ^= bit;
  InputFields fields;
  fields.when = when;
  fields.controller = record.id;
  fields.control = button;
  fields.controller_buttons = record.state.buttons;
  post_to_window(down ? B_CONTROLLER_BUTTON_DOWN : B_CONTROLLER_BUTTON_UP, fields);
}

void ControllerHub::change_axis_locked(Record& record, int32 axis, float value, bigtime_t when) {
  // NaN would pass through the clamp and never equal the stored value, so every report would be
  // posted.
  if (axis < 0 || axis >= B_CONTROLLER_AXIS_COUNT || std::isnan(value)) return;
  const bool trigger =
      axis == B_CONTROLLER_AXIS_LEFT_TRIGGER || axis == B_CONTROLLER_AXIS_RIGHT_TRIGGER;
  // Clamping comes before the comparison: 1.2 followed by 1.5 is 1.0 both times and sends one
  // message. A trigger's -0.5 becomes 0, a stick's stays.
  value = std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
  if (record.state.axes[axis] == value) return;
  record.state.axes[axis] = value;
  InputFields fields;
  fields.when = when;
  fields.controller = record.id;
  fields.control = axis;
  fields.value = value;
  post_to_window(B_CONTROLLER_AXIS_MOVED, fields);
}

void ControllerHub::post_to_window(uint32 what, const InputFields& fields) {
  // No server yet: no window to tell.
  if (Server* server = Server::existing()) server->post_controller_input(what, fields);
}

// ---- display_control's controllers. ----

int32 ControllerHub::connect_injected(const char* name, bool can_rumble) {
  // This takes the same non-recursive mutex, so it has to finish before the lock below.
  int32 id = controller_connected(name, can_rumble, nullptr);
  std::lock_guard<std::mutex> lock(fMutex);
  find_locked(id)->injected = true;
  return id;
}

// The injected controller `id` while it is connected, or null.
ControllerHub::Record* ControllerHub::injected_locked(int32 id) {
  // Controllers from the host source yield null, so the injected calls cannot change them.
  Record* record = find_locked(id);
  return record && record->injected && record->connected ? record : nullptr;
}

status_t ControllerHub::disconnect_injected(int32 id) {
  {
    // The block releases the lock before controller_disconnected takes it again. If another call
    // disconnects the controller in between, that one does nothing.
    std::lock_guard<std::mutex> lock(fMutex);
    if (!injected_locked(id)) return B_BAD_VALUE;
  }
  controller_disconnected(id);
  return B_OK;
}

status_t ControllerHub::set_injected_button(int32 id, int32 button, bool down) {
  // Checked here because change_button_locked ignores a bad button silently, and the caller should
  // get an error.
  if (button < 0 || button >= B_CONTROLLER_BUTTON_COUNT) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = injected_locked(id);
  if (!record) return B_BAD_VALUE;
  change_button_locked(*record, button, down, system_time());
  return B_OK;
}

status_t ControllerHub::set_injected_axis(int32 id, int32 axis, float value) {
  // Only NaN and a bad axis are refused; a value of 2.0 is clamped to 1.0 and returns B_OK.
  if (axis < 0 || axis >= B_CONTROLLER_AXIS_COUNT || std::isnan(value)) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = injected_locked(id);
  if (!record) return B_BAD_VALUE;
  change_axis_locked(*record, axis, value, system_time());
  return B_OK;
}

// Also answers for a disconnected controller. Each out pointer may be null, and the count covers
// only the requests that succeeded.
status_t ControllerHub::last_rumble(int32 id, float* low, float* high, bigtime_t* duration,
                                    int32* count) {
  std::lock_guard<std::mutex> lock(fMutex);
  Record* record = find_locked(id);
  if (!record) return B_BAD_VALUE;
  if (low) *low = record->rumble_low;
  if (high) *high = record->rumble_high;
  if (duration) *duration = record->rumble_duration;
  if (count) *count = record->rumbles;
  return B_OK;
}

}  // namespace fk::server
