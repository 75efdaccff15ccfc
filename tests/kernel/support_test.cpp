// BLocker, BAutolock and BString.

#include <Locker.h>
#include <String.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "test_support.h"

using test_support::ThreadJoiner;
using test_support::wait_until;

// Checks BLocker, BAutolock and BString through their public calls. The locker tests mostly take
// the lock on the test thread, probe it from spawned threads, and read the results back through
// atomics once those threads have finished. Many of these atomics start at a value the later check
// rejects, so a thread that never ran shows up as a failure. The string tests run on one thread
// and compare text, byte length and character count, including NULL and self-referring sources.
TEST(Locker, IsRecursiveForItsOwnerOnly) {
  BLocker locker("recursive");
  ASSERT_EQ(locker.InitCheck(), B_OK);
  EXPECT_FALSE(locker.IsLocked());
  for (int depth = 1; depth <= 3; depth++) {
    ASSERT_TRUE(locker.Lock());
    EXPECT_EQ(locker.CountLocks(), depth);
  }
  EXPECT_TRUE(locker.IsLocked());
  EXPECT_EQ(locker.LockingThread(), find_thread(NULL));

  std::atomic<bool> seen_locked{true};
  std::atomic<status_t> timed{1};
  ThreadJoiner threads;
  threads.spawn("other", [&] {
    seen_locked = locker.IsLocked();
    // Timeouts are in microseconds, so this gives up after 10 ms while the test thread still holds
    // the lock three deep.
    timed = locker.LockWithTimeout(10000);
    return 0;
  });
  threads.join_all();
  // IsLocked answers for the calling thread, so the other thread sees false although the lock is
  // held.
  EXPECT_FALSE(seen_locked);
  EXPECT_EQ(timed, B_TIMED_OUT);

  // The count goes 3, 2, 1 here, and the locker stays owned until the third Unlock brings it to 0.
  locker.Unlock();
  locker.Unlock();
  EXPECT_TRUE(locker.IsLocked());
  locker.Unlock();
  EXPECT_FALSE(locker.IsLocked());

  std::atomic<bool> got{false};
  threads.spawn("other", [&] {
    got = locker.Lock();
    locker.Unlock();
    return 0;
  });
  threads.join_all();
  EXPECT_TRUE(got);
}

TEST(Locker, UnlockFromAnotherThreadIsIgnored) {
  BLocker locker;
  ASSERT_TRUE(locker.Lock());
  ThreadJoiner threads;
  // The lock is held once, so an Unlock honoured from this thread would drop the count from 1 to 0
  // and free it under its owner.
  threads.spawn("intruder", [&] {
    locker.Unlock();
    return 0;
  });
  threads.join_all();
  EXPECT_TRUE(locker.IsLocked());
  EXPECT_EQ(locker.CountLocks(), 1);
  locker.Unlock();
}

TEST(Locker, WaiterGetsTheLockWhenReleased) {
  BLocker locker;
  ASSERT_TRUE(locker.Lock());
  std::atomic<bool> got{false};
  ThreadJoiner threads;
  thread_id waiter = threads.spawn("waiter", [&] {
    got = locker.Lock();
    locker.Unlock();
    return 0;
  });
  // Without this wait the Unlock below could run before the waiter reaches Lock, and the test
  // would pass without any hand-off taking place.
  ASSERT_TRUE(wait_until([&] {
    thread_info info;
    return get_thread_info(waiter, &info) == B_OK && info.state == B_THREAD_WAITING;
  }));
  EXPECT_FALSE(got);
  locker.Unlock();
  threads.join_all();
  EXPECT_TRUE(got);
}

