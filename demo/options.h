// The demo's command line: what to run, how long, and where to show it.
#pragma once

#include <GraphicsDefs.h>
#include <SupportDefs.h>

#include <optional>
#include <string>

namespace demo {

enum class FrameworkKind { null_window, bitmap, direct, direct_lc, screen };

struct Options {
  FrameworkKind framework = FrameworkKind::bitmap;
  int32 width = 640;
  int32 height = 480;
  uint32 buffers = 3;
  color_space space = B_RGB32;
  std::optional<int64> frames;    // stop after this many frames
  std::optional<double> seconds;  // stop after this long
  std::string display;            // "headless", "sdl", or empty for the environment's choice
  std::string screenshot;         // PNG of the last shown frame, or empty
  std::string timeline;           // CSV of every frame's record, or empty
  std::string timeline_plot;      // SVG of the frame times and latencies, or empty
  bool virtual_clock = false;     // time moves one retrace per frame: a deterministic run
  bool help = false;
};

struct ParseResult {
  bool ok = false;
  std::string error;  // one line, without the program name, when !ok
  Options options;
};

// Parses argv[1..argc-1]. Options take their value as the next argument or after '='.
ParseResult parse_options(int argc, const char* const* argv);

// The --help text.
std::string usage_text();

// Names, as the command line spells them.
const char* framework_option_name(FrameworkKind kind);
const char* space_option_name(color_space space);  // "rgb32", ... or NULL
// The platform's name of a colour space ("B_RGB32"), or NULL for one the demo does not know.
const char* space_constant_name(color_space space);

// Frames to draw when neither --frames nor --seconds is given and the display is
// headless (nobody could close the window).
inline constexpr int64 HEADLESS_DEFAULT_FRAMES = 300;

}  // namespace demo
