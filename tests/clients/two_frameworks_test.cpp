// Two frameworks in one application, each with its own drawing thread (both bear the one
// name a client's drawing thread must have). Closing one waits for its own client, frees
// nothing the other's client uses, and leaves the other running; in either order, and
// also when the closed one's client has not opened a frame yet.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <OS.h>
#include <Window.h>

#include <atomic>
#include <optional>
#include <string>
#include <tuple>

#include "client_support.h"
#include "framework_fixture.h"
#include "test_support.h"

using namespace framework_fixture;
using client_test::blocked_or_ended;
using client_test::has_ended;
using client_test::Kind;

namespace {

// The two kinds, and whether the second-built one is closed first. The first-built
// framework's client is the older thread, the one a lookup by name finds.
using Case = std::tuple<std::pair<Kind, Kind>, bool>;

class TwoFrameworks : public ::testing::TestWithParam<Case> {};

TEST_P(TwoFrameworks, EachCloseWaitsForItsOwnClientMidFrame) {
  const auto [kinds, second_built_first] = GetParam();
  client_test::Watchdog watchdog(std::string(client_test::kind_name(kinds.first)) + " + " +
                                     client_test::kind_name(kinds.second),
                                 client_test::kCaseSeconds);
  RunningApplication app;
  client_test::Built built[2];
  built[0].Build(kinds.first);
  built[1].Build(kinds.second);
  ASSERT_EQ(built[0].status, B_OK);
  ASSERT_EQ(built[1].status, B_OK);

  // Each client stops in the middle of its first frame, having drawn all of it.
  const auto draw = [](const Framework::Buffer& buffer, int64 frame) {
    fill_frame(buffer, uint8(0x30 + frame));
  };
  DrawingClient client0(built[0].framework, DrawingClient::Options().HoldFrames().Draw(draw));
  DrawingClient client1(built[1].framework, DrawingClient::Options().HoldFrames().Draw(draw));
  DrawingClient* clients[2] = {&client0, &client1};
  built[0].window->Show();
  ASSERT_TRUE(client0.WaitOpened(1));
  built[1].window->Show();
  ASSERT_TRUE(client1.WaitOpened(1));
  const thread_id window_threads[2] = {built[0].window->Thread(), built[1].window->Thread()};

  const int first = second_built_first ? 1 : 0;
  const int second = 1 - first;
  for (int which : {first, second}) {
    SCOPED_TRACE(std::string("closing ") + (which == 0 ? "the first-built" : "the second-built"));
    BWindow* window = built[which].window;
    test_support::ThreadJoiner closer;
    const thread_id quitter = closer.spawn("quitter", [window] {
      quit_window(window);
      return 0;
    });
    ASSERT_TRUE(wait_until([&] { return blocked_or_ended(quitter); }));
    // Its client finishes the frame it is in, into memory that must still be there.
    clients[which]->Unblock();
    EXPECT_TRUE(clients[which]->WaitEnded());
    EXPECT_TRUE(wait_until([&] { return has_ended(window_threads[which]); }))
        << "the close waited for another framework's client";
    closer.join_all();
    EXPECT_EQ(clients[which]->end_result(), B_BAD_SEM_ID);
    if (which == first) {
      EXPECT_FALSE(clients[second]->ended()) << "the other client was ended too";
      EXPECT_EQ(clients[second]->opened(), 1);
    }
  }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const auto [kinds, second_built_first] = info.param;
  return std::string(client_test::kind_name(kinds.first)) + "_" +
         client_test::kind_name(kinds.second) +
         (second_built_first ? "_SecondBuiltClosedFirst" : "_FirstBuiltClosedFirst");
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TwoFrameworks,
    ::testing::Combine(::testing::Values(std::pair(Kind::Direct, Kind::Direct),
                                         std::pair(Kind::Direct, Kind::DirectLC),
                                         std::pair(Kind::Bitmap, Kind::Null),
                                         std::pair(Kind::Null, Kind::Null),
                                         std::pair(Kind::Direct, Kind::WindowScreen),
                                         std::pair(Kind::Bitmap, Kind::WindowScreen)),
                       ::testing::Bool()),
    case_name);

// What a window's destruction saw of its client, kept outside the window.
struct Watch {
  std::atomic<thread_id> client{-1};
  std::atomic<bool> client_ran_into_destruction{false};
};

// A window whose destruction notes whether its client was still running when it began.
template <class F>
class WatchedWindow : public F {
public:
  WatchedWindow(Watch& watch, FrameworkParams& params, long& status, const char*& message)
      : F(params, status, message), fWatch(watch) {}
  ~WatchedWindow() override {
    const thread_id client = fWatch.client.load();
    if (client >= 0 && !has_ended(client)) fWatch.client_ran_into_destruction.store(true);
  }

private:
  Watch& fWatch;
};

// A client still loading: its first frame_open() comes only when the test says so; from
// then on it draws as every client does, until frame_open() fails.
class LoadingClient {
public:
  explicit LoadingClient(Framework* framework) : fFramework(framework) {
    fLoaded = create_sem(0, "client_loaded");
    fThread = spawn_thread(&LoadingClient::Entry, FRAMEWORK_DRAWING_THREAD_NAME,
                           B_NORMAL_PRIORITY, this);
    resume_thread(fThread);
  }
  ~LoadingClient() {
    Loaded();
    status_t exit_value;
    wait_for_thread(fThread, &exit_value);
  }
  void Loaded() { delete_sem(fLoaded); }
  thread_id thread() const { return fThread; }
  int64 opened() const { return fOpened.load(); }
  status_t end_result() const { return fEndResult.load(); }

private:
  static int32 Entry(void* data) {
    LoadingClient* self = static_cast<LoadingClient*>(data);
    acquire_sem(self->fLoaded);
    for (;;) {
      Framework::Buffer buffer;
      const status_t result = self->fFramework->frame_open(buffer);
      if (result != B_OK) {
        self->fEndResult.store(result);
        return 0;
      }
      self->fOpened.fetch_add(1);
      fill_frame(buffer, 0x5C);
      self->fFramework->frame_close();
    }
  }

