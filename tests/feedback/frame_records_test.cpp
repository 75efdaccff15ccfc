// Every framework's frame records agree with what the screen shows: each frame's pixels
// carry its sequence number as a colour, so a frame reported shown is found on the
// captured screen and one reported given back or dropped is found nowhere.
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmNullWindow.h>
#include <FrmWindowScreen.h>
#include <WindowScreen.h>

#include <functional>
#include <type_traits>

#include "records_fixture.h"

namespace {

using namespace records;

// ---- The windowed frameworks that show frames: what the user does to the window ----

template <class T>
using WindowedRecordsTest = RecordsTest<T>;
using ShowingFrameworks = testing::Types<FrmBmpWindow, FrmDirectWindow, FrmDirectWindowLC>;
TYPED_TEST_SUITE(WindowedRecordsTest, ShowingFrameworks);

enum class Situation { kVisible, kPartlyCovered, kCovered, kOffScreen, kMinimized, kHidden,
                       kOtherWorkspace, kScreenTaken };

struct Fate {
  frame_fate fate;
  frame_method method;
  frame_reason reason;
};
constexpr Fate shown(frame_method method) { return {B_FRAME_SHOWN, method, B_FRAME_NO_REASON}; }
constexpr Fate given_back(frame_reason reason) {
  return {B_FRAME_GIVEN_BACK, B_FRAME_NOT_SHOWN, reason};
}

// What each framework reports of a frame presented while the window is in each
// situation: the table of the guide.
struct SituationRow {
  Situation situation;
  const char* name;
  Fate bitmap;
  Fate direct;   // both direct frameworks
};
const SituationRow kSituations[] = {
    {Situation::kVisible, "visible", shown(B_FRAME_DRAWN), shown(B_FRAME_COPIED)},
    {Situation::kPartlyCovered, "partly covered", shown(B_FRAME_DRAWN), shown(B_FRAME_COPIED)},
    {Situation::kCovered, "covered whole", given_back(B_FRAME_COVERED),
     given_back(B_FRAME_COVERED)},
    {Situation::kOffScreen, "moved off the screen", given_back(B_FRAME_COVERED),
     given_back(B_FRAME_COVERED)},
    {Situation::kMinimized, "minimized", given_back(B_FRAME_MINIMIZED),
     given_back(B_FRAME_MINIMIZED)},
    {Situation::kHidden, "hidden", given_back(B_FRAME_COVERED), given_back(B_FRAME_STOPPED)},
    {Situation::kOtherWorkspace, "on another workspace", given_back(B_FRAME_COVERED),
     given_back(B_FRAME_STOPPED)},
    {Situation::kScreenTaken, "while another window has the exclusive screen",
     given_back(B_FRAME_COVERED), given_back(B_FRAME_STOPPED)},
};

// Puts the window in the situation, and back on the screen whole.
class Situations {
public:
  explicit Situations(BWindow* window) : fWindow(window), fHome(content_of(window)) {}

  void enter(Situation situation) {
    const BRect f = fWindow->Frame();
    switch (situation) {
      case Situation::kVisible:
        return;
      case Situation::kPartlyCovered:
        fCover = new Cover(BRect(f.left - 8, f.top - 8, f.left + 20, f.bottom + 8));
        fCover->Show();
        ASSERT_TRUE(wait_until([&] {
          const int64 area = area_of(display_control::visible_region(fWindow));
          return area > 0 && area < full_area();
        }));
        fCover->Sync();
        return;
      case Situation::kCovered:
        fCover = new Cover(f.InsetByCopy(-8, -8));
        fCover->Show();
        ASSERT_TRUE(wait_until([&] { return display_control::visible_region(fWindow).empty(); }));
        fCover->Sync();
        return;
      case Situation::kOffScreen:
        ASSERT_EQ(display_control::move(fWindow, 2000, fHome.top), B_OK);
        break;
      case Situation::kMinimized:
        ASSERT_EQ(display_control::minimize(fWindow), B_OK);
        break;
      case Situation::kHidden:
        fWindow->Hide();
        break;
      case Situation::kOtherWorkspace:
        ASSERT_EQ(display_control::switch_workspace(1), B_OK);
        break;
      case Situation::kScreenTaken: {
        status_t status = B_ERROR;
        fScreen = new BWindowScreen("exclusive", B_32_BIT_640x480, &status);
        ASSERT_EQ(status, B_OK);
        fScreen->Show();
        break;
      }
    }
    ASSERT_TRUE(display_control::visible_region(fWindow).empty());
  }

