// What game-controller tests look at: every controller message the application and the
// windows receive, recorded with its fields.
//
//   ControllerLog log;
//   ControllerApplicationRunner app(log);            // "app" records connections
//   auto* w = new ControllerWindow(log, "w", BRect(100, 100, 299, 299));
//   w->Show();
//   display_control::press_controller_button(id, B_CONTROLLER_BUTTON_A);
//   ASSERT_TRUE(log.WaitFor([](const ControllerRecord& r) { return r.who == "w"; }));
#pragma once

#include <Application.h>
#include <GameController.h>
#include <InputDefs.h>
#include <OS.h>
#include <Window.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "test_support.h"

namespace controller_test {

inline bool is_controller_message(uint32 what) {
  return what == B_CONTROLLER_CONNECTED || what == B_CONTROLLER_DISCONNECTED ||
         what == B_CONTROLLER_BUTTON_DOWN || what == B_CONTROLLER_BUTTON_UP ||
         what == B_CONTROLLER_AXIS_MOVED;
}

inline const char* message_name(uint32 what) {
  switch (what) {
    case B_CONTROLLER_CONNECTED:
      return "CONNECTED";
    case B_CONTROLLER_DISCONNECTED:
      return "DISCONNECTED";
    case B_CONTROLLER_BUTTON_DOWN:
      return "BUTTON_DOWN";
    case B_CONTROLLER_BUTTON_UP:
      return "BUTTON_UP";
    case B_CONTROLLER_AXIS_MOVED:
      return "AXIS_MOVED";
    default:
      return "?";
  }
}

// One message: who got it and its fields (-1, NaN or "" when absent).
struct ControllerRecord {
  std::string who;
  uint32 what = 0;
  int64 when = -1;
  int32 controller = -1;
  int32 button = -1;
  int32 buttons = -1;
  int32 axis = -1;
  float value = NAN;
  std::string name;  // connections: the controller's, as BGameController gives it
  bool rumble = false;
  bool synthetic = false;
};

inline std::ostream& operator<<(std::ostream& os, const ControllerRecord& r) {
  os << r.who << " " << message_name(r.what) << " controller " << r.controller;
  if (r.button >= 0)
    os << " button " << r.button << " buttons 0x" << std::hex << r.buttons << std::dec;
  if (r.axis >= 0) os << " axis " << r.axis << " value " << r.value;
  if (!r.name.empty()) os << " name \"" << r.name << "\"" << (r.rumble ? " rumble" : "");
  return os << (r.synthetic ? " synthetic" : "");
}

inline ControllerRecord record_of(const std::string& who, const BMessage& m) {
  ControllerRecord r;
  r.who = who;
  r.what = m.what;
  m.FindInt64("when", &r.when);
  m.FindInt32("controller", &r.controller);
  m.FindInt32("button", &r.button);
  m.FindInt32("buttons", &r.buttons);
  m.FindInt32("axis", &r.axis);
  m.FindFloat("value", &r.value);
  if (m.what == B_CONTROLLER_CONNECTED || m.what == B_CONTROLLER_DISCONNECTED)
    r.name = BGameController(r.controller).Name();
  m.FindBool("rumble", &r.rumble);
  m.FindBool(B_SYNTHETIC_INPUT_FIELD, &r.synthetic);
  return r;
}

class ControllerLog {
public:
  void Add(ControllerRecord record) {
    std::lock_guard<std::mutex> lock(fMutex);
    fRecords.push_back(std::move(record));
  }
  std::vector<ControllerRecord> All() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRecords;
  }
  // The records of one receiver.
  std::vector<ControllerRecord> Of(const std::string& who) const {
    std::vector<ControllerRecord> picked;
    for (const ControllerRecord& r : All())
      if (r.who == who) picked.push_back(r);
    return picked;
  }
  bool WaitFor(const std::function<bool(const ControllerRecord&)>& match,
               double seconds = test_support::kDefaultWaitSeconds) const {
    return test_support::wait_until(
        [&] {
          for (const ControllerRecord& r : All())
            if (match(r)) return true;
          return false;
        },
        seconds);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    fRecords.clear();
  }
  std::string Text() const {
    std::ostringstream text;
    for (const ControllerRecord& r : All()) text << r << "\n";
    return text.str();
  }

private:
  mutable std::mutex fMutex;
  std::vector<ControllerRecord> fRecords;
};

// The application, recording the controller messages it gets as "app".
class ControllerApplication : public BApplication {
public:
  explicit ControllerApplication(ControllerLog& log)
      : BApplication("application/x-vnd.framekit-controller-test"), fLog(log) {}
  void MessageReceived(BMessage* message) override {
    if (message->what == framework_fixture::kDrainMessage) {
      drained.fetch_add(1);
      return;
    }
    if (is_controller_message(message->what)) fLog.Add(record_of("app", *message));
    BApplication::MessageReceived(message);
  }
  std::atomic<int64> drained{0};

private:
  ControllerLog& fLog;
};

// A ControllerApplication looping on a kernel thread for the life of the object.
class ControllerApplicationRunner {
public:
  explicit ControllerApplicationRunner(ControllerLog& log) : fApp(new ControllerApplication(log)) {
    EXPECT_EQ(fApp->InitCheck(), B_OK);
    fThread = spawn_thread(&ControllerApplicationRunner::Loop, "test_application",
                           B_NORMAL_PRIORITY, fApp);
    resume_thread(fThread);
    EXPECT_TRUE(test_support::wait_until([this] { return !fApp->IsLaunching(); }));
  }
  ~ControllerApplicationRunner() {
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    status_t exit_value;
    wait_for_thread(fThread, &exit_value);
    delete fApp;
  }
  // Waits until the application has handled every message sent to it before.
  bool Drain() {
    const int64 target = ++fDrainsSent;
    if (be_app_messenger.SendMessage(framework_fixture::kDrainMessage) != B_OK) return false;
    return test_support::wait_until([&] { return fApp->drained.load() >= target; });
  }

private:
  static int32 Loop(void* app) {
    static_cast<BApplication*>(app)->Run();
    return 0;
  }
  ControllerApplication* fApp;
  thread_id fThread;
  int64 fDrainsSent = 0;
};

// A window recording the controller messages that reach its MessageReceived(); a close
// request hides it and lets it quit, as the frameworks' windows do.
class ControllerWindow : public BWindow {
public:
  ControllerWindow(ControllerLog& log, const char* name, BRect frame)
      : BWindow(frame, name, B_TITLED_WINDOW, B_NOT_RESIZABLE), fLog(log), fName(name) {}
  void MessageReceived(BMessage* message) override {
    if (is_controller_message(message->what)) fLog.Add(record_of(fName, *message));
    BWindow::MessageReceived(message);
  }
  bool QuitRequested() override {
    Hide();
    return true;
  }

private:
  ControllerLog& fLog;
  std::string fName;
};

}  // namespace controller_test
