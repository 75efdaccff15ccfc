// BDirectWindow: the sequence and content of DirectConnected calls, and the server
// waiting for a slow hook before it puts anything where the window was.
#include <gtest/gtest.h>

#include <DirectWindow.h>
#include <DisplayControl.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "../server/display_test_util.h"
#include "framework_fixture.h"
#include "test_support.h"

using display_test::Capture;
using display_test::describe;
using display_test::EventLog;
using display_test::FillView;
using display_test::region_of;
using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using framework_fixture::WindowDrain;
using test_support::wait_until;

namespace {

struct Connection {
  uint32 state;
  void* bits;
  int32 bytes_per_row;
  uint32 bits_per_pixel;
  color_space pixel_format;
  clipping_rect window_bounds;
  clipping_rect clip_bounds;
  std::vector<clipping_rect> clips;
  bool on_window_thread;
};

EventLog<Connection>* g_stopped_log = nullptr;

class RecordingDirectWindow : public BDirectWindow {
public:
  RecordingDirectWindow(BRect frame, const char* title = "Direct")
      : BDirectWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE) {
    BView* content = new BView(Bounds(), NULL, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    content->SetViewColor(B_TRANSPARENT_COLOR);
    AddChild(content);
  }
  void DirectConnected(direct_buffer_info* info) override {
    Connection c{info->buffer_state, info->bits, info->bytes_per_row, info->bits_per_pixel,
                 info->pixel_format, info->window_bounds, info->clip_bounds,
                 std::vector<clipping_rect>(info->clip_list, info->clip_list + info->clip_list_count),
                 find_thread(NULL) == Thread()};
    log.Add(c);
    if (g_stopped_log) g_stopped_log->Add(c);
    if (on_connect) on_connect(info);
  }
  EventLog<Connection> log;
  std::function<void(direct_buffer_info*)> on_connect;
};

uint32 mode_of(const Connection& c) { return c.state & B_DIRECT_MODE_MASK; }

std::vector<clipping_rect> rects(std::initializer_list<clipping_rect> list) { return list; }

// Fills the visible rectangles of a direct window with one 32-bit colour, as a direct
// client would.
void fill_direct(direct_buffer_info* info, uint32 pixel) {
  for (uint32 i = 0; i < info->clip_list_count; ++i) {
    const clipping_rect& r = info->clip_list[i];
    for (int32 y = r.top; y <= r.bottom; ++y) {
      uint32* row = reinterpret_cast<uint32*>(static_cast<uint8*>(info->bits) +
                                              int64(y) * info->bytes_per_row);
      for (int32 x = r.left; x <= r.right; ++x) row[x] = pixel;
    }
  }
}

}  // namespace

