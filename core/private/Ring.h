// Ring helpers shared by every ring framework.
#pragma once

#include "Framework.h"

// The frame size rule: the corner's coordinates truncated toward zero, plus one.
int32 frame_width(const BPoint& corner);
int32 frame_height(const BPoint& corner);

// Output has become possible again: walk the ring in index order and give every
// pending slot its owed release, without yielding the processor.
void release_pending_slots(RingEntry* ring, int32 count);
