// BWindowScreen: ScreenConnected around show, workspace switches and hide; the frame
// buffer's limits; the display area; the palette; the retrace clock.
#include <gtest/gtest.h>

#include <DirectWindow.h>
#include <DisplayControl.h>
#include <Screen.h>
#include <WindowScreen.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

#include "../server/display_test_util.h"
#include "framework_fixture.h"
#include "test_support.h"

using display_test::Capture;
using display_test::describe;
using display_test::EventLog;
using framework_fixture::quit_window;
using framework_fixture::RunningApplication;

namespace {

struct ScreenEvent {
  bool connected;
  bool on_window_thread;
  display_control::Mode mode;   // the displayed mode inside the hook
};

EventLog<ScreenEvent>* g_screen_log_after_quit = nullptr;

class RecordingScreen : public BWindowScreen {
public:
  RecordingScreen(uint32 space, status_t* error) : BWindowScreen("Screen", space, error) {}
  void ScreenConnected(bool connected) override {
    ScreenEvent event{connected, find_thread(NULL) == Thread(), display_control::current_mode()};
    log.Add(event);
    if (g_screen_log_after_quit) g_screen_log_after_quit->Add(event);
    if (connected && on_connect) on_connect();
  }
  EventLog<ScreenEvent> log;
  std::function<void()> on_connect;
};

class CountingDirectWindow : public BDirectWindow {
public:
  explicit CountingDirectWindow(BRect frame)
      : BDirectWindow(frame, "Direct", B_TITLED_WINDOW, B_NOT_RESIZABLE) {}
  void DirectConnected(direct_buffer_info* info) override {
    states.Add(info->buffer_state & B_DIRECT_MODE_MASK);
  }
  EventLog<uint32> states;
};

}  // namespace

TEST(WindowScreen, ConstructionAcceptsExactlyOneKnownModeBit) {
  struct Row {
    uint32 space;
    status_t expected;
  };
  const Row rows[] = {
      {B_8_BIT_640x480, B_OK},      {B_32_BIT_1600x1200, B_OK}, {B_15_BIT_1152x900, B_OK},
      {B_16_BIT_1024x768, B_OK},    {0, B_BAD_VALUE},           {0x3, B_BAD_VALUE},
      {0x01000000, B_BAD_VALUE},    {B_8_BIT_640x480 | B_32_BIT_640x480, B_BAD_VALUE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.space);
    status_t error = 12345;
    RecordingScreen* screen = new RecordingScreen(row.space, &error);
    EXPECT_EQ(error, row.expected);
    quit_window(screen);
  }
  // The long form stores the whole value: no stale upper half survives.
  long status = static_cast<long>(0x7fffffff00000000LL);
  BWindowScreen* screen = new BWindowScreen("Long", B_8_BIT_640x480, &status);
  EXPECT_EQ(status, 0L);
  quit_window(screen);
  status = 0;
  screen = new BWindowScreen("Long", 0x3, &status);
  EXPECT_EQ(status, long(B_BAD_VALUE));
  quit_window(screen);
}

TEST(WindowScreen, ScreenConnectedAroundShowWorkspaceSwitchAndHide) {
  RunningApplication app;
  CountingDirectWindow* direct = new CountingDirectWindow(BRect(10, 10, 109, 109));
  direct->Show();
  ASSERT_EQ(direct->states.Count(), 1u);

  status_t error;
  RecordingScreen* screen = new RecordingScreen(B_8_BIT_640x480, &error);
  ASSERT_EQ(error, B_OK);
  screen->Show();
  ASSERT_EQ(screen->log.Count(), 1u);
  ScreenEvent shown = screen->log.Events()[0];
  EXPECT_TRUE(shown.connected);
  EXPECT_FALSE(shown.on_window_thread);
  EXPECT_EQ(shown.mode.width, 640);
  EXPECT_EQ(shown.mode.height, 480);
  EXPECT_EQ(shown.mode.space, B_CMAP8);
  // The direct window lost the screen before the screen window got it.
  ASSERT_EQ(direct->states.Count(), 2u);
  EXPECT_EQ(direct->states.Events()[1], uint32(B_DIRECT_STOP));
  EXPECT_TRUE(display_control::visible_region(direct).empty());
  BScreen bscreen(screen);
  EXPECT_EQ(bscreen.Frame(), BRect(0, 0, 639, 479));
  EXPECT_EQ(bscreen.ColorSpace(), B_CMAP8);

  // Switching away gives the desktop back in its mode; switching back reconnects.
  ASSERT_EQ(display_control::switch_workspace(1), B_OK);
  ASSERT_EQ(screen->log.Count(), 2u);
  EXPECT_FALSE(screen->log.Events()[1].connected);
  EXPECT_EQ(display_control::current_mode().width, 1024);
  EXPECT_EQ(display_control::current_mode().space, B_RGB32);
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  ASSERT_EQ(screen->log.Count(), 3u);
  EXPECT_TRUE(screen->log.Events()[2].connected);
  EXPECT_EQ(screen->log.Events()[2].mode.width, 640);

  // Hiding gives the desktop back, redrawn, and the direct window starts again.
  screen->Hide();
  ASSERT_EQ(screen->log.Count(), 4u);
  EXPECT_FALSE(screen->log.Events()[3].connected);
  EXPECT_EQ(display_control::current_mode().width, 1024);
  EXPECT_EQ(direct->states.Events().back(), uint32(B_DIRECT_START));
  Capture desktop = Capture::Take();
  EXPECT_TRUE(display_test::same_rgb(desktop.at(700, 700), ui_color(B_DESKTOP_COLOR)))
      << describe(desktop.at(700, 700));

  // Quitting a connected screen disconnects it first.
  screen->Show();
  ASSERT_EQ(screen->log.Count(), 5u);
  EventLog<ScreenEvent> after;
  g_screen_log_after_quit = &after;
  quit_window(screen);
  g_screen_log_after_quit = nullptr;
  ASSERT_EQ(after.Count(), 1u);
  EXPECT_FALSE(after.Events()[0].connected);
  EXPECT_EQ(display_control::current_mode().width, 1024);
  quit_window(direct);
}

