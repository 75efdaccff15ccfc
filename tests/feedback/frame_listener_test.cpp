// A frame listener as clients write them, in every framework: one that hands over to
// another listener or removes itself from inside FrameDone, one that calls its window's
// frame_open there, one set while a frame is open; and what the listener is told of
// the frames a window never presented because it closed.
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmNullWindow.h>
#include <FrmWindowScreen.h>

#include <cstring>

#include "records_fixture.h"

namespace {

using namespace records;
using test_support::ThreadJoiner;

template <class T>
using ListenerTest = RecordsTest<T>;
using EveryFramework = testing::Types<FrmNullWindow, FrmBmpWindow, FrmDirectWindow,
                                      FrmDirectWindowLC, FrmWindowScreen>;
TYPED_TEST_SUITE(ListenerTest, EveryFramework);

// Keeps its records; from inside FrameDone it tries to open a frame of its window and
// one of another framework's window, and at frame `hand_over` it sets `next` (NULL: none)
// as the window's listener.
class TouchingListener : public Records {
public:
  TouchingListener(BWindow* window, Framework* framework, Framework* other, int64 hand_over,
                   BFrameListener* next)
      : fWindow(window), fFramework(framework), fOther(other), fHandOver(hand_over), fNext(next) {}

  void FrameDone(const frame_record& record) override {
    Framework::Buffer buffer;
    std::memset(&buffer, 0x5a, sizeof buffer);
    const status_t result = fFramework->frame_open(buffer);
    Framework::Buffer untouched;
    std::memset(&untouched, 0x5a, sizeof untouched);
    Framework::Buffer other_buffer;
    const status_t other_result = fOther->frame_open(other_buffer);
    opens.push_back({result, std::memcmp(&buffer, &untouched, sizeof buffer) == 0, other_result});
    if (record.sequence == fHandOver) fWindow->SetFrameListener(fNext);
    // Last: once the record is in, the test reads `opens` and the window's listener.
    Records::FrameDone(record);
  }

  struct Open {
    status_t result;
    bool buffer_untouched;
    status_t other_result;
  };
  std::vector<Open> opens;

private:
  BWindow* fWindow;
  Framework* fFramework;
  Framework* fOther;
  int64 fHandOver;
  BFrameListener* fNext;
};

// A listener that removes itself after a few frames, handing over to another first:
// each change takes effect from the next frame, and frame_open() from inside FrameDone
// is refused without touching its buffer, also that of another framework's window (a
// hidden bitmap window, whose frame_open would otherwise return at once). Neither hangs
// the window.
TYPED_TEST(ListenerTest, AListenerMayHandOverOrRemoveItselfAndCannotOpenAFrame) {
  ASSERT_TRUE(this->build_with_client(params_for(2, 63, 47)));
  FrameworkParams other_params = params_for(8, 7, 7);
  long other_status = 0;
  const char* other_message = NULL;
  FrmBmpWindow* other = new FrmBmpWindow(other_params, other_status, other_message);
  ASSERT_EQ(other_status, 0) << other_message;
  struct Destroyed {
    FrmBmpWindow* window;
    ~Destroyed() { framework_fixture::quit_window(window); }
  } other_destroyed{other};
  TouchingListener second(this->window, this->window, other, 3, NULL);
  TouchingListener first(this->window, this->window, other, 1, &second);
  this->window->SetFrameListener(&first);
  this->window->Show();
  for (int64 n = 0; n < 4; n++) {
    this->client->open_next();
    this->client->draw_and_close(fill_with(n));
    (n <= 1 ? first : second).wait_for(n);
  }
  EXPECT_EQ(this->window->FrameListener(), nullptr);
  // Frames 4 and 5 reach no listener until one is set again.
  for (int64 n = 4; n < 6; n++) {
    this->client->open_next();
    this->client->draw_and_close(fill_with(n));
  }
  ASSERT_TRUE(this->client->client().WaitClosed(6));
  this->window->SetFrameListener(&this->records);
  EXPECT_EQ(this->present(6).sequence, 6);

  EXPECT_EQ(first.all().size(), 2u);
  EXPECT_EQ(second.all().size(), 2u);
  EXPECT_GE(this->records.all().front().sequence, 4);
  for (const TouchingListener* listener : {&first, &second}) {
    ASSERT_EQ(listener->opens.size(), 2u);
    for (const TouchingListener::Open& open : listener->opens) {
      EXPECT_EQ(open.result, B_NOT_ALLOWED);
      EXPECT_TRUE(open.buffer_untouched);
      EXPECT_EQ(open.other_result, B_NOT_ALLOWED) << "another framework's frame_open";
    }
  }
  // The client, not the listener, is still the window's drawing thread.
  EXPECT_EQ(this->client->client().opened(), 7);
}

// A frame opened while no listener was set has no known opening time, also when a
// listener is set before it is closed; its close is known.
TYPED_TEST(ListenerTest, AFrameOpenedWithoutAListenerHasNoOpeningTime) {
  this->start(params_for(2, 63, 47));
  const frame_record heard = this->present(0);
  EXPECT_GT(heard.opened, 0);
  this->window->SetFrameListener(NULL);
  this->client->open_next();
  this->window->SetFrameListener(&this->records);
  this->client->draw_and_close(fill_with(1));
  const frame_record r = this->records.wait_for(1);
  EXPECT_EQ(r.opened, 0) << "an earlier frame's opening time";
  EXPECT_GE(r.closed, heard.closed);
}

// ---- Frames a window never presented because it closed: dropped, in every framework ----

// Every frame from `first` on was dropped, in order; none of those the test drew (up to
// `drawn`; the client draws nothing once it runs free) is on the screen.
void expect_dropped_from(const std::vector<frame_record>& all, int64 first, int64 drawn) {
  ASSERT_GT(int64(all.size()), first);
  const Screen screen = Screen::capture();
  for (int64 n = first; n < int64(all.size()); n++) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    EXPECT_EQ(all[n].sequence, n);
    EXPECT_EQ(all[n].fate, B_FRAME_DROPPED);
    EXPECT_EQ(all[n].reason, B_FRAME_NO_REASON);
    EXPECT_GT(all[n].closed, 0);
    if (n < drawn) {
      EXPECT_FALSE(screen.anywhere(colour_of(n)));
    }
  }
}

