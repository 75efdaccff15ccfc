// The virtual clock: system_time(), snooze() and the retrace wait follow it exactly, and
// an advance returns once what was due has happened. On it, the window-screen
// framework's flips at the retrace, its 18000 us software pacing and the order of its
// ring are checked to the microsecond, with no real-time wait.
#include <DisplayControl.h>
#include <FrmWindowScreen.h>
#include <OS.h>
#include <Screen.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../direct/framework_harness.h"

namespace {

using test_support::ThreadJoiner;
using test_support::wait_until;

// The virtual clock for the life of the object.
struct VirtualClock {
  VirtualClock() { display_control::use_virtual_clock(true); }
  ~VirtualClock() { display_control::use_virtual_clock(false); }
};

bool sleepers_are(int32 count) {
  return wait_until([&] { return display_control::clock_sleepers() == count; });
}

// What a thread saw of the clock, each time it woke.
struct Wakes {
  std::mutex mutex;
  std::vector<bigtime_t> at;
  void note() {
    std::lock_guard<std::mutex> lock(mutex);
    at.push_back(system_time());
  }
  std::vector<bigtime_t> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return at;
  }
};

TEST(VirtualClock, TimeStandsStillAndSleepersWakeExactlyAtTheirDeadlinesInOrder) {
  ThreadJoiner threads;
  Wakes wakes;
  std::atomic<bool> stop{false};
  bigtime_t start;
  {
    VirtualClock clock;
    start = system_time();
    EXPECT_EQ(system_time(), start) << "the virtual clock moved by itself";
    // One thread sleeps 3000 us at a time, another 7000 us once.
    threads.spawn("every_3000", [&] {
      while (!stop.load()) {
        snooze(3000);
        wakes.note();
      }
      return 0;
    });
    threads.spawn("once_7000", [&] {
      snooze_until(start + 7000, B_SYSTEM_TIMEBASE);
      wakes.note();
      return 0;
    });
    ASSERT_TRUE(sleepers_are(2));

    display_control::advance_time(2999);
    EXPECT_EQ(system_time(), start + 2999);
    EXPECT_TRUE(wakes.seen().empty()) << "a sleeper woke before its deadline";
    display_control::use_virtual_clock(true);
    EXPECT_EQ(system_time(), start + 2999) << "turned on again, the clock was set back";

    display_control::advance_time(1);
    EXPECT_EQ(wakes.seen(), std::vector<bigtime_t>({start + 3000}));

    // Every deadline on the way is a moment of its own, in order.
    display_control::advance_time(9000);
    EXPECT_EQ(system_time(), start + 12000);
    EXPECT_EQ(wakes.seen(), std::vector<bigtime_t>({start + 3000, start + 6000, start + 7000,
                                                    start + 9000, start + 12000}));
    stop.store(true);
    display_control::advance_time(3000);
  }
  threads.join_all();
  // Off again: the host's clock, which moves.
  const bigtime_t host = system_time();
  EXPECT_TRUE(wait_until([&] { return system_time() > host; }));
}

// A thread the advance wakes that works a while at that moment (200 ms here, well within
// the second an advance waits) has done its work when the advance returns.
TEST(VirtualClock, AnAdvanceReturnsOnceTheThreadsItWokeHaveDoneTheirWork) {
  ThreadJoiner threads;
  std::atomic<bool> done{false};
  {
    VirtualClock clock;
    const sem_id never = create_sem(0, "never_released");
    threads.spawn("worker", [&] {
      snooze(1000);
      const bigtime_t until = test_support::host_now() + 200000;
      while (test_support::host_now() < until) {
      }
      done.store(true);
      acquire_sem_etc(never, 1, B_RELATIVE_TIMEOUT, 10000000);  // blocked again
      return 0;
    });
    ASSERT_TRUE(sleepers_are(1));
    display_control::advance_time(1000);
    EXPECT_TRUE(done.load()) << "the advance returned while the thread it woke was working";
    delete_sem(never);
  }
  threads.join_all();
}

