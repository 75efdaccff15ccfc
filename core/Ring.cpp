// Ring helpers shared by every ring framework.

#include "private/Ring.h"

int32 frame_width(const BPoint& corner) { return static_cast<int32>(corner.x) + 1; }

int32 frame_height(const BPoint& corner) { return static_cast<int32>(corner.y) + 1; }

void release_pending_slots(RingEntry* ring, int32 count) {
  for (int32 index = 0; index < count; index++) {
    if (!ring[index].pending) continue;
    ring[index].pending = false;
    release_sem_etc(ring[index].lock, 1, B_DO_NOT_RESCHEDULE);
  }
}
