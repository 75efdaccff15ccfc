// How a program ends, for every framework and every way its window goes: the close box,
// a quit request posted to the window, Quit() from another thread or from the drawing
// thread, and the application quitting. The client is a subclass that owns what its
// drawing thread uses every frame (a renderer held by std::unique_ptr, and a queue of
// the keys the window's thread receives), as a game would be written.
//
// Whatever the way, the drawing thread has ended before the subclass's destructor
// starts (so nothing the subclass owns is used after it is destroyed), and no frame_open
// that began after the window agreed to quit hands out a frame. Each round is run three
// times: with the client held inside a frame while the window starts to close, held
// between two frames (in its own work, holding nothing of the window's), and drawing
// freely.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <OS.h>
#include <Window.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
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

enum class Ending { CloseBox, QuitRequest, QuitFromAnotherThread, QuitFromDrawingThread,
                    ApplicationQuits };

const char* ending_name(Ending e) {
  switch (e) {
    case Ending::CloseBox: return "CloseBox";
    case Ending::QuitRequest: return "QuitRequest";
    case Ending::QuitFromAnotherThread: return "QuitFromAnotherThread";
    case Ending::QuitFromDrawingThread: return "QuitFromDrawingThread";
    case Ending::ApplicationQuits: return "ApplicationQuits";
  }
  return "?";
}

// What a round learns, kept outside the window: the window is gone at the end.
struct Record {
  std::atomic<thread_id> client{-1};
  std::atomic<bool> quit_agreed{false};        // see Game::Quit()
  std::atomic<int64> frames{0};
  std::atomic<int64> frames_after_quit{0};     // opened by a frame_open begun after that
  std::atomic<int64> keys_drawn{0};
  std::atomic<bool> destruction_began{false};
  std::atomic<bool> client_ran_into_destruction{false};
  status_t end_result = B_OK;
};

// The part of the client that draws: a palette of its own, in memory of its own.
class Renderer {
public:
  Renderer() : fShades(new uint8[256]) {
    for (int i = 0; i < 256; i++) fShades[i] = uint8(255 - i);
  }
  void Draw(const Framework::Buffer& buffer, int64 frame, int64 keys) {
    fill_frame(buffer, fShades[uint8(frame + keys)]);
  }

private:
  std::unique_ptr<uint8[]> fShades;
};

// A game written against a framework: it owns its renderer and its input queue.
template <class F>
class Game : public F {
public:
  Game(Record& record, FrameworkParams& params, long& status, const char*& message)
      : F(params, status, message), fRecord(record), renderer(new Renderer) {}
  ~Game() override {
    // The first step of the window's destruction: the client must be gone by now.
    fRecord.destruction_began.store(true);
    const thread_id client = fRecord.client.load();
    if (client >= 0 && !has_ended(client)) fRecord.client_ran_into_destruction.store(true);
  }

  // The window has agreed to quit once Quit() has returned on the window's or the
  // drawing thread, and once its loop has ended (a Quit() from another thread returns
  // only when the window is gone): a frame_open() begun after that must fail.
  void Quit() override {
    Record& record = fRecord;   // from another thread, the window is gone when F::Quit() returns
    F::Quit();
    record.quit_agreed.store(true);
  }
  void LoopEnded() override {
    fRecord.quit_agreed.store(true);
    F::LoopEnded();
  }
  void KeyDown(const char* bytes, int32 count) override {
    std::lock_guard<std::mutex> guard(fInputLock);
    fInput.push_back(count > 0 ? bytes[0] : 0);
  }
  // On the drawing thread, each frame: the keys that came since the last one.
  int64 TakeInput() {
    std::lock_guard<std::mutex> guard(fInputLock);
    const int64 taken = int64(fInput.size());
    fInput.clear();
    return taken;
  }

  Record& fRecord;
  std::unique_ptr<Renderer> renderer;

private:
  std::mutex fInputLock;
  std::deque<char> fInput;
};

