// Ring helpers shared by every ring framework.

#include "private/Ring.h"

#include "private/ResourceHelpers.h"

#include <cmath>
#include <cstdint>

// Rounds toward zero and clamps. The upper bound is 2^31 because a float cannot hold INT32_MAX;
// NaN gives INT32_MAX.
int32 truncate_coordinate(float value) {
  // A plain conversion of NaN or of a value beyond the int32 range is undefined.
  if (std::isnan(value) || value >= 2147483648.0f)
    return INT32_MAX;
  if (value <= -2147483648.0f)
    return INT32_MIN;
  return static_cast<int32>(value);
}

const char* framework_spawn_failure_message(thread_id error) {
  switch (error) {
    case B_NO_MEMORY:
      return "failed to spawn a thread: not enough memory for the operation.";
    case B_NO_MORE_THREADS:
      return "failed to spawn a thread: all thread identifiers are currently taken.";
    default:
      return "failed to spawn a thread: alien error code.";
  }
}

// The corner is the last pixel, so 639 gives a size of 640; INT32_MAX stays as it is, since adding
// 1 would overflow.
static int32 size_from_last_pixel(float coordinate) {
  const int32 last = truncate_coordinate(coordinate);
  return last == INT32_MAX ? INT32_MAX : last + 1;
}

int32 frame_width(const BPoint& corner) { return size_from_last_pixel(corner.x); }

int32 frame_height(const BPoint& corner) { return size_from_last_pixel(corner.y); }

void release_pending_slots(RingEntry* ring, int32 count) {
  for (int32 index = 0; index < count; index++) {
    if (!ring[index].pending) continue;
    // Cleared with the release, so a second call does not release the same slot twice.
    ring[index].pending = false;
    release_sem_etc(ring[index].lock, 1, B_DO_NOT_RESCHEDULE);
  }
}

// Deleting a semaphore also wakes a thread blocked on it, with an error.
void delete_slot_locks(const RingEntry* ring, int32 count) {
  if (ring == NULL) return;
  for (int32 index = 0; index < count; index++) delete_sem(ring[index].lock);
}

bool create_slot_lock(RingEntry& slot, const char* failure_message, long& status,
                      const char*& message) {
  // The count starts at 0 with a release owed, so the slot stays closed until
  // release_pending_slots() opens it. On failure `lock` holds the negative error code, which
  // becomes the status.
  slot.lock = kreate_sem(0, NULL);
  slot.pending = true;
  if (slot.lock >= 0) return true;
  message = failure_message;
  status = slot.lock;
  return false;
}
