// The demo's command line: every option, its defaults, and the one-line errors.
#include <gtest/gtest.h>

#include "options.h"
#include "output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the parser as main would: slot 0 holds a program name, so the given arguments start at slot
// 1, and parse({"--frames", "7"}) passes an argc of 3. The pointers refer to the strings of args,
// which is taken by value and is gone once this returns, so whatever the result keeps must not
// point into them. No null pointer follows the last argument; the count is the only bound.
demo::ParseResult parse(std::vector<std::string> args) {
  std::vector<const char*> argv = {"framekit-demo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return demo::parse_options(int(argv.size()), argv.data());
}

TEST(DemoOptions, DefaultsWithoutArguments) {
  demo::ParseResult r = parse({});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.options.framework, demo::FrameworkKind::bitmap);
  EXPECT_EQ(r.options.width, 640);
  EXPECT_EQ(r.options.height, 480);
  EXPECT_EQ(r.options.buffers, 3u);
  EXPECT_EQ(r.options.space, B_RGB32);
  // Being optional, these two keep "not given" apart from any number the user could type.
  EXPECT_FALSE(r.options.frames.has_value());
  EXPECT_FALSE(r.options.seconds.has_value());
  EXPECT_TRUE(r.options.display.empty());
  EXPECT_TRUE(r.options.screenshot.empty());
  EXPECT_FALSE(r.options.help);
}

// Each row is parsed from scratch, so a check sees its own arguments on top of the defaults. The
// rows mix the two spellings, "--size 320x200" and "--size=1X1", and include both ends of the
// ranges: 1 and 4096 for a side, 1 and 64 for the buffers.
TEST(DemoOptions, EachValueIsTaken) {
  struct Case {
    int line;
    std::vector<std::string> args;
    // A plain function pointer: the lambdas in the rows convert to it because they capture
    // nothing.
    void (*check)(const demo::Options&);
  };
  const Case cases[] = {
      {__LINE__, {"--framework", "null"},
       [](const demo::Options& o) { EXPECT_EQ(o.framework, demo::FrameworkKind::null_window); }},
      {__LINE__, {"--framework=direct"},
       [](const demo::Options& o) { EXPECT_EQ(o.framework, demo::FrameworkKind::direct); }},
      {__LINE__, {"--framework", "direct-lc"},
       [](const demo::Options& o) { EXPECT_EQ(o.framework, demo::FrameworkKind::direct_lc); }},
      {__LINE__, {"--framework", "screen"},
       [](const demo::Options& o) { EXPECT_EQ(o.framework, demo::FrameworkKind::screen); }},
      {__LINE__, {"--size", "320x200"},
       [](const demo::Options& o) { EXPECT_EQ(o.width, 320); EXPECT_EQ(o.height, 200); }},
      {__LINE__, {"--size=1X1"},
       [](const demo::Options& o) { EXPECT_EQ(o.width, 1); EXPECT_EQ(o.height, 1); }},
      {__LINE__, {"--size", "4096x4096"},
       [](const demo::Options& o) { EXPECT_EQ(o.width, 4096); EXPECT_EQ(o.height, 4096); }},
      {__LINE__, {"--buffers", "1"}, [](const demo::Options& o) { EXPECT_EQ(o.buffers, 1u); }},
      {__LINE__, {"--buffers=64"}, [](const demo::Options& o) { EXPECT_EQ(o.buffers, 64u); }},
      {__LINE__, {"--space", "rgba32"}, [](const demo::Options& o) { EXPECT_EQ(o.space, B_RGBA32); }},
      {__LINE__, {"--space", "rgb16"}, [](const demo::Options& o) { EXPECT_EQ(o.space, B_RGB16); }},
      {__LINE__, {"--space", "rgb15"}, [](const demo::Options& o) { EXPECT_EQ(o.space, B_RGB15); }},
      {__LINE__, {"--space", "cmap8"}, [](const demo::Options& o) { EXPECT_EQ(o.space, B_CMAP8); }},
      {__LINE__, {"--space", "gray8"}, [](const demo::Options& o) { EXPECT_EQ(o.space, B_GRAY8); }},
      {__LINE__, {"--frames", "7"}, [](const demo::Options& o) { EXPECT_EQ(o.frames, 7); }},
      {__LINE__, {"--seconds", "2.5"},
       [](const demo::Options& o) { EXPECT_DOUBLE_EQ(o.seconds.value_or(0), 2.5); }},
      {__LINE__, {"--seconds", ".5"},
       [](const demo::Options& o) { EXPECT_DOUBLE_EQ(o.seconds.value_or(0), 0.5); }},
      {__LINE__, {"--seconds", "31622400"},  // 366 days, the longest run
       [](const demo::Options& o) { EXPECT_DOUBLE_EQ(o.seconds.value_or(0), 31622400.0); }},
      {__LINE__, {"--display", "sdl"}, [](const demo::Options& o) { EXPECT_EQ(o.display, "sdl"); }},
      {__LINE__, {"--display", "sdl-desktop"},
       [](const demo::Options& o) { EXPECT_EQ(o.display, "sdl-desktop"); }},
      {__LINE__, {"--display=headless"},
       [](const demo::Options& o) { EXPECT_EQ(o.display, "headless"); }},
      {__LINE__, {"--screenshot", "out.png"},
       [](const demo::Options& o) { EXPECT_EQ(o.screenshot, "out.png"); }},
      {__LINE__, {"--help"}, [](const demo::Options& o) { EXPECT_TRUE(o.help); }},
      {__LINE__, {"--frames", "3", "--frames", "9"},
       [](const demo::Options& o) { EXPECT_EQ(o.frames, 9); }},  // the last one wins
  };
  for (const Case& c : cases) {
    // The assertion on r.ok is shared by all rows, so its own line number would not tell which one
    // failed; the trace adds the row's.
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    demo::ParseResult r = parse(c.args);
    ASSERT_TRUE(r.ok) << r.error;
    c.check(r.options);
  }
}

