/*
 * Presents finished frames on the window's own thread, leaving the slot and connection work to
 * DirectCore. frame_close() posts a message and MessageReceived() presents the slot at
 * `display_index`. The message names no slot: both indexes start at 0 and advance once per frame,
 * which keeps them in step.
 */
#include "FrmDirectWindowLC.h"

#include <Message.h>

#include "private/DirectCore.h"

using Core = DirectCore<FrmDirectWindowLC>;

FrmDirectWindowLC::FrmDirectWindowLC(FrameworkParams& params, long& status,
                                     const char*& message)
    : BDirectWindow(framework_window_frame(params), "BDirectWindowLC Framework",
                    FRAMEWORK_WINDOW_TYPE, FRAMEWORK_WINDOW_FLAGS, FRAMEWORK_WINDOW_WORKSPACES) {
  Core::construct(*this, params, status, message);
}

// Deleting the locks comes first so that a drawing thread waiting for a slot fails and can end;
// the slots go last, once it has.
FrmDirectWindowLC::~FrmDirectWindowLC() {
  Core::delete_slot_locks(*this);
  wait_for_drawing_thread(drawing_thread);
  Core::free_slots(*this);
}

void FrmDirectWindowLC::MessageReceived(BMessage* message) {
  if (message->what != FRAMEWORK_FLIP) {
    BDirectWindow::MessageReceived(message);
    return;
  }
  // Each flip message must stand for exactly one closed frame, or `display_index` would leave step
  // with `write_index`.
  present_slot(display_index);
  display_index = (display_index + 1) % ring_count;
}

bool FrmDirectWindowLC::QuitRequested() {
  return framework_quit_requested(this);
}

void FrmDirectWindowLC::Quit() {
  Core::delete_slot_locks(*this);   // the window has agreed to quit: no frame from now on
  if (!framework_quit_from_drawing_thread(this, drawing_thread))
    BDirectWindow::Quit();
}

void FrmDirectWindowLC::LoopEnded() {
  wait_for_drawing_thread(drawing_thread);
  BDirectWindow::LoopEnded();
}

void FrmDirectWindowLC::DirectConnected(direct_buffer_info* info) {
  Core::direct_connected(*this, info);
}

status_t FrmDirectWindowLC::frame_open(Framework::Buffer& buffer) {
  return Core::frame_open(*this, buffer);
}

void FrmDirectWindowLC::frame_close() {
  FrameClosed();
  PostMessage(FRAMEWORK_FLIP);
  write_index = (write_index + 1) % ring_count;
}

void FrmDirectWindowLC::present_slot(int32 index) {
  Core::present_slot(*this, index);
}
