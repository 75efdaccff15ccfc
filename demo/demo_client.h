// The demo client: one framework window, one drawing thread, the plasma, and the
// summary at the end. main() parses the options and calls run_demo().
#pragma once

#include "options.h"

#include <cstdio>
#include <functional>

class BWindow;

namespace demo {

struct Hooks {
  // Called on the drawing thread once the last frame is certainly on the screen (after
  // the screenshot, before the window is closed). For tests that look at the screen.
  std::function<void(BWindow* window)> last_frame_shown;
};

// Runs the demo as `options` says; progress and summary go to `out`, errors to `err`.
// Returns the exit status: 0 success, 1 failure. Call once per process (the platform has
// one application per process).
int run_demo(const Options& options, FILE* out, FILE* err, const Hooks& hooks = {});

}  // namespace demo
