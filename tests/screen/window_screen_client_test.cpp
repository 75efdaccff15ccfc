// The exclusive screen and what its client does while frames are presented: touching
// its window inside a frame while the screen is taken away (nothing may wait in a
// circle), drawing ahead of the retrace (each retrace shows the frame reported for it,
// whole), and the user's input while flips wait for the retrace.
#include <FrmWindowScreen.h>

#include <atomic>
#include <memory>
#include <string>

#include "../direct/framework_harness.h"

namespace {

using framework_fixture::DrawingClient;
using framework_fixture::quit_window;
using test_support::ThreadJoiner;
using test_support::wait_until;

FrameworkParams params_for(uint32 buffer_count, color_space space) {
  FrameworkParams params;
  params.buffer_count = buffer_count;
  params.space = space;
  params.corner = BPoint(319, 199);  // 640 x 480 pages
  return params;
}

// ---- Touching the window inside a frame while the screen is taken away ----

// The client, inside its first frame, sets its title (with the window locked, as the
// header asks) or calls Sync(), while the screen is taken back by the close box or a
// workspace switch, the client acting first or the taking beginning first. The taking
// waits for the frame; the client's call waits for nothing that waits for it.
TEST(WindowScreenClient, TouchingTheWindowInsideAFrameWhileTheScreenIsTakenNeverHangs) {
  enum class Action { SET_TITLE, SYNC };
  enum class Taking { CLOSE_BOX, WORKSPACE_SWITCH };
  struct {
    int line;
    const char* what;
    Action action;
    Taking taking;
    bool client_first;
  } rows[] = {
      {__LINE__, "title, close box, taken first", Action::SET_TITLE, Taking::CLOSE_BOX, false},
      {__LINE__, "Sync, close box, taken first", Action::SYNC, Taking::CLOSE_BOX, false},
      {__LINE__, "title, switch, taken first", Action::SET_TITLE, Taking::WORKSPACE_SWITCH,
       false},
      {__LINE__, "Sync, switch, taken first", Action::SYNC, Taking::WORKSPACE_SWITCH, false},
      {__LINE__, "title, close box, client first", Action::SET_TITLE, Taking::CLOSE_BOX, true},
      {__LINE__, "Sync, switch, client first", Action::SYNC, Taking::WORKSPACE_SWITCH, true},
  };
  framework_fixture::RunningApplication running;
  const display_control::Mode desktop = display_control::current_mode();
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
    FrameworkParams params = params_for(2, B_CMAP8);
    long status = 0;
    const char* message = NULL;
    FrmWindowScreen* window = new FrmWindowScreen(params, status, message);
    ASSERT_EQ(status, 0) << message;

    const sem_id go = create_sem(0, "client_go");
    std::atomic<bool> in_frame{false};
    std::atomic<bool> acted{false};
    auto act = [&] {
      if (row.action == Action::SET_TITLE) {
        if (window->Lock()) {
          window->SetTitle("Renamed");
          window->Unlock();
        }
      } else {
        window->Sync();
      }
      acted.store(true);
    };
    auto client = std::make_unique<DrawingClient>(
        window, DrawingClient::Options().Draw([&](const Framework::Buffer&, int64 frame) {
          if (frame != 0) return;
          in_frame.store(true);
          if (row.client_first) act();
          acquire_sem_etc(go, 1, B_RELATIVE_TIMEOUT, 10000000);
          if (!row.client_first) act();
        }));
    window->Show();
    const thread_id window_thread = window->Thread();
    ASSERT_TRUE(wait_until([&] { return in_frame.load(); }));

    ThreadJoiner threads;
    std::atomic<bool> taken{false};
    if (row.client_first) {
      ASSERT_TRUE(wait_until([&] { return acted.load(); }));
    }
    if (row.taking == Taking::CLOSE_BOX) {
      ASSERT_EQ(display_control::click_close_box(window), B_OK);
    } else {
      threads.spawn("switch_away", [&] {
        display_control::switch_workspace(1);
        taken.store(true);
        return 0;
      });
    }
    // The taking has begun (the window is off the screen's list) and waits for the frame.
    ASSERT_TRUE(wait_until([] { return display_control::windows_front_to_back().empty(); }));
    EXPECT_FALSE(taken.load()) << "the screen was taken back while the client was drawing";
    release_sem(go);
    EXPECT_TRUE(wait_until([&] { return acted.load(); }))
        << "the client's call inside its frame waits for the screen being taken";
    if (row.taking == Taking::CLOSE_BOX) {
      // The window quits on its own thread: the client's next frame_open fails.
      EXPECT_TRUE(client->WaitEnded()) << "the close did not complete";
      EXPECT_TRUE(wait_until([&] {
        thread_info info;
        return get_thread_info(window_thread, &info) != B_OK;
      })) << "the window was not destroyed";
      window = NULL;
    } else {
      EXPECT_TRUE(wait_until([&] { return taken.load(); })) << "the switch did not complete";
      EXPECT_EQ(display_control::current_mode().width, desktop.width);
      threads.join_all();
      ASSERT_EQ(display_control::switch_workspace(0), B_OK);
      if (row.action == Action::SET_TITLE) {
        EXPECT_STREQ(window->Title(), "Renamed");
      }
      quit_window(window);
    }
    EXPECT_TRUE(client->WaitEnded());
    EXPECT_EQ(display_control::current_mode().width, desktop.width);
    client.reset();
    delete_sem(go);
    ASSERT_TRUE(running.Drain());
  }
}

}  // namespace
