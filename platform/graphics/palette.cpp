#include "palette.h"

#include <algorithm>
#include <cstring>

namespace fk::gfx {
namespace {

constexpr uint8 expand5(int32 v) { return uint8((v << 3) | (v >> 2)); }

// Interface colours at the top of the system palette, below the transparent index.
constexpr rgb_color kInterfaceColors[7] = {
    {216, 216, 216, 255},  // panel grey
    {232, 232, 232, 255},  // light panel edge
    {184, 184, 184, 255},  // panel shadow
    {152, 152, 152, 255},  // darker shadow
    {255, 203, 0, 255},    // window tab
    {0, 0, 229, 255},      // keyboard navigation
    {115, 120, 184, 255},  // menu selection
};

}  // namespace

Palette::Palette() {
  int32 i = 0;
  for (int32 r = 0; r < 6; ++r)
    for (int32 g = 0; g < 6; ++g)
      for (int32 b = 0; b < 6; ++b)
        fColors[i++] = rgb_color{uint8(r * 51), uint8(g * 51), uint8(b * 51), 255};
  // Greys strictly between black and white (those two are in the cube).
  for (int32 k = 0; k < 32; ++k) {
    uint8 v = uint8(((k + 1) * 255 + 16) / 33);
    fColors[i++] = rgb_color{v, v, v, 255};
  }
  for (const rgb_color& c : kInterfaceColors) fColors[i++] = c;
  fColors[B_TRANSPARENT_8_BIT] = B_TRANSPARENT_COLOR;
  fColors[B_TRANSPARENT_8_BIT].alpha = 255;
  RebuildInverse();
}

void Palette::SetColors(int32 first, int32 count, const rgb_color* colors) {
  if (!colors || count <= 0 || first > 255) return;
  int64 begin = std::max<int64>(first, 0);
  int64 end = std::min<int64>(int64(first) + count, 256);
  for (int64 i = begin; i < end; ++i) {
    fColors[i] = colors[i - first];
    fColors[i].alpha = 255;
  }
  RebuildInverse();
}

bool Palette::operator==(const Palette& other) const {
  for (int32 i = 0; i < 256; ++i)
    if (fColors[i] != other.fColors[i]) return false;
  return true;
}

// For every 5-5-5 cell, the entry nearest (squared RGB distance) to the cell's colour.
// The entries are sorted by red so the search can stop once the red distance alone
// exceeds the best match: a few entries per cell instead of 255.
void Palette::RebuildInverse() {
  struct Entry {
    int32 r, g, b;
    uint8 index;
  };
  Entry entries[256];
  int32 n = 0;
  for (int32 i = 0; i < 256; ++i) {
    if (i == B_TRANSPARENT_8_BIT) continue;
    entries[n++] = Entry{fColors[i].red, fColors[i].green, fColors[i].blue, uint8(i)};
  }
  // Stable, so the lowest index wins among equal colours.
  std::stable_sort(entries, entries + n, [](const Entry& a, const Entry& b) { return a.r < b.r; });

  for (int32 r5 = 0; r5 < 32; ++r5) {
    int32 r = expand5(r5);
    // First entry with red >= r.
    int32 start = int32(std::lower_bound(entries, entries + n, r,
                                         [](const Entry& e, int32 v) { return e.r < v; }) -
                        entries);
    for (int32 g5 = 0; g5 < 32; ++g5) {
      int32 g = expand5(g5);
      for (int32 b5 = 0; b5 < 32; ++b5) {
        int32 b = expand5(b5);
        int32 best = INT32_MAX;
        int32 best_pos = 0;
        auto consider = [&](int32 pos) {
          const Entry& e = entries[pos];
          int32 d = (e.r - r) * (e.r - r) + (e.g - g) * (e.g - g) + (e.b - b) * (e.b - b);
          if (d < best || (d == best && e.index < entries[best_pos].index)) {
            best = d;
            best_pos = pos;
          }
        };
        for (int32 up = start; up < n && (entries[up].r - r) * (entries[up].r - r) <= best; ++up)
          consider(up);
        for (int32 down = start - 1;
             down >= 0 && (entries[down].r - r) * (entries[down].r - r) <= best; --down)
          consider(down);
        fInverse[(r5 << 10) | (g5 << 5) | b5] = entries[best_pos].index;
      }
    }
  }
}

const Palette& default_palette() {
  static const Palette palette;
  return palette;
}

}  // namespace fk::gfx
