/// \file
/// Message codes the kits send and understand.
#pragma once

#include <SupportDefs.h>

/// The `what` codes of the kits' messages. Window messages are posted by the display
/// server's threads and handled on the window's thread.
enum : uint32 {
  /// '_QRQ': asks a looper to quit; it does when its QuitRequested() agrees
  B_QUIT_REQUESTED = 0x5F515251,
  /// '_RTR': the application's first message, on Run()'s thread; calls ReadyToRun()
  B_READY_TO_RUN = 0x5F525452,
  B_WINDOW_ACTIVATED = 0x5F414354,  ///< '_ACT': reserved; the kits never send it
  B_MINIMIZE = 0x5F574D4E,  ///< '_WMN': reserved; the kits never send it
  B_WINDOW_MOVED = 0x5F574D56,  ///< '_WMV': the window moved; fields "x", "y"
  /// '_SCH': the screen's mode changed; fields "left", "top", "right", "bottom", "space"
  B_SCREEN_CHANGED = 0x5F534348,
  /// '_WAC': a workspace of the window became active or inactive; fields "workspace",
  /// "active"
  B_WORKSPACE_ACTIVATED = 0x5F574143,
  // The user's input; the fields are listed in InputDefs.h.
  B_KEY_DOWN = 0x5F4B5944,  ///< '_KYD': a key went down (or repeats)
  B_KEY_UP = 0x5F4B5955,  ///< '_KYU': a key went up
  B_MODIFIERS_CHANGED = 0x5F4D4348,  ///< '_MCH': the modifier keys changed
  B_MOUSE_DOWN = 0x5F4D444E,  ///< '_MDN': a mouse button went down
  B_MOUSE_UP = 0x5F4D5550,  ///< '_MUP': a mouse button went up
  B_MOUSE_MOVED = 0x5F4D4D56,  ///< '_MMV': the pointer moved
  B_MOUSE_WHEEL_CHANGED = 0x5F4D5743,  ///< '_MWC': the wheel turned
  B_NO_REPLY = 0x5F4E5250,  ///< '_NRP': reserved; the kits never send it
};
