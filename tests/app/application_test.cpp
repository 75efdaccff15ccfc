// BApplication: Run() on the calling thread, the ways it ends, one application at a
// time, and the windows it quits.
#include <Application.h>

#include <app/private/AppPrivate.h>

#include <gtest/gtest.h>
#include <test_support.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app_test_util.h"

using app_test::Event;
using app_test::Probe;
using app_test::ProbeLooper;

namespace {

constexpr uint32 kPing = 1;

// Records its hooks; ReadyToRun() runs `onReady`, MessageReceived() `onMessage`.
class TestApp : public BApplication {
public:
  TestApp() : BApplication("application/x-vnd.framekit-test") {}

  void ReadyToRun() override {
    readyOn = find_thread(NULL);
    wasLaunching = IsLaunching();
    Record("ready");
    if (onReady)
      onReady(this);
  }
  void MessageReceived(BMessage* message) override {
    messageOn = find_thread(NULL);
    Record("message " + std::to_string(message->what));
    if (onMessage)
      onMessage(this, message);
  }
  bool QuitRequested() override {
    Record("quit requested");
    return ++quitRequests > refusals;
  }

  void Record(const std::string& event) {
    std::lock_guard guard(mutex);
    events.push_back(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard guard(mutex);
    return events;
  }

  std::function<void(TestApp*)> onReady;
  std::function<void(TestApp*, BMessage*)> onMessage;
  std::atomic<thread_id> readyOn{-1}, messageOn{-1};
  std::atomic<bool> wasLaunching{false};
  std::atomic<int32> quitRequests{0};
  int32 refusals = 0;   // how many quit requests to refuse first

private:
  std::mutex mutex;
  std::vector<std::string> events;
};

// A looper that registers itself as a window, as BWindow does. Closing it (a
// B_QUIT_REQUESTED to it) asks the application to quit, as a framework window does.
class FakeWindow : public ProbeLooper {
public:
  FakeWindow(Probe* probe, const char* title) : ProbeLooper(probe, title) {
    fk::app::register_window(this);
  }
  ~FakeWindow() override { fk::app::unregister_window(this); }
  bool QuitRequested() override {
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    return ProbeLooper::QuitRequested();
  }
};

TEST(Application, RunsOnTheCallingThreadWithReadyToRunFirst) {
  TestApp app;
  ASSERT_EQ(app.InitCheck(), B_OK);
  EXPECT_EQ(be_app, &app);
  EXPECT_TRUE(app.IsLaunching());
  EXPECT_TRUE(be_app_messenger.IsValid());
  thread_id self = find_thread(NULL);

  // Sent before Run(): delivered after ReadyToRun(). The sender thread runs once the
  // application is ready, and its message ends the application.
  ASSERT_EQ(be_app_messenger.SendMessage(kPing), B_OK);
  test_support::ThreadJoiner senders;
  app.onReady = [&](TestApp*) {
    senders.spawn("sender", [] { return be_app_messenger.SendMessage(kPing + 1); });
  };
  app.onMessage = [](TestApp* a, BMessage* message) {
    if (message->what == kPing + 1)
      a->PostMessage(B_QUIT_REQUESTED);
  };
  EXPECT_EQ(app.Run(), self);
  EXPECT_EQ(senders.join_all(), std::vector<status_t>{B_OK});
  EXPECT_EQ(app.Events(), (std::vector<std::string>{"ready", "message 1", "message 2",
                                                    "quit requested"}));
  EXPECT_EQ(app.readyOn.load(), self);
  EXPECT_EQ(app.messageOn.load(), self);
  EXPECT_TRUE(app.wasLaunching.load());
  EXPECT_FALSE(app.IsLaunching());
  EXPECT_EQ(app.Thread(), self);
  EXPECT_FALSE(app.IsLocked());

  // Ended, not yet destroyed: posting fails cleanly.
  EXPECT_EQ(be_app_messenger.SendMessage(kPing), B_BAD_PORT_ID);
  EXPECT_EQ(app.PostMessage(kPing), B_BAD_VALUE);
  EXPECT_EQ(app.Run(), self);   // a second Run() returns at once
}

// Quit requests from several threads at once: the first one QuitRequested() accepts ends
// the application, the rest are ignored, and no sender sees anything but success or a
// clean failure.
TEST(Application, SeveralQuitRequestsEndItOnce) {
  for (int32 refusals : {0, 2}) {
    SCOPED_TRACE("refusals: " + std::to_string(refusals));
    auto app = std::make_unique<TestApp>();
    ASSERT_EQ(app->InitCheck(), B_OK);
    app->refusals = refusals;
    std::atomic<int> unexpected{0};
    test_support::ThreadJoiner senders;
    app->onReady = [&](TestApp*) {
      for (int s = 0; s < 4; s++) {
        senders.spawn("quitter", [&] {
          for (int i = 0; i < 200; i++) {
            status_t status = be_app_messenger.SendMessage(B_QUIT_REQUESTED);
            if (status != B_OK && status != B_BAD_PORT_ID)
              unexpected++;
          }
          return 0;
        });
      }
    };
    app->Run();
    senders.join_all();
    EXPECT_EQ(app->quitRequests.load(), refusals + 1);
    EXPECT_EQ(unexpected.load(), 0);
    app.reset();
    EXPECT_EQ(be_app, nullptr);
  }
}

// Quit() before Run(), or from another thread while it runs, makes Run() return.
TEST(Application, QuitBeforeOrBesideRunEndsIt) {
  {
    TestApp app;
    ASSERT_EQ(be_app_messenger.SendMessage(kPing), B_OK);
    app.Quit();
    EXPECT_EQ(app.Run(), find_thread(NULL));
    EXPECT_EQ(app.Events(), std::vector<std::string>{});   // not even ReadyToRun()
  }
  {
    TestApp app;
    test_support::ThreadJoiner quitters;
    app.onReady = [&](TestApp*) {
      quitters.spawn("quitter", [] {
        be_app->Quit();
        return 0;
      });
    };
    EXPECT_EQ(app.Run(), find_thread(NULL));
    quitters.join_all();
    EXPECT_EQ(app.Events(), std::vector<std::string>{"ready"});
  }
}

TEST(Application, OnlyOneAtATimeAndOneAfterAnother) {
  auto first = std::make_unique<TestApp>();
  ASSERT_EQ(first->InitCheck(), B_OK);
  {
    test_support::StderrCapture err;
    status_t status = B_OK;
    BApplication second("application/x-vnd.second", &status);
    std::string text = err.Stop();
    EXPECT_EQ(status, B_NOT_ALLOWED);
    EXPECT_EQ(second.InitCheck(), B_NOT_ALLOWED);
    EXPECT_NE(text.find("already exists"), std::string::npos) << text;
    EXPECT_EQ(be_app, first.get());
    EXPECT_EQ(second.Run(), B_NOT_ALLOWED);   // returns at once
  }
  EXPECT_EQ(be_app, first.get());
  EXPECT_TRUE(be_app_messenger.IsValid());

  BMessenger oldMessenger = be_app_messenger;
  first.reset();
  EXPECT_EQ(be_app, nullptr);
  EXPECT_FALSE(be_app_messenger.IsValid());
  EXPECT_EQ(be_app_messenger.SendMessage(kPing), B_BAD_PORT_ID);

  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    TestApp next;
    ASSERT_EQ(next.InitCheck(), B_OK);
    EXPECT_EQ(be_app, &next);
    EXPECT_FALSE(oldMessenger.IsValid());   // never reaches a later application
    next.onReady = [](TestApp*) { be_app_messenger.SendMessage(B_QUIT_REQUESTED); };
    next.Run();
    EXPECT_EQ(next.Events(), (std::vector<std::string>{"ready", "quit requested"}));
  }
  EXPECT_EQ(be_app, nullptr);
}

// When the application quits, every window still open is quit: a running one on its own
// thread (which Run() waits for), one never shown on the application's thread.
TEST(Application, QuittingQuitsEveryWindow) {
  TestApp app;
  Probe shownProbe[2], hiddenProbe;
  auto* shown0 = new FakeWindow(&shownProbe[0], "Shown Framework");
  auto* shown1 = new FakeWindow(&shownProbe[1], "Another one with a title longer than 32");
  new FakeWindow(&hiddenProbe, "Hidden");
  EXPECT_EQ(app.CountWindows(), 3);
  thread_id threads[2] = {shown0->Run(), shown1->Run()};
  ASSERT_GE(threads[0], 0);
  ASSERT_GE(threads[1], 0);

  thread_info info;
  ASSERT_EQ(get_thread_info(threads[0], &info), B_OK);
  EXPECT_STREQ(info.name, "w>Shown Framework");
  EXPECT_EQ(find_thread("w>Shown Framework"), threads[0]);
  ASSERT_EQ(get_thread_info(threads[1], &info), B_OK);
  EXPECT_EQ(std::string(info.name),
            std::string("w>Another one with a title longer than 32").substr(0, 31));

  app.onReady = [](TestApp*) { be_app_messenger.SendMessage(B_QUIT_REQUESTED); };
  thread_id self = app.Run();
  for (int i = 0; i < 2; i++) {
    EXPECT_TRUE(app_test::thread_has_ended(threads[i]));
    EXPECT_TRUE(shownProbe[i].destroyed.Poll());
    EXPECT_EQ(shownProbe[i].destroyedOn.load(), threads[i]);
    EXPECT_EQ(shownProbe[i].endedOn.load(), threads[i]);
  }
  EXPECT_TRUE(hiddenProbe.destroyed.Poll());
  EXPECT_EQ(hiddenProbe.destroyedOn.load(), self);
  EXPECT_EQ(app.CountWindows(), 0);
  EXPECT_EQ(find_thread("w>Shown Framework"), B_NAME_NOT_FOUND);
}

// Every window is closed by the user at once: each one quits itself and sends the
// application a quit request, while the application quits whichever are left. Each
// window is destroyed once, on its own thread, and the application ends once.
TEST(Application, WindowsClosingThemselvesWhileTheApplicationQuitsThem) {
  constexpr int kWindows = 4;
  for (int round = 0; round < 10; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    TestApp app;
    Probe probes[kWindows];
    FakeWindow* windows[kWindows];
    thread_id threads[kWindows];
    for (int i = 0; i < kWindows; i++) {
      windows[i] = new FakeWindow(&probes[i], ("Window " + std::to_string(i)).c_str());
      threads[i] = windows[i]->Run();
      ASSERT_GE(threads[i], 0);
    }
    app.onReady = [&](TestApp*) {
      for (FakeWindow* window : windows)
        window->PostMessage(B_QUIT_REQUESTED);   // the close box
    };
    app.Run();
    EXPECT_EQ(app.quitRequests.load(), 1);
    for (int i = 0; i < kWindows; i++) {
      status_t exitValue;
      wait_for_thread(threads[i], &exitValue);
      EXPECT_TRUE(probes[i].destroyed.Poll());
      EXPECT_FALSE(probes[i].destroyed.Poll());   // once
      EXPECT_EQ(probes[i].destroyedOn.load(), threads[i]);
    }
  }
}

// A window that quit itself may still be finishing on its thread when Run() returns
// (it has left the window list but not yet ended); the application's destructor waits
// for it.
TEST(Application, DestructorWaitsForWindowThreadsStillFinishing) {
  auto app = std::make_unique<TestApp>();
  Probe probe;
  auto* window = new FakeWindow(&probe, "Slow to go");
  Event inDestructor, letGo, runReturned;
  window->onMessage = [](ProbeLooper* self, BMessage*) { self->Quit(); };
  window->beforeDestroyed = [&] {
    inDestructor.Notify();
    letGo.Wait();
  };
  thread_id windowThread = window->Run();
  ASSERT_GE(windowThread, 0);
  app->onReady = [&](TestApp*) {
    window->PostMessage(kPing);
    inDestructor.Wait();
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  };
  thread_id self = app->Run();
  EXPECT_EQ(app->CountWindows(), 0);
  EXPECT_FALSE(app_test::thread_has_ended(windowThread));

  std::atomic<bool> sawMainBlocked{false};
  test_support::ThreadJoiner helper;
  helper.spawn("let go", [&] {
    runReturned.Wait();
    sawMainBlocked = app_test::wait_until_blocked(self);
    letGo.Notify();
    return 0;
  });
  runReturned.Notify();
  app.reset();
  EXPECT_TRUE(probe.destroyed.Poll());
  EXPECT_TRUE(app_test::thread_has_ended(windowThread));
  helper.join_all();
  EXPECT_TRUE(sawMainBlocked.load());
}

}  // namespace
