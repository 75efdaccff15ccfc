// The example clients of examples/, run headless for a few frames: each ends by itself,
// cleanly, and says what it did.
#include <gtest/gtest.h>

#include "process.h"
#if FRAMEKIT_TEST_XVFB
#include "xvfb.h"

#include <X11/keysym.h>
#endif

#include <string>
#include <vector>

namespace {

using demo_test::ProcessResult;

struct ExampleCase {
  const char* name;
  const char* program;
  const char* frames;               // its argument: frames to draw before it closes
  std::vector<std::string> lines;   // what it prints before its count, in this order
};

std::ostream& operator<<(std::ostream& os, const ExampleCase& c) { return os << c.name; }

// The lines of `text`.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class Example : public testing::TestWithParam<ExampleCase> {};

TEST_P(Example, RunsItsFramesAndEndsCleanly) {
  const ExampleCase& c = GetParam();
  ProcessResult r =
      demo_test::run_process({c.program, c.frames}, {"FRAMEKIT_DISPLAY=headless"}, 60.0);
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timed_out) << r.out << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), c.lines.size() + 1) << r.out;
  for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]);
  // It closes its window after its frames; those drawn while the window closes count too.
  std::string count = std::string(c.name) + ": ";
  ASSERT_EQ(lines.back().rfind(count, 0), 0u) << r.out;
  EXPECT_GE(std::stol(lines.back().substr(count.size())), std::stol(c.frames)) << r.out;
  EXPECT_NE(lines.back().find(" frames drawn"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Example,
    testing::Values(
        ExampleCase{"bitmap_client", FRAMEKIT_BITMAP_CLIENT, "20", {}},
        // Its 320 x 240 window starts centred on the 1024 x 768 screen, at (352, 264); the
        // 60th frame moves it by (60, 30) under a cover, the 120th moves it back.
        ExampleCase{"direct_client",
                    FRAMEKIT_DIRECT_CLIENT,
                    "130",
                    {"direct_client: covered at (412, 294)",
                     "direct_client: uncovered at (352, 264)"}},
        // No mode holds 1920 x 1080; 1280 x 720 fits the 1280 x 1024 mode at 32 bits.
        ExampleCase{"screen_client",
                    FRAMEKIT_SCREEN_CLIENT,
                    "20",
                    {"screen_client: a 1280 x 720 frame in the mode of screen space 0x2000"}}),
    [](const testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

#if FRAMEKIT_TEST_XVFB
// The exclusive screen has no tab and no close box: in a real window, screen_client ends
// on Escape, as its comment says, with the quit request that ends the program.
TEST(ExampleInARealWindow, ScreenClientEndsOnEscape) {
  demo_test::Xvfb xvfb;
  std::string error;
  if (!xvfb.start(&error)) GTEST_SKIP() << error;
  demo_test::Process client({FRAMEKIT_SCREEN_CLIENT},
                            {"DISPLAY=" + xvfb.display(), "FRAMEKIT_DISPLAY=sdl",
                             "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  ASSERT_TRUE(client.started());
  demo_test::XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  const Window host = x.wait_for_window("BWindowScreen Framework", 30.0);
  ASSERT_NE(host, 0u) << "the exclusive screen did not appear";
  ASSERT_TRUE(x.wait_for_picture(host, 64, 30.0)) << "its frames did not appear";
  x.focus(host);
  x.key_press(host, XK_Escape);
  ASSERT_TRUE(client.wait(30.0)) << "Escape did not end screen_client";
  EXPECT_EQ(client.result().exit_status, 0) << client.result().err;
  const std::vector<std::string> lines = lines_of(client.result().out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" frames drawn"), std::string::npos) << client.result().out;
}
#endif

}  // namespace
