// Ring helpers shared by every ring framework.
#pragma once

#include "Framework.h"

// Construction messages shared by the ring frameworks.
inline constexpr const char* FRAMEWORK_NO_BUFFERS_MESSAGE =
    "no ring buffers requested at framework construction.";
inline constexpr const char* FRAMEWORK_RING_LOCK_MESSAGE =
    "failure providing ring locking mechanism at framework construction.";
// A corner whose frame has no pixel (a coordinate below 0).
inline constexpr const char* FRAMEWORK_EMPTY_FRAME_MESSAGE =
    "frame smaller than one pixel at framework construction.";

// A flipping thread's port, and the thread itself, that could not be made.
inline constexpr const char* FRAMEWORK_FLIP_PORT_MESSAGE =
    "failure providing a command-port for the flipping thread at framework construction.";
// The message for a spawn_thread() that failed with `error`.
const char* framework_spawn_failure_message(thread_id error);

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

// Deletes every slot's lock and leaves the ids in place (a second deletion only fails):
// a client waiting in frame_open() wakes with B_BAD_SEM_ID, and every later frame_open()
// fails with it. Does nothing without a ring. Any thread.
void delete_slot_locks(const RingEntry* ring, int32 count);

// One step of every ring's creation loop: the slot's lock, created with count 0, and its
// first `pending`, true whatever the result. When the lock cannot be created its error
// stays in the slot, is reported as status with `failure_message`, and false ends the
// loop.
bool create_slot_lock(RingEntry& slot, const char* failure_message, long& status,
                      const char*& message);
