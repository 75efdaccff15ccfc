// BLocker, BAutolock and BString.

#include <Locker.h>
#include <String.h>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "test_support.h"

using test_support::ThreadJoiner;
using test_support::wait_until;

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
    timed = locker.LockWithTimeout(10000);
    return 0;
  });
  threads.join_all();
  EXPECT_FALSE(seen_locked);
  EXPECT_EQ(timed, B_TIMED_OUT);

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
  int64 shared = 0;
  std::atomic<int64> entered{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  {
    ThreadJoiner threads;
    for (int t = 0; t < kThreads; t++) {
      threads.spawn("contender", [&, t] {
        for (int i = 0; i < kRounds; i++) {
          bool locked = (t % 2 == 0) ? locker.Lock() : locker.LockWithTimeout(20) == B_OK;
          if (!locked) continue;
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

TEST(Locker, AutolockHoldsForItsScope) {
  BLocker locker;
  {
    BAutolock autolock(locker);
    EXPECT_TRUE(autolock.IsLocked());
    EXPECT_TRUE(locker.IsLocked());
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
  EXPECT_NE(copy.String(), original.String());
  BString moved(std::move(copy));
  EXPECT_STREQ(moved.String(), "frame");
  EXPECT_STREQ(copy.String(), "");  // NOLINT: moved-from is empty
  moved = moved;
  EXPECT_STREQ(moved.String(), "frame");
  moved.SetTo(moved.String() + 2);  // a source inside itself
  EXPECT_STREQ(moved.String(), "ame");
  moved = NULL;
  EXPECT_STREQ(moved.String(), "");
  EXPECT_TRUE(moved == NULL);
}
