// Each platform window as a window of the host's desktop (the sdl scan-out) under a
// private X server with a real window manager (openbox), driven as a user drives it,
// with wmctrl and xdotool, and the pixels read back from the X server (XGetImage).
// Frames encode their own (x, y), so every pixel shown says where it came from.
#include <gtest/gtest.h>

#include "demo_harness.h"
#include "process.h"
#include "xvfb.h"

#include <Application.h>
#include <DisplayControl.h>
#include <FrameListener.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmWindowScreen.h>
#include <OS.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>
#include <WindowScreen.h>

#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/png_writer.h"
#include "scanout/scanout.h"

namespace {

using namespace demo_test;

constexpr double kWait = 30.0;
constexpr bigtime_t kDeadline = 30000000;

// ---- Frames that say where each of their pixels belongs. ----

// Pixel (x, y) of the frames of window `tag`, as a B_RGB32 value (0x00RRGGBB): red and
// green the low bits of x and y, blue the tag and their high bits (frames up to 1024).
uint32 coordinate_pixel(int32 x, int32 y, uint32 tag) {
  return uint32(x & 255) << 16 | uint32(y & 255) << 8 | tag << 4 | uint32((x >> 8) & 3) << 2 |
         uint32((y >> 8) & 3);
}

struct Decoded {
  int32 x;
  int32 y;
  uint32 tag;
};

Decoded decode(rgb_color c) {
  return {int32(c.red) | int32((c.blue >> 2) & 3) << 8, int32(c.green) | int32(c.blue & 3) << 8,
          uint32(c.blue >> 4)};
}

void fill_coordinates(uint8* bits, int32 bytes_per_row, int32 width, int32 height, uint32 tag) {
  for (int32 y = 0; y < height; ++y) {
    uint32* row = reinterpret_cast<uint32*>(bits + size_t(y) * bytes_per_row);
    for (int32 x = 0; x < width; ++x) row[x] = coordinate_pixel(x, y, tag);
  }
}

// The first pixel of `image` in `area` (image coordinates) that is not content pixel
// ((x - left) / scale, (y - top) / scale) of window `tag`; empty when there is none.
struct Area {
  int32 left, top, right, bottom;
  bool contains(int32 x, int32 y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

std::string wrong_pixel(const RgbaImage& image, Area area, int32 left, int32 top, int32 scale,
                        uint32 tag, const std::vector<Area>& covered = {}) {
  for (int32 y = std::max(area.top, 0); y <= std::min(area.bottom, image.height - 1); ++y)
    for (int32 x = std::max(area.left, 0); x <= std::min(area.right, image.width - 1); ++x) {
      bool hidden = false;
      for (const Area& c : covered) hidden = hidden || c.contains(x, y);
      if (hidden) continue;
      Decoded d = decode(image.at(x, y));
      int32 wx = (x - left) / scale, wy = (y - top) / scale;
      if (d.x != wx || d.y != wy || d.tag != tag)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows (" +
               std::to_string(d.x) + ", " + std::to_string(d.y) + ") of window " +
               std::to_string(d.tag) + ", not (" + std::to_string(wx) + ", " + std::to_string(wy) +
               ") of window " + std::to_string(tag);
    }
  return "";
}

std::string non_black_pixel(const RgbaImage& image, Area area, Area content) {
  for (int32 y = area.top; y <= area.bottom; ++y)
    for (int32 x = area.left; x <= area.right; ++x) {
      if (content.contains(x, y)) continue;
      rgb_color c = image.at(x, y);
      if (c.red || c.green || c.blue)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the content is not black";
    }
  return "";
}

// A framework window whose drawing thread draws coordinate frames of its tag, paced by
// the retrace, as a client of a real display is.
class CoordinateClient {
public:
  enum Kind { kDirect, kBitmap };

  CoordinateClient(Kind kind, int32 width, int32 height, uint32 tag) : fTag(tag) {
    fParams = {3, B_RGB32, BPoint(width - 1, height - 1)};
    if (kind == kDirect) {
      auto* w = new FrmDirectWindow(fParams, fStatus, fMessage);
      fWindow = w;
      fFramework = w;
    } else {
      auto* w = new FrmBmpWindow(fParams, fStatus, fMessage);
      fWindow = w;
      fFramework = w;
    }
  }
  ~CoordinateClient() { Quit(); }

  bool ok() const { return fStatus == B_OK; }
  BWindow* window() const { return fWindow; }
  int64 frames() const { return fFrames.load(); }

  // Shows the window and starts drawing.
  void Start() {
    fWindow->Show();
    fThread = spawn_thread(&CoordinateClient::Draw, "an_amazing_drawing_thread",
                           B_NORMAL_PRIORITY, this);
    resume_thread(fThread);
  }
  // Closes the window; its destruction waits for the drawing thread.
  void Quit() {
    if (fWindow && fWindow->Lock()) fWindow->Quit();
    fWindow = nullptr;
  }

private:
  static int32 Draw(void* data) {
    auto* self = static_cast<CoordinateClient*>(data);
    Framework::Buffer b;
    BScreen screen;
    while (self->fFramework->frame_open(b) == B_OK) {
      fill_coordinates(static_cast<uint8*>(b.bits), b.bytes_per_row, b.width, b.height, self->fTag);
      self->fFramework->frame_close();
      self->fFrames.fetch_add(1);
      screen.WaitForRetrace();
    }
    return 0;
  }

  FrameworkParams fParams;
  long fStatus = B_OK;
  const char* fMessage = "";
  BWindow* fWindow = nullptr;
  Framework* fFramework = nullptr;
  uint32 fTag;
  thread_id fThread = -1;
  std::atomic<int64> fFrames{0};
};

// ---- The desktop: a private X server, its window manager, the sdl scan-out. ----

bool have(const char* program) {
  std::string path = std::string("/usr/bin/") + program;
  return access(path.c_str(), X_OK) == 0;
}

class HostDesktop : public testing::Test {
protected:
  // Starts the X server, the window manager when `manager`, and the sdl scan-out in this
  // process; false (the test then skips) when a piece is not installed.
  bool Start(bool manager, std::string* skip) {
    std::string error;
    if (!fXvfb.start(&error)) {
      *skip = "no Xvfb: " + error;
      return false;
    }
    if (manager && !fManager.start(fXvfb.display(), &error)) {
      *skip = "no window manager: " + error;
      return false;
    }
    for (const char* tool : {"wmctrl", "xdotool"})
      if (!have(tool)) {
        *skip = std::string("no ") + tool + " (tools/install-deps installs it)";
        return false;
      }
    setenv("DISPLAY", fXvfb.display().c_str(), 1);
    fProbe = std::make_unique<XProbe>(fXvfb.display());
    fApp = std::make_unique<BApplication>("application/x-vnd.framekit-host-windows-test");
    if (display_control::select_scanout("sdl") != B_OK) {
      *skip = "the sdl scan-out did not start";
      return false;
    }
    return true;
  }
  void TearDown() override {
    for (auto& client : fClients) client->Quit();
    fClients.clear();
    for (BWindow* w : fWindows)
      if (w->Lock()) w->Quit();
    if (fApp) display_control::select_scanout("headless");
    fApp.reset();
  }

  // Runs wmctrl or xdotool on the test's X server.
  void Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string("/usr/bin/") + args[0]};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    ProcessResult r = run_process(argv, {"DISPLAY=" + fXvfb.display()}, kWait);
    EXPECT_EQ(r.exit_status, 0) << args[0] << " " << args[1] << ": " << r.err;
  }
  static std::string Id(Window w) { return std::to_string(w); }

  CoordinateClient* Client(CoordinateClient::Kind kind, int32 width, int32 height, uint32 tag) {
    fClients.push_back(std::make_unique<CoordinateClient>(kind, width, height, tag));
    return fClients.back()->ok() ? fClients.back().get() : nullptr;
  }

  // The host window's content area on the X screen.
  Area Where(Window host) {
    int x = 0, y = 0, w = 0, h = 0;
    fProbe->geometry(host, &x, &y, &w, &h);
    return Area{x, y, x + w - 1, y + h - 1};
  }
  // Waits until the host window shows its window's coordinate frames of `tag`, scaled by
  // `scale` from (left, top) of the host window; the last wrong pixel in *detail.
  bool Shows(Window host, uint32 tag, int32 scale, int32 left, int32 top, std::string* detail) {
    return fProbe->wait_for_image(
        host,
        [&](const RgbaImage& image) {
          *detail = wrong_pixel(image, Area{left, top, image.width - 1 - left, image.height - 1 - top},
                                left, top, scale, tag);
          return detail->empty();
        },
        kWait);
  }
  bool WaitFor(const std::function<bool()>& done) { return fProbe->wait_until(done, kWait); }
  // Moves the host window as a user drags it, its frame (the window manager's, or the
  // window itself without one) to (x, y), and waits until it is there.
  void MoveFrame(Window host, int x, int y) {
    Tool({"xdotool", "windowmove", Id(host), std::to_string(x), std::to_string(y)});
    EXPECT_TRUE(WaitFor([&] {
      int fx, fy, fw, fh;
      return fProbe->geometry(fProbe->top_level(host), &fx, &fy, &fw, &fh) && fx == x && fy == y;
    })) << "the frame did not move to " << x << ", " << y;
  }

  Xvfb fXvfb;
  WindowManager fManager;
  std::unique_ptr<XProbe> fProbe;
  std::unique_ptr<BApplication> fApp;
  std::vector<std::unique_ptr<CoordinateClient>> fClients;
  std::vector<BWindow*> fWindows;
};

#define START_DESKTOP(manager)             \
  do {                                     \
    std::string skip;                      \
    if (!Start(manager, &skip)) GTEST_SKIP() << skip; \
  } while (0)

BPoint corner_of(BWindow* w) {
  BRect f = w->Frame();
  return BPoint(f.left, f.top);
}

// ---- One window: its size, title, place and pixels, with or without a window manager. ----

class HostWindow : public HostDesktop, public testing::WithParamInterface<bool> {};

TEST_P(HostWindow, IsItsContentWithItsTitleAndFollowsTheProgramAndTheHost) {
  START_DESKTOP(GetParam());
  CoordinateClient* client = Client(CoordinateClient::kDirect, 320, 240, 1);
  ASSERT_NE(client, nullptr);
  BWindow* w = client->window();
  client->Start();
  Window host = fProbe->wait_for_window("BDirectWindow Framework", kWait);
  ASSERT_NE(host, 0u) << "no host window titled with the window's title";
  Area area = Where(host);
  EXPECT_EQ(area.right - area.left + 1, 320);
  EXPECT_EQ(area.bottom - area.top + 1, 240);
  std::string detail;
  EXPECT_TRUE(Shows(host, 1, 1, 0, 0, &detail)) << detail;
  // A window manager places the window as it maps it, a move the platform's window
  // follows; the program's own move comes once it has (else the later one wins).
  EXPECT_TRUE(WaitFor([&] {
    Area a = Where(host);
    BPoint corner = corner_of(w);
    return corner.x == a.left && corner.y == a.top;
  })) << "the window is at " << corner_of(w).x << ", " << corner_of(w).y << ", the host window at "
      << Where(host).left << ", " << Where(host).top;

  // The program's title, place and visibility are the host window's.
  ASSERT_TRUE(w->Lock());
  w->SetTitle("Renamed by the program");
  w->MoveTo(200, 150);
  w->Unlock();
  EXPECT_TRUE(WaitFor([&] { return fProbe->title(host) == "Renamed by the program"; }));
  EXPECT_TRUE(WaitFor([&] { Area a = Where(host); return a.left == 200 && a.top == 150; }))
      << "the host window is at " << Where(host).left << ", " << Where(host).top;

  // Moved on the host, the platform's window follows, and its pixels go with it.
  MoveFrame(host, 500, 400);
  EXPECT_TRUE(WaitFor([&] {
    Area a = Where(host);
    BPoint corner = corner_of(w);
    return a.left != 200 && corner.x == a.left && corner.y == a.top;
  })) << "the window is at " << corner_of(w).x << ", " << corner_of(w).y << ", the host window at "
      << Where(host).left << ", " << Where(host).top;
  EXPECT_TRUE(Shows(host, 1, 1, 0, 0, &detail)) << detail;

  // Hidden, the host window is unmapped; shown again, it is back with its picture.
  ASSERT_TRUE(w->Lock());
  w->Hide();
  w->Unlock();
  EXPECT_TRUE(WaitFor([&] { return !fProbe->viewable(host); }));
  ASSERT_TRUE(w->Lock());
  w->Show();
  w->Unlock();
  EXPECT_TRUE(WaitFor([&] { return fProbe->viewable(host); }));
  EXPECT_TRUE(Shows(host, 1, 1, 0, 0, &detail)) << detail;

  // Resized by the program, the host window takes the new content size.
  ASSERT_TRUE(w->Lock());
  w->ResizeTo(399, 299);
  w->Unlock();
  EXPECT_TRUE(WaitFor([&] {
    Area a = Where(host);
    return a.right - a.left + 1 == 400 && a.bottom - a.top + 1 == 300;
  })) << "the host window is " << Where(host).right - Where(host).left + 1 << " wide";
}

INSTANTIATE_TEST_SUITE_P(Desktops, HostWindow, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "with_window_manager" : "without");
                         });

