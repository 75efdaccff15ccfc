// Kernel threads: suspended creation, exit values, lookup by name, waiting.

#include <OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

#include <kernel/private/Seam.h>

#include "test_support.h"

using test_support::ThreadJoiner;
using test_support::wait_until;

namespace {

// Exercises thread calls on real threads: spawning, resuming, waiting, lookup by id, name or walk,
// renaming and priorities, then the clock and snoozing. Many tests park a thread at a Gate so that
// it is still alive when they look at it. A thread that has ended can no longer be waited for, so
// open_when_waiting() polls state_of() and opens the gate only once the waiting thread is blocked.
// The caller must therefore go straight on to wait_for_thread(), as any other kernel wait in
// between would open the gate too early.
thread_state state_of(thread_id thread) {
  thread_info info;
  // An id that names no live thread gives state 0, so a caller can poll for a thread's end.
  if (get_thread_info(thread, &info) != B_OK) return thread_state(0);
  return info.state;
}

// Starts at count 0, so each release lets one thread through. Deleting the semaphore also wakes
// whoever is still blocked on it.
struct Gate {
  sem_id sem = create_sem(0, "gate");
  ~Gate() { delete_sem(sem); }
};

// The pointer itself carries the number and is not followed: a data value of 5 returns 5, and NULL
// returns 0.
int32 return_data(void* data) { return int32(reinterpret_cast<intptr_t>(data)); }

int32 wait_on_gate(void* data) {
  // The result is ignored, so the thread ends with 7 even if the gate is deleted instead of
  // opened.
  acquire_sem(static_cast<Gate*>(data)->sem);
  return 7;
}

// Opens the gate once `waiter` is blocked in a kernel wait, so a thread that passes the
// gate cannot end before `waiter` waits for it.
void open_when_waiting(ThreadJoiner& threads, Gate& gate, thread_id waiter) {
  // The gate is captured by reference and must outlive the keeper thread. If the waiter never
  // blocks in time, the keeper returns 1 and leaves the gate shut.
  threads.spawn("gate keeper", [&gate, waiter] {
    if (!wait_until([&] { return state_of(waiter) == B_THREAD_WAITING; })) return 1;
    return release_sem(gate.sem);
  });
}

}  // namespace

TEST(Thread, SpawnedThreadStaysSuspendedUntilResumed) {
  std::atomic<bool> ran{false};
  sem_id started = create_sem(0, "started");
  Gate gate;
  // spawn_thread() takes a plain function pointer, so the lambda cannot capture and gets its
  // locals through this struct. The struct has to live until the thread has been waited for.
  struct Context {
    std::atomic<bool>* ran;
    sem_id started;
    Gate* gate;
  } context{&ran, started, &gate};
  thread_id thread = spawn_thread(
      [](void* data) -> int32 {
        auto* c = static_cast<Context*>(data);
        *c->ran = true;
        // Released after the flag is set, so whoever acquires this unit is sure to see ran as
        // true.
        release_sem(c->started);
        return wait_on_gate(c->gate);
      },
      "suspended", B_NORMAL_PRIORITY, &context);
  ASSERT_GT(thread, 0);
  EXPECT_EQ(state_of(thread), B_THREAD_SUSPENDED);
  // Nothing may run before the resume: the thread's signal must not come.
  EXPECT_EQ(acquire_sem_etc(started, 1, B_RELATIVE_TIMEOUT, 50000), B_TIMED_OUT);
  EXPECT_FALSE(ran);
  EXPECT_EQ(resume_thread(thread), B_OK);
  // Timeouts are in microseconds. Ten seconds is only a cap, so that a thread that never starts
  // fails the test instead of hanging it.
  EXPECT_EQ(acquire_sem_etc(started, 1, B_RELATIVE_TIMEOUT, 10000000), B_OK);
  EXPECT_TRUE(ran);
  ThreadJoiner threads;
  open_when_waiting(threads, gate, find_thread(NULL));
  status_t exit_value = -1;
  EXPECT_EQ(wait_for_thread(thread, &exit_value), B_OK);
  EXPECT_EQ(exit_value, 7);
  delete_sem(started);
}