// Where the drawing thread stops at its turning frame until the test lets it go on.
enum class Hold { InsideTheFrame, AfterTheFrame, No };

const char* hold_name(Hold h) {
  switch (h) {
    case Hold::InsideTheFrame: return "client held inside a frame";
    case Hold::AfterTheFrame: return "client held between two frames";
    case Hold::No: return "client drawing freely";
  }
  return "?";
}

// The drawing thread. Its turning frame is the first from kTurningFrame on that has drawn
// the keys the test typed: it tells the test, stops inside that frame or after it until
// the test lets it go on when asked to hold, and with Ending::QuitFromDrawingThread
// closes its window after it.
constexpr int64 kTurningFrame = 3;
constexpr const char* kTyped = "go";
constexpr int64 kTypedKeys = 2;

template <class F>
class GameClient {
public:
  GameClient(Game<F>* game, Record& record, Ending ending, Hold hold)
      : fGame(game), fRecord(record), fEnding(ending), fHold(hold) {
    fReached = create_sem(0, "game_frame_reached");
    fGo = create_sem(0, "game_may_go_on");
    fThread = spawn_thread(&GameClient::Entry, FRAMEWORK_DRAWING_THREAD_NAME, B_NORMAL_PRIORITY,
                           this);
    fRecord.client.store(fThread);
    resume_thread(fThread);
  }
  ~GameClient() {
    delete_sem(fGo);
    delete_sem(fReached);
    status_t exit_value;
    wait_for_thread(fThread, &exit_value);
  }

  bool WaitReached() {
    return acquire_sem_etc(fReached, 1, B_RELATIVE_TIMEOUT, 10000000) == B_OK;
  }
  void GoOn() { release_sem(fGo); }
  thread_id thread() const { return fThread; }

private:
  static int32 Entry(void* data) {
    static_cast<GameClient*>(data)->Loop();
    return 0;
  }

  void Loop() {
    for (int64 frame = 0;; frame++) {
      const bool after_quit = fRecord.quit_agreed.load();
      Framework::Buffer buffer;
      const status_t result = fGame->frame_open(buffer);
      if (result != B_OK) {
        fRecord.end_result = result;
        return;
      }
      if (after_quit) fRecord.frames_after_quit.fetch_add(1);
      const int64 keys = fGame->TakeInput();
      fRecord.keys_drawn.fetch_add(keys);
      fGame->renderer->Draw(buffer, frame, keys);
      const bool turning = !fTurned && frame >= kTurningFrame &&
                           fRecord.keys_drawn.load() >= kTypedKeys;
      if (turning) {
        fTurned = true;
        release_sem(fReached);
        if (fHold == Hold::InsideTheFrame) acquire_sem(fGo);
      }
      fGame->frame_close();
      fRecord.frames.fetch_add(1);
      if (turning && fHold == Hold::AfterTheFrame) acquire_sem(fGo);
      if (turning && fEnding == Ending::QuitFromDrawingThread && fGame->Lock())
        fGame->Quit();
    }
  }

  Game<F>* fGame;
  Record& fRecord;
  Ending fEnding;
  Hold fHold;
  bool fTurned = false;
  sem_id fReached;
  sem_id fGo;
  thread_id fThread;
};

using Case = std::tuple<Kind, Ending>;

class ProgramEnd : public ::testing::TestWithParam<Case> {};

// The window-screen framework keeps the addresses of params, status and message.
struct Construction {
  FrameworkParams params = {3, B_RGB32, BPoint(159, 99)};
  long status = B_OK;
  const char* message = "untouched";
};

