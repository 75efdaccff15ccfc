// Message codes the kits send and understand.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  B_QUIT_REQUESTED = '_QRQ',
  B_READY_TO_RUN = '_RTR',
  B_WINDOW_ACTIVATED = '_ACT',
  B_MINIMIZE = '_WMN',
  B_WINDOW_MOVED = '_WMV',
  B_SCREEN_CHANGED = '_SCH',
  B_WORKSPACE_ACTIVATED = '_WAC',
  B_KEY_DOWN = '_KYD',
  B_MOUSE_DOWN = '_MDN',
  B_NO_REPLY = '_NRP',
};