TEST(DemoOptions, BadOptionsGiveOneLineNamingTheProblem) {
  struct Case {
    int line;
    std::vector<std::string> args;
    const char* mentions;
  };
  const Case cases[] = {
      {__LINE__, {"--bogus"}, "--bogus"},
      {__LINE__, {"--bogus=1"}, "--bogus"},
      {__LINE__, {"stray"}, "stray"},
      {__LINE__, {"--framework"}, "--framework"},
      {__LINE__, {"--framework", "opengl"}, "opengl"},
      {__LINE__, {"--framework="}, "--framework"},
      {__LINE__, {"--size", "640"}, "640"},
      {__LINE__, {"--size", "0x480"}, "0x480"},
      {__LINE__, {"--size", "640x0"}, "640x0"},
      {__LINE__, {"--size", "-640x480"}, "-640x480"},
      {__LINE__, {"--size", "640x480x3"}, "640x480x3"},
      {__LINE__, {"--size", "4097x10"}, "4097x10"},
      {__LINE__, {"--size", "99999999999999999999x1"}, "--size"},
      {__LINE__, {"--buffers", "0"}, "--buffers"},
      {__LINE__, {"--buffers", "65"}, "65"},
      {__LINE__, {"--buffers", "two"}, "two"},
      {__LINE__, {"--buffers", "3.0"}, "3.0"},
      {__LINE__, {"--space", "rgb24"}, "rgb24"},
      {__LINE__, {"--space", "RGB32"}, "RGB32"},
      {__LINE__, {"--frames", "0"}, "--frames"},
      {__LINE__, {"--frames", "-5"}, "-5"},
      {__LINE__, {"--frames", "1e3"}, "1e3"},
      {__LINE__, {"--seconds", "0"}, "--seconds"},
      {__LINE__, {"--seconds", "-1"}, "-1"},
      {__LINE__, {"--seconds", "nan"}, "nan"},
      {__LINE__, {"--seconds", "1e400"}, "1e400"},
      {__LINE__, {"--seconds", "1.2.3"}, "1.2.3"},
      {__LINE__, {"--seconds", "31622400.5"}, "31622400.5"},
      {__LINE__, {"--seconds", "1e6"}, "1e6"},
      {__LINE__, {"--display", "x11"}, "x11"},
      {__LINE__, {"--screenshot="}, "--screenshot"},
      {__LINE__, {"--frames", "10", "--nope"}, "--nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    demo::ParseResult r = parse(c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    // The search covers the whole text, so even a newline at the end fails: the error comes
    // without one.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

// The values fail for different reasons but must all get the same explanation. 1e6 would be in
// range and is refused for its exponent, +5 for its sign and 2,5 for its comma, while 400000000
// and 0 are well formed but out of range. The limit is 366 x 86400 = 31622400 seconds.
TEST(DemoOptions, TheSecondsErrorStatesWhatIsAccepted) {
  // Each of these is a positive number in some notation: the error has to say which
  // form and range are taken.
  for (const char* value : {"1e6", "400000000", "+5", "0", "2,5"}) {
    SCOPED_TRACE(value);
    demo::ParseResult r = parse({"--seconds", value});
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("digits and '.'"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("above 0 and at most 31622400 (366 days)"), std::string::npos)
        << r.error;
  }
}

// Looks for fragments, not the full text, so the usage can be reworded as long as these stay in
// it.
TEST(DemoOptions, UsageNamesEveryOptionAndExplainsTheSummary) {
  std::string usage = demo::usage_text();
  for (const char* word : {"--framework", "--size", "--buffers", "--space", "--frames",
                           "--seconds", "--display", "--screenshot", "--help", "frames shown",
                           "frame time", "last frame", "300 frames", "366 days"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(DemoOptions, AScreenshotTargetIsCheckedWithTheHostsOwnWords) {
  // mkdtemp writes the unique name over the six X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folder_template[] = "/tmp/framekit-screenshot-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr) << std::strerror(errno);
  const std::string folder = folder_template;
  const std::string file = folder + "/file", locked = folder + "/locked";
  const std::string loop = folder + "/loop";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Mode 0555 allows listing and entering the folder but not creating a file in it, which gives
  // EACCES.
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  // The link points to itself, so resolving any path through it never ends and the system reports
  // ELOOP.
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);

  struct Case {
    std::string path;
    int error;  // 0: the screenshot can be written there
  };
  // A trailing slash asks for a folder, so "/new/" expects EISDIR although nothing of that name
  // exists. The process id in the relative path makes it unlikely that such a folder is present in
  // the working directory.
  std::vector<Case> cases = {
      {folder + "/shot.png", 0},
      {file, 0},  // replaced by the new picture
      {folder, EISDIR},
      {folder + "/", EISDIR},
      {folder + "/new/", EISDIR},
      {folder + "/missing/shot.png", ENOENT},
      {file + "/shot.png", ENOTDIR},
      {loop + "/shot.png", ELOOP},
      {"no-such-folder-" + std::to_string(getpid()) + "/shot.png", ENOENT},  // relative
  };
  if (geteuid() != 0) cases.push_back({locked + "/shot.png", EACCES});  // root may write
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string problem = demo::output_target_problem(c.path);
    EXPECT_EQ(problem, c.error == 0 ? "" : std::strerror(c.error));
  }

  // Contents go before their folder, since rmdir removes only empty ones. unlink acts on the link
  // itself and does not follow it, so the loop does no harm here.
  unlink(loop.c_str());
  rmdir(locked.c_str());
  unlink(file.c_str());
  rmdir(folder.c_str());
}

// Turns each value into its option name and parses that name back, so the two directions cannot
// drift apart. Both lists are written by hand: a new framework or color space is covered only once
// it is added here.
TEST(DemoOptions, NamesRoundTrip) {
  for (demo::FrameworkKind kind :
       {demo::FrameworkKind::null_window, demo::FrameworkKind::bitmap, demo::FrameworkKind::direct,
        demo::FrameworkKind::direct_lc, demo::FrameworkKind::screen}) {
    demo::ParseResult r = parse({"--framework", demo::framework_option_name(kind)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.framework, kind);
  }
  for (color_space space : {B_RGB32, B_RGBA32, B_RGB16, B_RGB15, B_CMAP8, B_GRAY8}) {
    demo::ParseResult r = parse({"--space", demo::space_option_name(space)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.space, space);
  }
  EXPECT_STREQ(demo::space_constant_name(B_RGB16_BIG), "B_RGB16_BIG");
  // A space without a known name gives a null pointer, so callers have to test the result before
  // using it as text.
  EXPECT_EQ(demo::space_constant_name(B_GRAY1), nullptr);
}

}  // namespace
