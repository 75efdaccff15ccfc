// A client error the null and window-screen frameworks refuse: frame_open called again
// before frame_close. The refusal ends the open frame unshown, and the next frame_open
// opens a new one, as for any frame.
#include <gtest/gtest.h>

#include <OS.h>
#include <Window.h>

#include <atomic>

#include "FrmNullWindow.h"
#include "FrmWindowScreen.h"
#include "framework_fixture.h"
#include "test_support.h"

namespace {

using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using test_support::wait_until;

// The client: a frame, frame_open again, then two whole frames.
struct Client {
  Framework* framework = NULL;
  std::atomic<status_t> results[4] = {1, 1, 1, 1};  // 1: not returned yet
  std::atomic<bool> ended{false};

  static int32 Run(void* data) {
    Client& c = *static_cast<Client*>(data);
    Framework::Buffer buffer;
    c.results[0] = c.framework->frame_open(buffer);
    c.results[1] = c.framework->frame_open(buffer);  // before frame_close
    for (int i = 2; i < 4; i++) {
      c.results[i] = c.framework->frame_open(buffer);
      if (c.results[i] == B_OK) c.framework->frame_close();
    }
    while (c.framework->frame_open(buffer) == B_OK) c.framework->frame_close();
    c.ended = true;
    return 0;
  }
};

template <class F>
void expect_refusal_ends_the_frame() {
  static FrameworkParams params;  // the exclusive screen keeps these for its life
  static long status;
  static const char* message;
  params.buffer_count = 2;
  params.space = B_RGB32;
  params.corner = BPoint(63, 47);
  status = 0;
  message = NULL;
  F* window = new F(params, status, message);
  ASSERT_EQ(status, 0) << message;
  Client client;
  client.framework = window;
  const thread_id thread =
      spawn_thread(&Client::Run, FRAMEWORK_DRAWING_THREAD_NAME, B_NORMAL_PRIORITY, &client);
  window->Show();
  resume_thread(thread);
  EXPECT_TRUE(wait_until([&] { return client.results[3].load() != 1; }))
      << "the frame after the refusal was never handed out";
  EXPECT_EQ(client.results[0].load(), B_OK);
  EXPECT_EQ(client.results[1].load(), B_NOT_ALLOWED);
  EXPECT_EQ(client.results[2].load(), B_OK);
  EXPECT_EQ(client.results[3].load(), B_OK);
  quit_window(window);
  EXPECT_TRUE(wait_until([&] { return client.ended.load(); }));
}

TEST(FrameOpenTwice, TheRefusalEndsTheOpenFrameAndTheNextOpensANewOne) {
  RunningApplication app;
  {
    SCOPED_TRACE("FrmNullWindow");
    expect_refusal_ends_the_frame<FrmNullWindow>();
  }
  {
    SCOPED_TRACE("FrmWindowScreen");
    expect_refusal_ends_the_frame<FrmWindowScreen>();
  }
}

}  // namespace
