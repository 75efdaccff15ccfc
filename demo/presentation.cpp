#include "presentation.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace demo {

PresentationLog::PresentationLog(size_t capacity) { fRecords.reserve(capacity); }

void PresentationLog::reset() {
  fRecords.clear();
  fShown.store(0);
  fGivenBack.store(0);
  fDropped.store(0);
}

void PresentationLog::FrameDone(const frame_record& record) {
  switch (record.fate) {
    case B_FRAME_SHOWN: fShown.fetch_add(1, std::memory_order_relaxed); break;
    case B_FRAME_GIVEN_BACK: fGivenBack.fetch_add(1, std::memory_order_relaxed); break;
    case B_FRAME_DROPPED: fDropped.fetch_add(1, std::memory_order_relaxed); break;
  }
  // Within the reserved storage: no allocation on the presenting thread.
  if (fRecords.size() < fRecords.capacity()) fRecords.push_back(record);
}

namespace {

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
    if (r.opened > 0) previous_open = r.opened;
  }
  return csv;
}

}  // namespace demo