TEST(DirectConnected, SequenceAndContentThroughTheWindowsLife) {
  RunningApplication app;
  auto* direct = new RecordingDirectWindow(BRect(100, 100, 419, 339));
  EXPECT_EQ(direct->log.Count(), 0u);  // nothing before it is shown

  // Show: START with the whole content area and the screen's description.
  direct->Show();
  ASSERT_EQ(direct->log.Count(), 1u);  // the hook has returned when Show() does
  Connection start = direct->log.Events()[0];
  EXPECT_EQ(start.state, uint32(B_DIRECT_START));
  EXPECT_FALSE(start.on_window_thread);
  EXPECT_EQ(start.bits, display_control::video_memory());
  EXPECT_EQ(start.bytes_per_row, 1024 * 4);
  EXPECT_EQ(start.bits_per_pixel, 32u);
  EXPECT_EQ(start.pixel_format, B_RGB32);
  EXPECT_EQ(region_of({start.window_bounds}), region_of(rects({{100, 100, 419, 339}})));
  EXPECT_EQ(region_of(start.clips), region_of(rects({{100, 100, 419, 339}})));
  EXPECT_EQ(region_of({start.clip_bounds}), region_of(rects({{100, 100, 419, 339}})));

  // Another window over its corner: MODIFY with the smaller clip list.
  BWindow* other = new BWindow(BRect(300, 250, 499, 449), "Other", B_BORDERED_WINDOW, 0);
  other->Show();
  ASSERT_EQ(direct->log.Count(), 2u);
  Connection overlap = direct->log.Events()[1];
  EXPECT_EQ(mode_of(overlap), uint32(B_DIRECT_MODIFY));
  EXPECT_TRUE(overlap.state & B_CLIPPING_MODIFIED);
  EXPECT_FALSE(overlap.state & B_BUFFER_MOVED);
  // Every notification carries the window's place, moved or not.
  EXPECT_EQ(region_of({overlap.window_bounds}), region_of(rects({{100, 100, 419, 339}})));
  EXPECT_EQ(region_of(overlap.clips),
            region_of(rects({{100, 100, 419, 248}, {100, 249, 298, 339}})))
      << describe(overlap.clips);

  // Moving it: MODIFY with the buffer moved and the clip list of the new place.
  ASSERT_EQ(display_control::move(direct, 0, 400), B_OK);
  ASSERT_EQ(direct->log.Count(), 3u);
  Connection moved = direct->log.Events()[2];
  EXPECT_EQ(mode_of(moved), uint32(B_DIRECT_MODIFY));
  EXPECT_TRUE(moved.state & B_BUFFER_MOVED);
  EXPECT_TRUE(moved.state & B_CLIPPING_MODIFIED);
  EXPECT_EQ(region_of({moved.window_bounds}), region_of(rects({{0, 400, 319, 639}})));
  EXPECT_EQ(region_of(moved.clips),
            region_of(rects({{0, 400, 298, 450}, {0, 451, 319, 639}})))
      << describe(moved.clips);

  // Minimize: STOP; restore: START again.
  ASSERT_EQ(display_control::minimize(direct), B_OK);
  ASSERT_EQ(direct->log.Count(), 4u);
  EXPECT_EQ(mode_of(direct->log.Events()[3]), uint32(B_DIRECT_STOP));
  ASSERT_EQ(display_control::restore(direct), B_OK);   // restored windows come to the front
  ASSERT_EQ(direct->log.Count(), 5u);
  Connection restored = direct->log.Events()[4];
  EXPECT_EQ(mode_of(restored), uint32(B_DIRECT_START));
  EXPECT_EQ(region_of(restored.clips), region_of(rects({{0, 400, 319, 639}})));
  EXPECT_EQ(region_of({restored.window_bounds}), region_of(rects({{0, 400, 319, 639}})));

  // Hide: STOP; show again: START.
  direct->Hide();
  ASSERT_EQ(direct->log.Count(), 6u);
  EXPECT_EQ(mode_of(direct->log.Events()[5]), uint32(B_DIRECT_STOP));
  direct->Show();
  ASSERT_EQ(direct->log.Count(), 7u);
  EXPECT_EQ(mode_of(direct->log.Events()[6]), uint32(B_DIRECT_START));

  // A mode change: STOP, then START with the new mode.
  ASSERT_EQ(display_control::set_mode(800, 600, B_RGB16), B_OK);
  ASSERT_EQ(direct->log.Count(), 9u);
  EXPECT_EQ(mode_of(direct->log.Events()[7]), uint32(B_DIRECT_STOP));
  Connection remode = direct->log.Events()[8];
  EXPECT_EQ(mode_of(remode), uint32(B_DIRECT_START));
  EXPECT_EQ(remode.bits_per_pixel, 16u);
  EXPECT_EQ(remode.bytes_per_row, 800 * 2);
  EXPECT_EQ(remode.pixel_format, B_RGB16);
  EXPECT_EQ(region_of(remode.clips), region_of(rects({{0, 400, 319, 599}})));

  // Quit: STOP before the window is gone.
  EventLog<Connection> after_quit;
  g_stopped_log = &after_quit;
  quit_window(direct);
  g_stopped_log = nullptr;
  ASSERT_EQ(after_quit.Count(), 1u);
  EXPECT_EQ(mode_of(after_quit.Events()[0]), uint32(B_DIRECT_STOP));
  EXPECT_FALSE(after_quit.Events()[0].on_window_thread);
  quit_window(other);
  ASSERT_EQ(display_control::set_mode(1024, 768, B_RGB32), B_OK);
}

