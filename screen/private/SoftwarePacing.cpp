/*
 * Turns a caller-held deadline into sleeps: deadline 20000 at time 15000 returns 5000, then
 * becomes 38000.
 */
#include "SoftwarePacing.h"

bigtime_t pace_flip(bigtime_t& next_retrace, bigtime_t now) {
  if (next_retrace > now) {
    const bigtime_t delay = next_retrace - now;
    next_retrace += FLIP_PACING_PERIOD;
    return delay;
  }
  next_retrace = now + FLIP_PACING_PERIOD;
  return 0;
}
