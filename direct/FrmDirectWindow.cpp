/*
 * Presents finished frames from a separate thread, leaving the slot and connection work to
 * DirectCore. frame_close() sends an empty message to a port, and FlippingThread() answers each
 * message by presenting the next slot. The writer and the flipping thread each step their own
 * index round the ring from 0, so message order alone tells which slot is meant.
 */
#include "FrmDirectWindow.h"

#include "private/DirectCore.h"

using Core = DirectCore<FrmDirectWindow>;

FrmDirectWindow::FrmDirectWindow(FrameworkParams& params, long& status, const char*& message)
    : BDirectWindow(framework_window_frame(params), "BDirectWindow Framework",
                    FRAMEWORK_WINDOW_TYPE, FRAMEWORK_WINDOW_FLAGS, FRAMEWORK_WINDOW_WORKSPACES) {
  if (!Core::construct(*this, params, status, message)) return;

  flip_port = kreate_port(ring_count, "flip_port");
  if (flip_port < 0) {
    message = FRAMEWORK_FLIP_PORT_MESSAGE;
    status = flip_port;
    return;
  }

  // Spawned last, and suspended until resume_thread(), so the thread starts with the ring and the
  // port in place.
  flipping_thread = spawn_thread(FlippingThread, "flipping_thread", B_DISPLAY_PRIORITY, this);
  if (flipping_thread < 0) {
    message = framework_spawn_failure_message(flipping_thread);
    status = flipping_thread;
    return;
  }
  resume_thread(flipping_thread);
}

// The slots are freed only after both the flipping and the drawing thread have ended, since either
// may still be using one. The slot locks may already have been deleted by Quit(), so that call has
// to bear repeating.
FrmDirectWindow::~FrmDirectWindow() {
  Core::delete_slot_locks(*this);
  // The flipping thread's read_port() fails with B_BAD_PORT_ID and the thread ends.
  delete_port(flip_port);
  status_t exit_value;
  wait_for_thread(flipping_thread, &exit_value);
  wait_for_drawing_thread(drawing_thread);
  Core::free_slots(*this);
}

bool FrmDirectWindow::QuitRequested() {
  return framework_quit_requested(this);
}

void FrmDirectWindow::Quit() {
  Core::delete_slot_locks(*this);   // the window has agreed to quit: no frame from now on
  if (!framework_quit_from_drawing_thread(this, drawing_thread))
    BDirectWindow::Quit();
}

void FrmDirectWindow::LoopEnded() {
  wait_for_drawing_thread(drawing_thread);
  BDirectWindow::LoopEnded();
}

void FrmDirectWindow::DirectConnected(direct_buffer_info* info) {
  Core::direct_connected(*this, info);
}

status_t FrmDirectWindow::frame_open(Framework::Buffer& buffer) {
  return Core::frame_open(*this, buffer);
}

void FrmDirectWindow::frame_close() {
  FrameClosed();
  // The port has room for one message per slot. `write_index` moves on once per message, as
  // `display_index` does in the thread: with 3 slots, 0, 1, 2, 0.
  write_port(flip_port, 0, NULL, 0);
  write_index = (write_index + 1) % ring_count;
}

void FrmDirectWindow::present_slot(int32 index) {
  Core::present_slot(*this, index);
}

int32 FrmDirectWindow::FlippingThread(void* data) {
  FrmDirectWindow* window = static_cast<FrmDirectWindow*>(data);
  int32 display_index = 0;
  for (;;) {
    int32 code;
    // Any other result, an error included, stands for one finished frame.
    if (read_port(window->flip_port, &code, NULL, 0) == B_BAD_PORT_ID) return 0;
    window->present_slot(display_index);
    display_index = (display_index + 1) % window->ring_count;
  }
}
