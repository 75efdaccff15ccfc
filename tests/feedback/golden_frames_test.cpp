// Golden frames: on the virtual clock the demo's frames are a pure function of their
// sequence number, so the screen showing its last frame is compared with references
// kept here as hashes. On a mismatch the test writes the frame it found and a difference
// image (each channel's difference, times 8) next to its scratch files and names them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "demo_harness.h"
#include "graphics/png_writer.h"

namespace {

using demo_test::RgbaImage;

constexpr int32 kWidth = 64;
constexpr int32 kHeight = 48;
constexpr int kFrames = 10;  // the last one drawn at 9 retraces of 60 Hz: 150 ms

uint64 fnv1a(const std::vector<uint8>& bytes) {
  uint64 hash = 1469598103934665603ull;
  for (uint8 b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

std::vector<uint8> crop(const RgbaImage& image, int32 left, int32 top) {
  std::vector<uint8> pixels;
  for (int32 y = top; y < top + kHeight; y++) {
    const uint8* row = &image.pixels[(size_t(y) * image.width + left) * 4];
    pixels.insert(pixels.end(), row, row + kWidth * 4);
  }
  return pixels;
}

struct Golden {
  int line;
  const char* framework;
  const char* space;
  uint64 hash;  // of the frame's RGBA pixels as the screen shows them
};

const Golden kGolden[] = {
    {__LINE__, "bitmap", "rgb32", 0x38cd0fc064a6a3dfull},
    {__LINE__, "bitmap", "rgb16", 0xb9ead667bdeac9dcull},
    {__LINE__, "bitmap", "rgb15", 0x50f12f5373cc6f9full},
    {__LINE__, "bitmap", "cmap8", 0x1271669826ca2031ull},
    {__LINE__, "bitmap", "gray8", 0xa6d876d1a1df1733ull},
    {__LINE__, "screen", "rgb32", 0x38cd0fc064a6a3dfull},
    {__LINE__, "screen", "cmap8", 0x1271669826ca2031ull},
};

TEST(GoldenFrames, TheDemosLastFrameOnTheVirtualClockIsTheReference) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(testing::Message() << "row at line " << g.line << ": " << g.framework << " "
                                    << g.space);
    const std::string shot = demo_test::scratch_path(std::string("golden-") + g.space + ".png");
    const auto run = demo_test::run_demo_binary(
        {"--framework", g.framework, "--space", g.space, "--size", "64x48", "--frames",
         std::to_string(kFrames), "--virtual-clock", "--screenshot", shot});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const demo_test::Summary summary = demo_test::Summary::parse(run.out);
    EXPECT_EQ(summary.number("last frame"), 150) << run.out;

    RgbaImage image;
    std::string error;
    ASSERT_TRUE(demo_test::read_png(shot, &image, &error)) << error;
    // The frame sits centred on the screen (the desktop, or the exclusive screen's mode).
    const demo_test::Match match = demo_test::find_picture(
        image,
        demo_test::expected_picture(kWidth, kHeight,
                                    demo_test::space_from_name(summary.text("pixel format")), 150),
        kWidth, kHeight, (image.width - kWidth) / 2, (image.height - kHeight) / 2, 40, 8);
    ASSERT_EQ(match.mismatches, 0) << "the frame is not on the screen";
    const std::vector<uint8> found = crop(image, match.left, match.top);
    const uint64 hash = fnv1a(found);
    if (hash == g.hash) continue;

    // Where to look: the frame found, and how far it is from the reference picture.
    const std::string found_path = shot + ".found.png";
    fk::gfx::write_png_rgba(found_path.c_str(), found.data(), kWidth, kHeight);
    std::vector<uint8> difference(found.size());
    const std::vector<rgb_color> expected = demo_test::expected_picture(
        kWidth, kHeight, demo_test::space_from_name(summary.text("pixel format")), 150);
    for (size_t i = 0; i < expected.size(); i++) {
      const uint8 e[4] = {expected[i].red, expected[i].green, expected[i].blue, 255};
      for (int k = 0; k < 3; k++)
        difference[i * 4 + k] = uint8(std::min(255, std::abs(found[i * 4 + k] - e[k]) * 8));
      difference[i * 4 + 3] = 255;
    }
    const std::string difference_path = shot + ".difference.png";
    fk::gfx::write_png_rgba(difference_path.c_str(), difference.data(), kWidth, kHeight);
    ADD_FAILURE() << "frame hash 0x" << std::hex << hash << ", the reference is 0x" << g.hash
                  << std::dec << "; found: " << found_path << ", difference from the picture "
                  << "the demo draws: " << difference_path;
  }
}

}  // namespace
