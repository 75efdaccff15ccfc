// The demo's picture: an animated plasma with a travelling ripple, computed with
// integer arithmetic from a few tables, in every pixel format a framework can hand out.
#pragma once

#include <Framework.h>
#include <GraphicsDefs.h>

#include <functional>
#include <vector>

namespace demo {

// The index of the screen palette's colour nearest to a colour (for B_CMAP8 frames);
// a client gets it from BScreen::IndexForColor.
using PaletteIndexer = std::function<uint8(rgb_color)>;

class Plasma {
public:
  explicit Plasma(PaletteIndexer indexer = {});

  // Whether draw() can fill frames of this colour space.
  static bool supports(color_space space);

  // Draws the picture at animation time `time_ms` into the frame: `height` rows of
  // `width` pixels, nothing outside them. Returns B_BAD_VALUE, writing nothing, for a
  // space it cannot draw (or B_CMAP8 without an indexer).
  status_t draw(const Framework::Buffer& frame, int32 time_ms);

  // The colour of pixel (x, y) of a width x height picture at `time_ms`, before it is
  // reduced to a frame's format. 15 and 16-bit frames dither it (at most one step of
  // their channel depth away), B_CMAP8 frames dither it and take the palette's nearest
  // colour, B_GRAY8 frames hold its luminance: luminance(colour).
  rgb_color color_at(int32 width, int32 height, int32 x, int32 y, int32 time_ms);

  static uint8 luminance(rgb_color c);

private:
  struct Frame;  // the per-frame terms
  void prepare_size(int32 width, int32 height);
  void prepare_frame(int32 time_ms, Frame& f);
  void prepare_pixels(color_space space);
  void build_index_table();

  PaletteIndexer fIndexer;
  std::vector<uint8> fIndexFor15;  // 15-bit rgb -> palette index, built on first use
  rgb_color fPalette[256];

  int32 fWidth = 0;
  int32 fHeight = 0;
  std::vector<uint16> fRing;       // ripple phase by squared distance >> fRingShift
  int32 fRingShift = 0;
  std::vector<uint16> fColPhase;   // per column
  std::vector<uint16> fRowPhase;   // per row
  std::vector<uint16> fDiagPhase;  // per x + y

  // Per frame: the terms of each column, row and diagonal, and the 256 palette
  // entries in the frame's pixel representation for each of the 16 dither cells.
  std::vector<uint8> fColTerm, fRowTerm, fDiagTerm;
  uint32 fPixels[16][256];
};

}  // namespace demo
