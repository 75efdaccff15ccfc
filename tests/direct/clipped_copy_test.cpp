// The clipped copy of the direct frameworks, as a pure function over guard-paged slot
// and screen buffers: every case is checked pixel by pixel against a model of what must
// be on screen, once with each buffer against its trailing guard page and once against
// its leading one.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "direct/private/ClippedCopy.h"
#include "guarded_buffer.h"

namespace {

constexpr uint8 SCREEN_SENTINEL = 0xEE;

struct CopyCase {
  int line;
  const char* what;
  uint32 bytes_per_pixel;
  int32 screen_width;
  int32 screen_height;
  int32 frame_left;
  int32 frame_top;
  int32 width;
  int32 height;
  std::vector<clipping_rect> clips;
  int32 ring_count = 1;
  bool streamed = false;  // the case must take the streaming-store path
};

// One wide part and a hundred narrow ones, 1 to 3 pixels wide at every alignment.
std::vector<clipping_rect> wide_and_narrow_parts() {
  std::vector<clipping_rect> clips = {{3, 1, 600, 699}};
  for (int32 k = 0; k < 100; k++) clips.push_back({602 + 4 * k, 1 + k, 602 + 4 * k + k % 3, 699 - k});
  return clips;
}

bool inside(const clipping_rect& r, int32 x, int32 y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// A distinct, non-sentinel value for every byte of the frame.
uint8 frame_byte(int32 x, int32 y, uint32 byte) {
  return uint8((x * 7 + y * 31 + byte * 3) % 200 + 1);
}

void run_case(const CopyCase& c, GuardedBuffer::Against against) {
  const uint32 slot_bytes_per_row = uint32(c.width) * c.bytes_per_pixel;
  const int32 screen_bytes_per_row = c.screen_width * int32(c.bytes_per_pixel);
  GuardedBuffer slot(size_t(slot_bytes_per_row) * c.height, against);
  GuardedBuffer screen(size_t(screen_bytes_per_row) * c.screen_height, against);

  for (int32 y = 0; y < c.height; y++)
    for (int32 x = 0; x < c.width; x++)
      for (uint32 b = 0; b < c.bytes_per_pixel; b++)
        slot.data()[y * slot_bytes_per_row + x * c.bytes_per_pixel + b] = frame_byte(x, y, b);
  memset(screen.data(), SCREEN_SENTINEL, screen.size());

  const DirectCopy copy = {screen.data(), screen_bytes_per_row, slot.data(),
                           slot_bytes_per_row, c.bytes_per_pixel, c.frame_left,
                           c.frame_top, c.width, c.height, c.ring_count};
  copy_visible_rects(copy, c.clips.data(), uint32(c.clips.size()));

  int mismatches = 0;
  size_t shown_bytes = 0;
  for (int32 sy = 0; sy < c.screen_height; sy++) {
    for (int32 sx = 0; sx < c.screen_width; sx++) {
      const int32 fx = sx - c.frame_left;
      const int32 fy = sy - c.frame_top;
      bool shown = fx >= 0 && fx < c.width && fy >= 0 && fy < c.height;
      bool clipped_in = false;
      for (const clipping_rect& r : c.clips) clipped_in = clipped_in || inside(r, sx, sy);
      shown = shown && clipped_in;
      if (shown) shown_bytes += c.bytes_per_pixel;
      for (uint32 b = 0; b < c.bytes_per_pixel; b++) {
        const uint8 expected = shown ? frame_byte(fx, fy, b) : SCREEN_SENTINEL;
        const uint8 actual = screen.data()[sy * screen_bytes_per_row + sx * c.bytes_per_pixel + b];
        if (actual != expected && mismatches++ < 5)
          ADD_FAILURE() << "screen pixel (" << sx << ", " << sy << ") byte " << b << ": "
                        << int(actual) << ", expected " << int(expected);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(copy_streams(shown_bytes, c.ring_count), c.streamed);
}

const std::vector<CopyCase>& copy_cases() {
  static const std::vector<CopyCase> cases = {
      {__LINE__, "whole frame visible", 4, 20, 12, 3, 2, 8, 6, {{3, 2, 10, 7}}},
      {__LINE__, "overlapped: two visible parts around a covering window", 4, 20, 12, 3, 2, 8, 6,
       {{3, 2, 10, 3}, {3, 4, 5, 7}}},
      {__LINE__, "overlapped in the middle, four parts", 4, 20, 12, 3, 2, 8, 6,
       {{3, 2, 10, 3}, {3, 4, 4, 5}, {9, 4, 10, 5}, {3, 6, 10, 7}}},
      {__LINE__, "rectangle left of the frame (window moved right)", 4, 20, 12, 6, 2, 8, 6,
       {{3, 2, 10, 7}}},
      {__LINE__, "rectangle above the frame (window moved down)", 4, 20, 12, 3, 5, 8, 6,
       {{3, 2, 10, 7}}},
      {__LINE__, "rectangle beyond width and height (full screen, larger screen)", 4, 20, 12, 0,
       0, 8, 6, {{0, 0, 19, 11}}},
      {__LINE__, "rectangle wholly outside the frame", 4, 20, 12, 0, 0, 8, 6, {{12, 7, 19, 11}}},
      {__LINE__, "bottom above top copies no row", 4, 20, 12, 3, 2, 8, 6, {{3, 5, 10, 4}}},
      {__LINE__, "right left of left copies nothing", 4, 20, 12, 3, 2, 8, 6, {{7, 2, 6, 7}}},
      {__LINE__, "empty clip list", 4, 20, 12, 3, 2, 8, 6, {}},
      {__LINE__, "frame hanging off the screen's top-left", 4, 20, 12, -3, -2, 8, 6,
       {{0, 0, 4, 3}}},
      {__LINE__, "negative rectangle is cut at the screen's first pixel", 4, 20, 12, -3, -2, 8, 6,
       {{-3, -2, 4, 3}}},
      {__LINE__, "16-bit screen", 2, 20, 12, 5, 3, 8, 6, {{5, 3, 12, 5}, {5, 6, 8, 8}}},
      {__LINE__, "8-bit screen", 1, 20, 12, 1, 1, 8, 6, {{0, 0, 19, 11}}},
      {__LINE__, "one-pixel frame", 4, 4, 4, 1, 1, 1, 1, {{0, 0, 3, 3}}},
      {__LINE__, "frame touching the screen's last pixel", 4, 10, 8, 2, 2, 8, 6, {{2, 2, 9, 7}}},
      // With 64 slots (256 for 8-bit), large enough to be streamed to the screen: rows
      // that start off a 16-byte boundary, lengths that are not whole blocks or shorter
      // than one, and the last row against the guard page.
      {__LINE__, "large frame, every row unaligned", 4, 1031, 700, 3, 1, 1027, 699,
       {{3, 1, 1029, 699}}, 64, true},
      {__LINE__, "large frame, two parts of odd widths", 4, 1031, 700, 1, 0, 1030, 700,
       {{1, 0, 517, 699}, {519, 0, 1030, 699}}, 64, true},
      {__LINE__, "large 16-bit frame", 2, 1600, 900, 0, 0, 1599, 899, {{0, 0, 1598, 898}}, 64,
       true},
      {__LINE__, "large frame, a hundred narrow parts", 4, 1031, 700, 3, 1, 1027, 699,
       wide_and_narrow_parts(), 64, true},
      {__LINE__, "large 8-bit frame, a hundred narrow parts", 1, 1031, 700, 3, 1, 1027, 699,
       wide_and_narrow_parts(), 256, true},
      {__LINE__, "large frame, one slot: cached stores", 4, 1031, 700, 3, 1, 1027, 699,
       {{3, 1, 1029, 699}}},
  };
  return cases;
}

TEST(ClippedCopy, CopiesOnlyVisiblePixelsInsideTheFrame) {
  for (const CopyCase& c : copy_cases()) {
    for (GuardedBuffer::Against against :
         {GuardedBuffer::Against::END, GuardedBuffer::Against::START}) {
      SCOPED_TRACE(testing::Message()
                   << "case at line " << c.line << " (" << c.what << "), buffers against the "
                   << (against == GuardedBuffer::Against::END ? "trailing" : "leading")
                   << " guard page");
      run_case(c, against);
    }
  }
}

TEST(ClippedCopy, ClipToFrameReportsNothingLeftAsEmpty) {
  const DirectCopy copy = {NULL, 0, NULL, 0, 4, 10, 20, 8, 6};
  struct {
    int line;
    clipping_rect in;
    clipping_rect out;
    bool empty;
  } cases[] = {
      {__LINE__, {10, 20, 17, 25}, {10, 20, 17, 25}, false},
      {__LINE__, {0, 0, 100, 100}, {10, 20, 17, 25}, false},
      {__LINE__, {12, 21, 13, 22}, {12, 21, 13, 22}, false},
      {__LINE__, {18, 20, 30, 25}, {}, true},
      {__LINE__, {10, 26, 17, 30}, {}, true},
      {__LINE__, {10, 25, 17, 20}, {}, true},
      {__LINE__, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {10, 20, 17, 25}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    const clipping_rect r = clip_to_frame(copy, c.in);
    const bool empty = r.right < r.left || r.bottom < r.top;
    EXPECT_EQ(empty, c.empty);
    if (!c.empty && !empty) {
      EXPECT_EQ(r.left, c.out.left);
      EXPECT_EQ(r.top, c.out.top);
      EXPECT_EQ(r.right, c.out.right);
      EXPECT_EQ(r.bottom, c.out.bottom);
    }
  }
}

TEST(ClippedCopy, FramePlacedAtTheEndOfTheCoordinateRangeDoesNotWrap) {
  // frame_left + width passes INT32_MAX: the frame's right edge must not wrap negative.
  const DirectCopy copy = {NULL, 0, NULL, 0, 4, INT32_MAX - 3, 0, 8, 6};
  const clipping_rect r = clip_to_frame(copy, clipping_rect{0, 0, INT32_MAX, 5});
  EXPECT_EQ(r.left, INT32_MAX - 3);
  EXPECT_EQ(r.right, INT32_MAX);
}

TEST(ClippedCopy, RectangleEndingOnTheLastRowOfTheCoordinateRangeEnds) {
  // Rows 0 apart on both sides: the two rows of a frame at the very bottom of the range
  // land on one row of a small buffer.
  uint8 slot[16], screen[16] = {};
  for (int i = 0; i < 16; i++) slot[i] = uint8(i + 1);
  const DirectCopy copy = {screen, 0, slot, 0, 4, 0, INT32_MAX - 1, 4, 2};
  const clipping_rect clip = {0, INT32_MAX - 1, 3, INT32_MAX};
  copy_visible_rects(copy, &clip, 1);
  EXPECT_EQ(memcmp(screen, slot, sizeof screen), 0);
}

}  // namespace
