// Semaphores: counting, waiting, deletion, timeouts, stale ids.

#include <OS.h>

#include <gtest/gtest.h>

#include <Locker.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <kernel/private/KernelInternal.h>
#include <kernel/private/Seam.h>

#include "test_support.h"

using test_support::ThreadJoiner;
using test_support::wait_until;

namespace {

int32 count_of(sem_id sem) {
  int32 count = 12345;
  EXPECT_EQ(get_sem_count(sem, &count), B_OK);
  return count;
}

// Spawns a thread that blocks in acquire_sem_etc(sem, count) and stores the result.
thread_id spawn_waiter(ThreadJoiner& threads, sem_id sem, std::atomic<status_t>& result,
                       int32 count = 1) {
  return threads.spawn("sem waiter", [sem, &result, count] {
    result = acquire_sem_etc(sem, count, 0, 0);
    return 0;
  });
}

// A futex of the test's own, put in the seam while a test runs. It keeps its sleepers in
// arrival order and wakes the newest first: a kernel may wake any of the threads that
// sleep on a word, and one that ranks them by priority wakes a later, higher-priority
// sleeper first. Threads that call Track() are reported by Asleep(); a thread that
// calls HoldNextWake() is held inside its next wake until Open().
class FakeFutex {
public:
  FakeFutex() {
    fHeld = fOpen = fShutDown = false;
    fk::kernel::SystemCalls& calls = fk::kernel::system_calls();
    calls.futex_wait = Wait;
    calls.futex_wake = Wake;
  }
  // From here on every wait returns at once, so whatever still sleeps runs and finds out
  // for itself whether it may go on.
  ~FakeFutex() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fShutDown = true;
      for (Sleeper* sleeper : fSleepers) sleeper->woken = true;
      fSleepers.clear();
    }
    fChanged.notify_all();
  }
  // Puts the host's calls back; only once every thread that used the fake has ended.
  static void Restore() {
    fk::kernel::system_calls().futex_wait = fk::kernel::host_calls().futex_wait;
    fk::kernel::system_calls().futex_wake = fk::kernel::host_calls().futex_wake;
  }

  static void Track() { tTracked = true; }
  static void HoldNextWake() { tHold = true; }
  // The tracked threads asleep in the fake now.
  static int Asleep() {
    std::lock_guard<std::mutex> lock(fMutex);
    int asleep = 0;
    for (Sleeper* sleeper : fSleepers) asleep += sleeper->tracked;
    return asleep;
  }
  static bool Held() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fHeld;
  }
  static void Open() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fOpen = true;
    }
    fChanged.notify_all();
  }

private:
  struct Sleeper {
    std::atomic<uint32>* word;
    bool tracked;
    bool woken;
  };

  static int Wait(std::atomic<uint32>* word, uint32 expected, const timespec* deadline) {
    std::unique_lock<std::mutex> lock(fMutex);
    if (fShutDown) return EINTR;
    if (word->load() != expected) return EAGAIN;
    Sleeper self{word, tTracked, false};
    fSleepers.push_back(&self);
    fChanged.notify_all();
    auto woken = [&] { return self.woken; };
    if (deadline == nullptr) {
      fChanged.wait(lock, woken);
      return 0;
    }
    const auto at = std::chrono::steady_clock::time_point(
        std::chrono::seconds(deadline->tv_sec) + std::chrono::nanoseconds(deadline->tv_nsec));
    if (fChanged.wait_until(lock, at, woken)) return 0;
    std::erase(fSleepers, &self);
    return ETIMEDOUT;
  }

  static void Wake(std::atomic<uint32>* word, int count) {
    std::unique_lock<std::mutex> lock(fMutex);
    if (tHold) {
      tHold = false;
      fHeld = true;
      fChanged.wait(lock, [] { return fOpen || fShutDown; });
    }
    for (auto it = fSleepers.end(); it != fSleepers.begin() && count > 0;) {
      --it;
      if ((*it)->word != word) continue;
      (*it)->woken = true;
      it = fSleepers.erase(it);
      count--;
    }
    fChanged.notify_all();
  }

  static inline std::mutex fMutex;
  static inline std::condition_variable fChanged;
  static inline std::vector<Sleeper*> fSleepers;
  static inline bool fHeld = false, fOpen = false, fShutDown = false;
  static inline thread_local bool tTracked = false, tHold = false;
};

}  // namespace

