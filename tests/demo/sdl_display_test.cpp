// The sdl-desktop scan-out end to end under a private X server: the one host window
// shows exactly what the screen holds (read back with XGetImage and compared with the
// headless screenshot of the same frame) for every framework, and the host's events
// reach the display server as the user's actions on the platform's own desktop.
#include <gtest/gtest.h>

#include "demo_client.h"
#include "demo_harness.h"
#include "pixel_decode.h"
#include "xvfb.h"

#include <Application.h>
#include <DisplayControl.h>
#include <InputDefs.h>
#include <OS.h>
#include <Screen.h>
#include <View.h>
#include <WindowScreen.h>
#include <Window.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include "scanout/scanout.h"
#include "server/private/Server.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using namespace demo_test;

constexpr const char* kHostTitle = "framekit";
constexpr bigtime_t kDeadline = 20000000;  // 20 s for anything to happen

// Gives the screen back to the headless scan-out, so the host window closes while its
// X server still runs.
struct HeadlessAtEnd {
  ~HeadlessAtEnd() { display_control::select_scanout("headless"); }
};

// Starts a private X server for the test and points DISPLAY at it.
#define START_XVFB(xvfb)                                          \
  Xvfb xvfb;                                                      \
  {                                                               \
    std::string error;                                            \
    if (!xvfb.start(&error)) GTEST_SKIP() << "no Xvfb: " << error; \
    setenv("DISPLAY", xvfb.display().c_str(), 1);                 \
  }                                                               \
  HeadlessAtEnd headless_at_end

// Waits until the host window shows exactly `expected`: the scan-out presents at the
// retrace, so each check waits for the next one.
bool host_shows(XProbe& x, const RgbaImage& expected, std::string* detail) {
  Window host = x.wait_for_window(kHostTitle, 20.0);
  if (host == 0) {
    *detail = "no host window";
    return false;
  }
  BScreen screen;
  bigtime_t deadline = system_time() + kDeadline;
  RgbaImage shown;
  int64 mismatches = -1;
  while (system_time() < deadline) {
    if (x.image(host, &shown) && shown.width == expected.width &&
        shown.height == expected.height) {
      mismatches = 0;
      for (int32 y = 0; y < shown.height; ++y)
        for (int32 xx = 0; xx < shown.width; ++xx)
          mismatches += channel_distance(shown.at(xx, y), expected.at(xx, y)) != 0;
      if (mismatches == 0) return true;
    }
    if (screen.WaitForRetrace() != B_OK) break;
  }
  *detail = "host window " + std::to_string(shown.width) + "x" + std::to_string(shown.height) +
            ", screenshot " + std::to_string(expected.width) + "x" +
            std::to_string(expected.height) + ", " + std::to_string(mismatches) +
            " pixels differ";
  return false;
}

struct PixelCase {
  demo::FrameworkKind framework;
  color_space space;
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const PixelCase& c) { return os << c.name; }

class SdlHostWindow : public testing::TestWithParam<PixelCase> {};

TEST_P(SdlHostWindow, ShowsTheFrameOfTheHeadlessScreenshot) {
  START_XVFB(xvfb);
  const PixelCase& c = GetParam();
  demo::Options options;
  options.framework = c.framework;
  options.space = c.space;
  options.width = 320;
  options.height = 240;
  options.frames = 20;
  options.display = "sdl-desktop";
  options.screenshot = scratch_path(std::string("sdl-") + c.name + ".png");

  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  bool shown = false;
  std::string detail = "the last frame was never reached";
  demo::Hooks hooks;
  hooks.last_frame_shown = [&](BWindow*) {
    RgbaImage screenshot;
    if (!read_png(options.screenshot, &screenshot, &detail)) return;
    shown = host_shows(x, screenshot, &detail);
  };
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  int status = demo::run_demo(options, out, stderr, hooks);
  fclose(out);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(display_control::scanout_name(), "sdl-desktop");
  EXPECT_TRUE(shown) << detail;
}

