// Slot layout of the direct frameworks and the clip list's storage.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "core/private/Ring.h"
#include "direct/private/ClipList.h"
#include "direct/private/DirectLayout.h"

namespace {

TEST(DirectLayout, PlansSlotsForThirtyTwoBitPixelsOrRefusesTheRing) {
  struct {
    // Carries __LINE__, so a failure in the loop names its row in the table.
    int line;
    uint32 buffer_count;
    int32 width;
    int32 height;
    const char* refusal;  // NULL: planned with the sizes that follow
    // Four bytes per pixel: 320 x 4 = 1280. Being signed, it ends below 2^31, so a width of
    // 0x1FFFFFFF passes and 0x20000000 is refused.
    int32 span;
    uint32 slot_size;
    // All slots together: 3 x 1280 x 200 = 768000. It must fit 32 bits: 32768 x 32768 x 4 is
    // exactly 2^32, which would wrap to 0, and is refused.
    uint32 pool_size;
  } cases[] = {
      {__LINE__, 3, 320, 200, NULL, 1280, 256000, 768000},
      {__LINE__, 1, 1, 1, NULL, 4, 4, 4},
      {__LINE__, 1, 1, 0x3FFFFFFF, NULL, 4, 0xFFFFFFFC, 0xFFFFFFFC},
      {__LINE__, 1, 0x1FFFFFFF, 1, NULL, 0x7FFFFFFC, 0x7FFFFFFC, 0x7FFFFFFC},
      {__LINE__, 0, 320, 200, FRAMEWORK_NO_BUFFERS_MESSAGE, 0, 0, 0},
      {__LINE__, 2, 0, 200, FRAMEWORK_EMPTY_FRAME_MESSAGE, 0, 0, 0},
      {__LINE__, 2, 320, 0, FRAMEWORK_EMPTY_FRAME_MESSAGE, 0, 0, 0},
      {__LINE__, 2, -5, 200, FRAMEWORK_EMPTY_FRAME_MESSAGE, 0, 0, 0},
      {__LINE__, 2, 1, 0x3FFFFFFF, DIRECT_POOL_TOO_BIG_MESSAGE, 0, 0, 0},
      {__LINE__, 1, 0x20000000, 1, DIRECT_POOL_TOO_BIG_MESSAGE, 0, 0, 0},
      {__LINE__, 1, 32768, 32768, DIRECT_POOL_TOO_BIG_MESSAGE, 0, 0, 0},
      {__LINE__, 1, INT32_MAX, INT32_MAX, DIRECT_POOL_TOO_BIG_MESSAGE, 0, 0, 0},
      {__LINE__, 0x80000000u, 1, 1, DIRECT_POOL_TOO_BIG_MESSAGE, 0, 0, 0},
      {__LINE__, UINT32_MAX, 1, 1, DIRECT_POOL_TOO_BIG_MESSAGE, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    // Start values that no planned row expects, so a plan that returns NULL without filling the
    // layout fails.
    DirectLayout layout = {-1, 1, 1};
    const char* refusal = plan_direct_slots(c.buffer_count, c.width, c.height, &layout);
    // EXPECT_STREQ takes NULL as equal only to NULL, so one check covers both planned and refused
    // rows.
    EXPECT_STREQ(refusal, c.refusal);
    if (c.refusal == NULL) {
      EXPECT_EQ(layout.span, c.span);
      EXPECT_EQ(layout.slot_size, c.slot_size);
      EXPECT_EQ(layout.pool_size, c.pool_size);
    }
  }
}

TEST(DirectLayout, ClientStrideFollowsTheScreenDepthWithinTheSpan) {
  struct {
    int line;
    // The stride is width x bits / 8 without rounding the depth up to whole bytes: 320 x 15 / 8 =
    // 600, not 640.
    uint32 bits_per_pixel;
    int32 width;
    uint32 bytes_per_row;
  } cases[] = {
      {__LINE__, 16, 320, 640},
      {__LINE__, 32, 320, 1280},
      {__LINE__, 8, 320, 320},
      {__LINE__, 15, 320, 600},
      {__LINE__, 32, 0x3FFFFFFF, 0xFFFFFFFC},  // 32 x width passes 2^32: no wrap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    EXPECT_EQ(direct_slot_bytes_per_row(c.bits_per_pixel, c.width), c.bytes_per_row);
  }
}

// The storage is grown through this while a test wants it to fail.
void* refuse_storage(void*, size_t) { return NULL; }

class ClipListTest : public testing::Test {
protected:
  // Runs after a failed ASSERT as well, so a refusing resizer never reaches the next test.
  void TearDown() override {
    set_clip_storage_resizer(NULL);
    free_clip_list(list, count);
  }
  // NULL with a count of 0 is the empty list; replace_clip_list updates both together.
  clipping_rect* list = NULL;
  uint32 count = 0;
};

TEST_F(ClipListTest, ReplacementCopiesTheRectanglesAndReusesTheStorage) {
  const clipping_rect first[] = {{0, 0, 9, 9}, {20, 0, 29, 9}, {0, 20, 9, 29}};
  replace_clip_list(list, count, first, 3);
  ASSERT_EQ(count, 3u);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[2].top, 20);

  // Four different values, so mixed-up fields would show.
  const clipping_rect second[] = {{5, 6, 7, 8}};
  replace_clip_list(list, count, second, 1);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].left, 5);
  EXPECT_EQ(list[0].bottom, 8);

  // A count of 0 drops the storage, even though the source pointer is valid.
  replace_clip_list(list, count, second, 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
}

TEST_F(ClipListTest, FailedStorageLeavesNoListUntilAReplacementWorks) {
  const clipping_rect rects[] = {{0, 0, 9, 9}, {20, 0, 29, 9}};
  replace_clip_list(list, count, rects, 2);
  ASSERT_EQ(count, 2u);

  set_clip_storage_resizer(refuse_storage);
  // The same number of rectangles still goes through the resizer, so this replacement can fail
  // although the old storage would have been big enough.
  replace_clip_list(list, count, rects, 2);
  // No dangling list and nothing to copy; the old storage was released (a leak check
  // under the address sanitizer sees it otherwise).
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0u);

  set_clip_storage_resizer(NULL);
  // Starts from the empty pair the failure left, so recovery needs no other call than the next
  // replacement.
  replace_clip_list(list, count, rects, 2);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(list[1].left, 20);
}

}  // namespace
