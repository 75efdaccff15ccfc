// framekit-demo run headless, end to end, for every framework: its exit status, its
// summary, and the screenshot of its last frame.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "pixel_decode.h"

#include <InterfaceDefs.h>
#include <OS.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

using namespace demo_test;

constexpr int32 kWidth = 320;
constexpr int32 kHeight = 240;

// The CSV timeline's rows: how many, and how many of each fate.
struct TimelineRows {
  long long rows = 0, shown = 0, given_back = 0, dropped = 0;
};

TimelineRows read_timeline(const std::string& path) {
  TimelineRows t;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    t.rows++;
    // frame, opened_us, closed_us, completed_us, fate, ...
    std::string fate = line;
    for (int comma = 0; comma < 4; comma++) fate = fate.substr(fate.find(',') + 1);
    fate = fate.substr(0, fate.find(','));
    t.shown += fate == "shown";
    t.given_back += fate == "given_back";
    t.dropped += fate == "dropped";
  }
  return t;
}

struct RunCase {
  const char* framework;
  const char* space;    // asked for
  const char* handed;   // the pixel format the framework hands out
  bool exclusive;       // the screenshot is the exclusive screen, 640 x 480
  int tolerance;        // per channel, for conversions on the way to the screen
};

std::ostream& operator<<(std::ostream& os, const RunCase& c) {
  return os << c.framework << "/" << c.space;
}

class DemoRun : public testing::TestWithParam<RunCase> {};

