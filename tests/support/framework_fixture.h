// Shared pieces for tests that drive a framework through a real application:
//
//   RunningApplication app;                        // a BApplication looping on its own thread
//   FrmNullWindow* w = new FrmNullWindow(params, status, message);
//   DrawingClient client(w, DrawingClient::Gated());   // "an_amazing_drawing_thread"
//   w->Show();
//   client.Permit(3);                              // three more frames, then it waits
//   ASSERT_TRUE(client.WaitClosed(3));
//   quit_window(w);                                // the window's destructor runs
//   ASSERT_TRUE(client.WaitEnded());
//
// Nothing here sleeps to synchronise: every wait is on an event, with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Application.h>
#include <DisplayControl.h>
#include <KernelControl.h>
#include <OS.h>
#include <Screen.h>
#include <Window.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Framework.h"
#include "test_support.h"

namespace framework_fixture {

using test_support::kDefaultWaitSeconds;
using test_support::wait_until;

// A message the application answers by counting it; see RunningApplication::Drain().
inline constexpr uint32 kDrainMessage = 'tDRN';

// An application that counts the B_QUIT_REQUESTED it receives and refuses them until
// the test allows it to quit, so that a test can check how many a close sent.
class CountingApplication : public BApplication {
public:
  CountingApplication() : BApplication("application/x-vnd.framekit-test") {}

  bool QuitRequested() override {
    if (allow_quit.load())
      return true;
    if (quit_requests.fetch_add(1) == 0) {
      shown_windows_at_first_request.store(int32(display_control::windows_front_to_back().size()));
      const display_control::Mode mode = display_control::current_mode();
      mode_width_at_first_request.store(mode.width);
      mode_height_at_first_request.store(mode.height);
    }
    return false;
  }

  void MessageReceived(BMessage* message) override {
    if (message->what == kDrainMessage) {
      drained.fetch_add(1);
      return;
    }
    BApplication::MessageReceived(message);
  }

  std::atomic<int32> quit_requests{0};   // refused requests, before quitting was allowed
  std::atomic<int32> shown_windows_at_first_request{-1};
  // The displayed mode then: a window screen that has given the screen back has had the
  // desktop's mode restored.
  std::atomic<int32> mode_width_at_first_request{-1};
  std::atomic<int32> mode_height_at_first_request{-1};
  std::atomic<bool> allow_quit{false};
  std::atomic<int64> drained{0};
};

// A CountingApplication whose loop runs on a kernel thread for the life of the object.
// Destruction lets it quit (which quits every window still open) and waits for it.
class RunningApplication {
public:
  RunningApplication() {
    fApp = new CountingApplication;
    EXPECT_EQ(fApp->InitCheck(), B_OK);
    fThread = spawn_thread(&RunningApplication::Loop, "test_application", B_NORMAL_PRIORITY, fApp);
    EXPECT_GE(fThread, 0);
    resume_thread(fThread);
    EXPECT_TRUE(wait_until([this] { return !fApp->IsLaunching(); }));
  }

  ~RunningApplication() {
    fApp->allow_quit.store(true);
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    status_t exit_value;
    wait_for_thread(fThread, &exit_value);
    delete fApp;
  }

  CountingApplication* app() const { return fApp; }

  // Waits until every message sent to the application before this call has been handled
  // (the queue is FIFO, so a marker sent now is handled after them).
  bool Drain(double seconds = kDefaultWaitSeconds) {
    const int64 target = fDrainsSent.fetch_add(1) + 1;
    if (be_app_messenger.SendMessage(kDrainMessage) != B_OK)
      return false;
    return wait_until([&] { return fApp->drained.load() >= target; }, seconds);
  }

  RunningApplication(const RunningApplication&) = delete;
  RunningApplication& operator=(const RunningApplication&) = delete;

private:
  static int32 Loop(void* app) {
    static_cast<BApplication*>(app)->Run();
    return 0;
  }