// Each change of a direct window's place or size alone on the screen is told with the
// flags of what changed, in one coordinate or dimension or both; a change to what it
// is already is not told. Wholly off the screen its clip stays empty as it moves.
TEST(DirectConnected, EachChangeOfPlaceOrSizeIsToldWithTheFlagsOfWhatChanged) {
  RunningApplication app;
  auto* direct = new RecordingDirectWindow(BRect(100, 100, 419, 339));
  direct->Show();
  ASSERT_EQ(direct->log.Count(), 1u);
  const uint32 kModify = B_DIRECT_MODIFY;
  const uint32 kMoved = B_BUFFER_MOVED | B_CLIPPING_MODIFIED;
  const uint32 kResized = B_BUFFER_RESIZED | B_CLIPPING_MODIFIED;
  const struct {
    const char* name;
    std::function<void()> change;
    uint32 state;              // 0: nothing told
    clipping_rect bounds;
    std::vector<clipping_rect> clips;
  } rows[] = {
      {"moved in x only", [&] { display_control::move(direct, 200, 100); }, kModify | kMoved,
       {200, 100, 519, 339}, {{200, 100, 519, 339}}},
      {"moved in y only", [&] { display_control::move(direct, 200, 150); }, kModify | kMoved,
       {200, 150, 519, 389}, {{200, 150, 519, 389}}},
      {"moved in both", [&] { display_control::move(direct, 150, 120); }, kModify | kMoved,
       {150, 120, 469, 359}, {{150, 120, 469, 359}}},
      {"moved to where it is", [&] { display_control::move(direct, 150, 120); }, 0, {}, {}},
      {"resized in width only", [&] { direct->ResizeTo(399, 239); }, kModify | kResized,
       {150, 120, 549, 359}, {{150, 120, 549, 359}}},
      {"resized in height only", [&] { direct->ResizeTo(399, 299); }, kModify | kResized,
       {150, 120, 549, 419}, {{150, 120, 549, 419}}},
      {"resized in both", [&] { direct->ResizeTo(299, 199); }, kModify | kResized,
       {150, 120, 449, 319}, {{150, 120, 449, 319}}},
      {"resized to its size", [&] { direct->ResizeTo(299, 199); }, 0, {}, {}},
      {"moved wholly off the screen", [&] { display_control::move(direct, -1000, 100); },
       kModify | kMoved, {-1000, 100, -701, 299}, {}},
      {"moved while wholly off the screen", [&] { display_control::move(direct, -1000, 150); },
       kModify | B_BUFFER_MOVED, {-1000, 150, -701, 349}, {}},
      {"resized while wholly off the screen", [&] { direct->ResizeTo(199, 199); },
       kModify | B_BUFFER_RESIZED, {-1000, 150, -801, 349}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = direct->log.Count();
    row.change();
    const std::vector<Connection> told = direct->log.Events();
    ASSERT_EQ(told.size(), before + (row.state != 0 ? 1 : 0));
    if (row.state == 0) continue;
    const Connection& c = told.back();
    EXPECT_EQ(c.state, row.state);
    EXPECT_EQ(region_of({c.window_bounds}), region_of({row.bounds}))
        << describe(std::vector<clipping_rect>{c.window_bounds});
    EXPECT_EQ(region_of(c.clips), region_of(row.clips)) << describe(c.clips);
  }
  quit_window(direct);
}

TEST(DirectConnected, WindowsThatNeverShowOrAreQuitUnshownAreNeverConnected) {
  EventLog<Connection> stops;
  g_stopped_log = &stops;
  auto* direct = new RecordingDirectWindow(BRect(10, 10, 109, 109));
  quit_window(direct);
  g_stopped_log = nullptr;
  EXPECT_EQ(stops.Count(), 0u);
}

// The hook blocks; meanwhile the screen still shows the direct window's pixels where the
// window that moves over it will go. Only after the hook returns does that window appear.
TEST(DirectConnected, TheServerWaitsForASlowHookBeforeTheOverlappingWindowAppears) {
  RunningApplication app;
  sem_id entered = create_sem(0, "hook_entered");
  sem_id proceed = create_sem(0, "hook_proceed");
  auto* direct = new RecordingDirectWindow(BRect(100, 100, 399, 299));
  std::atomic<bool> block{false};
  direct->on_connect = [&](direct_buffer_info* info) {
    fill_direct(info, 0xff00c000);   // B G R A: green 0xc0
    if (block.load()) {
      release_sem(entered);
      acquire_sem(proceed);
    }
  };
  direct->Show();
  ASSERT_TRUE(display_test::same_rgb(Capture::Take().at(150, 150), rgb_color{0, 0xc0, 0, 255}))
      << describe(Capture::Take().at(150, 150));
  BWindow* cover = new BWindow(BRect(600, 400, 799, 599), "Cover", B_TITLED_WINDOW, 0);
  BView* red = new BView(BRect(0, 0, 199, 199), "red", B_FOLLOW_ALL_SIDES, 0);
  red->SetViewColor(rgb_color{255, 0, 0, 255});
  cover->AddChild(red);
  cover->Show();
  WindowDrain drain(cover);
  ASSERT_TRUE(drain.Drain());
  ASSERT_TRUE(display_test::same_rgb(Capture::Take().at(700, 500), rgb_color{255, 0, 0, 255}));

  block.store(true);
  test_support::ThreadJoiner threads;
  std::atomic<bool> moved{false};
  threads.spawn("mover", [&] {
    display_control::move(cover, 150, 150);
    moved.store(true);
    return 0;
  });
  ASSERT_EQ(acquire_sem_etc(entered, 1, B_RELATIVE_TIMEOUT, 10000000), B_OK);
  // Inside the hook: nothing of the cover window is where it is going.
  Capture during = Capture::Take();
  for (int32 y = 150; y < 300; y += 7) {
    for (int32 x = 150; x < 400; x += 7) {
      ASSERT_TRUE(display_test::same_rgb(during.at(x, y), rgb_color{0, 0xc0, 0, 255}))
          << "torn at (" << x << ", " << y << "): " << describe(during.at(x, y));
    }
  }
  // The tab's row above the cover's new place, inside the direct window, too.
  EXPECT_TRUE(display_test::same_rgb(during.at(160, 140), rgb_color{0, 0xc0, 0, 255}));
  EXPECT_FALSE(moved.load());
  release_sem(proceed);
  threads.join_all();
  EXPECT_TRUE(moved.load());
  ASSERT_TRUE(drain.Drain());
  Capture after = Capture::Take();
  EXPECT_TRUE(display_test::same_rgb(after.at(250, 250), rgb_color{255, 0, 0, 255}))
      << describe(after.at(250, 250));
  EXPECT_TRUE(display_test::same_rgb(after.at(120, 120), rgb_color{0, 0xc0, 0, 255}));
  block.store(false);
  quit_window(cover);
  quit_window(direct);
  delete_sem(entered);
  delete_sem(proceed);
}

// A direct window moves over another one and its hook, told of the move, draws its new
// place and blocks; the window below, drawing all of itself meanwhile, draws only what it
// keeps: nothing of it lands where the direct window now is.
TEST(DirectConnected, AWindowBelowNeverDrawsWhereTheDirectWindowIsGoing) {
  RunningApplication app;
  sem_id entered = create_sem(0, "hook_entered");
  sem_id proceed = create_sem(0, "hook_proceed");
  BWindow* below = new BWindow(BRect(100, 100, 399, 299), "Below", B_TITLED_WINDOW, 0);
  FillView* fill = new FillView(below->Bounds());
  below->AddChild(fill);
  below->Show();
  WindowDrain drain(below);
  ASSERT_TRUE(drain.Drain());
  auto* direct = new RecordingDirectWindow(BRect(600, 400, 799, 599));
  std::atomic<bool> block{false};
  direct->on_connect = [&](direct_buffer_info* info) {
    fill_direct(info, 0xff00c000);   // B G R A: green 0xc0
    if (block.load()) {
      release_sem(entered);
      acquire_sem_etc(proceed, 1, B_RELATIVE_TIMEOUT, 20000000);
    }
  };
  direct->Show();
  block.store(true);
  test_support::ThreadJoiner threads;
  threads.spawn("mover", [&] { return display_control::move(direct, 250, 150); });
  ASSERT_EQ(acquire_sem_etc(entered, 1, B_RELATIVE_TIMEOUT, 10000000), B_OK);
  ASSERT_TRUE(below->Lock());
  fill->colour = rgb_color{0, 0, 255, 255};
  fill->Invalidate();
  below->UpdateIfNeeded();
  below->Unlock();
  Capture during = Capture::Take();
  for (BPoint p : {BPoint(250, 150), BPoint(399, 299), BPoint(300, 200), BPoint(250, 299)}) {
    EXPECT_TRUE(display_test::same_rgb(during.at(int32(p.x), int32(p.y)), rgb_color{0, 0xc0, 0, 255}))
        << "(" << p.x << ", " << p.y << "): " << describe(during.at(int32(p.x), int32(p.y)));
  }
  // What it keeps it drew.
  EXPECT_TRUE(display_test::same_rgb(during.at(150, 150), rgb_color{0, 0, 255, 255}))
      << describe(during.at(150, 150));
  release_sem(proceed);
  EXPECT_EQ(threads.join_all(), std::vector<status_t>{B_OK});
  block.store(false);
  quit_window(direct);
  quit_window(below);
  delete_sem(entered);
  delete_sem(proceed);
}

TEST(DirectConnected, FullScreenCoversTheScreenAndWindowModeCanBeSwitchedOff) {
  EXPECT_TRUE(BDirectWindow::SupportsWindowMode(B_MAIN_SCREEN_ID));
  display_control::set_window_mode_supported(false);
  EXPECT_FALSE(BDirectWindow::SupportsWindowMode(B_MAIN_SCREEN_ID));
  display_control::set_window_mode_supported(true);

  auto* direct = new RecordingDirectWindow(BRect(100, 100, 419, 339));
  ASSERT_EQ(direct->SetFullScreen(true), B_OK);
  EXPECT_TRUE(direct->IsFullScreen());
  EXPECT_EQ(direct->Frame(), BRect(0, 0, 1023, 767));
  ASSERT_TRUE(direct->Lock());
  EXPECT_EQ(direct->ChildAt(0)->Frame(), BRect(0, 0, 1023, 767));   // B_FOLLOW_ALL_SIDES
  direct->Unlock();
  direct->Show();
  ASSERT_EQ(direct->log.Count(), 1u);
  EXPECT_EQ(region_of(direct->log.Events()[0].clips), region_of(rects({{0, 0, 1023, 767}})));
  clipping_rect bounds;
  clipping_rect list[4];
  int32 count = 4;
  ASSERT_EQ(direct->GetClippingRegion(&bounds, list, &count), B_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(direct->SetFullScreen(false), B_OK);
  EXPECT_EQ(direct->Frame(), BRect(100, 100, 419, 339));
  quit_window(direct);
}

// A workspace switch takes the window off the screen (STOP) and back (START).
TEST(DirectConnected, WorkspaceSwitchStopsAndRestarts) {
  auto* direct = new RecordingDirectWindow(BRect(100, 100, 199, 199));
  direct->Show();
  ASSERT_EQ(display_control::switch_workspace(2), B_OK);
  EXPECT_EQ(display_control::current_workspace(), 2);
  ASSERT_EQ(direct->log.Count(), 2u);
  EXPECT_EQ(mode_of(direct->log.Events()[1]), uint32(B_DIRECT_STOP));
  EXPECT_TRUE(display_control::visible_region(direct).empty());
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  ASSERT_EQ(direct->log.Count(), 3u);
  EXPECT_EQ(mode_of(direct->log.Events()[2]), uint32(B_DIRECT_START));
  EXPECT_EQ(display_control::switch_workspace(32), B_BAD_VALUE);
  quit_window(direct);
}
