// Message codes the kits send and understand.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  B_QUIT_REQUESTED = 0x5F515251,  // '_QRQ'
  B_READY_TO_RUN = 0x5F525452,  // '_RTR'
  B_WINDOW_ACTIVATED = 0x5F414354,  // '_ACT'
  B_MINIMIZE = 0x5F574D4E,  // '_WMN'
  B_WINDOW_MOVED = 0x5F574D56,  // '_WMV'
  B_SCREEN_CHANGED = 0x5F534348,  // '_SCH'
  B_WORKSPACE_ACTIVATED = 0x5F574143,  // '_WAC'
  // The user's input; the fields are listed in InputDefs.h.
  B_KEY_DOWN = 0x5F4B5944,  // '_KYD'
  B_KEY_UP = 0x5F4B5955,  // '_KYU'
  B_MODIFIERS_CHANGED = 0x5F4D4348,  // '_MCH'
  B_MOUSE_DOWN = 0x5F4D444E,  // '_MDN'
  B_MOUSE_UP = 0x5F4D5550,  // '_MUP'
  B_MOUSE_MOVED = 0x5F4D4D56,  // '_MMV'
  B_MOUSE_WHEEL_CHANGED = 0x5F4D5743,  // '_MWC'
  B_NO_REPLY = 0x5F4E5250,  // '_NRP'
};