namespace {

// Runs `body` on a connected 640 x 480 screen of the given space, inside the hook.
void with_connected_screen(uint32 space, const std::function<void(BWindowScreen*)>& body) {
  status_t error;
  RecordingScreen* screen = new RecordingScreen(space, &error);
  ASSERT_EQ(error, B_OK);
  screen->on_connect = [&] { body(screen); };
  screen->Show();
  ASSERT_GE(screen->log.Count(), 1u);
  quit_window(screen);
}

}  // namespace

TEST(WindowScreen, SetFrameBufferRefusesWhatDoesNotFit) {
  display_control::set_video_memory_size(8u << 20);   // before the first window
  EXPECT_EQ(display_control::video_memory_size(), size_t(8u << 20));
  struct Row {
    int32 width;
    int32 height;
    status_t expected;
  };
  // 640 x 480 at 32 bits: 1228800 bytes a page; 8 MiB hold 6 pages (and a bit).
  const Row rows[] = {
      {640, 480, B_OK},
      {640, 480 * 6, B_OK},
      {640, 480 * 7, B_NO_MEMORY},
      {1024, 2048, B_OK},               // exactly 8 MiB
      {1024, 2049, B_NO_MEMORY},
      {639, 480, B_BAD_VALUE},          // below the mode
      {640, 479, B_BAD_VALUE},
      {-640, 480, B_BAD_VALUE},
      {640, -480, B_BAD_VALUE},
      {INT32_MAX, INT32_MAX, B_BAD_VALUE},   // the product would overflow 32 bits
      {0x40000000, 480, B_BAD_VALUE},
      {8192, 480, B_BAD_VALUE},         // a stride the card info cannot describe
  };
  with_connected_screen(B_32_BIT_640x480, [&](BWindowScreen* screen) {
    EXPECT_TRUE(screen->CanControlFrameBuffer());
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
      status_t result = screen->SetFrameBuffer(row.width, row.height);
      if (row.expected == B_OK) {
        EXPECT_EQ(result, B_OK);
        graphics_card_info* info = screen->CardInfo();
        EXPECT_EQ(info->width, row.width);
        EXPECT_EQ(info->height, row.height);
        EXPECT_EQ(info->bytes_per_row, row.width * 4);
        EXPECT_EQ(info->bits_per_pixel, 32);
        EXPECT_EQ(info->frame_buffer, display_control::video_memory());
      } else {
        EXPECT_NE(result, B_OK);
        if (row.expected == B_NO_MEMORY) {
          EXPECT_EQ(result, B_NO_MEMORY);
        }
      }
    }
  });
}

