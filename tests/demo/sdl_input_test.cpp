// The user's keyboard and mouse end to end: real X key presses and clicks (xdotool,
// through the X server's test extension, as a keyboard and mouse would make them) reach
// the demo through the sdl-desktop scan-out's host window and change what it draws, checked on
// the host window's pixels.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "process.h"
#include "test_support.h"
#include "xvfb.h"

#include <Application.h>
#include <DisplayControl.h>
#include <InputDefs.h>
#include <OS.h>
#include <Window.h>

#include <SDL.h>
#include <X11/keysym.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace demo_test;

constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr double kWait = 30.0;
constexpr bigtime_t kStillFor = 200000;   // 12 retraces

// The demo's 320 x 240 window, centred on the 1024 x 768 screen the host window shows.
constexpr int kLeft = (1024 - 320) / 2;
constexpr int kTop = (768 - 240) / 2;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The highlight: a square outline 2 pixels wide, 12 pixels from its centre to each side.
constexpr int kHalf = 12;
constexpr int kLine = 2;

bool same_pixel(const RgbaImage& a, const RgbaImage& b, int x, int y) {
  rgb_color p = a.at(x, y), q = b.at(x, y);
  return p.red == q.red && p.green == q.green && p.blue == q.blue;
}

bool inverted_pixel(const RgbaImage& a, const RgbaImage& b, int x, int y) {
  rgb_color p = a.at(x, y), q = b.at(x, y);
  return p.red == 255 - q.red && p.green == 255 - q.green && p.blue == 255 - q.blue;
}

// Whether the demo's content area is the same in both pictures, leaving out a square.
bool same_content(const RgbaImage& a, const RgbaImage& b, int skip_x = -1000, int skip_y = -1000) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = kTop; y < kTop + kHeight; ++y)
    for (int x = kLeft; x < kLeft + kWidth; ++x) {
      if (std::abs(x - skip_x) <= kHalf && std::abs(y - skip_y) <= kHalf) continue;
      if (!same_pixel(a, b, x, y)) return false;
    }
  return true;
}

// Whether `shown` is `paused` with the highlight around screen pixel (cx, cy): its
// outline inverted, everything else as it was.
bool shows_highlight(const RgbaImage& shown, const RgbaImage& paused, int cx, int cy) {
  if (!same_content(shown, paused, cx, cy)) return false;
  for (int y = cy - kHalf; y <= cy + kHalf; ++y)
    for (int x = cx - kHalf; x <= cx + kHalf; ++x) {
      bool edge = y < cy - kHalf + kLine || y > cy + kHalf - kLine || x < cx - kHalf + kLine ||
                  x > cx + kHalf - kLine;
      if (edge ? !inverted_pixel(shown, paused, x, y) : !same_pixel(shown, paused, x, y))
        return false;
    }
  return true;
}

// Where two pictures differ, for a failure's message.
std::string differences(const RgbaImage& a, const RgbaImage& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  int count = 0, left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (same_pixel(a, b, x, y)) continue;
      ++count;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  return std::to_string(count) + " pixels differ, within (" + std::to_string(left) + ", " +
         std::to_string(top) + ")-(" + std::to_string(right) + ", " + std::to_string(bottom) + ")";
}

class SdlDemoInput : public testing::Test {
protected:
  void SetUp() override {
    if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "no xdotool (tools/install-deps installs it)";
    std::string error;
    if (!fXvfb.start(&error)) GTEST_SKIP() << "no Xvfb: " << error;
  }

  // xdotool with its arguments, on the private X server.
  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kXdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = run_process(argv, {"DISPLAY=" + fXvfb.display()}, kWait);
    ASSERT_EQ(r.exit_status, 0) << "xdotool " << args[0] << ": " << r.err;
  }

  Xvfb fXvfb;
};

