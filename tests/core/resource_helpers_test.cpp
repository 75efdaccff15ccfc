// kreate_sem, kreate_port, os_malloc, os_free and their diagnostic lines.

#include <KernelControl.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <string>

#include "core/private/ResourceHelpers.h"
#include "test_support.h"

using kernel_control::Call;
using test_support::StderrCapture;

namespace {

// Drives the four helpers through success, injected kernel failures and odd arguments, and
// compares what they return with what they write to stderr. A capture is opened just before the
// call under test, and its text must equal the expected line exactly, with the empty string
// meaning silence. Tests of memory also ask the kernel which area holds an address, or compare
// area and call counts before and after. Injected faults are process-wide state, so the fixture
// clears them after each test, also when an assertion ends one early.
class ResourceHelpers : public testing::Test {
protected:
  void TearDown() override { kernel_control::clear_faults(); }
};

// Gives 0 for an address that no area holds, a size that no row of the page table expects, so a
// missing area fails the comparison.
size_t area_size_at(void* address) {
  area_info info;
  if (get_area_info(area_for(address), &info) != B_OK) return 0;
  return info.size;
}

}  // namespace

TEST_F(ResourceHelpers, SuccessWritesNothing) {
  StderrCapture err;
  sem_id sem = kreate_sem(0, "drawing_lock");
  port_id port = kreate_port(3, "flip_port");
  void* memory = os_malloc(100);
  EXPECT_GT(sem, 0);
  EXPECT_GT(port, 0);
  ASSERT_NE(memory, nullptr);
  os_free(memory);
  delete_sem(sem);
  delete_port(port);
  // The capture is read after the deletions, so the releasing calls must be as silent as the
  // creating ones.
  EXPECT_EQ(err.Stop(), "");
}

