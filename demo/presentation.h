// What the frameworks report of each frame during a run (FrameListener.h): the counts
// of frames shown, given back and dropped, the time from close to shown, the pacing
// against the retrace, and the timeline of every frame as a CSV file.
#pragma once

#include <FrameListener.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

// Receives the records on the presenting thread and keeps the first `capacity` of them
// in storage reserved beforehand; every record is counted. The records are read after
// the window is gone; the counts and the last fate at any time.
class PresentationLog : public BFrameListener {
public:
  explicit PresentationLog(size_t capacity = size_t(1) << 16);
  void FrameDone(const frame_record& record) override;
  // Forgets every record, before a run: no window may be reporting to it.
  void reset();

  // Waits until `frames` frames have been reported, or `give_up` is true (looked at
  // again at each wake_waiter()). Returns whether the frames were reported.
  bool wait_for(int64 frames, const std::atomic<bool>& give_up);
  // Wakes a thread in wait_for() to look at its `give_up` again.
  void wake_waiter();

  const std::vector<frame_record>& records() const { return fRecords; }
  size_t capacity() const { return fRecords.capacity(); }
  int64 reported() const { return shown() + given_back() + dropped(); }
  int64 shown() const { return fShown.load(); }
  int64 given_back() const { return fGivenBack.load(); }
  int64 dropped() const { return fDropped.load(); }
  // What became of the last frame reported.
  frame_fate last_fate() const { return fLastFate.load(); }
  frame_reason last_reason() const { return fLastReason.load(); }

private:
  std::vector<frame_record> fRecords;
  std::atomic<int64> fShown{0};
  std::atomic<int64> fGivenBack{0};
  std::atomic<int64> fDropped{0};
  std::atomic<frame_fate> fLastFate{B_FRAME_DROPPED};
  std::atomic<frame_reason> fLastReason{B_FRAME_NO_REASON};
  // The presenter takes the mutex only while a thread waits.
  std::atomic<bool> fWaiting{false};
  std::mutex fMutex;
  std::condition_variable fReported;
};

// The time from frame_close to shown, over the shown frames (microseconds).
struct Latency {
  int64 frames = 0;  // 0: nothing to say
  double median = 0, p99 = 0, max = 0;
};
Latency close_to_shown_latency(const std::vector<frame_record>& records);

// How the shown frames kept to the retrace, in the order they were shown: each frame
// after the first is on the retrace after its predecessor's (consecutive), later (a
// miss, `skipped` retraces between them), or on the same one (repeated: the earlier
// frame was replaced before it was scanned out whole).
struct RetracePacing {
  int64 frames = 0;  // shown frames with a retrace; 0: the screen reported none
  int64 consecutive = 0, misses = 0, skipped = 0, repeated = 0;
};
RetracePacing retrace_pacing(const std::vector<frame_record>& records);

// The CSV timeline, one row per record; times in microseconds from the first frame's
// opening. The first line names the columns.
std::string timeline_csv(const std::vector<frame_record>& records);

// The timeline drawn as an SVG picture: frame time (open to open) and latency (close to
// shown) in milliseconds over the frames of the run, frames given back or dropped
// marked along the bottom.
std::string timeline_svg(const std::vector<frame_record>& records);

}  // namespace demo
