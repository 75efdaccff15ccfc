// BLooper: queue order, handlers, the recursive lock, and the ways a looper ends.
#include <Looper.h>
#include <Messenger.h>

#include <app/private/LooperLock.h>

#include <KernelControl.h>

#include <alloc_fault.h>

#include <gtest/gtest.h>
#include <test_support.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app_test_util.h"

using app_test::Event;
using app_test::kWait;
using app_test::Probe;
using app_test::ProbeLooper;

namespace {

constexpr uint32 kPing = 1;
constexpr uint32 kGate = 2;
constexpr uint32 kQuitNow = 3;

// Quits a looper that a failed assertion left running, so its thread never outlives the
// test's locals.
class QuitAtExit {
public:
  explicit QuitAtExit(BLooper* looper) : fLooper(looper), fMessenger(looper) {}
  ~QuitAtExit() {
    if (fMessenger.IsValid() && fLooper->Lock())
      fLooper->Quit();
  }

private:
  BLooper* fLooper;
  BMessenger fMessenger;
};

class RecordingHandler : public BHandler {
public:
  explicit RecordingHandler(const char* name = "recorder") : BHandler(name) {}
  void MessageReceived(BMessage* message) override {
    BLooper* looper = Looper();
    what = message->what;
    thread = find_thread(NULL);
    lockedByMe = looper != nullptr && looper->IsLocked();
    lockingThread = looper != nullptr ? looper->LockingThread() : -1;
    current = looper != nullptr ? looper->CurrentMessage() : nullptr;
    seen = message;
    count++;
    received.Notify();
  }

