// BView drawing into the screen's memory: antialiased text, bitmaps with colour
// conversion checked pixel by pixel, clipping at the view and the screen's edges, and
// screenshots in every desktop depth.
#include <gtest/gtest.h>

#include <Bitmap.h>
#include <DisplayControl.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "../server/display_test_util.h"
#include "framework_fixture.h"
#include "test_support.h"

using display_test::Capture;
using display_test::describe;
using display_test::same_rgb;
using framework_fixture::quit_window;
using framework_fixture::WindowDrain;

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// A shown window whose one view the test draws in with the window locked.
struct Canvas {
  // The destructor ends the window through quit_window, and the view hangs in the window's tree,
  // so neither pointer is deleted here.
  BWindow* window;
  BView* view;

  // The frame is in screen coordinates and the view takes the window's bounds, so view point (0,
  // 0) lies at the frame's left top. Tests therefore add the frame's origin to a view coordinate
  // before they look it up in a Capture.
  Canvas(BRect frame, rgb_color background, window_type type = B_BORDERED_WINDOW) {
    window = new BWindow(frame, "Canvas", type, 0);
    view = new BView(window->Bounds(), "canvas", B_FOLLOW_ALL_SIDES, 0);
    view->SetViewColor(background);
    window->AddChild(view);
    window->Show();
    WindowDrain drain(window);
    EXPECT_TRUE(drain.Drain());   // the first update has filled the view colour
  }
  ~Canvas() { quit_window(window); }

  // Runs the body on the test's own thread while it holds the window's lock. A failed lock ends
  // only this function: the body is skipped and the calling test goes on.
  template <typename Body>
  void Draw(Body body) {
    ASSERT_TRUE(window->Lock());
    body(view);
    window->Unlock();
  }
};

// Compares just the eight signature bytes, not the image behind them. A file that is absent or too
// short gives a gcount below 8 and so returns false.
bool is_png(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char signature[8] = {};
  file.read(signature, 8);
  return file.gcount() == 8 && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0;
}

}  // namespace

TEST(DrawString, LeavesAntialiasedTextInTheHighColourOverTheLow) {
  Canvas canvas(BRect(100, 100, 399, 179), kWhite);
  float width = 0;
  canvas.Draw([&](BView* view) {
    view->SetHighColor(kBlack);
    view->SetLowColor(kWhite);
    // Zero extra spacing for both kinds of character, so the pen's advance measured below is the
    // text's own width.
    escapement_delta delta{0, 0};
    view->DrawString("Hamburgefonstiv", BPoint(10, 40), &delta);
    width = view->PenLocation().x - 10;
    EXPECT_FLOAT_EQ(view->PenLocation().y, 40);
  });
  EXPECT_GT(width, 50);
  Capture capture = Capture::Take();
  int dark = 0;
  int intermediate = 0;
  // The baseline is at screen row 140, so these rows run from 20 above it to 5 below, and the
  // columns from the pen's start to its end.
  for (int32 y = 100 + 20; y <= 100 + 45; ++y) {
    for (int32 x = 100 + 10; x <= 100 + 10 + int32(width); ++x) {
      rgb_color c = capture.at(x, y);
      // Blending black into white by one coverage value keeps the three channels equal; a tint
      // would mean that they were blended differently.
      EXPECT_TRUE(c.red == c.green && c.green == c.blue) << "not grey at " << x << "," << y;
      // Values from 215 up count as background and exactly 40 counts in neither group, so the two
      // counters stay clearly apart.
      if (c.red < 40) ++dark;
      else if (c.red > 40 && c.red < 215) ++intermediate;
    }
  }
  EXPECT_GT(dark, 50);
  EXPECT_GT(intermediate, 50);   // antialiased edges
  // Nothing below the descenders or left of the pen.
  for (int32 x = 100; x < 400; ++x) EXPECT_TRUE(same_rgb(capture.at(x, 100 + 55), kWhite));
  for (int32 y = 100; y < 180; ++y) EXPECT_TRUE(same_rgb(capture.at(100 + 5, y), kWhite));
  test_support::TempDir dir;
  std::string path = (dir.path() / "text.png").string();
  ASSERT_EQ(display_control::screenshot(path.c_str()), B_OK);
  EXPECT_TRUE(is_png(path));
}

