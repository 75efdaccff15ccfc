// Drawing into the screen's memory, against the plain copy it must come close to.
//
//   DrawBitmap/RGB32       BView::DrawBitmap of a 640 x 480 B_RGB32 bitmap onto the
//                          32-bit screen, the window wholly visible (one clip rectangle)
//   DrawBitmap/RGB32/Clip  the same with a window over it (several clip rectangles)
//   DrawBitmap/RGB16       the same bitmap converted onto a 16-bit screen
//   RowMemcpy              the same bytes copied row by row with memcpy, same strides
//   DrawOverMemcpy         the two interleaved, one of each per iteration
//
// At the end the run prints DrawBitmap/RGB32 over RowMemcpy (the interleaved medians are
// the figure that counts); it must stay within 1.3.

#include <Bitmap.h>
#include <DisplayControl.h>
#include <View.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32 kWidth = 640;
constexpr int32 kHeight = 480;
constexpr int32 kLeft = 100;
constexpr int32 kTop = 100;
double g_interleaved_ratio = 0;

BBitmap* make_bitmap() {
  BBitmap* bitmap = new BBitmap(BRect(0, 0, kWidth - 1, kHeight - 1), B_RGB32);
  uint8* bits = static_cast<uint8*>(bitmap->Bits());
  for (int32 i = 0; i < bitmap->BitsLength(); ++i) bits[i] = uint8(i * 7);
  return bitmap;
}

struct Scene {
  BWindow* window;
  BView* view;
  BWindow* cover = nullptr;

  explicit Scene(bool covered) {
    window = new BWindow(BRect(kLeft, kTop, kLeft + kWidth - 1, kTop + kHeight - 1), "Bench",
                         B_BORDERED_WINDOW, 0);
    view = new BView(window->Bounds(), "bench", B_FOLLOW_ALL_SIDES, 0);
    view->SetViewColor(B_TRANSPARENT_COLOR);
    window->AddChild(view);
    window->Show();
    if (covered) {
      cover = new BWindow(BRect(300, 300, 399, 399), "Cover", B_BORDERED_WINDOW, 0);
      cover->Show();
    }
    window->Sync();
  }
  ~Scene() {
    if (cover && cover->Lock()) cover->Quit();
    if (window->Lock()) window->Quit();
  }
};

void draw_bitmap(benchmark::State& state, color_space screen, bool covered) {
  display_control::set_mode(1024, 768, screen);
  Scene scene(covered);
  BBitmap* bitmap = make_bitmap();
  scene.window->Lock();
  for (auto _ : state) {
    scene.view->DrawBitmap(bitmap, BPoint(0, 0));
    benchmark::ClobberMemory();
  }
  scene.window->Unlock();
  state.SetBytesProcessed(state.iterations() * int64(kWidth) * kHeight * 4);
  delete bitmap;
}

void DrawBitmapRGB32(benchmark::State& state) { draw_bitmap(state, B_RGB32, false); }
void DrawBitmapRGB32Clip(benchmark::State& state) { draw_bitmap(state, B_RGB32, true); }
void DrawBitmapRGB16(benchmark::State& state) { draw_bitmap(state, B_RGB16, false); }
BENCHMARK(DrawBitmapRGB32)->Name("DrawBitmap/RGB32");
BENCHMARK(DrawBitmapRGB32Clip)->Name("DrawBitmap/RGB32/Clip");
BENCHMARK(DrawBitmapRGB16)->Name("DrawBitmap/RGB16");

void RowMemcpy(benchmark::State& state) {
  display_control::set_mode(1024, 768, B_RGB32);
  BBitmap* bitmap = make_bitmap();
  const uint8* source = static_cast<const uint8*>(bitmap->Bits());
  int32 source_stride = bitmap->BytesPerRow();
  int32 stride = display_control::current_mode().bytes_per_row;
  uint8* destination = display_control::video_memory() + int64(kTop) * stride + kLeft * 4;
  for (auto _ : state) {
    for (int32 y = 0; y < kHeight; ++y) {
      std::memcpy(destination + int64(y) * stride, source + int64(y) * source_stride, kWidth * 4);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64(kWidth) * kHeight * 4);
  delete bitmap;
}
BENCHMARK(RowMemcpy);

// DrawBitmap/RGB32 and RowMemcpy interleaved, one of each per iteration, each timed on
// its own: the medians' ratio is the figure to hold to 1.3, and interleaving keeps a
// loaded machine from favouring one of them.
void DrawOverMemcpy(benchmark::State& state) {
  display_control::set_mode(1024, 768, B_RGB32);
  Scene scene(false);
  BBitmap* bitmap = make_bitmap();
  const uint8* source = static_cast<const uint8*>(bitmap->Bits());
  int32 source_stride = bitmap->BytesPerRow();
  int32 stride = display_control::current_mode().bytes_per_row;
  uint8* destination = display_control::video_memory() + int64(kTop) * stride + kLeft * 4;
  std::vector<double> draws, copies;
  scene.window->Lock();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene.view->DrawBitmap(bitmap, BPoint(0, 0));
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    for (int32 y = 0; y < kHeight; ++y) {
      std::memcpy(destination + int64(y) * stride, source + int64(y) * source_stride, kWidth * 4);
    }
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    draws.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    copies.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  scene.window->Unlock();
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  if (!draws.empty()) {
    double draw = median(draws);
    double copy = median(copies);
    state.counters["draw_us"] = draw;
    state.counters["memcpy_us"] = copy;
    state.counters["ratio"] = draw / copy;
    g_interleaved_ratio = draw / copy;
  }
  delete bitmap;
}

BENCHMARK(DrawOverMemcpy);

// Keeps each benchmark's processor time per iteration (steadier than wall time on a
// shared machine) to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto draw = reporter.times.find("DrawBitmap/RGB32");
  auto copy = reporter.times.find("RowMemcpy");
  if (draw != reporter.times.end() && copy != reporter.times.end() && copy->second > 0) {
    double ratio = draw->second / copy->second;
    std::printf("DrawBitmap/RGB32 over RowMemcpy, separate runs: %.3f\n", ratio);
  }
  if (g_interleaved_ratio > 0) {
    std::printf("DrawBitmap/RGB32 over RowMemcpy, interleaved medians: %.3f (limit 1.3) %s\n",
                g_interleaved_ratio, g_interleaved_ratio <= 1.3 ? "ok" : "TOO SLOW");
  }
  benchmark::Shutdown();
  return 0;
}
