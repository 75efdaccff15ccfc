// The installed package: cmake --install into a fresh prefix, then a client built
// outside the tree against it (through find_package and through pkg-config) and run
// headless, and the installed demo run from there. And the README's own steps, line for
// line, into a fresh home folder's ~/.local.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "process.h"
#if FRAMEKIT_TEST_XVFB
#include "xvfb.h"
#endif

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
  // Configures and builds the CMake project in `source` against the installed package,
  // with this build's generator and sanitizer.
  void build_against_package(const std::string& source, const std::string& build) {
    std::vector<std::string> configure = {FRAMEKIT_CMAKE, "-S", source, "-B", build,
                                          "-DCMAKE_PREFIX_PATH=" + prefix,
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

// The value of a property in the exported targets file: the quoted text after its name.
std::string target_property(const std::string& targets_file, const std::string& name) {
  std::ifstream in(targets_file);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find(name + " \"");
    if (at == std::string::npos) continue;
    at += name.size() + 2;
    return line.substr(at, line.find('"', at) - at);
  }
  return "(no " + name + ")";
}

TEST_F(InstalledPackage, ItsTargetNamesTheHeadersOnceAndRequiresCpp20) {
  install();
  const std::string targets = libdir + "/cmake/framekit/framekitTargets.cmake";
  EXPECT_EQ(target_property(targets, "INTERFACE_INCLUDE_DIRECTORIES"),
            "${_IMPORT_PREFIX}/include/framekit");
  EXPECT_EQ(target_property(targets, "INTERFACE_COMPILE_FEATURES"), "cxx_std_20");
}

TEST_F(InstalledPackage, AClientBuiltWithFindPackageRuns) {
  install();
  std::string build = scratch + "/consumer-build";
  ASSERT_NO_FATAL_FAILURE(build_against_package(FRAMEKIT_CONSUMER_SOURCE, build));
  RUN_STEP(ran, {build + "/framekit-consumer"}, headless_env, 60);
  EXPECT_EQ(ran.out, "consumer: ok\n");
}

// examples/ on its own, as a user copies it, against the installed package alone.
TEST_F(InstalledPackage, TheExamplesBuildAgainstIt) {
  install();
  std::string build = scratch + "/examples-build";
  ASSERT_NO_FATAL_FAILURE(build_against_package(FRAMEKIT_SOURCE_DIR "/examples", build));
  RUN_STEP(ran, {build + "/bitmap_client", "10"}, headless_env, 60);
  EXPECT_EQ(ran.out.rfind("bitmap_client: ", 0), 0u) << ran.out;
  EXPECT_NE(ran.out.find(" frames drawn\n"), std::string::npos) << ran.out;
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
  std::string command = std::string(FRAMEKIT_CXX) + " -std=c++20 " FRAMEKIT_SANITIZER_FLAGS " -o " +
                        program + " " FRAMEKIT_CONSUMER_SOURCE "/main.cpp $(" FRAMEKIT_PKG_CONFIG
                        " --cflags --libs framekit) -Wl,-rpath," + libdir;
  RUN_STEP(compiled, {"/bin/sh", "-c", command}, pc_env, 240);
  RUN_STEP(ran, {program}, headless_env, 60);
  EXPECT_EQ(ran.out, "consumer: ok\n");
}

// ---- The README's install and build steps, exactly as written. ----

// What the README's "A client program" section gives a user: the client's source, its
// CMakeLists.txt, and the shell lines (its indented blocks), block by block.
struct ReadmeClient {
  std::string source;
  std::string cmake_lists;
  std::vector<std::vector<std::string>> blocks;
  std::string error;  // what could not be found
};

ReadmeClient read_readme_client(const std::string& path) {
  ReadmeClient r;
  std::ifstream file(path);
  if (!file) {
    r.error = "cannot read " + path;
    return r;
  }
  std::string line;
  bool in_section = false, in_block = false;
  std::string* fence = nullptr;  // the fenced block being read
  std::string ignored;
  while (std::getline(file, line)) {
    if (line.rfind("## ", 0) == 0) {
      if (in_section) break;
      in_section = line == "## A client program";
      continue;
    }
    if (!in_section) continue;
    if (line.rfind("```", 0) == 0) {
      if (fence) fence = nullptr;
      else fence = line == "```cpp" ? &r.source : line == "```cmake" ? &r.cmake_lists : &ignored;
      in_block = false;
      continue;
    }
    if (fence) {
      *fence += line + "\n";
      continue;
    }
    if (line.rfind("    ", 0) == 0) {
      if (!in_block) r.blocks.emplace_back();
      r.blocks.back().push_back(line.substr(4));
      in_block = true;
    } else {
      in_block = false;
    }
  }
  if (r.source.empty()) r.error = "no C++ client in the README's \"A client program\"";
  else if (r.cmake_lists.empty()) r.error = "no CMakeLists.txt in the README's \"A client program\"";
  return r;
}

// The README's block holding `marker`.
const std::vector<std::string>* block_with(const ReadmeClient& r, const std::string& marker) {
  for (const std::vector<std::string>& block : r.blocks)
    for (const std::string& line : block)
      if (line.find(marker) != std::string::npos) return &block;
  return nullptr;
}

bool write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
  {
    std::ofstream out(path);
    out << text;
    if (!out) return false;
  }
  return chmod(path.c_str(), mode) == 0;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string script = "set -e\n";
  for (const std::string& line : lines) script += line + "\n";
  return script;
}