  std::atomic<uint32> what{0};
  std::atomic<thread_id> thread{-1}, lockingThread{-1};
  std::atomic<bool> lockedByMe{false};
  std::atomic<BMessage*> current{nullptr}, seen{nullptr};
  std::atomic<int32> count{0};
  Event received;
};

TEST(Looper, DeliversInPostingOrderFromSeveralThreadsAndEveryOverload) {
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 3000;
  constexpr int kTotal = kPosters * kPerPoster;

  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  std::vector<std::pair<int32, int32>> seen;   // touched on the looper's thread only
  seen.reserve(kTotal);
  Event all;
  looper->onMessage = [&](ProbeLooper*, BMessage* message) {
    int32 poster = -1, seq = -1;
    message->FindInt32("poster", &poster);
    message->FindInt32("seq", &seq);
    seen.emplace_back(poster, seq);
    if (int(seen.size()) == kTotal)
      all.Notify();
  };
  ASSERT_GE(looper->Run(), 0);
  QuitAtExit cleanup(looper);

  {
    test_support::ThreadJoiner posters;
    for (int p = 0; p < kPosters; p++) {
      posters.spawn("poster", [looper, p] {
        for (int s = 0; s < kPerPoster; s++) {
          BMessage message(kPing);
          message.AddInt32("poster", p);
          message.AddInt32("seq", s);
          if (looper->PostMessage(&message) != B_OK)
            return 1;
        }
        return 0;
      });
    }
    for (status_t result : posters.join_all())
      EXPECT_EQ(result, 0);
  }
  ASSERT_TRUE(all.Wait());

  // Each poster's messages arrive complete and in the order it posted them.
  std::map<int32, int32> next;
  for (auto [poster, seq] : seen) {
    ASSERT_GE(poster, 0);
    ASSERT_EQ(seq, next[poster]) << "poster " << poster;
    next[poster]++;
  }
  EXPECT_EQ(int(next.size()), kPosters);

  // One thread through all four overloads, to the looper and to a handler: a single
  // order, whoever the target.
  struct Forwarder : BHandler {
    std::vector<uint32>* order = nullptr;
    void MessageReceived(BMessage* message) override { order->push_back(message->what + 100); }
  } forwarder;
  std::vector<uint32> order;   // looper's thread only, read after the sentinel
  forwarder.order = &order;
  Event sentinel;
  ASSERT_TRUE(looper->Lock());
  looper->AddHandler(&forwarder);
  looper->onMessage = [&](ProbeLooper*, BMessage* message) {
    order.push_back(message->what);
    if (message->what == 6)
      sentinel.Notify();
  };
  looper->Unlock();
  BMessage m2(2), m4(4);
  EXPECT_EQ(looper->PostMessage(1), B_OK);
  EXPECT_EQ(looper->PostMessage(&m2), B_OK);
  EXPECT_EQ(looper->PostMessage(3, &forwarder), B_OK);
  EXPECT_EQ(looper->PostMessage(&m4, &forwarder, nullptr), B_OK);
  EXPECT_EQ(looper->PostMessage(5, nullptr, nullptr), B_OK);
  EXPECT_EQ(looper->PostMessage(6, looper), B_OK);
  ASSERT_TRUE(sentinel.Wait());
  EXPECT_EQ(order, (std::vector<uint32>{1, 2, 103, 104, 5, 6}));

  ASSERT_TRUE(looper->Lock());
  looper->RemoveHandler(&forwarder);
  looper->Unlock();
}

TEST(Looper, HandlerMessageRunsOnTheLooperThreadWithTheLooperLocked) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe, "handler host");
  RecordingHandler handler;
  looper->AddHandler(&handler);
  EXPECT_EQ(handler.Looper(), looper);
  EXPECT_EQ(looper->CountHandlers(), 2);   // the looper is its own first handler

  thread_id thread = looper->Run();
  ASSERT_GE(thread, 0);
  QuitAtExit cleanup(looper);
  EXPECT_EQ(looper->Thread(), thread);
  ASSERT_TRUE(probe.started.Wait());
  EXPECT_EQ(probe.startedOn.load(), thread);
  EXPECT_TRUE(probe.lockedInStarted.load());

  EXPECT_EQ(looper->PostMessage(kPing, &handler, nullptr), B_OK);
  ASSERT_TRUE(handler.received.Wait());
  EXPECT_EQ(handler.what.load(), kPing);
  EXPECT_EQ(handler.thread.load(), thread);
  EXPECT_NE(handler.thread.load(), find_thread(NULL));
  EXPECT_TRUE(handler.lockedByMe.load());
  EXPECT_EQ(handler.lockingThread.load(), thread);
  EXPECT_EQ(handler.current.load(), handler.seen.load());
  EXPECT_EQ(probe.Events(), (std::vector<std::string>{"started"}));   // not the looper's

  ASSERT_TRUE(looper->Lock());
  EXPECT_EQ(looper->CurrentMessage(), nullptr);   // outside a dispatch
  EXPECT_TRUE(looper->RemoveHandler(&handler));
  EXPECT_FALSE(looper->RemoveHandler(&handler));
  EXPECT_FALSE(looper->RemoveHandler(looper));
  looper->Unlock();
  EXPECT_EQ(handler.Looper(), nullptr);
  EXPECT_EQ(looper->CountHandlers(), 1);
}

TEST(Looper, MessagesForHandlersThatLeftOrNeverBelongedAreNotDelivered) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  auto* other = new BLooper("other");
  RecordingHandler foreign("foreign");
  other->AddHandler(&foreign);
  auto* leaving = new RecordingHandler("leaving");
  auto* deleted = new RecordingHandler("deleted");
  looper->AddHandler(leaving);
  looper->AddHandler(deleted);
  looper->AddHandler(&foreign);   // already another looper's: refused
  EXPECT_EQ(foreign.Looper(), other);
  EXPECT_EQ(looper->CountHandlers(), 3);

  EXPECT_EQ(looper->PostMessage(kPing, &foreign), B_MISMATCHED_VALUES);

  // The first message holds the looper while messages for the two handlers queue up
  // behind it; then, still in that dispatch, one handler is removed and the other deleted.
  Event inGate, openGate;
  looper->onMessage = [&](ProbeLooper* self, BMessage* message) {
    if (message->what == kGate) {
      inGate.Notify();
      openGate.Wait();
      self->RemoveHandler(leaving);
      delete deleted;   // leaves the looper on its own
    }
  };
  ASSERT_GE(looper->Run(), 0);
  QuitAtExit cleanup(looper);
  ASSERT_EQ(looper->PostMessage(kGate), B_OK);
  ASSERT_TRUE(inGate.Wait());
  ASSERT_EQ(looper->PostMessage(kPing, leaving), B_OK);
  ASSERT_EQ(looper->PostMessage(kPing, deleted), B_OK);
  ASSERT_EQ(looper->PostMessage(kPing), B_OK);   // the sentinel, for the looper itself
  openGate.Notify();
  ASSERT_TRUE(probe.received.Wait());   // the gate
  ASSERT_TRUE(probe.received.Wait());   // the sentinel
  EXPECT_EQ(leaving->count.load(), 0);
  EXPECT_EQ(leaving->Looper(), nullptr);
  EXPECT_EQ(looper->CountHandlers(), 1);
  EXPECT_EQ(probe.Events(), (std::vector<std::string>{"started", "message 2", "message 1"}));
  delete leaving;

  ASSERT_TRUE(other->Lock());
  other->Quit();   // never run: deleted here; its handler no longer belongs to it
  EXPECT_EQ(foreign.Looper(), nullptr);
}

