// Writing pixels to a PNG file through libpng. Blocks on file I/O; thread-safe.
#pragma once

#include <SupportDefs.h>

namespace fk::gfx {

// Writes width x height pixels of 8-bit R, G, B, A (row after row, no padding) as an
// RGBA PNG at path. B_BAD_VALUE for a NULL path or pixels or a size out of range,
// B_IO_ERROR (or the errno-based code) when the file cannot be written; on failure no
// file is left behind at path (an existing file there is not overwritten either:
// the image goes to a temporary file renamed into place at the end).
status_t write_png_rgba(const char* path, const uint8* rgba, int32 width, int32 height);

}  // namespace fk::gfx