// The card info describes the frame buffer in 16-bit fields: a frame buffer taller than
// they can say is refused even where video memory would hold it, so that its user never
// clears or addresses it with a truncated height.
TEST(WindowScreen, SetFrameBufferRefusesWhatTheCardInfoCannotDescribe) {
  ASSERT_EQ(display_control::set_video_memory_size(32u << 20), B_OK);
  with_connected_screen(B_8_BIT_640x480, [&](BWindowScreen* screen) {
    EXPECT_EQ(screen->SetFrameBuffer(640, 40000), B_BAD_VALUE);
    ASSERT_EQ(screen->SetFrameBuffer(640, 32767), B_OK);
    graphics_card_info* info = screen->CardInfo();
    EXPECT_EQ(info->height, 32767);
    EXPECT_EQ(info->bytes_per_row, 640);
    EXPECT_EQ(info->bits_per_pixel, 8);
    EXPECT_EQ(screen->MoveDisplayArea(0, 32767 - 480), B_OK);
    EXPECT_NE(screen->MoveDisplayArea(0, 32767 - 479), B_OK);
  });
}

// 15-bit modes store 16 bits a pixel, and say so, so that bits / 8 gives the bytes.
TEST(WindowScreen, FifteenBitModesReportTheirSixteenStorageBits) {
  with_connected_screen(B_15_BIT_640x480, [&](BWindowScreen* screen) {
    graphics_card_info* info = screen->CardInfo();
    EXPECT_EQ(info->bits_per_pixel, 16);
    EXPECT_EQ(info->bytes_per_row, 640 * 2);
  });
}

TEST(WindowScreen, FrameBufferControlCanBeSwitchedOff) {
  display_control::set_frame_buffer_control(false);
  with_connected_screen(B_8_BIT_640x480, [&](BWindowScreen* screen) {
    EXPECT_FALSE(screen->CanControlFrameBuffer());
    EXPECT_NE(screen->SetFrameBuffer(640, 960), B_OK);
    EXPECT_NE(screen->MoveDisplayArea(0, 0), B_OK);
  });
  display_control::set_frame_buffer_control(true);
}

// Two pages of different colours; moving the display area shows the second.
TEST(WindowScreen, MoveDisplayAreaChangesWhatTheScreenShows) {
  struct Row {
    uint32 space;
    int32 bytes_per_pixel;
  };
  const Row rows[] = {{B_8_BIT_640x480, 1}, {B_15_BIT_640x480, 2}, {B_16_BIT_640x480, 2},
                      {B_32_BIT_640x480, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.space);
    with_connected_screen(row.space, [&](BWindowScreen* screen) {
      ASSERT_EQ(screen->SetFrameBuffer(640, 960), B_OK);
      graphics_card_info* info = screen->CardInfo();
      ASSERT_EQ(info->bytes_per_row, 640 * row.bytes_per_pixel);
      uint8* fb = static_cast<uint8*>(info->frame_buffer);
      // Page 0 black; page 1 white (all bits set is white in every depth but 8-bit,
      // where index 0x3f... use the palette: index 215 is white in the system cube).
      std::memset(fb, 0, size_t(info->bytes_per_row) * 480);
      if (row.bytes_per_pixel == 1) {
        std::memset(fb + size_t(info->bytes_per_row) * 480, 215, size_t(info->bytes_per_row) * 480);
      } else {
        std::memset(fb + size_t(info->bytes_per_row) * 480, 0xff, size_t(info->bytes_per_row) * 480);
      }
      Capture first = Capture::Take();
      ASSERT_EQ(first.width, 640);
      ASSERT_EQ(first.height, 480);
      EXPECT_TRUE(display_test::same_rgb(first.at(320, 240), rgb_color{0, 0, 0, 255}));
      ASSERT_EQ(screen->MoveDisplayArea(0, 480), B_OK);
      EXPECT_EQ(display_control::display_area_y(), 480);
      Capture second = Capture::Take();
      EXPECT_TRUE(display_test::same_rgb(second.at(320, 240), rgb_color{255, 255, 255, 255}, 8))
          << describe(second.at(320, 240));
      // Outside the frame buffer: refused, and the screen stays where it was.
      EXPECT_NE(screen->MoveDisplayArea(0, 481), B_OK);
      EXPECT_NE(screen->MoveDisplayArea(1, 0), B_OK);
      EXPECT_NE(screen->MoveDisplayArea(-1, 0), B_OK);
      EXPECT_EQ(display_control::display_area_y(), 480);
      test_support::TempDir dir;
      EXPECT_EQ(display_control::screenshot((dir.path() / "page.png").c_str()), B_OK);
    });
  }
}