  void leave(Situation situation) {
    switch (situation) {
      case Situation::kVisible:
        break;
      case Situation::kPartlyCovered:
      case Situation::kCovered:
        framework_fixture::quit_window(fCover);
        fCover = NULL;
        break;
      case Situation::kOffScreen:
        ASSERT_EQ(display_control::move(fWindow, fHome.left, fHome.top), B_OK);
        break;
      case Situation::kMinimized:
        ASSERT_EQ(display_control::restore(fWindow), B_OK);
        break;
      case Situation::kHidden:
        fWindow->Show();
        break;
      case Situation::kOtherWorkspace:
        ASSERT_EQ(display_control::switch_workspace(0), B_OK);
        break;
      case Situation::kScreenTaken:
        framework_fixture::quit_window(fScreen);
        fScreen = NULL;
        break;
    }
    ASSERT_TRUE(wait_until(
        [&] { return area_of(display_control::visible_region(fWindow)) == full_area(); }));
  }

private:
  int64 full_area() const {
    return int64(fHome.right - fHome.left + 1) * (fHome.bottom - fHome.top + 1);
  }

  BWindow* fWindow;
  clipping_rect fHome;
  BWindow* fCover = NULL;
  BWindowScreen* fScreen = NULL;
};

TYPED_TEST(WindowedRecordsTest, EachSituationOfTheWindowGivesTheFateOfWhatReachedTheScreen) {
  constexpr bool direct = !std::is_same_v<TypeParam, FrmBmpWindow>;
  this->records.look_at_the_screen();
  this->start(params_for(2, 63, 47));
  Situations situations(this->window);
  int64 n = 0;
  for (const SituationRow& row : kSituations) {
    SCOPED_TRACE(testing::Message() << "a frame presented " << row.name);
    const Fate expected = direct ? row.direct : row.bitmap;
    situations.enter(row.situation);
    const std::vector<clipping_rect> visible = display_control::visible_region(this->window);
    const frame_record r = this->present(n);
    EXPECT_EQ(r.fate, expected.fate);
    EXPECT_EQ(r.method, expected.method);
    EXPECT_EQ(r.reason, expected.reason);
    expect_times_in_order(r);
    const Screen screen = Screen::capture();
    if (expected.fate == B_FRAME_SHOWN) {
      // Copied: exactly the visible part of the frame, and it is on the screen there.
      EXPECT_EQ(r.bytes, r.method == B_FRAME_COPIED ? area_of(visible) * 4 : 0);
      for (const clipping_rect& part : visible) EXPECT_TRUE(screen.fills(part, colour_of(n)));
      EXPECT_TRUE(this->records.was_on_screen_when_reported(n))
          << "reported shown before it reached the screen";
      EXPECT_GE(r.retrace, 0);
      EXPECT_GT(r.retrace_period, 0);
    } else {
      EXPECT_EQ(r.bytes, 0);
      EXPECT_EQ(r.retrace, -1);
      EXPECT_FALSE(screen.anywhere(colour_of(n))) << "a frame not shown is on the screen";
    }
    situations.leave(row.situation);
    n++;

    // Back on the screen whole: the next frame is shown there, and the one before is gone.
    const frame_record back = this->present(n);
    EXPECT_EQ(back.fate, B_FRAME_SHOWN);
    EXPECT_TRUE(this->records.was_on_screen_when_reported(n));
    const Screen after = Screen::capture();
    EXPECT_TRUE(after.fills(content_of(this->window), colour_of(n)));
    EXPECT_FALSE(after.anywhere(colour_of(n - 1)));
    n++;
  }
}

// A frame closed before the user minimized the window and presented after it, on the
// window's thread that has not heard of the minimize yet: the reason is the one the
// server knows.
template <class T>
using WindowThreadRecordsTest = RecordsTest<T>;
using WindowThreadPresenters = testing::Types<FrmBmpWindow, FrmDirectWindowLC>;
TYPED_TEST_SUITE(WindowThreadRecordsTest, WindowThreadPresenters);

TYPED_TEST(WindowThreadRecordsTest, AFrameMinimizedOnItsWayIsGivenBackMinimized) {
  this->start(params_for(2, 63, 47));
  ASSERT_EQ(this->present(0).fate, B_FRAME_SHOWN);
  ASSERT_TRUE(this->window->Lock());
  this->client->open_next();
  this->client->draw_and_close(fill_with(1));
  ASSERT_TRUE(this->client->client().WaitClosed(2));
  ASSERT_EQ(display_control::minimize(this->window), B_OK);
  this->window->Unlock();
  const frame_record r = this->records.wait_for(1);
  EXPECT_EQ(r.fate, B_FRAME_GIVEN_BACK);
  EXPECT_EQ(r.reason, B_FRAME_MINIMIZED);
  EXPECT_FALSE(Screen::capture().anywhere(colour_of(1)));
}

// On the virtual clock a copy or a draw completes at a moment the test chooses: its
// record names the first retrace at or after that moment, the one that scans it out;
// with the retrace turned off, none.
TYPED_TEST(WindowedRecordsTest, ACopyOrDrawIsOnTheFirstRetraceAtOrAfterIt) {
  display_control::set_retrace_rate(50);  // 20000 us
  this->start(params_for(2, 63, 47));
  ASSERT_EQ(this->present(0).fate, B_FRAME_SHOWN);
  display_control::use_virtual_clock(true);
  const struct {
    bool retrace_on;
    bigtime_t after_retrace;  // when the frame is presented, from a retrace
    int64 retraces_later;     // the retrace it is on, from that one; -1: none
  } rows[] = {{true, 0, 0}, {true, 1, 1}, {true, 10000, 1}, {true, 19999, 1}, {false, 5000, -1}};
  int64 n = 1;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "presented " << row.after_retrace << " us after a retrace"
                                    << (row.retrace_on ? "" : ", the retrace turned off"));
    display_control::set_retrace_enabled(row.retrace_on);
    display_control::advance_retraces(1);
    const int64 retrace = display_control::retrace_count();
    display_control::advance_time(row.after_retrace);
    EXPECT_EQ(display_control::retrace_count(), retrace) << "the latest retrace is not before now";
    const bigtime_t now = system_time();
    const frame_record r = this->present(n++);
    EXPECT_EQ(r.fate, B_FRAME_SHOWN);
    EXPECT_EQ(r.opened, now);
    EXPECT_EQ(r.closed, now);
    EXPECT_EQ(r.completed, now);
    EXPECT_EQ(r.retrace, row.retraces_later < 0 ? -1 : retrace + row.retraces_later);
    EXPECT_EQ(r.retrace_period, row.retrace_on ? 20000 : 0);
  }
}