TEST(Looper, LockIsRecursiveAndExcludesOtherThreadsDuringADispatch) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  Event inGate, openGate;
  std::atomic<bool> dispatchDone{false};
  looper->onMessage = [&](ProbeLooper*, BMessage* message) {
    if (message->what == kGate) {
      inGate.Notify();
      openGate.Wait();
      dispatchDone = true;
    }
  };
  thread_id thread = looper->Run();
  ASSERT_GE(thread, 0);
  QuitAtExit cleanup(looper);
  thread_id self = find_thread(NULL);

  // Nested locking on one thread counts; the looper cannot dispatch meanwhile.
  ASSERT_TRUE(looper->Lock());
  ASSERT_TRUE(looper->Lock());
  EXPECT_TRUE(looper->IsLocked());
  EXPECT_EQ(looper->LockingThread(), self);
  ASSERT_EQ(looper->PostMessage(kPing), B_OK);
  looper->Unlock();
  EXPECT_TRUE(looper->IsLocked());
  EXPECT_FALSE(probe.received.Poll());
  looper->Unlock();
  EXPECT_FALSE(looper->IsLocked());
  ASSERT_TRUE(probe.received.Wait());

  // While the looper's thread dispatches, another thread's Lock() waits for the end of
  // the dispatch, and a timed lock times out.
  ASSERT_EQ(looper->PostMessage(kGate), B_OK);
  ASSERT_TRUE(inGate.Wait());
  EXPECT_EQ(looper->LockingThread(), thread);
  EXPECT_FALSE(looper->IsLocked());
  bigtime_t before = system_time();
  EXPECT_EQ(looper->LockWithTimeout(20'000), B_TIMED_OUT);
  // It waited its 20 ms and then gave up (the bound only says it gave up at all).
  EXPECT_GE(system_time() - before, 15'000);
  EXPECT_LT(system_time() - before, kWait);
  // A timeout of 0 or less does not wait.
  for (bigtime_t timeout : {bigtime_t(0), bigtime_t(-1), bigtime_t(-20'000)}) {
    SCOPED_TRACE(timeout);
    EXPECT_EQ(looper->LockWithTimeout(timeout), B_WOULD_BLOCK);
    EXPECT_FALSE(looper->IsLocked());
  }

  std::atomic<bool> locked{false}, sawDispatchDone{false};
  test_support::ThreadJoiner lockers;
  thread_id locker = lockers.spawn("locker", [&] {
    if (!looper->Lock())
      return 1;
    locked = true;
    sawDispatchDone = dispatchDone.load();
    looper->Unlock();
    return 0;
  });
  ASSERT_TRUE(app_test::wait_until_blocked(locker));
  EXPECT_FALSE(locked.load());
  openGate.Notify();
  EXPECT_EQ(lockers.join_all(), std::vector<status_t>{0});
  EXPECT_TRUE(locked.load());
  EXPECT_TRUE(sawDispatchDone.load());

  // A free lock is taken at once, whatever the timeout.
  ASSERT_TRUE(test_support::wait_until([&] { return looper->LockingThread() < 0; }));
  EXPECT_EQ(looper->LockWithTimeout(0), B_OK);
  EXPECT_TRUE(looper->IsLocked());
  looper->Unlock();
}

// How a thread waits for the lock: Lock() (false as B_ERROR) or LockWithTimeout().
struct LockWay {
  const char* name;
  status_t (*take)(BLooper*);
  status_t refused;   // what a thread turned away gets
};
const LockWay kLockWays[] = {
    {"Lock()", [](BLooper* looper) -> status_t { return looper->Lock() ? B_OK : B_ERROR; },
     B_ERROR},
    {"LockWithTimeout()", [](BLooper* looper) { return looper->LockWithTimeout(kWait); },
     B_BAD_VALUE},
};

// A thread that waited for the lock and was handed it by the thread that held it holds
// it as if it had taken it free: it may lock and unlock again inside (a scoped lock in a
// hook) and still holds it; nobody else gets it before its own last Unlock().
TEST(Looper, AThreadHandedTheLockNestsLocksInsideItAndKeepsIt) {
  for (const LockWay& way : kLockWays) {
    for (int nested : {1, 2}) {
      SCOPED_TRACE(testing::Message() << way.name << ", nested " << nested << " deep");
      Probe probe;
      auto* looper = new ProbeLooper(&probe);
      ASSERT_GE(looper->Run(), 0);
      QuitAtExit cleanup(looper);
      ASSERT_TRUE(looper->Lock());
      Event nestedDone, letGo;
      std::atomic<status_t> taken{1};
      std::atomic<bool> heldAfterNesting{false};
      std::atomic<thread_id> holderAfterNesting{-1};
      test_support::ThreadJoiner threads;
      thread_id handed = threads.spawn("handed the lock", [&] {
        taken = way.take(looper);
        if (taken != B_OK)
          return 1;
        for (int i = 0; i < nested; i++)
          looper->Lock();
        for (int i = 0; i < nested; i++)
          looper->Unlock();
        heldAfterNesting = looper->IsLocked();
        holderAfterNesting = looper->LockingThread();
        nestedDone.Notify();
        letGo.Wait();
        looper->Unlock();
        return 0;
      });
      ASSERT_TRUE(app_test::wait_until_blocked(handed));
      looper->Unlock();   // hands the lock to the waiting thread
      ASSERT_TRUE(nestedDone.Wait());
      EXPECT_EQ(taken.load(), B_OK);
      EXPECT_TRUE(heldAfterNesting.load());
      EXPECT_EQ(holderAfterNesting.load(), handed);
      EXPECT_EQ(looper->LockingThread(), handed);
      const status_t other = looper->LockWithTimeout(0);
      EXPECT_EQ(other, B_WOULD_BLOCK);
      if (other == B_OK)
        looper->Unlock();
      letGo.Notify();
      EXPECT_EQ(threads.join_all(), std::vector<status_t>{0});
      EXPECT_TRUE(looper->Lock());   // given up at its last Unlock()
      looper->Unlock();
    }
  }
}

// Once the lock refuses (its looper quits), only the waiters that may be turned away
// are: one that may not (the looper's own thread) stays in line and is handed the lock
// as the holder lets go, and the holder itself may still lock again. Free, the lock
// still turns away those that may be refused.
TEST(LooperLock, RefusingTurnsAwayOnlyTheWaitersThatMayBeRefused) {
  fk::LooperLock lock;
  ASSERT_EQ(lock.Lock(), B_OK);
  std::atomic<status_t> kept{1}, refused{1};
  Event letGo;
  test_support::ThreadJoiner threads;
  thread_id keeper = threads.spawn("not refusable", [&] {
    kept = lock.Lock(kWait, false);
    if (kept == B_OK) {
      letGo.Wait();
      lock.Unlock();
    }
    return 0;
  });
  ASSERT_TRUE(app_test::wait_until_blocked(keeper));
  thread_id turned = threads.spawn("refusable", [&] {
    refused = lock.Lock(kWait, true);
    return 0;
  });
  ASSERT_TRUE(app_test::wait_until_blocked(turned));
  lock.Refuse();
  EXPECT_TRUE(test_support::wait_until([&] { return refused.load() != 1; }));
  EXPECT_EQ(refused.load(), B_BAD_VALUE);
  EXPECT_EQ(lock.Lock(0, true), B_OK);   // the holder itself is never refused
  lock.Unlock();
  lock.Unlock();
  // Handed over within the holder's Unlock(), not left for the waiter to find free.
  EXPECT_EQ(lock.LockingThread(), keeper);
  EXPECT_TRUE(test_support::wait_until([&] { return kept.load() != 1; }));
  letGo.Notify();
  threads.join_all();
  EXPECT_EQ(kept.load(), B_OK);
  // Free and refusing (between a quitting looper's letting go and its thread taking it).
  for (bigtime_t timeout : {bigtime_t(0), kWait}) {
    SCOPED_TRACE(testing::Message() << "timeout " << timeout);
    const status_t late = lock.Lock(timeout, true);
    EXPECT_EQ(late, B_BAD_VALUE);
    if (late == B_OK)
      lock.Unlock();
  }
  EXPECT_EQ(lock.Lock(0, false), B_OK);
  lock.Unlock();
}

// The looper's own thread is handed the lock too when it starts while another thread
// holds it; a hook that nests a lock inside keeps the looper locked.
class NestingAtStartLooper : public BLooper {
public:
  NestingAtStartLooper() : BLooper("nesting at start") {}
  std::atomic<int> heldAfterNesting{-1};
  Event started;

protected:
  void LoopStarted() override {
    Lock();
    Unlock();
    heldAfterNesting = IsLocked() ? 1 : 0;
    started.Notify();
  }
};

TEST(Looper, ItsOwnThreadHandedTheLockAtItsStartKeepsItThroughANestedLock) {
  auto* looper = new NestingAtStartLooper;
  ASSERT_TRUE(looper->Lock());
  thread_id thread = looper->Run();
  ASSERT_GE(thread, 0);
  QuitAtExit cleanup(looper);
  ASSERT_TRUE(app_test::wait_until_blocked(thread));   // in line for the lock
  looper->Unlock();
  ASSERT_TRUE(looper->started.Wait());
  EXPECT_EQ(looper->heldAfterNesting.load(), 1);
}

// Threads waiting for the lock get it in the order they came, however each waits.
TEST(Looper, WaitersGetTheLockInTheOrderTheyCame) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  ASSERT_GE(looper->Run(), 0);
  QuitAtExit cleanup(looper);
  ASSERT_TRUE(looper->Lock());
  std::mutex mutex;
  std::vector<int> order;
  test_support::ThreadJoiner threads;
  const int kWaiters = 4;
  for (int i = 0; i < kWaiters; i++) {
    const LockWay& way = kLockWays[i % std::size(kLockWays)];
    thread_id waiter = threads.spawn("waiter", [&, i, way] {
      if (way.take(looper) != B_OK)
        return 1;
      {
        std::lock_guard guard(mutex);
        order.push_back(i);
      }
      looper->Unlock();
      return 0;
    });
    ASSERT_TRUE(app_test::wait_until_blocked(waiter)) << i;
  }
  looper->Unlock();
  EXPECT_EQ(threads.join_all(), std::vector<status_t>(kWaiters, 0));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Looper, QuitOnItsOwnThreadEndsAfterTheCurrentMessageAndDeletesThere) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  std::atomic<status_t> lateSelfPost{B_OK};
  looper->onMessage = [&](ProbeLooper* self, BMessage* message) {
    if (message->what == kQuitNow) {
      self->Quit();   // returns: the loop ends once this message is done
      lateSelfPost = self->PostMessage(kPing + 10);   // too late: the looper is quitting
    }
  };
  BMessenger messenger(looper);
  thread_id thread = looper->Run();
  ASSERT_GE(thread, 0);
  ASSERT_EQ(looper->Lock(), true);   // hold it so the three queue up behind each other
  ASSERT_EQ(looper->PostMessage(kPing), B_OK);
  ASSERT_EQ(looper->PostMessage(kQuitNow), B_OK);
  ASSERT_EQ(looper->PostMessage(kPing + 1), B_OK);
  looper->Unlock();

  ASSERT_TRUE(probe.destroyed.Wait());
  status_t exitValue;
  wait_for_thread(thread, &exitValue);
  EXPECT_TRUE(app_test::thread_has_ended(thread));
  EXPECT_EQ(probe.destroyedOn.load(), thread);
  EXPECT_EQ(probe.endedOn.load(), thread);
  EXPECT_TRUE(probe.lockedInEnded.load());
  EXPECT_EQ(probe.Events(), (std::vector<std::string>{"started", "message 1", "message 3",
                                                      "ended", "destroyed"}));
  EXPECT_EQ(lateSelfPost.load(), B_BAD_VALUE);
  EXPECT_FALSE(messenger.IsValid());
  EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
}

TEST(Looper, QuitRequestedDecidesWhetherAQuitRequestEndsTheLooper) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  thread_id thread = looper->Run();
  ASSERT_GE(thread, 0);
  QuitAtExit cleanup(looper);

  probe.quitAnswer = false;
  ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
  ASSERT_EQ(looper->PostMessage(kPing), B_OK);
  ASSERT_TRUE(probe.received.Wait());   // still running after the refusal
  EXPECT_EQ(probe.quitRequests.load(), 1);

  probe.quitAnswer = true;
  ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
  ASSERT_TRUE(probe.destroyed.Wait());
  EXPECT_EQ(probe.destroyedOn.load(), thread);
  EXPECT_EQ(probe.quitRequests.load(), 2);
}

// Quit() from another thread, holding the lock 0, 1 or 2 times, or holding it since
// before Run() so that the looper's thread is still in line for it: it returns once the
// looper's thread has ended, the looper deleted on that thread, and what was still
// queued behind the caller's lock is dropped. The looper's own thread is never turned
// away from its lock.
TEST(Looper, QuitFromAnotherThreadWaitsUntilTheLooperIsGone) {
  const struct {
    const char* name;
    int locks;
    bool beforeRun;
  } rows[] = {{"no lock", 0, false},
              {"locked once", 1, false},
              {"locked twice", 2, false},
              {"locked before Run(), its thread waiting for the lock", 1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Probe probe;
    auto* looper = new ProbeLooper(&probe);
    if (row.beforeRun) {
      ASSERT_TRUE(looper->Lock());
    }
    thread_id thread = looper->Run();
    ASSERT_GE(thread, 0);
    if (row.beforeRun) {
      ASSERT_TRUE(app_test::wait_until_blocked(thread));
    } else {
      ASSERT_TRUE(probe.started.Wait());
      for (int i = 0; i < row.locks; i++)
        ASSERT_TRUE(looper->Lock());
    }
    if (row.locks > 0) {
      for (int i = 0; i < 5; i++)
        ASSERT_EQ(looper->PostMessage(kPing), B_OK);
    }
    looper->Quit();
    EXPECT_TRUE(app_test::thread_has_ended(thread));
    EXPECT_TRUE(probe.destroyed.Poll());
    EXPECT_EQ(probe.destroyedOn.load(), thread);
    EXPECT_EQ(probe.endedOn.load(), thread);
    if (row.locks > 0) {
      EXPECT_EQ(probe.Events(), (std::vector<std::string>{"started", "ended", "destroyed"}));
    }
  }
}

TEST(Looper, QuitOfANeverRunLooperDeletesItOnTheCallersThread) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "not locked");
    Probe probe;
    auto* looper = new ProbeLooper(&probe);
    BMessenger messenger(looper);
    ASSERT_EQ(looper->PostMessage(kPing), B_OK);   // queued, never delivered
    if (locked) {
      ASSERT_TRUE(looper->Lock());
    }
    looper->Quit();
    EXPECT_TRUE(probe.destroyed.Poll());
    EXPECT_EQ(probe.destroyedOn.load(), find_thread(NULL));
    EXPECT_EQ(probe.startedCount.load(), 0);
    EXPECT_EQ(probe.endedCount.load(), 0);
    EXPECT_EQ(probe.Events(), (std::vector<std::string>{"destroyed"}));
    EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
  }
}

