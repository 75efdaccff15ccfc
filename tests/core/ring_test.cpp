// The frame size rule and the release of pending slots.

#include <KernelControl.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include <kernel/private/KernelInternal.h>
#include <kernel/private/Seam.h>

#include "core/private/Ring.h"
#include "test_support.h"

using test_support::StderrCapture;
using test_support::ThreadJoiner;
using test_support::wait_until;

// Checks how a corner becomes a frame size, how pending ring slots are released, and how a slot's
// lock is created. The release tests build a small ring of real semaphores that start at zero, so
// a slot's count afterwards equals the units it was given. The order test instead blocks a thread
// on each pending slot and swaps the kernel's wake call for one that records, putting the host's
// call back afterwards.
TEST(FrameSize, TruncatesTheCornerAndAddsOne) {
  struct Case {
    float x, y;
    int32 width, height;
  };
  // Truncation goes towards zero, so -0.5 becomes 0 and gives 1, where rounding down would give 0.
  // At the top, adding one to INT32_MAX would overflow, so the result stays there; at the bottom
  // the one is still added.
  const Case cases[] = {
      {319.0f, 199.0f, 320, 200},
      {639.9f, 479.9f, 640, 480},
      {0.0f, 0.0f, 1, 1},
      {0.99f, 0.5f, 1, 1},
      {1023.0f, 767.0f, 1024, 768},
      // Out of the int32 range or NaN: saturated instead of undefined.
      {3e9f, NAN, INT32_MAX, INT32_MAX},
      {-3e9f, -0.5f, INT32_MIN + 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(frame_width(BPoint(c.x, c.y)), c.width);
    EXPECT_EQ(frame_height(BPoint(c.x, c.y)), c.height);
  }
}

namespace {

// Owns one semaphore per slot, created empty and deleted with the ring.
struct Ring {
  std::vector<RingEntry> slots;
  explicit Ring(const std::vector<bool>& pending) : slots(pending.size()) {
    for (size_t i = 0; i < pending.size(); i++) {
      slots[i].lock = create_sem(0, "ring slot");
      slots[i].pending = pending[i];
    }
  }
  ~Ring() {
    for (RingEntry& slot : slots) delete_sem(slot.lock);
  }
  int32 count(size_t i) const {
    // Starts at a value no test expects, so that a failed query cannot pass for a real count.
    int32 units = -99;
    get_sem_count(slots[i].lock, &units);
    return units;
  }
};

// The order in which futex words were woken, recorded through the kernel seam.
std::mutex gWokenMutex;
std::vector<const void*> gWoken;

// Records the word, then passes the wake on to the host. Without that second step the blocked
// threads would sleep on and the join would not return.
void recording_wake(std::atomic<uint32>* word, int count) {
  {
    std::lock_guard<std::mutex> lock(gWokenMutex);
    gWoken.push_back(word);
  }
  fk::kernel::host_calls().futex_wake(word, count);
}

}  // namespace

TEST(ReleasePendingSlots, GivesEachPendingSlotOneUnitAndClearsIt) {
  Ring ring({true, false, true, true, false});
  release_pending_slots(ring.slots.data(), int32(ring.slots.size()));
  const int32 expected[] = {1, 0, 1, 1, 0};
  for (size_t i = 0; i < ring.slots.size(); i++) {
    EXPECT_EQ(ring.count(i), expected[i]) << "slot " << i;
    EXPECT_FALSE(ring.slots[i].pending) << "slot " << i;
  }
  // Nothing is pending any more: a second pass releases nothing.
  release_pending_slots(ring.slots.data(), int32(ring.slots.size()));
  // A flag left set would show here as a count of 2.
  for (size_t i = 0; i < ring.slots.size(); i++) EXPECT_EQ(ring.count(i), expected[i]);
}

TEST(ReleasePendingSlots, EmptyRingAndDeletedLocksAreHarmless) {
  release_pending_slots(nullptr, 0);
  Ring ring({true, true, true});
  // A dead lock in the middle shows that the pass goes on: slot 2 must still get its unit, and
  // slot 1 must lose its flag although its release fails.
  delete_sem(ring.slots[1].lock);
  release_pending_slots(ring.slots.data(), 3);
  EXPECT_EQ(ring.count(0), 1);
  EXPECT_EQ(ring.count(2), 1);
  EXPECT_FALSE(ring.slots[1].pending);
}

// With a client blocked on every pending slot, the slots are released in index order.
TEST(ReleasePendingSlots, ReleasesInIndexOrder) {
  Ring ring({true, true, false, true});
  const size_t pending[] = {0, 1, 3};
  ThreadJoiner threads;
  for (size_t i : pending) {
    sem_id lock = ring.slots[i].lock;
    threads.spawn("blocked client", [lock] { return acquire_sem(lock); });
  }
  // Each client must be asleep before the release, since a semaphore without a sleeper may need no
  // wake and its word would then be absent from the record.
  ASSERT_TRUE(wait_until([&] {
    for (size_t i : pending)
      if (fk::kernel::SemaphoreSleepers(ring.slots[i].lock) != 1) return false;
    return true;
  }));
  std::vector<const void*> expected;
  for (size_t i : pending) expected.push_back(fk::kernel::SemaphoreWakeWord(ring.slots[i].lock));

  // Installed only around the release, to keep unrelated wakes out of the record.
  fk::kernel::system_calls().futex_wake = recording_wake;
  release_pending_slots(ring.slots.data(), int32(ring.slots.size()));
  fk::kernel::system_calls().futex_wake = fk::kernel::host_calls().futex_wake;

  // B_OK from each thread means it acquired its unit and was not woken by an error.
  EXPECT_EQ(threads.join_all(), (std::vector<status_t>{B_OK, B_OK, B_OK}));
  std::lock_guard<std::mutex> lock(gWokenMutex);
  EXPECT_EQ(gWoken, expected);
}

TEST(CreateSlotLock, MarksTheSlotPendingAndReportsAFailureWithItsCode) {
  struct {
    int line;
    status_t fault;  // B_OK: the semaphore is created
  } cases[] = {{__LINE__, B_OK}, {__LINE__, B_NO_MORE_SEMS}, {__LINE__, B_NO_MEMORY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    if (c.fault != B_OK) kernel_control::inject_fault(kernel_control::Call::CreateSem, 1, c.fault);
    RingEntry slot;
    // Starts false so that the check for true proves the call set it, on the failure rows as well.
    slot.pending = false;
    long status = 0;
    const char* message = "untouched";
    StderrCapture err;
    const bool created = create_slot_lock(slot, "the caller's text", status, message);
    const std::string written = err.Stop();
    // Done before the checks and in each pass, because no fixture cleans up after this test.
    kernel_control::clear_faults();

    EXPECT_TRUE(slot.pending);
    EXPECT_EQ(slot.data, nullptr);
    if (c.fault == B_OK) {
      EXPECT_TRUE(created);
      int32 count = -1;
      EXPECT_EQ(get_sem_count(slot.lock, &count), B_OK);
      // An empty semaphore makes the first acquire wait until the slot is released.
      EXPECT_EQ(count, 0);
      EXPECT_EQ(status, 0);
      EXPECT_STREQ(message, "untouched");
      EXPECT_EQ(written, "");
      delete_sem(slot.lock);
    } else {
      EXPECT_FALSE(created);
      // On failure the lock field holds the negative error code, which is no semaphore id.
      EXPECT_EQ(slot.lock, c.fault);
      EXPECT_EQ(status, c.fault);
      EXPECT_STREQ(message, "the caller's text");
      EXPECT_NE(written.find("kreate_sem(): failure at create_sem(), error code 0x"),
                std::string::npos);
    }
  }
}
