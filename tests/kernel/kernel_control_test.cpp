// Fault injection, call counts and live object counts.

#include <KernelControl.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <kernel/private/KernelInternal.h>

#include "test_support.h"

using kernel_control::Call;

namespace {

// Drives the kernel's test controls through the public calls and checks armed faults, call counts,
// live object counts and the futex count. The parameterized tests send each kind of call through
// perform(), which reduces it to one status, so the same steps serve all five kinds. Faults and
// counts outlive a single test, so the tests compare with values read at their start and disarm
// what they arm. The object tests instead compare snapshots taken around their own creates and
// deletes.
int32 return_zero(void*) { return 0; }

// Performs one call of the given kind; returns its result and, on success, undoes it.
status_t perform(Call call) {
  // A failed create returns its error code in place of an id, and errors are negative, so the code
  // is passed on unchanged. A good id differs from call to call and is folded into B_OK, which
  // lets callers compare for equality.
  switch (call) {
    case Call::CreateSem: {
      sem_id sem = create_sem(0, "injected");
      if (sem >= 0) delete_sem(sem);
      return sem < 0 ? sem : B_OK;
    }
    case Call::CreatePort: {
      port_id port = create_port(1, "injected");
      if (port >= 0) delete_port(port);
      return port < 0 ? port : B_OK;
    }
    case Call::CreateArea: {
      void* address = NULL;
      area_id area = create_area("injected", &address, B_ANY_ADDRESS, B_PAGE_SIZE, B_NO_LOCK,
                                 B_READ_AREA | B_WRITE_AREA);
      if (area >= 0) delete_area(area);
      return area < 0 ? area : B_OK;
    }
    case Call::SpawnThread: {
      thread_id thread = spawn_thread(return_zero, "injected", B_NORMAL_PRIORITY, NULL);
      // The thread was never resumed; waiting for it starts it, so this one call both runs and
      // ends it.
      if (thread >= 0) wait_for_thread(thread, NULL);
      return thread < 0 ? thread : B_OK;
    }
    case Call::CreatePlatformSem: {
      sem_id sem = create_platform_sem(0, "injected");
      if (sem >= 0) delete_sem(sem);
      return sem < 0 ? sem : B_OK;
    }
  }
  return B_ERROR;
}

struct KindCase {
  Call call;
  status_t code;
  const char* name;
};

class FaultInjection : public testing::TestWithParam<KindCase> {
protected:
  // Runs even after a failed check, so a fault that never fired cannot hit the next test.
  void TearDown() override { kernel_control::clear_faults(); }
};

}  // namespace

TEST_P(FaultInjection, TheNthCallFailsWithTheChosenCodeOnce) {
  const KindCase& c = GetParam();
  int64 before = kernel_control::call_count(c.call);
  // The number counts calls from here on: the first two pass, the third fails, and the fourth
  // passes because the fault is spent.
  kernel_control::inject_fault(c.call, 3, c.code);
  EXPECT_EQ(perform(c.call), B_OK);
  EXPECT_EQ(perform(c.call), B_OK);
  EXPECT_EQ(perform(c.call), c.code);
  EXPECT_EQ(perform(c.call), B_OK);
  // The failed call is counted too: three successes and one failure make 4.
  EXPECT_EQ(kernel_control::call_count(c.call), before + 4);
}

TEST_P(FaultInjection, NewInjectionReplacesAndClearCancels) {
  const KindCase& c = GetParam();
  kernel_control::inject_fault(c.call, 5, c.code);
  // B_ERROR differs from every code in the parameter list, so the result shows which injection
  // fired.
  kernel_control::inject_fault(c.call, 1, B_ERROR);
  EXPECT_EQ(perform(c.call), B_ERROR);
  // Five more calls reach past the place of the replaced fault, which would have struck on the
  // fifth call after it was armed, the fourth pass here.
  for (int i = 0; i < 5; i++) EXPECT_EQ(perform(c.call), B_OK);
  kernel_control::inject_fault(c.call, 1, c.code);
  kernel_control::clear_faults();
  EXPECT_EQ(perform(c.call), B_OK);
}