// The looper's destructor is held open while other threads try it: a raw post and a
// messenger post fail at once, and a Lock() waits and then fails rather than locking a
// deleted looper.
TEST(Looper, DuringTeardownPostsAndLocksFailAtOnce) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  Event inDestructor, letGo;
  looper->beforeDestroyed = [&] {
    inDestructor.Notify();
    letGo.Wait();
  };
  BMessenger messenger(looper);
  thread_id thread = looper->Run();
  ASSERT_GE(thread, 0);
  ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
  ASSERT_TRUE(inDestructor.Wait());

  bigtime_t before = system_time();
  EXPECT_EQ(looper->PostMessage(kPing), B_BAD_VALUE);
  EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
  EXPECT_FALSE(messenger.IsValid());
  EXPECT_LT(system_time() - before, 2'000'000);   // no waiting on the dying looper

  // The destructor holds the lock: another thread's Lock() fails without waiting for it
  // (the destructor is still inside when the locker has ended).
  std::atomic<int> lockResult{-1};
  {
    test_support::ThreadJoiner lockers;
    lockers.spawn("late locker", [&] {
      lockResult = looper->Lock() ? 1 : 0;
      return 0;
    });
    struct LetGo {
      Event& event;
      ~LetGo() { event.Notify(); }   // also when the locker hangs: the joiner then ends
    } let_go_on_failure{letGo};
    EXPECT_TRUE(test_support::wait_until([&] { return lockResult.load() != -1; }))
        << "Lock() waited for the looper's destructor";
  }
  EXPECT_EQ(lockResult.load(), 0);
  status_t exitValue;
  wait_for_thread(thread, &exitValue);
  EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
  EXPECT_EQ(messenger.Target(nullptr), nullptr);
}