  CountingApplication* fApp;
  thread_id fThread;
  std::atomic<int64> fDrainsSent{0};
};

// Quits a window the way a client destroys one: with the window locked, Quit(). For a
// window that runs, this returns once its thread (and so its destructor) has ended.
inline void quit_window(BWindow* window) {
  if (window->Lock())
    window->Quit();
}

// Runs `action` with the window locked, so its thread dispatches nothing meanwhile.
template <typename Action>
void with_window_locked(BWindow* window, Action action) {
  ASSERT_TRUE(window->Lock());
  action();
  window->Unlock();
}

// Waits until the window's thread has handled every message posted to it before this
// call: a marker handler in the window counts what reaches it. The window's teardown
// detaches the handler (Looper() becomes NULL); it is not deleted with the window.
class WindowDrain : public BHandler {
public:
  explicit WindowDrain(BWindow* window) : BHandler("window_drain") {
    if (window->Lock()) {
      window->AddHandler(this);
      window->Unlock();
    }
  }
  ~WindowDrain() {
    BLooper* looper = Looper();
    if (looper != NULL && looper->Lock()) {
      looper->RemoveHandler(this);
      looper->Unlock();
    }
  }

  bool Drain(double seconds = kDefaultWaitSeconds) {
    BLooper* looper = Looper();
    const int64 target = fSent.fetch_add(1) + 1;
    if (looper == NULL || looper->PostMessage(kDrainMessage, this) != B_OK)
      return false;
    return wait_until([&] { return fReceived.load() >= target; }, seconds);
  }

  void MessageReceived(BMessage* message) override {
    if (message->what == kDrainMessage)
      fReceived.fetch_add(1);
    else
      BHandler::MessageReceived(message);
  }

private:
  std::atomic<int64> fSent{0};
  std::atomic<int64> fReceived{0};
};

// The client drawing thread, "an_amazing_drawing_thread", scripted by the test.
//
// It loops: frame_open(); draw; frame_close(); until frame_open() fails, and records
// what happened. With `gated`, each frame_open() needs a permit from Permit(); with
// `hold_frames`, each open frame stays open until ReleaseFrame(). Unblock() lifts both,
// so the thread runs freely until the framework makes frame_open() fail.
class DrawingClient {
public:
  using DrawFunction = std::function<void(const Framework::Buffer& buffer, int64 frame)>;

  struct Options {
    Options& Gated() { gated = true; return *this; }
    Options& HoldFrames() { hold_frames = true; return *this; }
    Options& Draw(DrawFunction f) { draw = std::move(f); return *this; }
    bool gated = false;
    bool hold_frames = false;
    DrawFunction draw;
  };
  static Options Gated() { return Options().Gated(); }

  explicit DrawingClient(Framework* framework) : DrawingClient(framework, Options()) {}
  DrawingClient(Framework* framework, Options options)
      : fFramework(framework), fOptions(std::move(options)) {
    fPermits = create_sem(0, "client_permits");
    fMayClose = create_sem(0, "client_may_close");
    fThread = spawn_thread(&DrawingClient::Entry, FRAMEWORK_DRAWING_THREAD_NAME,
                           B_NORMAL_PRIORITY, this);
    EXPECT_GE(fThread, 0);
    resume_thread(fThread);
  }

  // The thread must have ended by now (the framework's destructor waits for it); if a
  // test failed before that, let it run free so it cannot outlive its framework blocked
  // on our semaphores.
  ~DrawingClient() {
    Unblock();
    EXPECT_TRUE(WaitEnded()) << "the drawing thread outlived the test";
  }

  void Permit(int32 frames = 1) { release_sem_etc(fPermits, frames, 0); }
  void ReleaseFrame() { release_sem(fMayClose); }
  void Unblock() {
    delete_sem(fPermits);
    delete_sem(fMayClose);
  }

  // Calls of frame_open() begun, succeeded; calls of frame_close() done.
  int64 attempts() const { return fAttempts.load(); }
  int64 opened() const { return fOpened.load(); }
  int64 closed() const { return fClosed.load(); }
  bool ended() const { return fEnded.load(); }
  thread_id thread() const { return fThread; }

