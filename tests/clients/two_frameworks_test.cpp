// Two frameworks in one application, each with its own drawing thread (both bear the one
// name a client's drawing thread must have). Closing one waits for its own client, frees
// nothing the other's client uses, and leaves the other running; in either order.
#include <gtest/gtest.h>

#include <OS.h>
#include <Window.h>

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

}  // namespace
