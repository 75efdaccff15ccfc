/*
 * Copies, scales, converts and fills rectangles of pixels in memory. blit filters out unusable
 * arguments, sets the source pixels aside when both surfaces share memory, and passes on to
 * blit_checked, which describes each axis by an AxisMap, cuts both axes down to coordinates that
 * exist on either side, and then works clip by clip and row by row. The fills and convert_to_rgba
 * do not scale, so they clamp with Range alone. Rectangle edges are widened to 64 bits before they
 * are subtracted, and no state is kept between calls.
 */
#include "blit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "palette.h"
#include "private/convert.h"

namespace fk::gfx {

// Both edges are inclusive: left 3 and right 5 give 5 - 3 + 1 = 3. The widening comes first
// because a rectangle over the full int32 range is 2^32 wide.
int64 rect_width(clipping_rect r) { return r.right < r.left ? 0 : int64(r.right) - r.left + 1; }
int64 rect_height(clipping_rect r) { return r.bottom < r.top ? 0 : int64(r.bottom) - r.top + 1; }

namespace {

using detail::Format;
using detail::RowContext;
using int128 = __int128;

// An inclusive range of 64-bit coordinates; empty when last < first.
struct Range {
  int64 first;
  int64 last;
  bool empty() const { return last < first; }
  // Intersection. Disjoint ranges come out inverted, {0, 4} & {7, 9} being {7, 4}, and an empty
  // range stays empty however many more are applied, so a chain needs only one empty() test at its
  // end.
  Range operator&(Range o) const { return Range{std::max(first, o.first), std::min(last, o.last)}; }
};

// One axis of a (possibly scaled) mapping: destination coordinate d in
// [dst_first, dst_first + dst_size) shows source coordinate
// src_first + floor((d - dst_first) * src_size / dst_size).
struct AxisMap {
  int64 dst_first;
  int64 dst_size;
  int64 src_first;
  int64 src_size;

  // d must not lie before dst_first: k is then at least 0 and the truncating division equals
  // floor. With src_size 2 and dst_size 4, k = 0, 1, 2, 3 gives offsets 0, 0, 1, 1.
  int64 SourceOf(int64 d) const {
    const int64 k = d - dst_first;
    if (src_size == dst_size) return src_first + k;
    // 64-bit arithmetic when both factors are below 2^31 (the usual case), 128-bit
    // otherwise.
    if (k < (int64(1) << 31) && src_size < (int64(1) << 31)) return src_first + k * src_size / dst_size;
    // Both factors can come close to 2^32 here, and such a product does not fit in int64.
    return src_first + int64(int128(k) * src_size / dst_size);
  }

