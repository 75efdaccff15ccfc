// Software pacing of the exclusive screen's flips, for when the vertical retrace
// cannot be awaited: flips keep a steady schedule of one per FLIP_PACING_PERIOD.
#pragma once

#include <SupportDefs.h>

inline constexpr bigtime_t FLIP_PACING_PERIOD = 18000;  // microseconds

// A paced flip at time `now`. Returns how long to sleep before showing it and moves
// `next_retrace` on: a flip before `next_retrace` sleeps until that moment and the
// schedule advances one period from it (not from the wake-up); a flip at or after it
// (the first one too, `next_retrace` starting at 0) is shown at once and the schedule
// restarts one period after `now`.
bigtime_t pace_flip(bigtime_t& next_retrace, bigtime_t now);
