// What a client may do with its own window from its drawing thread, for every framework
// and every way a window goes: lock it between frames or inside a frame, close it itself,
// or call frame_open() twice by mistake; while the program closes the window, the user
// clicks its close box, or the window is deactivated and activated again. None of it may
// hang the application, and the client always ends on a failed frame_open().
//
// Each case holds the client just before its action on the window, starts the close or
// the deactivation, waits until the window's thread is inside it (holding its lock and
// blocked, where it does that), and only then lets the client act: the order in which a
// lock taken at the wrong moment would wait for ever.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <OS.h>
#include <Window.h>

#include <atomic>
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

enum class Scenario { LockBetweenFrames, LockInsideFrame, QuitFromDrawingThread, FrameOpenTwice };
enum class Closing { ByProgram, ByCloseBox, DeactivatedAndActivated };

const char* scenario_name(Scenario s) {
  switch (s) {
    case Scenario::LockBetweenFrames: return "LockBetweenFrames";
    case Scenario::LockInsideFrame: return "LockInsideFrame";
    case Scenario::QuitFromDrawingThread: return "QuitFromDrawingThread";
    case Scenario::FrameOpenTwice: return "FrameOpenTwice";
  }
  return "?";
}

const char* closing_name(Closing c) {
  switch (c) {
    case Closing::ByProgram: return "ByProgram";
    case Closing::ByCloseBox: return "ByCloseBox";
    case Closing::DeactivatedAndActivated: return "DeactivatedAndActivated";
  }
  return "?";
}

// The drawing thread of a scenario. Before each of its actions on the window it waits at
// a gate the test opens (Open()); once the gate is gone it runs freely.
class ScenarioClient {
public:
  ScenarioClient(Framework* framework, BWindow* window, Scenario scenario)
      : fFramework(framework), fWindow(window), fScenario(scenario) {
    fGate = create_sem(0, "scenario_gate");
    fThread = spawn_thread(&ScenarioClient::Entry, FRAMEWORK_DRAWING_THREAD_NAME,
                           B_NORMAL_PRIORITY, this);
    EXPECT_GE(fThread, 0);
    resume_thread(fThread);
  }
  ~ScenarioClient() {
    Open();
    EXPECT_TRUE(WaitEnded()) << "the drawing thread outlived the test";
  }

  void Open() { delete_sem(fGate); }
  bool WaitAtGate() {
    return wait_until([&] { return fAtGate.load() && blocked_or_ended(fThread); });
  }
  bool WaitEnded() { return wait_until([&] { return fEnded.load(); }); }
  bool WaitClosed(int64 n) { return wait_until([&] { return fClosed.load() >= n || fEnded.load(); }); }
  int64 closed() const { return fClosed.load(); }
  status_t end_result() const { return fEndResult; }

private:
  static int32 Entry(void* client) {
    static_cast<ScenarioClient*>(client)->Loop();
    return 0;
  }

  // True when the client may act: the gate was passed or is gone.
  void Gate() {
    fAtGate.store(true);
    acquire_sem(fGate);
    fAtGate.store(false);
  }

  void Loop() {
    for (int64 frame = 0;; frame++) {
      Framework::Buffer buffer;
      status_t result = fFramework->frame_open(buffer);
      if (result != B_OK) {
        fEndResult = result;
        break;
      }
      fill_frame(buffer, uint8(frame));
      if (fScenario == Scenario::LockInsideFrame) {
        Gate();
        if (fWindow->Lock())
          fWindow->Unlock();
      }
      if (fScenario == Scenario::FrameOpenTwice) {
        Gate();
        Framework::Buffer again;
        result = fFramework->frame_open(again);
        if (result != B_OK) {
          fEndResult = result;
          break;
        }
      }
      fFramework->frame_close();
      fClosed.fetch_add(1);
      if (fScenario == Scenario::LockBetweenFrames) {
        Gate();
        if (fWindow->Lock())
          fWindow->Unlock();
      }
      if (fScenario == Scenario::QuitFromDrawingThread) {
        Gate();
        if (fWindow->Lock())
          fWindow->Quit();   // returns at once; the next frame_open() fails
      }
    }
    fEnded.store(true);
  }

  Framework* fFramework;
  BWindow* fWindow;
  Scenario fScenario;
  sem_id fGate;
  thread_id fThread;
  std::atomic<bool> fAtGate{false};
  std::atomic<bool> fEnded{false};
  std::atomic<int64> fClosed{0};
  status_t fEndResult = B_OK;
};