TEST(Thread, WaitReturnsTheExitValueThenFailsForTheEndedThread) {
  Gate gate;
  thread_id thread = spawn_thread(
      [](void* data) -> int32 {
        wait_on_gate(static_cast<Gate*>(data));
        // A negative exit value must come back as a value; the status of the wait itself is
        // returned separately.
        return -42;
      },
      "exit value", B_NORMAL_PRIORITY, &gate);
  ASSERT_EQ(resume_thread(thread), B_OK);
  {
    ThreadJoiner threads;
    open_when_waiting(threads, gate, find_thread(NULL));
    status_t exit_value = 0;
    EXPECT_EQ(wait_for_thread(thread, &exit_value), B_OK);
    EXPECT_EQ(exit_value, -42);
  }
  status_t exit_value = 0;
  // The first wait saw the thread end, and its id went with it, so every later call on the id
  // fails.
  EXPECT_EQ(wait_for_thread(thread, &exit_value), B_BAD_THREAD_ID);
  EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
  thread_info info;
  EXPECT_EQ(get_thread_info(thread, &info), B_BAD_THREAD_ID);
}

TEST(Thread, UnknownIdsFailAtOnce) {
  for (thread_id id : {thread_id(-1), thread_id(0), thread_id(B_BAD_THREAD_ID),
                       thread_id(INT32_MAX), thread_id(123456)}) {
    SCOPED_TRACE(id);
    // A value no call here would produce: it must still be there after the failed wait.
    status_t exit_value = 99;
    thread_info info;
    EXPECT_EQ(wait_for_thread(id, &exit_value), B_BAD_THREAD_ID);
    EXPECT_EQ(exit_value, 99);
    EXPECT_EQ(resume_thread(id), B_BAD_THREAD_ID);
    EXPECT_EQ(rename_thread(id, "x"), B_BAD_THREAD_ID);
    EXPECT_EQ(set_thread_priority(id, 10), B_BAD_THREAD_ID);
    EXPECT_EQ(get_thread_info(id, &info), B_BAD_THREAD_ID);
  }
}

// Several threads wait for one; all started waiting before it ended.
TEST(Thread, SeveralWaitersAllGetTheExitValue) {
  Gate gate;
  thread_id target = spawn_thread(wait_on_gate, "target", B_NORMAL_PRIORITY, &gate);
  ASSERT_EQ(resume_thread(target), B_OK);
  constexpr int kWaiters = 3;
  std::atomic<status_t> results[kWaiters], exits[kWaiters];
  thread_id waiters[kWaiters];
  ThreadJoiner threads;
  for (int i = 0; i < kWaiters; i++) {
    results[i] = 1;
    exits[i] = 1;
    waiters[i] = threads.spawn("waiter", [&, i] {
      status_t exit_value = 0;
      results[i] = wait_for_thread(target, &exit_value);
      exits[i] = exit_value;
      return 0;
    });
  }
  // Everyone must be blocked first: a waiter that came after the target's end would get
  // B_BAD_THREAD_ID instead of the exit value.
  ASSERT_TRUE(wait_until([&] {
    for (thread_id waiter : waiters)
      if (state_of(waiter) != B_THREAD_WAITING) return false;
    return state_of(target) == B_THREAD_WAITING;
  }));
  // One unit is enough, since only the target waits at the gate; the others wait for the target's
  // end.
  release_sem(gate.sem);
  threads.join_all();
  for (int i = 0; i < kWaiters; i++) {
    EXPECT_EQ(results[i], B_OK);
    EXPECT_EQ(exits[i], 7);
  }
}

