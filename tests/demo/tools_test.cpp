// tools/install-deps and tools/demo: which packages each asks for, what they install as
// root, and which build tree tools/demo configures. The package manager, the user id
// and cmake are stand-ins on PATH, so nothing is installed or built here.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "process.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using demo_test::ProcessResult;

bool write_script(const std::string& path, const std::string& text) {
  {
    std::ofstream out(path);
    out << text;
    if (!out) return false;
  }
  return chmod(path.c_str(), 0755) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

struct ToolCase {
  const char* name;
  const char* script;       // under tools/
  std::vector<std::string> args;
  const char* missing;      // the packages the stand-in dpkg-query reports as not installed
  int uid;
  bool tree_configured;     // the build tree has been configured before
  int exit_status;
  std::vector<std::string> log_has;      // texts of the stand-ins' log, in this order
  std::vector<std::string> log_lacks;    // words no line of the log may hold
  std::vector<std::string> err_has;
  std::vector<std::string> err_lacks;
  std::vector<std::string> env = {};    // more of the environment ("NAME=value")
};

std::ostream& operator<<(std::ostream& os, const ToolCase& c) { return os << c.name; }

class Tools : public testing::TestWithParam<ToolCase> {};

TEST_P(Tools, AskForInstallAndBuildWhatTheyShould) {
  const ToolCase& c = GetParam();
  std::string scratch = demo_test::scratch_path(std::string("tools-") + c.name);
  std::string bin = scratch + "/bin", build = scratch + "/build", log = scratch + "/log";
  ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  // dpkg-query -W -f=... PACKAGE: installed unless listed in FAKE_MISSING.
  ASSERT_TRUE(write_script(bin + "/dpkg-query",
                           "#!/bin/sh\n"
                           "for package; do :; done\n"
                           "case \" $FAKE_MISSING \" in *\" $package \"*) exit 1 ;; esac\n"
                           "printf 'install ok installed'\n"));
  ASSERT_TRUE(write_script(bin + "/id", "#!/bin/sh\necho \"$FAKE_UID\"\n"));
  ASSERT_TRUE(write_script(bin + "/apt-get", "#!/bin/sh\necho \"apt-get $*\" >> \"$FAKE_LOG\"\n"));
  // cmake -S ... -B DIR ... configures DIR; cmake --build DIR builds a demo that says
  // what it was given.
  ASSERT_TRUE(write_script(bin + "/cmake",
                           "#!/bin/sh\n"
                           "echo \"cmake $*\" >> \"$FAKE_LOG\"\n"
                           "if [ \"$1\" = --build ]; then\n"
                           "  mkdir -p \"$2/demo\"\n"
                           "  printf '#!/bin/sh\\necho \"demo $*\"\\n' > \"$2/demo/framekit-demo\"\n"
                           "  chmod +x \"$2/demo/framekit-demo\"\n"
                           "  exit 0\n"
                           "fi\n"
                           "while [ $# -gt 0 ]; do\n"
                           "  if [ \"$1\" = -B ]; then mkdir -p \"$2\" && touch \"$2/CMakeCache.txt\"; fi\n"
                           "  shift\n"
                           "done\n"));
  if (c.tree_configured) {
    ASSERT_EQ(mkdir(build.c_str(), 0755), 0);
    ASSERT_TRUE(write_script(build + "/CMakeCache.txt", ""));
  }

  std::vector<std::string> argv = {FRAMEKIT_SOURCE_DIR "/tools/" + std::string(c.script)};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"),
                                  "FAKE_MISSING=" + std::string(c.missing),
                                  "FAKE_UID=" + std::to_string(c.uid), "FAKE_LOG=" + log,
                                  "FRAMEKIT_BUILD_DIR=" + build, "FRAMEKIT_SDL="};
  env.insert(env.end(), c.env.begin(), c.env.end());
  ProcessResult r = demo_test::run_process(argv, env, 60.0);
  ASSERT_TRUE(r.started && !r.timed_out) << r.err;
  std::string logged = read_file(log);
  std::string detail = "stdout:\n" + r.out + "stderr:\n" + r.err + "log:\n" + logged;
  EXPECT_EQ(r.exit_status, c.exit_status) << detail;

  size_t at = 0;
  for (const std::string& text : c.log_has) {
    size_t found = logged.find(text, at);
    EXPECT_NE(found, std::string::npos) << "no \"" << text << "\" in order\n" << detail;
    if (found != std::string::npos) at = found + text.size();
  }
  for (const std::string& word : c.log_lacks)
    EXPECT_EQ(logged.find(word), std::string::npos) << word << "\n" << detail;
  for (const std::string& text : c.err_has)
    EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << detail;
  for (const std::string& text : c.err_lacks)
    EXPECT_EQ(r.err.find(text), std::string::npos) << text << "\n" << detail;
}