  bool WaitAttempts(int64 n, double s = kDefaultWaitSeconds) {
    return wait_until([&] { return attempts() >= n; }, s);
  }
  bool WaitOpened(int64 n, double s = kDefaultWaitSeconds) {
    return wait_until([&] { return opened() >= n; }, s);
  }
  bool WaitClosed(int64 n, double s = kDefaultWaitSeconds) {
    return wait_until([&] { return closed() >= n; }, s);
  }
  bool WaitEnded(double s = kDefaultWaitSeconds) {
    return wait_until([&] { return ended(); }, s);
  }
  // Waits until the thread sleeps inside its nth call of frame_open() (counting from 1)
  // and that call has not succeeded: the framework holds the client back.
  bool WaitBlockedInFrameOpen(int64 nth, double s = kDefaultWaitSeconds) {
    return wait_until([&] {
      thread_info info;
      return attempts() == nth && opened() == nth - 1 &&
             get_thread_info(fThread, &info) == B_OK && info.state == B_THREAD_WAITING;
    }, s);
  }

  // After the thread ended: the error of the failing frame_open(), and whether it left
  // the caller's buffer as it was.
  status_t end_result() const { return fEndResult; }
  bool buffer_untouched_at_end() const { return fUntouchedAtEnd; }
  // Every buffer a successful frame_open() described, in order.
  std::vector<Framework::Buffer> buffers() const {
    std::lock_guard guard(fBuffersLock);
    return fBuffers;
  }

  DrawingClient(const DrawingClient&) = delete;
  DrawingClient& operator=(const DrawingClient&) = delete;

private:
  static int32 Entry(void* client) {
    static_cast<DrawingClient*>(client)->Loop();
    return 0;
  }

  void Loop() {
    bool gated = fOptions.gated;
    bool holding = fOptions.hold_frames;
    for (int64 frame = 0;; frame++) {
      // A deleted permit semaphore means Unblock(): run freely from then on.
      if (gated && acquire_sem(fPermits) != B_OK)
        gated = false;
      Framework::Buffer buffer;
      std::memset(&buffer, kSentinel, sizeof buffer);
      fAttempts.fetch_add(1);
      const status_t result = fFramework->frame_open(buffer);
      if (result != B_OK) {
        Framework::Buffer sentinel;
        std::memset(&sentinel, kSentinel, sizeof sentinel);
        fEndResult = result;
        fUntouchedAtEnd = std::memcmp(&buffer, &sentinel, sizeof buffer) == 0;
        break;
      }
      {
        std::lock_guard guard(fBuffersLock);
        fBuffers.push_back(buffer);
      }
      fOpened.fetch_add(1);
      if (fOptions.draw)
        fOptions.draw(buffer, frame);
      if (holding && acquire_sem(fMayClose) != B_OK)
        holding = false;
      fFramework->frame_close();
      fClosed.fetch_add(1);
    }
    fEnded.store(true);
  }

  static constexpr int kSentinel = 0x5A;

  Framework* fFramework;
  Options fOptions;
  sem_id fPermits;
  sem_id fMayClose;
  thread_id fThread;
  std::atomic<int64> fAttempts{0};
  std::atomic<int64> fOpened{0};
  std::atomic<int64> fClosed{0};
  std::atomic<bool> fEnded{false};
  status_t fEndResult = B_OK;
  bool fUntouchedAtEnd = false;
  mutable std::mutex fBuffersLock;
  std::vector<Framework::Buffer> fBuffers;
};

// A short look for something that must NOT happen (a window thread that must stay
// busy). Only a fault can end it early, so it never makes a correct build fail; a
// loaded machine at worst misses a fault once. Prefer a positive event where there is
// one (DrawingClient::WaitBlockedInFrameOpen).
inline constexpr double kStaysBlockedSeconds = 0.2;

inline bool stays_false(const std::function<bool()>& condition,
                        double seconds = kStaysBlockedSeconds) {
  return !wait_until(condition, seconds);
}

// Writes `value` into every byte of the frame's pixels, row by row: what a client that
// draws the whole frame touches.
inline void fill_frame(const Framework::Buffer& buffer, uint8 value) {
  size_t chunk = 0, alignment = 1, pixels_per_chunk = 1;
  get_pixel_size_for(buffer.space, &chunk, &alignment, &pixels_per_chunk);
  const size_t row_bytes =
      (size_t(buffer.width) + pixels_per_chunk - 1) / pixels_per_chunk * chunk;
  EXPECT_GT(row_bytes, 0u) << "a frame of space " << uint32(buffer.space);
  uint8* bits = static_cast<uint8*>(buffer.bits);
  for (int32 y = 0; y < buffer.height; y++)
    std::memset(bits + ptrdiff_t(y) * buffer.bytes_per_row, value, row_bytes);
}

// The resource helpers' line on stderr for a failed call: `prefix` (ending in "0x"),
// the code in hex and its text.
inline std::string diagnostic_line(const char* prefix, status_t code) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<uint32>(code));
  return std::string(prefix) + digits + ", translating as \"" + strerror(code) + "\"\n";
}

