// Locks while the semaphore table is full. For every semaphore the platform makes for
// its own workings while a framework is constructed (its window's port and queue, the
// ports the framework asks for), that one creation fails as it does when the table is
// full at that moment. Each outcome: the framework reports a construction failure, or it
// works with its locks holding (the window's lock and the framework's own BLocker each
// keep a second thread out). None may run unguarded.
#include <gtest/gtest.h>

#include <KernelControl.h>
#include <Locker.h>
#include <OS.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include "FrmBmpWindow.h"
#include "FrmDirectWindow.h"
#include "FrmDirectWindowLC.h"
#include "FrmNullWindow.h"
#include "FrmWindowScreen.h"
#include "framework_fixture.h"
#include "test_support.h"

using namespace framework_fixture;
using kernel_control::Call;
using test_support::StderrCapture;
using test_support::ThreadJoiner;

// The framework's own BLocker, where it has one.
template <class Window>
struct FrameworkTestProbe {
  static BLocker* locker(Window&) { return nullptr; }
};
template <>
struct FrameworkTestProbe<FrmDirectWindow> {
  static BLocker* locker(FrmDirectWindow& w) { return &w.locker; }
};
template <>
struct FrameworkTestProbe<FrmDirectWindowLC> {
  static BLocker* locker(FrmDirectWindowLC& w) { return &w.locker; }
};
template <>
struct FrameworkTestProbe<FrmWindowScreen> {
  static BLocker* locker(FrmWindowScreen& w) { return &w.locker; }
};

namespace {

// Locks with `lock` on this thread; true when that succeeded and a second thread's
// `attempt` then timed out.
bool keeps_a_second_thread_out(const std::function<bool()>& lock,
                               const std::function<status_t()>& attempt,
                               const std::function<void()>& unlock) {
  if (!lock()) return false;
  std::atomic<status_t> other{1};
  {
    ThreadJoiner threads;
    threads.spawn("second locker", [&] {
      other = attempt();
      return 0;
    });
  }
  unlock();
  return other == B_TIMED_OUT;
}

template <class F>
FrameworkParams params_for() {
  FrameworkParams params;
  params.buffer_count = 2;
  params.space = B_RGB32;
  params.corner = std::is_same_v<F, FrmWindowScreen> ? BPoint(319, 239) : BPoint(159, 119);
  return params;
}

template <class F>
class LocksWithoutSemaphores : public ::testing::Test {
protected:
  // Builds one framework with the nth platform semaphore of its construction failing
  // (0: none) and checks the outcome. Returns how many such semaphores it made.
  int64 BuildCheckAndDestroy(int64 nth) {
    FrameworkParams params = params_for<F>();
    long status = 0;
    const char* message = "untouched";
    StderrCapture quiet;
    const int64 before = kernel_control::call_count(Call::CreatePlatformSem);
    if (nth > 0) kernel_control::inject_fault(Call::CreatePlatformSem, int32(nth), B_NO_MORE_SEMS);
    F* framework = new F(params, status, message);
    kernel_control::clear_faults();
    const int64 made = kernel_control::call_count(Call::CreatePlatformSem) - before;
    quiet.Stop();

    std::unique_ptr<DrawingClient> client;
    if (status != 0) {
      EXPECT_LT(status, 0) << message;
      EXPECT_NE(message, nullptr);
    } else {
      const bool window_locks = keeps_a_second_thread_out(
          [&] { return framework->Lock(); }, [&] { return framework->LockWithTimeout(20000); },
          [&] { framework->Unlock(); });
      BLocker* locker = FrameworkTestProbe<F>::locker(*framework);
      const bool locker_locks =
          locker == nullptr ||
          keeps_a_second_thread_out([&] { return locker->Lock(); },
                                    [&] { return locker->LockWithTimeout(20000); },
                                    [&] { locker->Unlock(); });
      if (!window_locks || !locker_locks) {
        // Unguarded: running or destroying it may hang. It is left as it is, and the
        // sweep stops (the test's process ends with it).
        ADD_FAILURE() << "construction reported success, but "
                      << (window_locks ? "the framework's locker" : "the window's lock")
                      << " does not hold";
        return -1;
      }
      client = std::make_unique<DrawingClient>(framework);
      framework->Show();
      EXPECT_TRUE(client->WaitClosed(2, 5.0))
          << "construction reported success, but the framework hands out no frames";
      client->Unblock();
    }
    {
      StderrCapture during_quit;
      quit_window(framework);
    }
    client.reset();  // the destructor waited for it: it has ended
    return made;
  }

  void SetUp() override {
    // The first window sets up what lives for the whole process (the display server).
    FrameworkParams params = params_for<F>();
    long status = 0;
    const char* message = "untouched";
    quit_window(new F(params, status, message));
    ASSERT_TRUE(app.Drain());
  }

  RunningApplication app;
};

using Frameworks = ::testing::Types<FrmNullWindow, FrmBmpWindow, FrmDirectWindow,
                                    FrmDirectWindowLC, FrmWindowScreen>;
TYPED_TEST_SUITE(LocksWithoutSemaphores, Frameworks);

}  // namespace

TYPED_TEST(LocksWithoutSemaphores, EachFailedSemaphoreGivesAFailureOrLocksThatHold) {
  const int64 made = this->BuildCheckAndDestroy(0);
  for (int64 k = 1; k <= made && !this->HasFailure(); k++) {
    SCOPED_TRACE(testing::Message() << "platform semaphore " << k << " of " << made << " fails");
    this->BuildCheckAndDestroy(k);
  }
  std::printf("%lld platform semaphores, each failed in turn\n", static_cast<long long>(made));
}