struct ReadmeRoute {
  const char* name;
  const char* marker;  // a word of the README's block for this route
};

std::ostream& operator<<(std::ostream& os, const ReadmeRoute& r) { return os << r.name; }

class ReadmeSteps : public InstalledPackage, public testing::WithParamInterface<ReadmeRoute> {};

// A user with a fresh home folder follows the README: installs into ~/.local from the
// source tree, saves the client and builds it in a folder of its own, and runs it. Only
// the README's lines are run, with PKG_CONFIG_PATH, CMAKE_PREFIX_PATH and LD_LIBRARY_PATH
// unset as on a stock Debian machine; this build's compiler (with its sanitizer), cmake
// and pkg-config stand in under their usual names.
TEST_P(ReadmeSteps, WorkAsWritten) {
  const ReadmeRoute& route = GetParam();
  ReadmeClient readme = read_readme_client(FRAMEKIT_SOURCE_DIR "/README.md");
  ASSERT_EQ(readme.error, "");
  const std::vector<std::string>* install_lines = block_with(readme, "cmake --install");
  const std::vector<std::string>* route_lines = block_with(readme, route.marker);
  ASSERT_NE(install_lines, nullptr) << "the README shows no install step";
  ASSERT_NE(route_lines, nullptr) << "the README shows no " << route.name << " steps";

  // The source tree as the user has it: build/ is the tree this test was built in.
  std::string home = scratch + "/home", source = scratch + "/source", tools = scratch + "/bin";
  std::string client = home + "/client";
  for (const std::string& dir : {home, source, tools, client})
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
  ASSERT_EQ(symlink(FRAMEKIT_BUILD_DIR, (source + "/build").c_str()), 0);
  // The tools of this build under their usual names; a sanitizer build's client is
  // compiled with the sanitizer, as its library was.
  ASSERT_TRUE(write_file(tools + "/c++",
                         "#!/bin/sh\nexec '" FRAMEKIT_CXX "' " FRAMEKIT_SANITIZER_FLAGS " \"$@\"\n",
                         0755));
  ASSERT_TRUE(write_file(tools + "/cmake", "#!/bin/sh\nexec '" FRAMEKIT_CMAKE "' \"$@\"\n", 0755));
  ASSERT_TRUE(write_file(tools + "/pkg-config",
                         "#!/bin/sh\nexec '" FRAMEKIT_PKG_CONFIG "' \"$@\"\n", 0755));
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {"HOME=" + home,
                                  "PATH=" + tools + ":" + (path ? path : "/usr/bin:/bin"),
                                  "CXX=" + tools + "/c++",
                                  "PKG_CONFIG_PATH=",
                                  "CMAKE_PREFIX_PATH=",
                                  "LD_LIBRARY_PATH=",
                                  "CMAKE_GENERATOR=",
                                  "FRAMEKIT_DISPLAY=headless"};

  RUN_STEP(installed, {"/bin/sh", "-c", "cd '" + source + "'\n" + join_lines(*install_lines)},
           env, 240);
  ASSERT_TRUE(write_file(client + "/client.cpp", readme.source));
  ASSERT_TRUE(write_file(client + "/CMakeLists.txt", readme.cmake_lists));

  // The block's build lines; its last line runs the client.
  std::vector<std::string> build_lines(route_lines->begin(), route_lines->end() - 1);
  std::string run_line = route_lines->back();
  ASSERT_NE(run_line.find("FRAMEKIT_DISPLAY=sdl"), std::string::npos) << run_line;
  RUN_STEP(built, {"/bin/sh", "-c", "cd '" + client + "'\n" + join_lines(build_lines)}, env, 240);

  // The loader finds the library in ~/.local, with nothing but what the program carries.
  std::string program = client + "/" + run_line.substr(run_line.rfind(' ') + 1);
  std::vector<std::string> trace_env = env;
  trace_env.push_back("LD_TRACE_LOADED_OBJECTS=1");
  RUN_STEP(loaded, {program}, trace_env, 60);
  ASSERT_EQ(loaded.out.find("not found"), std::string::npos) << loaded.out;
  EXPECT_NE(loaded.out.find("libframekit.so.0 => " + home + "/.local/"), std::string::npos)
      << loaded.out;

#if FRAMEKIT_TEST_XVFB
  // The run line itself, in a real window on a private X server; the host window's close
  // button closes the client's window, which ends the client.
  demo_test::Xvfb xvfb;
  std::string error;
  if (!xvfb.start(&error)) {
    std::printf("the run line was not tried: %s\n", error.c_str());  // built and loadable
    return;
  }
  std::vector<std::string> run_env = env;
  run_env.push_back("DISPLAY=" + xvfb.display());
  run_env.push_back("WAYLAND_DISPLAY=");
  run_env.push_back("SDL_VIDEODRIVER=");
  demo_test::Process ran({"/bin/sh", "-c", "cd '" + client + "'\n" + run_line}, run_env);
  ASSERT_TRUE(ran.started());
  demo_test::XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  // The README's client is a direct window: its host window bears that window's title.
  Window host = x.wait_for_window("BDirectWindow Framework", 30.0);
  ASSERT_NE(host, 0u) << "the client's host window did not appear";
  ASSERT_TRUE(x.wait_for_picture(host, 64, 30.0)) << "the client's frames did not appear";
  x.request_close(host);
  ASSERT_TRUE(ran.wait(30.0)) << "the client did not end:\n" << describe(ran.result());
  EXPECT_EQ(ran.result().exit_status, 0) << describe(ran.result());
#endif
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, ReadmeSteps,
                         testing::Values(ReadmeRoute{"find_package", "cmake --build"},
                                         ReadmeRoute{"pkg_config", "pkg-config"}),
                         [](const testing::TestParamInfo<ReadmeRoute>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(InstalledPackage, TheInstalledDemoRuns) {
  install();
  RUN_STEP(ran, {prefix + "/bin/framekit-demo", "--framework", "direct", "--size", "64x48",
                 "--frames", "5"},
           headless_env, 60);
  EXPECT_EQ(demo_test::Summary::parse(ran.out).number("frames drawn"), 5) << ran.out;
}

}  // namespace