TEST(Thread, WaitingForAThreadNeverResumedStartsIt) {
  thread_id thread = spawn_thread(return_data, "never resumed", B_NORMAL_PRIORITY,
                                  reinterpret_cast<void*>(intptr_t(5)));
  status_t exit_value = 0;
  EXPECT_EQ(wait_for_thread(thread, &exit_value), B_OK);
  EXPECT_EQ(exit_value, 5);
}

TEST(Thread, ResumingTwiceIsAnError) {
  Gate gate;
  thread_id thread = spawn_thread(wait_on_gate, "twice", B_NORMAL_PRIORITY, &gate);
  EXPECT_EQ(resume_thread(thread), B_OK);
  // The shut gate keeps the thread alive, so the error concerns its state. Once it had ended, the
  // answer would be B_BAD_THREAD_ID.
  EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_STATE);
  {
    ThreadJoiner keeper;
    open_when_waiting(keeper, gate, find_thread(NULL));
    EXPECT_EQ(wait_for_thread(thread, NULL), B_OK);
  }
}

TEST(Thread, FindThreadNullIsTheCaller) {
  thread_id main_thread = find_thread(NULL);
  EXPECT_GT(main_thread, 0);
  EXPECT_EQ(find_thread(NULL), main_thread);
  std::atomic<thread_id> inside{0};
  ThreadJoiner threads;
  thread_id spawned = threads.spawn("self", [&] {
    inside = find_thread(NULL);
    return 0;
  });
  threads.join_all();
  EXPECT_EQ(inside, spawned);
  EXPECT_NE(spawned, main_thread);
  // A thread the kernel did not spawn gets an id of its own too.
  thread_id foreign = 0;
  // Created directly through the host, without spawn_thread(). The join below comes before foreign
  // is read, so a plain variable will do.
  pthread_t host;
  ASSERT_EQ(pthread_create(
                &host, nullptr,
                [](void* out) -> void* {
                  *static_cast<thread_id*>(out) = find_thread(NULL);
                  return nullptr;
                },
                &foreign),
            0);
  pthread_join(host, nullptr);
  EXPECT_GT(foreign, 0);
  EXPECT_NE(foreign, main_thread);
  EXPECT_NE(foreign, spawned);
}

TEST(Thread, FindThreadByNameSeesOnlyLiveThreads) {
  Gate gate;
  thread_id thread = spawn_thread(wait_on_gate, "an_amazing_drawing_thread", B_NORMAL_PRIORITY,
                                  &gate);
  EXPECT_EQ(find_thread("an_amazing_drawing_thread"), thread);  // suspended counts as live
  resume_thread(thread);
  EXPECT_EQ(find_thread("an_amazing_drawing_thread"), thread);
  EXPECT_EQ(find_thread("no such thread"), B_NAME_NOT_FOUND);
  {
    ThreadJoiner keeper;
    open_when_waiting(keeper, gate, find_thread(NULL));
    EXPECT_EQ(wait_for_thread(thread, NULL), B_OK);
  }
  EXPECT_EQ(find_thread("an_amazing_drawing_thread"), B_NAME_NOT_FOUND);
  // Pins the number itself. As an int32 it is negative, so a failed lookup cannot be mistaken for
  // a thread id.
  EXPECT_EQ(B_NAME_NOT_FOUND, int32(0x80000007));
}

