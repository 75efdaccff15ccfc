// Time: the host's monotonic clock in microseconds.

#include <OS.h>

#include <cerrno>

#include "private/Seam.h"

bigtime_t system_time() {
  timespec now;
  fk::kernel::system_calls().clock_gettime(CLOCK_MONOTONIC, &now);
  return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze_until(bigtime_t time, int timebase) {
  if (timebase != B_SYSTEM_TIMEBASE) return B_BAD_VALUE;
  if (time < 0) time = 0;
  timespec deadline;
  deadline.tv_sec = time / 1000000;
  deadline.tv_nsec = (time % 1000000) * 1000;
  // Interrupted sleeps resume until the deadline.
  while (fk::kernel::system_calls().sleep_until(&deadline) == EINTR) {
  }
  return B_OK;
}

status_t snooze(bigtime_t microseconds) {
  if (microseconds <= 0) return B_OK;
  bigtime_t now = system_time();
  return snooze_until(microseconds > INT64_MAX - now ? INT64_MAX : now + microseconds,
                      B_SYSTEM_TIMEBASE);
}
