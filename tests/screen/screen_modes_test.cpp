// Screen space matching, the mode-size lookup, the page layout and the software pacing
// of the window-screen framework, as pure functions.
#include <gtest/gtest.h>

#include <FrmWindowScreen.h>

#include <vector>

#include "screen/private/PageLayout.h"
#include "screen/private/ScreenModes.h"
#include "screen/private/SoftwarePacing.h"

namespace {

// Only the test that crosses corners with spaces walks this list. Four of the sixteen,
// B_NO_COLOR_SPACE, B_RGB24, B_RGB24_BIG and B_GRAY1, must match no mode; the other twelve must
// match one whenever the frame fits.
const color_space ALL_SPACES[] = {
    B_NO_COLOR_SPACE, B_RGB32,     B_RGBA32,     B_RGB24,      B_RGB16,     B_RGB15,
    B_RGBA15,         B_CMAP8,     B_GRAY8,      B_GRAY1,      B_RGB32_BIG, B_RGBA32_BIG,
    B_RGB24_BIG,      B_RGB16_BIG, B_RGB15_BIG,  B_RGBA15_BIG,
};

// A corner is the coordinate of the frame's last pixel, so the frame is one pixel larger each way:
// 639, 479 means 640 x 480. Alpha and byte order do not change the answer, only the depth does,
// which is why B_RGB32, B_RGBA32 and B_RGB32_BIG rows expect bits of the same family.
TEST(MatchScreenSpace, ChoosesTheSmallestModeThatHoldsTheFrameAtTheSpacesDepth) {
  struct {
    // Holds __LINE__, so that a failure in the shared loop below names the table row it came from.
    int line;
    float x, y;
    color_space space;
    uint32 expected;
  } cases[] = {
      {__LINE__, 639.0f, 479.0f, B_CMAP8, 0x1},
      {__LINE__, 639.0f, 479.0f, B_GRAY8, 0x1},
      {__LINE__, 639.9f, 479.9f, B_CMAP8, 0x1},   // truncated, not rounded
      {__LINE__, 640.0f, 479.0f, B_RGB32, 0x800},  // 641 x 480
      {__LINE__, 639.0f, 480.0f, B_RGB32, 0x800},  // 640 x 481
      {__LINE__, 319.0f, 239.0f, B_RGB15, 0x40000},
      {__LINE__, 319.0f, 239.0f, B_RGB16, 0x20},
      {__LINE__, 0.0f, 0.0f, B_RGBA32, 0x400},
      {__LINE__, 799.0f, 599.0f, B_RGB16_BIG, 0x40},
      {__LINE__, 1023.0f, 767.0f, B_RGBA15_BIG, 0x100000},
      {__LINE__, 1024.0f, 767.0f, B_RGB15_BIG, 0x800000},  // 1152 x 900, not 1280 x 1024
      {__LINE__, 1151.0f, 899.0f, B_RGBA32, 0x20000},      // 1152 x 900 exactly
      {__LINE__, 1151.0f, 899.0f, B_CMAP8, 0x8000},
      {__LINE__, 1152.0f, 799.0f, B_CMAP8, 0x8},           // 1153 x 800
      {__LINE__, 1152.0f, 799.0f, B_RGB32_BIG, 0x2000},
      {__LINE__, 1099.0f, 900.0f, B_RGB16, 0x100},         // 1100 x 901
      {__LINE__, 1099.0f, 900.0f, B_RGBA15, 0x200000},
      {__LINE__, 1599.0f, 1199.0f, B_RGB32, 0x4000},       // 1600 x 1200
      {__LINE__, 1599.0f, 1199.0f, B_GRAY8, 0x10},
      {__LINE__, 1599.0f, 1199.0f, B_RGB16, 0x200},
      {__LINE__, 1599.0f, 1199.0f, B_RGB15, 0x400000},
      {__LINE__, 1599.9f, 1199.9f, B_RGBA32_BIG, 0x4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    BPoint corner(c.x, c.y);
    EXPECT_EQ(FrmWindowScreen::MatchScreenSpace(corner, c.space), c.expected);
    EXPECT_EQ(corner.x, c.x);  // passed by reference, never modified
    EXPECT_EQ(corner.y, c.y);
  }
}

TEST(MatchScreenSpace, GivesNothingForTooLargeFramesOrSpacesWithoutADepth) {
  // The fourth corner is the last that fits. The next two exceed the largest mode by one pixel in
  // one direction only, so a check that looked at a single side would be caught.
  const BPoint corners[] = {{0, 0}, {639, 479}, {1151, 899}, {1599, 1199},
                            {1600, 1199}, {1599, 1200}, {5000, 5000}};
  for (BPoint corner : corners) {
    for (color_space space : ALL_SPACES) {
      SCOPED_TRACE(testing::Message() << "corner (" << corner.x << ", " << corner.y
                                      << "), space 0x" << std::hex << space);
      const bool too_large = corner.x >= 1600 || corner.y >= 1200;
      // Spelled out by hand, so the expectation does not lean on the library's own idea of which
      // spaces have a mode.
      const bool depthless = space == B_NO_COLOR_SPACE || space == B_RGB24 ||
                             space == B_RGB24_BIG || space == B_GRAY1;
      const uint32 bit = FrmWindowScreen::MatchScreenSpace(corner, space);
      if (too_large || depthless) {
        EXPECT_EQ(bit, 0u);
      } else {
        // Which bit it is does not matter here; the tests with explicit tables pin the values.
        EXPECT_NE(bit, 0u);
      }
    }
  }
}

TEST(ScreenModes, LookupGivesTheSizeOfEachOfTheTwentyFourBitsAndNothingElse) {
  struct {
    int width, height;
    // Ordered by depth as 8, 16, 32 and 15 bits. The 1152 x 900 bits lie apart from the others
    // (0x8000 to 0x20000, and 0x800000), so the order of the bits is not the order of the sizes.
    uint32 bits[4];
  } rows[] = {
      {640, 480, {0x1, 0x20, 0x400, 0x40000}},
      {800, 600, {0x2, 0x40, 0x800, 0x80000}},
      {1024, 768, {0x4, 0x80, 0x1000, 0x100000}},
      {1152, 900, {0x8000, 0x10000, 0x20000, 0x800000}},
      {1280, 1024, {0x8, 0x100, 0x2000, 0x200000}},
      {1600, 1200, {0x10, 0x200, 0x4000, 0x400000}},
  };
  uint32 every_bit = 0;
  for (const auto& row : rows) {
    for (uint32 bit : row.bits) {
      SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << bit);
      // Starting from -1 exposes a lookup that returns true without writing both sizes.
      int32 width = -1, height = -1;
      ASSERT_TRUE(screen_mode_size(bit, &width, &height));
      EXPECT_EQ(width, row.width);
      EXPECT_EQ(height, row.height);
      every_bit |= bit;
    }
  }
  // Six rows of four bits make 24 entries, so filling all 24 low bits also proves that the table
  // above repeats none.
  EXPECT_EQ(every_bit, 0x00FFFFFFu);

  // The lookup has to match the whole value, not test for a bit within it: 0x3 and 0x8001 each
  // join two valid modes, and 0x1000000 is the first bit past the last mode.
  const uint32 none[] = {0, 0x3, 0x1000000, 0x80000000, 0xFFFFFFFF, 0x8001, 0x00FFFFFF};
  for (uint32 space : none) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << space);
    int32 width = -1, height = -1;
    EXPECT_FALSE(screen_mode_size(space, &width, &height));
    // A refused lookup must leave the caller's variables as they were.
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
  }
}