TEST_F(SdlDemoInput, RealKeysAndClicksChangeWhatTheDemoDraws) {
  // The demo runs in a folder of its own, where `s` writes its screenshots.
  std::string folder = scratch_path("sdl-input");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  Process demo({"/bin/sh", "-c",
                "cd '" + folder + "' && exec '" + demo_binary() +
                    "' --framework bitmap --size 320x240 --display sdl-desktop"},
               {"DISPLAY=" + fXvfb.display(), "FRAMEKIT_DISPLAY=headless"});
  ASSERT_TRUE(demo.started());
  XProbe x(fXvfb.display());
  ASSERT_TRUE(x.ok());
  Window host = x.wait_for_window("framekit", kWait);
  ASSERT_NE(host, 0u) << "the demo's host window did not appear";
  ASSERT_TRUE(x.wait_for_picture(host, 64, kWait)) << "the demo's frames did not appear";
  int hx = 0, hy = 0, hw = 0, hh = 0;
  ASSERT_TRUE(x.geometry(host, &hx, &hy, &hw, &hh));
  ASSERT_EQ(hw, 1024);
  ASSERT_EQ(hh, 768);
  // Keys go to the window that has the X focus. The pointer starts on the desktop, so
  // that no highlight is drawn yet.
  xdotool({"windowfocus", "--sync", std::to_string(host)});
  xdotool({"mousemove", std::to_string(hx + 10), std::to_string(hy + 10)});

  // Space pauses: the plasma stands still, also over several retraces.
  xdotool({"key", "space"});
  RgbaImage paused;
  bigtime_t taken = 0;
  ASSERT_TRUE(x.wait_for_image(host, [&](const RgbaImage& shown) {
    bigtime_t now = system_time();
    if (paused.width > 0 && now - taken < kStillFor) return false;
    if (paused.width > 0 && same_content(shown, paused)) return true;
    paused = shown;
    taken = now;
    return false;
  }, kWait)) << "the plasma did not stop";

  // The pointer in the window: the highlight follows it, exactly around its pixel.
  const int cx = kLeft + 100;
  const int cy = kTop + 80;
  xdotool({"mousemove", std::to_string(hx + cx), std::to_string(hy + cy)});
  RgbaImage last;
  EXPECT_TRUE(x.wait_for_image(host, [&](const RgbaImage& shown) {
    last = shown;
    return shows_highlight(shown, paused, cx, cy);
  }, kWait)) << "no highlight at the pointer: " << differences(last, paused);
  xdotool({"click", "1"});           // delivered to the window it activates
  xdotool({"click", "4"});           // the wheel, away: faster
  xdotool({"key", "Right", "s"});    // faster again; a screenshot

  // Space again: it moves on.
  RgbaImage still;
  ASSERT_TRUE(x.image(host, &still));
  xdotool({"key", "space"});
  EXPECT_TRUE(x.wait_for_image(host, [&](const RgbaImage& shown) {
    return !same_content(shown, still, cx, cy);
  }, kWait)) << "the plasma did not go on";

  // q closes the window, and the demo ends as after a close.
  xdotool({"key", "q"});
  ASSERT_TRUE(demo.wait(kWait)) << "the demo did not end:\n"
                                << demo.result().out << demo.result().err;
  const ProcessResult& r = demo.result();
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  Summary s = Summary::parse(r.out);
  // Four key presses and releases, a move, a click's press and release, a wheel step.
  EXPECT_GE(s.number("input events"), 11) << r.out;
  EXPECT_EQ(s.text("saved"), "framekit-demo-1.png") << r.out;
  struct stat st;
  EXPECT_EQ(stat((folder + "/framekit-demo-1.png").c_str(), &st), 0);
}

// ---- The host's keys, one by one, in a window of this process. ----

// Records the key downs it gets.
class KeyWindow : public BWindow {
public:
  KeyWindow() : BWindow(BRect(100, 100, 399, 299), "keys", B_TITLED_WINDOW, 0) {}
  ~KeyWindow() override { delete_sem(fGot); }
  void KeyDown(const char* bytes, int32 length) override {
    int32 key = -1;
    CurrentMessage()->FindInt32("key", &key);
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fKeys.push_back({key, std::string(bytes, size_t(length))});
    }
    release_sem(fGot);
  }
  // The next key down, within the deadline.
  bool Next(int32* key, std::string* bytes) {
    if (acquire_sem_etc(fGot, 1, B_RELATIVE_TIMEOUT, bigtime_t(kWait * 1e6)) != B_OK)
      return false;
    std::lock_guard<std::mutex> lock(fMutex);
    *key = fKeys[fTaken].first;
    *bytes = fKeys[fTaken].second;
    ++fTaken;
    return true;
  }

private:
  sem_id fGot = create_sem(0, "key_down");
  std::mutex fMutex;
  std::vector<std::pair<int32, std::string>> fKeys;
  size_t fTaken = 0;
};

// Gives the screen back to the headless scan-out before the X server goes.
struct HeadlessAtEnd {
  ~HeadlessAtEnd() { display_control::select_scanout("headless"); }
};