// Lockers and impatient lockers together: never two owners at once, and the lock is
// still usable afterwards (no hand-off lost or duplicated by a timed-out waiter).
TEST(Locker, MutualExclusionWithTimeoutsUnderContention) {
  BLocker locker;
  constexpr int kThreads = 4, kRounds = 5000;
  // A plain integer guarded only by the locker: two owners at once could lose an increment and
  // leave it behind the atomic count in entered.
  int64 shared = 0;
  std::atomic<int64> entered{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  {
    ThreadJoiner threads;
    for (int t = 0; t < kThreads; t++) {
      threads.spawn("contender", [&, t] {
        for (int i = 0; i < kRounds; i++) {
          // Threads 0 and 2 wait as long as it takes, while 1 and 3 give up after 20 microseconds,
          // so timeouts can coincide with an unlock handing the lock over.
          bool locked = (t % 2 == 0) ? locker.Lock() : locker.LockWithTimeout(20) == B_OK;
          if (!locked) continue;
          // fetch_add returns the count before the addition, so anything but 0 means another
          // thread is already between Lock and Unlock.
          if (inside.fetch_add(1) != 0) overlap = true;
          shared++;
          entered++;
          inside.fetch_sub(1);
          locker.Unlock();
        }
        return 0;
      });
    }
  }
  EXPECT_FALSE(overlap);
  EXPECT_EQ(shared, entered.load());
  // The two untimed threads must succeed in every round, which gives at least 2 * 5000 = 10000
  // entries. The timed threads add however many they manage.
  EXPECT_GE(entered, int64(kThreads / 2) * kRounds);
  ASSERT_TRUE(locker.Lock());
  ThreadJoiner threads;
  std::atomic<status_t> other{1};
  threads.spawn("after", [&] {
    other = locker.LockWithTimeout(10000);
    return 0;
  });
  threads.join_all();
  EXPECT_EQ(other, B_TIMED_OUT) << "a stray hand-off let a second owner in";
  locker.Unlock();
}

// Threads waiting for a BLocker when it is deleted: untimed and timed, each Lock fails,
// and the deletion returns only once none of them touches the freed locker (which
// AddressSanitizer checks). The deletion runs in a thread of its own: a waiter left
// asleep, or a deletion that does not return, fails the test at its deadline, and is
// then left blocked rather than joined (the test's process ends with it).
TEST(Locker, DeletionWhileThreadsWaitMakesTheirLocksFail) {
  // Each thread holds a shared_ptr to this state, so it outlives the test body when a failed
  // assertion returns with threads still blocked.
  struct Shared {
    BLocker* locker = new BLocker("doomed");
    std::atomic<int> results[3] = {1, 1, 1};  // Lock() as B_OK or B_ERROR, then two timed
    std::atomic<bool> deleted{false};
  };
  auto shared = std::make_shared<Shared>();
  ASSERT_TRUE(shared->locker->Lock());
  // Starts a thread without a joiner. The body moves to the heap and the new thread takes
  // ownership of it, so it does not depend on this stack frame. A negative id is passed back for
  // the caller to check.
  auto spawn = [](const char* name, std::function<void()> body) {
    auto run = new std::function<void()>(std::move(body));
    thread_id thread = spawn_thread(
        [](void* data) -> int32 {
          std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(data));
          (*body)();
          return 0;
        },
        name, B_NORMAL_PRIORITY, run);
    if (thread >= 0) resume_thread(thread);
    return thread;
  };
  // A negative entry selects the untimed Lock(). The others go to LockWithTimeout: 60 seconds, far
  // longer than the test should take, and no limit.
  const bigtime_t timeouts[] = {-1, 60000000, B_INFINITE_TIMEOUT};
  std::vector<thread_id> waiters;
  for (int i = 0; i < 3; i++) {
    waiters.push_back(spawn("locker waiter", [shared, i, timeout = timeouts[i]] {
      shared->results[i] = timeout < 0 ? (shared->locker->Lock() ? B_OK : B_ERROR)
                                       : shared->locker->LockWithTimeout(timeout);
    }));
    ASSERT_GE(waiters.back(), 0);
  }
  // All three must be asleep in the locker before it is deleted, since a thread calling Lock later
  // would use freed memory.
  ASSERT_TRUE(wait_until([&] {
    for (thread_id waiter : waiters) {
      thread_info info;
      if (get_thread_info(waiter, &info) != B_OK || info.state != B_THREAD_WAITING) return false;
    }
    return true;
  }));
  thread_id deleter = spawn("deleter", [shared] {
    delete shared->locker;
    shared->deleted = true;
  });
  ASSERT_GE(deleter, 0);
  // A result of 1 means that waiter has not returned yet. Success needs all three results replaced
  // and the delete finished.
  ASSERT_TRUE(wait_until([&] {
    for (auto& result : shared->results)
      if (result == 1) return false;
    return shared->deleted.load();
  })) << "a waiter sleeps on in the deleted locker, or the deletion does not return";
  waiters.push_back(deleter);
  // Reached only when every thread has stored its result, so these waits cannot hang on a blocked
  // thread.
  for (thread_id thread : waiters) wait_for_thread(thread, NULL);
  EXPECT_EQ(shared->results[0], B_ERROR);
  EXPECT_EQ(shared->results[1], B_BAD_SEM_ID);
  EXPECT_EQ(shared->results[2], B_BAD_SEM_ID);
}

