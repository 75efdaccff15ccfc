// A surface inside a larger buffer: a margin of guard pixels on every side (and guard
// bytes at the end of each row) holds a pattern that drawing must never change.
#pragma once

#include "graphics/palette.h"
#include "graphics/pixel.h"

#include <cstring>
#include <random>
#include <vector>

class GuardedSurface {
public:
  static constexpr int32 kMargin = 3;     // guard pixels around the surface
  static constexpr int32 kRowSlack = 5;   // extra guard bytes at the end of each row
  static constexpr uint8 kGuard = 0xa5;

  GuardedSurface(int32 width, int32 height, color_space space,
                 const fk::gfx::Palette* palette = nullptr)
      : fBytes(fk::gfx::bytes_per_pixel(space)),
        fOuterRow((width + 2 * kMargin) * fBytes + kRowSlack),
        fMemory(size_t(fOuterRow) * size_t(height + 2 * kMargin), kGuard) {
    fSurface.bits = fMemory.data() + kMargin * fOuterRow + kMargin * fBytes;
    fSurface.bytes_per_row = fOuterRow;
    fSurface.width = width;
    fSurface.height = height;
    fSurface.space = space;
    fSurface.palette = palette;
    Fill(0);
  }

  const fk::gfx::Surface& surface() const { return fSurface; }

  // Sets every inside byte to value (guards untouched).
  void Fill(uint8 value) {
    for (int32 y = 0; y < fSurface.height; ++y)
      std::memset(fSurface.bits + y * fOuterRow, value, size_t(fSurface.width * fBytes));
  }
  void Randomise(std::mt19937& rng) {
    for (int32 y = 0; y < fSurface.height; ++y)
      for (int32 i = 0; i < fSurface.width * fBytes; ++i)
        fSurface.bits[y * fOuterRow + i] = uint8(rng());
  }

  // True while every byte outside the surface still holds the guard pattern.
  bool GuardsIntact() const {
    for (int32 y = 0; y < fSurface.height + 2 * kMargin; ++y)
      for (int32 i = 0; i < fOuterRow; ++i) {
        const bool inside = y >= kMargin && y < kMargin + fSurface.height &&
                            i >= kMargin * fBytes && i < (kMargin + fSurface.width) * fBytes;
        if (!inside && fMemory[size_t(y) * size_t(fOuterRow) + size_t(i)] != kGuard) return false;
      }
    return true;
  }

  // The raw bytes of the inside, row after row.
  std::vector<uint8> Snapshot() const {
    std::vector<uint8> out;
    for (int32 y = 0; y < fSurface.height; ++y)
      out.insert(out.end(), fSurface.bits + y * fOuterRow,
                 fSurface.bits + y * fOuterRow + fSurface.width * fBytes);
    return out;
  }
  // The raw bytes of one pixel, little-endian in a uint32.
  uint32 Raw(int32 x, int32 y) const {
    uint32 v = 0;
    std::memcpy(&v, fSurface.bits + y * fOuterRow + x * fBytes, size_t(fBytes));
    return v;
  }
  static uint32 RawIn(const std::vector<uint8>& snapshot, int32 width, int32 bytes, int32 x,
                      int32 y) {
    uint32 v = 0;
    std::memcpy(&v, snapshot.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(bytes),
                size_t(bytes));
    return v;
  }

  GuardedSurface(const GuardedSurface&) = delete;
  GuardedSurface& operator=(const GuardedSurface&) = delete;

private:
  int32 fBytes;
  int32 fOuterRow;
  std::vector<uint8> fMemory;
  fk::gfx::Surface fSurface;
};
