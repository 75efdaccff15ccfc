// Fault injection swept over every framework constructor: for each kind of kernel call
// (create_sem, create_port, create_area, spawn_thread) and for the non-throwing `new`,
// the k-th call made while the constructor runs fails, for every k up to the number of
// such calls a successful construction makes (the platform base's own calls included).
//
// Each outcome is checked the same way:
//  - a reported failure has a negative status and a non-empty message; where the failing
//    call was the framework's own (its diagnostic line says so) the status is that
//    call's error code, as the construction convention demands;
//  - a construction that reports success really works: shown, it hands frames to a
//    client;
//  - destruction returns and leaves no semaphore, port, area or thread behind (and,
//    under AddressSanitizer, LeakSanitizer checks the heap at exit).
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <KernelControl.h>
#include <OS.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "FrmBmpWindow.h"
#include "FrmDirectWindow.h"
#include "FrmDirectWindowLC.h"
#include "FrmNullWindow.h"
#include "FrmWindowScreen.h"
#include "alloc_fault.h"
#include "framework_fixture.h"
#include "test_support.h"

using namespace framework_fixture;
using kernel_control::Call;
using test_support::StderrCapture;

namespace {

FrameworkParams params_for(uint32 count, color_space space, float x, float y) {
  FrameworkParams params;
  params.buffer_count = count;
  params.space = space;
  params.corner = BPoint(x, y);
  return params;
}

template <class F> struct Traits;
template <> struct Traits<FrmNullWindow> {
  static FrameworkParams Params() { return params_for(2, B_RGB32, 159, 119); }
};
template <> struct Traits<FrmBmpWindow> {
  static FrameworkParams Params() { return params_for(3, B_RGB32, 159, 119); }
};
template <> struct Traits<FrmDirectWindow> {
  static FrameworkParams Params() { return params_for(3, B_RGB32, 159, 119); }
};
template <> struct Traits<FrmDirectWindowLC> {
  static FrameworkParams Params() { return params_for(3, B_RGB32, 159, 119); }
};
template <> struct Traits<FrmWindowScreen> {
  static FrameworkParams Params() { return params_for(2, B_RGB32, 319, 239); }
};

// What fails: a kind of kernel call with the code it fails with, or the non-throwing new.
struct FaultKind {
  const char* name;
  bool allocation;
  Call call;
  status_t code;
  const char* helper_line;  // the diagnostic prefix of the framework's own helper, or NULL
};

const FaultKind kFaultKinds[] = {
    {"create_sem", false, Call::CreateSem, B_NO_MORE_SEMS,
     "kreate_sem(): failure at create_sem(), error code 0x"},
    {"create_port", false, Call::CreatePort, B_NO_MORE_PORTS,
     "kreate_port(): failure at create_port(), error code 0x"},
    {"create_area", false, Call::CreateArea, B_NO_MEMORY,
     "os_malloc(): failure at create_area(), error code 0x"},
    {"spawn_thread", false, Call::SpawnThread, B_NO_MORE_THREADS, NULL},
    {"new (std::nothrow)", true, Call::CreateSem, B_OK, NULL},
};

int64 calls_so_far(const FaultKind& kind) {
  return kind.allocation ? alloc_fault::count_this_thread() : kernel_control::call_count(kind.call);
}

void arm(const FaultKind& kind, int64 nth) {
  if (kind.allocation)
    alloc_fault::fail_nth(nth, alloc_fault::Threads::ThisThread);
  else
    kernel_control::inject_fault(kind.call, int32(nth), kind.code);
}

void disarm() {
  alloc_fault::clear();
  kernel_control::clear_faults();
}

bool same_objects(const kernel_control::ObjectCounts& a, const kernel_control::ObjectCounts& b) {
  return a.semaphores == b.semaphores && a.ports == b.ports && a.areas == b.areas &&
         a.threads == b.threads;
}

std::string describe(const kernel_control::ObjectCounts& c) {
  return "semaphores " + std::to_string(c.semaphores) + ", ports " + std::to_string(c.ports) +
         ", areas " + std::to_string(c.areas) + ", threads " + std::to_string(c.threads);
}

template <class F>
class ConstructorSweep : public ::testing::Test {
protected:
  // Builds one framework with `kind`'s nth call failing (0: none), checks the outcome
  // and destroys it. Returns the number of `kind` calls the constructor made.
  int64 BuildCheckAndDestroy(const FaultKind& kind, int64 nth) {
    // Threads of earlier windows may still be on their way out.
    EXPECT_TRUE(wait_until([&] { return same_objects(kernel_control::live_objects(), baseline); }))
        << "before the build: " << describe(kernel_control::live_objects()) << " instead of "
        << describe(baseline);
    FrameworkParams params = Traits<F>::Params();
    long status = 0;
    const char* message = "untouched";
    StderrCapture captured;
    const int64 before = calls_so_far(kind);
    if (nth > 0) arm(kind, nth);
    F* framework = new F(params, status, message);
    disarm();
    const int64 made = calls_so_far(kind) - before;
    const std::string text = captured.Stop();

    if (status != 0) {
      EXPECT_LT(status, 0) << message;
      EXPECT_NE(message, nullptr);
      if (message == NULL) message = "";
      EXPECT_STRNE(message, "untouched");
      EXPECT_GT(std::strlen(message), 0u);
      if (kind.helper_line != NULL && text.find(kind.helper_line) != std::string::npos) {
        // The framework's own helper failed: its error is the status, or -1 for memory.
        EXPECT_EQ(status, kind.call == Call::CreateArea ? B_ERROR : kind.code) << message;
      }
      if (kind.call == Call::SpawnThread && !kind.allocation &&
          std::strncmp(message, "failed to spawn a thread", 24) == 0) {
        EXPECT_EQ(status, kind.code);
        EXPECT_STREQ(message, "failed to spawn a thread: all thread identifiers are currently taken.");
      }
      failures_reported++;
    }

    // A construction that reports success really works: shown, it hands out frames.
    std::unique_ptr<DrawingClient> client;
    if (status == 0) {
      client = std::make_unique<DrawingClient>(framework);
      framework->Show();
      EXPECT_TRUE(client->WaitClosed(2, 5.0))
          << "construction reported success, but the framework hands out no frames";
      client->Unblock();
    }
    {
      StderrCapture quiet;  // failed kernel calls write their lines
      quit_window(framework);
    }
    client.reset();  // the destructor waited for it: it has ended
    EXPECT_TRUE(wait_until([&] { return same_objects(kernel_control::live_objects(), baseline); }))
        << "left behind: " << describe(kernel_control::live_objects()) << " instead of "
        << describe(baseline);
    return made;
  }