// The walk over every live thread, as a lookup that must see past the oldest of a name
// uses it: each thread once, in the order they were made, the ended ones left out.
TEST(Thread, TheWalkOverThreadsGivesEachLiveOneOnceInOrder) {
  Gate gate;
  thread_id threads[3];
  for (thread_id& t : threads) {
    t = spawn_thread(wait_on_gate, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &gate);
    ASSERT_GE(t, 0);
  }
  // Only the oldest of the three is run to its end, so the walk has to pass over it and still find
  // the two younger ones.
  resume_thread(threads[0]);
  {
    ThreadJoiner keeper;
    open_when_waiting(keeper, gate, find_thread(NULL));
    EXPECT_EQ(wait_for_thread(threads[0], NULL), B_OK);
  }
  resume_thread(threads[2]);   // threads[1] stays suspended: it is live all the same
  std::vector<thread_id> named;
  bool saw_self = false;
  thread_id previous = 0;
  // Zero starts the walk. Each step stores the id it just returned, and the next step goes on from
  // there.
  int32 cookie = 0;
  thread_info info;
  while (get_next_thread_info(0, &cookie, &info) == B_OK) {
    // Strictly rising ids prove both the order and that no thread comes twice.
    EXPECT_GT(info.thread, previous) << "not in the order the threads were made";
    EXPECT_EQ(cookie, info.thread);
    EXPECT_EQ(info.team, 1);
    previous = info.thread;
    if (info.thread == find_thread(NULL)) saw_self = true;
    if (std::string(info.name) == "an_amazing_drawing_thread") named.push_back(info.thread);
  }
  EXPECT_TRUE(saw_self);
  EXPECT_EQ(named, (std::vector<thread_id>{threads[1], threads[2]}));
  ASSERT_EQ(get_next_thread_info(1, &cookie, &info), B_BAD_VALUE) << "past the last thread";
  // Back to the start, so that the refusal below comes from the team number and not from the end
  // of the walk.
  cookie = 0;
  EXPECT_EQ(get_next_thread_info(2, &cookie, &info), B_BAD_VALUE) << "another team";
  EXPECT_EQ(get_next_thread_info(0, NULL, &info), B_BAD_VALUE);
  EXPECT_EQ(get_next_thread_info(0, &cookie, NULL), B_BAD_VALUE);
  // Two units: one for threads[2], already running, and one for threads[1], which the next wait
  // starts.
  release_sem_etc(gate.sem, 2, 0);
  EXPECT_EQ(wait_for_thread(threads[1], NULL), B_OK);
  // This thread may already have ended, and then wait_for_thread() would fail, so its end is
  // polled for instead.
  EXPECT_TRUE(wait_until([&] { return state_of(threads[2]) == thread_state(0); }));
}

TEST(Thread, LongNamesAreTruncatedAndGiveTheHostName) {
  const std::string name = "a_thread_name_well_beyond_thirty_one_bytes";
  std::string host_name;
  ThreadJoiner threads;
  Gate gate;
  thread_id thread = threads.spawn(name.c_str(), [&] {
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    host_name = buffer;
    // Keeps the thread alive while its info and name are looked up.
    acquire_sem(gate.sem);
    return 0;
  });
  // The kernel keeps 31 characters and the terminating zero, and a lookup has to use that
  // shortened name.
  const std::string truncated = name.substr(0, B_OS_NAME_LENGTH - 1);
  thread_info info;
  ASSERT_EQ(get_thread_info(thread, &info), B_OK);
  EXPECT_EQ(std::string(info.name), truncated);
  EXPECT_EQ(find_thread(truncated.c_str()), thread);
  release_sem(gate.sem);
  threads.join_all();
  // Read only after the join. The host's limit is shorter, 15 characters and a zero, which leaves
  // "a_thread_name_w".
  EXPECT_EQ(host_name, name.substr(0, 15));
}

TEST(Thread, RenameAndPriorityAreRecorded) {
  Gate gate;
  thread_id thread = spawn_thread(wait_on_gate, "flipping_thread", B_DISPLAY_PRIORITY, &gate);
  thread_info info;
  ASSERT_EQ(get_thread_info(thread, &info), B_OK);
  EXPECT_EQ(info.priority, B_DISPLAY_PRIORITY);
  // Returns the previous priority on success, not B_OK.
  EXPECT_EQ(set_thread_priority(thread, B_LOW_PRIORITY), B_DISPLAY_PRIORITY);
  EXPECT_EQ(rename_thread(thread, "renamed"), B_OK);
  EXPECT_EQ(find_thread("flipping_thread"), B_NAME_NOT_FOUND);
  EXPECT_EQ(find_thread("renamed"), thread);
  // The info is a snapshot, so it has to be fetched again to show the change.
  ASSERT_EQ(get_thread_info(thread, &info), B_OK);
  EXPECT_EQ(info.priority, B_LOW_PRIORITY);
  {
    ThreadJoiner keeper;
    open_when_waiting(keeper, gate, find_thread(NULL));
    EXPECT_EQ(wait_for_thread(thread, NULL), B_OK);
  }
}

