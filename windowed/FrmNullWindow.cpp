#include "FrmNullWindow.h"

#include <new>

#include <InterfaceDefs.h>
#include <View.h>

#include "EmbossStringView.h"
#include "private/ResourceHelpers.h"
#include "private/Ring.h"
#include "private/WindowConventions.h"

namespace {

const char* const kNotice = "No display output in this framework.";
const char* const kLockFailure =
    "failure providing a locking mechanism at framework construction.";
const char* const kBadCorner = "frame size out of range at framework construction.";
const char* const kUnknownSpace = "unsupported color space at framework construction.";
const char* const kTooLarge = "frame buffer too large at framework construction.";

// True when both coordinates truncate to 0 .. INT32_MAX - 1, so the frame is at least
// 1 x 1 and its size fits an int32. NaN fails every comparison.
bool corner_gives_a_frame(const BPoint& corner) {
  const float limit = 2147483648.0f;   // 2^31: the first float whose truncation overflows
  return corner.x > -1.0f && corner.x < limit && corner.y > -1.0f && corner.y < limit;
}

}  // namespace

FrmNullWindow::FrmNullWindow(FrameworkParams& params, long& status, const char*& message)
    : BWindow(framework_window_frame(params), "Null Framework", FRAMEWORK_WINDOW_TYPE,
              FRAMEWORK_WINDOW_FLAGS, FRAMEWORK_WINDOW_WORKSPACES),
      drawing_lock(-1),
      bits(NULL),
      drawing_thread(-1),
      in_frame(false) {
  if (status != B_OK)
    return;

  if (!corner_gives_a_frame(params.corner)) {
    message = kBadCorner;
    status = B_ERROR;
    return;
  }
  width = frame_width(params.corner);
  height = frame_height(params.corner);
  space = params.space;

  drawing_lock = kreate_sem(0, "drawing_lock");
  if (drawing_lock < 0) {
    message = kLockFailure;
    status = drawing_lock;
    return;
  }

  size_t pixel_chunk = 0;
  size_t row_alignment = 0;
  size_t pixels_per_chunk = 0;
  if (get_pixel_size_for(space, &pixel_chunk, &row_alignment, &pixels_per_chunk) != B_OK ||
      pixel_chunk == 0 || pixels_per_chunk == 0) {
    message = kUnknownSpace;
    status = B_ERROR;
    return;
  }
  // Rows follow each other with no alignment padding. A row holds every pixel of the
  // width, also when several pixels share a chunk. Computed wide, so that a frame too
  // large for 32 bits is refused instead of getting a wrapped-around buffer size.
  const uint64 row_bytes =
      (static_cast<uint64>(width) * pixel_chunk + pixels_per_chunk - 1) / pixels_per_chunk;
  const uint64 frame_bytes = row_bytes * static_cast<uint64>(height);
  if (row_bytes > static_cast<uint64>(INT32_MAX) || frame_bytes > static_cast<uint64>(UINT32_MAX)) {
    message = kTooLarge;
    status = B_ERROR;
    return;
  }
  bytes_per_row = static_cast<int32>(row_bytes);

  bits = os_malloc(static_cast<uint32>(frame_bytes));
  if (bits == NULL) {
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return;
  }

  BView* background =
      new (std::nothrow) BView(BRect(B_ORIGIN, params.corner), NULL, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  if (background == NULL) {
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return;
  }
  background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

  EmbossStringView* notice = new (std::nothrow)
      EmbossStringView(BRect(0, 0, 0, 0), NULL, kNotice, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
  if (notice == NULL) {
    // Not attached yet, so the window's teardown would never reach it.
    delete background;
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return;
  }
  notice->ResizeToPreferred();
  const BRect label = notice->Bounds();
  notice->MoveTo(static_cast<float>((params.corner.x - (label.right - label.left)) * 0.5),
                 static_cast<float>((params.corner.y - (label.bottom - label.top)) * 0.5));
  notice->SetHighColor(tint_color(ui_color(B_MENU_ITEM_TEXT_COLOR), B_LIGHTEN_2_TINT));
  notice->SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  notice->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  notice->SetAlignment(B_ALIGN_CENTER);

  background->AddChild(notice);
  AddChild(background);

  center_framework_window(this, params.corner, status, message);
}

FrmNullWindow::~FrmNullWindow() {
  delete_sem(drawing_lock);
  wait_for_drawing_thread(drawing_thread);
  os_free(bits);
}

bool FrmNullWindow::QuitRequested() {
  return framework_quit_requested(this);
}

void FrmNullWindow::Quit() {
  // The window has agreed to quit: no frame from now on.
  delete_sem(drawing_lock);
  if (!framework_quit_from_drawing_thread(this, drawing_thread))
    BWindow::Quit();
}

void FrmNullWindow::LoopEnded() {
  wait_for_drawing_thread(drawing_thread);
  BWindow::LoopEnded();
}

void FrmNullWindow::WindowActivated(bool active) {
  if (active)
    release_sem(drawing_lock);
  else
    wait_with_window_unlocked(this, [this] { acquire_sem(drawing_lock); });
}

status_t FrmNullWindow::frame_open(Framework::Buffer& buffer) {
  if (InFrameDone()) return B_NOT_ALLOWED;
  note_drawing_thread(drawing_thread);
  if (in_frame) {
    // The client holds the token and would wait for a second one for good, and a
    // deactivation for the first: the open frame ends here.
    in_frame = false;
    release_sem(drawing_lock);
    return B_NOT_ALLOWED;
  }
  const status_t result = acquire_sem(drawing_lock);
  if (result != B_OK)
    return result;
  buffer.height = height;
  buffer.width = width;
  buffer.space = space;
  buffer.bytes_per_row = bytes_per_row;
  buffer.bits = bits;
  in_frame = true;
  FrameOpened();
  return B_OK;
}

void FrmNullWindow::frame_close() {
  in_frame = false;
  FrameClosed();
  FrameGivenBack(B_FRAME_NO_OUTPUT);
  release_sem(drawing_lock);
}