  void Sweep(const FaultKind& kind) {
    SCOPED_TRACE(kind.name);
    const int64 failures_before = failures_reported;
    const int64 calls = BuildCheckAndDestroy(kind, 0);
    EXPECT_EQ(failures_reported, failures_before) << "construction failed without a fault";
    for (int64 k = 1; k <= calls; k++) {
      SCOPED_TRACE(testing::Message() << "call " << k << " of " << calls << " fails");
      BuildCheckAndDestroy(kind, k);
    }
    swept += calls;
    std::printf("%s: %lld calls, each failed in turn\n", kind.name, static_cast<long long>(calls));
  }

  void SetUp() override {
    // The platform's first window sets up what lives for the whole process (the display
    // server, its thread, the screen): built once before the baseline is taken.
    FrameworkParams params = Traits<F>::Params();
    long status = 0;
    const char* message = "untouched";
    F* framework = new F(params, status, message);
    quit_window(framework);
    ASSERT_TRUE(app.Drain());
    baseline = kernel_control::live_objects();
  }

  RunningApplication app;
  kernel_control::ObjectCounts baseline{};
  int64 failures_reported = 0;
  int64 swept = 0;
};

using Frameworks = ::testing::Types<FrmNullWindow, FrmBmpWindow, FrmDirectWindow,
                                    FrmDirectWindowLC, FrmWindowScreen>;

class FrameworkNames {
public:
  template <typename T>
  static std::string GetName(int) {
    if (std::is_same_v<T, FrmNullWindow>) return "FrmNullWindow";
    if (std::is_same_v<T, FrmBmpWindow>) return "FrmBmpWindow";
    if (std::is_same_v<T, FrmDirectWindow>) return "FrmDirectWindow";
    if (std::is_same_v<T, FrmDirectWindowLC>) return "FrmDirectWindowLC";
    return "FrmWindowScreen";
  }
};

TYPED_TEST_SUITE(ConstructorSweep, Frameworks, FrameworkNames);

TYPED_TEST(ConstructorSweep, EveryKernelCallFailingInTurn) {
  for (const FaultKind& kind : kFaultKinds)
    if (!kind.allocation) this->Sweep(kind);
  this->RecordProperty("calls_swept", std::to_string(this->swept));
}

TYPED_TEST(ConstructorSweep, EveryNonThrowingAllocationFailingInTurn) {
  for (const FaultKind& kind : kFaultKinds)
    if (kind.allocation) this->Sweep(kind);
  EXPECT_GT(this->failures_reported, 0) << "no allocation failure reached the framework";
  this->RecordProperty("calls_swept", std::to_string(this->swept));
}

}  // namespace
