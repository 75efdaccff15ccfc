// The window-screen framework's colours: for every colour space it accepts, a frame of
// known colours drawn as the frame's description says is what the captured screen
// shows.
#include <FrmWindowScreen.h>
#include <Screen.h>

#include <vector>

#include "../direct/framework_harness.h"
#include "../server/display_test_util.h"

namespace {

using display_test::Capture;
using display_test::describe;
using display_test::same_rgb;

void store16(uint8* p, uint16 word, bool big) {
  p[big ? 1 : 0] = uint8(word);
  p[big ? 0 : 1] = uint8(word >> 8);
}

// `colour` as a pixel of `space`, written at `p`; false for a space this test does not
// encode. 0xAARRGGBB for the 32-bit spaces, 5-6-5 and 1-5-5-5 words for the 16-bit ones,
// stored in the space's byte order; 8-bit spaces take the colour's red as the value.
bool encode(color_space space, rgb_color colour, uint8* p) {
  const uint32 r = colour.red, g = colour.green, b = colour.blue;
  const uint32 argb = 0xff000000u | r << 16 | g << 8 | b;
  switch (space) {
    case B_GRAY8:
    case B_CMAP8:
      p[0] = colour.red;
      return true;
    case B_RGB15:
    case B_RGBA15:
    case B_RGB15_BIG:
    case B_RGBA15_BIG:
      store16(p, uint16(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3),
              space == B_RGB15_BIG || space == B_RGBA15_BIG);
      return true;
    case B_RGB16:
    case B_RGB16_BIG:
      store16(p, uint16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3), space == B_RGB16_BIG);
      return true;
    case B_RGB32:
    case B_RGBA32:
      for (int k = 0; k < 4; k++) p[k] = uint8(argb >> (8 * k));
      return true;
    case B_RGB32_BIG:
    case B_RGBA32_BIG:
      for (int k = 0; k < 4; k++) p[k] = uint8(argb >> (24 - 8 * k));
      return true;
    default:
      return false;
  }
}

int32 bytes_per_pixel(color_space space) {
  switch (space) {
    case B_GRAY8:
    case B_CMAP8:
      return 1;
    case B_RGB32:
    case B_RGBA32:
    case B_RGB32_BIG:
    case B_RGBA32_BIG:
      return 4;
    default:
      return 2;
  }
}

class WindowScreenColours : public SteppedFrameworkTest<FrmWindowScreen> {
protected:
  void TearDown() override { destroy(); }
};

TEST_F(WindowScreenColours, WhatTheClientDrawsInTheDescribedSpaceIsWhatTheScreenShows) {
  const rgb_color colours[] = {
      {255, 0, 0, 255}, {0, 255, 0, 255},     {0, 0, 255, 255},
      {255, 255, 255, 255}, {0, 0, 0, 255}, {0x80, 0x40, 0xc0, 255},
  };
  // The 8-bit spaces draw values: grey levels, or indices of the system palette.
  const uint8 values[] = {0x00, 0x01, 0x33, 0x80, 0xc0, 0xff};
  // Read on the desktop, before any window screen loads a palette of its own.
  std::vector<rgb_color> system_colours;
  BScreen desktop;
  for (uint8 value : values) system_colours.push_back(desktop.ColorForIndex(value));

  const struct {
    int line;
    color_space space;
    color_space described;   // the screen's modes are little-endian
    int tolerance;           // what the mode's channels lose
  } rows[] = {
      {__LINE__, B_CMAP8, B_CMAP8, 0},
      {__LINE__, B_GRAY8, B_GRAY8, 0},
      {__LINE__, B_RGB15, B_RGB15, 8},
      {__LINE__, B_RGBA15, B_RGBA15, 8},
      {__LINE__, B_RGB15_BIG, B_RGB15, 8},
      {__LINE__, B_RGBA15_BIG, B_RGBA15, 8},
      {__LINE__, B_RGB16, B_RGB16, 8},
      {__LINE__, B_RGB16_BIG, B_RGB16, 8},
      {__LINE__, B_RGB32, B_RGB32, 0},
      {__LINE__, B_RGBA32, B_RGBA32, 0},
      {__LINE__, B_RGB32_BIG, B_RGB32, 0},
      {__LINE__, B_RGBA32_BIG, B_RGBA32, 0},
  };
  constexpr int32 kCount = 6;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    FrameworkParams with;
    with.buffer_count = 2;
    with.space = row.space;
    with.corner = BPoint(319, 199);   // in 640 x 480, at (160, 140)
    ASSERT_TRUE(build_with_client(with));
    window->Show();
    const Framework::Buffer opened = client->open_next();
    EXPECT_EQ(opened.space, row.described);
    const bool eight_bit = row.space == B_GRAY8 || row.space == B_CMAP8;
    std::vector<rgb_color> expected;
    client->draw_and_close([&](const Framework::Buffer& b) {
      uint8* first_row = static_cast<uint8*>(b.bits);
      for (int32 i = 0; i < kCount; i++) {
        const rgb_color drawn = eight_bit ? rgb_color{values[i], 0, 0, 255} : colours[i];
        ASSERT_TRUE(encode(b.space, drawn, first_row + i * bytes_per_pixel(b.space)));
        if (row.space == B_GRAY8) {
          expected.push_back(rgb_color{values[i], values[i], values[i], 255});
        } else {
          expected.push_back(eight_bit ? system_colours[i] : colours[i]);
        }
      }
    });
    // Shown: page 0 is displayed and the page it replaced, slot 1's, given back.
    ASSERT_TRUE(test_support::wait_until([&] {
      return display_control::display_area_y() == 0 &&
             sem_count(FrameworkTestProbe<FrmWindowScreen>::slot(*window, 1).lock) == 1;
    }));
    const Capture capture = Capture::Take();
    ASSERT_EQ(capture.width, 640);
    for (int32 i = 0; i < int32(expected.size()); i++) {
      EXPECT_TRUE(same_rgb(capture.at(160 + i, 140), expected[size_t(i)], row.tolerance))
          << "pixel " << i << " drawn as " << describe(expected[size_t(i)]) << " shows as "
          << describe(capture.at(160 + i, 140));
    }
    destroy();
  }
  // The desktop has the system palette again.
  for (size_t i = 0; i < system_colours.size(); i++) {
    EXPECT_TRUE(same_rgb(desktop.ColorForIndex(values[i]), system_colours[i]));
  }
}

}  // namespace
