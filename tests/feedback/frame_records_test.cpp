// Every framework's frame records agree with what the screen shows: each frame's pixels
// carry its sequence number as a colour, so a frame reported shown is found on the
// captured screen and one reported given back or dropped is found nowhere.
#include <DisplayControl.h>
#include <FrameListener.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmNullWindow.h>
#include <FrmWindowScreen.h>
#include <View.h>

#include <mutex>
#include <vector>

#include "../direct/framework_harness.h"

namespace {

using test_support::wait_until;

// The colour that frame `sequence` is filled with (unique for the first 256 frames).
struct Colour {
  uint8 red, green, blue;
};
Colour colour_of(int64 sequence) { return {uint8(sequence * 7 + 1), 0x5a, 0xc3}; }

// Fills a B_RGB32 frame with its sequence number's colour.
Drawing fill_with(int64 sequence) {
  return [sequence](const Framework::Buffer& b) {
    const Colour c = colour_of(sequence);
    const uint32 pixel = 0xff000000u | uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue;
    for (int32 y = 0; y < b.height; y++) {
      uint32* row = reinterpret_cast<uint32*>(static_cast<uint8*>(b.bits) + y * b.bytes_per_row);
      for (int32 x = 0; x < b.width; x++) row[x] = pixel;
    }
  };
}

class Records : public BFrameListener {
public:
  Records() { fRecords.reserve(64); }
  void FrameDone(const frame_record& record) override {
    std::lock_guard<std::mutex> lock(fMutex);
    fRecords.push_back(record);
  }
  std::vector<frame_record> all() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRecords;
  }
  // Waits for record `sequence` and returns it.
  frame_record wait_for(int64 sequence) {
    frame_record found{};
    found.sequence = -1;
    EXPECT_TRUE(wait_until([&] { return int64(all().size()) > sequence; }))
        << "no record of frame " << sequence;
    const std::vector<frame_record> records = all();
    if (int64(records.size()) > sequence) found = records[size_t(sequence)];
    EXPECT_EQ(found.sequence, sequence) << "records out of order";
    return found;
  }

private:
  std::mutex fMutex;
  std::vector<frame_record> fRecords;
};

struct Screen {
  int32 width = 0, height = 0;
  std::vector<uint8> rgba;
  static Screen capture() {
    Screen s;
    s.rgba = display_control::capture_rgba(&s.width, &s.height);
    return s;
  }
  bool at(int32 x, int32 y, Colour c) const {
    const uint8* p = rgba.data() + (size_t(y) * width + x) * 4;
    return p[0] == c.red && p[1] == c.green && p[2] == c.blue;
  }
  // Every pixel of the rectangle has the colour.
  bool fills(clipping_rect r, Colour c) const {
    for (int32 y = r.top; y <= r.bottom; y++)
      for (int32 x = r.left; x <= r.right; x++)
        if (!at(x, y, c)) return false;
    return true;
  }
  bool anywhere(Colour c) const {
    for (int32 y = 0; y < height; y++)
      for (int32 x = 0; x < width; x++)
        if (at(x, y, c)) return true;
    return false;
  }
};

clipping_rect content_of(BWindow* window) {
  const BRect f = window->Frame();
  return {int32(f.left), int32(f.top), int32(f.right), int32(f.bottom)};
}

FrameworkParams params_for(uint32 buffer_count, float x, float y) {
  FrameworkParams params;
  params.buffer_count = buffer_count;
  params.space = B_RGB32;
  params.corner = BPoint(x, y);
  return params;
}

void expect_times_in_order(const frame_record& r) {
  EXPECT_GT(r.opened, 0);
  EXPECT_LE(r.opened, r.closed);
  EXPECT_LE(r.closed, r.completed);
}

template <class T>
class RecordsTest : public SteppedFrameworkTest<T> {
protected:
  void TearDown() override { this->destroy(); }

  void start(const FrameworkParams& params) {
    ASSERT_TRUE(this->build_with_client(params));
    this->window->SetFrameListener(&records);
    this->window->Show();
  }

  // Draws and closes frame `sequence`, and returns its record.
  frame_record present(int64 sequence) {
    this->client->open_next();
    this->client->draw_and_close(fill_with(sequence));
    return records.wait_for(sequence);
  }

  Records records;
};

// ---- The bitmap framework ----

using BitmapRecordsTest = RecordsTest<FrmBmpWindow>;