// A framework constructed with stderr captured: what the constructor reported and wrote.
template <class F>
struct BuiltFramework {
  F* window = NULL;
  long status = B_OK;
  const char* message = "untouched";
  std::string stderr_text;
};

template <class F>
BuiltFramework<F> build_capturing(FrameworkParams params, long status_on_entry = B_OK) {
  BuiltFramework<F> built;
  built.status = status_on_entry;
  test_support::StderrCapture err;
  built.window = new F(params, built.status, built.message);
  built.stderr_text = err.Stop();
  return built;
}

// Destroys a window the way a client does and returns what that wrote on stderr.
inline std::string destroy_capturing(BWindow* window) {
  test_support::StderrCapture err;
  quit_window(window);
  return err.Stop();
}

// Where a window of `corner` + 1 pixels goes when it is centred on its screen.
inline BPoint centred_origin(BWindow* window, const BPoint& corner) {
  BScreen screen(window);
  const BRect f = screen.Frame();
  return BPoint(((f.right - f.left) - corner.x) * 0.5f, ((f.bottom - f.top) - corner.y) * 0.5f);
}

}  // namespace framework_fixture

// ---- A conformance suite for what every framework does alike. ----
//
// Compiled only where asked for (a registered suite must be instantiated in its binary):
// a test file defines FRAMEWORK_CONFORMANCE_SUITE before including this header,
// specialises FrameworkTraits for each framework it checks and instantiates the suite:
//
//   template <> struct framework_fixture::FrameworkTraits<FrmNullWindow> {
//     static FrameworkParams Params();                        // a small, valid frame
//     static BWindow* NewPlatformBase(FrameworkParams& p);    // the bare base, same values
//   };
//   using Frameworks = ::testing::Types<FrmNullWindow, ...>;
//   INSTANTIATE_TYPED_TEST_SUITE_P(Mine, FrameworkConformance, Frameworks);

#ifdef FRAMEWORK_CONFORMANCE_SUITE

