#include "FrmWindowScreen.h"

#include <AppDefs.h>
#include <Application.h>
#include <Screen.h>

#include <cstring>
#include <mutex>
#include <new>

#include "../core/private/Ring.h"
#include "../core/private/WindowConventions.h"
#include "private/PageLayout.h"
#include "private/ScreenModes.h"
#include "private/SoftwarePacing.h"

namespace {

// Guards `connected` and every slot's `pending` between ScreenConnected() on the
// platform's thread, the flip handler on the window's thread and frame_open() on the
// client's thread. Held only for the test and the mark (and the releases of a
// connection), never across drawing or a retrace wait; taken after `locker` where both
// are held. One lock serves every window-screen: only one has the screen at a time.
std::mutex connection_state_lock;

// This framework's own text: with an article and without a final period.
const char* const RING_LOCK_MESSAGE =
    "failure providing a ring locking mechanism at framework construction";

const char* const CONNECTION_FAILURE_MESSAGE =
    "cannot control frame buffer or number of ring buffers too big for video memory.";

// An 8-bit mode shows indices through the screen's palette: a grey ramp makes each
// B_GRAY8 value show as that grey.
void load_grey_ramp(BWindowScreen* window) {
  rgb_color ramp[256];
  for (int32 i = 0; i < 256; i++) ramp[i] = rgb_color{uint8(i), uint8(i), uint8(i), 255};
  window->SetColorList(ramp);
}

}  // namespace

uint32 FrmWindowScreen::MatchScreenSpace(BPoint& corner, color_space space) {
  // The column and row of the frame's last pixel.
  const int32 x = truncate_coordinate(corner.x);
  const int32 y = truncate_coordinate(corner.y);
  for (const ScreenModeRow& row : SCREEN_MODE_TABLE) {
    if (x >= row.width || y >= row.height) continue;
    return screen_space_bit(row, screen_depth_for(space));
  }
  return 0;
}

FrmWindowScreen::FrmWindowScreen(FrameworkParams& params, long& status, const char*& message)
    : BWindowScreen("BWindowScreen Framework", MatchScreenSpace(params.corner, params.space),
                    &status, false),
      params(&params),
      status(&status),
      message(&message) {
  if (status != 0) {
    message = "failure constructing a BWindowScreen.";
    return;
  }

  connected = false;
  write_index = 0;
  display_index = 0;
  next_retrace = 0;

  if (params.buffer_count == 0) {
    message = FRAMEWORK_NO_BUFFERS_MESSAGE;
    status = B_ERROR;
    return;
  }

  width = frame_width(params.corner);
  height = frame_height(params.corner);
  // A frame without a pixel would be centred past the middle of the page, its slots
  // pointing outside it.
  if (width < 1 || height < 1) {
    message = FRAMEWORK_EMPTY_FRAME_MESSAGE;
    status = B_ERROR;
    return;
  }

  if (!screen_mode_size(MatchScreenSpace(params.corner, params.space), &mode_width,
                        &mode_height)) {
    message = "failure matching a screen space at framework construction.";
    status = B_ERROR;
    return;
  }

  offset_x = (mode_width - width) / 2;
  offset_y = (mode_height - height) / 2;
  SetMouseOrigin(BPoint(offset_x, offset_y));   // mouse positions in the frame's pixels

  ring = new (std::nothrow) RingEntry[params.buffer_count];
  if (ring == NULL) {
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return;
  }

  for (uint32 i = 0; i < params.buffer_count; i++) {
    if (!create_slot_lock(ring[i], RING_LOCK_MESSAGE, status, message)) break;
  }

  if (status == 0) {
    screen = new (std::nothrow) BScreen(this);
    if (screen == NULL) {
      message = FRAMEWORK_BAD_ALLOC_MESSAGE;
      status = B_ERROR;
    }
  }
}

FrmWindowScreen::~FrmWindowScreen() {
  delete_slot_locks(ring, int32(params->buffer_count));
  wait_for_drawing_thread(drawing_thread);
  delete[] ring;
  delete screen;
}

bool FrmWindowScreen::QuitRequested() {
  return framework_quit_requested(this);
}

void FrmWindowScreen::Quit() {
  // The window has agreed to quit: no frame from now on.
  delete_slot_locks(ring, int32(params->buffer_count));
  if (!framework_quit_from_drawing_thread(this, drawing_thread))
    BWindowScreen::Quit();
}

void FrmWindowScreen::LoopEnded() {
  wait_for_drawing_thread(drawing_thread);
  BWindowScreen::LoopEnded();
}