  // The destination coordinates whose source lies in [0, extent).
  Range DestinationsInside(int64 extent) const {
    // k = d - dst_first; floor(k * ss / ds) must lie in [lo, hi].
    int128 lo = -int128(src_first);
    int128 hi = int128(extent) - 1 - src_first;
    // A negative hi means src_first is already past the last valid coordinate, and a growing k
    // only moves further away.
    if (hi < 0 || extent <= 0) return Range{0, -1};
    // Inverts the floor: the value reaches lo at k = ceil(lo * dst_size / src_size) and stays at
    // or below hi until just before (hi + 1) * dst_size / src_size. For src_first -1, src_size 2,
    // dst_size 4 and extent 1, lo and hi are both 1, kmin = 5 / 2 = 2 and kmax = 7 / 2 = 3, the
    // two places that show source 0. src_size must not be 0.
    int128 kmin = lo <= 0 ? 0 : (lo * dst_size + src_size - 1) / src_size;
    int128 kmax = ((hi + 1) * dst_size - 1) / src_size;
    kmax = std::min<int128>(kmax, dst_size - 1);
    // Shrinking can step over the whole surface: src_first -1, src_size 10, dst_size 2 and extent
    // 3 sample only -1 and 4, and give kmin 1 but kmax 0.
    if (kmax < kmin) return Range{0, -1};
    return Range{int64(dst_first + kmin), int64(dst_first + kmax)};
  }
};

// A null palette stands for the default one, so null and an explicit default compare equal.
bool same_palette(const Palette* a, const Palette* b) {
  const Palette& pa = a ? *a : default_palette();
  const Palette& pb = b ? *b : default_palette();
  return &pa == &pb || pa == pb;
}

// Copies count pixels of size bytes from src at the source x offsets in xmap.
void gather(const uint8* row, const int32* xmap, int32 count, int32 bytes, uint8* out) {
  // The offsets in xmap are absolute source columns, so row must point at column 0. memcpy keeps
  // the wider pixels free of alignment demands.
  switch (bytes) {
    case 1:
      for (int32 i = 0; i < count; ++i) out[i] = row[xmap[i]];
      break;
    case 2:
      for (int32 i = 0; i < count; ++i) std::memcpy(out + 2 * i, row + 2 * int64(xmap[i]), 2);
      break;
    case 3:
      for (int32 i = 0; i < count; ++i) std::memcpy(out + 3 * i, row + 3 * int64(xmap[i]), 3);
      break;
    default:
      for (int32 i = 0; i < count; ++i) std::memcpy(out + 4 * i, row + 4 * int64(xmap[i]), 4);
      break;
  }
}

// Byte range of memory a surface's rows [top, bottom] touch.
struct Bytes {
  uintptr_t begin;
  uintptr_t end;
};
// Runs from column 0 of top to the last pixel of bottom, leaving out the padding after it. Columns
// are not considered, so areas side by side in the same rows count as overlapping.
Bytes rows_of(const Surface& s, int64 top, int64 bottom) {
  uintptr_t base = reinterpret_cast<uintptr_t>(s.bits);
  return Bytes{base + uintptr_t(top * s.bytes_per_row),
               base + uintptr_t(bottom * s.bytes_per_row + int64(s.width) * bytes_per_pixel(s.space))};
}

// Relies on the checks in blit: valid surfaces, rectangles that are not empty, a clip list that is
// not null, and source memory separate from dst.
void blit_checked(const Surface& src, clipping_rect src_rect, const Surface& dst,
                  clipping_rect dst_rect, const clipping_rect* clips, int32 clip_count) {
  const Format& from = *detail::format_for(src.space);
  const Format& to = *detail::format_for(dst.space);
  const AxisMap mx{dst_rect.left, rect_width(dst_rect), src_rect.left, rect_width(src_rect)};
  const AxisMap my{dst_rect.top, rect_height(dst_rect), src_rect.top, rect_height(src_rect)};
  // Columns that have a source pixel, exist on dst and belong to dst_rect. The loops below take
  // their coordinates from xs and ys, which is why they do no bounds checks of their own.
  const Range xs = mx.DestinationsInside(src.width) & Range{0, int64(dst.width) - 1} &
                   Range{dst_rect.left, dst_rect.right};
  const Range ys = my.DestinationsInside(src.height) & Range{0, int64(dst.height) - 1} &
                   Range{dst_rect.top, dst_rect.bottom};
  if (xs.empty() || ys.empty()) return;

  // Only the width counts here. Vertical scaling needs no buffer, because each destination row
  // looks up its own source row.
  const bool scaled = mx.dst_size != mx.src_size;
  // Raw palette indices may be copied only when both palettes agree; otherwise the same index
  // would show another colour.
  const bool same = from.space == to.space &&
                    (from.space != B_CMAP8 || same_palette(src.palette, dst.palette));
  uint32 cmap[256];
  RowContext ctx;
  if (from.space == B_CMAP8 && !same) {
    detail::build_cmap_table(src.palette, cmap);
    ctx.cmap_argb = cmap;
  }
  ctx.palette = dst.palette;

  // Buffers for the scaled path: the source x of each destination x, and one gathered row.
  std::unique_ptr<int32[]> xmap;
  std::unique_ptr<uint8[]> gathered;
  if (scaled) {
    int64 n = xs.last - xs.first + 1;
    xmap.reset(new (std::nothrow) int32[size_t(n)]);
    gathered.reset(new (std::nothrow) uint8[size_t(n) * size_t(from.bytes)]);
    // The nothrow allocations report failure as null, and the blit then draws nothing.
    if (!xmap || !gathered) return;
    // Entry i belongs to destination column xs.first + i, so a clip enters the table at cx.first -
    // xs.first. Building it once saves a division per pixel in each row.
    for (int64 i = 0; i < n; ++i) xmap[size_t(i)] = int32(mx.SourceOf(xs.first + i));
  }

  for (int32 c = 0; c < clip_count; ++c) {
    const clipping_rect& clip = clips[c];
    const Range cx = xs & Range{clip.left, clip.right};
    const Range cy = ys & Range{clip.top, clip.bottom};
    if (cx.empty() || cy.empty()) continue;
    const int32 count = int32(cx.last - cx.first + 1);
    // The heights are compared as well because scaled covers only the width. With both equal, the
    // source advances one row per destination row and the pointers can simply step.
    if (same && !scaled && my.src_size == my.dst_size) {
      // The plain copy: one memcpy per row.
      const uint8* src_px = src.bits + my.SourceOf(cy.first) * int64(src.bytes_per_row) +
                            mx.SourceOf(cx.first) * from.bytes;
      uint8* dst_px = dst.bits + cy.first * int64(dst.bytes_per_row) + cx.first * to.bytes;
      const size_t row_bytes = size_t(count) * size_t(to.bytes);
      for (int64 y = cy.first; y <= cy.last; ++y) {
        std::memcpy(dst_px, src_px, row_bytes);
        src_px += src.bytes_per_row;
        dst_px += dst.bytes_per_row;
      }
      continue;
    }
    for (int64 y = cy.first; y <= cy.last; ++y) {
      const uint8* src_row = src.bits + my.SourceOf(y) * int64(src.bytes_per_row);
      uint8* dst_px = dst.bits + y * int64(dst.bytes_per_row) + cx.first * to.bytes;
      const uint8* src_px;
      if (scaled) {
        gather(src_row, xmap.get() + (cx.first - xs.first), count, from.bytes, gathered.get());
        src_px = gathered.get();
      } else {
        src_px = src_row + mx.SourceOf(cx.first) * from.bytes;
      }
      if (same)
        std::memcpy(dst_px, src_px, size_t(count) * size_t(to.bytes));
      else
        detail::convert_row(from, src_px, to, dst_px, count, ctx);
    }
  }
}

}  // namespace

void blit(const Surface& src, clipping_rect src_rect, const Surface& dst,
          clipping_rect dst_rect, const clipping_rect* clips, int32 clip_count) {
  if (!clips || clip_count <= 0 || !is_valid_surface(src) || !is_valid_surface(dst)) return;
  if (rect_width(src_rect) == 0 || rect_height(src_rect) == 0 || rect_width(dst_rect) == 0 ||
      rect_height(dst_rect) == 0)
    return;

  // The part of the source that can be read at all.
  const Range sx = Range{src_rect.left, src_rect.right} & Range{0, int64(src.width) - 1};
  const Range sy = Range{src_rect.top, src_rect.bottom} & Range{0, int64(src.height) - 1};
  if (sx.empty() || sy.empty() || dst.width == 0 || dst.height == 0) return;

  // When source and destination share memory (a move on the screen), copy the source
  // part aside first so no pixel is overwritten before it is read.
  const Bytes read = rows_of(src, sy.first, sy.last);
  const Bytes written = rows_of(dst, 0, int64(dst.height) - 1);
  // Half-open ranges overlap when each begins before the other ends. written spans all of dst, not
  // just dst_rect, so a blit within one surface takes this path even if the rectangles are apart.
  if (read.begin < written.end && written.begin < read.end) {
    const int32 bytes = bytes_per_pixel(src.space);
    const int64 w = sx.last - sx.first + 1;
    const int64 h = sy.last - sy.first + 1;
    std::unique_ptr<uint8[]> copy(new (std::nothrow) uint8[size_t(w * h * bytes)]);
    if (!copy) return;
    for (int64 y = 0; y < h; ++y)
      std::memcpy(copy.get() + y * w * bytes,
                  src.bits + (sy.first + y) * src.bytes_per_row + sx.first * bytes, size_t(w * bytes));
    // aside only points into copy, which must live until blit_checked returns. Its rows are packed
    // without padding, hence w * bytes per row.
    Surface aside{copy.get(), int32(w * bytes), int32(w), int32(h), src.space, src.palette};
    // Shifting by the clamped origin keeps the size, so the mapping is unchanged, and
    // cannot overflow: the origin is 0 or the rectangle's own edge.
    clipping_rect moved{int32(src_rect.left - sx.first), int32(src_rect.top - sy.first),
                        int32(src_rect.right - sx.first), int32(src_rect.bottom - sy.first)};
    // moved may still reach outside aside: a left edge of -10 stays -10, while one of 50 becomes
    // 0. blit_checked cuts off the excess as it does for an uncopied source.
    blit_checked(aside, moved, dst, dst_rect, clips, clip_count);
    return;
  }
  blit_checked(src, src_rect, dst, dst_rect, clips, clip_count);
}

void blit(const Surface& src, clipping_rect src_rect, const Surface& dst,
          clipping_rect dst_rect) {
  const clipping_rect whole{0, 0, dst.width - 1, dst.height - 1};
  blit(src, src_rect, dst, dst_rect, &whole, 1);
}

void fill_rect(const Surface& dst, clipping_rect rect, rgb_color color,
               const clipping_rect* clips, int32 clip_count) {
  if (!clips || clip_count <= 0 || !is_valid_surface(dst)) return;
  const Format& f = *detail::format_for(dst.space);
  uint8 pixel[4];
  detail::store32(pixel, pack_color(dst.space, color, dst.palette));
  const Range xs = Range{rect.left, rect.right} & Range{0, int64(dst.width) - 1};
  const Range ys = Range{rect.top, rect.bottom} & Range{0, int64(dst.height) - 1};
  if (xs.empty() || ys.empty()) return;
  for (int32 c = 0; c < clip_count; ++c) {
    const Range cx = xs & Range{clips[c].left, clips[c].right};
    const Range cy = ys & Range{clips[c].top, clips[c].bottom};
    if (cx.empty() || cy.empty()) continue;
    const size_t count = size_t(cx.last - cx.first + 1);
    const size_t row_bytes = count * size_t(f.bytes);
    uint8* first = dst.bits + cy.first * int64(dst.bytes_per_row) + cx.first * f.bytes;
    // memset can repeat a one-byte pixel directly; wider pixels need the template row below.
    if (f.bytes == 1) {
      for (int64 y = cy.first; y <= cy.last; ++y)
        std::memset(first + (y - cy.first) * dst.bytes_per_row, pixel[0], count);
      continue;
    }
    // Only the first row is built pixel by pixel. It then serves as the source for the rows under
    // it, one memcpy each.
    for (size_t i = 0; i < count; ++i) std::memcpy(first + i * f.bytes, pixel, size_t(f.bytes));
    for (int64 y = cy.first + 1; y <= cy.last; ++y)
      std::memcpy(first + (y - cy.first) * dst.bytes_per_row, first, row_bytes);
  }
}

void fill_rect(const Surface& dst, clipping_rect rect, rgb_color color) {
  const clipping_rect whole{0, 0, dst.width - 1, dst.height - 1};
  fill_rect(dst, rect, color, &whole, 1);
}

void convert_to_rgba(const Surface& src, clipping_rect rect, uint8* out) {
  const int64 w = rect_width(rect);
  const int64 h = rect_height(rect);
  if (!out || w == 0 || h == 0) return;
  const size_t out_row = size_t(w) * 4;
  // Clearing first supplies the zeros for the parts outside the surface, and the whole result when
  // src is invalid or rect misses it.
  std::memset(out, 0, out_row * size_t(h));
  if (!is_valid_surface(src)) return;
  const Format& from = *detail::format_for(src.space);
  const Format& to = *detail::format_for(B_RGBA32);
  uint32 cmap[256];
  RowContext ctx;
  detail::build_cmap_table(src.palette, cmap);
  ctx.cmap_argb = cmap;
  const Range xs = Range{rect.left, rect.right} & Range{0, int64(src.width) - 1};
  const Range ys = Range{rect.top, rect.bottom} & Range{0, int64(src.height) - 1};
  if (xs.empty() || ys.empty()) return;
  const int32 count = int32(xs.last - xs.first + 1);
  for (int64 y = ys.first; y <= ys.last; ++y) {
    // The output position counts from rect's own corner, not the clamped one: with rect.left -2
    // the first real pixel is column 0, stored 8 bytes into the row.
    uint8* o = out + size_t(y - rect.top) * out_row + size_t(xs.first - rect.left) * 4;
    detail::convert_row(from, src.bits + y * src.bytes_per_row + xs.first * from.bytes, to, o,
                        count, ctx);
    // B_RGBA32 lies in memory as B, G, R, A, so exchanging bytes 0 and 2 gives R, G, B, A.
    for (int32 i = 0; i < count; ++i) std::swap(o[4 * i], o[4 * i + 2]);
  }
}

}  // namespace fk::gfx
