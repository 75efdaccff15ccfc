// docs/guide.md's tables against the library, both ways:
//  - each construction and connection message is given by exactly the frameworks its
//    row names, found by building every framework with bad parameters and with each of
//    its kernel calls and allocations failing in turn;
//  - each pixel format is taken, refused or replaced by each framework as the pixel
//    format table says, with the message it quotes.
// A row that drifts from what the library does fails here with its text.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <KernelControl.h>
#include <OS.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FrmBmpWindow.h"
#include "FrmDirectWindow.h"
#include "FrmDirectWindowLC.h"
#include "FrmNullWindow.h"
#include "FrmWindowScreen.h"
#include "alloc_fault.h"
#include "framework_fixture.h"
#include "test_support.h"

namespace {

using framework_fixture::DrawingClient;
using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using kernel_control::Call;
using test_support::StderrCapture;
using test_support::wait_until;

// ---- The guide's tables. ----

std::string guide_markdown() {
  std::ifstream in(FRAMEKIT_SOURCE_DIR "/docs/guide.md");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A Markdown table's cells, as written (Markdown's \" unescaped), the header row first.
using Table = std::vector<std::vector<std::string>>;

// The table whose header row's first cell is `first`; empty when there is none.
Table table_headed(const std::string& markdown, const std::string& first) {
  Table table;
  std::istringstream lines(markdown);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '|') {
      if (!table.empty()) break;
      continue;
    }
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); i++) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') continue;
      if (line[i] != '|') {
        cell += line[i];
        continue;
      }
      cells.push_back(trim(cell));
      cell.clear();
    }
    if (table.empty() && (cells.empty() || cells[0] != first)) continue;
    if (!cells.empty() && cells[0].rfind("---", 0) == 0) continue;  // the rule under the header
    table.push_back(cells);
  }
  return table;
}

// "\"text\"" -> "text"; anything else unchanged.
std::string unquoted(const std::string& cell) {
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
    return cell.substr(1, cell.size() - 2);
  return cell;
}

// ---- The frameworks. ----

struct Built {
  BWindow* window = NULL;
  Framework* framework = NULL;
};

template <class F>
Built make(FrameworkParams& params, long& status, const char*& message) {
  F* f = new F(params, status, message);
  return {f, f};
}

struct Kind {
  const char* word;        // as the messages table names it
  const char* class_name;  // as the pixel format table names it
  Built (*build)(FrameworkParams&, long&, const char*&);
};

const Kind kKinds[] = {
    {"null", "FrmNullWindow", make<FrmNullWindow>},
    {"bitmap", "FrmBmpWindow", make<FrmBmpWindow>},
    {"direct", "FrmDirectWindow", make<FrmDirectWindow>},
    {"direct-lc", "FrmDirectWindowLC", make<FrmDirectWindowLC>},
    {"screen", "FrmWindowScreen", make<FrmWindowScreen>},
};

// A good frame for every framework: 320 x 240, three buffers.
FrameworkParams good_params() { return FrameworkParams{3, B_RGB32, BPoint(319, 239)}; }

struct Outcome {
  long status = 0;
  std::string message;  // when status is not 0
};

// Builds one framework and destroys it unshown; `around` runs the construction (to arm
// a fault around it).
Outcome build_once(const Kind& kind, FrameworkParams params,
                   const std::function<void(const std::function<void()>&)>& around =
                       [](const std::function<void()>& f) { f(); }) {
  long status = 0;
  const char* message = NULL;
  Built built;
  StderrCapture quiet;  // failed kernel calls write their lines
  around([&] { built = kind.build(params, status, message); });
  quit_window(built.window);
  Outcome outcome;
  outcome.status = status;
  if (status != 0) outcome.message = message != NULL ? message : "(NULL)";
  return outcome;
}

// ---- Construction and connection messages. ----