TEST_P(DemoRun, ShowsItsPictureAndEndsCleanly) {
  const RunCase& c = GetParam();
  std::string shot = scratch_path(std::string("demo-") + c.framework + "-" + c.space + ".png");
  ProcessResult r = run_demo_binary({"--framework", c.framework, "--space", c.space, "--size",
                                     "320x240", "--buffers", "3", "--frames", "20",
                                     "--screenshot", shot});
  ASSERT_TRUE(r.started) << r.err;
  ASSERT_FALSE(r.timed_out) << "stdout:\n" << r.out << "stderr:\n" << r.err;
  ASSERT_EQ(r.exit_status, 0) << "stdout:\n" << r.out << "stderr:\n" << r.err;
  EXPECT_EQ(r.err, "");

  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "a progress line off a terminal";
  Summary s = Summary::parse(r.out);
  EXPECT_EQ(s.number("frames drawn"), 20) << r.out;
  EXPECT_EQ(s.number("frames shown"), 20) << r.out;  // the demo waits for its last frames
  EXPECT_GT(std::stod(s.text("frames per second").empty() ? "0" : s.text("frames per second")), 0.0);
  EXPECT_TRUE(s.has("frame time")) << r.out;
  EXPECT_EQ(s.text("screenshot"), shot);
  std::string format = s.text("pixel format");
  EXPECT_EQ(format.substr(0, format.find(' ')), c.handed) << r.out;

  EXPECT_EQ(last_frame_problem(shot, s, kWidth, kHeight, c.exclusive, c.tolerance), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryFramework, DemoRun,
    testing::Values(RunCase{"bitmap", "rgb32", "B_RGB32", false, 0},
                    RunCase{"bitmap", "rgba32", "B_RGBA32", false, 0},
                    RunCase{"bitmap", "rgb16", "B_RGB16", false, 4},
                    RunCase{"bitmap", "rgb15", "B_RGB15", false, 4},
                    RunCase{"bitmap", "cmap8", "B_CMAP8", false, 0},
                    RunCase{"bitmap", "gray8", "B_GRAY8", false, 0},
                    // The direct frameworks hand out the screen's format whatever was asked.
                    RunCase{"direct", "rgb32", "B_RGB32", false, 0},
                    RunCase{"direct", "rgb16", "B_RGB32", false, 0},
                    RunCase{"direct-lc", "cmap8", "B_RGB32", false, 0},
                    // The exclusive screen takes the smallest mode that holds the frame.
                    RunCase{"screen", "rgb32", "B_RGB32", true, 0},
                    RunCase{"screen", "rgb16", "B_RGB16", true, 4},
                    RunCase{"screen", "rgb15", "B_RGB15", true, 4},
                    RunCase{"screen", "cmap8", "B_CMAP8", true, 0}),
    [](const testing::TestParamInfo<RunCase>& info) {
      std::string name = std::string(info.param.framework) + "_" + info.param.space;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST(DemoRunNull, ShowsTheNoticeAndNoFrames) {
  std::string shot = scratch_path("demo-null.png");
  ProcessResult r = run_demo_binary(
      {"--framework", "null", "--size", "320x240", "--frames", "20", "--screenshot", shot});
  ASSERT_FALSE(r.timed_out) << r.out << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  Summary s = Summary::parse(r.out);
  EXPECT_EQ(s.number("frames drawn"), 20) << r.out;
  EXPECT_EQ(s.number("frames shown"), 0) << r.out;

  RgbaImage image;
  std::string error;
  ASSERT_TRUE(read_png(shot, &image, &error)) << error;
  ASSERT_EQ(image.width, 1024);
  const int32 left = 352, top = 264;  // centred
  rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
  int64 background = 0, ink_in_middle = 0;
  for (int32 y = 0; y < kHeight; ++y)
    for (int32 x = 0; x < kWidth; ++x) {
      bool is_panel = channel_distance(image.at(left + x, top + y), panel) <= 2;
      background += is_panel;
      bool middle = y > kHeight / 2 - 20 && y < kHeight / 2 + 20;
      if (!is_panel) {
        EXPECT_TRUE(middle) << "stray pixel at (" << x << ", " << y << ")";
        if (!middle) return;
        ++ink_in_middle;
      }
    }
  EXPECT_GT(background, int64(kWidth) * kHeight * 9 / 10);
  EXPECT_GT(ink_in_middle, 100);  // the embossed notice, centred
}

TEST(DemoRunOptions, BadOptionsGiveOneLineAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--framework", "gl"}, {"--size", "big"}, {"--buffers", "0"}, {"--space", "yuv"},
      {"--frames", "many"},  {"--seconds", "-2"}, {"--display", "x11"}, {"--what"},
      {"extra"},             {"--frames"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    ProcessResult r = run_demo_binary(args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.rfind("framekit-demo: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // exactly one line
  }
}

// The host's words for what creating a file at `path` meets.
std::string creation_refused(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(path.c_str());
  return "(created)";
}

TEST(DemoRunOptions, AScreenshotThatCannotBeWrittenFailsBeforeTheRun) {
  std::string folder = scratch_path("demo-screenshot-targets");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::string file = folder + "/file.png";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string to_device = folder + "/full.png", nowhere = folder + "/nowhere.png";
  ASSERT_EQ(symlink("/dev/full", to_device.c_str()), 0);
  ASSERT_EQ(symlink((folder + "/missing/x.png").c_str(), nowhere.c_str()), 0);
  struct Case {
    std::string path;
    std::string text;  // the host's words for it
  };
  std::vector<Case> cases = {
      {folder + "/missing/x.png", std::strerror(ENOENT)},
      {folder, std::strerror(EISDIR)},
      {file + "/x.png", std::strerror(ENOTDIR)},
      // Not a file the picture could replace.
      {"/dev/full", "Not a regular file"},
      {to_device, "Not a regular file"},
      {nowhere, std::strerror(ENOENT)},
  };
  // Folders whose permissions say yes even where no file can be created in them.
  for (const char* kernel_file : {"/proc/framekit-demo.png", "/proc/self/framekit-demo.png",
                                  "/sys/framekit-demo.png"}) {
    if (access(kernel_file, F_OK) == 0) continue;
    std::string refused = creation_refused(kernel_file);
    if (refused != "(created)") cases.push_back({kernel_file, refused});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ProcessResult r = run_demo_binary({"--frames", "5", "--screenshot", c.path});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");  // no summary: nothing ran
    EXPECT_EQ(r.err, "framekit-demo: cannot write the screenshot " + c.path + ": " + c.text + "\n");
  }
}

TEST(DemoRunOptions, OutputsThatNameOneFileAreRefused) {
  const std::string folder = scratch_path("demo-same-file");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string file = folder + "/out", link = folder + "/link", hard = folder + "/hard";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  ASSERT_EQ(::link(file.c_str(), hard.c_str()), 0);
  const std::string fresh = folder + "/fresh";
  struct Case {
    const char* first;
    const char* second;
    std::string a, b;
  };
  const Case cases[] = {
      {"--screenshot", "--timeline", file, file},
      {"--timeline", "--timeline-plot", file, file},
      {"--screenshot", "--timeline-plot", file, file},
      {"--screenshot", "--timeline", fresh, folder + "/./fresh"},  // not there yet
      {"--timeline", "--timeline-plot", file, link},
      {"--screenshot", "--timeline", hard, file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.a << " " << c.second << " " << c.b);
    ProcessResult r = run_demo_binary({"--frames", "3", c.first, c.a, c.second, c.b});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");  // nothing ran
    EXPECT_EQ(r.err, std::string("framekit-demo: ") + c.first + " and " + c.second +
                         " name the same file " + c.a + ": give each a file of its own\n");
  }
  // Three files of their own are written, each whole.
  const std::string shot = folder + "/shot.png", csv = folder + "/t.csv", svg = folder + "/t.svg";
  ProcessResult r = run_demo_binary({"--frames", "3", "--size", "64x48", "--screenshot", shot,
                                     "--timeline", csv, "--timeline-plot", svg});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const Summary s = Summary::parse(r.out);
  EXPECT_EQ(s.text("screenshot"), shot);
  EXPECT_EQ(s.text("timeline"), csv);
  EXPECT_EQ(s.text("timeline plot"), svg);
  EXPECT_EQ(read_timeline(csv).rows, 3);
  std::ifstream plot(svg);
  std::string first_line;
  std::getline(plot, first_line);
  EXPECT_EQ(first_line.rfind("<svg ", 0), 0u) << first_line;
}

TEST(DemoRunOptions, EachOutputThatCannotBeWrittenIsNamedForWhatItIs) {
  for (const char* option : {"--screenshot", "--timeline", "--timeline-plot"}) {
    SCOPED_TRACE(option);
    ProcessResult r = run_demo_binary({"--frames", "3", option, "/dev/full"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 2);
    std::string what = option + 2;
    if (what == "timeline-plot") what = "timeline plot";
    EXPECT_EQ(r.err, "framekit-demo: cannot write the " + what + " /dev/full: Not a regular file\n");
  }
}

TEST(DemoRunOptions, HelpExplainsAndSucceeds) {
  ProcessResult r = run_demo_binary({"--help"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("--framework"), std::string::npos);
  EXPECT_NE(r.out.find("frames shown"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(DemoRunSummary, SaysWhatWasMeasured) {
  struct Case {
    std::vector<std::string> args;
    const char* key;
    const char* has;      // in the line's text
    const char* lacks;    // not in it; NULL for nothing
  };
  const Case cases[] = {
      // The null framework has no ring, whatever --buffers says.
      {{"--framework", "null", "--buffers", "64", "--frames", "2"}, "framework", "no buffers",
       "64 buffers"},
      {{"--framework", "bitmap", "--buffers", "2", "--frames", "2"}, "framework", "2 buffers",
       NULL},
      // One frame gives no frame time and no rate at all, rather than 0 us or a rate of
      // one frame's drawing.
      {{"--framework", "bitmap", "--frames", "1"}, "frame time", "n/a (fewer than two frames)",
       "us"},
      {{"--framework", "bitmap", "--frames", "1"}, "frames per second",
       "n/a (fewer than two frames)", "."},
      {{"--framework", "bitmap", "--frames", "2"}, "frames per second", ".", "n/a"},
      {{"--framework", "direct", "--frames", "3"}, "frame time", "median ", "n/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.args[1] << " " << c.args[3] << " " << c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--size", "64x48"});
    ProcessResult r = run_demo_binary(args);
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    std::string line = Summary::parse(r.out).text(c.key);
    EXPECT_NE(line.find(c.has), std::string::npos) << r.out;
    if (c.lacks) {
      EXPECT_EQ(line.find(c.lacks), std::string::npos) << r.out;
    }
  }
}

// On the virtual clock every frame takes one retrace of 60 Hz, so the figures drawn from
// the frame records are exact: a copy or draw is shown at once, a flip at the next
// retrace; a line with nothing to say is left out.
TEST(DemoRunSummary, OnTheVirtualClockTheFiguresFromTheRecordsAreExact) {
  const struct {
    int line;
    const char* framework;
    const char* frames;
    const char* latency;   // NULL: no such line
    const char* retraces;  // NULL: no such line
  } rows[] = {
      {__LINE__, "bitmap", "10", "median 0 us, 99th percentile 0 us, max 0 us",
       "9 frames on the next retrace, 0 misses (0 retraces skipped), 0 on a retrace already used"},
      {__LINE__, "screen", "10", "median 16.67 ms, 99th percentile 16.67 ms, max 16.67 ms",
       "9 frames on the next retrace, 0 misses (0 retraces skipped), 0 on a retrace already used"},
      {__LINE__, "direct", "1", "median 0 us, 99th percentile 0 us, max 0 us", NULL},
      {__LINE__, "null", "5", NULL, NULL},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << ": " << row.framework);
    ProcessResult r = run_demo_binary({"--framework", row.framework, "--frames", row.frames,
                                       "--size", "64x48", "--virtual-clock"});
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const Summary s = Summary::parse(r.out);
    EXPECT_EQ(s.has("latency"), row.latency != NULL) << r.out;
    if (row.latency) {
      EXPECT_EQ(s.text("latency"), row.latency) << r.out;
    }
    EXPECT_EQ(s.has("retraces"), row.retraces != NULL) << r.out;
    if (row.retraces) {
      EXPECT_EQ(s.text("retraces"), row.retraces) << r.out;
    }
    if (std::string(row.frames) != "1") {
      EXPECT_EQ(s.text("frame time"), "median 16.67 ms, 99th percentile 16.67 ms") << r.out;
      // The rate agrees with the frame time: one frame a retrace is 60 a second.
      EXPECT_EQ(s.text("frames per second"), "60.0") << r.out;
    }
  }
}

TEST(DemoRunSummary, EveryLineAndTheTimelineCountTheSameFrames) {
  struct Case {
    const char* framework;
    const char* buffers;
    const char* frames;
    bool shows;  // the framework puts frames on the screen
  };
  const Case cases[] = {
      {"direct", "3", "50", true},    {"direct-lc", "2", "30", true}, {"bitmap", "3", "40", true},
      {"bitmap", "1", "1", true},     {"screen", "3", "12", true},    {"screen", "1", "5", true},
      {"null", "3", "25", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.framework << ", " << c.buffers << " buffers, "
                                    << c.frames << " frames");
    const std::string csv = scratch_path(std::string("counts-") + c.framework + ".csv");
    ProcessResult r = run_demo_binary({"--framework", c.framework, "--buffers", c.buffers,
                                       "--frames", c.frames, "--size", "64x48", "--timeline", csv});
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const Summary s = Summary::parse(r.out);
    const long long frames = std::atoll(c.frames);
    EXPECT_EQ(s.number("frames drawn"), frames) << r.out;
    // "frames shown: S (G given back, D dropped...)"
    long long shown = -1, given_back = -1, dropped = -1;
    ASSERT_EQ(std::sscanf(s.text("frames shown").c_str(), "%lld (%lld given back, %lld dropped",
                          &shown, &given_back, &dropped),
              3)
        << r.out;
    EXPECT_EQ(shown, c.shows ? frames : 0) << r.out;
    EXPECT_EQ(shown + given_back + dropped, frames) << r.out;
    EXPECT_EQ(s.text("timeline"), csv) << r.out;
    const TimelineRows t = read_timeline(csv);
    EXPECT_EQ(t.rows, frames);
    EXPECT_EQ(t.shown, shown);
    EXPECT_EQ(t.given_back, given_back);
    EXPECT_EQ(t.dropped, dropped);
  }
}

TEST(DemoRunFailures, AFrameworkThatCannotBeBuiltGivesItsMessageAloneAndStatus1) {
  std::string shot = scratch_path("demo-never.png");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      // No exclusive mode holds 1601 x 1200: the constructor fails.
      {{"--framework", "screen", "--size", "1601x1200"},
       "failure constructing a BWindowScreen."},
      // Five 1600 x 1200 pages of 32 bits do not fit the 32 MiB of video memory: the
      // screen fails when it connects, after construction, and the application is asked
      // to quit. No frame was drawn: nothing to sum up, no screenshot to miss.
      {{"--framework", "screen", "--size", "1600x1200", "--buffers", "5", "--space", "rgb32",
        "--screenshot", shot},
       "cannot control frame buffer or number of ring buffers too big for video memory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ProcessResult r = run_demo_binary(c.args);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("framekit-demo: ") + c.message + "\n");
  }
}

TEST(DemoRunStopping, HeadlessDefaultIs300Frames) {
  ProcessResult r = run_demo_binary({"--framework", "direct", "--size", "64x48"});
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(Summary::parse(r.out).number("frames drawn"), 300) << r.out;
}

TEST(DemoRunStopping, SecondsEndTheRun) {
  ProcessResult r =
      run_demo_binary({"--framework", "bitmap", "--size", "64x48", "--seconds", "0.3"});
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  Summary s = Summary::parse(r.out);
  EXPECT_GE(s.number("frames drawn"), 1) << r.out;
  EXPECT_GE(s.number("last frame"), 200) << r.out;  // its animation time is near 0.3 s
}

TEST(DemoRunStopping, FramesAndSecondsWhicheverComesFirst) {
  ProcessResult r = run_demo_binary(
      {"--framework", "bitmap", "--size", "64x48", "--frames", "5", "--seconds", "600"});
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(Summary::parse(r.out).number("frames drawn"), 5) << r.out;
}

}  // namespace

namespace {

TEST(DemoRunDisplay, WithoutAHostDisplaySdlSaysSoAndRunsHeadless) {
  ProcessResult r = run_demo_binary(
      {"--display", "sdl", "--framework", "direct", "--size", "64x48", "--frames", "5"},
      {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("headless"), std::string::npos) << r.err;
  EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  Summary s = Summary::parse(r.out);
  EXPECT_NE(s.text("framework").find("display headless"), std::string::npos) << r.out;
  EXPECT_EQ(s.number("frames drawn"), 5) << r.out;
}

}  // namespace

namespace {

// Runs the demo on a pseudo-terminal and returns all it wrote there.
std::string run_on_terminal(const std::vector<std::string>& args) {
  std::vector<std::string> argv_strings = {demo_binary()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("FRAMEKIT_DISPLAY", "headless", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return {};
  std::string seen;
  bigtime_t deadline = system_time() + 60000000;
  while (system_time() < deadline) {
    pollfd p = {terminal, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // the demo closed the terminal: it has ended
    seen.append(buffer, size_t(got));
  }
  close(terminal);
  kill(pid, SIGKILL);  // only if it overran the deadline
  waitpid(pid, nullptr, 0);
  return seen;
}

TEST(DemoRunProgress, OnATerminalOneLineUpdatesInPlaceThenTheSummary) {
  // The exclusive screen runs at the 60 Hz retrace: 40 frames take long enough for
  // several updates of the line.
  std::string seen = run_on_terminal({"--framework", "screen", "--frames", "40"});
  size_t summary = seen.find("framework: screen");
  ASSERT_NE(summary, std::string::npos) << seen;
  std::string progress = seen.substr(0, summary);
  EXPECT_GE(std::count(progress.begin(), progress.end(), '\r'), 3) << progress;
  EXPECT_EQ(progress.find('\n'), std::string::npos) << "the progress took more than a line";
  EXPECT_NE(progress.find("frames "), std::string::npos) << progress;
  EXPECT_NE(progress.find(" fps"), std::string::npos) << progress;
  // The line is cleared before the summary.
  EXPECT_EQ(progress.substr(progress.size() >= 4 ? progress.size() - 4 : 0), "\r\033[K") << progress;
}

}  // namespace
