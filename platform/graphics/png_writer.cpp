#include "png_writer.h"

#include <png.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fk::gfx {
namespace {

status_t status_of_errno(int err) {
  switch (err) {
    case ENOMEM: return B_NO_MEMORY;
    case EACCES:
    case EPERM: return B_PERMISSION_DENIED;
    case EROFS: return B_READ_ONLY_DEVICE;
    case ENOENT: return B_ENTRY_NOT_FOUND;
    case ENOTDIR: return B_NOT_A_DIRECTORY;
    case EISDIR: return B_IS_A_DIRECTORY;
    case ENAMETOOLONG: return B_NAME_TOO_LONG;
    case ELOOP: return B_LINK_LIMIT;
    case ENOSPC:
    case EDQUOT: return B_DEVICE_FULL;
    default: return B_IO_ERROR;
  }
}

// The file the image replaces: `path` itself, or the file a symbolic link there leads
// to, so that the link stays a link. Anything but a regular file (a directory, a
// device, a pipe) is refused, and so is a file this process may not write: renaming
// over them would destroy what was there, where writing in place would fail.
status_t resolve_target(const char* path, std::string& target) {
  struct stat info;
  if (lstat(path, &info) != 0) {
    if (errno != ENOENT) return status_of_errno(errno);
    target = path;  // a new file
    return B_OK;
  }
  target = path;
  if (S_ISLNK(info.st_mode)) {
    char* resolved = realpath(path, nullptr);  // fails for a link that leads nowhere
    if (resolved == nullptr) return status_of_errno(errno);
    target = resolved;
    std::free(resolved);
    if (stat(target.c_str(), &info) != 0) return status_of_errno(errno);
  }
  if (S_ISDIR(info.st_mode)) return B_IS_A_DIRECTORY;
  if (!S_ISREG(info.st_mode)) return B_NOT_A_REGULAR_FILE;
  if (access(target.c_str(), W_OK) != 0) return status_of_errno(errno);
  return B_OK;
}

// libpng reports errors by longjmp; warnings are dropped.
void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// Writes the image to an open file; false on any libpng error.
bool encode(FILE* file, const uint8* rgba, int32 width, int32 height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const size_t stride = size_t(width) * 4;
  for (int32 y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

status_t write_png_rgba(const char* path, const uint8* rgba, int32 width, int32 height) {
  if (!path || !*path || !rgba || width <= 0 || height <= 0 || width > kMaxPngSide ||
      height > kMaxPngSide)
    return B_BAD_VALUE;

  std::string target;
  if (status_t refused = resolve_target(path, target)) return refused;

  // Write beside the target and rename at the end, so a failure leaves no partial
  // file and never damages an existing one.
  static std::atomic<uint32> counter{0};
  std::string temp = target + ".tmp." + std::to_string(getpid()) + "." +
                     std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return status_of_errno(errno);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    int err = errno;
    close(fd);
    unlink(temp.c_str());
    return status_of_errno(err);
  }
  errno = 0;
  bool ok = encode(file, rgba, width, height);
  if (std::fflush(file) != 0) ok = false;
  int err = errno;
  if (std::fclose(file) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    return err ? status_of_errno(err) : B_IO_ERROR;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    unlink(temp.c_str());
    return status_of_errno(err);
  }
  return B_OK;
}

}  // namespace fk::gfx
