// The host's game controllers through SDL's game-controller support: a source that needs
// no window, so it serves the headless display as well as the sdl ones. The display
// server starts it on its own thread before it starts a scan-out, so SDL's setup (its
// hints above all, which SDL does not guard) is never changed while another thread runs
// SDL; it stays set up until the process ends.
//
// One thread of its own ("sdl_controllers") reads the controllers: it updates SDL's
// joysticks, opens each device SDL knows as a controller of the common layout, reports
// what changed since its last look, and reports a device gone once SDL says it is
// detached. It looks every kOpenPoll while a controller is open and every kIdlePoll
// otherwise (for one being plugged in). SDL's joystick and controller events are turned
// off: nothing is queued for an event loop that would not read them (the sdl scan-out's),
// and SDL's own wait for events does not turn into polling because controllers are open.
#define SDL_MAIN_HANDLED
#include <GameController.h>
#include <OS.h>
#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "scanout/controllers.h"

namespace fk::scanout {
namespace {

constexpr std::chrono::milliseconds kOpenPoll{4};
constexpr std::chrono::milliseconds kIdlePoll{100};

// The platform's buttons and axes in SDL's terms.
constexpr SDL_GameControllerButton kButtons[B_CONTROLLER_BUTTON_COUNT] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};
constexpr SDL_GameControllerAxis kAxes[B_CONTROLLER_AXIS_COUNT] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// An SDL axis value (-32768 to 32767) as the platform's: each side of a stick to its
// end, a trigger from 0.
float axis_value(Sint16 value) { return value >= 0 ? value / 32767.0f : value / 32768.0f; }

// One open controller.
struct Pad final : ControllerDevice {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID instance = -1;
  int32 id = 0;
  uint32 buttons = 0;
  Sint16 axes[B_CONTROLLER_AXIS_COUNT] = {};

  bool rumble(float low, float high, bigtime_t duration) override {
    // SDL counts milliseconds; a rumble asked for is at least one long.
    Uint32 ms = Uint32(std::clamp<bigtime_t>((duration + 999) / 1000, 0, 0xffffffff));
    return SDL_GameControllerRumble(controller, Uint16(low * 65535.0f + 0.5f),
                                    Uint16(high * 65535.0f + 0.5f), ms) == 0;
  }
};

class SdlControllers final : public ControllerSource {
public:
  explicit SdlControllers(ControllerSink& sink) : fSink(sink) {}
  ~SdlControllers() override;

  bool start();

private:
  void run();
  // One look at the devices: the gone reported and closed, the new opened and reported,
  // and every change of the open ones.
  void look();
  void open(int device_index);
  void report_changes(Pad& pad, bigtime_t when);

  ControllerSink& fSink;
  std::vector<std::unique_ptr<Pad>> fPads;  // the source's thread only
  std::mutex fMutex;
  std::condition_variable fWake;
  bool fStopping = false;
  std::thread fThread;
};

bool SdlControllers::start() {
  // Signals stay the process's own; controllers are read whichever host window, if any,
  // has the focus (the platform sends their messages to its active window). A program
  // that set SDL up itself keeps its own hints.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  }
  const bool started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (started) {
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);
  }
  // What SDL kept for the calling thread (its error text) is not left behind with it.
  SDL_TLSCleanup();
  if (!started) return false;
  fThread = std::thread([this] { run(); });
  return true;
}

SdlControllers::~SdlControllers() {
  if (fThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fStopping = true;
    }
    fWake.notify_all();
    fThread.join();
  }
  for (std::unique_ptr<Pad>& pad : fPads) {
    fSink.controller_disconnected(pad->id);
    SDL_GameControllerClose(pad->controller);
  }
  fPads.clear();
  SDL_TLSCleanup();
  // SDL's controller support stays set up: taking it down changes SDL's hints, which a
  // scan-out's thread may be reading.
}

void SdlControllers::run() {
  pthread_setname_np(pthread_self(), "sdl_controllers");
  std::unique_lock<std::mutex> lock(fMutex);
  while (!fStopping) {
    lock.unlock();
    look();
    lock.lock();
    fWake.wait_for(lock, fPads.empty() ? kIdlePoll : kOpenPoll, [this] { return fStopping; });
  }
  // What SDL keeps for this thread (its error text) goes with it.
  SDL_TLSCleanup();
}

void SdlControllers::look() {
  SDL_GameControllerUpdate();
  bigtime_t now = system_time();
  for (auto it = fPads.begin(); it != fPads.end();) {
    Pad& pad = **it;
    if (SDL_GameControllerGetAttached(pad.controller)) {
      report_changes(pad, now);
      ++it;
      continue;
    }
    fSink.controller_disconnected(pad.id);
    SDL_GameControllerClose(pad.controller);
    it = fPads.erase(it);
  }
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    bool known = std::any_of(fPads.begin(), fPads.end(), [&](const std::unique_ptr<Pad>& pad) {
      return pad->instance == instance;
    });
    if (!known && SDL_IsGameController(index)) open(index);
  }
}

void SdlControllers::open(int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) return;
  auto pad = std::make_unique<Pad>();
  pad->controller = controller;
  pad->instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  const char* name = SDL_GameControllerName(controller);
  bool can_rumble = SDL_GameControllerHasRumble(controller);
  pad->id = fSink.controller_connected(name ? name : "", can_rumble, pad.get());
  // What is held as it is plugged in is reported as changes from rest.
  report_changes(*pad, system_time());
  fPads.push_back(std::move(pad));
}

void SdlControllers::report_changes(Pad& pad, bigtime_t when) {
  for (int32 button = 0; button < B_CONTROLLER_BUTTON_COUNT; ++button) {
    bool down = SDL_GameControllerGetButton(pad.controller, kButtons[button]) != 0;
    uint32 bit = 1u << button;
    if (down == bool(pad.buttons & bit)) continue;
    pad.buttons ^= bit;
    fSink.controller_button(pad.id, button, down, when);
  }
  for (int32 axis = 0; axis < B_CONTROLLER_AXIS_COUNT; ++axis) {
    Sint16 value = SDL_GameControllerGetAxis(pad.controller, kAxes[axis]);
    if (value == pad.axes[axis]) continue;
    pad.axes[axis] = value;
    fSink.controller_axis(pad.id, axis, axis_value(value), when);
  }
}

}  // namespace

std::unique_ptr<ControllerSource> make_sdl_controllers(ControllerSink& sink) {
  auto source = std::make_unique<SdlControllers>(sink);
  if (!source->start()) return nullptr;
  return source;
}

}  // namespace fk::scanout