std::vector<ToolCase> tool_cases() {
  // The log names the trees by their full paths, <scratch>/build and <scratch>/build-demo:
  // the cases look for what follows the scratch folder.
  return {
      // install-deps alone: everything, or the demo's packages only.
      {"all_missing_test_package", "install-deps", {}, "clang xvfb", 1000, false, 1, {},
       {"apt-get"}, {"clang xvfb", "sudo apt-get install"}, {}},
      {"demo_ignores_test_packages", "install-deps", {"--demo"}, "clang xvfb libgtest-dev", 1000,
       false, 0, {}, {"apt-get"}, {}, {"clang", "xvfb"}},
      {"demo_lists_its_own", "install-deps", {"--demo"}, "libsdl2-dev clang", 1000, false, 1, {},
       {"apt-get"}, {"libsdl2-dev"}, {"clang"}},
      {"root_installs_demo_packages_only", "install-deps", {"--demo"}, "libpng-dev clang", 0,
       false, 0, {"apt-get update", "apt-get install -y --no-install-recommends libpng-dev"},
       {"clang"}, {}, {}},
      {"root_installs_everything_missing", "install-deps", {}, "libpng-dev clang", 0, false, 0,
       {"apt-get update", "apt-get install -y --no-install-recommends libpng-dev clang"}, {}, {},
       {}},
      {"check_installs_nothing", "install-deps", {"--check"}, "clang", 0, false, 1, {},
       {"apt-get"}, {}, {"clang"}},
      {"check_demo_all_there", "install-deps", {"--check", "--demo"}, "clang", 0, false, 0, {},
       {"apt-get"}, {}, {}},
      {"unknown_argument", "install-deps", {"--everything"}, "", 1000, false, 2, {}, {},
       {"usage"}, {}},
      // tools/demo: the demo's packages, then the tree.
      {"demo_without_test_packages_builds_apart", "demo", {"--frames", "5"}, "libgtest-dev clang",
       1000, false, 0,
       {"/build-demo -G Ninja -DFRAMEKIT_TESTS=OFF -DFRAMEKIT_BENCHMARKS=OFF",
        "/build-demo --target framekit-demo"},
       {"apt-get", "build -G Ninja"}, {}, {"clang"}},
      {"demo_with_everything_configures_build", "demo", {}, "", 1000, false, 0,
       {"/build -G Ninja", "/build --target framekit-demo"}, {"build-demo", "FRAMEKIT_TESTS"}, {},
       {}},
      {"demo_uses_a_configured_build", "demo", {}, "libgtest-dev", 1000, true, 0,
       {"/build --target framekit-demo"}, {"-S ", "build-demo"}, {}, {}},
      {"demo_stops_without_its_packages", "demo", {}, "libsdl2-dev", 1000, false, 1, {},
       {"cmake"}, {"libsdl2-dev", "sudo apt-get install"}, {}},
      {"demo_as_root_installs_its_packages", "demo", {}, "libsdl2-dev clang", 0, false, 0,
       {"apt-get install -y --no-install-recommends libsdl2-dev", "/build-demo -G Ninja"},
       {"clang"}, {}, {}},
      // Headless only: no SDL2 development files, no X server for the tests.
      {"headless_demo_needs_no_sdl", "install-deps", {"--demo"}, "libsdl2-dev", 1000, false, 0,
       {}, {"apt-get"}, {}, {"libsdl2-dev"}, {"FRAMEKIT_SDL=OFF"}},
      {"headless_tests_need_no_window", "install-deps", {},
       "libsdl2-dev xvfb x11-utils xdotool openbox wmctrl libxtst-dev libxfixes-dev clang", 0,
       false, 0, {"apt-get install -y --no-install-recommends clang"},
       {"libsdl2-dev", "xvfb", "x11-utils", "xdotool", "openbox", "wmctrl", "libxtst-dev",
        "libxfixes-dev"},
       {}, {},
       {"FRAMEKIT_SDL=off"}},
      {"headless_demo_configures_without_sdl", "demo", {}, "libsdl2-dev", 1000, false, 0,
       {"/build -G Ninja -DFRAMEKIT_SDL=OFF", "/build --target framekit-demo"}, {"apt-get"}, {},
       {"libsdl2-dev"}, {"FRAMEKIT_SDL=OFF"}},
  };
}

INSTANTIATE_TEST_SUITE_P(InstallAndDemo, Tools, testing::ValuesIn(tool_cases()),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ToolsDemo, PassesItsArgumentsToTheDemo) {
  // The stand-in demo echoes its arguments; the real one is tested by the demo runs.
  std::string scratch = demo_test::scratch_path("tools-arguments");
  ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
  std::string bin = scratch + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  ASSERT_TRUE(write_script(bin + "/dpkg-query", "#!/bin/sh\nprintf 'install ok installed'\n"));
  ASSERT_TRUE(write_script(bin + "/cmake",
                           "#!/bin/sh\n"
                           "[ \"$1\" = --build ] || exit 0\n"
                           "mkdir -p \"$2/demo\"\n"
                           "printf '#!/bin/sh\\nfor a; do echo \"[$a]\"; done\\n' > \"$2/demo/framekit-demo\"\n"
                           "chmod +x \"$2/demo/framekit-demo\"\n"));
  const char* path = std::getenv("PATH");
  ProcessResult r = demo_test::run_process(
      {FRAMEKIT_SOURCE_DIR "/tools/demo", "--screenshot", "a b.png", "--frames=3"},
      {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"), "FRAMEKIT_BUILD_DIR=" + scratch + "/build"},
      60.0);
  ASSERT_TRUE(r.started && !r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The build's own output goes to stderr: stdout is the demo's alone.
  EXPECT_EQ(r.out, "[--screenshot]\n[a b.png]\n[--frames=3]\n");
  EXPECT_TRUE(exists(scratch + "/build/demo/framekit-demo"));
}

}  // namespace
