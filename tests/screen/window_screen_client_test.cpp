// The exclusive screen and what its client does while frames are presented: touching
// its window inside a frame while the screen is taken away (nothing may wait in a
// circle), drawing ahead of the retrace (each retrace shows the frame reported for it,
// whole), and the user's input while flips wait for the retrace.
#include <FrameListener.h>
#include <FrmWindowScreen.h>
#include <InputDefs.h>
#include <View.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "../feedback/records_fixture.h"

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

// ---- Presenting on the virtual clock ----

// Frame `sequence`, in B_RGB32: every pixel of it tells the frame and its place.
void draw_frame(const Framework::Buffer& buffer, int64 sequence) {
  for (int32 y = 0; y < buffer.height; y++) {
    uint8* row = static_cast<uint8*>(buffer.bits) + ptrdiff_t(y) * buffer.bytes_per_row;
    for (int32 x = 0; x < buffer.width; x++) {
      row[4 * x + 0] = uint8(sequence);                    // blue
      row[4 * x + 1] = uint8(x * 3 + sequence * 7);        // green
      row[4 * x + 2] = uint8(y * 5 + sequence * 11);       // red
      row[4 * x + 3] = 255;
    }
  }
}

// The frame the captured screen shows, whole: its sequence (modulo 256), or -1 when
// some pixel is not of the frame the first one tells (a frame partly overdrawn, or none).
int64 frame_on_screen() {
  int32 width = 0, height = 0;
  const std::vector<uint8> rgba = display_control::capture_rgba(&width, &height);
  if (width != 640 || height != 480) return -1;
  const int64 sequence = rgba[2];
  for (int32 y = 0; y < height; y++) {
    for (int32 x = 0; x < width; x++) {
      const uint8* pixel = &rgba[(size_t(y) * width + x) * 4];
      if (pixel[2] != uint8(sequence) || pixel[1] != uint8(x * 3 + sequence * 7) ||
          pixel[0] != uint8(y * 5 + sequence * 11))
        return -1;
    }
  }
  return sequence;
}

// Whether the captured screen is black all over: nothing shown yet.
bool screen_is_black() {
  int32 width = 0, height = 0;
  const std::vector<uint8> rgba = display_control::capture_rgba(&width, &height);
  for (size_t i = 0; i < rgba.size(); i += 4)
    if (rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0) return false;
  return true;
}

// The frames reported shown at `retrace`.
std::vector<frame_record> shown_at(records::Records& records, int64 retrace) {
  std::vector<frame_record> found;
  for (const frame_record& r : records.all())
    if (r.fate == B_FRAME_SHOWN && r.retrace == retrace) found.push_back(r);
  return found;
}

// The record of frame `sequence`; one with no fate when there is none yet.
frame_record record_of(records::Records& records, int64 sequence) {
  for (const frame_record& r : records.all())
    if (r.sequence == sequence) return r;
  return frame_record{};
}

// A view over the whole screen that counts the keys and buttons pressed in it.
class InputView : public BView {
public:
  InputView() : BView(BRect(0, 0, 639, 479), "input", B_FOLLOW_ALL, 0) {}
  void KeyDown(const char*, int32) override { keys.fetch_add(1); }
  void MouseDown(BPoint) override { buttons.fetch_add(1); }
  std::atomic<int32> keys{0};
  std::atomic<int32> buttons{0};
};

// The exclusive screen, 640 x 480 in 32 bits, its retrace at 50 Hz on the virtual clock,
// and a client that draws frame n as fast as the ring lets it.
class PresentedScreenTest : public testing::Test {
protected:
  void TearDown() override {
    // The clock first: a flip asleep on it finishes on the host's clock.
    display_control::use_virtual_clock(false);
    if (window != NULL) quit_window(window);
    window = NULL;
    client.reset();
    display_control::set_retrace_rate(60);
  }

  void start(uint32 buffer_count) {
    params.buffer_count = buffer_count;
    params.space = B_RGB32;
    params.corner = BPoint(639, 479);
    window = new FrmWindowScreen(params, status, message);
    ASSERT_EQ(status, 0) << message;
    records.clear();
    window->SetFrameListener(&records);
    view = new InputView;
    window->AddChild(view);
    display_control::set_retrace_rate(50);  // 20000 us
    display_control::use_virtual_clock(true);
    client = std::make_unique<DrawingClient>(
        window, DrawingClient::Options().Draw(
                    [](const Framework::Buffer& b, int64 frame) { draw_frame(b, frame); }));
    window->Show();
    ASSERT_TRUE(window->Lock());
    view->MakeFocus(true);
    window->Unlock();
  }

  // The client has closed `frames`, all the ring lets it, and waits for a page, and the
  // flip of the next frame waits for the retrace.
  bool presenter_and_client_wait(int64 frames) {
    return wait_until([&] {
      thread_info info;
      return client->closed() == frames && client->attempts() == client->opened() + 1 &&
             get_thread_info(client->thread(), &info) == B_OK &&
             info.state == B_THREAD_WAITING && display_control::clock_sleepers() == 1;
    });
  }

