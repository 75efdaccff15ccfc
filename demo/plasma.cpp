/*
 * Computes each pixel of an animated picture from the sum of four sine waves (by column, row,
 * diagonal and distance from a moving centre), which indexes a 256-colour palette. A draw() call
 * checks the frame, then refreshes three groups of tables: those that follow the size, those that
 * follow the time, and the palette in the frame's pixel format. fill_rows() is then left with
 * additions and lookups. The tables are members that draw() and color_at() both overwrite, so
 * calls on one object must not overlap.
 */
#include "plasma.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// The fill loop copies the first 1 to 4 bytes of a uint32 into the frame, and on a little-endian
// host those are its low-order bytes.
static_assert(std::endian::native == std::endian::little,
              "pixel tables are laid out for a little-endian host");

namespace demo {

namespace {

// Must stay a power of two: phases are reduced with PHASE_MASK, which also gives the right phase
// after an unsigned subtraction has wrapped.
constexpr int32 PHASES = 1024;  // one period of the sine tables
constexpr uint32 PHASE_MASK = PHASES - 1;

// 1024 steps of one period: wave[] from 0 to 255, swing[] from -1024 to 1024.
struct SineTables {
  uint8 wave[PHASES];
  int16 swing[PHASES];
  SineTables() {
    for (int i = 0; i < PHASES; ++i) {
      double s = std::sin(2.0 * M_PI * i / PHASES);
      wave[i] = uint8(std::lround(127.5 + 127.5 * s));
      swing[i] = int16(std::lround(1024.0 * s));
    }
  }
};
const SineTables SINE;

// Ordered 4 x 4 dither thresholds, 0..15.
constexpr uint8 BAYER[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// A channel value c (0..255) reduced to `levels` levels (levels - 1 at most) with the
// dither threshold b (0..15).
inline uint32 dither_channel(uint32 c, uint32 levels, uint32 b) {
  // Scales c to 0..max and adds (2b + 1)/32 of a step before truncating, so neighbouring cells
  // round differently. With 32 levels, c = 128 is 15.56 steps: b up to 6 gives 15, a larger b
  // gives 16. At c = 255 the added part is less than a step, so the result cannot exceed max.
  uint32 max = levels - 1;
  return (c * max * 32 + (2 * b + 1) * 255) / (255 * 32);
}

// A channel value moved by a dither offset of +-amplitude/2, kept in 0..255.
inline uint32 offset_channel(uint32 c, int32 amplitude, uint32 b) {
  // For amplitude 40 the offset runs from -18 (b = 0) to 18 (b = 15).
  int32 v = int32(c) + (int32(2 * b + 1) - 16) * amplitude / 32;
  return uint32(std::clamp(v, 0, 255));
}

inline uint32 swap16(uint32 v) { return ((v & 0xff) << 8) | ((v >> 8) & 0xff); }

// How many bytes one pixel of a space the plasma draws takes, 0 for the others.
int32 bytes_per_pixel(color_space space) {
  // A space added here also needs a case in prepare_pixels(), where an unlisted one yields pixels
  // of 0.
  switch (space) {
    case B_RGB32: case B_RGBA32: case B_RGB32_BIG: case B_RGBA32_BIG: return 4;
    case B_RGB24: case B_RGB24_BIG: return 3;
    case B_RGB16: case B_RGB16_BIG: case B_RGB15: case B_RGBA15: case B_RGB15_BIG:
    case B_RGBA15_BIG: return 2;
    case B_CMAP8: case B_GRAY8: return 1;
    default: return 0;
  }
}

// Dither amplitude for indexed frames: about half a step of a typical 8-bit palette.
constexpr int32 CMAP8_DITHER_AMPLITUDE = 40;

}  // namespace

struct Plasma::Frame {
  // A phase offset that grows with time, unlike fRingShift, which is a bit count.
  int32 ring_shift;
  int32 colour_shift;
  int32 centre_x;
  int32 centre_y;
  std::vector<uint32> dx2;  // (x - centre_x)^2 per column
};

Plasma::Plasma(PaletteIndexer indexer) : fIndexer(std::move(indexer)) {
  // A smooth cycle: deep blue, violet, orange, gold and back; entry 255 leads to entry 0.
  for (int i = 0; i < 256; ++i) {
    // Entry 0 comes out as (1, 0, 233) and entry 128 as (255, 192, 23). The clamp matters for
    // green, which dips slightly below 0 just before the cycle closes.
    double a = 2.0 * M_PI * i / 256.0;
    auto channel = [](double v) { return uint8(std::lround(std::clamp(v, 0.0, 255.0))); };
    fPalette[i].red = channel(128.0 - 127.0 * std::cos(a));
    fPalette[i].green = channel(96.0 - 96.0 * std::cos(2.0 * a) * std::cos(a) + 20.0 * std::sin(a));
    fPalette[i].blue = channel(128.0 + 127.0 * std::cos(a + 0.6));
    fPalette[i].alpha = 255;
  }
}

bool Plasma::supports(color_space space) { return bytes_per_pixel(space) != 0; }

uint8 Plasma::luminance(rgb_color c) {
  // The weights add up to 256 and the 128 rounds, so white stays exactly 255.
  return uint8((77u * c.red + 150u * c.green + 29u * c.blue + 128u) >> 8);
}

void Plasma::prepare_size(int32 width, int32 height) {
  // Both sizes must be positive, since they are divisors below. An unchanged size keeps its
  // tables.
  if (width == fWidth && height == fHeight) return;
  fWidth = width;
  fHeight = height;
  int64 w = width, h = height;
  fColPhase.resize(width);
  for (int64 x = 0; x < w; ++x) fColPhase[x] = uint16((x * 2048 / w) & PHASE_MASK);
  fRowPhase.resize(height);
  for (int64 y = 0; y < h; ++y) fRowPhase[y] = uint16((y * 1536 / h) & PHASE_MASK);
  fDiagPhase.resize(width + height);
  for (int64 i = 0; i < w + h; ++i) fDiagPhase[i] = uint16((i * 2048 / (w + h)) & PHASE_MASK);

  // Ripple phase by squared distance from the centre, in a table of at most 64 Ki
  // entries: the squared distance is shifted right until it fits.
  uint64 max_d2 = uint64(w * w + h * h);
  // For 640 x 480, max_d2 is 640000, which takes a shift of 4 and gives 40001 entries. The moving
  // centre stays inside the picture, so a pixel's squared distance stays below max_d2 and its
  // lookup inside the table.
  fRingShift = 0;
  while ((max_d2 >> fRingShift) >= 65536) ++fRingShift;
  size_t entries = size_t(max_d2 >> fRingShift) + 1;
  fRing.resize(entries);
  double scale = 4096.0 / double(std::min(w, h));  // four ripples across the short side
  for (size_t k = 0; k < entries; ++k)
    fRing[k] = uint16(int64(std::sqrt(double(k << fRingShift)) * scale) & PHASE_MASK);

  fColTerm.resize(width);
  fRowTerm.resize(height);
  fDiagTerm.resize(width + height);
}

void Plasma::prepare_frame(int32 t, Frame& f) {
  uint32 ut = uint32(t);
  for (int32 x = 0; x < fWidth; ++x) fColTerm[x] = SINE.wave[(fColPhase[x] + ut / 3) & PHASE_MASK];
  // Subtracting the time moves this wave down, one period in 5 * 1024 ms; adding it moves the
  // column wave left.
  for (int32 y = 0; y < fHeight; ++y) fRowTerm[y] = SINE.wave[(fRowPhase[y] - ut / 5) & PHASE_MASK];
  for (int32 i = 0; i < fWidth + fHeight; ++i)
    fDiagTerm[i] = SINE.wave[(fDiagPhase[i] + ut / 4) & PHASE_MASK];
  f.ring_shift = int32(ut / 2);
  f.colour_shift = int32(ut / 20);
  // The centre swings three tenths of the size around the middle: x from 128 to 512 for a width of
  // 640. The quarter period added for y puts it at (320, 384) at time 0 in a 640 x 480 picture.
  f.centre_x = fWidth / 2 + int32(int64(fWidth) * 3 / 10 * SINE.swing[(ut / 7) & PHASE_MASK] / 1024);
  f.centre_y =
      fHeight / 2 + int32(int64(fHeight) * 3 / 10 * SINE.swing[(ut / 9 + 256) & PHASE_MASK] / 1024);
  f.dx2.resize(fWidth);
  for (int32 x = 0; x < fWidth; ++x) {
    int64 dx = x - f.centre_x;
    f.dx2[x] = uint32(dx * dx);
  }
}

void Plasma::build_index_table() {
  // The indexer runs 32768 times for the first B_CMAP8 frame and not again for this object.
  if (!fIndexFor15.empty()) return;
  fIndexFor15.resize(32768);
  for (uint32 i = 0; i < 32768; ++i) {
    uint32 r = (i >> 10) & 31, g = (i >> 5) & 31, b = i & 31;
    // Repeating the top bits below spreads 5 bits over the full range: 31 becomes 255, 16 becomes
    // 132.
    rgb_color c = {uint8((r << 3) | (r >> 2)), uint8((g << 3) | (g >> 2)),
                   uint8((b << 3) | (b >> 2)), 255};
    fIndexFor15[i] = fIndexer(c);
  }
}

void Plasma::prepare_pixels(color_space space) {
  if (space == B_CMAP8) build_index_table();
  // Dithering is settled here, once per cell and palette entry, so the inner loop just picks a
  // cell. Formats without dithering get 16 equal rows.
  for (uint32 cell = 0; cell < 16; ++cell) {
    uint32 b = BAYER[cell];
    for (int i = 0; i < 256; ++i) {
      const rgb_color& c = fPalette[i];
      uint32 v = 0;
      switch (space) {
        case B_RGB32: case B_RGBA32:  // B G R A in memory
          v = c.blue | (c.green << 8) | (c.red << 16) | (0xffu << 24);
          break;
        case B_RGB32_BIG: case B_RGBA32_BIG:  // A R G B in memory
          v = 0xffu | (c.red << 8) | (c.green << 16) | (uint32(c.blue) << 24);
          break;
        case B_RGB24:  // B G R
          v = c.blue | (c.green << 8) | (c.red << 16);
          break;
        case B_RGB24_BIG:  // R G B
          v = c.red | (c.green << 8) | (c.blue << 16);
          break;
        case B_RGB16: case B_RGB16_BIG:
          v = (dither_channel(c.red, 32, b) << 11) | (dither_channel(c.green, 64, b) << 5) |
              dither_channel(c.blue, 32, b);
          if (space == B_RGB16_BIG) v = swap16(v);
          break;
        case B_RGB15: case B_RGBA15: case B_RGB15_BIG: case B_RGBA15_BIG:
          v = (dither_channel(c.red, 32, b) << 10) | (dither_channel(c.green, 32, b) << 5) |
              dither_channel(c.blue, 32, b);
          // The alpha bit must go in before the swap, which moves it along with its byte.
          if (space == B_RGBA15 || space == B_RGBA15_BIG) v |= 0x8000;
          if (space == B_RGB15_BIG || space == B_RGBA15_BIG) v = swap16(v);
          break;
        case B_CMAP8: {
          uint32 r = offset_channel(c.red, CMAP8_DITHER_AMPLITUDE, b) >> 3;
          uint32 g = offset_channel(c.green, CMAP8_DITHER_AMPLITUDE, b) >> 3;
          uint32 bl = offset_channel(c.blue, CMAP8_DITHER_AMPLITUDE, b) >> 3;
          v = fIndexFor15[(r << 10) | (g << 5) | bl];
          break;
        }
        case B_GRAY8:
          v = luminance(c);
          break;
        default:
          break;
      }
      fPixels[cell][i] = v;
    }
  }
}

namespace {

// The inner loop, one instance per pixel size so the store is a plain move.
template <int32 BYTES>
void fill_rows(uint8* bits, int32 bytes_per_row, int32 width, int32 height,
               const uint8* col_term, const uint8* row_term, const uint8* diag_term,
               const uint32* dx2, const uint16* ring, int32 ring_shift_bits, int32 centre_y,
               int32 ring_shift, int32 colour_shift, const uint32 (*pixels)[256]) {
  for (int32 y = 0; y < height; ++y) {
    uint8* p = bits + int64(y) * bytes_per_row;
    int64 dy = y - centre_y;
    uint32 dy2 = uint32(dy * dy);
    // Doubled because the sum is halved below: one unit of colour_shift moves the index by one
    // palette entry.
    uint32 row_sum = uint32(row_term[y]) + uint32(colour_shift) * 2;
    const uint32(*cells)[256] = pixels + (y & 3) * 4;
    const uint8* diag = diag_term + y;
    for (int32 x = 0; x < width; ++x) {
      // As ring_shift grows, a given phase is found at a larger distance, so the ripple travels
      // outwards.
      uint32 ripple = SINE.wave[(ring[(dx2[x] + dy2) >> ring_shift_bits] - uint32(ring_shift)) &
                                PHASE_MASK];
      // Four waves of 0..255 sum to 0..1020: twice round the palette.
      uint32 index = ((col_term[x] + diag[x] + ripple + row_sum) >> 1) & 255;
      uint32 v = cells[x & 3][index];
      std::memcpy(p, &v, BYTES);
      p += BYTES;
    }
  }
}

}  // namespace

status_t Plasma::draw(const Framework::Buffer& frame, int32 time_ms) {
  int32 bpp = bytes_per_pixel(frame.space);
  if (bpp == 0 || (frame.space == B_CMAP8 && !fIndexer)) return B_BAD_VALUE;
  if (frame.width <= 0 || frame.height <= 0 || frame.bits == NULL) return B_BAD_VALUE;
  prepare_size(frame.width, frame.height);
  Frame f;
  prepare_frame(time_ms, f);
  prepare_pixels(frame.space);
  auto* bits = static_cast<uint8*>(frame.bits);
  // The pixel size travels in the type of `bytes`, which turns a run-time value into a template
  // argument.
  auto run = [&](auto bytes) {
    fill_rows<decltype(bytes)::value>(bits, frame.bytes_per_row, frame.width, frame.height,
                                      fColTerm.data(), fRowTerm.data(), fDiagTerm.data(),
                                      f.dx2.data(), fRing.data(), fRingShift, f.centre_y,
                                      f.ring_shift, f.colour_shift, fPixels);
  };
  switch (bpp) {
    case 4: run(std::integral_constant<int32, 4>()); break;
    case 3: run(std::integral_constant<int32, 3>()); break;
    case 2: run(std::integral_constant<int32, 2>()); break;
    default: run(std::integral_constant<int32, 1>()); break;
  }
  return B_OK;
}

// Repeats the formula of fill_rows() for one pixel, so a change to either belongs in both. x and y
// must lie inside the picture, as they index the term tables directly.
rgb_color Plasma::color_at(int32 width, int32 height, int32 x, int32 y, int32 time_ms) {
  prepare_size(width, height);
  Frame f;
  prepare_frame(time_ms, f);
  int64 dy = y - f.centre_y;
  uint32 ripple = SINE.wave[(fRing[(f.dx2[x] + uint32(dy * dy)) >> fRingShift] -
                             uint32(f.ring_shift)) & PHASE_MASK];
  uint32 index = ((fColTerm[x] + fRowTerm[y] + fDiagTerm[x + y] + ripple +
                   uint32(f.colour_shift) * 2) >> 1) & 255;
  return fPalette[index];
}

}  // namespace demo