void FrmWindowScreen::ScreenConnected(bool connecting) {
  // Waits for the frame the client is drawing, if any.
  locker.Lock();
  const uint32 buffer_count = params->buffer_count;
  bool screen_set_up = false;
  int32 rows = 0;
  if (!connecting) {
    // A disconnection changes nothing but `connected`.
  } else if (!CanControlFrameBuffer() ||
             !page_frame_buffer_rows(mode_height, buffer_count, &rows) ||
             SetFrameBuffer(mode_width, rows) != B_OK) {
    *message = CONNECTION_FAILURE_MESSAGE;
    *status = B_ERROR;
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  } else {
    const graphics_card_info* card = CardInfo();
    bytes_per_row = card->bytes_per_row;
    uint8* frame_buffer = static_cast<uint8*>(card->frame_buffer);
    // Frames not shown before a disconnection are never shown. The rows cleared are the
    // ones asked for: the card's 16-bit height cannot count more than 32767 of them.
    if (bytes_per_row > 0) memset(frame_buffer, 0, size_t(rows) * size_t(bytes_per_row));
    for (uint32 i = 0; i < buffer_count; i++) {
      ring[i].data = frame_buffer + page_slot_offset(bytes_per_row, card->bits_per_pixel,
                                                     mode_height, offset_x, offset_y, i);
    }
    frame_space = in_screen_byte_order(params->space, screen->ColorSpace());
    if (params->space == B_GRAY8) load_grey_ramp(this);
    screen_set_up = true;
  }
  {
    // The owed releases and the new state together, so that a flip testing `connected`
    // meanwhile either sees the connection or leaves a mark these releases see. After a
    // failed connection `connected` is true and no slot has been released.
    std::lock_guard<std::mutex> state(connection_state_lock);
    if (screen_set_up) release_pending_slots(ring, int32(buffer_count));
    connected = connecting;
  }
  locker.Unlock();
}

bool FrmWindowScreen::connected_or_mark_pending(RingEntry& slot) {
  std::lock_guard<std::mutex> state(connection_state_lock);
  if (!connected) slot.pending = true;
  return connected;
}

void FrmWindowScreen::MessageReceived(BMessage* received) {
  if (received->what != FRAMEWORK_FLIP) {
    BWindowScreen::MessageReceived(received);
    return;
  }
  RingEntry& slot = ring[display_index];
  if (connected_or_mark_pending(slot)) {
    if (CanControlFrameBuffer()) {
      if (screen->WaitForRetrace() != B_OK) {
        const bigtime_t delay = pace_flip(next_retrace, system_time());
        if (delay > 0) snooze(delay);
      }
      MoveDisplayArea(0, int32(display_index * uint32(mode_height)));
      FrameShown(B_FRAME_FLIPPED);
    } else {
      FrameGivenBack(B_FRAME_NO_DISPLAY_CONTROL);
    }
    release_sem(slot.lock);
  } else {
    FrameGivenBack(B_FRAME_DISCONNECTED);
  }
  display_index = (display_index + 1) % params->buffer_count;
}

status_t FrmWindowScreen::frame_open(Framework::Buffer& buffer) {
  if (InFrameDone()) return B_NOT_ALLOWED;
  note_drawing_thread(drawing_thread);
  if (locker.IsLocked()) {
    // Called again before frame_close(): the client holds `locker`, which a
    // disconnection (the close of the window among them) waits for. The open frame ends
    // here, unshown, and its slot goes back to the client: the next frame_open() opens
    // it again instead of waiting for it for good.
    locker.Unlock();
    release_sem(ring[write_index].lock);
    return B_NOT_ALLOWED;
  }
  for (;;) {
    RingEntry& slot = ring[write_index];
    const status_t result = acquire_sem(slot.lock);
    if (result != B_OK) return result;
    // The description is read under `locker`: a connection rewrites it under the lock.
    locker.Lock();
    buffer.height = height;
    buffer.width = width;
    buffer.space = frame_space;
    buffer.bytes_per_row = bytes_per_row;
    buffer.bits = slot.data;
    if (connected_or_mark_pending(slot)) {
      FrameOpened();
      return B_OK;
    }
    // The release just taken is owed again; the next connection gives it.
    locker.Unlock();
  }
}

void FrmWindowScreen::frame_close() {
  FrameClosed();
  locker.Unlock();
  PostMessage(FRAMEWORK_FLIP);
  write_index = (write_index + 1) % params->buffer_count;
}