// A thread already waiting for the lock when the looper starts to quit stops waiting and
// gets false before the looper is destroyed, so a destructor that waits for that thread
// (a window waiting for its client's drawing thread) finds it gone.
TEST(Looper, AThreadWaitingForTheLockOfAQuittingLooperGetsFalseBeforeTheTeardown) {
  const struct {
    const char* name;
    bool fromOtherThread;   // Quit() on the looper's own thread, or from the test's
    const LockWay& way;     // how the waiting thread waits
  } rows[] = {{"quit on its own thread", false, kLockWays[0]},
              {"quit from another thread", true, kLockWays[0]},
              {"quit on its own thread, a timed waiter", false, kLockWays[1]},
              {"quit from another thread, a timed waiter", true, kLockWays[1]}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Probe probe;
    auto* looper = new ProbeLooper(&probe);
    Event inGate, openGate;
    std::atomic<int> lockResult{-1};
    std::atomic<bool> lockerEndedBeforeTeardown{false};
    looper->onMessage = [&](ProbeLooper* self, BMessage* message) {
      if (message->what != kGate)
        return;
      inGate.Notify();
      openGate.Wait();
      self->Quit();
    };
    looper->beforeDestroyed = [&] {
      lockerEndedBeforeTeardown =
          test_support::wait_until([&] { return lockResult.load() != -1; });
    };
    thread_id thread = looper->Run();
    ASSERT_GE(thread, 0);
    // The lock is held, by the looper's thread inside a message or by this thread.
    if (row.fromOtherThread) {
      ASSERT_TRUE(looper->Lock());
    } else {
      ASSERT_EQ(looper->PostMessage(kGate), B_OK);
      ASSERT_TRUE(inGate.Wait());
    }

    test_support::ThreadJoiner threads;
    std::atomic<status_t> waitResult{1};
    thread_id locker = threads.spawn("waiting locker", [&] {
      waitResult = row.way.take(looper);
      lockResult = waitResult == B_OK ? 1 : 0;
      if (lockResult == 1)
        looper->Unlock();
      return 0;
    });
    ASSERT_TRUE(app_test::wait_until_blocked(locker));
    if (row.fromOtherThread)
      looper->Quit();   // returns once the looper is gone
    else
      openGate.Notify();
    ASSERT_TRUE(probe.destroyed.Wait());
    threads.join_all();
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
    EXPECT_EQ(lockResult.load(), 0);
    EXPECT_EQ(waitResult.load(), row.way.refused);   // turned away, not timed out
    EXPECT_TRUE(lockerEndedBeforeTeardown.load());
  }
}