TEST_F(SdlDemoInput, TheHostsKeysBecomeThePlatformsCodesAndCharacters) {
  setenv("DISPLAY", fXvfb.display().c_str(), 1);
  HeadlessAtEnd headless_at_end;
  BApplication app("application/x-vnd.framekit-sdl-keys-test");
  ASSERT_EQ(display_control::select_scanout("sdl-desktop"), B_OK);
  XProbe x(fXvfb.display());
  ASSERT_TRUE(x.ok());
  auto* w = new KeyWindow;
  w->Show();
  Window host = x.wait_for_window("framekit", kWait);
  ASSERT_NE(host, 0u);
  xdotool({"windowfocus", "--sync", std::to_string(host)});

  struct HostKey {
    const char* keysym;    // as xdotool names it
    int32 key;
    std::string bytes;
  };
  const HostKey keys[] = {
      {"a", B_KEY_A, "a"},
      {"Escape", B_KEY_ESCAPE, "\x1b"},
      {"F1", B_KEY_F1, "\x10"},
      {"F12", B_KEY_F12, "\x10"},
      {"1", B_KEY_1, "1"},
      {"minus", B_KEY_MINUS, "-"},
      {"BackSpace", B_KEY_BACKSPACE, "\b"},
      {"Tab", B_KEY_TAB, "\t"},
      {"bracketleft", B_KEY_LEFT_BRACKET, "["},
      {"Return", B_KEY_RETURN, "\n"},
      {"semicolon", B_KEY_SEMICOLON, ";"},
      {"slash", B_KEY_SLASH, "/"},
      {"space", B_KEY_SPACE, " "},
      {"Insert", B_KEY_INSERT, "\x05"},
      {"Delete", B_KEY_DELETE, "\x7f"},
      {"Home", B_KEY_HOME, "\x01"},
      {"Prior", B_KEY_PAGE_UP, "\x0b"},
      {"Up", B_KEY_UP_ARROW, "\x1e"},
      {"Left", B_KEY_LEFT_ARROW, "\x1c"},
      {"KP_Home", B_KEY_PAD_7, "\x01"},
      {"KP_Enter", B_KEY_PAD_ENTER, "\n"},
      {"KP_Add", B_KEY_PAD_PLUS, "+"},
      {"Control_L", B_KEY_LEFT_CONTROL, ""},
      {"Control_R", B_KEY_RIGHT_CONTROL, ""},
      {"Alt_L", B_KEY_LEFT_ALT, ""},
      {"Super_L", B_KEY_LEFT_LOGO, ""},
      {"Menu", B_KEY_MENU, ""},
  };
  // xdotool presses a right-hand modifier with its left-hand twin held.
  const std::pair<int32, int32> twins[] = {{B_KEY_RIGHT_SHIFT, B_KEY_LEFT_SHIFT},
                                           {B_KEY_RIGHT_CONTROL, B_KEY_LEFT_CONTROL},
                                           {B_KEY_RIGHT_ALT, B_KEY_LEFT_ALT}};
  for (const HostKey& k : keys) {
    SCOPED_TRACE(k.keysym);
    xdotool({"key", k.keysym});
    int32 key = -1;
    std::string bytes;
    ASSERT_TRUE(w->Next(&key, &bytes));
    bool twin = std::find(std::begin(twins), std::end(twins), std::make_pair(k.key, key)) !=
                std::end(twins);
    if (twin) {
      ASSERT_TRUE(w->Next(&key, &bytes));
    }
    EXPECT_EQ(key, k.key);
    EXPECT_EQ(bytes, k.bytes);
  }
  // With shift, the host's layout types the shifted character.
  xdotool({"key", "shift+a"});
  int32 key = -1;
  std::string bytes;
  ASSERT_TRUE(w->Next(&key, &bytes));
  EXPECT_EQ(key, B_KEY_LEFT_SHIFT);
  ASSERT_TRUE(w->Next(&key, &bytes));
  EXPECT_EQ(key, B_KEY_A);
  EXPECT_EQ(bytes, "A");
  // A character beyond ASCII arrives with its UTF-8 bytes, typed on a key of its own.
  ASSERT_TRUE(x.map_spare_key(XK_eacute));
  xdotool({"key", "eacute"});
  ASSERT_TRUE(w->Next(&key, &bytes));
  EXPECT_EQ(bytes, "\xc3\xa9");
  if (w->Lock()) w->Quit();
}

