// The installed package: cmake --install into a fresh prefix, then a client built
// outside the tree against it (through find_package and through pkg-config) and run
// headless, and the installed demo run from there.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "process.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using demo_test::ProcessResult;
using demo_test::run_process;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : "(missing) " + path;
}

// The value of the first "-I..." or "-L..." word of a flags line.
std::string flag_value(const std::string& flags, const std::string& flag) {
  size_t at = flags.find(flag);
  if (at == std::string::npos) return {};
  at += flag.size();
  size_t end = flags.find_first_of(" \n", at);
  return flags.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string describe(const ProcessResult& r) {
  return "exit " + std::to_string(r.exit_status) + (r.timed_out ? " (timed out)" : "") +
         "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

// Runs a step of the test; the step must succeed.
#define RUN_STEP(result, ...)                                                         \
  ProcessResult result = run_process(__VA_ARGS__);                                    \
  ASSERT_TRUE(result.started && !result.timed_out && result.exit_status == 0)         \
      << describe(result)

class InstalledPackage : public testing::Test {
protected:
  void SetUp() override {
    scratch = demo_test::scratch_path("install");
    mkdir(scratch.c_str(), 0755);
    prefix = scratch + "/prefix";
    libdir = prefix + "/" FRAMEKIT_INSTALL_LIBDIR;
  }
  void install() {
    RUN_STEP(r, {FRAMEKIT_CMAKE, "--install", FRAMEKIT_BUILD_DIR, "--prefix", prefix}, {}, 240);
  }
  std::string scratch, prefix, libdir;
  const std::vector<std::string> headless_env = {"FRAMEKIT_DISPLAY=headless"};
};

TEST_F(InstalledPackage, HoldsTheLibraryHeadersAndPackageFiles) {
  install();
  for (const char* file :
       {"/libframekit.so", "/cmake/framekit/framekitConfig.cmake",
        "/cmake/framekit/framekitConfigVersion.cmake", "/cmake/framekit/framekitTargets.cmake",
        "/pkgconfig/framekit.pc"})
    EXPECT_TRUE(exists(libdir + file)) << file;
  for (const char* header :
       {"OS.h", "Application.h", "Window.h", "View.h", "Screen.h", "DirectWindow.h",
        "WindowScreen.h", "Framework.h", "FrmNullWindow.h", "FrmBmpWindow.h", "FlipView.h",
        "FrmDirectWindow.h", "FrmDirectWindowLC.h", "FrmWindowScreen.h", "EmbossStringView.h",
        "DisplayControl.h"})
    EXPECT_TRUE(exists(prefix + "/include/framekit/" + header)) << header;
  // Private headers stay in the tree.
  EXPECT_FALSE(exists(prefix + "/include/framekit/private"));
  EXPECT_FALSE(exists(prefix + "/include/framekit/Server.h"));
  EXPECT_FALSE(exists(prefix + "/include/framekit/scanout.h"));
  EXPECT_TRUE(exists(prefix + "/bin/framekit-demo"));
}

TEST_F(InstalledPackage, AClientBuiltWithFindPackageRuns) {
  install();
  std::string build = scratch + "/consumer-build";
  std::vector<std::string> configure = {FRAMEKIT_CMAKE, "-S", FRAMEKIT_CONSUMER_SOURCE,
                                        "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix,
                                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo"};
  if (std::string(FRAMEKIT_GENERATOR) == "Ninja") {
    configure.push_back("-G");
    configure.push_back("Ninja");
  }
  if (std::string(FRAMEKIT_SANITIZER_FLAGS) != "") {
    configure.push_back("-DCMAKE_CXX_FLAGS=" FRAMEKIT_SANITIZER_FLAGS);
    configure.push_back("-DCMAKE_EXE_LINKER_FLAGS=" FRAMEKIT_SANITIZER_FLAGS);
  }
  RUN_STEP(configured, configure, {}, 240);
  RUN_STEP(built, {FRAMEKIT_CMAKE, "--build", build}, {}, 240);
  RUN_STEP(ran, {build + "/framekit-consumer"}, headless_env, 60);
  EXPECT_EQ(ran.out, "consumer: ok\n");
}

TEST_F(InstalledPackage, AClientBuiltWithPkgConfigRuns) {
  install();
  std::vector<std::string> pc_env = {"PKG_CONFIG_PATH=" + libdir + "/pkgconfig"};
  RUN_STEP(flags, {FRAMEKIT_PKG_CONFIG, "--cflags", "--libs", "framekit"}, pc_env, 30);
  // The .pc file points into the prefix it was installed to, wherever that is.
  EXPECT_EQ(real_path(flag_value(flags.out, "-I")), real_path(prefix + "/include/framekit"))
      << flags.out;
  EXPECT_EQ(real_path(flag_value(flags.out, "-L")), real_path(libdir)) << flags.out;

  std::string program = scratch + "/consumer-pc";
  std::string command = std::string(FRAMEKIT_CXX) + " " FRAMEKIT_SANITIZER_FLAGS " -o " +
                        program + " " FRAMEKIT_CONSUMER_SOURCE "/main.cpp $(" FRAMEKIT_PKG_CONFIG
                        " --cflags --libs framekit) -Wl,-rpath," + libdir;
  RUN_STEP(compiled, {"/bin/sh", "-c", command}, pc_env, 240);
  RUN_STEP(ran, {program}, headless_env, 60);
  EXPECT_EQ(ran.out, "consumer: ok\n");
}

TEST_F(InstalledPackage, TheInstalledDemoRuns) {
  install();
  RUN_STEP(ran, {prefix + "/bin/framekit-demo", "--framework", "direct", "--size", "64x48",
                 "--frames", "5"},
           headless_env, 60);
  EXPECT_EQ(demo_test::Summary::parse(ran.out).number("frames drawn"), 5) << ran.out;
}

}  // namespace