// The guide's rows: message -> the framework words of its row ("all": every one).
std::map<std::string, std::set<std::string>> guide_messages(std::string* error) {
  const Table table = table_headed(guide_markdown(), "message");
  std::map<std::string, std::set<std::string>> rows;
  if (table.size() < 2 || table[0].size() < 2 || table[0][1] != "framework") {
    *error = "no table headed \"| message | framework |\" in docs/guide.md";
    return rows;
  }
  for (size_t r = 1; r < table.size(); r++) {
    std::set<std::string>& words = rows[unquoted(table[r][0])];
    std::istringstream list(table[r][1]);
    std::string word;
    while (std::getline(list, word, ',')) {
      word = trim(word);
      if (word == "all") {
        for (const Kind& k : kKinds) words.insert(k.word);
        continue;
      }
      bool known = false;
      for (const Kind& k : kKinds) known = known || word == k.word;
      if (!known) *error = "row \"" + table[r][0] + "\" names no framework \"" + word + "\"";
      words.insert(word);
    }
  }
  return rows;
}

// What a fault makes fail: the kth kernel call of a kind, or the kth non-throwing new.
struct FaultKind {
  const char* name;
  bool allocation;
  Call call;
  status_t code;
};

const FaultKind kFaultKinds[] = {
    {"create_sem", false, Call::CreateSem, B_NO_MORE_SEMS},
    {"create_port", false, Call::CreatePort, B_NO_MORE_PORTS},
    {"create_area", false, Call::CreateArea, B_NO_MEMORY},
    {"spawn_thread: no memory", false, Call::SpawnThread, B_NO_MEMORY},
    {"spawn_thread: no more threads", false, Call::SpawnThread, B_NO_MORE_THREADS},
    {"spawn_thread: another error", false, Call::SpawnThread, B_ERROR},
    {"new (std::nothrow)", true, Call::CreateSem, B_OK},
};

int64 calls_so_far(const FaultKind& fault) {
  return fault.allocation ? alloc_fault::count_this_thread()
                          : kernel_control::call_count(fault.call);
}

// Every message a framework gives: with each bad parameter, with each call of each
// fault kind failing in turn, and, for the exclusive screen, when its pages do not fit
// video memory at the first showing.
std::set<std::string> messages_of(const Kind& kind) {
  std::set<std::string> messages;
  auto note = [&](const Outcome& o) {
    if (o.status != 0) messages.insert(o.message);
  };
  const float nan = std::nanf("");
  const FrameworkParams bad[] = {
      FrameworkParams{0, B_RGB32, BPoint(319, 239)},          // no buffers
      FrameworkParams{3, B_RGB32, BPoint(-1, -1)},            // no pixel
      FrameworkParams{3, B_RGB32, BPoint(319, -1)},
      FrameworkParams{3, B_RGB32, BPoint(nan, nan)},          // not a number
      FrameworkParams{3, B_RGB32, BPoint(39999, 39999)},      // beyond 32 bits of bytes
      FrameworkParams{3, B_RGB32, BPoint(3e9f, 3e9f)},        // a side beyond 32 bits
      FrameworkParams{3, B_RGB32, BPoint(1600, 1199)},        // 1601 x 1200: no screen mode
      FrameworkParams{3, color_space(0x4242), BPoint(319, 239)},  // a format nobody knows
      FrameworkParams{3, B_RGB24, BPoint(319, 239)},
      FrameworkParams{3, B_GRAY1, BPoint(319, 239)},
      FrameworkParams{3, B_RGB24_BIG, BPoint(319, 239)},
  };
  for (const FrameworkParams& p : bad) note(build_once(kind, p));
  // A count that reads negative. The exclusive screen makes a ring of that many slots at
  // once, which a sanitizer's allocator refuses to try, and reports the allocation that
  // fails in the plain build: the row of the failed allocation, checked above.
  if (std::string(kind.word) != "screen")
    note(build_once(kind, FrameworkParams{0x80000000u, B_RGB32, BPoint(319, 239)}));

  for (const FaultKind& fault : kFaultKinds) {
    SCOPED_TRACE(fault.name);
    const int64 before = calls_so_far(fault);
    EXPECT_EQ(build_once(kind, good_params()).status, 0);
    const int64 calls = calls_so_far(fault) - before;
    for (int64 k = 1; k <= calls; k++) {
      note(build_once(kind, good_params(), [&](const std::function<void()>& construct) {
        if (fault.allocation)
          alloc_fault::fail_nth(k, alloc_fault::Threads::ThisThread);
        else
          kernel_control::inject_fault(fault.call, int32(k), fault.code);
        construct();
        alloc_fault::clear();
        kernel_control::clear_faults();
      }));
    }
  }

  if (std::string(kind.word) == "screen") {
    // 28 pages of 640 x 480 x 32 bits do not fit 32 MiB of video memory.
    static FrameworkParams params;
    static long status;
    static const char* message;
    params = FrameworkParams{28, B_RGB32, BPoint(639, 479)};
    status = 0;
    message = NULL;
    Built built = kind.build(params, status, message);
    EXPECT_EQ(status, 0) << message;
    built.window->Show();
    EXPECT_TRUE(wait_until([] { return status != 0; })) << "the screen was set up";
    if (status != 0) messages.insert(message);
    quit_window(built.window);
  }
  return messages;
}

