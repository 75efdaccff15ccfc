// Areas: page-granular zero-filled mappings, lookup by any address inside, deletion.

#include <OS.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/mman.h>

#include <kernel/private/Seam.h>

namespace {

// Hands back create_area's result unchanged, an id or an error code, so the tests can check
// refusals through it as well as successes. The kernel picks the address, and the caller must
// delete the area.
area_id make_area(size_t size, void** address, const char* name = "test_area") {
  return create_area(name, address, B_ANY_ADDRESS, size, B_NO_LOCK, B_READ_AREA | B_WRITE_AREA);
}

}  // namespace

TEST(Area, MapsZeroFilledWritablePages) {
  for (size_t pages : {1, 2, 256}) {
    SCOPED_TRACE(pages);
    void* address = NULL;
    area_id area = make_area(pages * B_PAGE_SIZE, &address, "os_malloc_pages");
    ASSERT_GT(area, 0);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(address) % B_PAGE_SIZE, 0u);
    auto* bytes = static_cast<unsigned char*>(address);
    size_t size = pages * B_PAGE_SIZE;
    // The bytes are counted and checked once, so a bad mapping gives one failure instead of one
    // for each byte.
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i++) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    // Touches both ends to show the whole range is writable. This has to follow the scan, which
    // would otherwise count these two bytes.
    bytes[0] = 1;
    bytes[size - 1] = 2;
    area_info info;
    ASSERT_EQ(get_area_info(area, &info), B_OK);
    EXPECT_EQ(info.area, area);
    EXPECT_EQ(info.size, size);
    EXPECT_EQ(info.address, address);
    EXPECT_STREQ(info.name, "os_malloc_pages");
    EXPECT_EQ(info.protection, uint32(B_READ_AREA | B_WRITE_AREA));
    EXPECT_EQ(info.lock, uint32(B_NO_LOCK));
    EXPECT_EQ(delete_area(area), B_OK);
  }
}

TEST(Area, RejectsSizesThatAreNotWholePages) {
  // With 4096-byte pages, 4095 and 4097 miss one page by a byte on either side. Zero is refused
  // although it is a multiple of the page size.
  for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4097), size_t(B_PAGE_SIZE * 3 + 8)}) {
    SCOPED_TRACE(size);
    // A marker that is never dereferenced: finding it unchanged afterwards shows that a refused
    // call leaves the caller's pointer alone.
    void* address = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(make_area(size, &address), B_BAD_VALUE);
    EXPECT_EQ(address, reinterpret_cast<void*>(0x1234));
  }
  EXPECT_EQ(create_area("x", NULL, B_ANY_ADDRESS, B_PAGE_SIZE, B_NO_LOCK, B_READ_AREA),
            B_BAD_VALUE);
}

TEST(Area, AreaForFindsEveryAddressInsideAndNothingOutside) {
  void* first_address = NULL;
  void* second_address = NULL;
  area_id first = make_area(3 * B_PAGE_SIZE, &first_address);
  area_id second = make_area(B_PAGE_SIZE, &second_address);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  auto* start = static_cast<char*>(first_address);
  EXPECT_EQ(area_for(start), first);
  // With 4096-byte pages the area covers offsets 0 to 12287; this probes 4113, in the middle page,
  // and the next line probes 12287, the last byte.
  EXPECT_EQ(area_for(start + B_PAGE_SIZE + 17), first);
  EXPECT_EQ(area_for(start + 3 * B_PAGE_SIZE - 1), first);
  EXPECT_EQ(area_for(second_address), second);
  EXPECT_EQ(area_for(static_cast<char*>(second_address) + B_PAGE_SIZE - 1), second);
  // The second area may lie directly behind the first. The address one past the end then belongs
  // to it, and the lookup rightly succeeds.
  if (start + 3 * B_PAGE_SIZE != second_address) {
    EXPECT_LT(area_for(start + 3 * B_PAGE_SIZE), 0);
  }
  int on_the_stack = 0;
  EXPECT_LT(area_for(NULL), 0);
  EXPECT_LT(area_for(&on_the_stack), 0);
  EXPECT_EQ(delete_area(first), B_OK);
  EXPECT_LT(area_for(start), 0);
  EXPECT_LT(area_for(start + 3 * B_PAGE_SIZE - 1), 0);
  EXPECT_EQ(area_for(second_address), second);
  EXPECT_EQ(delete_area(second), B_OK);
}

TEST(Area, DeletedAndUnknownIdsFail) {
  void* address = NULL;
  area_id area = make_area(B_PAGE_SIZE, &address);
  ASSERT_EQ(delete_area(area), B_OK);
  void* next_address = NULL;
  // Created straight after the deletion, so that a reused id would show up here and a stale id
  // that reached a newer area would destroy this one.
  area_id next = make_area(B_PAGE_SIZE, &next_address);
  EXPECT_NE(next, area);
  for (area_id id : {area, area_id(-1), area_id(0), area_id(B_NO_MEMORY), area_id(INT32_MAX)}) {
    SCOPED_TRACE(id);
    area_info info;
    EXPECT_EQ(delete_area(id), B_BAD_AREA_ID);
    EXPECT_EQ(get_area_info(id, &info), B_BAD_AREA_ID);
  }
  EXPECT_EQ(area_for(next_address), next);
  delete_area(next);
}

TEST(Area, HostMappingFailureIsOutOfMemory) {
  fk::kernel::SystemCalls& calls = fk::kernel::system_calls();
  // errno must be set along with MAP_FAILED, as it carries the reason for the failure.
  calls.mmap = [](void*, size_t, int, int, int, off_t) -> void* {
    errno = ENOMEM;
    return MAP_FAILED;
  };
  void* address = NULL;
  area_id result = make_area(B_PAGE_SIZE, &address);
  // Put back right after the one call, because the table outlives this test and later mappings
  // made through it would fail too.
  calls.mmap = fk::kernel::host_calls().mmap;
  EXPECT_EQ(result, B_NO_MEMORY);
  EXPECT_EQ(address, nullptr);
}