TEST_F(BitmapRecordsTest, DrawnFramesAreOnScreenAndMinimizedOnesAreGivenBack) {
  start(params_for(2, 63, 47));
  for (int64 n = 0; n < 3; n++) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    const frame_record r = present(n);
    EXPECT_EQ(r.fate, B_FRAME_SHOWN);
    EXPECT_EQ(r.method, B_FRAME_DRAWN);
    expect_times_in_order(r);
    EXPECT_GE(r.retrace, 0);
    EXPECT_GT(r.retrace_period, 0);
    EXPECT_TRUE(Screen::capture().fills(content_of(window), colour_of(n)));
  }

  ASSERT_EQ(display_control::minimize(window), B_OK);
  for (int64 n = 3; n < 5; n++) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    const frame_record r = present(n);
    EXPECT_EQ(r.fate, B_FRAME_GIVEN_BACK);
    EXPECT_EQ(r.reason, B_FRAME_MINIMIZED);
    EXPECT_EQ(r.method, B_FRAME_NOT_SHOWN);
  }
  ASSERT_EQ(display_control::restore(window), B_OK);
  const frame_record r = present(5);
  EXPECT_EQ(r.fate, B_FRAME_SHOWN);
  const Screen screen = Screen::capture();
  EXPECT_TRUE(screen.fills(content_of(window), colour_of(5)));
  EXPECT_FALSE(screen.anywhere(colour_of(3)));
  EXPECT_FALSE(screen.anywhere(colour_of(4)));
}

// Frames still queued when the window quits are never shown: reported dropped, after
// every frame before them, when the window is destroyed.
TEST_F(BitmapRecordsTest, FramesTheWindowNeverPresentedAreDropped) {
  start(params_for(3, 63, 47));
  ASSERT_EQ(present(0).fate, B_FRAME_SHOWN);
  ASSERT_TRUE(window->Lock());  // the window's thread handles nothing more
  for (int n = 1; n < 3; n++) {
    client->open_next();
    client->draw_and_close(fill_with(n));
  }
  ASSERT_TRUE(client->client().WaitClosed(3));
  // The client may go on into the free slot 0 and close one more frame.
  client->client().Unblock();
  window->Quit();
  window = NULL;
  const std::vector<frame_record> all = records.all();
  ASSERT_EQ(int64(all.size()), client->client().closed());
  for (int64 n = 1; n < int64(all.size()); n++) {
    EXPECT_EQ(all[n].sequence, n);
    EXPECT_EQ(all[n].fate, B_FRAME_DROPPED);
    expect_times_in_order(all[n]);
  }
  EXPECT_FALSE(Screen::capture().anywhere(colour_of(1)));
  EXPECT_FALSE(Screen::capture().anywhere(colour_of(2)));
}

// ---- The direct frameworks ----

template <class T>
using DirectRecordsTest = RecordsTest<T>;
using DirectFrameworks = testing::Types<FrmDirectWindow, FrmDirectWindowLC>;
TYPED_TEST_SUITE(DirectRecordsTest, DirectFrameworks);

// A window in front of `window`'s whole content area, shown and painted.
class Cover : public BWindow {
public:
  explicit Cover(BRect frame) : BWindow(frame, "cover", B_TITLED_WINDOW, 0) {
    BView* view = new BView(Bounds(), "cover_view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->SetViewColor(10, 200, 10);
    AddChild(view);
  }
};

TYPED_TEST(DirectRecordsTest, CopiedFramesAreOnScreenAndCoveredOrStoppedOnesAreGivenBack) {
  this->start(params_for(2, 63, 47));
  for (int64 n = 0; n < 2; n++) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    const frame_record r = this->present(n);
    EXPECT_EQ(r.fate, B_FRAME_SHOWN);
    EXPECT_EQ(r.method, B_FRAME_COPIED);
    EXPECT_EQ(r.bytes, 64 * 48 * 4);
    expect_times_in_order(r);
    EXPECT_TRUE(Screen::capture().fills(content_of(this->window), colour_of(n)));
  }

  // Covered whole: nothing is copied.
  BRect over = this->window->Frame();
  over.InsetBy(-8, -8);
  Cover* cover = new Cover(over);
  cover->Show();
  ASSERT_TRUE(wait_until([&] { return display_control::visible_region(this->window).empty(); }));
  cover->Sync();
  frame_record r = this->present(2);
  EXPECT_EQ(r.fate, B_FRAME_GIVEN_BACK);
  EXPECT_EQ(r.reason, B_FRAME_COVERED);
  EXPECT_EQ(r.bytes, 0);
  EXPECT_FALSE(Screen::capture().anywhere(colour_of(2)));
  framework_fixture::quit_window(cover);