  framework_fixture::RunningApplication running;
  FrameworkParams params;
  long status = 0;
  const char* message = NULL;
  FrmWindowScreen* window = NULL;
  InputView* view = NULL;
  records::Records records;
  std::unique_ptr<DrawingClient> client;
};

// A client ahead of the retrace never draws into the page being scanned out: at every
// retrace the screen shows exactly the frame the window reports shown there, whole, one
// frame a retrace in the order they were closed; before the first retrace it shows none.
TEST_F(PresentedScreenTest, EachRetraceShowsTheFrameReportedForItWhole) {
  for (uint32 buffers : {2u, 3u, 5u}) {
    SCOPED_TRACE(testing::Message() << buffers << " buffers");
    ASSERT_NO_FATAL_FAILURE(start(buffers));
    // The page on the screen is not handed out: the client fills the others.
    ASSERT_TRUE(presenter_and_client_wait(int64(buffers) - 1));
    EXPECT_TRUE(screen_is_black()) << "a frame is on the screen before its flip";
    for (int64 n = 0; n < 12; n++) {
      SCOPED_TRACE(testing::Message() << "retrace " << n + 1);
      display_control::advance_retraces(1);
      // The page replaced came back, and the client drew its next frame there.
      ASSERT_TRUE(presenter_and_client_wait(int64(buffers) + n));
      const std::vector<frame_record> shown = shown_at(records, display_control::retrace_count());
      ASSERT_EQ(shown.size(), 1u) << "not one frame shown at this retrace";
      EXPECT_EQ(shown[0].sequence, n) << "frames shown out of order";
      EXPECT_EQ(frame_on_screen(), n) << "the screen does not show the frame reported, whole";
    }
    TearDown();
  }
}

// Frames whose flips are still waiting when the screen is taken back and given again are
// never shown, not even onto the pages the new connection cleared: they are reported
// given back, their slots come back with the connection, and the frames drawn since are
// shown in their turn.
TEST_F(PresentedScreenTest, FramesClosedBeforeTheScreenComesBackAreNeverShown) {
  ASSERT_NO_FATAL_FAILURE(start(3));
  // Frames 0 and 1 closed, the flip of frame 0 waiting for the retrace.
  ASSERT_TRUE(presenter_and_client_wait(2));
  ASSERT_EQ(display_control::switch_workspace(1), B_OK);
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  // The connection gave the client frames 0 and 1's slots again, and 2's: it drew frames
  // 2 and 3, and waits for the page the screen shows.
  ASSERT_TRUE(presenter_and_client_wait(4));
  EXPECT_TRUE(screen_is_black());

  display_control::advance_retraces(1);
  ASSERT_TRUE(presenter_and_client_wait(4));
  EXPECT_TRUE(shown_at(records, display_control::retrace_count()).empty())
      << "a frame closed before the screen came back was shown";
  for (int64 n = 0; n < 2; n++) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    EXPECT_EQ(record_of(records, n).fate, B_FRAME_GIVEN_BACK);
    EXPECT_EQ(record_of(records, n).reason, B_FRAME_DISCONNECTED);
  }
  EXPECT_TRUE(screen_is_black());

  display_control::advance_retraces(1);
  ASSERT_TRUE(presenter_and_client_wait(5));
  const std::vector<frame_record> shown = shown_at(records, display_control::retrace_count());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].sequence, 2);
  EXPECT_EQ(frame_on_screen(), 2);
}

// The user's keys and buttons reach the window while flips wait for the retrace, however
// many the ring holds: the clock stands still, and every press is handled before the
// next retrace comes. The frames go on flipping in order, one a retrace.
TEST_F(PresentedScreenTest, InputReachesTheWindowWhileFlipsWaitForTheRetrace) {
  for (uint32 buffers : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(testing::Message() << buffers << " buffers");
    ASSERT_NO_FATAL_FAILURE(start(buffers));
    ASSERT_EQ(display_control::move_pointer(320, 240), B_OK);
    // With one buffer the client draws on the page shown; with more, on the others.
    const int64 ahead = buffers == 1 ? 1 : int64(buffers) - 1;
    for (int64 n = 0; n < 4; n++) {
      SCOPED_TRACE(testing::Message() << "before retrace " << n + 1);
      ASSERT_TRUE(presenter_and_client_wait(ahead + n));
      const int32 keys = view->keys.load();
      const int32 buttons = view->buttons.load();
      ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);
      ASSERT_EQ(display_control::release_key(B_KEY_A), B_OK);
      ASSERT_EQ(display_control::press_button(), B_OK);
      ASSERT_EQ(display_control::release_button(), B_OK);
      EXPECT_TRUE(wait_until([&] { return view->keys.load() > keys; }))
          << "a key waited behind the flips";
      EXPECT_TRUE(wait_until([&] { return view->buttons.load() > buttons; }))
          << "a button waited behind the flips";
      display_control::advance_retraces(1);
      ASSERT_TRUE(presenter_and_client_wait(ahead + n + 1));
      const std::vector<frame_record> shown = shown_at(records, display_control::retrace_count());
      ASSERT_EQ(shown.size(), 1u) << "not one frame shown at this retrace";
      EXPECT_EQ(shown[0].sequence, n);
    }
    TearDown();
  }
}

}  // namespace
