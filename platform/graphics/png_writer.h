// Writing pixels to a PNG file through libpng. Blocks on file I/O; thread-safe.
#pragma once

#include <SupportDefs.h>

namespace fk::gfx {

// The largest width or height libpng writes by default.
inline constexpr int32 kMaxPngSide = 1000000;

// Writes width x height pixels of 8-bit R, G, B, A (row after row, no padding) as an
// RGBA PNG at path. B_BAD_VALUE for a NULL or empty path, NULL pixels or a side outside
// 1..kMaxPngSide; B_PERMISSION_DENIED, B_NAME_NOT_FOUND, B_NO_MEMORY or B_IO_ERROR when
// the file cannot be written. The image goes to a temporary file renamed into place at
// the end, so a failure leaves no file behind and an existing file is left unharmed.
status_t write_png_rgba(const char* path, const uint8* rgba, int32 width, int32 height);

}  // namespace fk::gfx
