// The part of the two direct frameworks that they do alike, written once.
//
// FrmDirectWindow and FrmDirectWindowLC keep their members in orders of their own, so
// the shared code is a set of functions over a window of either class, reaching its
// members by name. Only the way a finished slot reaches present_slot() differs: a port
// read by a thread of the window's own, or 'FLIP' in the window's loop.
//
// Threads: the client's drawing thread calls frame_open(); the platform calls
// direct_connected() on a thread of its own; the presenter calls present_slot(). The
// last two hold `locker` for their whole run; frame_open() takes no lock, the slot's
// semaphore orders its reads after the start that set them. A later start may rewrite
// the two members frame_open() reads while the client is in it (a client that got its
// slot from a copy before a stop): those two are written and read through atomic
// references, so the read is never a data race.
#pragma once

#include <DirectWindow.h>
#include <OS.h>
#include <View.h>

#include <atomic>
#include <new>

#include "ClipList.h"
#include "ClippedCopy.h"
#include "DirectLayout.h"
#include "../../core/private/ResourceHelpers.h"
#include "../../core/private/Ring.h"
#include "../../core/private/WindowConventions.h"

template <class Window>
struct DirectCore {
  // The common construction steps, after `locker`, `ring` and `pool` have their first
  // values. Returns false when construction has ended: status was not 0 on entry, or a
  // step failed and reported its message and status.
  static bool construct(Window& w, const FrameworkParams& params, long& status,
                        const char*& message) {
    if (status != 0) return false;

    w.connected = false;
    w.ring_count = int32(params.buffer_count);
    w.write_index = 0;
    w.width = frame_width(params.corner);
    w.height = frame_height(params.corner);

    DirectLayout layout;
    if (const char* refusal =
            plan_direct_slots(params.buffer_count, w.width, w.height, &layout)) {
      message = refusal;
      status = B_ERROR;
      return false;
    }

    w.pool = static_cast<uint8*>(os_malloc(layout.pool_size));
    if (w.pool == NULL) return fail_bad_alloc(status, message);

    w.ring = new (std::nothrow) RingEntry[w.ring_count];
    if (w.ring == NULL) return fail_bad_alloc(status, message);

    for (int32 i = 0; i < w.ring_count; i++) {
      if (!create_slot_lock(w.ring[i], FRAMEWORK_RING_LOCK_MESSAGE, status, message)) break;
      w.ring[i].data = w.pool + size_t(i) * layout.slot_size;
    }
    if (status != 0) return false;

    BView* content = new (std::nothrow) BView(w.Bounds(), NULL, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    if (content == NULL) return fail_bad_alloc(status, message);
    // The window system never paints the content area: the frames own it.
    content->SetViewColor(B_TRANSPARENT_COLOR);
    w.AddChild(content);

    if (BDirectWindow::SupportsWindowMode(B_MAIN_SCREEN_ID))
      return center_framework_window(&w, params.corner, status, message);
    w.SetFullScreen(true);
    return true;
  }

  static status_t frame_open(Window& w, Framework::Buffer& buffer) {
    if (w.InFrameDone()) return B_NOT_ALLOWED;
    note_drawing_thread(w.drawing_thread);
    const RingEntry& slot = w.ring[w.write_index];
    const status_t result = acquire_sem(slot.lock);
    if (result != B_OK) return result;
    buffer.height = w.height;
    buffer.width = w.width;
    buffer.space = shared_read(w.pixel_format);
    buffer.bytes_per_row = int32(shared_read(w.slot_bytes_per_row));
    buffer.bits = slot.data;
    w.FrameOpened();
    return B_OK;
  }

  static void direct_connected(Window& w, const direct_buffer_info* info) {
    w.locker.Lock();
    switch (info->buffer_state & B_DIRECT_MODE_MASK) {
      case B_DIRECT_START:
        if (!direct_slots_hold_depth(info->bits_per_pixel)) {
          // The copy would read past the slots: output stays impossible, as after a
          // stop, and finished slots stay pending until a start they can hold.
          free_clip_list(w.clip_list, w.clip_count);
          w.connected = false;
          break;
        }
        // The screen description first: a client woken by the releases below reads it.
        w.screen_bits = static_cast<uint8*>(info->bits);
        w.screen_bytes_per_row = info->bytes_per_row;
        w.bits_per_pixel = info->bits_per_pixel;
        shared_write(w.pixel_format, info->pixel_format);
        shared_write(w.slot_bytes_per_row,
                     direct_slot_bytes_per_row(info->bits_per_pixel, w.width));
        release_pending_slots(w.ring, w.ring_count);
        w.connected = true;
        [[fallthrough]];
      case B_DIRECT_MODIFY:
        // Every notification carries the window's place, and a move is a modify: the
        // frame is laid over the content area where it is now.
        w.window_bounds = info->window_bounds;
        replace_clip_list(w.clip_list, w.clip_count, info->clip_list, info->clip_list_count);
        break;
      case B_DIRECT_STOP:
        free_clip_list(w.clip_list, w.clip_count);
        w.connected = false;
        break;
      default:
        break;
    }
    w.locker.Unlock();
  }

  static void present_slot(Window& w, int32 index) {
    w.locker.Lock();
    RingEntry& slot = w.ring[index];
    int64 copied = -1;  // bytes copied; -1 when output was impossible
    if (w.connected) {
      const DirectCopy copy = {
          w.screen_bits,
          w.screen_bytes_per_row,
          static_cast<const uint8*>(slot.data),
          w.slot_bytes_per_row,
          w.bits_per_pixel / 8,
          w.window_bounds.left,
          w.window_bounds.top,
          w.width,
          w.height,
          w.ring_count,
      };
      copied = int64(copy_visible_rects(copy, w.clip_list, w.clip_count));
      release_sem(slot.lock);
    } else {
      // Output is impossible: the next start gives the slot back.
      slot.pending = true;
    }
    w.locker.Unlock();
    // Reported without `locker`: the frame listener never holds up DirectConnected().
    if (copied >= 0)
      w.FrameShown(B_FRAME_COPIED, copied);
    else
      w.FrameGivenBack(B_FRAME_STOPPED);
  }

  // At the window's agreement to quit, and again as the first step of destruction: a
  // client waiting in frame_open() wakes with an error, and no later one succeeds.
  static void delete_slot_locks(Window& w) { ::delete_slot_locks(w.ring, w.ring_count); }

  // The last steps, once neither the client nor a presenter can touch the slots.
  static void free_slots(Window& w) {
    delete[] w.ring;
    os_free(w.pool);
  }

private:
  // The members frame_open() reads without `locker`.
  template <class T>
  static void shared_write(T& member, T value) {
    std::atomic_ref<T>(member).store(value, std::memory_order_relaxed);
  }
  template <class T>
  static T shared_read(T& member) {
    return std::atomic_ref<T>(member).load(std::memory_order_relaxed);
  }

  static bool fail_bad_alloc(long& status, const char*& message) {
    message = FRAMEWORK_BAD_ALLOC_MESSAGE;
    status = B_ERROR;
    return false;
  }
};