TEST(Semaphore, CountsUnitsInAndOut) {
  sem_id sem = create_sem(2, "counter");
  ASSERT_GT(sem, 0);
  EXPECT_EQ(count_of(sem), 2);
  EXPECT_EQ(acquire_sem(sem), B_OK);
  EXPECT_EQ(acquire_sem(sem), B_OK);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  EXPECT_EQ(release_sem_etc(sem, 3, 0), B_OK);
  EXPECT_EQ(count_of(sem), 3);
  EXPECT_EQ(acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, 0), B_OK);
  EXPECT_EQ(release_sem_etc(sem, 1, B_DO_NOT_RESCHEDULE), B_OK);
  EXPECT_EQ(count_of(sem), 1);
  EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(Semaphore, RejectsBadArguments) {
  EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
  sem_id sem = create_sem(0, NULL);
  ASSERT_GT(sem, 0);
  EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
  EXPECT_EQ(acquire_sem_etc(sem, -2, 0, 0), B_BAD_VALUE);
  EXPECT_EQ(release_sem_etc(sem, 0, 0), B_BAD_VALUE);
  EXPECT_EQ(get_sem_count(sem, NULL), B_BAD_VALUE);
  ASSERT_EQ(release_sem_etc(sem, INT32_MAX, 0), B_OK);
  EXPECT_EQ(release_sem(sem), B_BAD_VALUE);  // would overflow
  EXPECT_EQ(count_of(sem), INT32_MAX);
  delete_sem(sem);
}

TEST(Semaphore, NamesAreKeptAndTruncated) {
  sem_id sem = create_sem(0, "a_name_that_is_much_longer_than_thirty_one_bytes");
  sem_info info;
  ASSERT_EQ(get_sem_info(sem, &info), B_OK);
  EXPECT_STREQ(info.name, "a_name_that_is_much_longer_than");
  EXPECT_EQ(strlen(info.name), size_t(B_OS_NAME_LENGTH - 1));
  EXPECT_EQ(info.sem, sem);
  delete_sem(sem);
}

// Every call on an id that names no live semaphore fails and changes nothing.
TEST(Semaphore, InvalidIdsFailEveryCall) {
  sem_id deleted = create_sem(0, "deleted");
  ASSERT_EQ(delete_sem(deleted), B_OK);
  sem_id live = create_sem(1, "bystander");
  const sem_id ids[] = {-1, 0, B_BAD_VALUE, B_BAD_SEM_ID, INT32_MIN, deleted,
                        (12 << 16) | 777, INT32_MAX};
  for (sem_id id : ids) {
    SCOPED_TRACE(id);
    int32 count;
    sem_info info;
    EXPECT_EQ(acquire_sem(id), B_BAD_SEM_ID);
    EXPECT_EQ(acquire_sem_etc(id, 1, B_RELATIVE_TIMEOUT, 0), B_BAD_SEM_ID);
    EXPECT_EQ(acquire_sem_etc(id, 1, B_RELATIVE_TIMEOUT, 1000), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem(id), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem_etc(id, 1, B_DO_NOT_RESCHEDULE), B_BAD_SEM_ID);
    EXPECT_EQ(get_sem_count(id, &count), B_BAD_SEM_ID);
    EXPECT_EQ(get_sem_info(id, &info), B_BAD_SEM_ID);
    EXPECT_EQ(delete_sem(id), B_BAD_SEM_ID);
  }
  EXPECT_EQ(count_of(live), 1);
  EXPECT_EQ(delete_sem(live), B_OK);
}

// A slot is reused by a later semaphore; the old id must not reach it.
TEST(Semaphore, StaleIdNeverTouchesTheSlotsNextSemaphore) {
  sem_id old_id = create_sem(0, "old");
  ASSERT_EQ(delete_sem(old_id), B_OK);
  sem_id new_id = create_sem(5, "new");
  ASSERT_NE(new_id, old_id);
  ASSERT_EQ(new_id & 0xFFFF, old_id & 0xFFFF) << "expected the slot to be reused";
  EXPECT_EQ(release_sem(old_id), B_BAD_SEM_ID);
  EXPECT_EQ(acquire_sem(old_id), B_BAD_SEM_ID);
  EXPECT_EQ(delete_sem(old_id), B_BAD_SEM_ID);
  EXPECT_EQ(count_of(new_id), 5);
  EXPECT_EQ(delete_sem(new_id), B_OK);
}

