// framekit-demo: an animated plasma through any of the five frameworks.
#include "demo_client.h"
#include "options.h"
#include "output_files.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  demo::ParseResult parsed = demo::parse_options(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "framekit-demo: %s (see --help)\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(demo::usage_text().c_str(), stdout);
    return 0;
  }
  // Checked before the run, so that a bad output file ends the program at once with status 2 and
  // not after the last frame. Help has returned by now, whatever the output options say.
  const std::string problem = demo::outputs_problem(parsed.options);
  if (!problem.empty()) {
    std::fprintf(stderr, "framekit-demo: %s\n", problem.c_str());
    return 2;
  }
  return demo::run_demo(parsed.options, stdout, stderr);
}