TEST(WindowScreen, SetColorListChangesTheEightBitScreensColours) {
  with_connected_screen(B_8_BIT_640x480, [&](BWindowScreen* screen) {
    rgb_color colors[2] = {{10, 20, 30, 255}, {200, 100, 50, 255}};
    screen->SetColorList(colors, 1, 2);
    EXPECT_EQ(screen->ColorList()[2], colors[1]);
    uint8* fb = static_cast<uint8*>(screen->CardInfo()->frame_buffer);
    fb[0] = 1;
    fb[1] = 2;
    Capture capture = Capture::Take();
    EXPECT_TRUE(display_test::same_rgb(capture.at(0, 0), colors[0]));
    EXPECT_TRUE(display_test::same_rgb(capture.at(1, 0), colors[1]));
  });
  // The desktop gets the system palette back.
  BScreen screen;
  EXPECT_EQ(screen.ColorForIndex(1), fk::gfx::default_palette().ColorAt(1));
}

TEST(Retrace, WaitForRetracePacesAtTheClocksPeriod) {
  display_control::set_retrace_rate(100.0);   // 10 ms
  BScreen screen;
  ASSERT_EQ(screen.WaitForRetrace(), B_OK);    // align with a tick
  constexpr int kWaits = 10;
  bigtime_t start = system_time();
  for (int i = 0; i < kWaits; ++i) ASSERT_EQ(screen.WaitForRetrace(), B_OK);
  bigtime_t elapsed = system_time() - start;
  // Each wait ends at a later tick than the one before: at least the period apart.
  EXPECT_GE(elapsed, (kWaits - 1) * 10000);
  EXPECT_LT(elapsed, kWaits * 10000 + 2000000);   // generous for a loaded machine
  display_control::set_retrace_rate(60.0);
}

// Rates the clock cannot keep are refused, and it keeps the rate it had.
TEST(Retrace, UnsupportedRatesAreRefusedAndTheClockKeepsItsRate) {
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double hertz;
    status_t result;
    bigtime_t period;   // afterwards
  } rows[] = {
      {100.0, B_OK, 10000},
      {1000.5, B_BAD_VALUE, 10000},
      {2000.0, B_BAD_VALUE, 10000},
      {1e12, B_BAD_VALUE, 10000},
      {infinity, B_BAD_VALUE, 10000},
      {std::numeric_limits<double>::quiet_NaN(), B_BAD_VALUE, 10000},
      {0.0, B_BAD_VALUE, 10000},
      {-60.0, B_BAD_VALUE, 10000},
      {0.5, B_BAD_VALUE, 10000},
      {1000.0, B_OK, 1000},
      {1.0, B_OK, 1000000},
      {60.0, B_OK, 16667},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.hertz << " Hz");
    EXPECT_EQ(display_control::set_retrace_rate(row.hertz), row.result);
    EXPECT_EQ(display_control::retrace_period(), row.period);
  }
}

TEST(Retrace, WaitForRetraceFailsAtOnceWhenTurnedOff) {
  display_control::set_retrace_rate(1.0);   // a wait would take up to a second
  display_control::set_retrace_enabled(false);
  BScreen screen;
  bigtime_t start = system_time();
  EXPECT_NE(screen.WaitForRetrace(), B_OK);
  EXPECT_LT(system_time() - start, 500000);
  display_control::set_retrace_enabled(true);
  EXPECT_EQ(screen.WaitForRetrace(2000000), B_OK);
  display_control::set_retrace_rate(60.0);
}

// A desktop mode set while the screen is taken applies when the desktop comes back; a
// full-screen direct window then covers the new mode and starts with it.
TEST(WindowScreen, ADesktopModeSetMeanwhileAppliesWhenTheScreenIsGivenBack) {
  CountingDirectWindow* direct = new CountingDirectWindow(BRect(10, 10, 109, 109));
  ASSERT_EQ(direct->SetFullScreen(true), B_OK);
  direct->Show();
  status_t error;
  RecordingScreen* screen = new RecordingScreen(B_32_BIT_640x480, &error);
  ASSERT_EQ(error, B_OK);
  screen->Show();
  ASSERT_EQ(display_control::set_mode(800, 600, B_RGB16), B_OK);
  EXPECT_EQ(display_control::current_mode().width, 640);   // the screen keeps its mode
  screen->Hide();
  display_control::Mode mode = display_control::current_mode();
  EXPECT_EQ(mode.width, 800);
  EXPECT_EQ(mode.space, B_RGB16);
  EXPECT_EQ(direct->Frame(), BRect(0, 0, 799, 599));
  EXPECT_EQ(direct->states.Events().back(), uint32(B_DIRECT_START));
  std::vector<clipping_rect> visible = display_control::visible_region(direct);
  EXPECT_EQ(display_test::region_of(visible),
            display_test::region_of({clipping_rect{0, 0, 799, 599}}));
  quit_window(screen);
  quit_window(direct);
  ASSERT_EQ(display_control::set_mode(1024, 768, B_RGB32), B_OK);
}
