// What the demo reports: frame times, rates, the progress line.
#include <gtest/gtest.h>

#include "frame_stats.h"

namespace {

TEST(DemoFrameStats, PercentilesAreNearestRankOfFrameIntervals) {
  demo::FrameStats s;
  // Starts at 0, 10, 30, 60, ... : intervals 10, 20, 30, ..., 100 microseconds.
  bigtime_t t = 0;
  s.frame_started(t);
  for (int i = 1; i <= 10; ++i) {
    s.frame_drawn(t + 1);
    t += 10 * i;
    s.frame_started(t);
  }
  s.frame_drawn(t + 5);
  EXPECT_EQ(s.frames_started(), 11);
  EXPECT_EQ(s.frames_drawn(), 11);
  EXPECT_TRUE(s.has_frame_times());
  EXPECT_DOUBLE_EQ(s.median_frame_time(), 50.0);
  EXPECT_DOUBLE_EQ(s.p99_frame_time(), 100.0);
  EXPECT_DOUBLE_EQ(s.percentile(10.0), 10.0);
  EXPECT_DOUBLE_EQ(s.percentile(100.0), 100.0);
  EXPECT_DOUBLE_EQ(s.elapsed_seconds(), t / 1e6);
  EXPECT_DOUBLE_EQ(s.frames_per_second(), 10 / (t / 1e6));
}

// Three of 200 intervals are slow, so sorted ranks 198 to 200 hold 50000 us. The 99th percentile
// is rank 198, the first slow one; with only two slow frames it would still be 1000 us.
TEST(DemoFrameStats, SlowFramesAboveOneInAHundredShowOnlyInThe99thPercentile) {
  demo::FrameStats s;
  bigtime_t t = 1000000;
  s.frame_started(t);
  for (int i = 0; i < 200; ++i) {
    t += (i == 50 || i == 100 || i == 150) ? 50000 : 1000;  // 1.5 %
    s.frame_drawn(t - 1);
    s.frame_started(t);
  }
  EXPECT_DOUBLE_EQ(s.median_frame_time(), 1000.0);
  EXPECT_DOUBLE_EQ(s.p99_frame_time(), 50000.0);
}

// The rate counts the frames handed over; a last frame started and never handed over
// (the window closed) is not one.
TEST(DemoFrameStats, TheRateCountsTheFramesHandedOver) {
  demo::FrameStats s;
  s.frame_started(0);
  s.frame_drawn(100000);
  s.frame_started(100000);
  s.frame_drawn(200000);
  s.frame_started(200000);
  EXPECT_EQ(s.frames_started(), 3);
  EXPECT_EQ(s.frames_drawn(), 2);
  EXPECT_DOUBLE_EQ(s.elapsed_seconds(), 0.1);
  EXPECT_DOUBLE_EQ(s.frames_per_second(), 10.0);
}

// The rate is one over the mean frame time whether the frames run free (handed over as
// the next starts) or are paced (drawn quickly, then waiting): the last frame's own
// drawing is not counted as if a whole frame time.
TEST(DemoFrameStats, TheRateAgreesWithTheFrameTimePacedOrNot) {
  const struct {
    int line;
    bigtime_t period;
    bigtime_t drawing;
  } rows[] = {
      {__LINE__, 16667, 16667},  // free-running: each frame is handed over as the next starts
      {__LINE__, 16667, 1000},   // paced at 60 Hz, drawn in 1 ms
      {__LINE__, 16667, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    demo::FrameStats s;
    for (int i = 0; i < 10; ++i) {
      s.frame_started(i * row.period);
      s.frame_drawn(i * row.period + row.drawing);
    }
    EXPECT_DOUBLE_EQ(s.frames_per_second(), 1e6 / double(row.period));
    EXPECT_DOUBLE_EQ(s.median_frame_time(), double(row.period));
  }
}

TEST(DemoFrameStats, NothingMeasuredGivesZeros) {
  demo::FrameStats s;
  EXPECT_EQ(s.frames_drawn(), 0);
  EXPECT_FALSE(s.has_frame_times());
  EXPECT_EQ(s.median_frame_time(), 0.0);
  EXPECT_EQ(s.p99_frame_time(), 0.0);
  EXPECT_EQ(s.frames_per_second(), 0.0);
  s.frame_started(5);
  EXPECT_FALSE(s.has_frame_times());      // one start is no interval
  EXPECT_EQ(s.median_frame_time(), 0.0);
  EXPECT_EQ(s.frames_per_second(), 0.0);  // and nothing was handed over yet
  s.frame_drawn(6);
  // A zero median therefore doesn't tell whether anything was measured; has_frame_times does.
  s.frame_started(5);                     // an interval of 0 us is still one measured
  EXPECT_TRUE(s.has_frame_times());
  EXPECT_EQ(s.median_frame_time(), 0.0);
}

TEST(DemoProgressLine, RedrawsInPlaceAtMostTenTimesASecond) {
  demo::ProgressLine line(true);
  EXPECT_EQ(line.clear(), "");
  std::string first = line.update(0, 0);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), '\r');
  EXPECT_EQ(first.find('\n'), std::string::npos);
  // A refused update must not restart the wait: the next one comes only 50 ms after it, but 100 ms
  // after the line last drawn, and is accepted. Its rate is 200 frames in 0.1 s, or 2000 fps.
  EXPECT_EQ(line.update(50000, 100), "");   // too soon
  std::string second = line.update(100000, 200);
  EXPECT_NE(second.find("frames 200"), std::string::npos) << second;
  EXPECT_NE(second.find("2000.0 fps"), std::string::npos) << second;
  // Carriage return, then the terminal sequence that erases to the end of the line. Before the
  // first update there was nothing to erase, hence the empty result above.
  EXPECT_EQ(line.clear(), "\r\033[K");
}

TEST(DemoProgressLine, SilentOffATerminal) {
  demo::ProgressLine line(false);
  EXPECT_EQ(line.update(0, 0), "");
  EXPECT_EQ(line.update(1000000, 10), "");
  EXPECT_EQ(line.clear(), "");
}

TEST(DemoFormatDuration, PicksAReadableUnit) {
  struct Case {
    double us;
    const char* text;
  };
  for (Case c : {Case{0, "0 us"}, Case{850, "850 us"}, Case{999.4, "999 us"}, Case{1000, "1.00 ms"},
                 Case{16667, "16.67 ms"}, Case{999994, "999.99 ms"}, Case{1000000, "1.00 s"},
                 Case{2500000, "2.50 s"}})
    EXPECT_EQ(demo::format_duration(c.us), c.text) << c.us;
}

}  // namespace