  // Direct access stopped.
  ASSERT_EQ(display_control::minimize(this->window), B_OK);
  r = this->present(3);
  EXPECT_EQ(r.fate, B_FRAME_GIVEN_BACK);
  EXPECT_EQ(r.reason, B_FRAME_STOPPED);
  EXPECT_FALSE(Screen::capture().anywhere(colour_of(3)));

  ASSERT_EQ(display_control::restore(this->window), B_OK);
  r = this->present(4);
  EXPECT_EQ(r.fate, B_FRAME_SHOWN);
  EXPECT_TRUE(Screen::capture().fills(content_of(this->window), colour_of(4)));
}

// ---- The null framework: its pacing only ----

using NullRecordsTest = RecordsTest<FrmNullWindow>;

TEST_F(NullRecordsTest, EveryFrameIsGivenBackWithItsTimes) {
  start(params_for(1, 63, 47));
  for (int64 n = 0; n < 3; n++) {
    const frame_record r = present(n);
    EXPECT_EQ(r.fate, B_FRAME_GIVEN_BACK);
    EXPECT_EQ(r.reason, B_FRAME_NO_OUTPUT);
    EXPECT_EQ(r.retrace, -1);
    expect_times_in_order(r);
  }
  EXPECT_FALSE(Screen::capture().anywhere(colour_of(1)));
}

// ---- The window-screen framework, on the virtual clock ----

class ScreenRecordsTest : public RecordsTest<FrmWindowScreen> {
protected:
  void TearDown() override {
    display_control::use_virtual_clock(false);
    destroy();
    display_control::set_retrace_enabled(true);
    display_control::set_retrace_rate(60);
  }

  void start_on_the_clock(bool retrace) {
    display_control::set_retrace_enabled(retrace);
    display_control::set_retrace_rate(50);  // 20000 us
    start(params_for(2, 319, 199));
    client->open_next();
    display_control::use_virtual_clock(true);
  }

  // The frame shown by the flip: the centre of the screen is in the centred frame.
  bool on_screen(int64 sequence) {
    const Screen screen = Screen::capture();
    return screen.at(screen.width / 2, screen.height / 2, colour_of(sequence));
  }

  // Closes the open frame, lets the flip wait for the next retrace, and returns its record.
  frame_record flip_at_next_retrace(int64 sequence) {
    client->draw_and_close(fill_with(sequence));
    EXPECT_TRUE(wait_until([] { return display_control::clock_sleepers() == 1; }));
    display_control::advance_retraces(1);
    return records.wait_for(sequence);
  }
};

TEST_F(ScreenRecordsTest, EachFlipIsReportedOnTheRetraceItWaitedFor) {
  start_on_the_clock(true);
  const int64 first = display_control::retrace_count();
  const bigtime_t start_time = system_time();
  for (int64 n = 0; n < 4; n++) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    const frame_record r = flip_at_next_retrace(n);
    EXPECT_EQ(r.fate, B_FRAME_SHOWN);
    EXPECT_EQ(r.method, B_FRAME_FLIPPED);
    EXPECT_EQ(r.retrace, first + 1 + n) << "not on consecutive retraces";
    EXPECT_EQ(r.retrace_period, 20000);
    EXPECT_EQ(r.completed, start_time + 20000 * (n + 1));
    EXPECT_EQ(r.closed, start_time + 20000 * n);
    EXPECT_TRUE(on_screen(n));
    client->open_next();
  }
}

TEST_F(ScreenRecordsTest, PacedFlipsHaveNoRetraceAndDisconnectedOnesAreGivenBack) {
  start_on_the_clock(false);
  // The first paced flip does not wait.
  client->draw_and_close(fill_with(0));
  frame_record r = records.wait_for(0);
  EXPECT_EQ(r.fate, B_FRAME_SHOWN);
  EXPECT_EQ(r.method, B_FRAME_FLIPPED);
  EXPECT_EQ(r.retrace, -1);
  EXPECT_EQ(r.retrace_period, 0);
  EXPECT_TRUE(on_screen(0));

  // A flip that finds the screen taken back gives its frame back.
  client->open_next();
  ASSERT_TRUE(window->Lock());
  client->draw_and_close(fill_with(1));
  ASSERT_TRUE(client->client().WaitClosed(2));
  ASSERT_EQ(display_control::switch_workspace(1), B_OK);
  window->Unlock();
  r = records.wait_for(1);
  EXPECT_EQ(r.fate, B_FRAME_GIVEN_BACK);
  EXPECT_EQ(r.reason, B_FRAME_DISCONNECTED);
  EXPECT_FALSE(Screen::capture().anywhere(colour_of(1)));
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
}

}  // namespace
