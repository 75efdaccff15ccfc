// The demo's output files: the screenshot, the timeline and its plot. Each is checked
// before the run, and each is written beside the file its name leads to and renamed
// onto it, so that a write that fails leaves an earlier file whole.
#pragma once

#include "options.h"

#include <string>

namespace demo {

// Why an output could not be written to `path`, in the host's own words ("No such file
// or directory", "Is a directory", "Not a regular file", "Permission denied"...), or an
// empty string when the path names a regular file or nothing yet and a file can be
// created in its folder (tried).
std::string output_target_problem(const std::string& path);

// Whether two output names lead to one file: the same name spelt two ways, links to
// one file, or hard links of it.
bool same_output_file(const std::string& a, const std::string& b);

// What is wrong with the outputs the options name, as one line for the error stream
// (without the program's name), or an empty string when every one can be written and
// no two name the same file. Checked before the run, so that a bad name fails at once
// rather than after every frame.
std::string outputs_problem(const Options& options);

// Writes `text` to a new file beside the one `path` leads to and renames it onto that
// file. Returns the host's reason when it cannot (the earlier file, if any, is left as
// it was and no partial file is left behind), else an empty string.
std::string write_file_whole(const std::string& path, const std::string& text);

}  // namespace demo