TEST(Thread, ExitThreadEndsTheThreadWithItsValueAndRunsDestructors) {
  // Static, because neither a lambda without captures nor the local struct inside it could use an
  // ordinary local variable.
  static std::atomic<bool> destroyed{false};
  static std::atomic<bool> after_exit{false};
  thread_id thread = spawn_thread(
      [](void*) -> int32 {
        struct Guard {
          ~Guard() { destroyed = true; }
        } guard;
        // The value differs from the 0 returned below, so the exit value also tells which way the
        // thread ended.
        exit_thread(1234);
        after_exit = true;
        return 0;
      },
      "exiting", B_NORMAL_PRIORITY, NULL);
  status_t exit_value = 0;  // waiting starts the thread: its end cannot be missed
  EXPECT_EQ(wait_for_thread(thread, &exit_value), B_OK);
  EXPECT_EQ(exit_value, 1234);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(after_exit);
  EXPECT_EQ(find_thread("exiting"), B_NAME_NOT_FOUND);
}

TEST(Thread, IdsAreNeverReused) {
  std::set<thread_id> seen{find_thread(NULL)};
  for (int i = 0; i < 50; i++) {
    thread_id thread = spawn_thread(return_data, "short", B_NORMAL_PRIORITY, NULL);
    ASSERT_GT(thread, 0);
    EXPECT_TRUE(seen.insert(thread).second);
    resume_thread(thread);
    // The result does not matter: either this waits for the end or the thread is already gone.
    // Each id is thus free before the next spawn, so reuse would show up as a failed insert.
    wait_for_thread(thread, NULL);
  }
}

TEST(Thread, HostRefusingAThreadIsNoMoreThreads) {
  EXPECT_EQ(spawn_thread(NULL, "no function", B_NORMAL_PRIORITY, NULL), B_BAD_VALUE);
  fk::kernel::SystemCalls& calls = fk::kernel::system_calls();
  // Stands in for a host that is out of threads. The table is shared by the whole process, so the
  // real call goes back before anything is checked.
  calls.pthread_create = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
  };
  thread_id result = spawn_thread(return_data, "refused", B_NORMAL_PRIORITY, NULL);
  calls.pthread_create = fk::kernel::host_calls().pthread_create;
  EXPECT_EQ(result, B_NO_MORE_THREADS);
  // The refused spawn must leave no entry behind under its name.
  EXPECT_EQ(find_thread("refused"), B_NAME_NOT_FOUND);
}

TEST(Time, SystemTimeIsMonotonicAndSnoozeWaits) {
  bigtime_t start = system_time();
  EXPECT_GT(start, 0);
  EXPECT_EQ(snooze(20000), B_OK);
  bigtime_t after_snooze = system_time();
  EXPECT_GE(after_snooze - start, 20000);
  // The upper bound is loose, five seconds for a 20 ms sleep, so a busy machine does not fail the
  // test.
  EXPECT_LT(after_snooze - start, 5000000);
  EXPECT_EQ(snooze_until(after_snooze + 10000, B_SYSTEM_TIMEBASE), B_OK);
  EXPECT_GE(system_time(), after_snooze + 10000);
  EXPECT_EQ(snooze_until(0, B_SYSTEM_TIMEBASE), B_OK);  // the past: returns at once
  EXPECT_EQ(snooze(0), B_OK);
  bigtime_t previous = system_time();
  for (int i = 0; i < 1000; i++) {
    bigtime_t now = system_time();
    // Equal readings are allowed, since two calls can fall within the same microsecond.
    EXPECT_GE(now, previous);
    previous = now;
  }
}