// An injection for one kind leaves the other kinds alone (but a port is built of two
// platform semaphores).
TEST_P(FaultInjection, OtherKindsAreUnaffected) {
  const KindCase& c = GetParam();
  kernel_control::inject_fault(c.call, 1, c.code);
  // A port is skipped while platform semaphores are armed, since creating it would use up the
  // fault. The reverse pair is still tried.
  for (Call other : {Call::CreateSem, Call::CreatePort, Call::CreateArea, Call::SpawnThread,
                     Call::CreatePlatformSem})
    if (other != c.call && !(c.call == Call::CreatePlatformSem && other == Call::CreatePort)) {
      EXPECT_EQ(perform(other), B_OK);
    }
  // Fails only if the calls above left the fault armed.
  EXPECT_EQ(perform(c.call), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultInjection,
    testing::Values(KindCase{Call::CreateSem, B_NO_MORE_SEMS, "CreateSem"},
                    KindCase{Call::CreatePort, B_NO_MORE_PORTS, "CreatePort"},
                    KindCase{Call::CreateArea, B_NO_MEMORY, "CreateArea"},
                    KindCase{Call::SpawnThread, B_NO_MORE_THREADS, "SpawnThread"},
                    KindCase{Call::CreatePlatformSem, B_NO_MORE_SEMS, "CreatePlatformSem"}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(LiveObjects, CountWhatIsAliveOfEachKind) {
  kernel_control::ObjectCounts before = kernel_control::live_objects();
  sem_id sem = create_sem(0, "live");
  port_id port = create_port(2, "live");
  // Two areas and one port, so that no count can pass for the other.
  void* address = NULL;
  area_id area = create_area("live", &address, B_ANY_ADDRESS, B_PAGE_SIZE, B_NO_LOCK,
                             B_READ_AREA | B_WRITE_AREA);
  void* second_address = NULL;
  area_id second_area = create_area("live", &second_address, B_ANY_ADDRESS, B_PAGE_SIZE,
                                    B_NO_LOCK, B_READ_AREA | B_WRITE_AREA);
  sem_id gate = create_sem(0, "gate");
  // Counted while still suspended. It reads gate through a pointer, so the variable must last
  // until the wait below.
  thread_id thread = spawn_thread(
      [](void* data) -> int32 { return acquire_sem(*static_cast<sem_id*>(data)); }, "live",
      B_NORMAL_PRIORITY, &gate);
  kernel_control::ObjectCounts during = kernel_control::live_objects();
  EXPECT_EQ(during.semaphores, before.semaphores + 2);  // a port's own semaphores are not counted
  EXPECT_EQ(during.ports, before.ports + 1);
  EXPECT_EQ(during.areas, before.areas + 2);
  EXPECT_EQ(during.threads, before.threads + 1);
  delete_sem(sem);
  delete_port(port);
  delete_area(area);
  delete_area(second_area);
  resume_thread(thread);
  // Ends the thread whichever comes first: a sleeping acquire is woken with an error, and a later
  // one finds the id dead.
  delete_sem(gate);
  wait_for_thread(thread, NULL);
  kernel_control::ObjectCounts after = kernel_control::live_objects();
  EXPECT_EQ(after.semaphores, before.semaphores);
  EXPECT_EQ(after.ports, before.ports);
  EXPECT_EQ(after.areas, before.areas);
  EXPECT_EQ(after.threads, before.threads);
}

// Objects the platform makes for itself are neither counted nor hit by the public calls'
// injections.
TEST(LiveObjects, PlatformObjectsAreInvisibleToTests) {
  int64 sem_calls = kernel_control::call_count(Call::CreateSem);
  int32 live_sems = kernel_control::live_objects().semaphores;
  // Armed for the very next public call, so a platform call that took the public path would fail
  // and spend the fault.
  kernel_control::inject_fault(Call::CreateSem, 1, B_NO_MORE_SEMS);
  kernel_control::inject_fault(Call::CreatePort, 1, B_NO_MORE_PORTS);
  sem_id sem = create_platform_sem(0, "platform");
  port_id port = create_platform_port(1, "platform");
  EXPECT_GT(sem, 0);
  EXPECT_GT(port, 0);
  EXPECT_EQ(kernel_control::call_count(Call::CreateSem), sem_calls);
  EXPECT_EQ(kernel_control::live_objects().semaphores, live_sems);
  EXPECT_EQ(create_sem(0, "public"), B_NO_MORE_SEMS);  // the injection is still armed
  EXPECT_EQ(create_port(1, "public"), B_NO_MORE_PORTS);
  delete_sem(sem);
  delete_port(port);
  kernel_control::clear_faults();
}

// A thread that has to sleep in a semaphore wait costs futex calls, and they are counted.
TEST(FutexCalls, ASleepingWaitIsCounted) {
  // Read before the waiter exists, so its first futex call already shows as a rise.
  const int64 before = kernel_control::futex_calls();
  const sem_id sem = create_sem(0, "never_released");
  const thread_id waiter = spawn_thread(
      [](void* data) -> int32 { return acquire_sem(*static_cast<sem_id*>(data)); }, "waiter",
      B_NORMAL_PRIORITY, const_cast<sem_id*>(&sem));
  resume_thread(waiter);
  // The waiter spins at most a fraction of a millisecond before it sleeps.
  EXPECT_TRUE(test_support::wait_until([&] { return kernel_control::futex_calls() > before; }));
  // Nothing releases this semaphore; the deletion is what lets the waiter end.
  delete_sem(sem);
  wait_for_thread(waiter, NULL);
}
