// The test support library itself: allocation faults, bounded waits, stderr capture,
// the thread joiner and temporary folders.

#include <String.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>

#include "alloc_fault.h"
#include "test_support.h"

using namespace test_support;

namespace {

// Tests the helpers that the other tests lean on. The AllocFault tests arm a failure for a chosen
// non-throwing allocation, then check which call receives nullptr and which calls are counted. The
// remaining tests check bounded waiting, stderr capture, joining of threads and temporary folders,
// often using an inner scope so that a helper's destructor has run before the result is checked.
class AllocFault : public testing::Test {
protected:
  // An armed fault outlives the test body if nothing used it up, and would then hit an allocation
  // in a later test.
  void TearDown() override { alloc_fault::clear(); }
};

}  // namespace

TEST_F(AllocFault, FailsExactlyTheNthNothrowNewOnce) {
  for (int nth = 1; nth <= 3; nth++) {
    SCOPED_TRACE(nth);
    alloc_fault::fail_nth(nth, alloc_fault::Threads::ThisThread);
    // Taken as a baseline, so the check below measures only the failures of this round.
    int64_t failures = alloc_fault::failures();
    // With nth = 2, call 2 yields nullptr while calls 1, 3 and 4 succeed: the fault fires once and
    // is then spent.
    for (int call = 1; call <= 4; call++) {
      int* value = new (std::nothrow) int(call);
      EXPECT_EQ(value == nullptr, call == nth) << "call " << call;
      delete value;
    }
    EXPECT_EQ(alloc_fault::failures(), failures + 1);
  }
  alloc_fault::fail_nth(1, alloc_fault::Threads::ThisThread);
  char* array = new (std::nothrow) char[16];
  EXPECT_EQ(array, nullptr);
}

TEST_F(AllocFault, CountsCallsAndLeavesThrowingNewAlone) {
  int64_t before = alloc_fault::count_this_thread();
  delete new (std::nothrow) int;
  delete[] new (std::nothrow) char[8];
  alloc_fault::fail_nth(1, alloc_fault::Threads::ThisThread);
  delete new int;  // the throwing form is neither counted nor failed
  EXPECT_EQ(alloc_fault::count_this_thread(), before + 2);
  // The throwing new above did not use up the fault, so this first non-throwing call is the one
  // that fails.
  EXPECT_EQ(new (std::nothrow) int, nullptr);
}

// The library's own non-throwing allocations go through the replacement too.
TEST_F(AllocFault, ReachesAllocationsInsideTheLibrary) {
  alloc_fault::fail_nth(1, alloc_fault::Threads::ThisThread);
  BString text("needs memory");
  // A string that cannot get memory ends up empty instead of crashing. The fault is then spent, so
  // the next one is built normally.
  EXPECT_STREQ(text.String(), "");
  BString again("needs memory");
  EXPECT_STREQ(again.String(), "needs memory");
}

TEST_F(AllocFault, ThisThreadIgnoresOtherThreads) {
  alloc_fault::fail_nth(1, alloc_fault::Threads::ThisThread);
  std::atomic<bool> other_got_memory{false};
  {
    ThreadJoiner threads;
    threads.spawn("allocator", [&] {
      int* value = new (std::nothrow) int;
      other_got_memory = value != nullptr;
      delete value;
      return 0;
    });
  }
  EXPECT_TRUE(other_got_memory);
  // The fault is still pending for this thread, so neither the other thread's allocation nor
  // spawning that thread consumed it.
  EXPECT_EQ(new (std::nothrow) int, nullptr);
}

TEST(WaitUntil, ReturnsWhenTheConditionHoldsOrTheBoundPasses) {
  std::atomic<bool> flag{false};
  ThreadJoiner threads;
  threads.spawn("setter", [&] {
    flag = true;
    return 0;
  });
  EXPECT_TRUE(wait_until([&] { return flag.load(); }));
  bigtime_t start = system_time();
  EXPECT_FALSE(wait_until([] { return false; }, 0.05));
  // The bound is given in seconds and system_time counts microseconds, so 0.05 becomes 50000.
  EXPECT_GE(system_time() - start, 50000);
  Deadline deadline(0.0);
  EXPECT_TRUE(deadline.expired());
  EXPECT_EQ(deadline.remaining(), 0);
}

TEST(StderrCapture, CollectsWhatEveryThreadWritesAndRestoresTheStream) {
  StderrCapture err;
  std::cerr << "from cerr" << std::endl;
  fprintf(stderr, "from stdio\n");
  {
    // The inner scope ends the writer before the text is read, which also fixes the order of the
    // three lines.
    ThreadJoiner threads;
    threads.spawn("writer", [] {
      std::cerr << "from a thread" << std::endl;
      return 0;
    });
  }
  EXPECT_EQ(err.text(), "from cerr\nfrom stdio\nfrom a thread\n");
  // Reading text() does not consume anything: Stop still returns the whole capture.
  EXPECT_EQ(err.Stop(), "from cerr\nfrom stdio\nfrom a thread\n");
  // A new capture starts empty and holds only what is written after it began.
  StderrCapture second;
  std::cerr << "second" << std::endl;
  EXPECT_EQ(second.Stop(), "second\n");
}

TEST(ThreadJoiner, KeepsResultsOfThreadsThatEndedEarly) {
  ThreadJoiner threads;
  threads.spawn("first", [] { return 11; });
  threads.spawn("second", [] { return -3; });
  // Results come in spawn order, whichever thread ends first. They are handed out once, so a
  // second join_all has none.
  EXPECT_EQ(threads.join_all(), (std::vector<status_t>{11, -3}));
  EXPECT_TRUE(threads.join_all().empty());
}

TEST(TempDir, IsCreatedAndRemoved) {
  std::filesystem::path kept;
  {
    TempDir dir;
    kept = dir.path();
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(std::filesystem::is_directory(kept));
    // The temporary stream closes at the end of the statement. The file makes the folder
    // non-empty, so removal has to delete its contents too.
    std::ofstream(kept / "file.txt") << "content";
    EXPECT_TRUE(std::filesystem::exists(kept / "file.txt"));
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}