// Rows the library cannot give on this platform, and why.
const std::map<std::string, const char*> kUnreachable = {
    {"failure matching a screen space at framework construction.",
     "the platform refuses a screen of no known mode first"},
};

TEST(GuideTables, EachConstructionMessageComesFromTheFrameworksItsRowNames) {
  std::string error;
  const auto guide = guide_messages(&error);
  ASSERT_EQ(error, "");
  ASSERT_GT(guide.size(), 10u);

  RunningApplication app;
  // The platform's first window sets up what lives for the whole process.
  build_once(kKinds[0], good_params());
  std::map<std::string, std::set<std::string>> library;  // message -> framework words
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.class_name);
    for (const std::string& message : messages_of(kind)) library[message].insert(kind.word);
  }

  for (const auto& [message, words] : library) {
    auto row = guide.find(message);
    if (row == guide.end()) {
      ADD_FAILURE() << "\"" << message << "\" has no row in the messages table";
      continue;
    }
    for (const std::string& word : words)
      EXPECT_TRUE(row->second.count(word))
          << "\"" << message << "\": its row does not name " << word << ", which gives it";
  }
  for (const auto& [message, words] : guide) {
    if (kUnreachable.count(message)) continue;
    const auto given = library.find(message);
    for (const std::string& word : words)
      EXPECT_TRUE(given != library.end() && given->second.count(word))
          << "\"" << message << "\": its row names " << word << ", which never gives it";
  }
}

// ---- Pixel formats. ----

struct Space {
  const char* name;
  color_space space;
};

const Space kSpaces[] = {
    {"B_RGB32", B_RGB32},         {"B_RGBA32", B_RGBA32},         {"B_RGB24", B_RGB24},
    {"B_RGB16", B_RGB16},         {"B_RGB15", B_RGB15},           {"B_RGBA15", B_RGBA15},
    {"B_CMAP8", B_CMAP8},         {"B_GRAY8", B_GRAY8},           {"B_GRAY1", B_GRAY1},
    {"B_RGB32_BIG", B_RGB32_BIG}, {"B_RGBA32_BIG", B_RGBA32_BIG}, {"B_RGB24_BIG", B_RGB24_BIG},
    {"B_RGB16_BIG", B_RGB16_BIG}, {"B_RGB15_BIG", B_RGB15_BIG},   {"B_RGBA15_BIG", B_RGBA15_BIG},
};

std::string space_name(color_space space) {
  for (const Space& s : kSpaces)
    if (s.space == space) return s.name;
  char code[16];
  std::snprintf(code, sizeof code, "0x%x", unsigned(space));
  return code;
}

// What a framework does with a format, as the table writes it: "yes" (taken, frames
// handed out in it), "as `B_...`" (taken, frames handed out in that format), or the
// quoted message it refuses the format with.
std::string format_cell(const Kind& kind, color_space space) {
  static FrameworkParams params;  // the exclusive screen keeps these for its life
  static long status;
  static const char* message;
  params = FrameworkParams{2, space, BPoint(63, 47)};
  status = 0;
  message = NULL;
  Built built;
  {
    StderrCapture quiet;
    built = kind.build(params, status, message);
  }
  if (status != 0) {
    const std::string cell = "\"" + std::string(message ? message : "(NULL)") + "\"";
    quit_window(built.window);
    return cell;
  }
  std::string cell = "(no frame handed out)";
  {
    DrawingClient client(built.framework, DrawingClient::Gated());
    built.window->Show();
    client.Permit(1);
    if (client.WaitOpened(1)) {
      const color_space handed = client.buffers()[0].space;
      cell = handed == space ? "yes" : "as `" + space_name(handed) + "`";
    }
    client.Unblock();
    quit_window(built.window);
  }
  return cell;
}

