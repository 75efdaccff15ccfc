/*
 * Collects the start times of frames, turns them into a duration, a rate and percentiles, and
 * formats the progress line. For a given frame frame_started() has to come before frame_drawn(),
 * which takes over the start time stored there. A time of -1 means not yet set.
 */
#include "frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace demo {

void FrameStats::frame_started(bigtime_t now) {
  if (fLastStart >= 0) {
    // A step backwards counts as 0, and a gap too long for 32 bits is held at their maximum.
    bigtime_t d = std::max<bigtime_t>(0, now - fLastStart);
    fFrameTimes.push_back(uint32(std::min<bigtime_t>(d, std::numeric_limits<uint32>::max())));
  } else {
    fFirstStart = now;
  }
  fLastStart = now;
  ++fStarted;
}

void FrameStats::frame_drawn(bigtime_t /*now*/) {
  fLastDrawnStart = fLastStart;
  ++fDrawn;
}

double FrameStats::elapsed_seconds() const {
  if (fFirstStart < 0 || fLastDrawnStart < fFirstStart) return 0.0;
  return double(fLastDrawnStart - fFirstStart) / 1e6;
}

double FrameStats::frames_per_second() const {
  double s = elapsed_seconds();
  return s > 0 && fDrawn > 1 ? double(fDrawn - 1) / s : 0.0;
}

double FrameStats::percentile(double p) const {
  if (fFrameTimes.empty()) return 0.0;
  std::vector<uint32> times = fFrameTimes;
  size_t n = times.size();
  // Five times at p = 50 give ceil(2.5) = 3, the third smallest, at index 2. The copy is there
  // because nth_element reorders its input.
  size_t rank = size_t(std::ceil(p / 100.0 * double(n)));
  rank = std::clamp<size_t>(rank, 1, n);
  std::nth_element(times.begin(), times.begin() + (rank - 1), times.end());
  return double(times[rank - 1]);
}

std::string ProgressLine::update(bigtime_t now, int64 frames) {
  if (!fEnabled) return {};
  if (fLastTime >= 0 && now - fLastTime < 100000) return {};
  double fps = 0.0;
  // Six more frames after 100000 microseconds show as 60.0; the first line shows 0.0.
  if (fLastTime >= 0 && now > fLastTime) fps = double(frames - fLastFrames) * 1e6 / double(now - fLastTime);
  fLastTime = now;
  fLastFrames = frames;
  fShown = true;
  char line[96];
  std::snprintf(line, sizeof line, "\rframes %lld  %.1f fps\033[K", (long long)frames, fps);
  return line;
}

std::string ProgressLine::clear() const { return fShown ? "\r\033[K" : ""; }

std::string format_duration(double us) {
  char text[48];
  if (us >= 1e6)
    std::snprintf(text, sizeof text, "%.2f s", us / 1e6);
  else if (us >= 1000.0)
    std::snprintf(text, sizeof text, "%.2f ms", us / 1000.0);
  else
    std::snprintf(text, sizeof text, "%.0f us", us);
  return text;
}

}  // namespace demo