// Records where the pointer was last seen.
class PointerProbe : public BWindow {
public:
  PointerProbe() : BWindow(BRect(100, 100, 399, 299), "pointer", B_TITLED_WINDOW, 0) {}
  void MouseMoved(BPoint where, uint32) override {
    float dx = 0;
    CurrentMessage()->FindFloat("delta_x", &dx);
    motion_x.fetch_add(int32(dx));
    last_x.store(int32(where.x));
    last_y.store(int32(where.y));
  }
  std::atomic<int32> last_x{-1000};
  std::atomic<int32> last_y{-1000};
  std::atomic<int32> motion_x{0};   // the mouse's motion to the right, added up
};

TEST_F(SdlDemoInput, PositionsAreExactContentPixelsInAScaledHostWindow) {
  setenv("DISPLAY", fXvfb.display().c_str(), 1);
  HeadlessAtEnd headless_at_end;
  BApplication app("application/x-vnd.framekit-sdl-pointer-test");
  ASSERT_EQ(display_control::select_scanout("sdl-desktop"), B_OK);
  XProbe x(fXvfb.display());
  ASSERT_TRUE(x.ok());
  auto* w = new PointerProbe;
  w->Show();
  Window host = x.wait_for_window("framekit", kWait);
  ASSERT_NE(host, 0u);
  // Half the screen's size: each host pixel stands for two screen pixels each way.
  xdotool({"windowsize", "--sync", std::to_string(host), "512", "384"});
  int hx = 0, hy = 0, hw = 0, hh = 0;
  ASSERT_TRUE(x.geometry(host, &hx, &hy, &hw, &hh));
  ASSERT_EQ(hw, 512);
  for (auto [px, py] : {std::pair{60, 70}, std::pair{61, 73}, std::pair{199, 149}}) {
    SCOPED_TRACE(testing::Message() << px << ", " << py);
    xdotool({"mousemove", std::to_string(hx + px), std::to_string(hy + py)});
    const int32 want_x = 2 * px - 100;
    const int32 want_y = 2 * py - 100;
    EXPECT_TRUE(test_support::wait_until(
        [&] { return w->last_x.load() == want_x && w->last_y.load() == want_y; }, kWait))
        << "last seen at " << w->last_x.load() << ", " << w->last_y.load();
  }
  if (w->Lock()) w->Quit();
}

}  // namespace

// ---- Keys as they come: each key one message with its text, at once. ----

// Records every key down: its code and bytes, and what was pressed before it.
class KeyRecorder : public BWindow {
public:
  KeyRecorder() : BWindow(BRect(100, 100, 399, 299), "keys", B_TITLED_WINDOW, 0) {}
  void KeyDown(const char* bytes, int32 length) override {
    int32 key = -1;
    CurrentMessage()->FindInt32("key", &key);
    std::lock_guard<std::mutex> lock(fMutex);
    fKeys.push_back({key, std::string(bytes, size_t(length))});
  }
  std::vector<std::pair<int32, std::string>> Keys() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fKeys;
  }
  size_t Count() { return Keys().size(); }

private:
  std::mutex fMutex;
  std::vector<std::pair<int32, std::string>> fKeys;
};

// Pushes an event of the program's own each time SDL is about to queue a key's text, as
// another thread of a program using SDL may at that moment: it lands between the key's
// event and its text.
int push_between(void* type, SDL_Event* event) {
  if (event->type == SDL_TEXTINPUT) {
    SDL_Event own;
    SDL_zero(own);
    own.type = *static_cast<uint32*>(type);
    SDL_PushEvent(&own);
  }
  return 0;
}

