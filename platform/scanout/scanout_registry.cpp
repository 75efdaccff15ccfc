// The one table of scan-outs, and creation by name.
#include "scanout/scanout.h"

namespace fk::scanout {
namespace {

struct ScanoutEntry {
  const char* name;
  std::unique_ptr<Scanout> (*factory)();
};

// The headless entry stands outside the #ifdef, so the table is never empty, and its order is the
// order names are listed in.
constexpr ScanoutEntry kScanouts[] = {
    {"headless", make_headless_scanout},
#ifdef FRAMEKIT_HAVE_SDL
    {"sdl", make_sdl_scanout},
    {"sdl-desktop", make_sdl_desktop_scanout},
#endif
};

}  // namespace

std::vector<std::string> scanout_names() {
  std::vector<std::string> names;
  for (const ScanoutEntry& entry : kScanouts) names.emplace_back(entry.name);
  return names;
}

// Names match exactly, case included; error may be null and is left untouched on success.
std::unique_ptr<Scanout> create_scanout(const std::string& name, std::string* error) {
  for (const ScanoutEntry& entry : kScanouts) {
    if (name != entry.name) continue;
    std::unique_ptr<Scanout> scanout = entry.factory();
    // A null factory result carries no reason; the sdl factories print theirs on the error stream.
    if (!scanout && error) *error = "scan-out \"" + name + "\" could not start";
    return scanout;
  }
  if (error) {
    std::string known;
    // With SDL built in, this gives "headless, sdl, sdl-desktop".
    for (const ScanoutEntry& entry : kScanouts) {
      if (!known.empty()) known += ", ";
      known += entry.name;
    }
    *error = "unknown or unbuilt scan-out \"" + name + "\" (built: " + known + ")";
  }
  return nullptr;
}

}  // namespace fk::scanout
