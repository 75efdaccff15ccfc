// Writing pixels to a PNG file through libpng. Blocks on file I/O; thread-safe.
#pragma once

#include <SupportDefs.h>

namespace fk::gfx {

// The largest width or height libpng writes by default.
inline constexpr int32 kMaxPngSide = 1000000;

// Writes width x height pixels of 8-bit R, G, B, A (row after row, no padding) as an
// RGBA PNG at path. B_BAD_VALUE for a NULL or empty path, NULL pixels or a side outside
// 1..kMaxPngSide; when the file cannot be written, the code of the reason
// (B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED, B_IS_A_DIRECTORY, B_DEVICE_FULL...). The
// image goes to a temporary file renamed into place at the end, so a failure leaves no
// file behind and an existing file is left unharmed. A symbolic link at path is
// followed (the file it leads to is replaced, the link kept); a path naming anything
// but a regular file, or a file this process may not write, is refused and left alone.
status_t write_png_rgba(const char* path, const uint8* rgba, int32 width, int32 height);

}  // namespace fk::gfx