// Posters keep sending while the looper quits itself; every send either succeeds or
// fails cleanly, and none blocks.
TEST(Looper, SendersRacingAQuitGetCleanFailures) {
  constexpr int kRounds = 20;
  constexpr int kSenders = 3;
  for (int round = 0; round < kRounds; round++) {
    Probe probe;
    auto* looper = new ProbeLooper(&probe);
    std::atomic<int> delivered{0};
    looper->onMessage = [&](ProbeLooper* self, BMessage*) {
      if (++delivered == 50)
        self->Quit();
    };
    BMessenger messenger(looper);
    thread_id thread = looper->Run();
    ASSERT_GE(thread, 0);
    std::atomic<int> unexpected{0};
    {
      test_support::ThreadJoiner senders;
      for (int s = 0; s < kSenders; s++) {
        senders.spawn("sender", [&] {
          for (int i = 0; i < 1'000'000; i++) {
            status_t status = messenger.SendMessage(kPing);
            if (status == B_BAD_PORT_ID)
              return 0;
            if (status != B_OK)
              unexpected++;
          }
          return 1;   // the looper never went away
        });
      }
      for (status_t result : senders.join_all())
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(unexpected.load(), 0);
    ASSERT_TRUE(probe.destroyed.Wait());
    EXPECT_EQ(delivered.load(), 50);
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
  }
}

TEST(Looper, RunNamesTheThreadAndReportsFailures) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe, "a looper with a name longer than the kernel's");
  kernel_control::inject_fault(kernel_control::Call::SpawnThread, 1, B_NO_MORE_THREADS);
  EXPECT_EQ(looper->Run(), B_NO_MORE_THREADS);
  kernel_control::clear_faults();
  EXPECT_LT(looper->Thread(), 0);

  thread_id thread = looper->Run();   // a failed Run() can be retried
  ASSERT_GE(thread, 0);
  QuitAtExit cleanup(looper);
  EXPECT_EQ(looper->Run(), B_ALREADY_RUNNING);
  thread_info info;
  ASSERT_EQ(get_thread_info(thread, &info), B_OK);
  EXPECT_STREQ(info.name, std::string(looper->Name()).substr(0, B_OS_NAME_LENGTH - 1).c_str());
  EXPECT_EQ(find_thread(info.name), thread);
}

