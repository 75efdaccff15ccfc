// The game controllers' hub: every controller the sources report (the host's, through
// SDL, and display_control's), its state, and the messages about it (GameController.h).
//
// Created on first use, never destroyed. The host's source starts with the display
// server, before its scan-out (so that the two parts of the library that use SDL start
// it in turn, on one thread), and stops when the server stops. Every call may be made from any thread and returns without waiting for another
// thread: the state and the messages are changed under one lock, so that messages leave
// in the order the changes were made and a state read never sees half a change.
#pragma once

#include <GameController.h>
#include <Messenger.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scanout/controllers.h"
#include "server/private/Server.h"

namespace fk::server {

class ControllerHub final : private fk::scanout::ControllerSink {
public:
  static ControllerHub& instance();
  // The hub, or null while none was made.
  static ControllerHub* existing();
  // Starts the host's source, once: the display server, on its thread, before it starts
  // its scan-out.
  void start_host_source();
  // Stops the host's source, its devices reported unplugged: the server, as it stops.
  void stop_host_source();

  // The application told of connections from now on: first of each controller plugged in
  // already (BApplication's constructor).
  void set_application(const BMessenger& application);

  std::vector<int32> connected_ids();
  // Whether `id` was ever a controller; its name in *name.
  bool known(int32 id, std::string* name);
  bool connected(int32 id);
  bool can_rumble(int32 id);
  // B_OK with the state, B_NOT_ALLOWED (a state at rest) once unplugged, B_BAD_VALUE for
  // an unknown id.
  status_t state(int32 id, game_controller_state* state);
  status_t rumble(int32 id, float low, float high, bigtime_t duration);

  // display_control's controllers: plugged in, used and unplugged by a test.
  int32 connect_injected(const char* name, bool can_rumble);
  status_t disconnect_injected(int32 id);
  status_t set_injected_button(int32 id, int32 button, bool down);
  status_t set_injected_axis(int32 id, int32 axis, float value);
  // The last rumble asked of a controller, and how many were asked; B_BAD_VALUE for an
  // unknown id.
  status_t last_rumble(int32 id, float* low, float* high, bigtime_t* duration, int32* count);

private:
  ControllerHub();

  struct Record {
    int32 id = 0;
    std::string name;
    bool connected = true;
    bool can_rumble = false;
    bool injected = false;
    fk::scanout::ControllerDevice* device = nullptr;
    game_controller_state state;
    float rumble_low = 0;
    float rumble_high = 0;
    bigtime_t rumble_duration = 0;
    int32 rumbles = 0;
  };

  // ControllerSink, for the sources (and the injected controllers).
  int32 controller_connected(const char* name, bool can_rumble,
                             fk::scanout::ControllerDevice* device) override;
  void controller_disconnected(int32 id) override;
  void controller_button(int32 id, int32 button, bool down, bigtime_t when) override;
  void controller_axis(int32 id, int32 axis, float value, bigtime_t when) override;

  Record* find_locked(int32 id);
  Record* injected_locked(int32 id);
  // A button or axis of a connected controller changes (values out of range are
  // clamped, unknown controls ignored); the window the keys go to is told when it does.
  void change_button_locked(Record& record, int32 button, bool down, bigtime_t when);
  void change_axis_locked(Record& record, int32 axis, float value, bigtime_t when);
  void post_to_window(uint32 what, const InputFields& fields);
  // Posts a connection message of `record` to the application, if there is one.
  void tell_application_locked(uint32 what, const Record& record, bigtime_t when);

  std::mutex fMutex;
  std::vector<Record> fRecords;   // every controller ever, in order of connection
  int32 fNextID = 1;
  BMessenger fApplication;
  std::once_flag fHostStarted;
  std::unique_ptr<fk::scanout::ControllerSource> fHostSource;
};

}  // namespace fk::server