TEST(Semaphore, IdsArePositiveAndNeverReused) {
  std::set<sem_id> seen;
  std::vector<sem_id> held;
  for (int round = 0; round < 2000; round++) {
    sem_id sem = create_sem(0, "churn");
    ASSERT_GT(sem, 0);
    EXPECT_TRUE(seen.insert(sem).second) << "id " << sem << " handed out twice";
    if (round % 3 == 0)
      held.push_back(sem);
    else
      ASSERT_EQ(delete_sem(sem), B_OK);
  }
  for (sem_id sem : held) EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(Semaphore, NegativeCountTellsHowManyWait) {
  sem_id sem = create_sem(0, "gate");
  std::atomic<status_t> first{1}, second{1};
  ThreadJoiner threads;
  spawn_waiter(threads, sem, first);
  spawn_waiter(threads, sem, second);
  ASSERT_TRUE(wait_until([&] { return count_of(sem) == -2; }));
  EXPECT_EQ(release_sem_etc(sem, 2, 0), B_OK);
  threads.join_all();
  EXPECT_EQ(first, B_OK);
  EXPECT_EQ(second, B_OK);
  EXPECT_EQ(count_of(sem), 0);
  delete_sem(sem);
}

// Untimed and timed waiters alike: a deletion is not a timeout.
TEST(Semaphore, DeletionWakesEveryWaiterWithBadSemId) {
  sem_id sem = create_sem(0, "doomed");
  struct Waiting {
    int32 count;
    uint32 flags;
    bigtime_t timeout;  // absolute: offset from now
  };
  const Waiting waiting[] = {
      {3, 0, 0},
      {1, 0, 0},
      {1, B_RELATIVE_TIMEOUT, 60000000},
      {1, B_ABSOLUTE_TIMEOUT, 60000000},
      {2, B_RELATIVE_TIMEOUT, B_INFINITE_TIMEOUT},
  };
  constexpr int kWaiters = int(std::size(waiting));
  std::atomic<status_t> results[kWaiters];
  {
    ThreadJoiner threads;  // joined once the fake below has let every sleeper go
    FakeFutex futex;
    for (int i = 0; i < kWaiters; i++) {
      results[i] = 1;
      const Waiting w = waiting[i];
      threads.spawn("sem waiter", [sem, w, &result = results[i]] {
        FakeFutex::Track();
        const bigtime_t timeout =
            (w.flags & B_ABSOLUTE_TIMEOUT) ? system_time() + w.timeout : w.timeout;
        result = acquire_sem_etc(sem, w.count, w.flags, timeout);
        return 0;
      });
    }
    ASSERT_TRUE(wait_until([&] {
      int32 count;
      return get_sem_count(sem, &count) == B_OK && count == -kWaiters &&
             FakeFutex::Asleep() == kWaiters;
    }));
    EXPECT_EQ(delete_sem(sem), B_OK);
    EXPECT_TRUE(wait_until([&] {
      for (auto& result : results)
        if (result == 1) return false;
      return true;
    })) << "a waiter sleeps on after the deletion";
  }
  FakeFutex::Restore();
  for (int i = 0; i < kWaiters; i++) EXPECT_EQ(results[i], B_BAD_SEM_ID) << "waiter " << i;
}

TEST(Semaphore, TimeoutsWaitAboutAsLongAsAsked) {
  sem_id sem = create_sem(0, "never released");
  struct Case {
    uint32 flags;
    bigtime_t timeout;  // relative: microseconds; absolute: offset from now
    status_t expected;
    bigtime_t at_least;
  };
  const Case cases[] = {
      {B_RELATIVE_TIMEOUT, 0, B_WOULD_BLOCK, 0},
      {B_RELATIVE_TIMEOUT, -5, B_WOULD_BLOCK, 0},
      {B_RELATIVE_TIMEOUT, 20000, B_TIMED_OUT, 20000},
      {B_ABSOLUTE_TIMEOUT, -1000000, B_TIMED_OUT, 0},
      {B_ABSOLUTE_TIMEOUT, 20000, B_TIMED_OUT, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " timeout " << c.timeout);
    bigtime_t start = system_time();
    bigtime_t timeout = (c.flags & B_ABSOLUTE_TIMEOUT) ? start + c.timeout : c.timeout;
    EXPECT_EQ(acquire_sem_etc(sem, 1, c.flags, timeout), c.expected);
    bigtime_t elapsed = system_time() - start;
    EXPECT_GE(elapsed, c.at_least);
    EXPECT_LT(elapsed, c.at_least + 5000000);
  }
  EXPECT_EQ(count_of(sem), 0);
  delete_sem(sem);
}

TEST(Semaphore, TimedWaitSucceedsWhenReleasedInTime) {
  sem_id sem = create_sem(0, "released");
  std::atomic<status_t> result{1};
  ThreadJoiner threads;
  threads.spawn("timed waiter", [&] {
    result = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 60000000);
    return 0;
  });
  ASSERT_TRUE(wait_until([&] { return count_of(sem) == -1; }));
  release_sem(sem);
  threads.join_all();
  EXPECT_EQ(result, B_OK);
  delete_sem(sem);
}