TEST(Looper, NeverRunLooperAfterASpawnFailureIsDeletedByQuit) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  kernel_control::inject_fault(kernel_control::Call::SpawnThread, 1, B_NO_MEMORY);
  EXPECT_EQ(looper->Run(), B_NO_MEMORY);
  kernel_control::clear_faults();
  looper->Quit();
  EXPECT_TRUE(probe.destroyed.Poll());
  EXPECT_EQ(probe.destroyedOn.load(), find_thread(NULL));
}

// Every non-throwing allocation of a looper's life, made to fail in turn: the looper
// reports errors instead of crashing, and Quit() still gets rid of it.
TEST(Looper, EachFailedAllocationIsReportedAndTheLooperStillQuits) {
  auto life = [](Probe* probe, status_t* post, thread_id* run) {
    auto* looper = new ProbeLooper(probe, "allocating looper");
    *post = looper->PostMessage(kPing);
    *run = looper->Run();
    if (*run >= 0 && !looper->Lock())
      return;
    looper->Quit();
  };
  int64_t before = alloc_fault::count_this_thread();
  {
    Probe probe;
    status_t post;
    thread_id run;
    life(&probe, &post, &run);
    ASSERT_EQ(post, B_OK);
    ASSERT_GE(run, 0);
    ASSERT_TRUE(probe.destroyed.Poll());
  }
  int64_t calls = alloc_fault::count_this_thread() - before;
  ASSERT_GT(calls, 0);
  for (int64_t k = 1; k <= calls; k++) {
    SCOPED_TRACE("failing allocation " + std::to_string(k));
    Probe probe;
    status_t post = 1;
    thread_id run = 1;
    alloc_fault::fail_nth(k, alloc_fault::Threads::ThisThread);
    life(&probe, &post, &run);
    alloc_fault::clear();
    EXPECT_TRUE(post == B_OK || post == B_NO_MEMORY || post == B_BAD_VALUE) << post;
    EXPECT_TRUE(run >= 0 || run == B_NO_MEMORY) << run;
    EXPECT_TRUE(probe.destroyed.Poll());
  }
}

}  // namespace