// Frames queued behind a presenter that is held up, each closed at a moment of its own,
// are presented together: each record carries its own opening and close, and the moment
// they were presented. A frame further behind than the times kept has none.
template <class T>
using QueuedRecordsTest = RecordsTest<T>;
TYPED_TEST_SUITE(QueuedRecordsTest, ShowingFrameworks);

TYPED_TEST(QueuedRecordsTest, EachQueuedFrameHasItsOwnTimes) {
  const struct {
    uint32 ring;
    int64 queued;         // frames closed while the presenter is held
    int64 times_unknown;  // of those, the first ones whose times are no longer kept
  } rows[] = {{3, 3, 0}, {258, 257, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.queued << " frames queued");
    this->destroy();
    this->records.clear();
    display_control::use_virtual_clock(false);
    this->start(params_for(row.ring, 7, 7));
    ASSERT_EQ(this->present(0).fate, B_FRAME_SHOWN);
    display_control::use_virtual_clock(true);
    const bigtime_t t0 = system_time();
    // The presenter waits: the direct window's flipping thread for the framework's lock,
    // the others' window thread for the window's.
    auto hold = [this](bool held) {
      if constexpr (std::is_same_v<TypeParam, FrmDirectWindow>) {
        BLocker& locker = FrameworkTestProbe<FrmDirectWindow>::locker(*this->window);
        if (held) return locker.Lock();
        locker.Unlock();
      } else {
        if (held) return this->window->Lock();
        this->window->Unlock();
      }
      return true;
    };
    ASSERT_TRUE(hold(true));
    // Frame n opens at t0 + 20n - 10 and closes at t0 + 20n.
    for (int64 n = 1; n <= row.queued; n++) {
      display_control::advance_time(10);
      this->client->open_next();
      display_control::advance_time(10);
      this->client->draw_and_close(fill_with(n));
      ASSERT_TRUE(this->client->client().WaitClosed(n + 1));
    }
    display_control::advance_time(1000);
    const bigtime_t presented = system_time();
    hold(false);
    this->records.wait_for(row.queued);
    const std::vector<frame_record> all = this->records.all();
    ASSERT_EQ(int64(all.size()), row.queued + 1);
    for (int64 n = 1; n <= row.queued; n++) {
      SCOPED_TRACE(testing::Message() << "frame " << n);
      const frame_record& r = all[size_t(n)];
      EXPECT_EQ(r.sequence, n);
      EXPECT_EQ(r.fate, B_FRAME_SHOWN);
      const bool known = n > row.times_unknown;
      EXPECT_EQ(r.opened, known ? t0 + 20 * n - 10 : 0);
      EXPECT_EQ(r.closed, known ? t0 + 20 * n : 0);
      EXPECT_EQ(r.completed, presented);
    }
  }
}

