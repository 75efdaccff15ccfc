/*
 * Reads the command line into an Options value, and spells frameworks and colour spaces back as
 * text. parse_options() walks the arguments once, passes numbers and sizes to small strict
 * parsers, and stops at the first error with a message for the user. Two constant tables serve
 * both directions: parsing searches them by name, the name functions by value.
 */
#include "options.h"

#include "demo_input.h"

#include <Errors.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace demo {

namespace {

struct FrameworkName {
  const char* name;
  FrameworkKind kind;
};

// A new row also needs its name in the --framework error message and in usage_text(), where the
// names are typed out.
constexpr FrameworkName FRAMEWORK_NAMES[] = {
    {"null", FrameworkKind::null_window}, {"bitmap", FrameworkKind::bitmap},
    {"direct", FrameworkKind::direct},    {"direct-lc", FrameworkKind::direct_lc},
    {"screen", FrameworkKind::screen},
};

struct SpaceName {
  const char* option;    // NULL: not offered on the command line
  const char* constant;
  color_space space;
};

// Rows with a NULL option have a constant's name but cannot be chosen by the user; parse_options()
// has to test for NULL before it compares.
constexpr SpaceName SPACE_NAMES[] = {
    {"rgb32", "B_RGB32", B_RGB32},
    {"rgba32", "B_RGBA32", B_RGBA32},
    {"rgb16", "B_RGB16", B_RGB16},
    {"rgb15", "B_RGB15", B_RGB15},
    {"cmap8", "B_CMAP8", B_CMAP8},
    {"gray8", "B_GRAY8", B_GRAY8},
    {NULL, "B_RGBA15", B_RGBA15},
    {NULL, "B_RGB24", B_RGB24},
    {NULL, "B_RGB32_BIG", B_RGB32_BIG},
    {NULL, "B_RGBA32_BIG", B_RGBA32_BIG},
    {NULL, "B_RGB24_BIG", B_RGB24_BIG},
    {NULL, "B_RGB16_BIG", B_RGB16_BIG},
    {NULL, "B_RGB15_BIG", B_RGB15_BIG},
    {NULL, "B_RGBA15_BIG", B_RGBA15_BIG},
};

// Limits for the parsers below. The error messages about size and buffers take their numbers from
// here, but usage_text() spells out 64 buffers and 366 days by hand, so a change has to be made
// there too.
constexpr int32 MAX_SIDE = 4096;
constexpr uint32 MAX_BUFFERS = 64;
constexpr double MAX_SECONDS = 366.0 * 24 * 3600;  // 31622400

// Whole decimal number in [low, high]; no sign, no trailing characters.
bool parse_integer(const std::string& text, int64 low, int64 high, int64* value) {
  // Eighteen digits stay below the int64 maximum of about 9.2e18, so strtoll cannot overflow.
  // Leading zeros are accepted and count towards the eighteen: 007 is 7.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int64 v = std::strtoll(text.c_str(), NULL, 10);
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

bool parse_size(const std::string& text, int32* width, int32* height) {
  // Splits at the first x. A second one lands in the height and fails there, as in 640x480x2; an
  // empty side, as in 640x, fails too.
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  // Parsed into locals first, so a bad height does not leave a new width behind.
  int64 w, h;
  if (!parse_integer(text.substr(0, x), 1, MAX_SIDE, &w) ||
      !parse_integer(text.substr(x + 1), 1, MAX_SIDE, &h))
    return false;
  *width = int32(w);
  *height = int32(h);
  return true;
}

bool parse_seconds(const std::string& text, double* seconds) {
  if (text.empty()) return false;
  // Lets through digits and points only, which shuts out forms strtod would accept: signs,
  // exponents, hexadecimal, inf and nan.
  for (char c : text)
    if ((c < '0' || c > '9') && c != '.') return false;
  // strtod reports a range error through errno but does not clear it on success, so an old error
  // would make a good number fail.
  errno = 0;
  char* end = NULL;
  double v = std::strtod(text.c_str(), &end);
  // The end test catches text that strtod reads only in part: 1.2.3 stops at the second point, and
  // a lone point reads nothing.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0 ||
      v > MAX_SECONDS)
    return false;
  *seconds = v;
  return true;
}

ParseResult failure(std::string error) {
  // A fresh result, so ok stays false and the options are the defaults, not those read before the
  // error.
  ParseResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

ParseResult parse_options(int argc, const char* const* argv) {
  ParseResult result;
  Options& o = result.options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a bad argument after --help is still an error.
      o.help = true;
      continue;
    }
    if (arg == "--virtual-clock") {
      o.virtual_clock = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) return failure("unexpected argument '" + arg + "'");

    std::string name = arg, value;
    bool has_value = false;
    // Splits at the first '=' only, so --screenshot=a=b.png gives the value a=b.png. An empty
    // value after '=' still counts as given and is left to the option's own check.
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    // Has to list the names the chain below handles: one missing here is refused as unknown, and
    // one without a branch would be accepted and ignored.
    static const char* const WITH_VALUE[] = {"--framework", "--size",    "--buffers", "--space",
                                             "--frames",    "--seconds", "--display",
                                             "--screenshot", "--timeline", "--timeline-plot"};
    bool known = false;
    for (const char* n : WITH_VALUE) known = known || name == n;
    // Tested before the value, so a misspelt last option is reported as unknown and not as lacking
    // a value. --help=1 ends here too, since the flags match only in their bare form.
    if (!known) return failure("unknown option '" + name + "'");
    if (!has_value) {
      if (i + 1 >= argc) return failure("option " + name + " needs a value");
      // The next argument is taken whatever it looks like, even one starting with '--'. The
      // increment keeps the loop from reading it again as an option.
      value = argv[++i];
    }

    if (name == "--framework") {
      bool found = false;
      for (const FrameworkName& f : FRAMEWORK_NAMES)
        if (value == f.name) {
          o.framework = f.kind;
          found = true;
        }
      if (!found)
        return failure("--framework must be null, bitmap, direct, direct-lc or screen, not '" +
                       value + "'");
    } else if (name == "--size") {
      if (!parse_size(value, &o.width, &o.height))
        return failure("--size must be WIDTHxHEIGHT with sides from 1 to " +
                       std::to_string(MAX_SIDE) + ", not '" + value + "'");
    } else if (name == "--buffers") {
      int64 n;
      if (!parse_integer(value, 1, MAX_BUFFERS, &n))
        return failure("--buffers must be a number from 1 to " + std::to_string(MAX_BUFFERS) +
                       ", not '" + value + "'");
      o.buffers = uint32(n);
    } else if (name == "--space") {
      bool found = false;
      for (const SpaceName& s : SPACE_NAMES)
        if (s.option != NULL && value == s.option) {
          o.space = s.space;
          found = true;
        }
      if (!found)
        return failure("--space must be rgb32, rgba32, rgb16, rgb15, cmap8 or gray8, not '" +
                       value + "'");
    } else if (name == "--frames") {
      int64 n;
      if (!parse_integer(value, 1, 999999999999999999LL, &n))
        return failure("--frames must be a positive number, not '" + value + "'");
      o.frames = n;
    } else if (name == "--seconds") {
      double s;
      if (!parse_seconds(value, &s))
        return failure("--seconds must be a number of seconds in digits and '.', above 0 and "
                       "at most " + std::to_string(int64(MAX_SECONDS)) + " (366 days), not '" +
                       value + "'");
      o.seconds = s;
    } else if (name == "--display") {
      if (value != "headless" && value != "sdl" && value != "sdl-desktop")
        return failure("--display must be headless, sdl or sdl-desktop, not '" + value + "'");
      o.display = value;
    } else if (name == "--screenshot") {
      if (value.empty()) return failure("--screenshot needs a file name");
      o.screenshot = value;
    } else if (name == "--timeline") {
      if (value.empty()) return failure("--timeline needs a file name");
      o.timeline = value;
    } else if (name == "--timeline-plot") {
      if (value.empty()) return failure("--timeline-plot needs a file name");
      o.timeline_plot = value;
    }
  }
  // Tested after the loop, so the order of the two options does not matter. The optional is asked
  // whether a value was given, not whether it is above 0.
  if (o.virtual_clock && o.seconds)
    return failure("--virtual-clock counts frames: give --frames, not --seconds");
  result.ok = true;
  return result;
}