  Framework* fFramework;
  sem_id fLoaded;
  thread_id fThread;
  std::atomic<int64> fOpened{0};
  std::atomic<status_t> fEndResult{B_OK};
};

// The closed window's kind, and whether the other window's client is the older thread
// (the one a lookup by name finds).
using LoadingCase = std::tuple<Kind, bool>;

class ClosedWhileItsClientLoads : public ::testing::TestWithParam<LoadingCase> {};

template <class F>
void build_watched(client_test::Built& built, Watch& watch) {
  F* window = new WatchedWindow<F>(watch, built.params, built.status, built.message);
  built.window = window;
  built.framework = window;
}

// Window B's client draws; window A's client is still loading when the user closes A.
// A's close waits for A's client, never for B's, even where B's is the thread a lookup
// by name finds: A stays whole until its client has come, found frame_open() failing
// and ended, and B draws on.
TEST_P(ClosedWhileItsClientLoads, ItWaitsForItsOwnClientWholeAndNeverForTheOthers) {
  const auto [kind, other_client_older] = GetParam();
  client_test::Watchdog watchdog(std::string("loading ") + client_test::kind_name(kind),
                                 client_test::kCaseSeconds);
  RunningApplication app;
  client_test::Built drawing;
  drawing.Build(Kind::Bitmap);
  client_test::Built loading;
  Watch watch;
  switch (kind) {
    case Kind::Null: build_watched<FrmNullWindow>(loading, watch); break;
    case Kind::Bitmap: build_watched<FrmBmpWindow>(loading, watch); break;
    case Kind::Direct: build_watched<FrmDirectWindow>(loading, watch); break;
    case Kind::DirectLC: build_watched<FrmDirectWindowLC>(loading, watch); break;
    case Kind::WindowScreen: build_watched<FrmWindowScreen>(loading, watch); break;
  }
  ASSERT_EQ(drawing.status, B_OK) << drawing.message;
  ASSERT_EQ(loading.status, B_OK) << loading.message;

  std::optional<DrawingClient> drawer;
  std::optional<LoadingClient> loader;
  if (other_client_older) drawer.emplace(drawing.framework);
  loader.emplace(loading.framework);
  if (!other_client_older) drawer.emplace(drawing.framework);
  watch.client.store(loader->thread());
  drawing.window->Show();
  ASSERT_TRUE(drawer->WaitClosed(2));   // the drawing window has seen its client
  loading.window->Show();
  const thread_id loading_window_thread = loading.window->Thread();
  ASSERT_GE(loading_window_thread, 0);

  ASSERT_EQ(display_control::click_close_box(loading.window), B_OK);
  EXPECT_TRUE(stays_false([&] { return has_ended(loading_window_thread); }))
      << "the window went before its client had come";
  loader->Loaded();
  EXPECT_TRUE(wait_until([&] { return has_ended(loading_window_thread); }))
      << "the close waited for another framework's client";
  EXPECT_TRUE(wait_until([&] { return has_ended(loader->thread()); }));
  EXPECT_EQ(loader->end_result(), B_BAD_SEM_ID);
  EXPECT_EQ(loader->opened(), 0);
  EXPECT_FALSE(watch.client_ran_into_destruction.load())
      << "the window's destruction began while its client still ran";

  // The other window draws on, and its own close ends its client.
  EXPECT_FALSE(drawer->ended());
  const int64 closed = drawer->closed();
  EXPECT_TRUE(drawer->WaitClosed(closed + 2)) << "the other window stopped drawing";
  quit_window(drawing.window);
  EXPECT_TRUE(drawer->ended());
  EXPECT_EQ(drawer->end_result(), B_BAD_SEM_ID);
}

std::string loading_case_name(const ::testing::TestParamInfo<LoadingCase>& info) {
  const auto [kind, other_client_older] = info.param;
  return std::string(client_test::kind_name(kind)) +
         (other_client_older ? "_OtherClientOlder" : "_OwnClientOlder");
}

INSTANTIATE_TEST_SUITE_P(
    EveryFramework, ClosedWhileItsClientLoads,
    ::testing::Combine(::testing::Values(Kind::Null, Kind::Bitmap, Kind::Direct, Kind::DirectLC,
                                         Kind::WindowScreen),
                       ::testing::Bool()),
    loading_case_name);

}  // namespace