// ---- The null framework: its pacing only ----

using NullRecordsTest = RecordsTest<FrmNullWindow>;

// Whatever the window's state when the client closes a frame, the null framework has
// shown nothing: the record is its pacing.
TEST_F(NullRecordsTest, EveryFrameIsGivenBackWithItsTimes) {
  start(params_for(1, 63, 47));
  const struct {
    const char* name;
    std::function<status_t()> before_close, after;
  } rows[] = {
      {"visible", [] { return B_OK; }, [] { return B_OK; }},
      {"minimized while the frame is open", [this] { return display_control::minimize(window); },
       [this] { return display_control::restore(window); }},
      {"visible again", [] { return B_OK; }, [] { return B_OK; }},
  };
  int64 n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    client->open_next();
    ASSERT_EQ(row.before_close(), B_OK);
    client->draw_and_close(fill_with(n));
    const frame_record r = records.wait_for(n);
    EXPECT_EQ(r.fate, B_FRAME_GIVEN_BACK);
    EXPECT_EQ(r.reason, B_FRAME_NO_OUTPUT);
    EXPECT_EQ(r.retrace, -1);
    expect_times_in_order(r);
    ASSERT_EQ(row.after(), B_OK);
    n++;
  }
  EXPECT_FALSE(Screen::capture().anywhere(colour_of(1)));
}

// ---- The window-screen framework, on the virtual clock ----

class ScreenRecordsTest : public RecordsTest<FrmWindowScreen> {
protected:
  void start_on_the_clock(bool retrace) {
    display_control::set_retrace_enabled(retrace);
    display_control::set_retrace_rate(50);  // 20000 us
    records.look_at_the_screen();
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
    EXPECT_TRUE(records.was_on_screen_when_reported(n)) << "reported before it was shown";
    EXPECT_TRUE(on_screen(n));
    client->open_next();
  }
}

