/*
 * Gathers what the presenting thread reports of each frame and turns the kept records into
 * figures, a CSV table and an SVG chart. FrameDone() stores a record, then its fate and reason,
 * then the count, and wakes a thread in wait_for() if there is one. The functions after the log
 * share no state with it: they take records in the order reported and treat an opening or closing
 * time of zero or less, or a negative retrace, as absent.
 */
#include "presentation.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace demo {

PresentationLog::PresentationLog(size_t capacity) { fRecords.reserve(capacity); }

// clear() keeps the capacity, so the storage reserved by the constructor serves the next run
// without another allocation.
void PresentationLog::reset() {
  fRecords.clear();
  fShown.store(0);
  fGivenBack.store(0);
  fDropped.store(0);
  fLastFate.store(B_FRAME_DROPPED);
  fLastReason.store(B_FRAME_NO_REASON);
}

void PresentationLog::FrameDone(const frame_record& record) {
  // Within the reserved storage: no allocation on the presenting thread.
  if (fRecords.size() < fRecords.capacity()) fRecords.push_back(record);
  // Fate and reason are stored before the count goes up, so a thread that has seen the new count
  // reads a fate at least as recent as this frame's.
  fLastFate.store(record.fate);
  fLastReason.store(record.reason);
  switch (record.fate) {
    case B_FRAME_SHOWN: fShown.fetch_add(1); break;
    case B_FRAME_GIVEN_BACK: fGivenBack.fetch_add(1); break;
    case B_FRAME_DROPPED: fDropped.fetch_add(1); break;
  }
  // Either the waiter sees the count, or this sees the waiter (both sequentially
  // consistent) and wakes it under the mutex it checks the count under.
  if (fWaiting.load()) wake_waiter();
}

void PresentationLog::wake_waiter() {
  // With the mutex held, the waiter is either still before its check or already asleep; without it
  // the notice could fall between the two and be lost. Whoever ends a wait must set `give_up`
  // before calling this.
  std::lock_guard<std::mutex> lock(fMutex);
  fReported.notify_all();
}

bool PresentationLog::wait_for(int64 frames, const std::atomic<bool>& give_up) {
  std::unique_lock<std::mutex> lock(fMutex);
  // Set before the predicate is first checked: a presenter that still reads false has already
  // counted its frame, so that check sees it. One waiter at a time, since the first to finish
  // clears the flag.
  fWaiting.store(true);
  fReported.wait(lock, [&] { return reported() >= frames || give_up.load(); });
  fWaiting.store(false);
  return reported() >= frames;
}