// A waiter that wants several units wakes only when they are all there, and does not
// hold up a single-unit waiter meanwhile.
TEST(Semaphore, BulkAcquireWaitsForAllItsUnits) {
  sem_id sem = create_sem(0, "bulk");
  std::atomic<status_t> bulk{1}, single{1};
  ThreadJoiner threads;
  spawn_waiter(threads, sem, bulk, 3);
  ASSERT_TRUE(wait_until([&] { return fk::kernel::SemaphoreSleepers(sem) == 1; }));
  spawn_waiter(threads, sem, single, 1);
  ASSERT_TRUE(wait_until([&] { return fk::kernel::SemaphoreSleepers(sem) == 2; }));
  release_sem(sem);  // one unit: only the single waiter can go
  ASSERT_TRUE(wait_until([&] { return single == B_OK; }));
  EXPECT_EQ(bulk, 1);
  release_sem(sem);
  release_sem(sem);
  EXPECT_EQ(bulk, 1);
  release_sem(sem);
  threads.join_all();
  EXPECT_EQ(bulk, B_OK);
  EXPECT_EQ(count_of(sem), 0);
  delete_sem(sem);
}

// A unit released while threads wait goes to them in arrival order: neither the
// releaser acquiring again at once nor a later arrival can take it first, so a thread
// that releases and re-acquires in a loop (a client between frame_close and
// frame_open) cannot keep a waiter out.
TEST(Semaphore, ReleasedUnitsGoToTheWaitersInArrivalOrder) {
  sem_id sem = create_sem(0, "token");
  std::atomic<int> order{0};
  std::atomic<int> first_place{0}, second_place{0};
  ThreadJoiner threads;
  threads.spawn("first waiter", [&] {
    const status_t result = acquire_sem(sem);
    first_place = ++order;
    return result;
  });
  ASSERT_TRUE(wait_until([&] { return count_of(sem) == -1; }));
  threads.spawn("second waiter", [&] {
    const status_t result = acquire_sem(sem);
    second_place = ++order;
    return result;
  });
  ASSERT_TRUE(wait_until([&] { return count_of(sem) == -2; }));

  EXPECT_EQ(release_sem(sem), B_OK);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  ASSERT_TRUE(wait_until([&] { return first_place != 0; }));
  EXPECT_EQ(second_place, 0);
  EXPECT_EQ(release_sem(sem), B_OK);
  EXPECT_EQ(threads.join_all(), (std::vector<status_t>{B_OK, B_OK}));
  EXPECT_EQ(first_place, 1);
  EXPECT_EQ(second_place, 2);
  EXPECT_EQ(count_of(sem), 0);
  delete_sem(sem);
}

// Used as a mutex, the semaphore must hand out exactly one unit at a time and make the
// holder's writes visible to the next holder (TSan checks the latter).
TEST(Semaphore, MutualExclusionUnderContention) {
  sem_id sem = create_sem(1, "mutex");
  constexpr int kThreads = 4, kRounds = 20000;
  int64 shared = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  {
    ThreadJoiner threads;
    for (int t = 0; t < kThreads; t++) {
      threads.spawn("contender", [&] {
        for (int i = 0; i < kRounds; i++) {
          if (acquire_sem(sem) != B_OK) return 1;
          if (inside.fetch_add(1) != 0) overlap = true;
          shared++;
          inside.fetch_sub(1);
          release_sem(sem);
        }
        return 0;
      });
    }
    for (status_t result : threads.join_all()) EXPECT_EQ(result, 0);
  }
  EXPECT_FALSE(overlap);
  EXPECT_EQ(shared, int64(kThreads) * kRounds);
  EXPECT_EQ(count_of(sem), 1);
  delete_sem(sem);
}

// Waiters with short timeouts come and go while units are released; every unit is
// taken exactly once and no waiter sleeps through a unit that is there.
TEST(Semaphore, TimedOutWaitersLoseNoWakeups) {
  sem_id sem = create_sem(0, "churn");
  constexpr int kImpatient = 3, kReleases = 3000;
  std::atomic<int64> taken{0};
  std::atomic<bool> stop{false};
  ThreadJoiner threads;
  for (int t = 0; t < kImpatient; t++) {
    threads.spawn("impatient", [&, t] {
      while (!stop) {
        status_t result = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 50 + 100 * (t % 3));
        if (result == B_OK) taken++;
        else if (result != B_TIMED_OUT) return 1;
      }
      return 0;
    });
  }
  std::atomic<int64> patient_taken{0};
  threads.spawn("patient", [&] {
    for (;;) {
      if (acquire_sem(sem) != B_OK) return 0;  // ends at deletion
      patient_taken++;
    }
  });
  for (int i = 0; i < kReleases; i++) release_sem(sem);
  // Every unit is consumed: nobody may stay asleep while the count is positive.
  EXPECT_TRUE(wait_until([&] { return taken + patient_taken == kReleases; }))
      << "taken " << taken << " + " << patient_taken << ", count " << count_of(sem);
  stop = true;
  delete_sem(sem);
  threads.join_all();
  EXPECT_EQ(taken + patient_taken, kReleases);
}

