// PNG files written through libpng and read back with it.
#include "graphics/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Image {
  bool ok = false;
  uint32 width = 0, height = 0;
  int color_type = -1, bit_depth = -1;
  std::vector<uint8> rgba;
};

Image read_png(const fs::path& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  image.width = png.width;
  image.height = png.height;
  image.color_type = (png.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  png.format = PNG_FORMAT_RGBA;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  image.ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return image;
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

}  // namespace

TEST(PngTest, WrittenImageReadsBackIdentical) {
  test_support::TempDir dir;
  std::mt19937 rng(17);
  struct Size {
    int32 w, h;
  };
  for (const Size s : {Size{1, 1}, Size{7, 3}, Size{320, 200}}) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    std::vector<uint8> rgba(size_t(s.w) * size_t(s.h) * 4);
    for (uint8& b : rgba) b = uint8(rng());
    const fs::path path = dir.path() / ("shot_" + std::to_string(s.w) + ".png");
    ASSERT_EQ(fk::gfx::write_png_rgba(path.c_str(), rgba.data(), s.w, s.h), B_OK);
    const Image back = read_png(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.width, uint32(s.w));
    EXPECT_EQ(back.height, uint32(s.h));
    EXPECT_EQ(back.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(back.rgba, rgba);
  }
  // Overwriting an existing file replaces it whole; no temporary file stays behind.
  const fs::path path = dir.path() / "again.png";
  std::vector<uint8> red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
  ASSERT_EQ(fk::gfx::write_png_rgba(path.c_str(), red.data(), 1, 1), B_OK);
  ASSERT_EQ(fk::gfx::write_png_rgba(path.c_str(), green.data(), 1, 1), B_OK);
  EXPECT_EQ(read_png(path).rgba, green);
  EXPECT_EQ(files_in(dir.path()).size(), 4u);
}

TEST(PngTest, FailuresReportAndLeaveNothingBehind) {
  test_support::TempDir dir;
  std::vector<uint8> px(16, 7);
  const fs::path good = dir.path() / "x.png";
  struct Case {
    const char* name;
    const char* path;
    const uint8* pixels;
    int32 w, h;
    status_t want;
  };
  const std::string missing_dir = (dir.path() / "no" / "such" / "dir.png").string();
  const Case cases[] = {
      {"null path", nullptr, px.data(), 2, 2, B_BAD_VALUE},
      {"empty path", "", px.data(), 2, 2, B_BAD_VALUE},
      {"null pixels", good.c_str(), nullptr, 2, 2, B_BAD_VALUE},
      {"zero width", good.c_str(), px.data(), 0, 2, B_BAD_VALUE},
      {"negative height", good.c_str(), px.data(), 2, -1, B_BAD_VALUE},
      {"too wide", good.c_str(), px.data(), fk::gfx::kMaxPngSide + 1, 1, B_BAD_VALUE},
      {"missing directory", missing_dir.c_str(), px.data(), 2, 2, B_ENTRY_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fk::gfx::write_png_rgba(c.path, c.pixels, c.w, c.h), c.want);
  }
  EXPECT_TRUE(files_in(dir.path()).empty());

  // The target is a directory: the rename fails, the directory is untouched and the
  // temporary file is gone.
  const fs::path target = dir.path() / "occupied";
  fs::create_directory(target);
  fs::path inside = target / "keep";
  std::FILE* f = std::fopen(inside.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(fk::gfx::write_png_rgba(target.c_str(), px.data(), 2, 2), B_IS_A_DIRECTORY);
  EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{target});
  EXPECT_TRUE(fs::exists(inside));

  // A directory that cannot be written to (unless the tests run as root).
  if (geteuid() != 0) {
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    chmod(locked.c_str(), 0500);
    EXPECT_EQ(fk::gfx::write_png_rgba((locked / "a.png").c_str(), px.data(), 2, 2), B_PERMISSION_DENIED);
    chmod(locked.c_str(), 0700);
    EXPECT_TRUE(files_in(locked).empty());
  }
}

// What the path names is kept: a symbolic link stays a link and its file gets the image;
// a pipe, a device or a read-only file is refused and left as it was, rather than
// replaced by the rename.
TEST(PngTest, LinksAreFollowedAndWhatIsNoRegularFileIsLeftAlone) {
  test_support::TempDir dir;
  const std::vector<uint8> blue = {0, 0, 255, 255};

  const fs::path real = dir.path() / "real.png";
  ASSERT_EQ(fk::gfx::write_png_rgba(real.c_str(), blue.data(), 1, 1), B_OK);
  const fs::path link = dir.path() / "link.png";
  fs::create_symlink(real, link);
  const std::vector<uint8> red = {255, 0, 0, 255};
  ASSERT_EQ(fk::gfx::write_png_rgba(link.c_str(), red.data(), 1, 1), B_OK);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_png(real).rgba, red);

  const fs::path nowhere = dir.path() / "nowhere.png";
  fs::create_symlink(dir.path() / "missing" / "x.png", nowhere);
  EXPECT_EQ(fk::gfx::write_png_rgba(nowhere.c_str(), red.data(), 1, 1), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(fs::is_symlink(nowhere));

  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(fk::gfx::write_png_rgba(pipe.c_str(), red.data(), 1, 1), B_NOT_A_REGULAR_FILE);
  EXPECT_TRUE(fs::is_fifo(pipe));
  // A device, through a link to it (/dev/null is on every machine).
  const fs::path device_link = dir.path() / "device.png";
  fs::create_symlink("/dev/null", device_link);
  EXPECT_EQ(fk::gfx::write_png_rgba(device_link.c_str(), red.data(), 1, 1), B_NOT_A_REGULAR_FILE);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  if (geteuid() != 0) {  // root may write anything
    const fs::path read_only = dir.path() / "read_only.png";
    ASSERT_EQ(fk::gfx::write_png_rgba(read_only.c_str(), blue.data(), 1, 1), B_OK);
    chmod(read_only.c_str(), 0444);
    EXPECT_EQ(fk::gfx::write_png_rgba(read_only.c_str(), red.data(), 1, 1), B_PERMISSION_DENIED);
    EXPECT_EQ(read_png(read_only).rgba, blue);
  }
  // Nothing but what the test made: no temporary file is left behind.
  EXPECT_EQ(files_in(dir.path()).size(), geteuid() != 0 ? 6u : 5u);
}
