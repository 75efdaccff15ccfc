/*
 * Converts pixels between formats a row at a time by decoding to a common 32-bit pixel and
 * encoding from it. One constant table pairs each supported format with its decoder and encoder,
 * and convert_row picks the shortest route between two of its entries. The single-pixel functions
 * run the same routines with a count of 1, so their rounding matches that of whole rows. Indexed
 * pixels depend on the RowContext: decoding needs its 256-entry table filled in beforehand, while
 * encoding falls back to the default palette.
 */
#include "pixel.h"

#include <array>

#include "palette.h"
#include "private/convert.h"

namespace fk::gfx {
namespace detail {
namespace {

// Rounding reductions from 8 bits to 5 and 6, and the exact expansions back.
constexpr std::array<uint8, 256> make_reduce(int32 levels) {
  std::array<uint8, 256> t{};
  // Adding 127 before dividing by 255 rounds to the nearest level: with 31 levels, 128 gives (3968
  // + 127) / 255 = 16. Expanding 16 gives 132, which reduces to 16 again, so a decoded pixel
  // encodes back to the same bits.
  for (int32 v = 0; v < 256; ++v) t[v] = uint8((v * levels + 127) / 255);
  return t;
}
constexpr std::array<uint8, 256> kReduce5 = make_reduce(31);
constexpr std::array<uint8, 256> kReduce6 = make_reduce(63);
constexpr uint32 expand5(uint32 v) { return (v << 3) | (v >> 2); }
constexpr uint32 expand6(uint32 v) { return (v << 2) | (v >> 4); }

constexpr uint32 kOpaque = 0xff000000u;

// The 32-bit formats are laid out as 0xAARRGGBB already: decoding and encoding are the
// same copy, with alpha forced opaque where the format has none.

void copy_rgb32(const uint8* src, uint8* out, int32 n, const RowContext&) {
  for (int32 i = 0; i < n; ++i) store32(out + 4 * i, load32(src + 4 * i) | kOpaque);
}

void copy_rgba32(const uint8* src, uint8* out, int32 n, const RowContext&) {
  // memmove keeps the copy correct even if the two rows overlap.
  std::memmove(out, src, size_t(n) * 4);
}

// Decoders: format -> 0xAARRGGBB.

void decode_rgb24(const uint8* src, uint8* out, int32 n, const RowContext&) {
  for (int32 i = 0; i < n; ++i) {
    const uint8* p = src + 3 * i;
    store32(out + 4 * i, uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | kOpaque);
  }
}

// A 16-bit pixel's expansion is the OR of what its high byte and its low byte give on
// their own (the bit replication never mixes the two bytes into one bit), so decoding
// is two lookups in 256-entry tables.
constexpr uint32 argb_of_565(uint32 v) {
  // Green straddles the two bytes: for 0x07e0 the low byte 0xe0 gives 28 and the high byte 0x07
  // gives 227, and 28 | 227 is 255. Alpha stays 0 here; decode_16bit adds it.
  return expand5(v & 0x1f) | expand6((v >> 5) & 0x3f) << 8 | expand5(v >> 11) << 16;
}
constexpr uint32 argb_of_555(uint32 v) {
  // Bit 15 becomes alpha 255 or 0. Where that bit is only padding, the caller forces alpha opaque
  // over it.
  return expand5(v & 0x1f) | expand5((v >> 5) & 0x1f) << 8 | expand5((v >> 10) & 0x1f) << 16 |
         ((v & 0x8000) ? kOpaque : 0);
}
struct ByteTables {
  std::array<uint32, 256> low, high;
};
template <uint32 (*Expand)(uint32)>
constexpr ByteTables make_byte_tables() {
  ByteTables t{};
  for (uint32 b = 0; b < 256; ++b) {
    t.low[b] = Expand(b);
    t.high[b] = Expand(b << 8);
  }
  return t;
}
constexpr ByteTables k565 = make_byte_tables<argb_of_565>();
constexpr ByteTables k555 = make_byte_tables<argb_of_555>();

// force is ORed into each pixel: kOpaque overrides whatever alpha the tables hold, 0 keeps it. The
// low byte of a pixel comes first in memory, hence src[2 * i] indexes the low table.
inline void decode_16bit(const ByteTables& t, uint32 force, const uint8* src, uint8* out,
                         int32 n) {
  for (int32 i = 0; i < n; ++i)
    store32(out + 4 * i, t.low[src[2 * i]] | t.high[src[2 * i + 1]] | force);
}

void decode_rgb16(const uint8* src, uint8* out, int32 n, const RowContext&) {
  decode_16bit(k565, kOpaque, src, out, n);
}

void decode_rgb15(const uint8* src, uint8* out, int32 n, const RowContext&) {
  decode_16bit(k555, kOpaque, src, out, n);
}

void decode_rgba15(const uint8* src, uint8* out, int32 n, const RowContext&) {
  decode_16bit(k555, 0, src, out, n);
}

void decode_cmap8(const uint8* src, uint8* out, int32 n, const RowContext& ctx) {
  // There is no fallback here: the caller must have set cmap_argb, normally with build_cmap_table.
  const uint32* table = ctx.cmap_argb;
  for (int32 i = 0; i < n; ++i) store32(out + 4 * i, table[src[i]]);
}

void decode_gray8(const uint8* src, uint8* out, int32 n, const RowContext&) {
  // The multiplication copies the grey into blue, green and red: 0x80 becomes 0x808080.
  for (int32 i = 0; i < n; ++i) store32(out + 4 * i, uint32(src[i]) * 0x010101u | kOpaque);
}

// Encoders: 0xAARRGGBB -> format.

void encode_rgb24(const uint8* in, uint8* dst, int32 n, const RowContext&) {
  for (int32 i = 0; i < n; ++i) {
    dst[3 * i] = in[4 * i];
    dst[3 * i + 1] = in[4 * i + 1];
    dst[3 * i + 2] = in[4 * i + 2];
  }
}

void encode_rgb16(const uint8* in, uint8* dst, int32 n, const RowContext&) {
  for (int32 i = 0; i < n; ++i) {
    const uint8* p = in + 4 * i;
    store16(dst + 2 * i,
            uint16(kReduce5[p[2]] << 11 | kReduce6[p[1]] << 5 | kReduce5[p[0]]));
  }
}

void encode_rgb15(const uint8* in, uint8* dst, int32 n, const RowContext&) {
  for (int32 i = 0; i < n; ++i) {
    const uint8* p = in + 4 * i;
    // The unused top bit is written as 1, so the same bits read as B_RGBA15 are opaque.
    store16(dst + 2 * i,
            uint16(0x8000 | kReduce5[p[2]] << 10 | kReduce5[p[1]] << 5 | kReduce5[p[0]]));
  }
}

void encode_rgba15(const uint8* in, uint8* dst, int32 n, const RowContext&) {
  for (int32 i = 0; i < n; ++i) {
    const uint8* p = in + 4 * i;
    uint32 a = p[3] >= 128 ? 0x8000 : 0;
    store16(dst + 2 * i, uint16(a | kReduce5[p[2]] << 10 | kReduce5[p[1]] << 5 | kReduce5[p[0]]));
  }
}

void encode_cmap8(const uint8* in, uint8* dst, int32 n, const RowContext& ctx) {
  const Palette& palette = ctx.palette ? *ctx.palette : default_palette();
  for (int32 i = 0; i < n; ++i) {
    const uint8* p = in + 4 * i;
    // Alpha plays no part in the match, so a fully transparent pixel still gets the index nearest
    // its colour.
    dst[i] = palette.IndexFor(rgb_color{p[2], p[1], p[0], 255});
  }
}

void encode_gray8(const uint8* in, uint8* dst, int32 n, const RowContext&) {
  for (int32 i = 0; i < n; ++i) {
    const uint8* p = in + 4 * i;
    // The weights add up to 256, so equal components come back unchanged: white gives (255 * 256 +
    // 128) >> 8 = 255. The 128 rounds to nearest.
    dst[i] = uint8((77 * uint32(p[2]) + 150 * uint32(p[1]) + 29 * uint32(p[0]) + 128) >> 8);
  }
}

constexpr Format kFormats[] = {
    {B_RGB32, 4, false, copy_rgb32, copy_rgb32},
    {B_RGBA32, 4, true, copy_rgba32, copy_rgba32},
    {B_RGB24, 3, false, decode_rgb24, encode_rgb24},
    {B_RGB16, 2, false, decode_rgb16, encode_rgb16},
    {B_RGB15, 2, false, decode_rgb15, encode_rgb15},
    {B_RGBA15, 2, true, decode_rgba15, encode_rgba15},
    {B_CMAP8, 1, false, decode_cmap8, encode_cmap8},
    {B_GRAY8, 1, false, decode_gray8, encode_gray8},
};

}  // namespace

const Format* format_for(color_space space) {
  for (const Format& f : kFormats)
    if (f.space == space) return &f;
  return nullptr;
}

void build_cmap_table(const Palette* palette, uint32 table[256]) {
  const Palette& p = palette ? *palette : default_palette();
  // The palette's own alpha is replaced, so all 256 indices, the transparent one included, decode
  // as opaque.
  for (int32 i = 0; i < 256; ++i) table[i] = (argb_of(p.ColorAt(uint8(i))) & 0x00ffffffu) | kOpaque;
}

void convert_row(const Format& from, const uint8* src, const Format& to, uint8* dst,
                 int32 count, const RowContext& ctx) {
  // The source already is the intermediate format, or its padding byte is ignored.
  if (from.space == B_RGBA32 || (from.space == B_RGB32 && !to.has_alpha)) {
    to.encode(src, dst, count, ctx);
    return;
  }
  // The destination is the intermediate format, or a source without alpha decodes to
  // exactly what B_RGB32 holds.
  if (to.space == B_RGBA32 || (to.space == B_RGB32 && !from.has_alpha)) {
    from.decode(src, dst, count, ctx);
    return;
  }
  // The general route works through a small stack buffer, so a row of any length needs no
  // allocation: 600 pixels go as 256, 256 and 88. A count of 0 or less does nothing.
  constexpr int32 kChunk = 256;
  alignas(16) uint8 argb[kChunk * 4];
  for (int32 done = 0; done < count; done += kChunk) {
    int32 n = count - done < kChunk ? count - done : kChunk;
    from.decode(src + size_t(done) * from.bytes, argb, n, ctx);
    to.encode(argb, dst + size_t(done) * to.bytes, n, ctx);
  }
}

}  // namespace detail

int32 bits_per_pixel(color_space space) {
  const detail::Format* f = detail::format_for(space);
  return f ? f->bytes * 8 : 0;
}

int32 bytes_per_pixel(color_space space) {
  const detail::Format* f = detail::format_for(space);
  return f ? f->bytes : 0;
}

bool is_supported_surface_space(color_space space) { return detail::format_for(space) != nullptr; }

bool is_valid_surface(const Surface& s) {
  const detail::Format* f = detail::format_for(s.space);
  // The product is taken in 64 bits because width times pixel size can exceed int32. An empty
  // surface still needs non-null bits, and a negative row stride is refused.
  return f && s.bits && s.width >= 0 && s.height >= 0 && s.bytes_per_row >= 0 &&
         int64(s.width) * f->bytes <= s.bytes_per_row;
}

uint32 pack_color(color_space space, rgb_color color, const Palette* palette) {
  const detail::Format* f = detail::format_for(space);
  if (!f) return 0;
  detail::RowContext ctx;
  ctx.palette = palette;
  uint8 argb[4];
  detail::store32(argb, detail::argb_of(color));
  uint8 out[4] = {0, 0, 0, 0};
  f->encode(argb, out, 1, ctx);
  // Four-byte formats are handled apart because shifting a 32-bit value by 32 is undefined; two
  // bytes give the mask 0xffff.
  return detail::load32(out) & (f->bytes == 4 ? 0xffffffffu : (1u << (8 * f->bytes)) - 1);
}

rgb_color unpack_color(color_space space, uint32 value, const Palette* palette) {
  const detail::Format* f = detail::format_for(space);
  if (!f) return rgb_color{0, 0, 0, 0};
  uint8 in[4];
  detail::store32(in, value);
  detail::RowContext ctx;
  uint32 table[256];
  // Only the B_CMAP8 decoder reads the table, so other spaces skip building it. The table is local
  // and must outlive the decode call below.
  if (space == B_CMAP8) {
    detail::build_cmap_table(palette, table);
    ctx.cmap_argb = table;
  }
  uint8 argb[4];
  f->decode(in, argb, 1, ctx);
  return detail::color_of(detail::load32(argb));
}

rgb_color read_pixel(const Surface& s, int32 x, int32 y) {
  if (!is_valid_surface(s) || x < 0 || y < 0 || x >= s.width || y >= s.height)
    return rgb_color{0, 0, 0, 0};
  const detail::Format* f = detail::format_for(s.space);
  // Widening y and x to 64 bits keeps the offset from overflowing on large surfaces.
  const uint8* p = s.bits + int64(y) * s.bytes_per_row + int64(x) * f->bytes;
  uint8 raw[4] = {0, 0, 0, 0};
  // Copying just the pixel's own bytes avoids reading past the end of the memory at the last
  // pixel; the zeroed rest fills the upper bits.
  std::memcpy(raw, p, size_t(f->bytes));
  return unpack_color(s.space, detail::load32(raw), s.palette);
}

void write_pixel(const Surface& s, int32 x, int32 y, rgb_color color) {
  if (!is_valid_surface(s) || x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  const detail::Format* f = detail::format_for(s.space);
  uint8* p = s.bits + int64(y) * s.bytes_per_row + int64(x) * f->bytes;
  uint8 raw[4];
  detail::store32(raw, pack_color(s.space, color, s.palette));
  // Only the pixel's own bytes are stored, so a 1- to 3-byte pixel leaves its right-hand neighbour
  // untouched.
  std::memcpy(p, raw, size_t(f->bytes));
}

}  // namespace fk::gfx