// A KeyRecorder of this process as a host window (the sdl scan-out) with the host's
// keyboard focus.
class HostedKeys {
public:
  explicit HostedKeys(const std::string& display) : fProbe(display) {
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~HostedKeys() {
    if (fWindow && fWindow->Lock()) fWindow->Quit();
    display_control::select_scanout("headless");   // before the X server goes
  }
  // False when the host window does not come, or does not get the focus.
  bool Open() {
    if (!fProbe.ok() || display_control::select_scanout("sdl") != B_OK) return false;
    fWindow = new KeyRecorder;
    fWindow->Show();
    Window host = fProbe.wait_for_window("keys", kWait);
    if (host == 0) return false;
    fProbe.focus(host);
    return test_support::wait_until([&] { return fWindow->IsActive(); }, kWait);
  }
  XProbe& x() { return fProbe; }
  KeyRecorder* window() { return fWindow; }

private:
  BApplication fApp{"application/x-vnd.framekit-sdl-hosted-keys-test"};
  XProbe fProbe;
  KeyRecorder* fWindow = nullptr;
};

TEST_F(SdlDemoInput, EachKeyIsOneMessageWithTheTextTheHostsLayoutTypes) {
  HostedKeys hosted(fXvfb.display());
  ASSERT_TRUE(hosted.Open());
  XProbe& x = hosted.x();
  KeyRecorder* w = hosted.window();
  // The Q and A keys swapped, as on a French keyboard: the key is where it is, the text
  // what the layout types. Escape, which types no text, marks the end of each burst.
  ASSERT_TRUE(x.swap_keys(XK_q, XK_a));
  const struct Typed {
    unsigned long keysym;
    int32 key;
    const char* bytes;
  } typed[] = {{XK_a, B_KEY_Q, "a"}, {XK_q, B_KEY_A, "q"}, {XK_m, B_KEY_M, "m"},
               {XK_5, B_KEY_5, "5"}, {XK_space, B_KEY_SPACE, " "}, {XK_semicolon, B_KEY_SEMICOLON, ";"}};
  constexpr int kRounds = 40;   // a burst of keys, so that the host's events pile up

  uint32 own_type = SDL_RegisterEvents(1);
  ASSERT_NE(own_type, uint32(-1));
  for (bool between : {false, true}) {
    SCOPED_TRACE(between ? "the program's own events between keys and their text" : "keys alone");
    if (between) SDL_AddEventWatch(push_between, &own_type);
    size_t before = w->Count();
    std::vector<std::pair<int32, std::string>> wanted;
    for (int round = 0; round < kRounds; ++round)
      for (const Typed& t : typed) {
        x.device_key(t.keysym, true);
        x.device_key(t.keysym, false);
        wanted.push_back({t.key, t.bytes});
      }
    x.device_key(XK_Escape, true);
    x.device_key(XK_Escape, false);
    wanted.push_back({B_KEY_ESCAPE, "\x1b"});
    ASSERT_TRUE(test_support::wait_until(
        [&] {
          std::vector<std::pair<int32, std::string>> keys = w->Keys();
          return keys.size() > before && keys.back().first == B_KEY_ESCAPE;
        },
        kWait));
    if (between) SDL_DelEventWatch(push_between, &own_type);
    std::vector<std::pair<int32, std::string>> keys = w->Keys();
    keys.erase(keys.begin(), keys.begin() + long(before));
    ASSERT_EQ(keys.size(), wanted.size()) << "keys doubled or lost";
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].first, wanted[i].first) << "key " << i;
      EXPECT_EQ(keys[i].second, wanted[i].second) << "key " << i;
    }
  }
}

TEST_F(SdlDemoInput, HostKeysReachTheWindowBetweenRetraces) {
  HostedKeys hosted(fXvfb.display());
  ASSERT_TRUE(hosted.Open());
  XProbe& x = hosted.x();
  KeyRecorder* w = hosted.window();
  // One retrace a second: keys handed over at retraces would take a second each.
  ASSERT_EQ(display_control::set_retrace_rate(1), B_OK);
  constexpr int kKeys = 10;
  const int64 first_retrace = display_control::retrace_count();
  for (int k = 0; k < kKeys; ++k) {
    size_t before = w->Count();
    x.device_key(XK_k, true);
    x.device_key(XK_k, false);
    ASSERT_TRUE(test_support::wait_until([&] { return w->Count() > before; }, kWait));
  }
  const int64 retraces = display_control::retrace_count() - first_retrace;
  display_control::set_retrace_rate(60);
  EXPECT_LT(retraces, 4) << kKeys << " keys, one after the other, took " << retraces << " retraces";
}