template <class F>
void run_round(Ending ending, Hold hold) {
  SCOPED_TRACE(hold_name(hold));
  Record record;
  std::optional<RunningApplication> app;
  app.emplace();
  Construction made;
  Game<F>* game = new Game<F>(record, made.params, made.status, made.message);
  ASSERT_EQ(made.status, B_OK) << made.message;
  std::optional<GameClient<F>> client;
  client.emplace(game, record, ending, hold);
  game->Show();
  const thread_id window_thread = game->Thread();
  ASSERT_GE(window_thread, 0);

  // Keys reach the queue the frame loop drains.
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == game; }));
  ASSERT_EQ(display_control::type_text(kTyped), B_OK);
  ASSERT_TRUE(client->WaitReached()) << "no frames, or the keys never reached the queue";

  test_support::ThreadJoiner closer;
  switch (ending) {
    case Ending::CloseBox:
      ASSERT_EQ(display_control::click_close_box(game), B_OK);
      break;
    case Ending::QuitRequest:
      ASSERT_EQ(game->PostMessage(B_QUIT_REQUESTED), B_OK);
      break;
    case Ending::QuitFromAnotherThread: {
      const thread_id quitter = closer.spawn("quitter", [game] {
        quit_window(game);
        return 0;
      });
      ASSERT_TRUE(wait_until([&] { return blocked_or_ended(quitter); }));
      break;
    }
    case Ending::QuitFromDrawingThread:
      break;   // the client does it after its held frame
    case Ending::ApplicationQuits:
      app->app()->allow_quit.store(true);
      ASSERT_EQ(be_app_messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
      break;
  }
  if (hold != Hold::No && ending != Ending::QuitFromDrawingThread) {
    // Let the close get under way while the client is in the middle of its frame, or of
    // its own work.
    wait_until([&] { return record.quit_agreed.load() || blocked_or_ended(window_thread); },
               kStaysBlockedSeconds);
  }
  client->GoOn();

  ASSERT_TRUE(wait_until([&] { return has_ended(window_thread); })) << "the window did not close";
  closer.join_all();
  EXPECT_TRUE(record.quit_agreed.load());
  EXPECT_TRUE(record.destruction_began.load());
  EXPECT_FALSE(record.client_ran_into_destruction.load())
      << "the subclass's destruction began while its drawing thread still ran";
  EXPECT_TRUE(has_ended(client->thread()));
  EXPECT_EQ(record.frames_after_quit.load(), 0)
      << "frames handed out after the window agreed to quit";
  EXPECT_EQ(record.end_result, B_BAD_SEM_ID);
  EXPECT_GT(record.frames.load(), kTurningFrame);
  client.reset();
  app.reset();
}

template <class F>
void run_rounds(Ending ending) {
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (Hold hold : {Hold::InsideTheFrame, Hold::AfterTheFrame, Hold::No}) {
      run_round<F>(ending, hold);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST_P(ProgramEnd, TheClientHasEndedBeforeTheSubclassIsDestroyedAndGetsNoFrameAfterTheQuit) {
  const auto [kind, ending] = GetParam();
  client_test::Watchdog watchdog(std::string(client_test::kind_name(kind)) + " " +
                                     ending_name(ending),
                                 client_test::kCaseSeconds);
  switch (kind) {
    case Kind::Null: run_rounds<FrmNullWindow>(ending); break;
    case Kind::Bitmap: run_rounds<FrmBmpWindow>(ending); break;
    case Kind::Direct: run_rounds<FrmDirectWindow>(ending); break;
    case Kind::DirectLC: run_rounds<FrmDirectWindowLC>(ending); break;
    case Kind::WindowScreen: run_rounds<FrmWindowScreen>(ending); break;
  }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const auto [kind, ending] = info.param;
  return std::string(client_test::kind_name(kind)) + "_" + ending_name(ending);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, ProgramEnd,
    ::testing::Combine(::testing::Values(Kind::Null, Kind::Bitmap, Kind::Direct, Kind::DirectLC,
                                         Kind::WindowScreen),
                       ::testing::Values(Ending::CloseBox, Ending::QuitRequest,
                                         Ending::QuitFromAnotherThread,
                                         Ending::QuitFromDrawingThread,
                                         Ending::ApplicationQuits)),
    case_name);

}  // namespace