// ---- Two windows over each other. ----

class HostWindows : public HostDesktop {};

TEST_F(HostWindows, EachShowsItsOwnPictureWhereverTheyOverlap) {
  START_DESKTOP(true);
  CoordinateClient* a = Client(CoordinateClient::kDirect, 320, 240, 1);
  CoordinateClient* b = Client(CoordinateClient::kBitmap, 300, 200, 2);
  ASSERT_TRUE(a && b);
  a->Start();
  Window host_a = fProbe->wait_for_window("BDirectWindow Framework", kWait);
  ASSERT_NE(host_a, 0u);
  b->Start();
  Window host_b = fProbe->wait_for_window("BView_BBitmap Framework", kWait);
  ASSERT_NE(host_b, 0u);
  // B over the lower right part of A, as a user drags it there.
  MoveFrame(host_a, 100, 100);
  MoveFrame(host_b, 260, 220);
  for (Window front : {host_b, host_a}) {
    SCOPED_TRACE(front == host_a ? "A in front" : "B in front");
    Tool({"wmctrl", "-i", "-a", Id(front)});
    BWindow* front_window = front == host_a ? a->window() : b->window();
    ASSERT_TRUE(WaitFor([&] { return front_window->IsActive(); }));
    Window back = front == host_a ? host_b : host_a;
    // On the screen: every pixel of each window that the other's frame leaves visible
    // is its own; the window behind shows none of the front one's pixels, nor the front
    // one any of its.
    std::string detail;
    bool shown = WaitFor([&] {
      RgbaImage screen;
      if (!fProbe->screen_image(&screen)) return false;
      int fx, fy, fw, fh;
      fProbe->geometry(fProbe->top_level(front), &fx, &fy, &fw, &fh);
      Area front_frame{fx, fy, fx + fw - 1, fy + fh - 1};
      Area fa = Where(front), ba = Where(back);
      detail = wrong_pixel(screen, fa, fa.left, fa.top, 1, front == host_a ? 1 : 2);
      if (detail.empty())
        detail = wrong_pixel(screen, ba, ba.left, ba.top, 1, back == host_a ? 1 : 2, {front_frame});
      return detail.empty();
    });
    EXPECT_TRUE(shown) << detail;
    // And each host window's own picture is whole: its pixels come from it alone.
    EXPECT_TRUE(Shows(front, front == host_a ? 1 : 2, 1, 0, 0, &detail)) << detail;
  }
}

// ---- The demo, closed by the window manager as by its close box. ----

struct Closing {
  const char* framework;
  const char* title;
};

std::ostream& operator<<(std::ostream& os, const Closing& c) { return os << c.framework; }

class HostClose : public testing::TestWithParam<Closing> {};