// Each helper's failure line, byte for byte, and the failure handed back.
TEST_F(ResourceHelpers, FailureLinesAreExact) {
  struct Case {
    Call call;
    status_t code;
    const char* line;
  };
  // The codes are printed as unsigned 32-bit hex: B_ERROR is -1 and so reads 0xffffffff.
  const Case cases[] = {
      {Call::CreateSem, B_NO_MORE_SEMS,
       "kreate_sem(): failure at create_sem(), error code 0x80001001, translating as \"No more "
       "semaphores\"\n"},
      {Call::CreateSem, B_NO_MEMORY,
       "kreate_sem(): failure at create_sem(), error code 0x80000000, translating as \"Out of "
       "memory\"\n"},
      {Call::CreatePort, B_NO_MORE_PORTS,
       "kreate_port(): failure at create_port(), error code 0x80001201, translating as \"No "
       "more ports\"\n"},
      {Call::CreatePort, B_ERROR,
       "kreate_port(): failure at create_port(), error code 0xffffffff, translating as "
       "\"General system error\"\n"},
      {Call::CreateArea, B_NO_MEMORY,
       "os_malloc(): failure at create_area(), error code 0x80000000, translating as \"Out of "
       "memory\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Set anew in each pass, which makes a single call of the helper concerned.
    kernel_control::inject_fault(c.call, 1, c.code);
    StderrCapture err;
    // The semaphore and port helpers return the kernel's code itself. os_malloc can only return
    // NULL, so its code shows in the line alone.
    switch (c.call) {
      case Call::CreateSem: EXPECT_EQ(kreate_sem(0, "drawing_lock"), c.code); break;
      case Call::CreatePort: EXPECT_EQ(kreate_port(1, "flip_port"), c.code); break;
      case Call::CreateArea: EXPECT_EQ(os_malloc(4096), nullptr); break;
      case Call::SpawnThread:
      case Call::CreatePlatformSem: break;
    }
    EXPECT_EQ(err.Stop(), c.line);
  }
}

// The port holds exactly as many messages as asked for: the one beyond fails at once.
TEST_F(ResourceHelpers, KreatePortMakesAPortOfTheCapacityAskedFor) {
  for (int32 capacity : {1, 2, 3, 17, 65, 200}) {
    SCOPED_TRACE(capacity);
    port_id port = kreate_port(capacity, "flip_port");
    ASSERT_GE(port, 0);
    // A zero timeout turns a full port into an immediate error instead of a block. With capacity
    // 3, codes 0, 1 and 2 go in and the write of code 3 must give B_WOULD_BLOCK.
    for (int32 i = 0; i < capacity; i++)
      ASSERT_EQ(write_port_etc(port, i, NULL, 0, B_RELATIVE_TIMEOUT, 0), B_OK) << "message " << i;
    EXPECT_EQ(port_count(port), capacity);
    EXPECT_EQ(write_port_etc(port, capacity, NULL, 0, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK)
        << "the port holds more than its capacity";
    delete_port(port);
  }
}

// Freeing NULL is freeing nothing: no line, as free(NULL). Any other address that no
// area holds is a failure worth its line.
TEST_F(ResourceHelpers, FreeingWhatNoAreaHoldsOnlyWritesItsLineAndNullNothing) {
  int on_the_stack = 0;
  const struct {
    void* address;
    const char* line;
  } rows[] = {
      {NULL, ""},
      {&on_the_stack,
       "os_free(): failure at area_for(), error code 0xffffffff, translating as "
       "\"General system error\"\n"},
  };
  // Keeps one area alive during both rows, so that a free which wrongly deleted it would show as a
  // lower area count.
  void* kept = os_malloc(1);
  ASSERT_NE(kept, nullptr);
  for (const auto& row : rows) {
    int32 areas = kernel_control::live_objects().areas;
    StderrCapture err;
    os_free(row.address);
    EXPECT_EQ(err.Stop(), row.line);
    EXPECT_EQ(kernel_control::live_objects().areas, areas);
  }
  os_free(kept);
}

TEST_F(ResourceHelpers, MallocRoundsUpToWholePages) {
  struct Case {
    size_t size;
    size_t area_size;
  };
  // Sizes on both sides of a 4096-byte page boundary: 4096 stays one page, while 4097 needs a
  // second and gives 8192.
  const Case cases[] = {{1, 4096}, {4095, 4096}, {4096, 4096}, {4097, 8192}, {3 * 4096, 3 * 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    void* memory = os_malloc(c.size);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(area_size_at(memory), c.area_size);
    area_info info;
    ASSERT_EQ(get_area_info(area_for(memory), &info), B_OK);
    EXPECT_STREQ(info.name, "os_malloc_pages");
    // The pointer is the very start of the area, with no header before it.
    EXPECT_EQ(info.address, memory);
    EXPECT_EQ(info.lock, uint32(B_NO_LOCK)) << "the pages are locked into memory";
    EXPECT_EQ(info.protection, uint32(B_READ_AREA | B_WRITE_AREA));
    auto* bytes = static_cast<unsigned char*>(memory);
    EXPECT_EQ(bytes[0], 0);
    // For a request of 1 byte this reads byte 4095: the padding up to the page end must be zeroed
    // too.
    EXPECT_EQ(bytes[c.area_size - 1], 0);
    bytes[c.area_size - 1] = 0xAB;  // the whole area is writable
    os_free(memory);
    // The address is only looked up here, not read, since its area must be gone.
    EXPECT_LT(area_for(memory), 0);
  }
}

TEST_F(ResourceHelpers, EveryMallocIsAnAreaOfItsOwn) {
  void* first = os_malloc(10);
  void* second = os_malloc(10);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two requests of 10 bytes would fit in one page, but sharing an area would make the first free
  // take the second block away.
  EXPECT_NE(area_for(first), area_for(second));
  os_free(first);
  EXPECT_GE(area_for(second), 0);
  os_free(second);
}

// A size whose rounding would wrap around 32 bits is refused, never a tiny area.
TEST_F(ResourceHelpers, MallocRefusesSizesBeyondThe32BitPageRange) {
  const char* line =
      "os_malloc(): failure at create_area(), error code 0x80000000, translating as \"Out of "
      "memory\"\n";
  // Adding 4095 to 0xFFFFF001 gives 0x100000000, which is 0 in 32 bits. SIZE_MAX wraps even in 64
  // bits.
  for (size_t size : {size_t(0xFFFFF001u), size_t(0xFFFFFFFFu), size_t(0x100000000u), SIZE_MAX}) {
    SCOPED_TRACE(size);
    int64 calls = kernel_control::call_count(Call::CreateArea);
    int32 areas = kernel_control::live_objects().areas;
    StderrCapture err;
    EXPECT_EQ(os_malloc(size), nullptr);
    EXPECT_EQ(err.Stop(), line);
    // The line names create_area(), yet the count shows that the refusal comes before any such
    // call.
    EXPECT_EQ(kernel_control::call_count(Call::CreateArea), calls);
    EXPECT_EQ(kernel_control::live_objects().areas, areas);
  }
  // The largest size that still rounds within 32 bits does reach create_area.
  kernel_control::inject_fault(Call::CreateArea, 1, B_NO_MEMORY);
  int64 calls = kernel_control::call_count(Call::CreateArea);
  StderrCapture err;
  // This size is already a multiple of 4096, so rounding leaves it alone. The injected fault
  // spares the test a real area of almost 4 GB, and the raised call count tells this failure from
  // the early refusal, whose line is the same.
  EXPECT_EQ(os_malloc(0xFFFFF000u), nullptr);
  EXPECT_EQ(err.Stop(), line);
  EXPECT_EQ(kernel_control::call_count(Call::CreateArea), calls + 1);
}
