// Running framekit-demo from a test: its summary, its screenshot, and the picture it
// should show.
#pragma once

#include "png_image.h"
#include "process.h"

#include <GraphicsDefs.h>

#include <map>
#include <string>
#include <vector>

namespace demo_test {

// The "name: value" lines of the demo's summary.
struct Summary {
  std::map<std::string, std::string> fields;
  static Summary parse(const std::string& out);
  bool has(const std::string& key) const { return fields.count(key) != 0; }
  std::string text(const std::string& key) const;
  long long number(const std::string& key) const;  // first integer in it; -1 when absent
};

// A fresh file path in the test's scratch folder.
std::string scratch_path(const std::string& name);

// The framekit-demo program of this build.
std::string demo_binary();

// Runs the demo binary headless with `args` (deadline 90 s).
ProcessResult run_demo_binary(const std::vector<std::string>& args,
                              const std::vector<std::string>& extra_env = {});

// The colour space named in the summary ("B_RGB16" -> B_RGB16).
color_space space_from_name(const std::string& name);

// The demo's picture at `time_ms` as the screen shows it: drawn in `space` as the demo
// draws it, then read back as colours (B_CMAP8 through the screen's palette).
std::vector<rgb_color> expected_picture(int32 width, int32 height, color_space space,
                                        int32 time_ms);

struct Match {
  int32 left = 0;
  int32 top = 0;
  int64 mismatches = -1;  // pixels further than the tolerance
  int worst = 0;          // largest channel difference at the best position
};

// Looks for `picture` (width x height) in `image` at (left, top) and up to `slack` pixels
// around it; the position with the fewest mismatches wins.
Match find_picture(const RgbaImage& image, const std::vector<rgb_color>& picture, int32 width,
                   int32 height, int32 left, int32 top, int32 slack, int tolerance);

// What is wrong with the demo's screenshot at `path`, or "" when it shows the summary's
// last frame (width x height, in the pixel format the summary names) centred on the
// screen: the 1024 x 768 desktop, or the exclusive screen's mode (640 x 480 here).
std::string last_frame_problem(const std::string& path, const Summary& summary, int32 width,
                               int32 height, bool exclusive, int tolerance);

}  // namespace demo_test