// A framework window whose QuitRequested(), once the framework has agreed to the
// user's close (hidden the window, asked the application to quit), holds the window's
// thread until the test lets it go on to Quit().
template <class F>
class HeldClose : public F {
public:
  HeldClose(FrameworkParams& params, long& status, const char*& message)
      : F(params, status, message) {}
  ~HeldClose() { delete_sem(may_quit); }
  bool QuitRequested() override {
    const bool agreed = F::QuitRequested();
    acquire_sem(may_quit);
    return agreed;
  }
  sem_id may_quit = create_sem(0, "may_quit");
};

template <class T>
class ClosingTest : public RecordsTest<T> {
protected:
  // The window destroys itself: the client runs free to its failing frame_open(), and
  // the records of every frame it closed are in.
  std::vector<frame_record> records_once_gone(Records& records) {
    this->client->client().Unblock();
    EXPECT_TRUE(this->client->client().WaitEnded());
    this->window = NULL;
    records.wait_for(this->client->client().closed() - 1);
    return records.all();
  }

  // Clicks the close box and waits until the window has agreed to close.
  void click_close_box() {
    const int32 before = this->running.app()->quit_requests.load();
    ASSERT_EQ(display_control::click_close_box(this->window), B_OK);
    ASSERT_TRUE(wait_until([&] { return this->running.app()->quit_requests.load() > before; }));
  }

  // Quits the window on another thread, as the client would, and returns once the quit
  // has begun (the window lets no other thread lock it); its end waits for what the
  // test holds.
  void quit_elsewhere(ThreadJoiner& threads) {
    T* window = this->window;
    threads.spawn("quitting", [window] {
      framework_fixture::quit_window(window);
      return 0;
    });
    ASSERT_TRUE(wait_until([&] {
      const status_t locked = window->LockWithTimeout(0);
      if (locked == B_OK) window->Unlock();
      return locked == B_BAD_VALUE;
    }));
  }
};

// Holds the thread that presents inside FrameDone of frame 0 until the test lets it go.
class HeldRecords : public Records {
public:
  ~HeldRecords() { delete_sem(fGo); }
  void FrameDone(const frame_record& record) override {
    Records::FrameDone(record);
    if (record.sequence == 0) acquire_sem(fGo);
  }
  void let_go() { release_sem(fGo); }

private:
  sem_id fGo = create_sem(0, "records_go");
};

// The direct framework presents on a thread of its own. Held up by a slow listener, it
// presents the frames queued behind it after the close box has hidden the window
// (direct access stopped): they are dropped, not given back.
using DirectCloseBoxTest = ClosingTest<HeldClose<FrmDirectWindow>>;

TEST_F(DirectCloseBoxTest, FramesStillQueuedWhenTheUserClosesTheWindowAreDropped) {
  start(params_for(3, 63, 47));
  HeldRecords held;
  window->SetFrameListener(&held);
  for (int64 n = 0; n < 3; n++) {
    client->open_next();
    client->draw_and_close(fill_with(n));
  }
  held.wait_for(0);
  click_close_box();
  held.let_go();
  held.wait_for(2);
  release_sem(window->may_quit);
  const std::vector<frame_record> all = records_once_gone(held);
  EXPECT_EQ(all[0].fate, B_FRAME_SHOWN);
  expect_dropped_from(all, 1, 3);
}

// The same after Quit(), with the window minimized first: the frames closed meanwhile,
// held up at the direct framework's lock, are presented once the quit has begun.
using DirectQuitTest = ClosingTest<FrmDirectWindow>;

