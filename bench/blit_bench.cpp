// Costs of the graphics primitives on a 1024 x 768 screen.
//
//   Blit/Rgb32ToRgb32       640 x 480 DrawBitmap without conversion (one memcpy per row)
//   Memcpy/Rgb32Rows        the same bytes copied row by row with memcpy
//   BlitToMemcpyRatio       both, alternately in one loop; counter "ratio" = blit / memcpy
//   Blit/Rgb32ToRgb16       640 x 480 converting to a 16-bit screen
//   Blit/Cmap8ToRgb32       640 x 480 indexed bitmap onto a 32-bit screen
//   Blit/Rgb32Scaled        320 x 240 scaled up to 640 x 480
//   Fill/Rgb32              640 x 480 fill
//   Palette/Rebuild         recomputing the inverse map after SetColors

#include "graphics/blit.h"
#include "graphics/font_engine.h"
#include "graphics/palette.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// The target area spans x 100 to 739 and y 50 to 529, wholly inside the screen. Keep it so when
// changing these sizes: memcpy_once does no clipping and would write outside the buffer.
constexpr int32 kScreenWidth = 1024, kScreenHeight = 768;
constexpr int32 kWidth = 640, kHeight = 480;
constexpr int32 kLeft = 100, kTop = 50;

// The surface holds a raw pointer into the struct's own vector, so a copied Screen would still
// draw into the original's memory. The same goes for Bitmap.
struct Screen {
  std::vector<uint8> memory;
  fk::gfx::Surface surface;
  explicit Screen(color_space space) {
    const int32 bpr = kScreenWidth * fk::gfx::bytes_per_pixel(space);
    // Writing the zeros also touches the whole buffer before timing starts.
    memory.assign(size_t(bpr) * kScreenHeight, 0);
    surface = {memory.data(), bpr, kScreenWidth, kScreenHeight, space, nullptr};
  }
};

struct Bitmap {
  std::vector<uint8> memory;
  fk::gfx::Surface surface;
  Bitmap(color_space space, int32 w, int32 h) {
    const int32 bpr = w * fk::gfx::bytes_per_pixel(space);
    memory.resize(size_t(bpr) * size_t(h));
    // The i / 977 term stops the pattern repeating every 256 bytes. Without it all rows of a
    // 640-pixel 32-bit bitmap would be identical, since 2560 bytes is exactly 10 x 256.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8(i * 7 + i / 977);
    surface = {memory.data(), bpr, w, h, space, nullptr};
  }
};

// Rectangle edges are inclusive, hence each - 1: a 640-wide source runs from 0 to 639.
const clipping_rect kScreenClip{0, 0, kScreenWidth - 1, kScreenHeight - 1};
const clipping_rect kSource{0, 0, kWidth - 1, kHeight - 1};
const clipping_rect kDest{kLeft, kTop, kLeft + kWidth - 1, kTop + kHeight - 1};

// The destination is fixed at 640 x 480, so passing a smaller src is what turns the call into a
// scaled blit.
void blit_once(const Bitmap& b, Screen& s, clipping_rect src = kSource) {
  fk::gfx::blit(b.surface, src, s.surface, kDest, &kScreenClip, 1);
}

void memcpy_once(const Bitmap& b, Screen& s) {
  const int32 row = kWidth * 4;
  // Valid for 32-bit surfaces only, as 4 bytes per pixel is fixed here. With a 4096-byte stride
  // the first pixel lies at 50 x 4096 + 100 x 4 = 205200.
  uint8* dst = s.memory.data() + size_t(kTop) * size_t(s.surface.bytes_per_row) + size_t(kLeft) * 4;
  for (int32 y = 0; y < kHeight; ++y)
    std::memcpy(dst + size_t(y) * size_t(s.surface.bytes_per_row), b.memory.data() + size_t(y) * row,
                size_t(row));
}

// Call it after the timing loop, when the iteration count is final.
void set_bytes(benchmark::State& state, int64 per_iteration) {
  state.SetBytesProcessed(int64(state.iterations()) * per_iteration);
}

void BlitRgb32ToRgb32(benchmark::State& state) {
  Bitmap b(B_RGB32, kWidth, kHeight);
  Screen s(B_RGB32);
  for (auto _ : state) {
    blit_once(b, s);
    benchmark::ClobberMemory();
  }
  // 640 x 480 x 4 = 1228800 bytes per iteration, the same figure as in MemcpyRgb32Rows, so the two
  // rates compare directly.
  set_bytes(state, int64(kWidth) * kHeight * 4);
}
BENCHMARK(BlitRgb32ToRgb32)->Name("Blit/Rgb32ToRgb32");