INSTANTIATE_TEST_SUITE_P(
    EveryFramework, SdlHostWindow,
    testing::Values(PixelCase{demo::FrameworkKind::null_window, B_RGB32, "null"},
                    PixelCase{demo::FrameworkKind::bitmap, B_RGB16, "bitmap"},
                    PixelCase{demo::FrameworkKind::direct, B_RGB32, "direct"},
                    PixelCase{demo::FrameworkKind::direct_lc, B_RGB32, "direct_lc"},
                    // The exclusive screen in the modes it sets: 640 x 480 at 32, 16, 8 bits.
                    PixelCase{demo::FrameworkKind::screen, B_RGB32, "screen_rgb32"},
                    PixelCase{demo::FrameworkKind::screen, B_RGB16, "screen_rgb16"},
                    PixelCase{demo::FrameworkKind::screen, B_CMAP8, "screen_cmap8"}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// ---- The demo program, ended from the host. ----

struct HostEnding {
  const char* name;
  const char* framework;
  void (*end)(XProbe& x, Window host);
};

std::ostream& operator<<(std::ostream& os, const HostEnding& c) { return os << c.name; }

// Waits for the demo's host window and its frames, ends the demo as the case does, and
// waits for the demo to exit.
testing::AssertionResult end_in_host_window(Process& demo, XProbe& x, const HostEnding& c) {
  Window host = x.wait_for_window(kHostTitle, 30.0);
  if (host == 0) return testing::AssertionFailure() << "the demo's host window did not appear";
  // The host window shows the desktop before the demo's window is on it; act once the
  // plasma is there.
  if (!x.wait_for_picture(host, 64, 30.0))
    return testing::AssertionFailure() << "the demo's frames did not appear";
  c.end(x, host);
  if (!demo.wait(30.0))
    return testing::AssertionFailure() << "the demo did not end:\n"
                                       << demo.result().out << demo.result().err;
  return testing::AssertionSuccess();
}

class SdlDemoEnding : public testing::TestWithParam<HostEnding> {};

TEST_P(SdlDemoEnding, EndsTheDemoCleanly) {
  START_XVFB(xvfb);
  const HostEnding& c = GetParam();
  Process demo({FRAMEKIT_DEMO_PATH, "--framework", c.framework, "--size", "320x240", "--display",
                "sdl-desktop"},
               {"DISPLAY=" + xvfb.display(), "FRAMEKIT_DISPLAY=headless"});
  ASSERT_TRUE(demo.started());
  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(end_in_host_window(demo, x, c));
  const ProcessResult& r = demo.result();
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");  // among others: no "drawing thread outlived its window"
  Summary s = Summary::parse(r.out);
  EXPECT_EQ(s.text("framework").find(std::string(c.framework) + ", 320x240"), 0u) << r.out;
  EXPECT_NE(s.text("framework").find("display sdl-desktop"), std::string::npos) << r.out;
  EXPECT_GE(s.number("frames drawn"), 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    HostActions, SdlDemoEnding,
    testing::Values(
        HostEnding{"close_button", "bitmap", [](XProbe& x, Window host) { x.request_close(host); }},
        HostEnding{"close_button_direct", "direct",
                   [](XProbe& x, Window host) { x.request_close(host); }},
        HostEnding{"close_button_screen", "screen",
                   [](XProbe& x, Window host) { x.request_close(host); }},
        HostEnding{"escape", "bitmap", [](XProbe& x, Window host) { x.key_press(host, XK_Escape); }},
        HostEnding{"close_box", "direct-lc",
                   [](XProbe& x, Window host) {
                     // The demo's 320 x 240 window is centred on the 1024 x 768 screen;
                     // its close box sits in the tab above the content area's corner.
                     int left = (1023 - 319) / 2, top = (767 - 239) / 2;
                     int bx = left + 9, by = top - 11;
                     x.pointer_motion(host, bx, by);
                     x.button(host, bx, by, true);
                     x.button(host, bx, by, false);
                   }}),
    [](const testing::TestParamInfo<HostEnding>& info) { return std::string(info.param.name); });

// A user who closes the window still gets the screenshot: the demo keeps the window
// until its last frame is on the screen and taken, then closes it.
class SdlDemoScreenshotOnClose : public testing::TestWithParam<HostEnding> {};

TEST_P(SdlDemoScreenshotOnClose, HoldsTheLastFrameShown) {
  START_XVFB(xvfb);
  const HostEnding& c = GetParam();
  std::string shot = scratch_path(std::string("sdl-closed-") + c.name + ".png");
  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  // The pointer, which starts where the demo's window will be, goes to a corner of the
  // X screen first: the demo draws a highlight under it, which is no part of the picture
  // compared.
  x.warp_pointer(0, 5, 5);
  Process demo({FRAMEKIT_DEMO_PATH, "--framework", c.framework, "--size", "320x240", "--display",
                "sdl-desktop", "--screenshot", shot},
               {"DISPLAY=" + xvfb.display(), "FRAMEKIT_DISPLAY=headless"});
  ASSERT_TRUE(demo.started());
  ASSERT_TRUE(end_in_host_window(demo, x, c));
  const ProcessResult& r = demo.result();
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  Summary s = Summary::parse(r.out);
  EXPECT_EQ(s.text("screenshot"), shot) << r.out;
  bool exclusive = std::string(c.framework) == "screen";
  EXPECT_EQ(last_frame_problem(shot, s, 320, 240, exclusive, 0), "") << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    HostActions, SdlDemoScreenshotOnClose,
    testing::Values(
        HostEnding{"close_button", "bitmap", [](XProbe& x, Window host) { x.request_close(host); }},
        HostEnding{"escape_direct", "direct",
                   [](XProbe& x, Window host) { x.key_press(host, XK_Escape); }},
        HostEnding{"close_button_screen", "screen",
                   [](XProbe& x, Window host) { x.request_close(host); }}),
    [](const testing::TestParamInfo<HostEnding>& info) { return std::string(info.param.name); });

// ---- The user's actions, one by one, on two plain windows. ----

class ProbeWindow : public BWindow {
public:
  ProbeWindow(BRect frame, const char* title)
      : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE) {
    BView* view = new BView(Bounds(), NULL, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->SetViewColor(rgb_color{40, 120, 200, 255});
    AddChild(view);
  }
  ~ProbeWindow() override {
    delete_sem(activation);
    delete_sem(moved);
    delete_sem(close_asked);
    delete_sem(key_down);
  }
  void KeyDown(const char* bytes, int32 numBytes) override {
    int32 key = -1;
    CurrentMessage()->FindInt32("key", &key);
    last_key.store(key);
    last_bytes_length.store(numBytes);
    last_first_byte.store(numBytes > 0 ? uint8(bytes[0]) : 0);
    release_sem(key_down);
  }
  void WindowActivated(bool active) override {
    active_now.store(active);
    release_sem(activation);
  }
  void FrameMoved(BPoint) override { release_sem(moved); }
  // Keeps the window: the test counts the requests.
  bool QuitRequested() override {
    release_sem(close_asked);
    return false;
  }

  sem_id activation = create_sem(0, "activation");
  sem_id moved = create_sem(0, "moved");
  sem_id close_asked = create_sem(0, "close_asked");
  sem_id key_down = create_sem(0, "key_down");
  std::atomic<bool> active_now{false};
  std::atomic<int32> last_key{-1};
  std::atomic<int32> last_bytes_length{-1};
  std::atomic<int32> last_first_byte{-1};
};

bool wait_for(sem_id sem) { return acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kDeadline) == B_OK; }

// Waits for activation changes until the window is in the wanted state.
bool wait_active(ProbeWindow* w, bool active) {
  while (w->active_now.load() != active)
    if (!wait_for(w->activation)) return false;
  return true;
}

bool wait_frame(ProbeWindow* w, float left, float top) {
  for (;;) {
    BRect f = w->Frame();
    if (f.left == left && f.top == top) return true;
    if (!wait_for(w->moved)) return false;
  }
}

// Where to point at a window's decorations, from the server's layout.
BPoint close_box_centre(BRect frame) {
  using namespace fk::server;
  float tab_top = frame.top - kBorderWidth - kTabHeight;
  return BPoint(frame.left - kBorderWidth + 5 + kCloseBoxSize / 2,
                tab_top + (kTabHeight - kCloseBoxSize) / 2 + kCloseBoxSize / 2);
}
BPoint tab_point(BRect frame) {
  return BPoint(frame.left + 40, frame.top - fk::server::kBorderWidth - fk::server::kTabHeight / 2);
}

class SdlUserActions : public testing::Test {
protected:
  // Quits the test's windows (before the application and the X server go).
  struct QuitWindows {
    SdlUserActions* test;
    ~QuitWindows() {
      for (ProbeWindow* w : {test->a, test->b})
        if (w && w->Lock()) w->Quit();
    }
  };
  void click(int x, int y) {
    probe->pointer_motion(host, x, y);
    probe->button(host, x, y, true);
    probe->button(host, x, y, false);
  }
  XProbe* probe = nullptr;
  Window host = 0;
  ProbeWindow* a = nullptr;
  ProbeWindow* b = nullptr;
};

TEST_F(SdlUserActions, HostEventsBecomeTheUsersActions) {
  START_XVFB(xvfb);
  BApplication app("application/x-vnd.framekit-sdl-test");
  ASSERT_EQ(display_control::select_scanout("sdl-desktop"), B_OK);
  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  probe = &x;
  QuitWindows quit_windows{this};

  a = new ProbeWindow(BRect(100, 100, 399, 299), "Window A");
  b = new ProbeWindow(BRect(500, 300, 799, 499), "Window B");
  a->Show();
  ASSERT_TRUE(wait_active(a, true));
  b->Show();  // showing makes it the active, front window
  ASSERT_TRUE(wait_active(b, true));
  ASSERT_TRUE(wait_active(a, false));
  host = probe->wait_for_window(kHostTitle, 30.0);
  ASSERT_NE(host, 0u);

  // A click on A activates it and raises it above B.
  click(120, 120);
  ASSERT_TRUE(wait_active(a, true));
  ASSERT_TRUE(wait_active(b, false));
  EXPECT_EQ(display_control::windows_front_to_back().front(), a);

  // A drag on A's tab moves it by the drag's distance.
  BPoint grab = tab_point(a->Frame());
  probe->pointer_motion(host, int(grab.x), int(grab.y));
  probe->button(host, int(grab.x), int(grab.y), true);
  probe->pointer_motion(host, int(grab.x) + 30, int(grab.y) + 20);
  probe->pointer_motion(host, int(grab.x) + 60, int(grab.y) + 40);
  probe->button(host, int(grab.x) + 60, int(grab.y) + 40, false);
  EXPECT_TRUE(wait_frame(a, 160, 140)) << "A is at " << a->Frame().left << ", " << a->Frame().top;

  // Minimizing the host window minimizes the front window; restoring it restores it.
  probe->set_hidden_state(host, true);
  ASSERT_TRUE(wait_active(a, false));
  EXPECT_TRUE(a->IsMinimized());
  probe->set_hidden_state(host, false);
  ASSERT_TRUE(wait_active(a, true));
  EXPECT_FALSE(a->IsMinimized());

  // The host window losing the focus takes it from every window; getting it back gives
  // it to the front window.
  probe->focus(host);
  probe->focus(0);
  ASSERT_TRUE(wait_active(a, false));
  probe->focus(host);
  ASSERT_TRUE(wait_active(a, true));

  // A click on the desktop takes the focus from every window.
  click(1000, 740);
  ASSERT_TRUE(wait_active(a, false));
  EXPECT_EQ(display_control::active_window(), nullptr);

  // A click on B's close box activates B and asks it to close.
  BPoint box = close_box_centre(b->Frame());
  click(int(box.x), int(box.y));
  EXPECT_TRUE(wait_active(b, true));
  EXPECT_TRUE(wait_for(b->close_asked));

  // Escape reaches the front window, now B, as a key; the host window's close button
  // closes it.
  probe->key_press(host, XK_Escape);
  EXPECT_TRUE(wait_for(b->key_down));
  EXPECT_EQ(b->last_key.load(), B_KEY_ESCAPE);
  EXPECT_EQ(b->last_bytes_length.load(), 1);
  EXPECT_EQ(b->last_first_byte.load(), B_ESCAPE);
  probe->request_close(host);
  EXPECT_TRUE(wait_for(b->close_asked));
  int32 count = 0;
  EXPECT_EQ(get_sem_count(b->close_asked, &count), B_OK);
  EXPECT_EQ(count, 0);  // asked twice, no more (Escape did not ask)
  EXPECT_EQ(get_sem_count(a->close_asked, &count), B_OK);
  EXPECT_EQ(count, 0);  // A, behind, was never asked
}

// ---- A page flip of the exclusive screen. ----

// A screen that says when it has the screen.
class FlipScreen : public BWindowScreen {
public:
  explicit FlipScreen(status_t* error) : BWindowScreen("Flip", B_32_BIT_640x480, error) {}
  ~FlipScreen() override { delete_sem(connected); }
  void ScreenConnected(bool connecting) override {
    if (connecting) release_sem(connected);
  }
  sem_id connected = create_sem(0, "connected");
};

// One colour all over, as RGBA.
RgbaImage plain_image(int32 width, int32 height, rgb_color colour) {
  RgbaImage image{width, height, {}};
  for (int32 i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), {colour.red, colour.green, colour.blue, 255});
  return image;
}

// Two pages of different colours: as soon as MoveDisplayArea returns, a capture shows the
// page moved to, and after the next retrace the host window shows it too.
TEST(SdlPageFlip, TheHostWindowShowsThePageMovedTo) {
  START_XVFB(xvfb);
  BApplication app("application/x-vnd.framekit-sdl-test");
  ASSERT_EQ(display_control::select_scanout("sdl-desktop"), B_OK);
  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  status_t error = B_ERROR;
  FlipScreen* screen = new FlipScreen(&error);
  ASSERT_EQ(error, B_OK);
  struct QuitScreen {
    FlipScreen* screen;
    ~QuitScreen() {
      if (screen->Lock()) screen->Quit();
    }
  } quit_screen{screen};
  screen->Show();
  ASSERT_TRUE(wait_for(screen->connected));
  ASSERT_EQ(screen->SetFrameBuffer(640, 960), B_OK);
  graphics_card_info* card = screen->CardInfo();
  ASSERT_EQ(card->bytes_per_row, 640 * 4);
  const rgb_color colours[2] = {{200, 40, 10, 255}, {20, 90, 230, 255}};
  for (int32 page = 0; page < 2; ++page) {
    uint32 pixel = uint32(colours[page].red) << 16 | uint32(colours[page].green) << 8 |
                   colours[page].blue;   // B_RGB32: B, G, R, X in memory
    uint32* bits = reinterpret_cast<uint32*>(static_cast<uint8*>(card->frame_buffer) +
                                             size_t(page) * 480 * card->bytes_per_row);
    std::fill(bits, bits + 640 * 480, pixel);
  }

  for (int32 page : {1, 0, 1}) {
    SCOPED_TRACE(testing::Message() << "page " << page);
    ASSERT_EQ(screen->MoveDisplayArea(0, page * 480), B_OK);
    int32 width = 0, height = 0;
    std::vector<uint8> captured = fk::server::Server::instance().capture_rgba(&width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    const RgbaImage expected = plain_image(640, 480, colours[page]);
    EXPECT_TRUE(captured == expected.pixels) << "the capture shows another page";
    std::string detail;
    EXPECT_TRUE(host_shows(x, expected, &detail)) << detail;
  }
}

// The host window is drawn straight from video memory on the scan-out's own thread, so
// remapping video memory must wait for a read in progress: the read is held just before
// it starts while video memory is resized from another thread.
struct HeldRead {
  static inline sem_id reading = -1;   // released once when the scan-out holds its read
  static inline sem_id go = -1;        // lets the held read go on
  static inline std::atomic<bool> armed{false};
  static void hook() {
    if (!armed.exchange(false)) return;
    release_sem(reading);
    acquire_sem(go);
  }
};

TEST(SdlVideoMemory, IsNotUnmappedWhileTheHostWindowReadsIt) {
  START_XVFB(xvfb);
  BApplication app("application/x-vnd.framekit-sdl-test");
  ASSERT_EQ(display_control::select_scanout("sdl-desktop"), B_OK);
  HeldRead::reading = create_sem(0, "held read");
  HeldRead::go = create_sem(0, "held read go");
  struct Cleanup {
    ~Cleanup() {
      fk::scanout::set_sdl_read_hook(nullptr);
      delete_sem(HeldRead::go);
      delete_sem(HeldRead::reading);
    }
  } cleanup;
  const size_t size = display_control::video_memory_size();
  fk::scanout::set_sdl_read_hook(&HeldRead::hook);

  for (size_t resized : {size + (size_t(1) << 20), size}) {
    HeldRead::armed = true;
    ASSERT_EQ(acquire_sem_etc(HeldRead::reading, 1, B_RELATIVE_TIMEOUT, kDeadline), B_OK)
        << "the scan-out never read video memory";
    sem_id resized_done = create_sem(0, "resized");
    status_t result = B_ERROR;
    std::thread resizer([&] {
      result = display_control::set_video_memory_size(resized);
      release_sem(resized_done);
    });
    // While the read is held the old memory stays mapped, however long the read takes: the
    // resize must not finish in the meantime.
    EXPECT_EQ(acquire_sem_etc(resized_done, 1, B_RELATIVE_TIMEOUT, 200000), B_TIMED_OUT)
        << "video memory was remapped during a read of it";
    release_sem(HeldRead::go);   // the read goes on; a crash here is the fault itself
    resizer.join();
    delete_sem(resized_done);
    EXPECT_EQ(result, B_OK);
    EXPECT_EQ(display_control::video_memory_size(), resized);
  }
  // The host window goes on showing the desktop from the new memory.
  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  int32 width = 0, height = 0;
  std::vector<uint8> captured = fk::server::Server::instance().capture_rgba(&width, &height);
  std::string detail;
  EXPECT_TRUE(host_shows(x, RgbaImage{width, height, captured}, &detail)) << detail;
}

}  // namespace

namespace {

// A display number no X server here listens on: private servers take the lowest free.
std::string unused_x_display() {
  for (int n = 4999;; ++n) {
    std::string number = std::to_string(n);
    struct stat st;
    if (stat(("/tmp/.X11-unix/X" + number).c_str(), &st) != 0 &&
        stat(("/tmp/.X" + number + "-lock").c_str(), &st) != 0)
      return ":" + number;
  }
}

struct UnopenedDisplay {
  const char* name;
  bool x;              // DISPLAY names a display nobody serves
  bool wayland;        // WAYLAND_DISPLAY names one
  const char* driver;  // SDL_VIDEODRIVER
  const char* says;    // after "cannot open "; {X} and {W} stand for the displays' names
  const char* not_says;
};

// `text` with every `name` replaced by `value`.
std::string with(std::string text, const std::string& name, const std::string& value) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

std::ostream& operator<<(std::ostream& os, const UnopenedDisplay& c) { return os << c.name; }

class SdlFallback : public testing::TestWithParam<UnopenedDisplay> {};

TEST_P(SdlFallback, NamesTheDisplayThatCouldNotBeOpenedAndRunsHeadless) {
  const UnopenedDisplay& c = GetParam();
  std::string x = unused_x_display();
  const std::string wayland = "framekit-no-such-wayland-display";
  std::string says = with(with(c.says, "{X}", "\"" + x + "\""), "{W}", "\"" + wayland + "\"");
  ProcessResult r = run_demo_binary(
      {"--display", "sdl", "--framework", "direct", "--size", "64x48", "--frames", "5"},
      {"DISPLAY=" + (c.x ? x : std::string()),
       "WAYLAND_DISPLAY=" + (c.wayland ? wayland : std::string()),
       std::string("SDL_VIDEODRIVER=") + c.driver});
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("framekit: no window on the host display (cannot open " + says),
            std::string::npos)
      << r.err;
  if (c.not_says) {
    EXPECT_EQ(r.err.find(c.not_says), std::string::npos) << r.err;
  }
  // Every line is the library's own: nothing of SDL's or its display libraries' reaches
  // the error stream unprefixed.
  for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
    EXPECT_EQ(r.err.compare(at, 10, "framekit: "), 0) << r.err;
    if (r.err.find('\n', at) == std::string::npos) break;
  }
  Summary s = Summary::parse(r.out);
  EXPECT_NE(s.text("framework").find("display headless"), std::string::npos) << r.out;
  EXPECT_EQ(s.number("frames drawn"), 5) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    UnopenedDisplays, SdlFallback,
    testing::Values(UnopenedDisplay{"x", true, false, "", "X display {X};", "Wayland"},
                    UnopenedDisplay{"wayland", false, true, "", "Wayland display {W};",
                                    "X display"},
                    UnopenedDisplay{"both", true, true, "",
                                    "X display {X} or Wayland display {W};", nullptr},
                    // The driver asked for decides which display it was.
                    UnopenedDisplay{"x11_driver", true, true, "x11", "X display {X};",
                                    "Wayland"}),
    [](const testing::TestParamInfo<UnopenedDisplay>& info) {
      return std::string(info.param.name);
    });

TEST(SdlDemoTimeLimit, SecondsHoldWhileNoFrameCanBeDrawn) {
  START_XVFB(xvfb);
  Process demo({FRAMEKIT_DEMO_PATH, "--framework", "bitmap", "--size", "320x240", "--display",
                "sdl-desktop", "--seconds", "2"},
               {"DISPLAY=" + xvfb.display(), "FRAMEKIT_DISPLAY=headless"});
  ASSERT_TRUE(demo.started());
  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  Window host = x.wait_for_window(kHostTitle, 30.0);
  ASSERT_NE(host, 0u);
  ASSERT_TRUE(x.wait_for_picture(host, 64, 30.0));
  // Minimized, the bitmap framework holds the demo back at its next free slot.
  x.set_hidden_state(host, true);
  ASSERT_TRUE(demo.wait(60.0)) << "the demo outlived --seconds";
  const ProcessResult& r = demo.result();
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_GE(Summary::parse(r.out).number("frames drawn"), 1) << r.out;
}

}  // namespace