std::string usage_text() {
  // The controls' text is made a std::string because two C strings cannot be joined with +.
  // Defaults are typed into the text by hand, so keep them in step with Options and
  // HEADLESS_DEFAULT_FRAMES.
  return "Usage: framekit-demo [options]\n"
         "\n"
         "Draws an animated plasma through one of the five frameworks and prints how it went.\n"
         "\n"
         "  --framework NAME  null, bitmap (default), direct, direct-lc or screen\n"
         "  --size WxH        frame size in pixels (default 640x480)\n"
         "  --buffers N       frames in the ring, 1 to 64 (default 3; null ignores it)\n"
         "  --space NAME      rgb32 (default), rgba32, rgb16, rgb15, cmap8 or gray8; the\n"
         "                    direct frameworks hand out the screen's format instead\n"
         "  --frames N        stop after N frames\n"
         "  --seconds S       stop after S seconds, at most 366 days (with --frames:\n"
         "                    whichever comes first)\n"
         "                    Without either, a headless run stops after 300 frames and a\n"
         "                    run in a real window lasts until the window is closed.\n"
         "  --display NAME    headless, sdl (host windows) or sdl-desktop (the whole screen in\n"
         "                    one host window); default: $FRAMEKIT_DISPLAY, else headless\n"
         "  --screenshot F    write the last shown frame of the screen to the PNG file F\n"
         "  --timeline F      write every frame's record to the CSV file F, one row each\n"
         "  --timeline-plot F draw frame time and latency over the run into the SVG file F\n"
         "  --virtual-clock   run on a clock that moves one retrace per frame drawn, so\n"
         "                    that frame n shows the plasma at n retraces: the same\n"
         "                    pictures on every run (with --frames, not --seconds)\n"
         "  --help            show this text\n"
         "\n"
         "In the window:\n" +
         std::string(controls_text()) +
         "\n"
         "At the end it prints:\n"
         "  framework          the framework, frame size, buffers and display\n"
         "  pixel format       of the frames handed out, and the one asked for\n"
         "  frames drawn       frames handed to the framework (frame_close); the last is\n"
         "                     waited for until it is shown, and nothing is drawn after it\n"
         "  frames shown       of those, shown, given back unshown (output impossible, as\n"
         "                     in a minimized window; the null framework gives every frame\n"
         "                     back) and dropped at the close: the three add up to the\n"
         "                     frames drawn, as the framework's frame listener reported\n"
         "  latency            of the shown frames, from frame_close to shown: median, 99th\n"
         "                     percentile, max\n"
         "  retraces           shown frames on the retrace after the previous one, misses\n"
         "                     (retraces skipped), and frames on a retrace already used;\n"
         "                     only where the screen has a retrace\n"
         "  frames per second  one over the mean frame time: the frames drawn after the\n"
         "                     first, over the time from the first frame's start to the\n"
         "                     last one's (n/a with fewer than two frames)\n"
         "  frame time         median and 99th percentile of the time from one frame's\n"
         "                     start to the next one's, waiting included (n/a with fewer\n"
         "                     than two frames)\n"
         "  last frame         the animation time of the last frame drawn, in ms: time\n"
         "                     since the first frame at the speed chosen, turned by mouse\n"
         "                     look, which fixes the plasma the screenshot shows\n"
         "  screenshot         the file --screenshot wrote\n"
         "  input events       the keys, buttons, moves and wheel turns the window received,\n"
         "                     and the game controllers' buttons and sticks\n"
         "  saved              each screenshot written with s\n"
         "  timeline, timeline plot\n"
         "                     the files written: one row or point per frame drawn (the\n"
         "                     first 65536 of a longer run, as the line then says)\n"
         "\n"
         "Exit status: 0 on success, 1 when the framework or the run failed, 2 for bad\n"
         "options, an output file that cannot be written, or two outputs naming one file\n"
         "(checked before the run).\n";
}

const char* framework_option_name(FrameworkKind kind) {
  // The table has a row for each of the five enumerators; the "?" is for a value outside them.
  for (const FrameworkName& f : FRAMEWORK_NAMES)
    if (f.kind == kind) return f.name;
  return "?";
}

// NULL has two sources: a space absent from the table, and one listed without an option, such as
// B_RGBA15. Test for it before building a string.
const char* space_option_name(color_space space) {
  for (const SpaceName& s : SPACE_NAMES)
    if (s.space == space) return s.option;
  return NULL;
}

// Knows more spaces than the command line offers: B_RGB24 has a name here but gives NULL in
// space_option_name().
const char* space_constant_name(color_space space) {
  for (const SpaceName& s : SPACE_NAMES)
    if (s.space == space) return s.constant;
  return NULL;
}

}  // namespace demo
