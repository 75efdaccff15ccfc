// Sources of game controllers: what reports controllers of the host to the display
// server's controller hub. A source needs no window and runs beside any scan-out.
//
// A source calls its sink from a thread of its own, never while holding a lock the sink
// could wait for; the sink never blocks on the source's thread. Values are already in
// the platform's terms (GameController.h): buttons and axes of the common layout,
// sticks -1 to 1, triggers 0 to 1.
#pragma once

#include <SupportDefs.h>

#include <memory>

namespace fk::scanout {

// A plugged-in controller, as its source keeps it: what the hub may ask of it.
class ControllerDevice {
public:
  // Starts (or, with both 0, stops) a rumble; false when the device refused. Called with
  // the hub's lock held, on any thread, until the source reported the device gone.
  virtual bool rumble(float low, float high, bigtime_t duration) = 0;

protected:
  ~ControllerDevice() = default;
};

// Where a source reports. Every call returns at once.
class ControllerSink {
public:
  // A controller was plugged in: its name, whether it can rumble, and the device the hub
  // asks for rumbles (null: none) until controller_disconnected(). Returns its id.
  virtual int32 controller_connected(const char* name, bool can_rumble,
                                     ControllerDevice* device) = 0;
  // The controller was unplugged; once this returns its device is never called again.
  virtual void controller_disconnected(int32 id) = 0;
  virtual void controller_button(int32 id, int32 button, bool down, bigtime_t when) = 0;
  virtual void controller_axis(int32 id, int32 axis, float value, bigtime_t when) = 0;

protected:
  ~ControllerSink() = default;
};

// A running source; destroying it stops its thread and reports each of its controllers
// disconnected first.
class ControllerSource {
public:
  virtual ~ControllerSource() = default;
};

// The host's controllers through SDL (builds with FRAMEKIT_SDL): null when SDL's
// controller support cannot start. Called before any other thread runs SDL.
std::unique_ptr<ControllerSource> make_sdl_controllers(ControllerSink& sink);

}  // namespace fk::scanout