TEST(ScreenModes, EveryModeHoldsItsOwnSizeAndOnePixelMoreGoesToTheNextRow) {
  // Written out independently of the library's table, in its order.
  struct {
    float w, h;
    uint32 bits_8, bits_15, bits_16, bits_32;
  } rows[] = {
      {640, 480, 0x1, 0x40000, 0x20, 0x400},
      {800, 600, 0x2, 0x80000, 0x40, 0x800},
      {1024, 768, 0x4, 0x100000, 0x80, 0x1000},
      {1152, 900, 0x8000, 0x800000, 0x10000, 0x20000},
      {1280, 1024, 0x8, 0x200000, 0x100, 0x2000},
      {1600, 1200, 0x10, 0x400000, 0x200, 0x4000},
  };
  const size_t count = sizeof(rows) / sizeof(rows[0]);
  for (size_t i = 0; i < count; i++) {
    SCOPED_TRACE(testing::Message() << "mode " << rows[i].w << " x " << rows[i].h);
    BPoint exact(rows[i].w - 1, rows[i].h - 1);
    EXPECT_EQ(FrmWindowScreen::MatchScreenSpace(exact, B_CMAP8), rows[i].bits_8);
    EXPECT_EQ(FrmWindowScreen::MatchScreenSpace(exact, B_RGB15), rows[i].bits_15);
    EXPECT_EQ(FrmWindowScreen::MatchScreenSpace(exact, B_RGB16), rows[i].bits_16);
    EXPECT_EQ(FrmWindowScreen::MatchScreenSpace(exact, B_RGB32), rows[i].bits_32);
    // One pixel too many in either direction is enough to leave the mode. For 1152 x 900, the
    // corners (1152, 899) and (1151, 900) both go on to 1280 x 1024, 0x2000.
    BPoint wider(rows[i].w, rows[i].h - 1);
    BPoint taller(rows[i].w - 1, rows[i].h);
    // Nothing follows the largest mode, so there the expected answer is 0, no match.
    const uint32 next = i + 1 < count ? rows[i + 1].bits_32 : 0;
    EXPECT_EQ(FrmWindowScreen::MatchScreenSpace(wider, B_RGB32), next);
    EXPECT_EQ(FrmWindowScreen::MatchScreenSpace(taller, B_RGB32), next);
  }
}