using Case = std::tuple<Scenario, Kind, Closing>;

class ClientScenario : public ::testing::TestWithParam<Case> {};

// The window's thread holds the window's lock and is blocked: inside a close, a
// deactivation or a teardown that waits for something. Not every case gets there; a
// short bound then lets the case go on.
bool window_thread_blocked_holding_its_lock(BWindow* window, thread_id window_thread) {
  return wait_until([&] {
    thread_info info;
    return get_thread_info(window_thread, &info) == B_OK && info.state == B_THREAD_WAITING &&
           window->LockingThread() == window_thread;
  }, kStaysBlockedSeconds);
}

TEST_P(ClientScenario, EndsWithoutAHangAndTheClientEndsOnAFailedFrameOpen) {
  const auto [scenario, kind, closing] = GetParam();
  client_test::Watchdog watchdog(std::string(scenario_name(scenario)) + " " +
                                     client_test::kind_name(kind) + " " + closing_name(closing),
                                 client_test::kCaseSeconds);
  RunningApplication app;
  client_test::Built built;
  built.Build(kind);
  ASSERT_EQ(built.status, B_OK);
  BWindow* window = built.window;
  ScenarioClient client(built.framework, window, scenario);
  window->Show();
  const thread_id window_thread = window->Thread();
  ASSERT_GE(window_thread, 0);

  // Frames flow: the client reaches its first action.
  ASSERT_TRUE(client.WaitAtGate());

  // The client closes its window itself, or goes on drawing after its action.
  const bool client_closes = scenario == Scenario::QuitFromDrawingThread;
  const bool client_goes_on =
      scenario == Scenario::LockBetweenFrames || scenario == Scenario::LockInsideFrame;
  test_support::ThreadJoiner closer;
  switch (closing) {
    case Closing::ByProgram: {
      // Quits the way a program does; returns once the window is gone. The client's
      // action waits until the close is under way.
      const thread_id quitter = closer.spawn("quitter", [window] {
        quit_window(window);
        return 0;
      });
      ASSERT_TRUE(wait_until([&] { return blocked_or_ended(quitter); }));
      break;
    }
    case Closing::ByCloseBox:
      ASSERT_EQ(display_control::click_close_box(window), B_OK);
      break;
    case Closing::DeactivatedAndActivated:
      ASSERT_EQ(display_control::deactivate_all(), B_OK);
      break;
  }
  window_thread_blocked_holding_its_lock(window, window_thread);
  client.Open();

  if (closing == Closing::DeactivatedAndActivated && !client_closes) {
    ASSERT_EQ(display_control::activate(window), B_OK);
    if (client_goes_on) {
      const int64 closed = client.closed();
      EXPECT_TRUE(client.WaitClosed(closed + 2)) << "no frames after the activation";
    }
    closer.spawn("quitter", [window] {
      quit_window(window);
      return 0;
    });
  }

  EXPECT_TRUE(client.WaitEnded()) << "the client did not end";
  EXPECT_TRUE(wait_until([&] { return has_ended(window_thread); }))
      << "the window did not close";
  closer.join_all();

  // The error of the failed wait; a second frame_open() that cannot wait for a frame the
  // client holds itself is refused.
  const bool refused_twice = scenario == Scenario::FrameOpenTwice &&
                             (kind == Kind::Null || kind == Kind::WindowScreen);
  EXPECT_EQ(client.end_result(), refused_twice ? B_NOT_ALLOWED : B_BAD_SEM_ID);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const auto [scenario, kind, closing] = info.param;
  return std::string(scenario_name(scenario)) + "_" + client_test::kind_name(kind) + "_" +
         closing_name(closing);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFramework, ClientScenario,
    ::testing::Combine(::testing::Values(Scenario::LockBetweenFrames, Scenario::LockInsideFrame,
                                         Scenario::QuitFromDrawingThread,
                                         Scenario::FrameOpenTwice),
                       ::testing::Values(Kind::Null, Kind::Bitmap, Kind::Direct, Kind::DirectLC,
                                         Kind::WindowScreen),
                       ::testing::Values(Closing::ByProgram, Closing::ByCloseBox,
                                         Closing::DeactivatedAndActivated)),
    case_name);

}  // namespace
