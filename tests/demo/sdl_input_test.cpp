// The user's keyboard and mouse end to end: real X key presses and clicks (xdotool,
// through the X server's test extension, as a keyboard and mouse would make them) reach
// the demo through the sdl scan-out's host window and change what it draws, checked on
// the host window's pixels.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "process.h"
#include "xvfb.h"

#include <OS.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace demo_test;

constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr double kWait = 30.0;
constexpr bigtime_t kStillFor = 200000;   // 12 retraces

// The demo's 320 x 240 window, centred on the 1024 x 768 screen the host window shows.
constexpr int kLeft = (1024 - 320) / 2;
constexpr int kTop = (768 - 240) / 2;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The highlight: a square outline 2 pixels wide, 12 pixels from its centre to each side.
constexpr int kHalf = 12;
constexpr int kLine = 2;

bool same_pixel(const RgbaImage& a, const RgbaImage& b, int x, int y) {
  rgb_color p = a.at(x, y), q = b.at(x, y);
  return p.red == q.red && p.green == q.green && p.blue == q.blue;
}

bool inverted_pixel(const RgbaImage& a, const RgbaImage& b, int x, int y) {
  rgb_color p = a.at(x, y), q = b.at(x, y);
  return p.red == 255 - q.red && p.green == 255 - q.green && p.blue == 255 - q.blue;
}

// Whether the demo's content area is the same in both pictures, leaving out a square.
bool same_content(const RgbaImage& a, const RgbaImage& b, int skip_x = -1000, int skip_y = -1000) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = kTop; y < kTop + kHeight; ++y)
    for (int x = kLeft; x < kLeft + kWidth; ++x) {
      if (std::abs(x - skip_x) <= kHalf && std::abs(y - skip_y) <= kHalf) continue;
      if (!same_pixel(a, b, x, y)) return false;
    }
  return true;
}

// Whether `shown` is `paused` with the highlight around screen pixel (cx, cy): its
// outline inverted, everything else as it was.
bool shows_highlight(const RgbaImage& shown, const RgbaImage& paused, int cx, int cy) {
  if (!same_content(shown, paused, cx, cy)) return false;
  for (int y = cy - kHalf; y <= cy + kHalf; ++y)
    for (int x = cx - kHalf; x <= cx + kHalf; ++x) {
      bool edge = y < cy - kHalf + kLine || y > cy + kHalf - kLine || x < cx - kHalf + kLine ||
                  x > cx + kHalf - kLine;
      if (edge ? !inverted_pixel(shown, paused, x, y) : !same_pixel(shown, paused, x, y))
        return false;
    }
  return true;
}

// Where two pictures differ, for a failure's message.
std::string differences(const RgbaImage& a, const RgbaImage& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  int count = 0, left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (same_pixel(a, b, x, y)) continue;
      ++count;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  return std::to_string(count) + " pixels differ, within (" + std::to_string(left) + ", " +
         std::to_string(top) + ")-(" + std::to_string(right) + ", " + std::to_string(bottom) + ")";
}

class SdlDemoInput : public testing::Test {
protected:
  void SetUp() override {
    if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "no xdotool (tools/install-deps installs it)";
    std::string error;
    if (!fXvfb.start(&error)) GTEST_SKIP() << "no Xvfb: " << error;
  }

  // xdotool with its arguments, on the private X server.
  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kXdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = run_process(argv, {"DISPLAY=" + fXvfb.display()}, kWait);
    ASSERT_EQ(r.exit_status, 0) << "xdotool " << args[0] << ": " << r.err;
  }

  Xvfb fXvfb;
};

TEST_F(SdlDemoInput, RealKeysAndClicksChangeWhatTheDemoDraws) {
  // The demo runs in a folder of its own, where `s` writes its screenshots.
  std::string folder = scratch_path("sdl-input");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  Process demo({"/bin/sh", "-c",
                "cd '" + folder + "' && exec '" + demo_binary() +
                    "' --framework bitmap --size 320x240 --display sdl"},
               {"DISPLAY=" + fXvfb.display(), "FRAMEKIT_DISPLAY=headless"});
  ASSERT_TRUE(demo.started());
  XProbe x(fXvfb.display());
  ASSERT_TRUE(x.ok());
  Window host = x.wait_for_window("framekit", kWait);
  ASSERT_NE(host, 0u) << "the demo's host window did not appear";
  ASSERT_TRUE(x.wait_for_picture(host, 64, kWait)) << "the demo's frames did not appear";
  int hx = 0, hy = 0, hw = 0, hh = 0;
  ASSERT_TRUE(x.geometry(host, &hx, &hy, &hw, &hh));
  ASSERT_EQ(hw, 1024);
  ASSERT_EQ(hh, 768);
  // Keys go to the window that has the X focus. The pointer starts on the desktop, so
  // that no highlight is drawn yet.
  xdotool({"windowfocus", "--sync", std::to_string(host)});
  xdotool({"mousemove", std::to_string(hx + 10), std::to_string(hy + 10)});

  // Space pauses: the plasma stands still, also over several retraces.
  xdotool({"key", "space"});
  RgbaImage paused;
  bigtime_t taken = 0;
  ASSERT_TRUE(x.wait_for_image(host, [&](const RgbaImage& shown) {
    bigtime_t now = system_time();
    if (paused.width > 0 && now - taken < kStillFor) return false;
    if (paused.width > 0 && same_content(shown, paused)) return true;
    paused = shown;
    taken = now;
    return false;
  }, kWait)) << "the plasma did not stop";

  // The pointer in the window: the highlight follows it, exactly around its pixel.
  const int cx = kLeft + 100;
  const int cy = kTop + 80;
  xdotool({"mousemove", std::to_string(hx + cx), std::to_string(hy + cy)});
  RgbaImage last;
  EXPECT_TRUE(x.wait_for_image(host, [&](const RgbaImage& shown) {
    last = shown;
    return shows_highlight(shown, paused, cx, cy);
  }, kWait)) << "no highlight at the pointer: " << differences(last, paused);
  xdotool({"click", "1"});           // delivered to the window it activates
  xdotool({"click", "4"});           // the wheel, away: faster
  xdotool({"key", "Right", "s"});    // faster again; a screenshot

  // Space again: it moves on.
  RgbaImage still;
  ASSERT_TRUE(x.image(host, &still));
  xdotool({"key", "space"});
  EXPECT_TRUE(x.wait_for_image(host, [&](const RgbaImage& shown) {
    return !same_content(shown, still, cx, cy);
  }, kWait)) << "the plasma did not go on";

  // q closes the window, and the demo ends as after a close.
  xdotool({"key", "q"});
  ASSERT_TRUE(demo.wait(kWait)) << "the demo did not end:\n"
                                << demo.result().out << demo.result().err;
  const ProcessResult& r = demo.result();
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  Summary s = Summary::parse(r.out);
  // Four key presses and releases, a move, a click's press and release, a wheel step.
  EXPECT_GE(s.number("input events"), 11) << r.out;
  EXPECT_EQ(s.text("saved"), "framekit-demo-1.png") << r.out;
  struct stat st;
  EXPECT_EQ(stat((folder + "/framekit-demo-1.png").c_str(), &st), 0);
}

}  // namespace
