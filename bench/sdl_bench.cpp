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
// syscalls_per_frame, futex_per_frame, cpu_us_per_frame. (framework_bench also times the
// SDL paths next to the frameworks they are compared with, in the same process.)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/bench_support.h"
#include "support/sdl_paths.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStride = kWidth * 4;
constexpr double kSeconds = 0.3;

void report(benchmark::State& state, int64_t frames, double seconds, const bench::Costs& start,
            const bench::Costs& end) {
  const double fps = seconds > 0 ? double(frames) / seconds : 0;
  const bench::CostsPerFrame costs = bench::per_frame(start, end, frames);
  state.counters["frames"] = double(frames);
  state.counters["fps"] = fps;
  state.counters["us_per_frame"] = fps > 0 ? 1e6 / fps : 0;
  state.counters["allocs_per_frame"] = costs.allocations;
  state.counters["syscalls_per_frame"] = costs.syscalls;
  state.counters["futex_per_frame"] = costs.futex_calls;
  state.counters["kernel_futex_per_frame"] = costs.kernel_futex_calls;
  state.counters["cpu_us_per_frame"] = costs.cpu_us;
}

void Sdl(benchmark::State& state, bench::SdlPath path, bench::Drawing::Kind drawing) {
  bench::SdlPaths sdl(kWidth, kHeight);
  if (!sdl.ok()) {
    state.SkipWithError(sdl.error().c_str());
    return;
  }
  bench::SdlRun run;
  for (auto _ : state) {
    run = sdl.run(path, {drawing, 0}, kSeconds);
    state.SetIterationTime(run.seconds > 0 ? run.seconds : 1e-6);
  }
  report(state, run.frames, run.seconds, run.start, run.end);
}

using bench::Drawing;
using bench::SdlPath;
BENCHMARK_CAPTURE(Sdl, surface_marker, SdlPath::WindowSurface, Drawing::Marker)
    ->Name("SDL/window_surface/marker")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sdl, surface_every_pixel, SdlPath::WindowSurface, Drawing::EveryPixel)
    ->Name("SDL/window_surface/every_pixel")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sdl, texture_marker, SdlPath::StreamingTexture, Drawing::Marker)
    ->Name("SDL/streaming_texture/marker")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sdl, texture_every_pixel, SdlPath::StreamingTexture, Drawing::EveryPixel)
    ->Name("SDL/streaming_texture/every_pixel")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Copies for the measuring time, back to back.
template <typename Copy>
void measure_copies(benchmark::State& state, Copy copy) {
  for (int i = 0; i < 20; i++) copy();
  int64_t frames = 0;
  double seconds = 0;
  bench::Costs start_costs, end_costs;
  for (auto _ : state) {
    start_costs = bench::Costs::take();
    const int64_t start = bench::now_ns();
    int64_t now = start;
    while (now - start < int64_t(kSeconds * 1e9)) {
      copy();
      frames++;
      now = bench::now_ns();
    }
    end_costs = bench::Costs::take();
    seconds = double(now - start) / 1e9;
    state.SetIterationTime(seconds);
  }
  report(state, frames, seconds, start_costs, end_costs);
}

void ContiguousMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(size_t(kStride) * kHeight, 0x3C), to(from.size(), 0);
  measure_copies(state, [&] {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(ContiguousMemcpy)
    ->Name("Reference/contiguous_memcpy")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void RowMemcpy1024(benchmark::State& state) {
  std::vector<uint8_t> from(size_t(kStride) * kHeight, 0x3C), screen(size_t(1024) * 4 * 768, 0);
  uint8_t* destination = screen.data() + size_t(144) * 4096 + 192 * 4;
  measure_copies(state, [&] {
    bench::copy_rows({from.data(), kStride, destination, 4096, kStride, kHeight});
    benchmark::ClobberMemory();
  });
}
BENCHMARK(RowMemcpy1024)
    ->Name("Reference/row_memcpy_1024")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::start_syscall_counting();
  benchmark::Initialize(&argc, argv);
  std::string error;
  if (!bench::start_sdl(&error)) {
    std::fprintf(stderr, "sdl_bench: SDL cannot start: %s\n", error.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::stop_sdl();
  return 0;
}
