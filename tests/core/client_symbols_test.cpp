// A client program may define functions whose names and signatures happen to be those
// of the library's own helpers. The client's calls reach the client's functions and the
// library's calls its own: nothing of the library is replaced behind its back.
#include <gtest/gtest.h>

#include <FrmNullWindow.h>

#include <atomic>
#include <cstddef>

#include "framework_fixture.h"

using namespace framework_fixture;

namespace {
std::atomic<int> g_client_helper_calls{0};
}  // namespace

// The client's own, deliberately under the names the library uses inside.
void* os_malloc(size_t) {
  g_client_helper_calls++;
  return nullptr;
}
void os_free(void*) { g_client_helper_calls++; }
int32 frame_width(const BPoint&) {
  g_client_helper_calls++;
  return 0;
}
sem_id kreate_sem(int32, const char*) {
  g_client_helper_calls++;
  return B_NO_MORE_SEMS;
}

TEST(ClientSymbols, AClientsFunctionsOfTheLibrarysNamesLeaveTheLibraryAlone) {
  RunningApplication app;
  FrameworkParams params;
  params.buffer_count = 2;
  params.space = B_RGB32;
  params.corner = BPoint(319, 199);
  long status = B_OK;
  const char* message = "untouched";
  FrmNullWindow* window = new FrmNullWindow(params, status, message);
  EXPECT_EQ(status, B_OK);
  EXPECT_STREQ(message, "untouched");

  DrawingClient client(window, DrawingClient::Gated());
  window->Show();
  client.Permit(1);
  ASSERT_TRUE(client.WaitClosed(1));
  client.Unblock();  // free-running until the window's destruction ends it
  quit_window(window);
  ASSERT_TRUE(client.WaitEnded());
  EXPECT_EQ(g_client_helper_calls, 0);

  // And the client's calls still reach the client's functions.
  EXPECT_EQ(os_malloc(16), nullptr);
  EXPECT_EQ(g_client_helper_calls, 1);
}