TEST_F(DirectQuitTest, FramesStillQueuedWhenTheWindowQuitsAreDropped) {
  start(params_for(3, 63, 47));
  ASSERT_EQ(present(0).fate, B_FRAME_SHOWN);
  ASSERT_EQ(display_control::minimize(window), B_OK);
  ASSERT_EQ(present(1).reason, B_FRAME_MINIMIZED);
  ThreadJoiner threads;
  BLocker& presenting = FrameworkTestProbe<FrmDirectWindow>::locker(*window);
  ASSERT_TRUE(presenting.Lock());
  for (int64 n = 2; n < 4; n++) {
    client->open_next();
    client->draw_and_close(fill_with(n));
  }
  ASSERT_TRUE(client->client().WaitClosed(4));
  quit_elsewhere(threads);
  presenting.Unlock();
  expect_dropped_from(records_once_gone(records), 2, 4);
}

// The null framework reports each frame as it is closed: one open when the window
// agrees to close is dropped, whichever way it closes.
using NullCloseBoxTest = ClosingTest<HeldClose<FrmNullWindow>>;

TEST_F(NullCloseBoxTest, AFrameOpenWhenTheUserClosesTheWindowIsDropped) {
  start(params_for(1, 63, 47));
  ASSERT_EQ(present(0).reason, B_FRAME_NO_OUTPUT);
  client->open_next();
  click_close_box();
  client->draw_and_close(fill_with(1));
  records.wait_for(1);
  release_sem(window->may_quit);
  expect_dropped_from(records_once_gone(records), 1, 2);
}

using NullQuitTest = ClosingTest<FrmNullWindow>;

TEST_F(NullQuitTest, AFrameOpenWhenTheWindowQuitsIsDropped) {
  start(params_for(1, 63, 47));
  ASSERT_EQ(present(0).reason, B_FRAME_NO_OUTPUT);
  client->open_next();
  ThreadJoiner threads;
  quit_elsewhere(threads);
  client->draw_and_close(fill_with(1));
  expect_dropped_from(records_once_gone(records), 1, 2);
}

// The frameworks that present on the window's thread: frames behind the close in its
// queue are never presented.
template <class T>
using WindowThreadClosingTest = ClosingTest<T>;
using WindowThreadPresenters = testing::Types<FrmBmpWindow, FrmDirectWindowLC>;
TYPED_TEST_SUITE(WindowThreadClosingTest, WindowThreadPresenters);

TYPED_TEST(WindowThreadClosingTest, FramesQueuedBehindTheCloseAreDropped) {
  for (const bool close_box : {true, false}) {
    SCOPED_TRACE(close_box ? "the close box" : "Quit()");
    this->destroy();
    this->records.clear();
    this->start(params_for(3, 63, 47));
    ASSERT_EQ(this->present(0).fate, B_FRAME_SHOWN);
    ASSERT_TRUE(this->window->Lock());  // the window's thread handles nothing more
    if (close_box) {
      ASSERT_EQ(display_control::click_close_box(this->window), B_OK);
    }
    for (int64 n = 1; n < 3; n++) {
      this->client->open_next();
      this->client->draw_and_close(fill_with(n));
    }
    ASSERT_TRUE(this->client->client().WaitClosed(3));
    // Free, the client may close one more frame before the window is gone.
    this->client->client().Unblock();
    if (close_box) {
      this->window->Unlock();
    } else {
      this->window->Quit();
    }
    expect_dropped_from(this->records_once_gone(this->records), 1, 3);
  }
}

// The exclusive screen flips on a thread of its own: frames whose flips still wait for
// the retrace when the window agrees to close are never shown, whichever way it closes,
// and are reported dropped.
using ScreenClosingTest = ClosingTest<FrmWindowScreen>;

TEST_F(ScreenClosingTest, FramesWhoseFlipsWaitWhenTheWindowClosesAreDropped) {
  for (const bool close_box : {true, false}) {
    SCOPED_TRACE(close_box ? "the close box" : "Quit()");
    destroy();
    records.clear();
    start(params_for(3, 63, 47));
    const thread_id window_thread = window->Thread();
    ASSERT_EQ(present(0).fate, B_FRAME_SHOWN);
    display_control::use_virtual_clock(true);
    for (int64 n = 1; n < 3; n++) {
      client->open_next();
      client->draw_and_close(fill_with(n));
    }
    // The flip of frame 1 waits for the retrace, the one of frame 2 behind it.
    ASSERT_TRUE(wait_until([] { return display_control::clock_sleepers() == 1; }));
    ThreadJoiner threads;
    if (close_box) {
      click_close_box();
    } else {
      quit_elsewhere(threads);
    }
    // The retrace comes, on the host's clock, once the window has agreed to close; the
    // client, held, keeps the window from going meanwhile.
    display_control::use_virtual_clock(false);
    records.wait_for(2);
    expect_dropped_from(records_once_gone(records), 1, 3);
    // Gone for good before the next round reuses the parameters it keeps.
    EXPECT_TRUE(wait_until([&] {
      thread_info info;
      return get_thread_info(window_thread, &info) != B_OK;
    }));
  }
}

}  // namespace