// The demo's mouse look in a real window: m locks the pointer (the host holds it,
// hidden) and the mouse's motion turns the paused plasma; m again lets it go.
TEST_F(SdlDemoInput, MouseLookTurnsThePausedPlasmaInAHostWindow) {
  Process demo({demo_binary(), "--framework", "bitmap", "--size", "320x240", "--display", "sdl"},
               {"DISPLAY=" + fXvfb.display(), "FRAMEKIT_DISPLAY=headless"});
  ASSERT_TRUE(demo.started());
  XProbe x(fXvfb.display());
  ASSERT_TRUE(x.ok());
  Window host = x.wait_for_window("BView_BBitmap Framework", kWait);
  ASSERT_NE(host, 0u);
  ASSERT_TRUE(x.wait_for_picture(host, 64, kWait)) << "the demo's frames did not appear";
  x.focus(host);
  x.warp_pointer(host, 160, 120);
  auto key = [&](unsigned long keysym) {
    x.device_key(keysym, true);
    x.device_key(keysym, false);
  };
  // Paused: the picture (with the highlight at the pointer) stands still.
  key(XK_space);
  RgbaImage still;
  auto stands_still = [&] {
    bigtime_t taken = 0;
    still = RgbaImage();
    return x.wait_for_image(host, [&](const RgbaImage& shown) {
      bigtime_t now = system_time();
      if (still.width > 0 && now - taken < kStillFor) return false;
      if (still.width > 0 && shown.pixels == still.pixels) return true;
      still = shown;
      taken = now;
      return false;
    }, kWait);
  };
  ASSERT_TRUE(stands_still()) << "the plasma did not stop";

  key(XK_m);
  ASSERT_TRUE(x.wait_until([&] { return x.pointer_grabbed(); }, kWait)) << "m did not lock the pointer";
  EXPECT_TRUE(x.cursor_invisible());
  ASSERT_TRUE(stands_still());
  RgbaImage before = still;
  x.device_motion(60, 0);
  EXPECT_TRUE(x.wait_for_image(host, [&](const RgbaImage& shown) {
    return shown.pixels != before.pixels;
  }, kWait)) << "the mouse's motion did not turn the plasma";

  key(XK_m);
  EXPECT_TRUE(x.wait_until([&] { return !x.pointer_grabbed(); }, kWait)) << "m did not free the pointer";
  key(XK_q);
  ASSERT_TRUE(demo.wait(kWait)) << "the demo did not end";
  const ProcessResult& r = demo.result();
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
}

// The pointer for games in the desktop view: the host window of the whole screen holds
// the host's pointer while a window's lock holds, and a warp puts the host's pointer on
// the screen pixel asked for.
TEST_F(SdlDemoInput, ThePointerLockAndTheWarpInTheDesktopView) {
  setenv("DISPLAY", fXvfb.display().c_str(), 1);
  HeadlessAtEnd headless_at_end;
  BApplication app("application/x-vnd.framekit-sdl-desktop-lock-test");
  ASSERT_EQ(display_control::select_scanout("sdl-desktop"), B_OK);
  XProbe x(fXvfb.display());
  ASSERT_TRUE(x.ok());
  auto* w = new PointerProbe;
  w->Show();
  Window host = x.wait_for_window("framekit", kWait);
  ASSERT_NE(host, 0u);
  x.focus(host);
  int hx = 0, hy = 0, hw = 0, hh = 0;
  ASSERT_TRUE(x.geometry(host, &hx, &hy, &hw, &hh));
  ASSERT_EQ(hw, 1024);   // one host pixel a screen pixel
  auto host_pointer_at = [&](int sx, int sy) {
    return x.wait_until([&] {
      int px = 0, py = 0;
      x.pointer_position(&px, &py);
      return px == hx + sx && py == hy + sy;
    }, kWait);
  };
  // The user's pointer over the window first, so that no move of the host's comes after
  // the warp.
  x.warp_pointer(host, 300, 250);
  ASSERT_TRUE(test_support::wait_until([&] { return w->last_x.load() == 200 && w->last_y.load() == 150; }, kWait));
  ASSERT_EQ(w->WarpPointer(BPoint(10, 20)), B_OK);
  EXPECT_TRUE(host_pointer_at(110, 120)) << "the host's pointer was not warped";

  ASSERT_EQ(w->LockPointer(), B_OK);
  EXPECT_TRUE(x.wait_until([&] { return x.pointer_grabbed(); }, kWait));
  int32 before = w->motion_x.load();
  for (int step : {700, 701, 702}) x.device_motion(step, 0);
  EXPECT_TRUE(test_support::wait_until([&] { return w->motion_x.load() - before == 2103; }, kWait))
      << "told of " << w->motion_x.load() - before;
  w->UnlockPointer();
  EXPECT_TRUE(x.wait_until([&] { return !x.pointer_grabbed(); }, kWait));
  EXPECT_TRUE(host_pointer_at(110, 120)) << "not let go where the lock held it";
  if (w->Lock()) w->Quit();
}