TEST_P(HostClose, EndsTheProgramAsItsCloseBoxDoes) {
  const Closing& c = GetParam();
  Xvfb xvfb;
  WindowManager manager;
  std::string error;
  if (!xvfb.start(&error)) GTEST_SKIP() << "no Xvfb: " << error;
  if (!manager.start(xvfb.display(), &error)) GTEST_SKIP() << "no window manager: " << error;
  if (!have("wmctrl")) GTEST_SKIP() << "no wmctrl (tools/install-deps installs it)";
  Process demo({FRAMEKIT_DEMO_PATH, "--framework", c.framework, "--size", "320x240", "--display",
                "sdl"},
               {"DISPLAY=" + xvfb.display(), "FRAMEKIT_DISPLAY=headless"});
  ASSERT_TRUE(demo.started());
  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  Window host = x.wait_for_window(c.title, kWait);
  ASSERT_NE(host, 0u) << "no host window titled \"" << c.title << "\"";
  ASSERT_TRUE(x.wait_for_picture(host, 64, kWait)) << "the demo's frames did not appear";
  // The window manager's close: what its title bar's close button does.
  ProcessResult closed = run_process({"/usr/bin/wmctrl", "-i", "-c", std::to_string(host)},
                                     {"DISPLAY=" + xvfb.display()}, kWait);
  ASSERT_EQ(closed.exit_status, 0) << closed.err;
  ASSERT_TRUE(demo.wait(kWait)) << "the demo did not end";
  const ProcessResult& r = demo.result();
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(Summary::parse(r.out).text("framework").find("display sdl"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Frameworks, HostClose,
                         testing::Values(Closing{"bitmap", "BView_BBitmap Framework"},
                                         Closing{"direct", "BDirectWindow Framework"},
                                         Closing{"direct-lc", "BDirectWindowLC Framework"},
                                         Closing{"screen", "BWindowScreen Framework"}),
                         [](const testing::TestParamInfo<Closing>& info) {
                           std::string name = info.param.framework;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// ---- Iconified, focused elsewhere: the platform's minimize and activation. ----

// Counts what became of each frame.
class Fates : public BFrameListener {
public:
  void FrameDone(const frame_record& record) override {
    (record.fate == B_FRAME_SHOWN ? shown : given_back).fetch_add(1);
  }
  std::atomic<int64> shown{0};
  std::atomic<int64> given_back{0};
};

TEST_F(HostWindows, IconifiedGivesFramesBackAndRestoredShowsThemAgain) {
  START_DESKTOP(true);
  CoordinateClient* client = Client(CoordinateClient::kBitmap, 320, 240, 3);
  ASSERT_NE(client, nullptr);
  BWindow* w = client->window();
  Fates fates;
  w->SetFrameListener(&fates);
  client->Start();
  Window host = fProbe->wait_for_window("BView_BBitmap Framework", kWait);
  ASSERT_NE(host, 0u);
  std::string detail;
  ASSERT_TRUE(Shows(host, 3, 1, 0, 0, &detail)) << detail;

  // The bitmap framework learns of its minimizing from its deactivation: the window is
  // active first, as a user's is when they iconify it.
  Tool({"wmctrl", "-i", "-a", Id(host)});
  ASSERT_TRUE(WaitFor([&] { return w->IsActive(); }));
  int64 given_back = fates.given_back.load();
  Tool({"xdotool", "windowminimize", Id(host)});
  ASSERT_TRUE(WaitFor([&] { return w->IsMinimized(); })) << "iconified, not minimized";
  EXPECT_TRUE(WaitFor([&] { return fates.given_back.load() > given_back; }))
      << "no frame given back while minimized";

  Tool({"wmctrl", "-i", "-a", Id(host)});
  ASSERT_TRUE(WaitFor([&] { return !w->IsMinimized() && w->IsActive(); }))
      << "de-iconified, not restored";
  int64 shown = fates.shown.load();
  EXPECT_TRUE(WaitFor([&] { return fates.shown.load() > shown + 2; }));
  EXPECT_TRUE(Shows(host, 3, 1, 0, 0, &detail)) << detail;
  w->Lock();
  w->SetFrameListener(nullptr);
  w->Unlock();
}

// A plain window that says when it is activated, and where it was clicked.
class ProbeWindow : public BWindow {
public:
  ProbeWindow(BRect frame, const char* title)
      : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_ZOOMABLE) {
    BView* view = new BView(Bounds(), nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->SetViewColor(rgb_color{40, 120, 200, 255});
    AddChild(view);
  }
  void WindowActivated(bool active) override { active_now.store(active); }
  void MouseDown(BPoint where) override {
    clicked_x.store(int32(where.x));
    clicked_y.store(int32(where.y));
    clicks.fetch_add(1);
  }
  std::atomic<bool> active_now{false};
  std::atomic<int32> clicked_x{-1};
  std::atomic<int32> clicked_y{-1};
  std::atomic<int32> clicks{0};
};

TEST_F(HostWindows, TheHostsFocusIsTheActiveWindow) {
  START_DESKTOP(true);
  auto* a = new ProbeWindow(BRect(100, 100, 399, 299), "Window A");
  auto* b = new ProbeWindow(BRect(500, 300, 799, 499), "Window B");
  fWindows = {a, b};
  a->Show();
  b->Show();
  Window host_a = fProbe->wait_for_window("Window A", kWait);
  Window host_b = fProbe->wait_for_window("Window B", kWait);
  ASSERT_TRUE(host_a && host_b);
  Window other = fProbe->create_window("Another program", 900, 100, 200, 150);
  ASSERT_NE(fProbe->wait_for_window("Another program", kWait), 0u);

  struct Focus {
    const char* name;
    Window* host;
    ProbeWindow* active;   // null: none of the program's
  } focuses[] = {{"A", &host_a, a}, {"B", &host_b, b}, {"another program", &other, nullptr},
                 {"A again", &host_a, a}};
  for (const Focus& f : focuses) {
    SCOPED_TRACE(std::string("focus on ") + f.name);
    Tool({"wmctrl", "-i", "-a", Id(*f.host)});
    EXPECT_TRUE(WaitFor([&] {
      return a->active_now.load() == (f.active == a) && b->active_now.load() == (f.active == b) &&
             display_control::active_window() == f.active;
    })) << "A " << a->active_now.load() << ", B " << b->active_now.load();
  }
}

// A plain window whose picture does not change, "Still", all of its view's colour.
class HostStillWindow : public HostDesktop {
protected:
  // Shows it and waits until its host window shows its picture; 0 when it does not.
  Window ShowStill() {
    fStill = new ProbeWindow(BRect(100, 100, 299, 249), "Still");
    fWindows = {fStill};
    fStill->Show();
    Window host = fProbe->wait_for_window("Still", kWait);
    return host && fProbe->wait_for_image(host, &AllItsColour, kWait) ? host : 0;
  }
  static bool AllItsColour(const RgbaImage& image) {
    for (int32 y = 0; y < image.height; ++y)
      for (int32 x = 0; x < image.width; ++x) {
        rgb_color c = image.at(x, y);
        if (c.red != 40 || c.green != 120 || c.blue != 200) return false;
      }
    return true;
  }

  ProbeWindow* fStill = nullptr;
};

// A window whose picture does not change is not presented again; one drawn again is.
TEST_F(HostStillWindow, IsNotPresentedAgainUntilDrawnAgain) {
  START_DESKTOP(true);
  ASSERT_NE(ShowStill(), 0u) << "the window's picture was not shown";
  ProbeWindow* w = fStill;
  // Its drawing done, the picture stays: over ten retraces at most the one already on
  // its way is presented, not one at each. What the host asks for is presented too (an
  // exposure while the window manager settles, on a busy machine for a while): one of
  // five runs of ten retraces with one presentation at most is quiet.
  ASSERT_TRUE(w->Lock());
  w->UpdateIfNeeded();
  w->Unlock();
  BScreen screen;
  uint64 fewest = ~uint64(0);
  for (int run = 0; run < 5 && fewest > 1; ++run) {
    const uint64 start = fk::scanout::sdl_presents();
    for (int retrace = 0; retrace < 10; ++retrace) ASSERT_EQ(screen.WaitForRetrace(), B_OK);
    fewest = std::min(fewest, fk::scanout::sdl_presents() - start);
  }
  EXPECT_LE(fewest, 1u) << "the same picture was presented again";
  const uint64 before = fk::scanout::sdl_presents();
  ASSERT_TRUE(w->Lock());
  w->ChildAt(0)->Invalidate();
  w->Unlock();
  EXPECT_TRUE(WaitFor([&] { return fk::scanout::sdl_presents() > before; }))
      << "drawn again, not presented";
}

// A still window covered by another program's and uncovered again shows its own
// picture there, though the picture did not change: the host lost what it showed.
TEST_F(HostStillWindow, UncoveredShowsItsPictureAgain) {
  START_DESKTOP(true);
  Window host = ShowStill();
  ASSERT_NE(host, 0u) << "the window's picture was not shown";
  Window other = fProbe->create_window("Another program", 600, 400, 200, 150);
  ASSERT_NE(fProbe->wait_for_window("Another program", kWait), 0u);
  Area still = Where(host);
  MoveFrame(other, still.left + 50, still.top + 40);
  MoveFrame(other, 700, 500);
  EXPECT_TRUE(fProbe->wait_for_image(host, &AllItsColour, kWait))
      << "where the other window was, the still window shows something else";
}

// The scan-out's looks at the windows (each time it takes them to show, whatever it then
// presents), counted from its own thread.
std::atomic<int64> g_looks{0};
void count_look() { g_looks.fetch_add(1); }

// An exclusive screen whose client draws one frame and then waits to be let go.
class OneFrameScreen {
public:
  OneFrameScreen() {
    fParams = {3, B_RGB32, BPoint(639, 479)};
    fWindow = new FrmWindowScreen(fParams, fStatus, fMessage);
  }
  ~OneFrameScreen() {
    release_sem(fGo);
    if (fThread >= 0) wait_for_thread(fThread, nullptr);
    if (fWindow->Lock()) fWindow->Quit();
    delete_sem(fGo);
  }
  bool ok() const { return fStatus == B_OK; }
  void Start() {
    fWindow->Show();
    fThread = spawn_thread(&OneFrameScreen::Draw, "an_amazing_drawing_thread", B_NORMAL_PRIORITY,
                           this);
    resume_thread(fThread);
  }
  bool drawn() const { return fDrawn.load(); }

private:
  static int32 Draw(void* data) {
    auto* self = static_cast<OneFrameScreen*>(data);
    Framework::Buffer b;
    if (self->fWindow->frame_open(b) == B_OK) {
      fill_coordinates(static_cast<uint8*>(b.bits), b.bytes_per_row, b.width, b.height, 6);
      self->fWindow->frame_close();
      self->fDrawn.store(true);
    }
    acquire_sem(self->fGo);
    return 0;
  }

  FrameworkParams fParams;
  long fStatus = B_OK;
  const char* fMessage = "";
  FrmWindowScreen* fWindow = nullptr;
  thread_id fThread = -1;
  sem_id fGo = create_sem(0, "one frame screen go");
  std::atomic<bool> fDrawn{false};
};

// A host window showing an exclusive screen whose client drew one frame and stopped.
class HostStillScreen : public HostDesktop {
protected:
  void TearDown() override {
    fk::scanout::set_sdl_read_hook(nullptr);
    fScreen.reset();
    HostDesktop::TearDown();
  }
  // Shows the screen, waits until its frame went to the host and returns its host window.
  Window ShowScreen() {
    fScreen = std::make_unique<OneFrameScreen>();
    if (!fScreen->ok()) return 0;
    const uint64 presented = fk::scanout::sdl_presents();
    fScreen->Start();
    Window host = fProbe->wait_for_window("BWindowScreen Framework", kWait);
    bool flipped = WaitFor([&] { return fScreen->drawn() && fk::scanout::sdl_presents() > presented; });
    return flipped ? host : 0;
  }
  // Waits until the host window, `width` x `height`, shows the frame enlarged as far as
  // it fits, centred, black around; the last wrong pixel in *detail.
  bool ShowsFrame(Window host, int32 width, int32 height, std::string* detail) {
    const int32 factor = std::max(1, std::min(width / 640, height / 480));
    const int32 left = (width - 640 * factor) / 2, top = (height - 480 * factor) / 2;
    const Area content{left, top, left + 640 * factor - 1, top + 480 * factor - 1};
    return fProbe->wait_for_image(
        host,
        [&](const RgbaImage& image) {
          *detail = image.width != width || image.height != height
                        ? "the host window is " + std::to_string(image.width) + " x " +
                              std::to_string(image.height)
                        : wrong_pixel(image, content, left, top, factor, 6);
          if (detail->empty()) *detail = non_black_pixel(image, Area{0, 0, width - 1, height - 1}, content);
          return detail->empty();
        },
        kWait);
  }

  // Whether the scan-out stops looking at the windows at each retrace. A look at every
  // retrace is 20 of them in 20 retraces; a change the host makes (its focus and place
  // settling, on a busy machine for a while) is still told, and looked at: one of five
  // runs of 20 retraces with 3 looks at most is quiet.
  bool Quiet() {
    fk::scanout::set_sdl_read_hook(&count_look);
    BScreen screen;
    for (int run = 0; run < 5; ++run) {
      const int64 before = g_looks.load();
      for (int retrace = 0; retrace < 20; ++retrace) EXPECT_EQ(screen.WaitForRetrace(), B_OK);
      if (g_looks.load() - before <= 3) return true;
    }
    return false;
  }

  std::unique_ptr<OneFrameScreen> fScreen;
};

// Where nothing shown can change without the server saying so, the scan-out does not
// wake at the retraces to look: with no window at all, and with an exclusive screen
// whose pictures are its flips once its flip has gone to the host.
TEST_F(HostStillScreen, IsNotLookedAtBetweenFlips) {
  START_DESKTOP(true);
  EXPECT_TRUE(Quiet()) << "looked at every retrace with no window shown";
  Window host = ShowScreen();
  ASSERT_NE(host, 0u) << "the screen's flip did not reach the host";
  std::string detail;
  EXPECT_TRUE(ShowsFrame(host, 1280, 1024, &detail)) << detail;
  EXPECT_TRUE(Quiet()) << "looked at every retrace with only a flipping screen shown";
}

// Not looked at between flips, a still screen is still drawn again at once when the
// host gives its window a new size.
TEST_F(HostStillScreen, IsDrawnAgainForTheHostsNewSize) {
  setenv("FRAMEKIT_FULLSCREEN", "0", 1);
  START_DESKTOP(true);
  Window host = ShowScreen();
  ASSERT_NE(host, 0u) << "the screen's flip did not reach the host";
  std::string detail;
  ASSERT_TRUE(ShowsFrame(host, 640, 480, &detail)) << detail;
  ASSERT_TRUE(Quiet()) << "looked at every retrace with only a flipping screen shown";
  // Kept on the X screen, whose pixels alone can be read.
  MoveFrame(host, 0, 0);
  // Enlarged and made smaller again: centred in each new area, black around.
  struct Size {
    int32 width, height;
  } sizes[] = {{1000, 760}, {800, 600}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    Tool({"xdotool", "windowsize", Id(host), std::to_string(size.width), std::to_string(size.height)});
    EXPECT_TRUE(ShowsFrame(host, size.width, size.height, &detail)) << detail;
  }
}

// ---- Scaled by whole factors. ----

struct Scaling {
  const char* name;
  const char* scale;   // FRAMEKIT_SCALE
  int32 resize_width;  // the user's size for the host window; 0 keeps it
  int32 resize_height;
  int32 factor;        // what the content is then scaled by
};

std::ostream& operator<<(std::ostream& os, const Scaling& c) { return os << c.name; }

class HostScaling : public HostDesktop, public testing::WithParamInterface<Scaling> {};

// A direct window that says where it was clicked.
class ClickedDirect : public FrmDirectWindow {
public:
  using FrmDirectWindow::FrmDirectWindow;
  void MouseDown(BPoint where) override {
    clicked.store(int64(where.x) << 32 | int64(where.y));
    clicks.fetch_add(1);
  }
  std::atomic<int64> clicked{-1};
  std::atomic<int32> clicks{0};
};

TEST_P(HostScaling, EveryHostPixelIsItsContentPixelAndClicksLandOnIt) {
  const Scaling& c = GetParam();
  setenv("FRAMEKIT_SCALE", c.scale, 1);
  START_DESKTOP(true);
  constexpr int32 kWidth = 160, kHeight = 120;
  CoordinateClient* client = Client(CoordinateClient::kDirect, kWidth, kHeight, 4);
  ASSERT_NE(client, nullptr);
  client->Start();
  Window host = fProbe->wait_for_window("BDirectWindow Framework", kWait);
  ASSERT_NE(host, 0u);
  if (c.resize_width) {
    Tool({"xdotool", "windowsize", Id(host), std::to_string(c.resize_width),
          std::to_string(c.resize_height)});
  }
  int32 factor = c.factor;
  if (factor == 0) {
    // As large as fits the X screen (1280 x 1024) with the window manager's frame.
    ASSERT_TRUE(WaitFor([&] {
      int x, y, w, h, fx, fy, fw, fh;
      fProbe->geometry(host, &x, &y, &w, &h);
      fProbe->geometry(fProbe->top_level(host), &fx, &fy, &fw, &fh);
      factor = w / kWidth;
      int extra_w = fw - w, extra_h = fh - h;   // the window manager's frame
      return fProbe->top_level(host) != host && extra_h > 0 && factor > 1 && w == kWidth * factor && h == kHeight * factor && fx >= 0 && fy >= 0 &&
             fx + fw <= 1280 && fy + fh <= 1024 &&
             (kWidth * (factor + 1) + extra_w > 1280 || kHeight * (factor + 1) + extra_h > 1024);
    })) << "the host window is " << Where(host).right - Where(host).left + 1 << " wide";
  }
  int32 width = c.resize_width ? c.resize_width : kWidth * factor;
  int32 height = c.resize_height ? c.resize_height : kHeight * factor;
  ASSERT_TRUE(WaitFor([&] {
    Area a = Where(host);
    return a.right - a.left + 1 == width && a.bottom - a.top + 1 == height;
  })) << "the host window is " << Where(host).right - Where(host).left + 1 << " x "
      << Where(host).bottom - Where(host).top + 1 << ", not " << width << " x " << height;
  int32 left = (width - kWidth * factor) / 2, top = (height - kHeight * factor) / 2;
  Area content{left, top, left + kWidth * factor - 1, top + kHeight * factor - 1};
  std::string detail = "the host window's pixels cannot be read";
  bool shown = fProbe->wait_for_image(
      host,
      [&](const RgbaImage& image) {
        detail = wrong_pixel(image, content, left, top, factor, 4);
        if (detail.empty()) detail = non_black_pixel(image, Area{0, 0, width - 1, height - 1}, content);
        return detail.empty();
      },
      kWait);
  EXPECT_TRUE(shown) << detail;
  // The frames keep their size.
  EXPECT_EQ(client->window()->Bounds().IntegerWidth() + 1, kWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, HostScaling,
    testing::Values(Scaling{"scale_2", "2", 0, 0, 2}, Scaling{"scale_3", "3", 0, 0, 3},
                    // Enlarged by the user: the largest whole factor, centred, black around.
                    Scaling{"user_enlarged", "1", 3 * 160 + 10, 3 * 120 + 41, 3},
                    Scaling{"user_enlarged_wide", "1", 5 * 160, 2 * 120 + 1, 2},
                    // As large as the X screen holds.
                    Scaling{"fit", "fit", 0, 0, 0}),
    [](const testing::TestParamInfo<Scaling>& info) { return std::string(info.param.name); });

// Clicks on a window scaled by 3 land on the content pixel under the pointer, also on
// the last one and in the black around the picture (kept inside the content).
TEST_F(HostWindows, ClicksOnAScaledWindowLandOnTheContentPixelUnderThePointer) {
  setenv("FRAMEKIT_SCALE", "3", 1);
  START_DESKTOP(true);
  // Taller than wide: each coordinate is kept inside by its own size.
  auto* w = new ProbeWindow(BRect(100, 100, 179, 199), "Clicked");   // 80 x 100
  fWindows = {w};
  w->Show();
  Window host = fProbe->wait_for_window("Clicked", kWait);
  ASSERT_NE(host, 0u);
  ASSERT_TRUE(WaitFor([&] { Area a = Where(host); return a.right - a.left + 1 == 240; }));
  struct Click {
    int32 host_x, host_y;
    int32 x, y;
  } clicks[] = {{0, 0, 0, 0}, {2, 2, 0, 0}, {3, 5, 1, 1}, {151, 122, 50, 40}, {239, 299, 79, 99}};
  for (const Click& k : clicks) {
    SCOPED_TRACE(testing::Message() << "host pixel " << k.host_x << ", " << k.host_y);
    int32 before = w->clicks.load();
    Tool({"xdotool", "mousemove", "--sync", "--window", Id(host), std::to_string(k.host_x),
          std::to_string(k.host_y), "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return w->clicks.load() > before; }));
    EXPECT_EQ(w->clicked_x.load(), k.x);
    EXPECT_EQ(w->clicked_y.load(), k.y);
  }
}

// ---- The exclusive screen. ----

// A screen that fills its one page with coordinates and says when it has the screen.
class CoordinateScreen : public BWindowScreen {
public:
  explicit CoordinateScreen(status_t* error)
      : BWindowScreen("Exclusive", B_32_BIT_640x480, error) {}
  ~CoordinateScreen() override {
    delete_sem(connected);
    delete_sem(disconnected);
  }
  void ScreenConnected(bool connecting) override {
    if (connecting) {
      graphics_card_info* card = CardInfo();
      fill_coordinates(static_cast<uint8*>(card->frame_buffer), card->bytes_per_row, 640, 480, 5);
    }
    connected_now.store(connecting);
    release_sem(connecting ? connected : disconnected);
  }
  sem_id connected = create_sem(0, "connected");
  sem_id disconnected = create_sem(0, "disconnected");
  std::atomic<bool> connected_now{false};
};

bool acquired(sem_id sem) { return acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kDeadline) == B_OK; }

struct Exclusive {
  const char* name;
  const char* full_screen;   // FRAMEKIT_FULLSCREEN
  int32 width, height;       // the host window
  int32 factor;
};

std::ostream& operator<<(std::ostream& os, const Exclusive& c) { return os << c.name; }

class HostExclusiveScreen : public HostDesktop, public testing::WithParamInterface<Exclusive> {};

TEST_P(HostExclusiveScreen, TakesTheDisplayAndIsLeftForTheDesktop) {
  const Exclusive& c = GetParam();
  setenv("FRAMEKIT_FULLSCREEN", c.full_screen, 1);
  START_DESKTOP(true);
  Window other = fProbe->create_window("Another program", 50, 50, 200, 150);
  ASSERT_NE(fProbe->wait_for_window("Another program", kWait), 0u);
  status_t error = B_ERROR;
  auto* screen = new CoordinateScreen(&error);
  fWindows = {screen};
  ASSERT_EQ(error, B_OK);
  screen->Show();
  ASSERT_TRUE(acquired(screen->connected));
  Window host = fProbe->wait_for_window("Exclusive", kWait);
  ASSERT_NE(host, 0u);
  // Full screen: the 640 x 480 mode scaled by 2 on the 1280 x 1024 X screen, black above
  // and below; in a window, the mode's size.
  ASSERT_TRUE(WaitFor([&] {
    Area a = Where(host);
    return a.left == (c.factor == 2 ? 0 : a.left) && a.right - a.left + 1 == c.width &&
           a.bottom - a.top + 1 == c.height;
  })) << "the host window is " << Where(host).right - Where(host).left + 1 << " x "
      << Where(host).bottom - Where(host).top + 1;
  int32 left = (c.width - 640 * c.factor) / 2, top = (c.height - 480 * c.factor) / 2;
  Area content{left, top, left + 640 * c.factor - 1, top + 480 * c.factor - 1};
  std::string detail;
  EXPECT_TRUE(fProbe->wait_for_image(
      host,
      [&](const RgbaImage& image) {
        detail = wrong_pixel(image, content, left, top, c.factor, 5);
        if (detail.empty())
          detail = non_black_pixel(image, Area{0, 0, c.width - 1, c.height - 1}, content);
        return detail.empty();
      },
      kWait))
      << detail;

  // Alt+Tab leaves it for the desktop: the screen is given back.
  fProbe->key_chord(host, {XK_Alt_L, XK_Tab});
  ASSERT_TRUE(acquired(screen->disconnected)) << "Alt+Tab did not give the screen back";
  ASSERT_TRUE(WaitFor([&] { return !fProbe->viewable(host); })) << "the host window stays";
  // Back on it, the screen is taken again.
  Tool({"wmctrl", "-i", "-a", Id(host)});
  ASSERT_TRUE(acquired(screen->connected)) << "activated again, not connected";
  ASSERT_TRUE(WaitFor([&] { return fProbe->active_window() == host; }));
  // Another window focused gives it back too. As it takes a full-screen window out of
  // its layer, the window manager may hand that window the focus back at once; the
  // screen then stays (or is taken again), and the user's click is tried again.
  bool given_back = false;
  for (int attempt = 0; attempt < 3 && !given_back; ++attempt) {
    Tool({"wmctrl", "-i", "-a", Id(other)});
    ASSERT_TRUE(WaitFor([&] {
      given_back = !screen->connected_now.load();
      return given_back || fProbe->active_window() == other;
    }));
    ASSERT_TRUE(WaitFor([&] {
      given_back = !screen->connected_now.load();
      return given_back || fProbe->active_window() == host;
    }));
  }
  EXPECT_TRUE(given_back) << "another window focused, still connected";
}

INSTANTIATE_TEST_SUITE_P(Modes, HostExclusiveScreen,
                         testing::Values(Exclusive{"full_screen", "1", 1280, 1024, 2},
                                         Exclusive{"in_a_window", "0", 640, 480, 1}),
                         [](const testing::TestParamInfo<Exclusive>& info) {
                           return std::string(info.param.name);
                         });

// ---- The picture of the docs: two demos on a desktop, one enlarged. ----

// Takes the screen with two demos as host windows, the bitmap one enlarged twice, and
// writes it to docs/host-windows.png when FRAMEKIT_DOC_SCREENSHOTS names the docs folder
// (else to the scratch folder): the README's picture is made by the same means as
// every other check here.
TEST(HostDesktopPicture, TwoDemosAsWindowsOfTheDesktop) {
  Xvfb xvfb;
  WindowManager manager;
  std::string error;
  if (!xvfb.start(&error)) GTEST_SKIP() << "no Xvfb: " << error;
  if (!manager.start(xvfb.display(), &error)) GTEST_SKIP() << "no window manager: " << error;
  if (!have("xdotool")) GTEST_SKIP() << "no xdotool (tools/install-deps installs it)";
  XProbe x(xvfb.display());
  ASSERT_TRUE(x.ok());
  x.warp_pointer(0, 1270, 1010);   // no highlight under the pointer
  struct Demo {
    const char* framework;
    const char* title;
    const char* scale;
    int left, top;
  } demos[] = {{"direct", "BDirectWindow Framework", "1", 40, 60},
               {"bitmap", "BView_BBitmap Framework", "2", 420, 160}};
  std::vector<std::unique_ptr<Process>> running;
  for (const Demo& d : demos) {
    running.push_back(std::make_unique<Process>(
        std::vector<std::string>{FRAMEKIT_DEMO_PATH, "--framework", d.framework, "--size",
                                 "320x240", "--display", "sdl"},
        std::vector<std::string>{"DISPLAY=" + xvfb.display(), std::string("FRAMEKIT_SCALE=") + d.scale}));
    ASSERT_TRUE(running.back()->started());
    Window host = x.wait_for_window(d.title, kWait);
    ASSERT_NE(host, 0u) << d.title;
    ProcessResult moved = run_process({"/usr/bin/xdotool", "windowmove",
                                       std::to_string(host), std::to_string(d.left),
                                       std::to_string(d.top)},
                                      {"DISPLAY=" + xvfb.display()}, kWait);
    ASSERT_EQ(moved.exit_status, 0) << moved.err;
    ASSERT_TRUE(x.wait_until(
        [&] {
          int fx, fy, fw, fh;
          return x.geometry(x.top_level(host), &fx, &fy, &fw, &fh) && fx == d.left && fy == d.top;
        },
        kWait))
        << d.title << " did not move";
    ASSERT_TRUE(x.wait_for_picture(host, 64, kWait)) << d.title;
  }
  RgbaImage screen;
  ASSERT_TRUE(x.screen_image(&screen));
  // The part of the screen with both windows.
  const int32 left = 20, top = 40, right = 1120, bottom = 700;
  std::vector<uint8> part;
  for (int32 y = top; y < bottom; ++y)
    part.insert(part.end(), &screen.pixels[(size_t(y) * screen.width + left) * 4],
                &screen.pixels[(size_t(y) * screen.width + right) * 4]);
  const char* folder = std::getenv("FRAMEKIT_DOC_SCREENSHOTS");
  std::string path = folder && *folder ? std::string(folder) + "/host-windows.png"
                                       : scratch_path("host-windows.png");
  EXPECT_EQ(fk::gfx::write_png_rgba(path.c_str(), part.data(), right - left, bottom - top), B_OK)
      << path;
}

}  // namespace

// ---- The pointer for games in a host window: the host holds, warps and hides it. ----

// A window that adds up the motion its moves report, and says where the last one was.
class LookWindow : public ProbeWindow {
public:
  using ProbeWindow::ProbeWindow;
  void MouseMoved(BPoint where, uint32) override {
    float dx = 0, dy = 0;
    CurrentMessage()->FindFloat("delta_x", &dx);
    CurrentMessage()->FindFloat("delta_y", &dy);
    std::lock_guard<std::mutex> lock(fMutex);
    fMotionX += dx;
    fMotionY += dy;
    fLast = where;
    ++fMoves;
  }
  // The motion reported since the last call, and where the last move was.
  BPoint TakeMotion(BPoint* last = nullptr) {
    std::lock_guard<std::mutex> lock(fMutex);
    BPoint motion(fMotionX, fMotionY);
    fMotionX = fMotionY = 0;
    if (last) *last = fLast;
    return motion;
  }
  int64 Moves() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fMoves;
  }

private:
  std::mutex fMutex;
  float fMotionX = 0, fMotionY = 0;
  BPoint fLast{-1, -1};
  int64 fMoves = 0;
};

class HostPointer : public HostDesktop {
protected:
  // A 300 x 200 window at (200, 150), active in the host's focus, and another program's
  // window beside it; fSkip says why not where a piece is not installed.
  void Open() {
    if (!Start(true, &fSkip)) return;
    fWindow = new LookWindow(BRect(200, 150, 499, 349), "Mouse look");
    fWindows = {fWindow};
    fWindow->Show();
    fHost = fProbe->wait_for_window("Mouse look", kWait);
    ASSERT_NE(fHost, 0u);
    fOther = fProbe->create_window("Another program", 700, 150, 200, 150);
    ASSERT_NE(fProbe->wait_for_window("Another program", kWait), 0u);
    Focus(fHost);
  }
  void Focus(Window host) {
    Tool({"wmctrl", "-i", "-a", Id(host)});
    ASSERT_TRUE(WaitFor([&] { return fProbe->active_window() == host; }));
    ASSERT_TRUE(WaitFor([&] { return fWindow->IsActive() == (host == fHost); }));
  }
  // The host's pointer to content pixel (x, y) of the window (scaled by fFactor), and
  // the window told so.
  void PointAt(int32 x, int32 y) {
    Area a = Where(fHost);
    fProbe->warp_pointer(0, a.left + x * fFactor, a.top + y * fFactor);
    ASSERT_TRUE(WaitFor([&] {
      BPoint last;
      fWindow->TakeMotion(&last);
      return last == BPoint(x, y);
    })) << "the window did not see the pointer at " << x << ", " << y;
  }
  // Where the host's pointer is, in the window's content.
  BPoint HostPointerAt() {
    Area a = Where(fHost);
    int x = 0, y = 0;
    fProbe->pointer_position(&x, &y);
    return BPoint(x - a.left, y - a.top);
  }
  // The mouse's motion, reported in full: waits until the window was told all of it
  // (*seen: what it was told).
  bool MotionReported(BPoint motion, BPoint* last, BPoint* seen) {
    *seen = BPoint(0, 0);
    return WaitFor([&] {
      *seen += fWindow->TakeMotion(last);
      return *seen == motion;
    });
  }

  // What the host shows of the pointer, for a failure's message: who holds it, the
  // cursor, which window has the keyboard's focus, and where the pointer is.
  std::string HostPointerState() {
    Area a = Where(fHost);
    int x = 0, y = 0;
    fProbe->pointer_position(&x, &y);
    Window focus = fProbe->input_focus();
    return std::string(fProbe->pointer_grabbed() ? "grabbed" : "not grabbed") +
           (fProbe->cursor_invisible() ? ", cursor hidden" : ", cursor shown") +
           ", keyboard focus on " +
           (focus == fHost ? "the window" : focus == fOther ? "the other program" : Id(focus)) +
           " (the window is " + Id(fHost) + ", its frame " + Id(fProbe->top_level(fHost)) + ")" +
           ", pointer at " + std::to_string(x - a.left) + ", " + std::to_string(y - a.top) +
           " in the window";
  }

  LookWindow* fWindow = nullptr;
  Window fHost = 0;
  Window fOther = 0;
  int32 fFactor = 1;
  std::string fSkip;
};

#define OPEN_OR_SKIP()                          \
  do {                                          \
    ASSERT_NO_FATAL_FAILURE(Open());            \
    if (!fSkip.empty()) GTEST_SKIP() << fSkip;  \
  } while (0)

TEST_F(HostPointer, ALockHoldsTheHostsPointerHiddenAndReportsTheMousesMotionUnbounded) {
  OPEN_OR_SKIP();
  ASSERT_NO_FATAL_FAILURE(PointAt(50, 40));
  ASSERT_EQ(fWindow->LockPointer(), B_OK);
  EXPECT_TRUE(WaitFor([&] { return fProbe->pointer_grabbed(); }))
      << "the host does not hold the pointer: " << HostPointerState();
  EXPECT_TRUE(WaitFor([&] { return fProbe->cursor_invisible(); })) << "the cursor shows";
  fWindow->TakeMotion();

  // Three times the window's width to the right, and up: all of it is reported, where
  // the lock holds the pointer. (Each motion differs from the one before: SDL takes two
  // equal ones in the same millisecond for one. Where the host's own pointer goes
  // meanwhile is not looked at: the host keeps a mouse's pointer in the window, but the
  // test extension's motion passes its barriers.)
  for (int step : {299, 300, 301}) fProbe->device_motion(step, 0);
  fProbe->device_motion(0, -70);
  BPoint last, seen;
  EXPECT_TRUE(MotionReported(BPoint(900, -70), &last, &seen))
      << "told of " << seen.x << ", " << seen.y;
  EXPECT_EQ(last, BPoint(50, 40));
  // A click fires, where the pointer is held, and the lock holds.
  int32 clicks = fWindow->clicks.load();
  fProbe->device_button(true);
  fProbe->device_button(false);
  EXPECT_TRUE(WaitFor([&] { return fWindow->clicks.load() > clicks; }));
  EXPECT_EQ(fWindow->clicked_x.load(), 50);
  EXPECT_EQ(fWindow->clicked_y.load(), 40);
  EXPECT_TRUE(fWindow->IsPointerLocked());

  // Another window focused: the lock ends, the host lets the pointer go where it was
  // held, and moves are positions again.
  ASSERT_NO_FATAL_FAILURE(Focus(fOther));
  EXPECT_TRUE(WaitFor([&] { return !fWindow->IsPointerLocked(); }));
  EXPECT_TRUE(WaitFor([&] { return !fProbe->pointer_grabbed(); })) << "the host still holds the pointer";
  EXPECT_TRUE(WaitFor([&] { return HostPointerAt() == BPoint(50, 40); }))
      << "the pointer is at " << HostPointerAt().x << ", " << HostPointerAt().y;
  EXPECT_FALSE(fProbe->cursor_invisible());
  fWindow->TakeMotion();
  fProbe->device_motion(10, 5);
  EXPECT_TRUE(MotionReported(BPoint(10, 5), &last, &seen)) << "told of " << seen.x << ", " << seen.y;
  EXPECT_EQ(last, BPoint(60, 45));
}

TEST_F(HostPointer, ALockAskedToResumeTakesHoldEachTimeTheHostFocusesTheWindow) {
  OPEN_OR_SKIP();
  ASSERT_NO_FATAL_FAILURE(PointAt(100, 100));
  ASSERT_NO_FATAL_FAILURE(Focus(fOther));
  ASSERT_EQ(fWindow->LockPointer(true), B_OK);
  EXPECT_FALSE(fWindow->IsPointerLocked());
  EXPECT_FALSE(fProbe->pointer_grabbed());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(testing::Message() << "focused again, time " << round + 1);
    ASSERT_NO_FATAL_FAILURE(Focus(fHost));
    EXPECT_TRUE(WaitFor([&] { return fWindow->IsPointerLocked() && fProbe->pointer_grabbed(); }));
    fWindow->TakeMotion();
    fProbe->device_motion(-400, 0);
    BPoint last, seen;
    EXPECT_TRUE(MotionReported(BPoint(-400, 0), &last, &seen)) << "told of " << seen.x << ", " << seen.y;
    ASSERT_NO_FATAL_FAILURE(Focus(fOther));
    EXPECT_TRUE(WaitFor([&] { return !fWindow->IsPointerLocked() && !fProbe->pointer_grabbed(); }));
  }
  // Unlocked for good: focused again, the host leaves the pointer free.
  fWindow->UnlockPointer();
  ASSERT_NO_FATAL_FAILURE(Focus(fHost));
  EXPECT_FALSE(fWindow->IsPointerLocked());
  EXPECT_FALSE(fProbe->pointer_grabbed());
}

// A window locks the pointer as it opens, before the host has given it the focus: the
// host holds the pointer from the moment it does.
TEST_F(HostPointer, ALockAskedForAsTheWindowOpensTakesHoldOnceTheHostFocusesIt) {
  START_DESKTOP(true);
  fWindow = new LookWindow(BRect(200, 150, 499, 349), "Mouse look");
  fWindows = {fWindow};
  fWindow->Show();
  ASSERT_EQ(fWindow->LockPointer(), B_OK);
  fHost = fProbe->wait_for_window("Mouse look", kWait);
  ASSERT_NE(fHost, 0u);
  Tool({"wmctrl", "-i", "-a", Id(fHost)});
  EXPECT_TRUE(WaitFor([&] { return fProbe->pointer_grabbed(); })) << "the host does not hold the pointer";
  EXPECT_TRUE(fWindow->IsPointerLocked());
}

// The ways a locked window stops having the keys in the host, and is given them back.
enum class Away { TheHostIconifies, TheProgramMinimizes, TheProgramHides, Closed };

struct LockEnding {
  const char* name;
  Away away;
  bool resume;
};

std::ostream& operator<<(std::ostream& os, const LockEnding& c) { return os << c.name; }

class HostPointerLockEnds : public HostPointer, public testing::WithParamInterface<LockEnding> {};

// The lock ends with the window's keys: the host lets the pointer go where it was held
// and shows the cursor; given the keys back, the host holds the pointer again only if
// the client asked for that.
TEST_P(HostPointerLockEnds, WhenTheWindowGoesAndComesBackOnlyIfAsked) {
  const LockEnding& c = GetParam();
  OPEN_OR_SKIP();
  ASSERT_NO_FATAL_FAILURE(PointAt(100, 80));
  const Area area = Where(fHost);
  ASSERT_EQ(fWindow->LockPointer(c.resume), B_OK);
  ASSERT_TRUE(WaitFor([&] { return fProbe->pointer_grabbed() && fProbe->cursor_invisible(); }))
      << "the host does not hold the pointer hidden: " << HostPointerState();

  switch (c.away) {
    case Away::TheHostIconifies: Tool({"xdotool", "windowminimize", Id(fHost)}); break;
    case Away::TheProgramMinimizes: fWindow->Minimize(true); break;
    case Away::TheProgramHides: fWindow->Hide(); break;
    case Away::Closed:
      if (fWindow->Lock()) fWindow->Quit();
      fWindows.clear();
      fWindow = nullptr;
      break;
  }
  EXPECT_TRUE(WaitFor([&] { return !fProbe->pointer_grabbed(); })) << "the host still holds the pointer";
  EXPECT_TRUE(WaitFor([&] { return !fProbe->cursor_invisible(); })) << "the cursor is still hidden";
  auto pointer_at = [&](int32 x, int32 y) {
    return WaitFor([&] {
      int px = 0, py = 0;
      fProbe->pointer_position(&px, &py);
      return px == area.left + x && py == area.top + y;
    });
  };
  // (The mouse is not moved during the lock: the test extension's motion passes the
  // host's barriers, so where it leaves the host's pointer tells nothing.)
  EXPECT_TRUE(pointer_at(100, 80)) << "not let go where the lock held it";
  if (c.away == Away::Closed) return;
  EXPECT_TRUE(WaitFor([&] { return !fWindow->IsPointerLocked(); }));

  switch (c.away) {
    case Away::TheHostIconifies: break;
    case Away::TheProgramMinimizes: fWindow->Minimize(false); break;
    case Away::TheProgramHides:
      fWindow->Show();
      fHost = fProbe->wait_for_window("Mouse look", kWait);
      ASSERT_NE(fHost, 0u);
      break;
    case Away::Closed: break;
  }
  ASSERT_NO_FATAL_FAILURE(Focus(fHost));
  BPoint last, seen;
  fWindow->TakeMotion();
  if (c.resume) {
    EXPECT_TRUE(WaitFor([&] {
      return fWindow->IsPointerLocked() && fProbe->pointer_grabbed() && fProbe->cursor_invisible();
    })) << "the lock did not resume: " << HostPointerState();
    fProbe->device_motion(-400, 0);
    EXPECT_TRUE(MotionReported(BPoint(-400, 0), &last, &seen)) << "told of " << seen.x << ", " << seen.y;
  } else {
    EXPECT_FALSE(fWindow->IsPointerLocked());
    // The pointer is free: the mouse's motion moves it over the window, away from where
    // the lock held it. (The mouse moves until the window is told so: a motion while the
    // host maps the window again may come to it as its entering alone, which SDL drops
    // when the entering already put the pointer there.)
    EXPECT_TRUE(WaitFor([&] {
      fProbe->device_motion(1, 0);
      fWindow->TakeMotion(&last);
      return last.x > 100;
    })) << "the window is told of no position but " << last.x << ", " << last.y;
    EXPECT_FALSE(fProbe->pointer_grabbed());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, HostPointerLockEnds,
    testing::Values(LockEnding{"TheHostIconifiesIt", Away::TheHostIconifies, false},
                    LockEnding{"TheHostIconifiesItAndTheLockResumes", Away::TheHostIconifies, true},
                    LockEnding{"TheProgramMinimizesIt", Away::TheProgramMinimizes, false},
                    LockEnding{"TheProgramMinimizesItAndTheLockResumes", Away::TheProgramMinimizes, true},
                    LockEnding{"TheProgramHidesIt", Away::TheProgramHides, false},
                    LockEnding{"TheProgramHidesItAndTheLockResumes", Away::TheProgramHides, true},
                    LockEnding{"Closed", Away::Closed, false}),
    [](const testing::TestParamInfo<LockEnding>& info) { return std::string(info.param.name); });

struct Warping {
  const char* name;
  const char* scale;   // FRAMEKIT_SCALE
  int32 factor;
};

std::ostream& operator<<(std::ostream& os, const Warping& c) { return os << c.name; }

class HostPointerWarp : public HostPointer, public testing::WithParamInterface<Warping> {};

// A warp puts the host's pointer on the middle of the content pixel's square, and the
// window is told of it without motion; a warp while locked moves where it is held,
// where the host lets it go.
TEST_P(HostPointerWarp, PutsTheHostsPointerOnTheContentPixel) {
  const Warping& c = GetParam();
  setenv("FRAMEKIT_SCALE", c.scale, 1);
  fFactor = c.factor;
  OPEN_OR_SKIP();
  ASSERT_TRUE(WaitFor([&] { Area a = Where(fHost); return a.right - a.left + 1 == 300 * c.factor; }));
  ASSERT_NO_FATAL_FAILURE(PointAt(10, 10));
  fWindow->TakeMotion();
  ASSERT_EQ(fWindow->WarpPointer(BPoint(123, 77)), B_OK);
  BPoint at(123 * c.factor + c.factor / 2, 77 * c.factor + c.factor / 2);
  EXPECT_TRUE(WaitFor([&] { return HostPointerAt() == at; }))
      << "the host's pointer is at " << HostPointerAt().x << ", " << HostPointerAt().y;
  BPoint last, motion(0, 0);
  EXPECT_TRUE(WaitFor([&] {
    motion += fWindow->TakeMotion(&last);
    return last == BPoint(123, 77);
  })) << "the window was not told of the warp";
  EXPECT_EQ(motion, BPoint(0, 0)) << "a warp reported as motion";

  ASSERT_EQ(fWindow->LockPointer(), B_OK);
  ASSERT_TRUE(WaitFor([&] { return fProbe->pointer_grabbed(); }));
  ASSERT_EQ(fWindow->WarpPointer(BPoint(20, 30)), B_OK);
  fWindow->UnlockPointer();
  BPoint held(20 * c.factor + c.factor / 2, 30 * c.factor + c.factor / 2);
  EXPECT_TRUE(WaitFor([&] { return !fProbe->pointer_grabbed() && HostPointerAt() == held; }))
      << "the host's pointer is at " << HostPointerAt().x << ", " << HostPointerAt().y;
}

INSTANTIATE_TEST_SUITE_P(Scales, HostPointerWarp,
                         testing::Values(Warping{"unscaled", "1", 1}, Warping{"scale_2", "2", 2}),
                         [](const testing::TestParamInfo<Warping>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HostPointer, AHiddenCursorIsHiddenOverTheWindowAlone) {
  OPEN_OR_SKIP();
  ASSERT_NO_FATAL_FAILURE(PointAt(150, 100));
  EXPECT_FALSE(fProbe->cursor_invisible());
  fWindow->SetCursorHidden(true);
  EXPECT_TRUE(WaitFor([&] { return fProbe->cursor_invisible(); })) << "shown over the window";
  // Over another window, another program's or this one's, it shows; back over the
  // window it is hidden again.
  auto* second = new ProbeWindow(BRect(200, 500, 399, 599), "Second window");
  fWindows.push_back(second);
  second->Show();
  Window second_host = fProbe->wait_for_window("Second window", kWait);
  ASSERT_NE(second_host, 0u);
  for (Window other : {fOther, second_host}) {
    SCOPED_TRACE(other == fOther ? "another program's window" : "another of the program's");
    Area a = Where(other);
    fProbe->warp_pointer(0, a.left + 20, a.top + 20);
    EXPECT_TRUE(WaitFor([&] { return !fProbe->cursor_invisible(); })) << "hidden over another window";
    ASSERT_NO_FATAL_FAILURE(PointAt(150, 100));
    EXPECT_TRUE(WaitFor([&] { return fProbe->cursor_invisible(); }));
  }
  fWindow->SetCursorHidden(false);
  EXPECT_TRUE(WaitFor([&] { return !fProbe->cursor_invisible(); })) << "still hidden";
}