TEST(GuideTables, EachFrameworkTakesThePixelFormatsItsColumnSays) {
  const Table table = table_headed(guide_markdown(), "pixel format");
  ASSERT_GE(table.size(), 2u) << "no table headed \"| pixel format |\" in docs/guide.md";
  // The columns: one framework each, or several written in one heading.
  std::vector<std::vector<const Kind*>> columns(table[0].size());
  for (size_t c = 1; c < table[0].size(); c++) {
    for (const Kind& kind : kKinds)
      if (table[0][c].find("`" + std::string(kind.class_name) + "`") != std::string::npos)
        columns[c].push_back(&kind);
    EXPECT_FALSE(columns[c].empty()) << "column \"" << table[0][c] << "\" names no framework";
  }
  std::set<std::string> rows;
  for (size_t r = 1; r < table.size(); r++) rows.insert(table[r][0]);
  for (const Space& s : kSpaces)
    EXPECT_TRUE(rows.count("`" + std::string(s.name) + "`")) << s.name << " has no row";

  RunningApplication app;
  for (size_t r = 1; r < table.size(); r++) {
    const Space* space = NULL;
    for (const Space& s : kSpaces)
      if (table[r][0] == "`" + std::string(s.name) + "`") space = &s;
    if (space == NULL) {
      ADD_FAILURE() << "row " << table[r][0] << " names no pixel format";
      continue;
    }
    ASSERT_EQ(table[r].size(), table[0].size()) << table[r][0];
    for (size_t c = 1; c < table[r].size(); c++)
      for (const Kind* kind : columns[c])
        EXPECT_EQ(format_cell(*kind, space->space), table[r][c])
            << kind->class_name << " with " << space->name;
  }
}

// ---- The window each framework makes. ----

TEST(GuideTables, EachFrameworksWindowHasTheTitleAndPlaceItsColumnSays) {
  const Table table = table_headed(guide_markdown(), "");
  ASSERT_GE(table.size(), 3u) << "no table with an empty first heading in docs/guide.md";
  auto row = [&](const std::string& first) -> const std::vector<std::string>* {
    for (const std::vector<std::string>& r : table)
      if (r[0].rfind(first, 0) == 0) return &r;
    return NULL;
  };
  const std::vector<std::string>* titles = row("window title");
  const std::vector<std::string>* places = row("where the window opens");
  ASSERT_NE(titles, nullptr) << "no \"window title\" row";
  ASSERT_NE(places, nullptr) << "no \"where the window opens\" row";

  RunningApplication app;
  for (size_t c = 1; c < table[0].size(); c++) {
    const Kind* kind = NULL;
    for (const Kind& k : kKinds)
      if (table[0][c] == "`" + std::string(k.class_name) + "`") kind = &k;
    ASSERT_NE(kind, nullptr) << "column \"" << table[0][c] << "\" names no framework";
    SCOPED_TRACE(kind->class_name);
    static FrameworkParams params;  // the exclusive screen keeps these for its life
    static long status;
    static const char* message;
    params = good_params();
    status = 0;
    message = NULL;
    Built built = kind->build(params, status, message);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ("\"" + std::string(built.window->Title()) + "\"", (*titles)[c]);
    if ((*places)[c].rfind("centred on the screen", 0) == 0) {
      EXPECT_EQ(built.window->Frame().LeftTop(),
                framework_fixture::centred_origin(built.window, params.corner));
      EXPECT_EQ(built.window->Workspaces(), uint32(B_CURRENT_WORKSPACE));
    }
    quit_window(built.window);
  }
}

}  // namespace