TEST(Semaphore, PingPongBetweenTwoThreads) {
  sem_id ping = create_sem(0, "ping"), pong = create_sem(0, "pong");
  constexpr int kRounds = 20000;
  ThreadJoiner threads;
  threads.spawn("ponger", [&] {
    for (int i = 0; i < kRounds; i++) {
      if (acquire_sem(ping) != B_OK) return 1;
      release_sem(pong);
    }
    return 0;
  });
  for (int i = 0; i < kRounds; i++) {
    release_sem(ping);
    ASSERT_EQ(acquire_sem(pong), B_OK);
  }
  EXPECT_EQ(threads.join_all(), std::vector<status_t>{0});
  delete_sem(ping);
  delete_sem(pong);
}

namespace {

// The two locks the platform builds on the kernel's waiting: a semaphore used as a lock,
// and a BLocker. Each is made held: the semaphore at count 0, the BLocker by a
// Lock() from the thread that will release it.
struct LockKind {
  const char* name;
  std::function<void()> make;
  std::function<void()> hold;    // in the releasing thread, before it releases
  std::function<bool()> lock;    // blocks, untimed
  std::function<void()> unlock;  // from the holder
  std::function<void()> destroy;
};

}  // namespace

// A waiter is handed the lock while it goes to sleep; the releaser is held up inside its
// wake while two more untimed waiters arrive and sleep. The granted waiter must run,
// although the kernel, free to wake any sleeper, prefers the newest; the later waiters
// must go on sleeping until their own turn, in arrival order.
TEST(SemaphoreWakeups, TheGrantedWaiterRunsWhicheverSleepersArriveMeanwhile) {
  sem_id sem = -1;
  BLocker* locker = nullptr;
  const LockKind kinds[] = {
      {"semaphore", [&] { sem = create_sem(0, "handed over"); }, [] {},
       [&] { return acquire_sem(sem) == B_OK; }, [&] { release_sem(sem); },
       [&] { delete_sem(sem); }},
      {"BLocker", [&] { locker = new BLocker("handed over"); }, [&] { locker->Lock(); },
       [&] { return locker->Lock(); }, [&] { locker->Unlock(); }, [&] { delete locker; }},
  };
  for (const LockKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    kind.make();
    constexpr int kWaiters = 3;
    std::atomic<int> order{0};
    std::atomic<int> place[kWaiters] = {};
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    {
      ThreadJoiner threads;  // joined once the fake below has let every sleeper go
      FakeFutex futex;
      threads.spawn("releaser", [&] {
        kind.hold();
        holding = true;
        if (!wait_until([&] { return release.load(); })) return 1;
        FakeFutex::HoldNextWake();
        kind.unlock();
        return 0;
      });
      ASSERT_TRUE(wait_until([&] { return holding.load(); }));
      auto spawn_waiter = [&](int i) {
        threads.spawn("waiter", [&, i] {
          FakeFutex::Track();
          if (!kind.lock()) return 1;
          place[i] = ++order;
          kind.unlock();
          return 0;
        });
      };
      spawn_waiter(0);
      ASSERT_TRUE(wait_until([] { return FakeFutex::Asleep() == 1; }));
      release = true;
      ASSERT_TRUE(wait_until([] { return FakeFutex::Held(); }));
      spawn_waiter(1);
      ASSERT_TRUE(wait_until([] { return FakeFutex::Asleep() == 2; }));
      spawn_waiter(2);
      ASSERT_TRUE(wait_until([] { return FakeFutex::Asleep() == 3; }));
      FakeFutex::Open();
      // Each waiter lets the next one in: all three run, in arrival order.
      EXPECT_TRUE(wait_until([&] { return order == kWaiters; }))
          << "the granted waiter sleeps on: " << order << " of " << kWaiters << " ran";
      for (int i = 0; i < kWaiters; i++) EXPECT_EQ(place[i], i + 1) << "waiter " << i;
    }
    FakeFutex::Restore();
    kind.destroy();
  }
}
