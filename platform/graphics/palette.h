// Palette: the 256 colours of an 8-bit indexed space, with an inverse table from
// 5-5-5 RGB to the nearest index so that converting to B_CMAP8 is one lookup per pixel.
// A Palette is a plain value; readers may share one, a writer needs exclusive access.
#pragma once

#include <GraphicsDefs.h>
#include <SupportDefs.h>

namespace fk::gfx {

class Palette {
public:
  // The system palette (see default_palette()).
  Palette();

  const rgb_color& ColorAt(uint8 index) const { return fColors[index]; }
  const rgb_color* Colors() const { return fColors; }
  // Nearest entry, ignoring the transparent index B_TRANSPARENT_8_BIT.
  uint8 IndexFor(rgb_color color) const {
    return fInverse[((color.red >> 3) << 10) | ((color.green >> 3) << 5) | (color.blue >> 3)];
  }
  // Replaces entries first .. first + count - 1 (clamped to 0..255) and rebuilds the
  // inverse table. Alpha of the given colours is ignored.
  void SetColors(int32 first, int32 count, const rgb_color* colors);

  bool operator==(const Palette& other) const;

private:
  void RebuildInverse();

  rgb_color fColors[256];
  uint8 fInverse[32768];
};

// The platform's 8-bit system palette: a 6x6x6 colour cube (indices 0..215, index =
// 36 r + 6 g + b with levels 0, 51, ..., 255), a 32-step grey ramp (216..247), a few
// interface colours (248..254), and B_TRANSPARENT_8_BIT (255) holding
// B_TRANSPARENT_COLOR. Built once, on first use; never changes.
const Palette& default_palette();

}  // namespace fk::gfx
