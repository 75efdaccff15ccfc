#include "FlipView.h"

#include <atomic>
#include <new>

#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <Window.h>

#include "private/Ring.h"
#include "private/WindowConventions.h"

namespace {

const char* const kTooManySlots = "buffer count out of range at framework construction.";
const char* const kUnsupportedSpace = "unsupported bitmap color space.";

}  // namespace

FlipView::FlipView(FrameworkParams& params, long& status, const char*& message)
    : BView(BRect(B_ORIGIN, params.corner), NULL, B_FOLLOW_NONE, B_WILL_DRAW), ring(NULL) {
  if (status != B_OK)
    return;

  minimized = true;
  ring_count = static_cast<int32>(params.buffer_count);

  // The indices are taken modulo the count: a count of 0, or one too large for the
  // signed count, leaves no ring to take them in (and no last slot to start at).
  if (ring_count < 1) {
    shown_index = 0;
    message = params.buffer_count == 0 ? FRAMEWORK_NO_BUFFERS_MESSAGE : kTooManySlots;
    status = B_ERROR;
    return;
  }
  shown_index = ring_count - 1;

  uint32 support_flags = 0;
  if (!bitmaps_support_space(params.space, &support_flags) || support_flags == 0) {
    message = kUnsupportedSpace;
    status = B_ERROR;
    return;
  }

  // A bitmap needs a corner of at least (0, 0); a coordinate below 0, or not a number,
  // leaves no pixel to allocate.
  if (!(params.corner.x >= 0 && params.corner.y >= 0)) {
    message = FRAMEWORK_EMPTY_FRAME_MESSAGE;
    status = B_ERROR;
    return;
  }

  ring = new (std::nothrow) RingEntry[ring_count];
  if (ring == NULL) {
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return;
  }

  for (int32 i = 0; i < ring_count; i++) {
    RingEntry& slot = ring[i];
    if (!create_slot_lock(slot, FRAMEWORK_RING_LOCK_MESSAGE, status, message)) break;
    BBitmap* bitmap =
        new (std::nothrow) BBitmap(BRect(B_ORIGIN, params.corner), params.space, false, false);
    // A bitmap that got no pixel memory is as unusable as none at all.
    if (bitmap != NULL && bitmap->Bits() == NULL) {
      delete bitmap;
      bitmap = NULL;
    }
    slot.data = bitmap;
    if (bitmap == NULL) {
      message = FRAMEWORK_BAD_ALLOC_MESSAGE;
      status = B_ERROR;
      break;
    }
  }

  if (status == B_OK)
    SetViewColor(B_TRANSPARENT_COLOR);
}

FlipView::~FlipView() {
  if (ring == NULL)
    return;
  for (int32 i = 0; i < ring_count; i++) {
    delete_sem(ring[i].lock);
    delete static_cast<BBitmap*>(ring[i].data);
  }
  delete[] ring;
}

bool FlipView::RingComplete() const {
  return ring != NULL && ring[ring_count - 1].data != NULL;
}

void FlipView::MessageReceived(BMessage* message) {
  if (message->what != FRAMEWORK_FLIP) {
    BView::MessageReceived(message);
    return;
  }
  if (!RingComplete())
    return;

  shown_index = (shown_index + 1) % ring_count;
  RingEntry& slot = ring[shown_index];
  if (minimized) {
    slot.pending = true;
    Window()->FrameGivenBack(B_FRAME_MINIMIZED);
    return;
  }
  // Invalidate() only queues the redraw; UpdateIfNeeded() runs Draw before it returns. Releasing
  // the slot any earlier would let the client overwrite the bitmap while it is being drawn.
  Invalidate();
  Window()->UpdateIfNeeded();
  Window()->FrameShown(B_FRAME_DRAWN);
  release_sem(slot.lock);
}

void FlipView::Draw(BRect update) {
  if (!RingComplete())
    return;
  // Equal source and destination rectangles copy the pixels unscaled.
  DrawBitmap(static_cast<const BBitmap*>(ring[shown_index].data), update, update);
}

void FlipView::WindowActivated(bool) {
  if (!RingComplete())
    return;
  // The window is asked because focus can change without any minimizing.
  const bool now_minimized = Window()->IsMinimized();
  if (now_minimized == minimized)
    return;
  minimized = now_minimized;
  if (!minimized)
    release_pending_slots(ring, ring_count);
}

void FlipView::DestroyRingLocks() {
  if (ring == NULL)
    return;
  for (int32 i = 0; i < ring_count; i++) {
    // A client that still holds the old id and one that reads -1 both get an error from
    // acquire_sem().
    delete_sem(ring[i].lock);
    // Atomic: a client in frame_open() may be reading the lock at this moment.
    std::atomic_ref<sem_id>(ring[i].lock).store(-1, std::memory_order_relaxed);
  }
}
