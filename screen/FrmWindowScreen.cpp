#include "FrmWindowScreen.h"

#include <AppDefs.h>
#include <Application.h>
#include <Screen.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "../core/private/ResourceHelpers.h"
#include "../core/private/Ring.h"
#include "../core/private/WindowConventions.h"
#include "private/PageLayout.h"
#include "private/ScreenModes.h"
#include "private/SoftwarePacing.h"

namespace {

// Guards `connected`, every slot's `pending`, `shown_slot` and `display_index` between
// ScreenConnected() on the platform's thread, the flips on the flipping thread and
// frame_open() on the client's thread. Held only for the test and the mark (and the
// releases of a connection, and a flip's move of the display area), never across drawing
// or a retrace wait; taken after `locker` where both are held. One lock serves every
// window-screen: only one has the screen at a time.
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
    if (!create_slot_lock(ring[i], RING_LOCK_MESSAGE, status, message)) return;
  }

  screen = new (std::nothrow) BScreen(this);
  if (screen == NULL) {
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return;
  }

  // Never more flips wait than there are slots; a ring too large for a port could never
  // be placed in video memory anyway.
  flip_port = kreate_port(int32(std::min<uint32>(params.buffer_count, B_MAX_PORT_COUNT)),
                          "page_flip_port");
  if (flip_port < 0) {
    message = FRAMEWORK_FLIP_PORT_MESSAGE;
    status = flip_port;
    return;
  }
  flipping_thread =
      spawn_thread(FlippingThread, "page_flipping_thread", B_DISPLAY_PRIORITY, this);
  if (flipping_thread < 0) {
    message = framework_spawn_failure_message(flipping_thread);
    status = flipping_thread;
    return;
  }
  resume_thread(flipping_thread);
}

FrmWindowScreen::~FrmWindowScreen() {
  delete_slot_locks(ring, int32(params->buffer_count));
  // The flipping thread's read_port() fails and the thread ends, once the flip it may be
  // making is done.
  delete_port(flip_port);
  if (flipping_thread >= 0) {
    status_t exit_value;
    wait_for_thread(flipping_thread, &exit_value);
  }
  wait_for_drawing_thread(drawing_thread);
  delete[] ring;
  delete screen;
}

bool FrmWindowScreen::QuitRequested() {
  return framework_quit_requested(this);
}

void FrmWindowScreen::Quit() {
  // The window has agreed to quit: no frame from now on, and none shown.
  {
    std::lock_guard<std::mutex> state(connection_state_lock);
    closing = true;
  }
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
    // A disconnection changes nothing but `connected` and the page held on the screen.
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
    if (!connecting && shown_slot >= 0) {
      // Its page is off the screen now: it is owed to the client like the others.
      ring[shown_slot].pending = true;
      shown_slot = -1;
    }
    if (screen_set_up) {
      // Frames closed before are never shown: the clear took them. Their flips, still to
      // come, find them void, and their slots go back with the owed ones.
      const int64 queued = frames_closed - frames_flipped;
      for (int64 k = 0; k < queued; k++)
        ring[(display_index + uint32(k)) % buffer_count].pending = true;
      display_index = uint32((display_index + uint64(queued)) % buffer_count);
      frames_void_below = frames_closed;
      // One page is on the screen, held back until another replaces it: the page of the
      // slot before the client's next, which it fills last. With one page, the client
      // draws on the page shown.
      if (buffer_count > 1) {
        const uint32 held = (display_index + buffer_count - 1) % buffer_count;
        if (ring[held].pending) {
          ring[held].pending = false;
          shown_slot = int32(held);
          MoveDisplayArea(0, int32(held * uint32(mode_height)));
        }
      }
      release_pending_slots(ring, int32(buffer_count));
    }
    connected = connecting;
  }
  locker.Unlock();
}

// Whether the next flip, as things stand, shows its frame: worth a wait for the retrace.
bool FrmWindowScreen::next_flip_shows() {
  std::lock_guard<std::mutex> state(connection_state_lock);
  return connected && !closing && frames_flipped >= frames_void_below;
}

bool FrmWindowScreen::connected_or_mark_pending(RingEntry& slot) {
  std::lock_guard<std::mutex> state(connection_state_lock);
  if (!connected) slot.pending = true;
  return connected;
}

int32 FrmWindowScreen::FlippingThread(void* data) {
  FrmWindowScreen* window = static_cast<FrmWindowScreen*>(data);
  for (;;) {
    int32 code;
    // Any other result, an error included, stands for one frame closed.
    if (read_port(window->flip_port, &code, NULL, 0) == B_BAD_PORT_ID) return 0;
    window->flip();
  }
}

// Shows the next frame closed: after the retrace (or on the software schedule) its page
// is made visible, and the page it replaces goes back to the client. On the flipping
// thread.
void FrmWindowScreen::flip() {
  if (next_flip_shows() && CanControlFrameBuffer() && screen->WaitForRetrace() != B_OK) {
    const bigtime_t delay = pace_flip(next_retrace, system_time());
    if (delay > 0) snooze(delay);
  }
  enum class Fate { kFlipped, kNoDisplayControl, kDisconnected } fate;
  sem_id given_back = -1;
  {
    // The state may have changed during the wait: what counts is what it is now.
    std::lock_guard<std::mutex> state(connection_state_lock);
    const uint32 index = display_index;
    RingEntry& slot = ring[index];
    // Closed before the latest good connection, which cleared it and gave its slot back.
    const bool void_frame = frames_flipped++ < frames_void_below;
    if (void_frame) {
      fate = Fate::kDisconnected;
    } else if (!connected || closing) {
      slot.pending = true;
      fate = Fate::kDisconnected;
    } else if (CanControlFrameBuffer() &&
               MoveDisplayArea(0, int32(index * uint32(mode_height))) == B_OK) {
      fate = Fate::kFlipped;
      if (params->buffer_count == 1) {
        given_back = slot.lock;
      } else {
        if (shown_slot >= 0 && shown_slot != int32(index)) given_back = ring[shown_slot].lock;
        shown_slot = int32(index);
      }
    } else {
      // Nothing shown: the slot goes back at once, and the page on the screen stays.
      fate = Fate::kNoDisplayControl;
      given_back = slot.lock;
    }
    if (!void_frame) display_index = (index + 1) % params->buffer_count;
  }
  switch (fate) {
    case Fate::kFlipped: FrameShown(B_FRAME_FLIPPED); break;
    case Fate::kNoDisplayControl: FrameGivenBack(B_FRAME_NO_DISPLAY_CONTROL); break;
    case Fate::kDisconnected: FrameGivenBack(B_FRAME_DISCONNECTED); break;
  }
  if (given_back >= 0) release_sem(given_back);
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
  frames_closed++;
  locker.Unlock();
  write_port(flip_port, 0, NULL, 0);
  write_index = (write_index + 1) % params->buffer_count;
}
