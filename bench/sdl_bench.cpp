// SDL2 on its dummy video driver, for comparison with the frameworks: the same 640 x 480
// 32-bit frame, the same client drawing loops (bench_support), headless.
//
//   SDL/window_surface/<drawing>     the client draws into its own frame, then
//                                    SDL_GetWindowSurface + memcpy + SDL_UpdateWindowSurface
//   SDL/streaming_texture/<drawing>  the client draws into its own frame, then
//                                    SDL_UpdateTexture + SDL_RenderCopy + SDL_RenderPresent
//   Reference/contiguous_memcpy      the frame as one memcpy
//   Reference/row_memcpy_1024        the frame row by row into a 1024-wide 32-bit screen
//
// Counters as in framework_bench: fps, us_per_frame, allocs_per_frame,
// syscalls_per_frame, futex_per_frame. Everything runs on the benchmark's thread, which
// is the client's own thread in SDL.

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/bench_support.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStride = kWidth * 4;
constexpr double kSeconds = 0.3;

enum class Drawing { Marker, EveryPixel };

void draw(std::vector<uint8_t>& frame, Drawing drawing, uint32_t n) {
  if (drawing == Drawing::EveryPixel)
    bench::draw_every_pixel(frame.data(), kStride, kWidth, kHeight, 4, n);
  else
    bench::draw_marker(frame.data(), kStride, kWidth, kHeight, 4, n | 0x01000000u);
}

// Runs `one_frame` for the measuring time after a short warm-up, and reports.
template <typename OneFrame>
void measure(benchmark::State& state, OneFrame one_frame) {
  for (int i = 0; i < 20; i++) one_frame(uint32_t(i));
  int64_t frames = 0;
  double seconds = 0;
  bench::Costs start_costs, end_costs;
  for (auto _ : state) {
    start_costs = bench::Costs::take();
    const int64_t start = bench::now_ns();
    int64_t now = start;
    while (now - start < int64_t(kSeconds * 1e9)) {
      one_frame(uint32_t(frames));
      frames++;
      now = bench::now_ns();
    }
    end_costs = bench::Costs::take();
    seconds = double(now - start) / 1e9;
    state.SetIterationTime(seconds);
  }
  const double fps = double(frames) / seconds;
  const bench::CostsPerFrame costs = bench::per_frame(start_costs, end_costs, frames);
  state.counters["frames"] = double(frames);
  state.counters["fps"] = fps;
  state.counters["us_per_frame"] = 1e6 / fps;
  state.counters["allocs_per_frame"] = costs.allocations;
  state.counters["syscalls_per_frame"] = costs.syscalls;
  state.counters["futex_per_frame"] = costs.futex_calls;
  state.counters["kernel_futex_per_frame"] = costs.kernel_futex_calls;
}

struct SdlWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool ok = false;

  explicit SdlWindow(bool with_renderer) {
    window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                              kHeight, 0);
    if (window == nullptr) return;
    if (with_renderer) {
      renderer = SDL_CreateRenderer(window, -1, 0);
      if (renderer == nullptr) return;
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  kWidth, kHeight);
      if (texture == nullptr) return;
    }
    ok = true;
  }
  ~SdlWindow() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }
};

void WindowSurface(benchmark::State& state, Drawing drawing) {
  SdlWindow sdl(false);
  if (!sdl.ok) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<uint8_t> frame(size_t(kStride) * kHeight, 0);
  measure(state, [&](uint32_t n) {
    draw(frame, drawing, n);
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
    if (surface->pitch == kStride) {
      std::memcpy(pixels, frame.data(), frame.size());
    } else {
      bench::copy_rows({frame.data(), kStride, pixels, surface->pitch, kStride, kHeight});
    }
    SDL_UpdateWindowSurface(sdl.window);
  });
}
BENCHMARK_CAPTURE(WindowSurface, marker, Drawing::Marker)
    ->Name("SDL/window_surface/marker")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowSurface, every_pixel, Drawing::EveryPixel)
    ->Name("SDL/window_surface/every_pixel")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void StreamingTexture(benchmark::State& state, Drawing drawing) {
  SdlWindow sdl(true);
  if (!sdl.ok) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<uint8_t> frame(size_t(kStride) * kHeight, 0);
  measure(state, [&](uint32_t n) {
    draw(frame, drawing, n);
    SDL_UpdateTexture(sdl.texture, nullptr, frame.data(), kStride);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
  });
}
BENCHMARK_CAPTURE(StreamingTexture, marker, Drawing::Marker)
    ->Name("SDL/streaming_texture/marker")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StreamingTexture, every_pixel, Drawing::EveryPixel)
    ->Name("SDL/streaming_texture/every_pixel")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void ContiguousMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(size_t(kStride) * kHeight, 0x3C), to(from.size(), 0);
  measure(state, [&](uint32_t) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(ContiguousMemcpy)
    ->Name("Reference/contiguous_memcpy")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void RowMemcpy1024(benchmark::State& state) {
  std::vector<uint8_t> from(size_t(kStride) * kHeight, 0x3C), screen(size_t(1024) * 4 * 768, 0);
  uint8_t* destination = screen.data() + size_t(144) * 4096 + 192 * 4;
  measure(state, [&](uint32_t) {
    bench::copy_rows({from.data(), kStride, destination, 4096, kStride, kHeight});
    benchmark::ClobberMemory();
  });
}
BENCHMARK(RowMemcpy1024)
    ->Name("Reference/row_memcpy_1024")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::start_syscall_counting();
  // The dummy driver: nothing is shown, the run needs no display.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sdl_bench: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  return 0;
}
