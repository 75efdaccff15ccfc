// BGameController: a handle on one controller of the display server's controller hub.
#include <GameController.h>

#include "server/private/Controllers.h"

using fk::server::ControllerHub;

std::vector<int32> BGameController::ControllerIDs() {
  return ControllerHub::instance().connected_ids();
}

// The status starts as B_BAD_VALUE and turns B_OK only if the hub knows the id; the same call
// fills in the name, which is not fetched again.
BGameController::BGameController(int32 id) : fID(id), fInitStatus(B_BAD_VALUE) {
  if (ControllerHub::instance().known(id, &fName)) fInitStatus = B_OK;
}

BGameController::~BGameController() = default;

status_t BGameController::InitCheck() const { return fInitStatus; }

int32 BGameController::ID() const { return fID; }

// The pointer leads into fName, so it must not be used after this handle is destroyed.
const char* BGameController::Name() const { return fName.c_str(); }

bool BGameController::IsConnected() const { return ControllerHub::instance().connected(fID); }

status_t BGameController::GetState(game_controller_state* state) const {
  return ControllerHub::instance().state(fID, state);
}

// Takes a fresh snapshot on each call; to compare several controls at one moment, call GetState()
// once.
bool BGameController::IsButtonDown(int32 button) const {
  game_controller_state state;
  // The range test keeps the shift below within bits 0 to 14; button 4 tests mask 16.
  if (button < 0 || button >= B_CONTROLLER_BUTTON_COUNT || GetState(&state) != B_OK) return false;
  return state.buttons & (1u << button);
}

float BGameController::AxisValue(int32 axis) const {
  game_controller_state state;
  // A failure gives 0, which an axis at rest also gives; GetState() tells them apart.
  if (axis < 0 || axis >= B_CONTROLLER_AXIS_COUNT || GetState(&state) != B_OK) return 0;
  return state.axes[axis];
}

bool BGameController::CanRumble() const { return ControllerHub::instance().can_rumble(fID); }

status_t BGameController::Rumble(float low, float high, bigtime_t duration) {
  return ControllerHub::instance().rumble(fID, low, high, duration);
}
