// Pieces shared by the tests of what clients do with their frameworks.
#pragma once

#include <gtest/gtest.h>

#include <OS.h>
#include <Window.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FrmBmpWindow.h"
#include "FrmDirectWindow.h"
#include "FrmDirectWindowLC.h"
#include "FrmNullWindow.h"
#include "FrmWindowScreen.h"
#include "framework_fixture.h"

namespace client_test {

// Ends the test process when a case has not finished in `seconds`: a deadlock leaves
// threads that no destructor can end, so the case fails here instead of at the ctest
// timeout, and names itself.
class Watchdog {
public:
  Watchdog(const std::string& what, double seconds) : fWhat(what) {
    fDone = create_sem(0, "watchdog_done");
    fTimeout = bigtime_t(seconds * 1e6);
    fThread = spawn_thread(&Watchdog::Watch, "watchdog", B_NORMAL_PRIORITY, this);
    resume_thread(fThread);
  }
  ~Watchdog() {
    release_sem(fDone);
    status_t exit_value;
    wait_for_thread(fThread, &exit_value);
    delete_sem(fDone);
  }

  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  static int32 Watch(void* data) {
    Watchdog* self = static_cast<Watchdog*>(data);
    if (acquire_sem_etc(self->fDone, 1, B_RELATIVE_TIMEOUT, self->fTimeout) == B_TIMED_OUT) {
      std::fprintf(stderr, "hang: %s did not end within %lld us\n", self->fWhat.c_str(),
                   static_cast<long long>(self->fTimeout));
      std::fflush(stderr);
      std::_Exit(1);
    }
    return 0;
  }

  std::string fWhat;
  sem_id fDone;
  bigtime_t fTimeout;
  thread_id fThread;
};

inline constexpr double kCaseSeconds = 30;

// The five frameworks, built from the same small frame.
enum class Kind { Null, Bitmap, Direct, DirectLC, WindowScreen };

inline const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "Null";
    case Kind::Bitmap: return "Bitmap";
    case Kind::Direct: return "Direct";
    case Kind::DirectLC: return "DirectLC";
    case Kind::WindowScreen: return "WindowScreen";
  }
  return "?";
}

// A built framework. The window-screen framework keeps the addresses of params, status
// and message for its whole life: they live here.
struct Built {
  FrameworkParams params = {3, B_RGB32, BPoint(159, 99)};   // three 160 x 100 frames
  long status = B_OK;
  const char* message = "untouched";
  BWindow* window = NULL;
  Framework* framework = NULL;

  void Build(Kind kind) {
    switch (kind) {
      case Kind::Null: Make<FrmNullWindow>(); break;
      case Kind::Bitmap: Make<FrmBmpWindow>(); break;
      case Kind::Direct: Make<FrmDirectWindow>(); break;
      case Kind::DirectLC: Make<FrmDirectWindowLC>(); break;
      case Kind::WindowScreen: Make<FrmWindowScreen>(); break;
    }
    EXPECT_EQ(status, B_OK) << message;
  }

private:
  template <class F>
  void Make() {
    F* f = new F(params, status, message);
    window = f;
    framework = f;
  }
};

// True once `thread` is blocked in a kernel wait, or has ended.
inline bool blocked_or_ended(thread_id thread) {
  thread_info info;
  return get_thread_info(thread, &info) != B_OK || info.state == B_THREAD_WAITING;
}

inline bool has_ended(thread_id thread) {
  thread_info info;
  return get_thread_info(thread, &info) != B_OK;
}

}  // namespace client_test
