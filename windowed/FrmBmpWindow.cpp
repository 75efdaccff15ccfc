#include "FrmBmpWindow.h"

#include <atomic>
#include <cmath>
#include <new>

#include <Bitmap.h>

#include "private/Ring.h"
#include "private/WindowConventions.h"

FrmBmpWindow::FrmBmpWindow(FrameworkParams& params, long& status, const char*& message)
    : BWindow(framework_window_frame(params), "BView_BBitmap Framework", FRAMEWORK_WINDOW_TYPE,
              FRAMEWORK_WINDOW_FLAGS, FRAMEWORK_WINDOW_WORKSPACES),
      flip_view(NULL),
      write_index(0),
      drawing_thread(-1) {
  if (status != B_OK)
    return;

  flip_view = new (std::nothrow) FlipView(params, status, message);
  if (flip_view == NULL) {
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return;
  }
  // Added whatever the view reported: a failed view is destroyed with the window.
  AddChild(flip_view);

  center_framework_window(this, params.corner, status, message);
}

FrmBmpWindow::~FrmBmpWindow() {
  if (flip_view != NULL)
    flip_view->DestroyRingLocks();
  wait_for_drawing_thread(drawing_thread);
}

bool FrmBmpWindow::QuitRequested() {
  return framework_quit_requested(this);
}

void FrmBmpWindow::Quit() {
  // The window has agreed to quit: no frame from now on. The ids stay for the view,
  // whose window's thread may be reading them; the destructor clears them.
  if (flip_view != NULL)
    delete_slot_locks(flip_view->ring, flip_view->ring_count);
  if (!framework_quit_from_drawing_thread(this, drawing_thread))
    BWindow::Quit();
}

void FrmBmpWindow::LoopEnded() {
  wait_for_drawing_thread(drawing_thread);
  BWindow::LoopEnded();
}

status_t FrmBmpWindow::frame_open(Framework::Buffer& buffer) {
  if (InFrameDone()) return B_NOT_ALLOWED;
  note_drawing_thread(drawing_thread);
  // A window whose construction failed is never used by a client; refuse instead of
  // reaching for a ring that is not there.
  if (flip_view == NULL || !flip_view->RingComplete())
    return B_NO_INIT;

  RingEntry& slot = flip_view->ring[write_index];
  // The window's thread may be clearing the lock in DestroyRingLocks() right now.
  const sem_id lock = std::atomic_ref<sem_id>(slot.lock).load(std::memory_order_relaxed);
  const status_t result = acquire_sem(lock);
  if (result != B_OK)
    return result;

  const BBitmap* bitmap = static_cast<const BBitmap*>(slot.data);
  const BRect bounds = bitmap->Bounds();
  buffer.height = static_cast<int32>(std::ceil(bounds.bottom - bounds.top)) + 1;
  buffer.width = static_cast<int32>(std::ceil(bounds.right - bounds.left)) + 1;
  buffer.space = bitmap->ColorSpace();
  buffer.bytes_per_row = bitmap->BytesPerRow();
  buffer.bits = bitmap->Bits();
  FrameOpened();
  return B_OK;
}

void FrmBmpWindow::frame_close() {
  if (flip_view == NULL || !flip_view->RingComplete())
    return;
  FrameClosed();
  PostMessage(FRAMEWORK_FLIP, flip_view, NULL);
  write_index = (write_index + 1) % static_cast<uint32>(flip_view->ring_count);
}
