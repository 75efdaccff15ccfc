/*
 * Runs the demo program and checks its screenshot against a picture computed in the test process.
 * The output of run_demo_binary goes through Summary::parse, and last_frame_problem takes the
 * pixel format and the last frame's time from that summary. expected_picture redraws the frame
 * with Plasma for those values, and find_picture looks for it in the PNG. Problems come back as
 * text for the caller to assert on; the one state kept between calls is the counter behind scratch
 * names.
 */
#include "demo_harness.h"

#include "pixel_decode.h"
#include "plasma.h"

#include <Screen.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace demo_test {

Summary Summary::parse(const std::string& out) {
  Summary s;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // Splits at the first ": ", so a value may contain another one. Lines without it, or with
    // nothing before it, are skipped; a repeated key keeps its last value.
    size_t colon = line.find(": ");
    if (colon == std::string::npos || colon == 0) continue;
    s.fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return s;
}

std::string Summary::text(const std::string& key) const {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

long long Summary::number(const std::string& key) const {
  auto it = fields.find(key);
  if (it == fields.end()) return -1;
  // Text before the first digit is passed over and reading stops after the digits: "about 12.5 ms"
  // gives 12.
  size_t digit = it->second.find_first_of("0123456789");
  if (digit == std::string::npos) return -1;
  return std::atoll(it->second.c_str() + digit);
}

std::string scratch_path(const std::string& name) {
  const char* dir = std::getenv("FRAMEKIT_TEST_TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  mkdir(base.c_str(), 0755);
  // The process id separates test processes running at the same time, the counter separates calls
  // within one.
  static std::atomic<int> counter{0};
  std::string path = base + "/" + name + "-" + std::to_string(getpid()) + "-" +
                     std::to_string(counter++);
  // Process ids get reused, so a file left by an earlier run may have this name.
  unlink(path.c_str());
  return path;
}

std::string demo_binary() { return FRAMEKIT_DEMO_PATH; }

ProcessResult run_demo_binary(const std::vector<std::string>& args,
                              const std::vector<std::string>& extra_env) {
  std::vector<std::string> argv = {demo_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"FRAMEKIT_DISPLAY=headless"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return run_process(argv, env, 90.0);
}

// The name must end, or be followed by a space, right after the match; a longer word that merely
// starts with an entry gives B_NO_COLOR_SPACE.
color_space space_from_name(const std::string& name) {
  struct Entry {
    const char* name;
    color_space space;
  };
  for (Entry e : {Entry{"B_RGB32", B_RGB32}, Entry{"B_RGBA32", B_RGBA32}, Entry{"B_RGB16", B_RGB16},
                  Entry{"B_RGB15", B_RGB15}, Entry{"B_RGBA15", B_RGBA15}, Entry{"B_CMAP8", B_CMAP8},
                  Entry{"B_GRAY8", B_GRAY8}, Entry{"B_RGB24", B_RGB24}})
    if (name.rfind(e.name, 0) == 0 && (name.size() == std::strlen(e.name) || name[std::strlen(e.name)] == ' '))
      return e.space;
  return B_NO_COLOR_SPACE;
}

std::vector<rgb_color> expected_picture(int32 width, int32 height, color_space space,
                                        int32 time_ms) {
  BScreen screen;
  demo::Plasma plasma([&screen](rgb_color c) { return screen.IndexForColor(c); });
  int32 bpp = bytes_per_pixel(space);
  // Rows are packed without padding, width * bpp bytes each, which the pixel index in the loop
  // below relies on. The cast makes the product size_t before it can overflow int32.
  std::vector<uint8> memory(size_t(width) * height * bpp);
  Framework::Buffer buffer{height, width, space, width * bpp, memory.data()};
  std::vector<rgb_color> picture;
  if (plasma.draw(buffer, time_ms) != B_OK) return picture;
  picture.reserve(size_t(width) * height);
  auto palette = [&screen](uint8 i) { return screen.ColorForIndex(i); };
  for (int32 y = 0; y < height; ++y)
    for (int32 x = 0; x < width; ++x)
      picture.push_back(decode_pixel(space, &memory[(size_t(y) * width + x) * bpp], palette));
  return picture;
}

Match find_picture(const RgbaImage& image, const std::vector<rgb_color>& picture, int32 width,
                   int32 height, int32 left, int32 top, int32 slack, int tolerance) {
  Match best;
  for (int32 dy = -slack; dy <= slack; ++dy)
    for (int32 dx = -slack; dx <= slack; ++dx) {
      int32 l = left + dx, t = top + dy;
      // Positions where the picture would stick out of the image are not tried. If that rules out
      // all of them, mismatches stays -1.
      if (l < 0 || t < 0 || l + width > image.width || t + height > image.height) continue;
      Match m{l, t, 0, 0};
      for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x) {
          int d = channel_distance(image.at(l + x, t + y), picture[size_t(y) * width + x]);
          if (d > tolerance) ++m.mismatches;
          if (d > m.worst) m.worst = d;
        }
      // The strict comparison keeps the first of equally good positions, scanning from the top
      // left.
      if (best.mismatches < 0 || m.mismatches < best.mismatches) best = m;
    }
  return best;
}

std::string last_frame_problem(const std::string& path, const Summary& summary, int32 width,
                               int32 height, bool exclusive, int tolerance) {
  RgbaImage image;
  std::string error;
  if (!read_png(path, &image, &error)) return error;
  int32 screen_width = exclusive ? 640 : 1024, screen_height = exclusive ? 480 : 768;
  if (image.width != screen_width || image.height != screen_height)
    return "a screenshot of " + std::to_string(image.width) + "x" + std::to_string(image.height);
  // A 320 x 240 frame is expected at (352, 264) on the desktop and at (160, 120) on the exclusive
  // screen.
  int32 left = (screen_width - width) / 2, top = (screen_height - height) / 2;
  std::string format = summary.text("pixel format");
  std::vector<rgb_color> picture =
      expected_picture(width, height, space_from_name(format.substr(0, format.find(' '))),
                       int32(summary.number("last frame")));
  if (picture.empty()) return "no picture for the pixel format '" + format + "'";
  Match m = find_picture(image, picture, width, height, left, top, 1, tolerance);
  // Only 0 passes: the -1 of a picture that fitted nowhere is reported as well.
  if (m.mismatches == 0) return {};
  return std::to_string(m.mismatches) + " pixels differ; worst channel difference " +
         std::to_string(m.worst) + " at best position (" + std::to_string(m.left) + ", " +
         std::to_string(m.top) + ")";
}

}  // namespace demo_test
