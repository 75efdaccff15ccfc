/*
 * Loads a PNG with libpng's simplified API in two steps, header then pixels, and passes on
 * libpng's message if either fails.
 */
#include "png_image.h"

#include <png.h>

#include <cstring>

namespace demo_test {

bool read_png(const std::string& path, RgbaImage* image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *error = png.message;
    return false;
  }
  // Must precede PNG_IMAGE_SIZE, which depends on it: 4 bytes a pixel, so 10 x 10 needs 400.
  png.format = PNG_FORMAT_RGBA;
  image->width = int32(png.width);
  image->height = int32(png.height);
  image->pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
    *error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace demo_test
