// What the demo measures while it runs: frame times, frames drawn, and the live
// progress line.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace demo {

class FrameStats {
public:
  // A frame started at `now` (microseconds, monotonic): frame_open returned.
  void frame_started(bigtime_t now);
  // The frame was handed over (frame_close).
  void frame_drawn(bigtime_t now);

  int64 frames_drawn() const { return fDrawn; }
  int64 frames_started() const { return fStarted; }
  // Seconds from the first frame's start to the start of the last frame handed over.
  double elapsed_seconds() const;
  // Frames handed over per second, as 1 / the mean frame time of those frames: the
  // intervals between their starts over the time those intervals span (0 with fewer
  // than two). A last frame's own drawing or waiting has no next start to end it, so
  // it is not counted as time: ten frames paced at 60 Hz give 60, not 66.7.
  double frames_per_second() const;
  // Whether a frame time was measured: two frames or more started.
  bool has_frame_times() const { return !fFrameTimes.empty(); }
  // Frame time: from one frame's start to the next one's, in microseconds. 0 when
  // fewer than two frames started.
  double median_frame_time() const { return percentile(50.0); }
  double p99_frame_time() const { return percentile(99.0); }
  // The nearest-rank percentile (0 < p <= 100) of the frame times.
  double percentile(double p) const;

private:
  bigtime_t fFirstStart = -1;
  bigtime_t fLastStart = -1;
  bigtime_t fLastDrawnStart = -1;   // the start of the last frame handed over
  int64 fStarted = 0;
  int64 fDrawn = 0;
  std::vector<uint32> fFrameTimes;
};

// The live progress line, redrawn in place on a terminal at most every 100 ms.
class ProgressLine {
public:
  explicit ProgressLine(bool enabled) : fEnabled(enabled) {}
  // Returns the line to write (starting with '\r'), or an empty string when it is not
  // yet time to redraw.
  std::string update(bigtime_t now, int64 frames);
  // What to write to clear the line before the summary; empty if nothing was shown.
  std::string clear() const;

private:
  bool fEnabled;
  bool fShown = false;
  bigtime_t fLastTime = -1;
  int64 fLastFrames = 0;
};

// "12.3 ms", "850 us": a time in microseconds for people.
std::string format_duration(double microseconds);

}  // namespace demo