// A sleeper when the clock stops sleeps the rest of its time on the host's clock: what
// was left of it on the virtual clock, wherever the two clocks stood.
TEST(VirtualClock, StoppingItLetsSleepersFinishTheRestOfTheirTimeOnTheHostClock) {
  const struct {
    int line;
    const char* what;
    bigtime_t ahead;        // the virtual clock advanced before the sleep...
    bigtime_t host_moves;   // ...or standing still while the host's clock moves on
    bigtime_t sleep;        // the snooze
    bigtime_t advanced;     // the virtual clock advanced during it, before it stops
  } rows[] = {
      {__LINE__, "the virtual clock 30 s ahead", 30000000, 0, 200000, 100000},
      {__LINE__, "the virtual clock standing still", 0, 300000, 400000, 100000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
    ThreadJoiner threads;
    std::atomic<bigtime_t> woke_at{0};
    const sem_id never = create_sem(0, "never_released");
    auto clock = std::make_unique<VirtualClock>();
    display_control::advance_time(row.ahead);
    if (row.host_moves > 0) {
      ASSERT_EQ(acquire_sem_etc(never, 1, B_RELATIVE_TIMEOUT, row.host_moves), B_TIMED_OUT);
    }
    threads.spawn("sleeper", [&] {
      snooze(row.sleep);
      woke_at.store(test_support::host_now());
      return 0;
    });
    ASSERT_TRUE(sleepers_are(1));
    display_control::advance_time(row.advanced);
    EXPECT_EQ(woke_at.load(), 0);
    const bigtime_t stopped_at = test_support::host_now();
    clock.reset();
    EXPECT_TRUE(wait_until([&] { return woke_at.load() != 0; })) << "a sleeper was left asleep";
    const bigtime_t rest = row.sleep - row.advanced;
    EXPECT_GE(woke_at.load() - stopped_at, rest) << "the rest of the sleep was cut short";
    EXPECT_LT(woke_at.load() - stopped_at, rest + 5000000) << "slept far longer than the rest";
    threads.join_all();
    delete_sem(never);
  }
}

TEST(VirtualClock, RetraceWaitsEndOnTheRetracesTheClockIsAdvancedTo) {
  display_control::set_retrace_rate(50);  // 20000 us
  ThreadJoiner threads;
  Wakes wakes;
  std::atomic<int32> waits{0};
  {
    VirtualClock clock;
    const bigtime_t start = system_time();
    const int64 first = display_control::retrace_count();
    threads.spawn("retrace_waiter", [&] {
      BScreen screen;
      for (int i = 0; i < 4; i++) {
        if (screen.WaitForRetrace() != B_OK) return -1;
        wakes.note();
        waits.fetch_add(1);
      }
      return 0;
    });
    ASSERT_TRUE(sleepers_are(1));
    EXPECT_TRUE(wakes.seen().empty());
    // The clock starts on a retrace: the next one is a whole period away.
    display_control::advance_time(19999);
    EXPECT_EQ(waits.load(), 0);
    display_control::advance_time(1);
    EXPECT_EQ(waits.load(), 1);
    EXPECT_EQ(display_control::retrace_count(), first + 1);

    display_control::advance_retraces(3);
    EXPECT_EQ(display_control::retrace_count(), first + 4);
    EXPECT_EQ(wakes.seen(), std::vector<bigtime_t>({start + 20000, start + 40000, start + 60000,
                                                    start + 80000}));
  }
  EXPECT_EQ(threads.join_all(), std::vector<status_t>({0}));
  display_control::set_retrace_rate(60);
}

// A retrace wait begun at any moment ends at the next retrace; one with a timeout that
// ends before it times out at the end of the timeout.
TEST(VirtualClock, ARetraceWaitEndsAtTheNextRetraceOrAtTheEndOfItsTimeout) {
  display_control::set_retrace_rate(50);  // 20000 us
  constexpr bigtime_t kNoTimeout = -1;
  const struct {
    int line;
    bigtime_t begun;     // after a retrace
    bigtime_t timeout;   // of WaitForRetrace(timeout), or none
    status_t result;
    bigtime_t ended;     // after that retrace
  } rows[] = {
      {__LINE__, 0, kNoTimeout, B_OK, 20000},
      {__LINE__, 1, kNoTimeout, B_OK, 20000},
      {__LINE__, 19999, kNoTimeout, B_OK, 20000},
      {__LINE__, 5000, 15000, B_OK, 20000},
      {__LINE__, 5000, 15001, B_OK, 20000},
      {__LINE__, 5000, 14999, B_TIMED_OUT, 19999},
      {__LINE__, 5000, 0, B_TIMED_OUT, 5000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    ThreadJoiner threads;
    std::atomic<status_t> result{1};
    std::atomic<bigtime_t> ended_at{0};
    {
      VirtualClock clock;  // on a retrace
      const bigtime_t retrace = system_time();
      display_control::advance_time(row.begun);
      threads.spawn("retrace_waiter", [&] {
        BScreen screen;
        const status_t r =
            row.timeout == kNoTimeout ? screen.WaitForRetrace() : screen.WaitForRetrace(row.timeout);
        ended_at.store(system_time());
        result.store(r);
        return 0;
      });
      if (row.ended > row.begun) {
        ASSERT_TRUE(sleepers_are(1));
        display_control::advance_time(row.ended - row.begun - 1);
        EXPECT_EQ(result.load(), 1) << "the wait ended early";
        display_control::advance_time(1);
      }
      EXPECT_TRUE(wait_until([&] { return result.load() != 1; }));
      EXPECT_EQ(result.load(), row.result);
      EXPECT_EQ(ended_at.load() - retrace, row.ended);
      // A wait gone wrong ends here.
      display_control::advance_retraces(2);
      threads.join_all();
    }
  }
  display_control::set_retrace_rate(60);
}

// Sleeps of no time end at once; one of all the time there is (B_INFINITE_TIMEOUT)
// ends only at the end of time.
TEST(VirtualClock, SnoozesOfNoTimeEndAtOnceAndOneOfAllTimeDoesNot) {
  const struct {
    bigtime_t sleep;
    bool sleeps;
  } rows[] = {{0, false}, {-1, false}, {B_INFINITE_TIMEOUT, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "snooze(" << row.sleep << ")");
    ThreadJoiner threads;
    std::atomic<bool> woke{false};
    {
      VirtualClock clock;
      threads.spawn("sleeper", [&] {
        snooze(row.sleep);
        woke.store(true);
        return 0;
      });
      if (row.sleeps) {
        ASSERT_TRUE(sleepers_are(1)) << "it did not sleep";
        display_control::advance_time(3600000000);  // an hour
        EXPECT_FALSE(woke.load());
        display_control::advance_time(B_INFINITE_TIMEOUT);  // to the end of time
      }
      EXPECT_TRUE(wait_until([&] { return woke.load(); }));
      threads.join_all();
    }
  }
}

// Two advances at the same time: the second starts while the first waits for a thread
// it woke, and each moves the clock by its own amount from where the other is heading.
TEST(VirtualClock, AdvancesMadeAtTheSameTimeAddUp) {
  display_control::set_retrace_rate(50);  // 20000 us
  struct {
    int line;
    const char* what;
    bigtime_t first;        // the first advance, by time
    bigtime_t woken_at;     // a sleeper inside it, from the start
    int32 second_retraces;  // the second advance: retraces, or else...
    bigtime_t second_time;  // ...time
    bigtime_t expected;     // where the clock stands after both, from the start
  } rows[] = {
      {__LINE__, "time and time", 100, 50, 0, 100, 200},
      {__LINE__, "time and a retrace", 25000, 5000, 1, 0, 40000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
    ThreadJoiner threads;
    std::atomic<bool> second_done{false};
    const sem_id woke = create_sem(0, "sleeper_woke");
    const sem_id hold = create_sem(0, "sleeper_hold");
    {
      VirtualClock clock;
      const bigtime_t start = system_time();
      threads.spawn("sleeper", [&] {
        snooze_until(start + row.woken_at, B_SYSTEM_TIMEBASE);
        release_sem(woke);
        // Running, not blocked, until the second advance is made: the first one waits.
        test_support::Deadline bound;
        while (!second_done.load() && !bound.expired()) std::this_thread::yield();
        acquire_sem(hold);
        return 0;
      });
      ASSERT_TRUE(sleepers_are(1));
      threads.spawn("first_advance", [&] {
        display_control::advance_time(row.first);
        return 0;
      });
      ASSERT_EQ(acquire_sem_etc(woke, 1, B_RELATIVE_TIMEOUT, 10000000), B_OK);
      if (row.second_retraces > 0)
        display_control::advance_retraces(row.second_retraces);
      else
        display_control::advance_time(row.second_time);
      second_done.store(true);
      release_sem(hold);
      threads.join_all();
      EXPECT_EQ(system_time() - start, row.expected) << "an advance was lost";
    }
    delete_sem(woke);
    delete_sem(hold);
  }
  display_control::set_retrace_rate(60);
}

// An absolute timeout is a system_time(): on the virtual clock it ends when the clock is
// advanced to it, whether the clock runs ahead of the host's or stands while the host's
// moves on. Relative timeouts keep the host's clock.
TEST(VirtualClock, AbsoluteTimeoutsEndWhenTheClockReachesThem) {
  enum class Clock { AHEAD, STANDING_STILL };
  enum class Wait { SEMAPHORE, PORT };
  struct {
    int line;
    const char* what;
    Clock clock;
    Wait wait;
    bigtime_t timeout;  // from system_time() at the call
  } rows[] = {
      {__LINE__, "semaphore, clock 30 s ahead", Clock::AHEAD, Wait::SEMAPHORE, 100000},
      {__LINE__, "port, clock 30 s ahead", Clock::AHEAD, Wait::PORT, 100000},
      {__LINE__, "semaphore, clock standing still", Clock::STANDING_STILL, Wait::SEMAPHORE, 200000},
      {__LINE__, "port, clock standing still", Clock::STANDING_STILL, Wait::PORT, 200000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
    const sem_id sem = create_sem(0, "absolute_wait");
    const port_id port = create_port(1, "absolute_wait");
    const sem_id never = create_sem(0, "never_released");
    ThreadJoiner threads;
    std::atomic<status_t> result{1};
    std::atomic<bigtime_t> deadline{0};
    std::atomic<bigtime_t> returned_at{0};
    {
      VirtualClock clock;
      if (row.clock == Clock::AHEAD) {
        display_control::advance_time(30000000);
      } else {
        // The host's clock moves on 300 ms while the virtual one stands: a relative
        // timeout is the host's.
        const bigtime_t before = system_time();
        ASSERT_EQ(acquire_sem_etc(never, 1, B_RELATIVE_TIMEOUT, 300000), B_TIMED_OUT);
        ASSERT_EQ(system_time(), before);
      }
      threads.spawn("absolute_waiter", [&] {
        deadline.store(system_time() + row.timeout);
        status_t r;
        if (row.wait == Wait::SEMAPHORE) {
          r = acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, deadline.load());
        } else {
          int32 code;
          const ssize_t read = read_port_etc(port, &code, NULL, 0, B_ABSOLUTE_TIMEOUT,
                                             deadline.load());
          r = read < 0 ? status_t(read) : B_OK;
        }
        returned_at.store(system_time());
        result.store(r);
        return 0;
      });
      const bool asleep = sleepers_are(1);
      EXPECT_TRUE(asleep) << "the wait did not sleep on the virtual clock (result "
                          << result.load() << ")";
      if (asleep) {
        display_control::advance_time(row.timeout - 1);
        EXPECT_EQ(result.load(), 1) << "the wait ended before its moment";
        display_control::advance_time(1);
        EXPECT_TRUE(wait_until([&] { return result.load() != 1; }));
        EXPECT_EQ(result.load(), B_TIMED_OUT);
        EXPECT_EQ(returned_at.load(), deadline.load());
      }
      // A wait gone wrong ends here.
      release_sem(sem);
      write_port(port, 0, NULL, 0);
      threads.join_all();
    }
    delete_sem(sem);
    delete_port(port);
    delete_sem(never);
  }
}

// What else ends a wait with an absolute timeout on the virtual clock: a release before
// the moment, a moment already past, the clock stopped (the rest on the host's clock).
TEST(VirtualClock, AbsoluteTimeoutsOnTheVirtualClockEndInEveryOtherWay) {
  enum class End { RELEASED, ALREADY_PAST, CLOCK_STOPPED };
  struct {
    int line;
    const char* what;
    End end;
    status_t expected;
  } rows[] = {
      {__LINE__, "released before the moment", End::RELEASED, B_OK},
      {__LINE__, "the moment already past", End::ALREADY_PAST, B_TIMED_OUT},
      {__LINE__, "the clock stopped", End::CLOCK_STOPPED, B_TIMED_OUT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
    const sem_id sem = create_sem(0, "absolute_wait");
    ThreadJoiner threads;
    std::atomic<status_t> result{1};
    std::atomic<bigtime_t> returned_at{0};
    auto clock = std::make_unique<VirtualClock>();
    // Far ahead of the host's clock: its moments are not the host's.
    display_control::advance_time(30000000);
    const bigtime_t timeout = row.end == End::ALREADY_PAST ? 0 : 50000;
    threads.spawn("absolute_waiter", [&] {
      const status_t r = acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, system_time() + timeout);
      returned_at.store(test_support::host_now());
      result.store(r);
      return 0;
    });
    if (row.end != End::ALREADY_PAST) {
      ASSERT_TRUE(sleepers_are(1));
      display_control::advance_time(20000);
      EXPECT_EQ(result.load(), 1);
    }
    if (row.end == End::RELEASED) release_sem(sem);
    const bigtime_t stopped_at = test_support::host_now();
    if (row.end == End::CLOCK_STOPPED) clock.reset();
    EXPECT_TRUE(wait_until([&] { return result.load() != 1; }));
    EXPECT_EQ(result.load(), row.expected);
    if (row.end == End::CLOCK_STOPPED) {
      // The rest, 30000 us, on the host's clock.
      EXPECT_GE(returned_at.load() - stopped_at, 30000) << "the rest of the wait was cut short";
      EXPECT_LT(returned_at.load() - stopped_at, 30000 + 5000000) << "waited far longer than the rest";
    }
    EXPECT_EQ(display_control::clock_sleepers(), 0);
    release_sem(sem);
    threads.join_all();
    clock.reset();
    delete_sem(sem);
  }
}

// ---- The window-screen framework on the virtual clock ----

FrameworkParams params_for(uint32 buffer_count) {
  FrameworkParams params;
  params.buffer_count = buffer_count;
  params.space = B_CMAP8;
  params.corner = BPoint(319, 199);  // 640 x 480 pages
  return params;
}

class WindowScreenClockTest : public SteppedFrameworkTest<FrmWindowScreen> {
protected:
  using Probe = FrameworkTestProbe<FrmWindowScreen>;

  void TearDown() override {
    // The clock first: a window asleep on it would never quit. What paced itself on it
    // is then ahead of the host's clock by the little the test advanced.
    clock.reset();
    destroy();
    display_control::set_retrace_enabled(true);
    display_control::set_retrace_rate(60);
  }

  // Builds, shows and takes the first frame; the virtual clock runs from then on.
  void start(uint32 buffer_count, bool retrace) {
    display_control::set_retrace_enabled(retrace);
    display_control::set_retrace_rate(50);  // a period of 20000 us
    ASSERT_TRUE(build_with_client(params_for(buffer_count)));
    window->Show();
    client->open_next();
    clock = std::make_unique<VirtualClock>();
  }

  // Closes the open frame and waits until the window's thread sleeps on the clock
  // (`sleeps`) or has flipped it without sleeping.
  void close_frame(bool sleeps) {
    const int32 before = display_control::clock_sleepers();
    client->draw_and_close(nullptr);
    if (sleeps) {
      ASSERT_TRUE(sleepers_are(before + 1)) << "the flip did not wait on the clock";
    }
  }

  bool given_back(uint32 index) {
    return wait_until([&] { return sem_count(Probe::slot(*window, index).lock) == 1; });
  }
  bool still_held(uint32 index) { return sem_count(Probe::slot(*window, index).lock) == 0; }

  // The software schedule, read once the flips the test waited for are done: the
  // flipping thread writes it before the flip gives a slot back.
  bigtime_t next_retrace() { return Probe::next_retrace(*window); }

  std::unique_ptr<VirtualClock> clock;
};

TEST_F(WindowScreenClockTest, EachFlipWaitsForTheNextRetraceAndTheRingKeepsItsOrder) {
  start(3, true);
  const bigtime_t start_time = system_time();
  // Before the first retrace the client fills the two pages that are not on the screen;
  // the third, shown since the connection, is held back.
  close_frame(true);
  client->open_next();
  client->draw_and_close(nullptr);
  EXPECT_EQ(display_control::display_area_y(), 480 * 2);
  EXPECT_TRUE(client->waits_in_frame_open()) << "the page on the screen was handed out";
  EXPECT_TRUE(still_held(0)) << "slot 0 was given back before its retrace";

  // One page per retrace, in the order the frames were closed; each flip gives back the
  // page it replaced, and only that one.
  for (uint32 i = 0; i < 3; i++) {
    SCOPED_TRACE(testing::Message() << "retrace " << i + 1);
    const uint32 replaced = (i + 2) % 3;
    // The flip of slot i waits on the clock.
    ASSERT_TRUE(sleepers_are(1));
    display_control::advance_time(19999);
    // Held, or waited for by the client (slot 2 at the first retrace).
    EXPECT_LE(sem_count(Probe::slot(*window, replaced).lock), 0) << "flipped before the retrace";
    display_control::advance_time(1);
    EXPECT_EQ(system_time(), start_time + 20000 * bigtime_t(i + 1));
    EXPECT_EQ(display_control::display_area_y(), int32(480 * i));
    if (i == 0) {
      // The client, waiting, takes the page given back and closes its third frame there.
      const Framework::Buffer third = client->open_next();
      EXPECT_EQ(third.bits, Probe::slot(*window, 2).data);
      client->draw_and_close(nullptr);
    } else {
      EXPECT_TRUE(given_back(replaced));
    }
    EXPECT_TRUE(still_held(i)) << "the page on the screen was given back";
  }
  EXPECT_EQ(next_retrace(), 0) << "a flip was paced although the retrace could be awaited";
}

TEST_F(WindowScreenClockTest, WithoutRetraceFlipsFollowThe18000MicrosecondSchedule) {
  start(1, false);
  const bigtime_t t0 = system_time();

  // The first paced flip does not sleep; the schedule restarts 18000 after it.
  close_frame(false);
  ASSERT_TRUE(given_back(0));
  EXPECT_EQ(next_retrace(), t0 + 18000);
  EXPECT_EQ(system_time(), t0);

  // One that comes at once sleeps until the schedule, which moves by exactly 18000.
  client->open_next();
  close_frame(true);
  display_control::advance_time(17999);
  EXPECT_TRUE(still_held(0)) << "flipped before its scheduled moment";
  display_control::advance_time(1);
  ASSERT_TRUE(given_back(0));
  EXPECT_EQ(next_retrace(), t0 + 36000);

  // One that comes 5000 before the schedule sleeps exactly 5000.
  client->open_next();
  display_control::advance_time(13000);  // t0 + 31000
  close_frame(true);
  display_control::advance_time(4999);
  EXPECT_TRUE(still_held(0));
  display_control::advance_time(1);
  ASSERT_TRUE(given_back(0));
  EXPECT_EQ(system_time(), t0 + 36000);
  EXPECT_EQ(next_retrace(), t0 + 54000);

  // One that comes after the schedule does not sleep, and restarts it from its moment.
  client->open_next();
  display_control::advance_time(30000);  // t0 + 66000
  close_frame(false);
  ASSERT_TRUE(given_back(0));
  EXPECT_EQ(next_retrace(), t0 + 84000);
  EXPECT_EQ(system_time(), t0 + 66000);
}

}  // namespace