namespace framework_fixture {

template <typename F>
struct FrameworkTraits;

// A small, valid frame for the suite: three 160 x 100 buffers of B_RGB32.
inline FrameworkParams conformance_frame() {
  FrameworkParams params;
  params.buffer_count = 3;
  params.space = B_RGB32;
  params.corner = BPoint(159, 99);
  return params;
}

// The platform base of a framework, bare, created with the values the framework uses.
template <class PlatformWindow>
BWindow* new_bare_window(const FrameworkParams& params, const char* title) {
  return new PlatformWindow(BRect(B_ORIGIN, params.corner), title, B_TITLED_WINDOW,
                            B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE);
}

// The creation values every framework's window has, and its frame: built with a 320 x
// 240 corner on the default 1024 x 768 screen, it is centred at (352, 264).
inline void expect_creation_values_and_centred(BWindow* window, const char* title) {
  EXPECT_STREQ(window->Title(), title);
  EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
  EXPECT_EQ(window->Flags(), uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
  EXPECT_EQ(window->Workspaces(), uint32(B_CURRENT_WORKSPACE));
  EXPECT_EQ(window->Frame(), BRect(352, 264, 352 + 319, 264 + 239));
}

template <typename F>
class FrameworkConformance : public ::testing::Test {
protected:
  using Traits = FrameworkTraits<F>;

  // Constructs with `status_on_entry`; a failed construction fails the test.
  F* Build(long status_on_entry = B_OK) {
    params = Traits::Params();
    status = status_on_entry;
    message = "untouched";
    F* framework = new F(params, status, message);
    if (status_on_entry == B_OK) {
      EXPECT_EQ(status, B_OK) << message;
    }
    return framework;
  }

  RunningApplication app;
  FrameworkParams params;
  long status = B_OK;
  const char* message = NULL;
};

TYPED_TEST_SUITE_P(FrameworkConformance);

TYPED_TEST_P(FrameworkConformance, StatusNotZeroOnEntryAcquiresNothing) {
  using Call = kernel_control::Call;
  const Call calls[] = {Call::CreateSem, Call::CreatePort, Call::CreateArea, Call::SpawnThread};
  int64 base_calls[4];
  for (int i = 0; i < 4; i++) {
    const int64 before = kernel_control::call_count(calls[i]);
    FrameworkParams p = TestFixture::Traits::Params();
    BWindow* base = TestFixture::Traits::NewPlatformBase(p);
    base_calls[i] = kernel_control::call_count(calls[i]) - before;
    quit_window(base);
  }
  const kernel_control::ObjectCounts before = kernel_control::live_objects();
  int64 counts_before[4];
  for (int i = 0; i < 4; i++)
    counts_before[i] = kernel_control::call_count(calls[i]);
  test_support::StderrCapture construction_err;
  TypeParam* framework = this->Build(-5);
  EXPECT_EQ(construction_err.Stop(), "");
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(kernel_control::call_count(calls[i]) - counts_before[i], base_calls[i])
        << "kernel call kind " << i << " made beyond the platform base's own";
  EXPECT_EQ(this->status, -5);
  EXPECT_STREQ(this->message, "untouched");
  EXPECT_EQ(framework->CountChildren(), 0);

  test_support::StderrCapture teardown_err;
  quit_window(framework);
  EXPECT_EQ(teardown_err.Stop(), "") << "freeing what was never made is no failure";
  EXPECT_EQ(this->status, -5);
  const kernel_control::ObjectCounts after = kernel_control::live_objects();
  EXPECT_EQ(after.semaphores, before.semaphores);
  EXPECT_EQ(after.areas, before.areas);
  EXPECT_EQ(after.ports, before.ports);
}

TYPED_TEST_P(FrameworkConformance, IsCreatedHiddenAndFirstFrameOpenWaitsUntilShown) {
  TypeParam* framework = this->Build();
  EXPECT_TRUE(framework->IsHidden());
  DrawingClient client(framework, DrawingClient::Gated());
  client.Permit(1);
  ASSERT_TRUE(client.WaitBlockedInFrameOpen(1));
  framework->Show();
  EXPECT_TRUE(client.WaitClosed(1));
  client.Unblock();
  quit_window(framework);
  EXPECT_TRUE(client.ended());
}

TYPED_TEST_P(FrameworkConformance, DestructionWakesABlockedClientBeforeItReturns) {
  TypeParam* framework = this->Build();
  DrawingClient client(framework, DrawingClient::Gated());
  client.Permit(1);
  ASSERT_TRUE(client.WaitBlockedInFrameOpen(1));
  quit_window(framework);   // never shown: destroyed here, on this thread
  EXPECT_TRUE(client.ended()) << "the destructor returned before the client thread ended";
  EXPECT_EQ(client.end_result(), B_BAD_SEM_ID);
  EXPECT_TRUE(client.buffer_untouched_at_end());
}

TYPED_TEST_P(FrameworkConformance, ClosingHidesTheWindowThenSendsOneQuitRequest) {
  TypeParam* framework = this->Build();
  DrawingClient client(framework, DrawingClient::Gated());
  framework->Show();
  client.Permit(1);
  ASSERT_TRUE(client.WaitClosed(1));
  const thread_id window_thread = framework->Thread();
  client.Unblock();
  ASSERT_EQ(display_control::click_close_box(framework), B_OK);
  thread_info info;
  ASSERT_TRUE(wait_until([&] { return get_thread_info(window_thread, &info) != B_OK; }));
  EXPECT_TRUE(client.ended());
  EXPECT_EQ(client.end_result(), B_BAD_SEM_ID);
  ASSERT_TRUE(this->app.Drain());
  EXPECT_EQ(this->app.app()->quit_requests.load(), 1);
  EXPECT_EQ(this->app.app()->shown_windows_at_first_request.load(), 0)
      << "the window was still on screen when the application was asked to quit";
}

// The user closes the window while the client is in the middle of a frame: the
// window's destruction waits for that frame, which the client finishes drawing into
// memory that must still be there, and the client then ends on its next frame_open.
TYPED_TEST_P(FrameworkConformance, ClosingWhileTheClientDrawsWaitsForItsFrame) {
  TypeParam* framework = this->Build();
  const sem_id may_draw = create_sem(0, "client_may_draw");
  std::atomic<bool> drawing{false};
  DrawingClient client(framework, DrawingClient::Options().Draw(
      [&](const Framework::Buffer& buffer, int64 frame) {
        if (frame == 0) {
          drawing.store(true);
          acquire_sem(may_draw);
        }
        fill_frame(buffer, uint8(0x40 + frame));
      }));
  // Also when an assertion ends the test early, the client is let go before it is
  // waited for.
  struct LetDraw {
    sem_id sem;
    ~LetDraw() { delete_sem(sem); }
  } let_draw{may_draw};

  framework->Show();
  ASSERT_TRUE(wait_until([&] { return drawing.load(); }));
  const thread_id window_thread = framework->Thread();
  ASSERT_EQ(display_control::click_close_box(framework), B_OK);
  thread_info info;
  const auto window_ended = [&] { return get_thread_info(window_thread, &info) != B_OK; };
  EXPECT_TRUE(stays_false(window_ended)) << "the window was destroyed during a frame";
  EXPECT_FALSE(client.ended());

  release_sem(may_draw);  // the client draws the whole frame now, then closes it
  ASSERT_TRUE(wait_until(window_ended));
  EXPECT_TRUE(client.ended()) << "the destruction did not wait for the client";
  EXPECT_GE(client.closed(), 1);
  EXPECT_EQ(client.end_result(), B_BAD_SEM_ID);
  ASSERT_TRUE(this->app.Drain());
  EXPECT_EQ(this->app.app()->quit_requests.load(), 1);
}

// A window built with status not 0 holds nothing, yet its destruction still waits for
// a client drawing thread, which may be about to call into it.
TYPED_TEST_P(FrameworkConformance, DestructionAfterStatusNotZeroStillWaitsForTheDrawingThread) {
  TypeParam* framework = this->Build(-5);
  ASSERT_EQ(this->status, -5);
  struct LetEnd {
    sem_id sem = create_sem(0, "client_may_end");
    ~LetEnd() { delete_sem(sem); }
  } let_end;
  const thread_id client = spawn_thread(
      [](void* sem) -> int32 { return acquire_sem(*static_cast<sem_id*>(sem)); },
      FRAMEWORK_DRAWING_THREAD_NAME, B_NORMAL_PRIORITY, &let_end.sem);
  ASSERT_GE(client, 0);
  ASSERT_EQ(resume_thread(client), B_OK);

  test_support::StderrCapture teardown_err;
  std::atomic<bool> destroyed{false};
  test_support::ThreadJoiner quitter;
  quitter.spawn("quitter", [&] {
    quit_window(framework);
    destroyed.store(true);
    return 0;
  });
  EXPECT_TRUE(stays_false([&] { return destroyed.load(); }))
      << "destroyed without waiting for the drawing thread";
  release_sem(let_end.sem);
  EXPECT_TRUE(wait_until([&] { return destroyed.load(); }));
  EXPECT_EQ(quitter.join_all(), (std::vector<status_t>{0}));
  teardown_err.Stop();
  EXPECT_EQ(wait_for_thread(client, nullptr), B_BAD_THREAD_ID);   // it has ended
}

REGISTER_TYPED_TEST_SUITE_P(FrameworkConformance, StatusNotZeroOnEntryAcquiresNothing,
                            IsCreatedHiddenAndFirstFrameOpenWaitsUntilShown,
                            DestructionWakesABlockedClientBeforeItReturns,
                            ClosingHidesTheWindowThenSendsOneQuitRequest,
                            ClosingWhileTheClientDrawsWaitsForItsFrame,
                            DestructionAfterStatusNotZeroStillWaitsForTheDrawingThread);

}  // namespace framework_fixture

#endif  // FRAMEWORK_CONFORMANCE_SUITE