void MemcpyRgb32Rows(benchmark::State& state) {
  Bitmap b(B_RGB32, kWidth, kHeight);
  Screen s(B_RGB32);
  for (auto _ : state) {
    memcpy_once(b, s);
    benchmark::ClobberMemory();
  }
  set_bytes(state, int64(kWidth) * kHeight * 4);
}
BENCHMARK(MemcpyRgb32Rows)->Name("Memcpy/Rgb32Rows");

// Alternating in one loop keeps both under the same cache and frequency conditions.
void BlitToMemcpyRatio(benchmark::State& state) {
  Bitmap b(B_RGB32, kWidth, kHeight);
  Screen s(B_RGB32);
  using clock = std::chrono::steady_clock;
  clock::duration blit_time{}, memcpy_time{};
  for (auto _ : state) {
    auto t0 = clock::now();
    blit_once(b, s);
    // The barrier comes before the clock is read, so that the compiler cannot treat the copy's
    // writes as unneeded.
    benchmark::ClobberMemory();
    auto t1 = clock::now();
    memcpy_once(b, s);
    benchmark::ClobberMemory();
    auto t2 = clock::now();
    blit_time += t1 - t0;
    memcpy_time += t2 - t1;
  }
  // A ratio of summed times, not a mean of per-iteration ratios: 1.0 means equal cost, and slow
  // iterations weigh more.
  state.counters["ratio"] = double(blit_time.count()) / double(memcpy_time.count());
}
BENCHMARK(BlitToMemcpyRatio);

void BlitConverting(benchmark::State& state, color_space from, color_space to) {
  Bitmap b(from, kWidth, kHeight);
  Screen s(to);
  for (auto _ : state) {
    blit_once(b, s);
    benchmark::ClobberMemory();
  }
  // Counted in pixels because source and destination pixels differ in size, which would make a
  // byte rate ambiguous.
  state.SetItemsProcessed(int64(state.iterations()) * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BlitConverting, Rgb32ToRgb16, B_RGB32, B_RGB16)->Name("Blit/Rgb32ToRgb16");
BENCHMARK_CAPTURE(BlitConverting, Cmap8ToRgb32, B_CMAP8, B_RGB32)->Name("Blit/Cmap8ToRgb32");
BENCHMARK_CAPTURE(BlitConverting, Rgb32ToCmap8, B_RGB32, B_CMAP8)->Name("Blit/Rgb32ToCmap8");
BENCHMARK_CAPTURE(BlitConverting, Rgb16ToRgb32, B_RGB16, B_RGB32)->Name("Blit/Rgb16ToRgb32");

void BlitScaled(benchmark::State& state) {
  Bitmap b(B_RGB32, kWidth / 2, kHeight / 2);
  Screen s(B_RGB32);
  for (auto _ : state) {
    // 320 x 240 onto 640 x 480 doubles each axis, so one source pixel covers four on the screen.
    blit_once(b, s, clipping_rect{0, 0, kWidth / 2 - 1, kHeight / 2 - 1});
    benchmark::ClobberMemory();
  }
  // Destination pixels are counted, which keeps the rate comparable with BlitConverting.
  state.SetItemsProcessed(int64(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BlitScaled)->Name("Blit/Rgb32Scaled");

void FillRgb32(benchmark::State& state) {
  Screen s(B_RGB32);
  for (auto _ : state) {
    fk::gfx::fill_rect(s.surface, kDest, rgb_color{216, 216, 216, 255}, &kScreenClip, 1);
    benchmark::ClobberMemory();
  }
  set_bytes(state, int64(kWidth) * kHeight * 4);
}
BENCHMARK(FillRgb32)->Name("Fill/Rgb32");

void PaletteRebuild(benchmark::State& state) {
  fk::gfx::Palette palette;
  rgb_color c{10, 20, 30, 255};
  for (auto _ : state) {
    // Consecutive calls thus never pass the same colour; red wraps from 255 to 0.
    c.red = uint8(c.red + 1);
    palette.SetColors(7, 1, &c);
  }
}
BENCHMARK(PaletteRebuild)->Name("Palette/Rebuild")->Unit(benchmark::kMillisecond);

void DrawString(benchmark::State& state) {
  Screen s(B_RGB32);
  const escapement_delta none{0, 0};
  for (auto _ : state) {
    fk::gfx::draw_text(s.surface, &kScreenClip, 1, fk::gfx::kPlainFaceToken, 12,
                       "No display output in this framework.", -1, 20, 40,
                       rgb_color{0, 0, 0, 255}, rgb_color{255, 255, 255, 255}, none);
  }
}
// The 36 is the length of the string literal above, so change both together.
BENCHMARK(DrawString)->Name("Text/DrawString36Chars");

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be at global scope.
BENCHMARK_MAIN();
