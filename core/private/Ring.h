// Ring helpers shared by every ring framework.
#pragma once

#include "Framework.h"

// A coordinate truncated toward zero to int32. NaN and values beyond the range
// saturate (NaN to INT32_MAX, so it fits no frame and no screen mode).
int32 truncate_coordinate(float value);

// The frame size rule: the corner's coordinates truncated toward zero, plus one
// (saturating at INT32_MAX).
int32 frame_width(const BPoint& corner);
int32 frame_height(const BPoint& corner);

// Output has become possible again: walk the ring in index order and give every
// pending slot its owed release, without yielding the processor.
void release_pending_slots(RingEntry* ring, int32 count);
