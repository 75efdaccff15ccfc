// The window conventions every framework shares: the frame, the centring, what closing
// a framework window does, and the wait for the client's drawing thread.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <OS.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "alloc_fault.h"
#include "core/private/WindowConventions.h"
#include "framework_fixture.h"
#include "test_support.h"

using namespace framework_fixture;

namespace {

BWindow* new_window(const BPoint& corner) {
  FrameworkParams params;
  params.buffer_count = 1;
  params.space = B_RGB32;
  params.corner = corner;
  return new BWindow(framework_window_frame(params), "conventions", FRAMEWORK_WINDOW_TYPE,
                     FRAMEWORK_WINDOW_FLAGS, FRAMEWORK_WINDOW_WORKSPACES);
}

// The window a framework makes has a content area of exactly the frame's pixels.
TEST(WindowConventions, TheContentAreaIsTheFramesWidthByHeightPixels) {
  RunningApplication app;
  const struct {
    BPoint corner;
    int32 width;
    int32 height;
  } rows[] = {
      {BPoint(319, 239), 320, 240},
      {BPoint(0, 0), 1, 1},
      {BPoint(639, 479), 640, 480},
      {BPoint(99, 9), 100, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.corner.x << ", " << row.corner.y);
    BWindow* window = new_window(row.corner);
    window->MoveTo(40, 30);
    window->Show();
    std::vector<clipping_rect> region;
    ASSERT_TRUE(wait_until([&] {
      region = display_control::visible_region(window);
      return !region.empty();
    }));
    clipping_rect all = region[0];
    int64 pixels = 0;
    for (const clipping_rect& r : region) {
      all.left = std::min(all.left, r.left);
      all.top = std::min(all.top, r.top);
      all.right = std::max(all.right, r.right);
      all.bottom = std::max(all.bottom, r.bottom);
      pixels += int64(r.right - r.left + 1) * (r.bottom - r.top + 1);
    }
    EXPECT_EQ(all.left, 40);
    EXPECT_EQ(all.top, 30);
    EXPECT_EQ(all.right - all.left + 1, row.width);
    EXPECT_EQ(all.bottom - all.top + 1, row.height);
    EXPECT_EQ(pixels, int64(row.width) * row.height);
    quit_window(window);
  }
}

TEST(WindowConventions, CentringPlacesTheFrameInTheMiddleOfTheScreensMode) {
  RunningApplication app;
  const struct {
    int32 width;
    int32 height;
    BPoint corner;
    BPoint expected;
  } rows[] = {
      {1024, 768, BPoint(319, 239), BPoint(352, 264)},
      {800, 600, BPoint(639, 479), BPoint(80, 60)},
      {640, 480, BPoint(99, 9), BPoint(270, 235)},
      {640, 480, BPoint(639, 479), BPoint(0, 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
    ASSERT_EQ(display_control::set_mode(row.width, row.height, B_RGB32), B_OK);
    BWindow* window = new_window(row.corner);
    long status = B_OK;
    const char* message = "untouched";
    EXPECT_TRUE(center_framework_window(window, row.corner, status, message));
    EXPECT_EQ(status, B_OK);
    EXPECT_STREQ(message, "untouched");
    EXPECT_EQ(window->Frame().LeftTop(), row.expected);
    quit_window(window);
  }
}

TEST(WindowConventions, AScreenThatCannotBeAllocatedLeavesTheWindowWhereItIs) {
  RunningApplication app;
  BWindow* window = new_window(BPoint(319, 239));
  window->MoveTo(17, 23);
  long status = B_OK;
  const char* message = NULL;
  bool centred;
  {
    alloc_fault::fail_nth(1, alloc_fault::Threads::ThisThread);   // the BScreen
    centred = center_framework_window(window, BPoint(319, 239), status, message);
    alloc_fault::clear();
  }
  EXPECT_FALSE(centred);
  EXPECT_EQ(status, B_ERROR);
  EXPECT_STREQ(message, FRAMEWORK_BAD_ALLOC_MESSAGE);
  EXPECT_STREQ(message, "'bad_alloc' at framework construction.");
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(17, 23));
  quit_window(window);
}

// A window closing the way every framework window does, counting its Hide() calls.
class ConventionWindow : public BWindow {
public:
  ConventionWindow(std::atomic<int32>* hides)
      : BWindow(BRect(0, 0, 99, 99), "conventions", FRAMEWORK_WINDOW_TYPE, FRAMEWORK_WINDOW_FLAGS,
                FRAMEWORK_WINDOW_WORKSPACES),
        fHides(hides) {}
  void Hide() override {
    fHides->fetch_add(1);
    BWindow::Hide();
  }
  bool QuitRequested() override { return framework_quit_requested(this); }

private:
  std::atomic<int32>* fHides;
};

TEST(WindowConventions, EachCloseHidesItsWindowThenSendsOneQuitRequestAndQuits) {
  RunningApplication app;
  std::atomic<int32> hides{0};
  for (int32 close = 1; close <= 2; close++) {
    SCOPED_TRACE("close " + std::to_string(close));
    ConventionWindow* window = new ConventionWindow(&hides);
    window->Show();
    ASSERT_TRUE(wait_until([&] { return !window->IsHidden(); }));
    const thread_id thread = window->Thread();
    ASSERT_EQ(display_control::click_close_box(window), B_OK);
    // It agreed to quit: its thread ends.
    thread_info info;
    ASSERT_TRUE(wait_until([&] { return get_thread_info(thread, &info) != B_OK; }));
    ASSERT_TRUE(app.Drain());
    EXPECT_EQ(app.app()->quit_requests.load(), close);
    EXPECT_EQ(hides.load(), close) << "Hide() was not called through the virtual table";
  }
  // When the first request arrived, the window was already off the screen.
  EXPECT_EQ(app.app()->shown_windows_at_first_request.load(), 0);
}

// The drawing thread a test controls: it blocks until released. finish() lets it end
// and waits for it.
struct BlockedThread {
  explicit BlockedThread(const char* name, bool started = true) : name(name) {
    release = create_sem(0, "release_drawing_thread");
    if (started) start();
  }
  void start() {
    thread = spawn_thread(&BlockedThread::Body, name, B_NORMAL_PRIORITY, this);
    resume_thread(thread);
  }
  void finish() {
    delete_sem(release);
    status_t exit_value;
    if (thread >= 0) wait_for_thread(thread, &exit_value);
  }
  static int32 Body(void* data) {
    BlockedThread* self = static_cast<BlockedThread*>(data);
    acquire_sem(self->release);
    self->ending.store(true);
    return 0;
  }
  const char* name;
  sem_id release;
  thread_id thread = -1;
  std::atomic<bool> ending{false};
};

// A framework that never saw its client waits for the thread of that name.
TEST(WindowConventions, TheDestructorsWaitIsForTheThreadOfThatNameAndForNoOther) {
  thread_id unseen = -1;
  BlockedThread other("another_drawing_thread");
  BlockedThread client(FRAMEWORK_DRAWING_THREAD_NAME, false);
  std::atomic<bool> returned{false};
  std::atomic<bool> waited{false};
  test_support::ThreadJoiner threads;
  // Runs before the joiner waits, also when an assertion ends the test early: a wait
  // that went to the wrong thread then ends too.
  struct ReleaseAll {
    BlockedThread& a;
    BlockedThread& b;
    ~ReleaseAll() {
      a.finish();
      b.finish();
    }
  } release_all{other, client};

  // No thread of that name: no wait at all, even while other threads are blocked. The
  // wait runs on a thread of its own, so that a wrong wait fails here instead of hanging.
  threads.spawn("waiter_without_client", [&] {
    wait_for_drawing_thread(unseen);
    returned.store(true);
    return 0;
  });
  ASSERT_TRUE(wait_until([&] { return returned.load(); }))
      << "waited although no drawing thread exists";

  // A thread of that name: the wait ends only after it has.
  client.start();
  const thread_id waiter = threads.spawn("waiter", [&] {
    wait_for_drawing_thread(unseen);
    waited.store(true);
    return 0;
  });
  thread_info info;
  ASSERT_TRUE(wait_until([&] {
    return get_thread_info(waiter, &info) == B_OK && info.state == B_THREAD_WAITING;
  }));
  EXPECT_FALSE(waited.load());
  release_sem(client.release);
  ASSERT_TRUE(wait_until([&] { return waited.load(); }));
  EXPECT_TRUE(client.ending.load());
  EXPECT_EQ(find_thread(FRAMEWORK_DRAWING_THREAD_NAME), B_NAME_NOT_FOUND);
}

// With two frameworks there are two threads of that name: each framework waits for the
// one that called its frame_open(), whichever the name lookup would give.
TEST(WindowConventions, AFrameworkWaitsForTheDrawingThreadThatCalledItsFrameOpen) {
  BlockedThread first(FRAMEWORK_DRAWING_THREAD_NAME);    // the one find_thread() gives
  BlockedThread second(FRAMEWORK_DRAWING_THREAD_NAME);
  BlockedThread unnamed("a_test_thread");
  struct ReleaseAll {
    BlockedThread* threads[3];
    ~ReleaseAll() {
      for (BlockedThread* t : threads) t->finish();
    }
  } release_all{{&first, &second, &unnamed}};
  ASSERT_EQ(find_thread(FRAMEWORK_DRAWING_THREAD_NAME), first.thread);

  thread_id recorded_second = second.thread;
  thread_id recorded_unnamed = unnamed.thread;
  thread_id recorded_self = -1;
  note_drawing_thread(recorded_self);
  EXPECT_EQ(recorded_self, find_thread(NULL));
  note_drawing_thread(recorded_unnamed);   // a later caller replaces the record
  EXPECT_EQ(recorded_unnamed, find_thread(NULL));
  recorded_unnamed = unnamed.thread;
  EXPECT_EQ(framework_drawing_thread(recorded_second), second.thread);
  // A recorded thread of another name is no client by the rules: the name decides.
  EXPECT_EQ(framework_drawing_thread(recorded_unnamed), first.thread);

  std::atomic<bool> waited{false};
  test_support::ThreadJoiner threads;
  const thread_id waiter = threads.spawn("waiter", [&] {
    wait_for_drawing_thread(recorded_second);
    waited.store(true);
    return 0;
  });
  thread_info info;
  ASSERT_TRUE(wait_until([&] {
    return get_thread_info(waiter, &info) == B_OK && info.state == B_THREAD_WAITING;
  }));
  release_sem(first.release);   // the other framework's client ends: no effect on this wait
  ASSERT_TRUE(wait_until([&] { return first.ending.load(); }));
  EXPECT_TRUE(stays_false([&] { return waited.load(); }))
      << "the wait ended with another framework's client";
  release_sem(second.release);
  EXPECT_TRUE(wait_until([&] { return waited.load(); }));

  // Once the recorded thread has ended there is nothing to wait for, even while another
  // thread bears the name; and a framework never waits for the thread destroying it.
  BlockedThread third(FRAMEWORK_DRAWING_THREAD_NAME);
  EXPECT_EQ(framework_drawing_thread(recorded_second), B_NAME_NOT_FOUND);
  wait_for_drawing_thread(recorded_second);
  std::atomic<bool> returned{false};
  threads.spawn(FRAMEWORK_DRAWING_THREAD_NAME, [&] {
    thread_id own = -1;
    note_drawing_thread(own);
    wait_for_drawing_thread(own);
    returned.store(true);
    return 0;
  });
  EXPECT_TRUE(wait_until([&] { return returned.load(); }));
  third.finish();
}

// A thread of the drawing thread's name, scripted: it claims a framework's record (calls
// note_drawing_thread() on it, as a frame_open() does) when told, and ends when told.
class ScriptedClient {
public:
  ScriptedClient() {
    fStep = create_sem(0, "scripted_client_step");
    thread = spawn_thread(&ScriptedClient::Body, FRAMEWORK_DRAWING_THREAD_NAME,
                          B_NORMAL_PRIORITY, this);
    resume_thread(thread);
  }
  ~ScriptedClient() { End(); }
  void Claim(thread_id* record) {
    fRecord.store(record);
    release_sem(fStep);
    EXPECT_TRUE(wait_until([&] { return fClaimed.load(); }));
  }
  void End() {
    delete_sem(fStep);
    status_t exit_value;
    wait_for_thread(thread, &exit_value);
  }
  bool ended() const {
    thread_info info;
    return get_thread_info(thread, &info) != B_OK;
  }

  thread_id thread;

private:
  static int32 Body(void* data) {
    ScriptedClient* self = static_cast<ScriptedClient*>(data);
    if (acquire_sem(self->fStep) != B_OK) return 0;
    note_drawing_thread(*self->fRecord.load());
    self->fClaimed.store(true);
    acquire_sem(self->fStep);
    return 0;
  }
  sem_id fStep;
  std::atomic<thread_id*> fRecord{nullptr};
  std::atomic<bool> fClaimed{false};
};

// wait_for_drawing_thread() on a thread of its own; Waited() tells whether it returned.
class Waiter {
public:
  explicit Waiter(thread_id& record) {
    fThreads.spawn("waiter", [this, &record] {
      wait_for_drawing_thread(record);
      fWaited.store(true);
      return 0;
    });
  }
  bool Waited() const { return fWaited.load(); }
  bool WaitWaited() { return wait_until([&] { return Waited(); }); }
  bool StillWaiting() { return stays_false([&] { return Waited(); }); }

private:
  std::atomic<bool> fWaited{false};
  test_support::ThreadJoiner fThreads;   // last: joined first
};

// Window B's client draws; window A's client has not opened a frame yet. A waits for
// its own client, and never for B's, though B's is the older one a lookup by name
// alone finds; once A's client has claimed A it waits for that thread to end.
TEST(WindowConventions, AFrameworkThatNeverSawItsClientPassesOverAnotherFrameworksClient) {
  ScriptedClient others;   // older
  ScriptedClient own;
  thread_id others_record = -1;
  thread_id record = -1;
  others.Claim(&others_record);
  ASSERT_EQ(find_thread(FRAMEWORK_DRAWING_THREAD_NAME), others.thread);
  EXPECT_EQ(framework_drawing_thread(record), own.thread);
  {
    Waiter waiter(record);
    EXPECT_TRUE(waiter.StillWaiting()) << "no wait for a client still to come";
    own.Claim(&record);
    EXPECT_EQ(framework_drawing_thread(record), own.thread);
    EXPECT_TRUE(waiter.StillWaiting()) << "the client that claimed it was not waited for";
    own.End();
    if (!waiter.WaitWaited()) {
      ADD_FAILURE() << "waited for another framework's client";
      others.End();   // lets the wait end before the waiter is joined
    }
    EXPECT_FALSE(others.ended());
  }
  // With only the other's client left, nothing to wait for.
  thread_id unseen = -1;
  EXPECT_EQ(framework_drawing_thread(unseen), B_NAME_NOT_FOUND);
  wait_for_drawing_thread(unseen);
  others.End();
  wait_for_drawing_thread(others_record);
}

// Of the threads that may be its client, a framework that never saw its client waits
// for those that lived when its wait began, until each has ended or claimed another
// framework: one that claims another framework meanwhile is not waited for any longer.
TEST(WindowConventions, AnUnseenClientIsWaitedForUntilItEndsOrClaimsAnotherFramework) {
  ScriptedClient first;
  ScriptedClient second;
  thread_id record = -1;
  thread_id elsewhere = -1;
  {
    Waiter waiter(record);
    EXPECT_TRUE(waiter.StillWaiting());
    ScriptedClient later;   // made after the wait began
    first.End();
    EXPECT_TRUE(waiter.StillWaiting()) << "the second may still be its client";
    second.Claim(&elsewhere);
    if (!waiter.WaitWaited()) {
      ADD_FAILURE() << "waits for a thread another framework has claimed, or made later";
      second.End();
      later.End();   // lets the wait end before the waiter is joined
    }
    EXPECT_FALSE(second.ended());
    EXPECT_FALSE(later.ended());
  }
  second.End();
  wait_for_drawing_thread(elsewhere);
}

}  // namespace
