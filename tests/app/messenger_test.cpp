// BMessenger: what it can be built from, where its messages go, and how it fails once
// its target is gone.
#include <Looper.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include "app_test_util.h"

using app_test::Event;
using app_test::Probe;
using app_test::ProbeLooper;

namespace {

constexpr uint32 kPing = 1;

// Records what reaches it. MessageReceived() runs in the looper's thread while the test reads from
// its own, hence the atomics. Notify() comes last, so a test woken by received.Wait() already sees
// the new what and count.
class CountingHandler : public BHandler {
public:
  void MessageReceived(BMessage* message) override {
    last = message->what;
    count++;
    received.Notify();
  }
  std::atomic<uint32> last{0};
  std::atomic<int32> count{0};
  Event received;
};

TEST(Messenger, ConstructionChecksThatHandlerAndLooperAgree) {
  auto* looper = new BLooper("one");
  auto* other = new BLooper("two");
  // These handlers live on the stack, so inLooper has to be taken out of its looper before the
  // test returns.
  CountingHandler inLooper, loose;
  looper->AddHandler(&inLooper);

  struct Case {
    const char* what;
    const BHandler* handler;
    const BLooper* looper;
    status_t expected;
  } cases[] = {
      {"nothing", nullptr, nullptr, B_BAD_VALUE},
      {"handler in no looper", &loose, nullptr, B_BAD_HANDLER},
      {"handler of another looper", &inLooper, other, B_MISMATCHED_VALUES},
      {"handler alone", &inLooper, nullptr, B_OK},
      {"handler and its looper", &inLooper, looper, B_OK},
      {"looper alone", nullptr, looper, B_OK},
      {"looper as handler", looper, nullptr, B_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 1 is none of the expected results, so a constructor that never wrote its status would be
    // noticed.
    status_t result = 1;
    BMessenger messenger(c.handler, c.looper, &result);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(messenger.IsValid(), c.expected == B_OK);
    // Starts out non-null, so that a null handler from Target() must have been written by the
    // call.
    BHandler* handler = &loose;
    BLooper* target = messenger.Target(&handler);
    if (c.expected == B_OK) {
      EXPECT_EQ(target, looper);
      // A looper passed as the handler is reported as a target without a handler, just like
      // "looper alone": Target() returns the looper and sets handler to null.
      EXPECT_EQ(handler, c.handler == looper ? nullptr : c.handler);
    } else {
      EXPECT_EQ(target, nullptr);
      EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
    }
  }
  EXPECT_FALSE(BMessenger().IsValid());

  looper->RemoveHandler(&inLooper);
  looper->Quit();
  other->Quit();
}

TEST(Messenger, DeliversToItsHandlerOrLooperAndFailsCleanlyAfterwards) {
  Probe probe;
  auto* looper = new ProbeLooper(&probe);
  CountingHandler handler;
  looper->AddHandler(&handler);
  // Made only after AddHandler(), since a handler that is in no looper gives B_BAD_HANDLER.
  BMessenger toHandler(&handler);
  BMessenger toLooper(looper);
  BMessenger copy(toHandler);
  BMessenger assigned;
  assigned = toLooper;
  thread_id thread = looper->Run();
  ASSERT_GE(thread, 0);

  BMessage withField(kPing + 1);
  withField.AddInt32("value", 42);
  // Each send is waited for before the next one, so last can only hold the message just sent.
  ASSERT_EQ(toHandler.SendMessage(kPing), B_OK);
  ASSERT_TRUE(handler.received.Wait());
  EXPECT_EQ(handler.last.load(), kPing);
  ASSERT_EQ(copy.SendMessage(&withField), B_OK);
  ASSERT_TRUE(handler.received.Wait());
  EXPECT_EQ(handler.last.load(), kPing + 1);
  ASSERT_EQ(assigned.SendMessage(kPing + 2), B_OK);
  ASSERT_TRUE(probe.received.Wait());
  // kPing + 2 is 3. It went to the looper itself, so the handler's count stays at 2.
  EXPECT_EQ(probe.Events().back(), "message 3");
  EXPECT_EQ(toLooper.SendMessage(nullptr), B_BAD_VALUE);

  // The handler leaves: its messenger fails, the looper's still works.
  ASSERT_TRUE(looper->Lock());
  // The looper is now running in its own thread, so its handler list is changed under its lock.
  looper->RemoveHandler(&handler);
  looper->Unlock();
  EXPECT_EQ(toHandler.SendMessage(kPing), B_BAD_HANDLER);
  EXPECT_EQ(handler.count.load(), 2);

  // The looper goes: every messenger fails with B_BAD_PORT_ID, at once.
  ASSERT_TRUE(looper->Lock());
  // No Unlock() follows: the looper is gone after Quit() and must not be touched through this
  // pointer.
  looper->Quit();
  for (const BMessenger* m : {&toHandler, &toLooper, &copy, &assigned}) {
    EXPECT_FALSE(m->IsValid());
    // toHandler gave B_BAD_HANDLER while the looper lived; now the missing looper decides the
    // error for all four.
    EXPECT_EQ(m->SendMessage(kPing), B_BAD_PORT_ID);
    BHandler* target = &handler;
    EXPECT_EQ(m->Target(&target), nullptr);
    EXPECT_EQ(target, nullptr);
  }
}

// A new looper never inherits a dead one's messengers, even when it lands at the same
// address.
TEST(Messenger, StaysDeadWhenANewLooperTakesTheOldPlace) {
  auto* first = new BLooper("first");
  BMessenger messenger(first);
  first->Quit();
  // Reuse of the old address is up to the allocator, so the test tries 50 times, and each looper
  // quits before the next is made to free its place again.
  for (int i = 0; i < 50; i++) {
    auto* next = new BLooper("next");
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
    next->Quit();
  }
}

}  // namespace
