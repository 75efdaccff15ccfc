// The README's and --help's account of the demo's summary against the summary itself:
// every line the demo prints is explained in both, and each explained line is printed.
#include <gtest/gtest.h>

#include "demo_harness.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using demo_test::ProcessResult;
using demo_test::run_demo_binary;
using demo_test::Summary;

// The `names` of the README's list of what the demo prints at the end: the items under
// the line that ends "it prints:".
std::set<std::string> readme_summary_names() {
  std::ifstream in(FRAMEKIT_SOURCE_DIR "/README.md");
  std::string line, list;
  bool in_list = false;
  while (std::getline(in, line)) {
    if (!in_list) {
      in_list = line.size() >= 10 && line.compare(line.size() - 10, 10, "it prints:") == 0;
      continue;
    }
    if (line.empty() && !list.empty()) break;
    list += line + "\n";
  }
  std::set<std::string> names;
  // Each item names its lines in back quotes before its colon ("- `a` and `b`: ...").
  std::istringstream items(list);
  while (std::getline(items, line)) {
    if (line.rfind("- ", 0) != 0) continue;
    const std::string head = line.substr(0, line.find("`:") + 1);
    for (size_t at = head.find('`'); at != std::string::npos; at = head.find('`', at + 1)) {
      const size_t end = head.find('`', at + 1);
      if (end == std::string::npos) break;
      names.insert(head.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  // A line named inside an item's text ("a `saved` line for each screenshot").
  for (size_t at = list.find("a `"); at != std::string::npos; at = list.find("a `", at + 1)) {
    const size_t end = list.find("` line", at + 3);
    if (end != std::string::npos && end - at < 40) names.insert(list.substr(at + 3, end - at - 3));
  }
  return names;
}

// The names of the lines --help explains under "At the end it prints:".
std::set<std::string> help_summary_names(const std::string& help) {
  std::istringstream lines(help.substr(help.find("At the end it prints:")));
  std::string line;
  std::getline(lines, line);
  std::set<std::string> names;
  while (std::getline(lines, line) && !line.empty()) {
    if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
    std::string words = line.substr(2, line.find("  ", 2) - 2);
    for (size_t comma; (comma = words.find(", ")) != std::string::npos; words.erase(0, comma + 2))
      names.insert(words.substr(0, comma));
    names.insert(words);
  }
  return names;
}

TEST(ReadmeDemoSummary, EveryLineIsExplainedAndEveryExplanationIsALine) {
  const std::set<std::string> readme = readme_summary_names();
  ASSERT_GT(readme.size(), 8u) << "the README's list of the summary's lines was not found";
  const ProcessResult help = run_demo_binary({"--help"});
  ASSERT_EQ(help.exit_status, 0);
  const std::set<std::string> explained = help_summary_names(help.out);
  ASSERT_GT(explained.size(), 8u) << help.out;

  // Runs that between them print every line: a framework on a retrace with every
  // output file, and one that shows nothing.
  const std::string shot = demo_test::scratch_path("summary.png");
  const std::string csv = demo_test::scratch_path("summary.csv");
  const std::string svg = demo_test::scratch_path("summary.svg");
  std::set<std::string> printed;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--framework", "screen", "--frames", "4", "--screenshot", shot,
                                 "--timeline", csv, "--timeline-plot", svg},
        std::vector<std::string>{"--framework", "null", "--frames", "2", "--size", "64x48"}}) {
    ProcessResult r = run_demo_binary(args);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    for (const auto& field : Summary::parse(r.out).fields) printed.insert(field.first);
  }
  for (const std::string& name : printed) {
    EXPECT_TRUE(readme.count(name)) << "the README does not explain the line \"" << name << "\"";
    EXPECT_TRUE(explained.count(name)) << "--help does not explain the line \"" << name << "\"";
  }
  // Only a user's key writes a `saved` line.
  for (const std::set<std::string>* names : {&readme, &explained})
    for (const std::string& name : *names)
      EXPECT_TRUE(printed.count(name) || name == "saved")
          << "\"" << name << "\" is explained but never printed";
}

}  // namespace