// A BLocker needs no slot in the semaphore table: made while the table is full, it
// still keeps a second thread out.
TEST(Locker, LocksWhileTheSemaphoreTableIsFull) {
  std::vector<sem_id> filling;
  for (;;) {
    sem_id sem = create_sem(0, "filling");
    if (sem < 0) {
      ASSERT_EQ(sem, B_NO_MORE_SEMS);
      break;
    }
    filling.push_back(sem);
  }
  {
    BLocker locker("no semaphore left");
    EXPECT_EQ(locker.InitCheck(), B_OK);
    ASSERT_TRUE(locker.Lock());
    std::atomic<status_t> other{1};
    ThreadJoiner threads;
    threads.spawn("other", [&] {
      other = locker.LockWithTimeout(10000);
      // If the lock is wrongly obtained, it is given back so that the locker is not left owned by
      // a thread that has ended.
      if (other == B_OK) locker.Unlock();
      return 0;
    });
    threads.join_all();
    EXPECT_EQ(other, B_TIMED_OUT);
    locker.Unlock();
  }
  // Frees the table again for whatever runs later in this process.
  for (sem_id sem : filling) delete_sem(sem);
}

TEST(Locker, AutolockHoldsForItsScope) {
  BLocker locker;
  {
    BAutolock autolock(locker);
    EXPECT_TRUE(autolock.IsLocked());
    EXPECT_TRUE(locker.IsLocked());
    // The second autolock nests on the same thread, through the pointer constructor. At the
    // closing brace the two destructors take the count from 2 to 0.
    BAutolock nested(&locker);
    EXPECT_EQ(locker.CountLocks(), 2);
  }
  EXPECT_FALSE(locker.IsLocked());
}

TEST(String, ConstructionAndCounting) {
  struct Case {
    const char* source;
    const char* text;
    int32 length;
    int32 chars;
  };
  // Length counts bytes and CountChars counts UTF-8 characters. In the fourth case the accented
  // letter takes two bytes, giving 1 + 2 + 3 = 6 bytes but 5 characters. The last case is a 3-byte
  // and a 4-byte character: 7 bytes, 2 characters.
  const Case cases[] = {
      {NULL, "", 0, 0},
      {"", "", 0, 0},
      {"No display output in this framework.", "No display output in this framework.", 36, 36},
      {"h\xC3\xA9llo", "h\xC3\xA9llo", 6, 5},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80", 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BString string(c.source);
    EXPECT_STREQ(string.String(), c.text);
    EXPECT_EQ(string.Length(), c.length);
    EXPECT_EQ(string.CountChars(), c.chars);
    EXPECT_TRUE(string == c.text);
    BString assigned;
    assigned = c.source;
    EXPECT_TRUE(assigned == string);
  }
}

TEST(String, CopyMoveAndSelfAssignment) {
  BString original("frame");
  BString copy(original);
  EXPECT_STREQ(copy.String(), "frame");
  // The copy must have a buffer of its own, not share the original's.
  EXPECT_NE(copy.String(), original.String());
  BString moved(std::move(copy));
  EXPECT_STREQ(moved.String(), "frame");
  EXPECT_STREQ(copy.String(), "");  // NOLINT: moved-from is empty
  moved = moved;
  EXPECT_STREQ(moved.String(), "frame");
  // The source points into the buffer being replaced, two bytes in, so "frame" becomes "ame".
  // Releasing the old buffer before copying would read freed memory.
  moved.SetTo(moved.String() + 2);  // a source inside itself
  EXPECT_STREQ(moved.String(), "ame");
  moved = NULL;
  EXPECT_STREQ(moved.String(), "");
  EXPECT_TRUE(moved == NULL);
}
