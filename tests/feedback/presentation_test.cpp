// The demo's reading of the frame records: the pacing against the retrace, the latency
// from close to shown, and the timeline's rows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "presentation.h"

namespace {

// Hand-built frame records with chosen times and retraces go through the demo's pacing, latency,
// timeline, plot and log code, and the results are compared with figures worked out by hand. One
// builder makes shown frames and the other makes frames given back. The tests mix the two, because
// most of the figures count shown frames only and must not be disturbed by the rest. A negative
// retrace stands for a flip not tied to one, so its period is 0 too.
frame_record shown_on(int64 sequence, int64 retrace, bigtime_t closed, bigtime_t completed) {
  frame_record r{};
  r.sequence = sequence;
  r.opened = closed - 100;
  r.closed = closed;
  r.completed = completed;
  r.fate = B_FRAME_SHOWN;
  r.method = B_FRAME_FLIPPED;
  r.retrace = retrace;
  r.retrace_period = retrace < 0 ? 0 : 16667;
  return r;
}

// The +1, +2 and +3 keep the times in order and nonzero even for sequence 0, since an opening of 0
// reads as not known. The retrace is set to -1 because the zeroed record would otherwise name
// retrace 0.
frame_record given_back(int64 sequence, frame_reason reason) {
  frame_record r{};
  r.sequence = sequence;
  r.opened = 1000 * sequence + 1;
  r.closed = 1000 * sequence + 2;
  r.completed = 1000 * sequence + 3;
  r.fate = B_FRAME_GIVEN_BACK;
  r.reason = reason;
  r.retrace = -1;
  return r;
}

TEST(Presentation, PacingCountsConsecutiveRetracesMissesAndRepeats) {
  struct {
    int line;
    std::vector<int64> retraces;  // of the shown frames, in order; -1: none
    int64 frames, consecutive, misses, skipped, repeated;
  } rows[] = {
      {__LINE__, {}, 0, 0, 0, 0, 0},
      {__LINE__, {5}, 1, 0, 0, 0, 0},
      {__LINE__, {5, 6, 7, 8}, 4, 3, 0, 0, 0},
      {__LINE__, {5, 6, 9, 10}, 4, 2, 1, 2, 0},
      {__LINE__, {5, 5, 6}, 3, 1, 0, 0, 1},
      {__LINE__, {-1, -1}, 0, 0, 0, 0, 0},  // paced flips: no retrace to keep to
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    std::vector<frame_record> records;
    for (size_t i = 0; i < row.retraces.size(); i++) {
      records.push_back(shown_on(int64(i), row.retraces[i], 1000, 2000));
      // Frames given back between them do not break the run.
      records.push_back(given_back(int64(i) + 100, B_FRAME_MINIMIZED));
    }
    const demo::RetracePacing pacing = demo::retrace_pacing(records);
    EXPECT_EQ(pacing.frames, row.frames);
    EXPECT_EQ(pacing.consecutive, row.consecutive);
    EXPECT_EQ(pacing.misses, row.misses);
    EXPECT_EQ(pacing.skipped, row.skipped);
    EXPECT_EQ(pacing.repeated, row.repeated);
  }
}

// Over the shown frames whose close is known (a listener set after a frame was closed
// does not know it), nearest-rank percentiles.
TEST(Presentation, LatencyIsFromCloseToShownOverTheShownFramesOnly) {
  const struct {
    int line;
    int64 shown;  // frames i = 0 .. shown - 1, with a latency of 100 * (i + 1)
    double median, p99;
  } rows[] = {
      {__LINE__, 100, 5000, 9900},
      {__LINE__, 3, 200, 300},   // ranks 1.5 and 2.97, taken up
      {__LINE__, 1, 100, 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    std::vector<frame_record> records;
    for (int64 i = 0; i < row.shown; i++) {
      records.push_back(shown_on(i, i, 10000 * i + 1, 10000 * i + 1 + 100 * (i + 1)));
      if (i == 0) {
        records.push_back(given_back(200, B_FRAME_STOPPED));
        frame_record close_not_known = shown_on(201, 201, 1, 5000000);
        close_not_known.opened = close_not_known.closed = 0;
        records.push_back(close_not_known);
      }
    }
    const demo::Latency latency = demo::close_to_shown_latency(records);
    EXPECT_EQ(latency.frames, row.shown);
    EXPECT_EQ(latency.median, row.median);
    EXPECT_EQ(latency.p99, row.p99);
    EXPECT_EQ(latency.max, 100 * row.shown);
  }
  EXPECT_EQ(demo::close_to_shown_latency({given_back(0, B_FRAME_NO_OUTPUT)}).frames, 0);
}

TEST(Presentation, TheTimelineHasOneRowPerFrameFromTheFirstOpening) {
  std::vector<frame_record> records = {shown_on(0, 7, 1100, 1500), given_back(1, B_FRAME_COVERED)};
  records[1].opened = 1600;
  records[1].closed = 1700;
  records[1].completed = 1800;
  records.push_back(records[1]);
  records[2].sequence = 2;
  records[2].fate = B_FRAME_DROPPED;
  records[2].reason = B_FRAME_NO_REASON;
  records[2].opened = 0;  // not known
  // The next frame's time counts from the last opening known.
  records.push_back(shown_on(3, 9, 2100, 2300));
  std::istringstream csv(demo::timeline_csv(records));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "frame,opened_us,closed_us,completed_us,fate,method,reason,retrace,retrace_period_us,"
            "bytes,frame_time_us,latency_us");
  EXPECT_EQ(lines[1], "0,0,100,500,shown,flipped,,7,16667,0,-1,400");
  EXPECT_EQ(lines[2], "1,600,700,800,given_back,,covered,-1,0,0,600,-1");
  EXPECT_EQ(lines[3], "2,-1,700,800,dropped,,,-1,0,0,-1,-1");
  EXPECT_EQ(lines[4], "3,1000,1100,1300,shown,flipped,,9,16667,0,400,200");
}

// The plot: a line for each series, broken where a frame has no value, and a tick for
// each frame not shown.
TEST(Presentation, ThePlotDrawsBothSeriesAndMarksTheFramesNotShown) {
  std::vector<frame_record> records;
  for (int64 i = 0; i < 6; i++) records.push_back(shown_on(i, i, 1000 * i + 500, 1000 * i + 900));
  records[3] = given_back(3, B_FRAME_MINIMIZED);
  const std::string svg = demo::timeline_svg(records);
  auto count = [&](const std::string& what) {
    int64 n = 0;
    for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // Frame times run through frame 3; latencies break at it.
  EXPECT_EQ(count("stroke=\"#1f77b4\""), 1);
  // Frames 0 to 2 and 4 to 5 make the two pieces.
  EXPECT_EQ(count("stroke=\"#d62728\""), 2);
  EXPECT_EQ(count("stroke=\"#999\""), 1);
  EXPECT_EQ(count("<polyline"), 3);
}

// The log keeps what it reserved room for and counts everything.
TEST(Presentation, TheLogKeepsItsCapacityAndCountsEveryFate) {
  demo::PresentationLog log(2);
  log.FrameDone(shown_on(0, 1, 10, 20));
  log.FrameDone(given_back(1, B_FRAME_MINIMIZED));
  // The log has room for two records, so this third one is counted but not kept.
  frame_record dropped = given_back(2, B_FRAME_NO_REASON);
  dropped.fate = B_FRAME_DROPPED;
  log.FrameDone(dropped);
  EXPECT_EQ(log.records().size(), 2u);
  EXPECT_EQ(log.shown(), 1);
  EXPECT_EQ(log.given_back(), 1);
  EXPECT_EQ(log.dropped(), 1);
  log.reset();
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(log.shown() + log.given_back() + log.dropped(), 0);
}

}  // namespace
