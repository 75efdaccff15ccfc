// framekit-demo: an animated plasma through any of the five frameworks.
#include "demo_client.h"
#include "options.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  demo::ParseResult parsed = demo::parse_options(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "framekit-demo: %s (see --help)\n", parsed.error.c_str());
    return 2;
  }
  // Tested after the parse has succeeded, so a bad option next to --help is still reported as an
  // error.
  if (parsed.options.help) {
    std::fputs(demo::usage_text().c_str(), stdout);
    return 0;
  }
  const std::string& screenshot = parsed.options.screenshot;
  // An empty name means no screenshot was asked for. The target is tried before the run, so that a
  // long run does not end with a file that can't be written.
  if (!screenshot.empty()) {
    std::string problem = demo::screenshot_target_problem(screenshot);
    if (!problem.empty()) {
      std::fprintf(stderr, "framekit-demo: cannot write the screenshot %s: %s\n",
                   screenshot.c_str(), problem.c_str());
      return 2;
    }
  }
  // The check looks only at the path, not at the kind of file, so it serves the timeline files
  // too.
  for (const std::string* timeline : {&parsed.options.timeline, &parsed.options.timeline_plot}) {
    if (timeline->empty()) continue;
    std::string problem = demo::screenshot_target_problem(*timeline);
    if (!problem.empty()) {
      std::fprintf(stderr, "framekit-demo: cannot write the timeline %s: %s\n",
                   timeline->c_str(), problem.c_str());
      return 2;
    }
  }
  return demo::run_demo(parsed.options, stdout, stderr);
}