namespace {

struct BitmapCase {
  const char* name;
  color_space space;
  int tolerance;   // of the expected colour on a 32-bit screen
};

// Writes pixel (x, y) of a 16 x 8 test pattern in the bitmap's own format and returns
// the colour it stands for, worked out here from the format's definition.
rgb_color put_pattern_pixel(BBitmap* bitmap, int32 x, int32 y) {
  // Rows are stepped by BytesPerRow, since a row may be padded beyond its pixels. The 64-bit
  // product keeps the offset from overflowing.
  uint8* row = static_cast<uint8*>(bitmap->Bits()) + int64(y) * bitmap->BytesPerRow();
  // Mixes the position into three channels that differ from pixel to pixel, so a shifted or
  // swapped copy shows up. Pixel (0, 0) has seed 13 and, modulo 256, gives r 177, g 21, b 178.
  uint32 seed = uint32(x * 37 + y * 101 + 13);
  uint8 r = uint8(seed * 53), g = uint8(seed * 97 + 40), b = uint8(seed * 151 + 7);
  // Widens a 5 or 6 bit channel to 8 by repeating its top bits at the bottom, so that full
  // intensity stays 255. For r 177 the 5-bit value is 22, which becomes 176 \| 5 = 181.
  auto expand = [](uint32 v, int bits) {
    return uint8((v << (8 - bits)) | (v >> (2 * bits - 8)));
  };
  switch (bitmap->ColorSpace()) {
    case B_RGB32:
    case B_RGBA32:
      // The bytes lie blue first, which is a little-endian 32-bit value with red above green above
      // blue.
      row[x * 4 + 0] = b;
      row[x * 4 + 1] = g;
      row[x * 4 + 2] = r;
      row[x * 4 + 3] = 255;
      return rgb_color{r, g, b, 255};
    case B_RGB24:
      row[x * 3 + 0] = b;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = r;
      return rgb_color{r, g, b, 255};
    case B_RGB16: {
      uint16 v = uint16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
      std::memcpy(row + x * 2, &v, 2);
      return rgb_color{expand(r >> 3, 5), expand(g >> 2, 6), expand(b >> 3, 5), 255};
    }
    case B_RGB15: {
      // Three 5-bit channels leave the top bit over; it is set here to mark the pixel opaque.
      uint16 v = uint16(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      std::memcpy(row + x * 2, &v, 2);
      return rgb_color{expand(r >> 3, 5), expand(g >> 3, 5), expand(b >> 3, 5), 255};
    }
    case B_CMAP8: {
      // The system palette's colour cube: index 36 r + 6 g + b, levels 0, 51, ..., 255.
      uint8 ri = r % 6, gi = g % 6, bi = b % 6;
      // The highest index is 180 + 30 + 5 = 215. Pixel (0, 0) has remainders 3, 3 and 4, so it
      // stores 108 + 18 + 4 = 130 and expects the colour 153, 153, 204.
      row[x] = uint8(36 * ri + 6 * gi + bi);
      return rgb_color{uint8(ri * 51), uint8(gi * 51), uint8(bi * 51), 255};
    }
    case B_GRAY8:
      row[x] = g;
      return rgb_color{g, g, g, 255};
    default:
      ADD_FAILURE() << "no pattern for this space";
      return kBlack;
  }
}

}  // namespace

TEST(DrawBitmap, ConvertsEverySpaceOntoEveryScreenDepthPixelByPixel) {
  const BitmapCase bitmaps[] = {
      {"RGB32", B_RGB32, 0}, {"RGBA32", B_RGBA32, 0}, {"RGB24", B_RGB24, 0},
      {"RGB16", B_RGB16, 4}, {"RGB15", B_RGB15, 4},   {"CMAP8", B_CMAP8, 0},
      {"GRAY8", B_GRAY8, 0},
  };
  // A channel cut to five bits loses its low three, a value of at most 7, which a tolerance of 8
  // covers.
  struct ScreenCase {
    color_space space;
    int tolerance;   // what the screen's own depth loses
  } screens[] = {{B_RGB32, 0}, {B_RGB16, 8}, {B_RGB15, 8}};
  for (const ScreenCase& screen : screens) {
    ASSERT_EQ(display_control::set_mode(640, 480, screen.space), B_OK);
    // Created after the mode is set and destroyed at the end of the pass, so no canvas lives
    // through a mode change. The bitmaps share it because each one covers the same 16 x 8 pixels
    // as the one before.
    Canvas canvas(BRect(50, 50, 149, 99), kWhite);
    for (const BitmapCase& c : bitmaps) {
      SCOPED_TRACE(testing::Message() << c.name << " on screen space " << screen.space);
      BBitmap bitmap(BRect(0, 0, 15, 7), c.space);
      ASSERT_EQ(bitmap.InitCheck(), B_OK);
      rgb_color expected[8][16];
      for (int32 y = 0; y < 8; ++y)
        for (int32 x = 0; x < 16; ++x) expected[y][x] = put_pattern_pixel(&bitmap, x, y);
      canvas.Draw([&](BView* view) { view->DrawBitmap(&bitmap, BPoint(10, 5)); });
      Capture capture = Capture::Take();
      int bad = 0;
      for (int32 y = 0; y < 8; ++y) {
        for (int32 x = 0; x < 16; ++x) {
          rgb_color got = capture.at(50 + 10 + x, 50 + 5 + y);
          // The bitmap's and the screen's losses add up: RGB16 on an RGB15 screen may differ by 4
          // + 8 = 12. Because && short-circuits, bad counts mismatches only, and reports stop
          // after five per bitmap.
          if (!same_rgb(got, expected[y][x], c.tolerance + screen.tolerance) && bad++ < 5) {
            ADD_FAILURE() << "pixel " << x << "," << y << ": got " << describe(got) << ", want "
                          << describe(expected[y][x]);
          }
        }
      }
      // Around it the view is untouched.
      EXPECT_TRUE(same_rgb(capture.at(50 + 9, 50 + 5), kWhite));
      // The bitmap covers view columns 10 to 25 and rows 5 to 12, so column 26 and row 13 are the
      // first ones past it.
      EXPECT_TRUE(same_rgb(capture.at(50 + 26, 50 + 5), kWhite));
      EXPECT_TRUE(same_rgb(capture.at(50 + 10, 50 + 13), kWhite));
    }
  }
  // Back to the size and depth that other tests here count on, such as the clipping test with its
  // windows at x 1000.
  ASSERT_EQ(display_control::set_mode(1024, 768, B_RGB32), B_OK);
}

// A bitmap larger than its view, placed partly outside it: only the view's part of the
// window changes, with the bitmap's pixels at the right offset.
TEST(DrawBitmap, ABitmapPartlyOutsideItsViewIsClippedToTheView) {
  Canvas canvas(BRect(100, 100, 299, 299), kWhite);
  BView* inner = new BView(BRect(50, 50, 99, 99), "inner", B_FOLLOW_NONE, 0);
  // Without a view colour, an update of the newly added view cannot fill over the bitmap drawn
  // below.
  inner->SetViewColor(B_TRANSPARENT_COLOR);
  BBitmap bitmap(BRect(0, 0, 99, 99), B_RGB32);
  ASSERT_EQ(bitmap.InitCheck(), B_OK);
  for (int32 y = 0; y < 100; ++y) {
    uint32* row = reinterpret_cast<uint32*>(static_cast<uint8*>(bitmap.Bits()) +
                                            int64(y) * bitmap.BytesPerRow());
    // Each pixel stores its own coordinates, x in red and y in green, so a wrong offset can be
    // read from the colour. Both stay below 100 and fit a byte.
    for (int32 x = 0; x < 100; ++x) row[x] = 0xff000000u | uint32(x) << 16 | uint32(y) << 8;
  }
  canvas.Draw([&](BView* view) {
    view->AddChild(inner);
    // The bitmap would span -20 to 79 across and -30 to 69 down in a view of 0 to 49, so it
    // overhangs on all four sides.
    inner->DrawBitmap(&bitmap, BPoint(-20, -30));
  });
  Capture capture = Capture::Take();
  // Inside the inner view: bitmap pixel (x + 20, y + 30) at view pixel (x, y).
  for (int32 y = 0; y < 50; y += 7) {
    // Steps of 7 go from 0 to exactly 49, so the view's first and last rows and columns are among
    // the samples.
    for (int32 x = 0; x < 50; x += 7) {
      rgb_color got = capture.at(100 + 50 + x, 100 + 50 + y);
      rgb_color want{uint8(x + 20), uint8(y + 30), 0, 255};
      ASSERT_TRUE(same_rgb(got, want)) << x << "," << y << ": " << describe(got);
    }
  }
  // Outside it, also where the bitmap would have reached: untouched.
  EXPECT_TRUE(same_rgb(capture.at(100 + 49, 100 + 60), kWhite));
  EXPECT_TRUE(same_rgb(capture.at(100 + 60, 100 + 49), kWhite));
  EXPECT_TRUE(same_rgb(capture.at(100 + 40, 100 + 30), kWhite));
  EXPECT_TRUE(same_rgb(capture.at(100 + 100, 100 + 60), kWhite));
}

// Scaling: source and destination of different sizes.
TEST(DrawBitmap, SourceIsScaledIntoTheDestination) {
  Canvas canvas(BRect(100, 100, 299, 299), kWhite);
  BBitmap bitmap(BRect(0, 0, 1, 1), B_RGB32);
  uint32* px = static_cast<uint32*>(bitmap.Bits());
  // The row length in pixels rather than bytes; the second row starts there even if rows are
  // padded beyond two pixels.
  uint32 stride = uint32(bitmap.BytesPerRow() / 4);
  px[0] = 0xffff0000;           // red
  px[1] = 0xff00ff00;           // green
  px[stride] = 0xff0000ff;      // blue
  px[stride + 1] = 0xff000000;  // black
  canvas.Draw([&](BView* view) {
    // Two pixels stretched over 40 give blocks of 20 x 20. The samples at 5 and 35 keep well away
    // from the seam at 20, and the one at 41 lies just past the right edge.
    view->DrawBitmap(&bitmap, BRect(0, 0, 1, 1), BRect(0, 0, 39, 39));
  });
  Capture capture = Capture::Take();
  EXPECT_TRUE(same_rgb(capture.at(105, 105), rgb_color{255, 0, 0, 255}));
  EXPECT_TRUE(same_rgb(capture.at(135, 105), rgb_color{0, 255, 0, 255}));
  EXPECT_TRUE(same_rgb(capture.at(105, 135), rgb_color{0, 0, 255, 255}));
  EXPECT_TRUE(same_rgb(capture.at(135, 135), kBlack));
  EXPECT_TRUE(same_rgb(capture.at(141, 105), kWhite));
}

// Windows partly or wholly off the screen draw only what is on it: nothing wraps into
// the next row, nothing lands outside the screen's memory.
TEST(DrawClipping, DrawingOffTheScreensEdgesNeverWrapsOrEscapes) {
  Capture before = Capture::Take();
  // On the 1024 x 768 screen these overhang the right edge, the bottom, the left top corner, lie
  // wholly outside, and overhang the right bottom corner.
  const BRect frames[] = {BRect(1000, 100, 1099, 199), BRect(100, 740, 199, 839),
                          BRect(-50, -50, 49, 49), BRect(-5000, -5000, -4000, -4000),
                          BRect(1000, 740, 1200, 900)};
  // Held by pointer because destroying a Canvas quits its window: a vector of plain objects would
  // copy and destroy them as it grows. The windows must stay open until the second capture.
  std::vector<std::unique_ptr<Canvas>> canvases;
  for (const BRect& frame : frames) {
    canvases.push_back(std::make_unique<Canvas>(frame, rgb_color{255, 0, 0, 255}));
    canvases.back()->Draw([&](BView* view) {
      view->SetHighColor(rgb_color{0, 0, 255, 255});
      // Reaches far past the view on each side, so clipping alone limits it. Blue over the red
      // view colour also proves that the fill took place.
      view->FillRect(BRect(-100000, -100000, 100000, 100000));
      view->StrokeLine(BPoint(-1e6f, -1e6f), BPoint(1e6f, 1e6f));
      view->DrawString("far away", BPoint(90, 20));
    });
  }
  Capture after = Capture::Take();
  EXPECT_TRUE(same_rgb(after.at(1010, 150), rgb_color{0, 0, 255, 255}));
  EXPECT_TRUE(same_rgb(after.at(150, 750), rgb_color{0, 0, 255, 255}));
  // The left edge of rows next to the right-hand windows shows the desktop still.
  for (int32 y = 100; y < 200; ++y) {
    // Column 60 is where an overrun would show: in rows stored back to back, the first window's
    // column 1084 would land at 1084 - 1024 = 60 of the next row.
    EXPECT_TRUE(same_rgb(after.at(60, y), before.at(60, y))) << "row " << y << " wrapped";
  }
  EXPECT_TRUE(same_rgb(after.at(500, 400), before.at(500, 400)));
}

TEST(Screenshots, EveryDesktopDepthConvertsToRGBA) {
  struct Row {
    color_space space;
    int tolerance;
  } rows[] = {{B_CMAP8, 0}, {B_RGB15, 8}, {B_RGB16, 8}, {B_RGB32, 0}};
  const rgb_color color{200, 60, 30, 255};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.space);
    ASSERT_EQ(display_control::set_mode(800, 600, row.space), B_OK);
    display_control::Mode mode = display_control::current_mode();
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(mode.space, row.space);
    // RGB15 takes 16 bits per pixel like RGB16, so a row of 800 pixels is 1600 bytes in both, with
    // no padding expected.
    EXPECT_EQ(mode.bits_per_pixel, row.space == B_CMAP8 ? 8 : row.space == B_RGB32 ? 32 : 16);
    EXPECT_EQ(mode.bytes_per_row, 800 * mode.bits_per_pixel / 8);
    Canvas canvas(BRect(100, 100, 199, 199), color);
    Capture capture = Capture::Take();
    ASSERT_EQ(capture.width, 800);
    ASSERT_EQ(capture.height, 600);
    rgb_color want = color;
    if (row.space == B_CMAP8) {
      BScreen screen;
      // An 8-bit screen can show palette entries only, so the expected colour makes the same trip
      // through the palette. That is why this depth needs no tolerance.
      want = screen.ColorForIndex(screen.IndexForColor(color));
    }
    EXPECT_TRUE(same_rgb(capture.at(150, 150), want, row.tolerance))
        << describe(capture.at(150, 150)) << " want " << describe(want);
    rgb_color desktop = ui_color(B_DESKTOP_COLOR);
    if (row.space == B_CMAP8) {
      BScreen screen;
      desktop = screen.ColorForIndex(screen.IndexForColor(desktop));
    }
    EXPECT_TRUE(same_rgb(capture.at(700, 500), desktop, row.tolerance))
        << describe(capture.at(700, 500));
    test_support::TempDir dir;
    std::string path = (dir.path() / "depth.png").string();
    ASSERT_EQ(display_control::screenshot(path.c_str()), B_OK);
    EXPECT_TRUE(is_png(path));
  }
  // Modes that must be refused: a depth not offered for the desktop, an empty width, and a size
  // whose 40,000,000,000 bytes do not fit in 32 bits.
  EXPECT_NE(display_control::set_mode(800, 600, B_RGB24), B_OK);
  EXPECT_NE(display_control::set_mode(0, 600, B_RGB32), B_OK);
  EXPECT_NE(display_control::set_mode(100000, 100000, B_RGB32), B_OK);
  ASSERT_EQ(display_control::set_mode(1024, 768, B_RGB32), B_OK);
}