// On the host's clock too a flip is reported on the retrace it waited for: one already
// past when the listener hears of it, not the next after its completion, as a copy's is.
TEST_F(ScreenRecordsTest, OnTheHostClockAFlipIsOnARetraceAlreadyPast) {
  class RetraceAtReport : public Records {
  public:
    void FrameDone(const frame_record& record) override {
      latest.push_back(display_control::retrace_count());
      Records::FrameDone(record);  // after: the test reads `latest` once the record is in
    }
    std::vector<int64> latest;  // the latest retrace, as each frame was reported
  } heard;
  heard.latest.reserve(8);
  start(params_for(2, 319, 199));
  window->SetFrameListener(&heard);
  for (int64 n = 0; n < 3; n++) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    client->open_next();
    client->draw_and_close(fill_with(n));
    const frame_record r = heard.wait_for(n);
    ASSERT_EQ(r.fate, B_FRAME_SHOWN);
    ASSERT_EQ(heard.latest.size(), size_t(n + 1));
    EXPECT_GE(r.retrace, 0);
    EXPECT_LE(r.retrace, heard.latest.back()) << "a retrace still to come";
  }
  window->SetFrameListener(NULL);
}

// A flip that finds the screen taken back gives its frame back, for the reason the
// screen was taken back: the user switched workspaces, or minimized the window; one
// that finds the display area can no longer be moved, for that.
TEST_F(ScreenRecordsTest, PacedFlipsHaveNoRetraceAndDisconnectedOnesAreGivenBack) {
  start_on_the_clock(false);
  // The first paced flip does not wait.
  client->draw_and_close(fill_with(0));
  frame_record r = records.wait_for(0);
  EXPECT_EQ(r.fate, B_FRAME_SHOWN);
  EXPECT_EQ(r.method, B_FRAME_FLIPPED);
  EXPECT_EQ(r.retrace, -1);
  EXPECT_EQ(r.retrace_period, 0);
  EXPECT_TRUE(records.was_on_screen_when_reported(0));
  EXPECT_TRUE(on_screen(0));

  // The retrace turned on while a flip waits for its moment on the schedule: that flip
  // was paced all the same, on no retrace.
  client->open_next();
  client->draw_and_close(fill_with(1));
  ASSERT_TRUE(wait_until([] { return display_control::clock_sleepers() == 1; }));
  display_control::set_retrace_enabled(true);
  display_control::advance_time(18000);
  r = records.wait_for(1);
  EXPECT_EQ(r.fate, B_FRAME_SHOWN);
  EXPECT_EQ(r.retrace, -1);
  EXPECT_EQ(r.retrace_period, 0);
  display_control::set_retrace_enabled(false);

  const struct {
    const char* name;
    std::function<status_t()> take_back, give_again;
    frame_reason reason;
  } rows[] = {
      {"another workspace", [] { return display_control::switch_workspace(1); },
       [] { return display_control::switch_workspace(0); }, B_FRAME_DISCONNECTED},
      {"minimized", [this] { return display_control::minimize(window); },
       [this] { return display_control::restore(window); }, B_FRAME_MINIMIZED},
      {"hidden", [this] { return window->Hide(), B_OK; },
       [this] { return window->Show(), B_OK; }, B_FRAME_DISCONNECTED},
      // Last: the page on the screen stays, and with it the slot the client would open next.
      {"no control of the frame buffer",
       [] { return display_control::set_frame_buffer_control(false), B_OK; },
       [] { return display_control::set_frame_buffer_control(true), B_OK; },
       B_FRAME_NO_DISPLAY_CONTROL},
  };
  int64 n = 2;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The flip waits for its moment on the schedule; meanwhile the screen goes.
    client->open_next();
    client->draw_and_close(fill_with(n));
    ASSERT_TRUE(wait_until([] { return display_control::clock_sleepers() == 1; }));
    ASSERT_EQ(row.take_back(), B_OK);
    display_control::advance_time(18000);
    r = records.wait_for(n);
    EXPECT_EQ(r.fate, B_FRAME_GIVEN_BACK);
    EXPECT_EQ(r.reason, row.reason);
    EXPECT_FALSE(Screen::capture().anywhere(colour_of(n)));
    ASSERT_EQ(row.give_again(), B_OK);
    n++;
  }
}

}  // namespace