namespace {

// Adding 0.999999 before truncating rounds the rank up: for 10 values, p = 50 gives 5.999999, so
// rank 5 at index 4, and p = 99 gives 10.899999, so rank 10, the largest. The values must be
// ascending and not empty, as the clamp has no valid range for size 0.
double nearest_rank(const std::vector<double>& sorted, double p) {
  size_t rank = size_t(p / 100.0 * double(sorted.size()) + 0.999999);
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

const char* fate_name(frame_fate fate) {
  switch (fate) {
    case B_FRAME_SHOWN: return "shown";
    case B_FRAME_GIVEN_BACK: return "given_back";
    case B_FRAME_DROPPED: return "dropped";
  }
  return "?";
}

const char* method_name(frame_method method) {
  switch (method) {
    case B_FRAME_NOT_SHOWN: return "";
    case B_FRAME_COPIED: return "copied";
    case B_FRAME_DRAWN: return "drawn";
    case B_FRAME_FLIPPED: return "flipped";
  }
  return "?";
}

const char* reason_name(frame_reason reason) {
  switch (reason) {
    case B_FRAME_NO_REASON: return "";
    case B_FRAME_MINIMIZED: return "minimized";
    case B_FRAME_COVERED: return "covered";
    case B_FRAME_STOPPED: return "stopped";
    case B_FRAME_DISCONNECTED: return "disconnected";
    case B_FRAME_NO_DISPLAY_CONTROL: return "no_display_control";
    case B_FRAME_NO_OUTPUT: return "no_output";
  }
  return "?";
}

}  // namespace

// The sort is what nearest_rank() and the maximum taken from the back rely on. Without a usable
// frame the zeros of a fresh Latency are returned.
Latency close_to_shown_latency(const std::vector<frame_record>& records) {
  std::vector<double> times;
  for (const frame_record& r : records)
    if (r.fate == B_FRAME_SHOWN && r.closed > 0) times.push_back(double(r.completed - r.closed));
  Latency latency;
  if (times.empty()) return latency;
  std::sort(times.begin(), times.end());
  latency.frames = int64(times.size());
  latency.median = nearest_rank(times, 50.0);
  latency.p99 = nearest_rank(times, 99.0);
  latency.max = times.back();
  return latency;
}

// Shown frames on retraces 10, 11, 14 and 14 give frames 4, consecutive 1, misses 1 with 2
// skipped, and repeated 1. Frames passed over leave `previous` alone, so the next step spans them.
RetracePacing retrace_pacing(const std::vector<frame_record>& records) {
  RetracePacing pacing;
  int64 previous = -1;
  for (const frame_record& r : records) {
    if (r.fate != B_FRAME_SHOWN || r.retrace < 0) continue;
    if (pacing.frames++ > 0) {
      const int64 step = r.retrace - previous;
      if (step == 1) {
        pacing.consecutive++;
      } else if (step > 1) {
        pacing.misses++;
        pacing.skipped += step - 1;
      } else {
        pacing.repeated++;
      }
    }
    previous = r.retrace;
  }
  return pacing;
}

std::string timeline_csv(const std::vector<frame_record>& records) {
  std::string csv =
      "frame,opened_us,closed_us,completed_us,fate,method,reason,retrace,retrace_period_us,"
      "bytes,frame_time_us,latency_us\n";
  const bigtime_t origin = records.empty() ? 0 : records.front().opened;
  auto since = [origin](bigtime_t t) { return t > 0 ? t - origin : -1; };
  bigtime_t previous_open = -1;
  // Nine numbers of at most 20 characters, names of at most 35 together and 12 separators make
  // 227, so a row fits.
  char row[320];
  for (const frame_record& r : records) {
    const bigtime_t frame_time = previous_open > 0 && r.opened > 0 ? r.opened - previous_open : -1;
    const bigtime_t latency = r.fate == B_FRAME_SHOWN && r.closed > 0 ? r.completed - r.closed : -1;
    std::snprintf(row, sizeof row,
                  "%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%s,%s,%s,%" PRId64 ",%" PRId64
                  ",%" PRId64 ",%" PRId64 ",%" PRId64 "\n",
                  r.sequence, since(r.opened), since(r.closed), since(r.completed),
                  fate_name(r.fate), method_name(r.method), reason_name(r.reason), r.retrace,
                  r.retrace_period, r.bytes, frame_time, latency);
    csv += row;
    // A frame without an opening time keeps the last known one: openings at 1000, none and 3000
    // give frame times -1, -1 and 2000.
    if (r.opened > 0) previous_open = r.opened;
  }
  return csv;
}

std::string timeline_svg(const std::vector<frame_record>& records) {
  constexpr double kWidth = 960, kHeight = 360, kLeft = 60, kRight = 20, kTop = 30, kBottom = 40;
  const double plot_width = kWidth - kLeft - kRight, plot_height = kHeight - kTop - kBottom;
  // Milliseconds per frame: frame time and latency (-1: none).
  std::vector<double> frame_ms, latency_ms;
  bigtime_t previous_open = -1;
  std::vector<double> all;
  for (const frame_record& r : records) {
    frame_ms.push_back(previous_open > 0 && r.opened > 0 ? (r.opened - previous_open) / 1000.0 : -1);
    latency_ms.push_back(r.fate == B_FRAME_SHOWN && r.closed > 0 ? (r.completed - r.closed) / 1000.0 : -1);
    if (r.opened > 0) previous_open = r.opened;
    if (frame_ms.back() >= 0) all.push_back(frame_ms.back());
    if (latency_ms.back() >= 0) all.push_back(latency_ms.back());
  }
  // The scale holds the 99th percentile; what lies above is drawn at the top.
  std::sort(all.begin(), all.end());
  // A 99th percentile of 20 ms puts the top at 24 ms, and a 48 ms frame is drawn there. The floor
  // of 0.001 keeps y_of() from dividing by zero when every value is 0.
  double top = all.empty() ? 1 : std::max(nearest_rank(all, 99.0) * 1.2, 0.001);
  // At least 2, so that x_of() does not divide by zero for a single record, which lands on the
  // left edge.
  const size_t count = std::max<size_t>(records.size(), 2);
  auto x_of = [&](size_t i) { return kLeft + plot_width * double(i) / double(count - 1); };
  auto y_of = [&](double ms) { return kTop + plot_height * (1 - std::min(ms, top) / top); };

  std::string svg;
  char text[256];
  std::snprintf(text, sizeof text,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                "font-family=\"sans-serif\" font-size=\"12\">\n"
                "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
                kWidth, kHeight);
  svg += text;
  // Axes, five grid lines with their values, the frame numbers at both ends.
  for (int k = 0; k <= 4; k++) {
    const double ms = top * k / 4, y = y_of(ms);
    std::snprintf(text, sizeof text,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.2f</text>\n",
                  kLeft, y, kWidth - kRight, y, kLeft - 6, y + 4, ms);
    svg += text;
  }
  std::snprintf(text, sizeof text,
                "<text x=\"%.1f\" y=\"%.1f\">0</text>"
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">frame %zu</text>\n"
                "<text x=\"%.1f\" y=\"16\">ms</text>\n",
                kLeft, kHeight - kBottom + 16, kWidth - kRight, kHeight - kBottom + 16,
                records.empty() ? size_t(0) : records.size() - 1, kLeft - 40);
  svg += text;
  // One line per series, broken where a frame has no value.
  auto series = [&](const std::vector<double>& values, const char* colour) {
    std::string points;
    auto flush = [&] {
      if (!points.empty())
        svg += std::string("<polyline fill=\"none\" stroke=\"") + colour +
               "\" stroke-width=\"1.2\" points=\"" + points + "\"/>\n";
      points.clear();
    };
    for (size_t i = 0; i < values.size(); i++) {
      if (values[i] < 0) {
        flush();
        continue;
      }
      std::snprintf(text, sizeof text, "%.1f,%.1f ", x_of(i), y_of(values[i]));
      points += text;
    }
    flush();
  };
  series(frame_ms, "#1f77b4");
  series(latency_ms, "#d62728");
  // Frames not shown: a tick under the plot, grey given back, black dropped.
  for (size_t i = 0; i < records.size(); i++) {
    if (records[i].fate == B_FRAME_SHOWN) continue;
    std::snprintf(text, sizeof text,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n",
                  x_of(i), kHeight - kBottom + 2, x_of(i), kHeight - kBottom + 6,
                  records[i].fate == B_FRAME_DROPPED ? "black" : "#999");
    svg += text;
  }
  std::snprintf(text, sizeof text,
                "<text x=\"%.1f\" y=\"16\" fill=\"#1f77b4\">frame time (open to open)</text>"
                "<text x=\"%.1f\" y=\"16\" fill=\"#d62728\">latency (close to shown)</text>"
                "<text x=\"%.1f\" y=\"16\" fill=\"#999\">| not shown</text>\n</svg>\n",
                kLeft + 20, kLeft + 240, kLeft + 460);
  svg += text;
  return svg;
}

}  // namespace demo
