// docs/guide.md must quote, word for word, every text the library can print or hand to
// a client: construction messages, diagnostic lines, the platform's reports. The test
// reads the library's sources, takes each string literal that reads as a sentence, and
// looks for it in the guide, so a message added to the code without a word in the
// guide fails here with its file and text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The library's folders, whose texts reach users.
const char* const kLibraryFolders[] = {"core", "windowed", "direct", "screen", "widgets",
                                       "platform"};

// Literals of three words or more that are names, not messages.
const std::set<std::string> kNames = {
    "port free places",      // a port's own semaphores, never shown
    "port queued messages",  //
    "DejaVu Sans Mono",      // a font family asked of fontconfig
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs of white space become one space, so wrapped lines in the guide still match.
std::string squeeze_spaces(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The guide as text a reader sees: Markdown's escaped quotes unescaped, spaces squeezed.
std::string guide_text() {
  std::string text = read_file(fs::path(FRAMEKIT_SOURCE_DIR) / "docs" / "guide.md");
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') continue;
    out += text[i];
  }
  return squeeze_spaces(out);
}

int word_count(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  int count = 0;
  while (in >> word) ++count;
  return count;
}

struct Literal {
  std::string file;
  std::string text;  // escapes resolved; printf conversions and line ends split it
};

// Splits a literal's body at escapes that are not text (\n, \t) and at printf
// conversions (%s, %d, %u, %x...), unescaping \" and \\ on the way.
std::vector<std::string> fragments_of(const std::string& body) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\\' && i + 1 < body.size()) {
      char next = body[++i];
      if (next == '"' || next == '\\' || next == '\'') {
        parts.back() += next;
      } else {
        parts.emplace_back();
      }
    } else if (c == '%' && i + 1 < body.size() && body[i + 1] == '%') {
      parts.back() += '%';  // printf's %% prints one %
      ++i;
    } else if (c == '%' && i + 1 < body.size()) {
      while (i + 1 < body.size() && !std::isalpha(static_cast<unsigned char>(body[i + 1]))) ++i;
      ++i;
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Every string literal of a C++ source outside comments, preprocessor lines and
// static_assert (whose texts only compilers print).
std::vector<Literal> literals_of(const fs::path& path) {
  std::vector<Literal> found;
  const std::string s = read_file(path);
  size_t i = 0;
  bool line_start = true;
  while (i < s.size()) {
    if (line_start && s[i] == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (s.compare(i, 2, "/*") == 0) {
      size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? s.size() : end + 2;
      continue;
    }
    if (s.compare(i, 13, "static_assert") == 0) {
      // Skip to the end of the statement.
      size_t end = s.find(';', i);
      i = end == std::string::npos ? s.size() : end + 1;
      continue;
    }
    char c = s[i];
    if (c == '\'') {  // a character or multi-character constant
      ++i;
      while (i < s.size() && s[i] != '\'') i += s[i] == '\\' ? 2 : 1;
      ++i;
      line_start = false;
      continue;
    }
    if (c == '"') {
      size_t j = i + 1;
      while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
      for (const std::string& part : fragments_of(s.substr(i + 1, j - i - 1))) {
        std::string text = squeeze_spaces(part);
        if (word_count(text) >= 3 && !kNames.count(text))
          found.push_back({path.lexically_relative(FRAMEKIT_SOURCE_DIR).string(), text});
      }
      i = j + 1;
      line_start = false;
      continue;
    }
    if (c == '\n') {
      line_start = true;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      line_start = false;
    }
    ++i;
  }
  return found;
}

std::vector<Literal> library_literals() {
  std::vector<Literal> all;
  for (const char* folder : kLibraryFolders) {
    fs::path root = fs::path(FRAMEKIT_SOURCE_DIR) / folder;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      fs::path path = entry.path();
      if (entry.is_regular_file() && (path.extension() == ".cpp" || path.extension() == ".h"))
        files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
      std::vector<Literal> literals = literals_of(path);
      all.insert(all.end(), literals.begin(), literals.end());
    }
  }
  return all;
}

TEST(Guide, ExplainsEveryMessageTheLibraryCanPrint) {
  const std::string guide = guide_text();
  std::vector<Literal> literals = library_literals();
  // The scan itself must find the messages it exists for.
  ASSERT_GT(literals.size(), 20u);
  for (const Literal& literal : literals)
    EXPECT_NE(guide.find(literal.text), std::string::npos)
        << literal.file << ": \"" << literal.text << "\" is not in docs/guide.md";
}

TEST(Guide, TheScanFindsTextsAsAUserReadsThem) {
  // Escapes and conversions as the scan resolves them, against what a user sees.
  struct Case {
    const char* body;
    std::vector<std::string> fragments;
  } cases[] = {
      {R"(framekit: no window on the host display (%s)\n)",
       {"framekit: no window on the host display (", ")", ""}},
      {R"(for \"DejaVu Sans\" or any )", {R"(for "DejaVu Sans" or any )"}},
      {R"(100%% sure)", {"100% sure"}},
      {R"(code 0x%08x, translating as)", {"code 0x", ", translating as"}},
  };
  for (const Case& c : cases) EXPECT_EQ(fragments_of(c.body), c.fragments) << c.body;
}

}  // namespace