// The offset is whole pages, then whole rows, then the bytes to the left of the frame. For slot 1
// in 8 bits: 640 x 480 = 307200 for the page, 640 x 140 = 89600 for the rows, and 160 for the
// columns.
TEST(PageLayout, SlotsSitOnTheirPagesWithTheFrameCentred) {
  struct {
    int line;
    int32 bytes_per_row, bits_per_pixel, mode_height, offset_x, offset_y;
    uint32 index;
    int64 offset;
  } cases[] = {
      // 320 x 200 in B_CMAP8 on 640 x 480: offsets 160 and 140.
      {__LINE__, 640, 8, 480, 160, 140, 0, 89760},
      {__LINE__, 640, 8, 480, 160, 140, 1, 307200 + 89760},
      {__LINE__, 640, 8, 480, 160, 140, 2, 2 * 307200 + 89760},
      // The same frame in B_RGB32: 160 pixels of 4 bytes into its row.
      {__LINE__, 2560, 32, 480, 160, 140, 0, 2560 * 140 + 640},
      {__LINE__, 2560, 32, 480, 160, 140, 2, 2 * 2560 * 480 + 2560 * 140 + 640},
      // 15 bits: (15 x 3) / 8 = 5 bytes, truncated.
      {__LINE__, 1280, 15, 480, 3, 0, 0, 5},
      // Past 2^31 bytes with a large video memory: no wrap.
      {__LINE__, 6400, 32, 1200, 0, 0, 300, int64(6400) * 1200 * 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    EXPECT_EQ(page_slot_offset(c.bytes_per_row, c.bits_per_pixel, c.mode_height, c.offset_x,
                               c.offset_y, c.index),
              c.offset);
  }
}

// The total must fit in an int32. 4473924 pages of 480 rows make 2147483520, just under the limit
// of 2147483647; one page more makes 2147484000. With UINT32_MAX pages a 32-bit product would
// wrap, so the check cannot rely on one.
TEST(PageLayout, FrameBufferHeightIsAPagePerSlotOrDoesNotFit) {
  struct {
    int line;
    int32 mode_height;
    uint32 buffer_count;
    bool fits;
    int32 rows;
  } cases[] = {
      {__LINE__, 480, 3, true, 1440},
      {__LINE__, 1200, 1, true, 1200},
      {__LINE__, 480, 4473924, true, 2147483520},
      {__LINE__, 480, 4473925, false, 0},
      {__LINE__, 1200, UINT32_MAX, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    int32 rows = -1;
    EXPECT_EQ(page_frame_buffer_rows(c.mode_height, c.buffer_count, &rows), c.fits);
    // After a refusal only the return value is checked; the content of `rows` is left open.
    if (c.fits) {
      EXPECT_EQ(rows, c.rows);
    }
  }
}

TEST(SoftwarePacing, FlipsFollowTheEighteenMillisecondSchedule) {
  // One flip after another, against an injected clock: the time of each flip, the sleep
  // it must take and the schedule after it.
  struct {
    int line;
    bigtime_t now;
    bigtime_t sleep;
    bigtime_t next_retrace;
  } flips[] = {
      {__LINE__, 1000000, 0, 1018000},       // the first paced flip never sleeps
      {__LINE__, 1013000, 5000, 1036000},    // 5000 early: sleeps 5000, schedule + 18000
      {__LINE__, 1018500, 17500, 1054000},   // schedule from the planned moment, not waking
      {__LINE__, 1054000, 0, 1072000},       // exactly on time: no sleep, restarts from now
      {__LINE__, 1100000, 0, 1118000},       // late: no sleep, restarts from now
      {__LINE__, 1100001, 17999, 1136000},
  };
  // Carried from row to row, so the flips form one sequence and cannot be reordered. Zero lies
  // before every time used here, which makes the first flip count as late.
  bigtime_t next_retrace = 0;
  for (const auto& f : flips) {
    SCOPED_TRACE(testing::Message() << "flip at line " << f.line);
    // Each call also advances `next_retrace`, so it must run exactly once per row, before the
    // schedule is compared.
    EXPECT_EQ(pace_flip(next_retrace, f.now), f.sleep);
    EXPECT_EQ(next_retrace, f.next_retrace);
  }
}

TEST(SoftwarePacing, AFastClientIsShownOnceEveryPeriod) {
  // The client closes a frame 100 microseconds after each flip was shown; the clock
  // advances by exactly the sleeps.
  bigtime_t next_retrace = 0;
  // The first flip is shown at 5000100 and schedules 5018100. The second frame closes at 5000200,
  // sleeps 17900 and is shown at 5018100 exactly.
  bigtime_t clock = 5000000;
  std::vector<bigtime_t> shown;
  for (int i = 0; i < 50; i++) {
    clock += 100;
    clock += pace_flip(next_retrace, clock);
    shown.push_back(clock);
  }
  EXPECT_EQ(shown[0], 5000100);
  for (size_t i = 1; i < shown.size(); i++) {
    SCOPED_TRACE(testing::Message() << "flip " << i);
    // Exact equality holds because the schedule grows from the planned moment, so the 100
    // microseconds of drawing are absorbed by the sleep and do not add up over the 50 flips.
    EXPECT_EQ(shown[i] - shown[i - 1], FLIP_PACING_PERIOD);
  }
}

}  // namespace
