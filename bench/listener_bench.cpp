// What a frame listener costs: frames per second through each framework with and
// without a listener on its window, headless.
//
// One window per run, with a client drawing thread, "an_amazing_drawing_thread", that
// writes one pixel per frame. The run is cut into short segments in pairs, one without
// and one with a listener (SetFrameListener between them, the order alternating), so
// that what else the machine does weighs on both sides alike; the cost is the median
// over the pairs. The listener does what a client's would: it copies each record into
// a ring of its own. Each repetition (FRAMEKIT_BENCH_PAIRS, default 5) is one such run
// with a window of its own, and one pair of the judged figures. Counters, one
// iteration each:
//
//   fps_plain, fps_listener   frames the client closed per second without and with it,
//                             over the whole run
//   listener_cost_pct         the median over the pairs of (plain - listener) / plain
//                             x 100; target < 3
//
//   Listener/<framework>/320x240x32/ring:3
//
// The window-screen row runs with a 1000 Hz retrace clock, so that it shows what a flip
// costs rather than waiting at 60 Hz.

#include <Application.h>
#include <DisplayControl.h>
#include <FrameListener.h>
#include <Framework.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmNullWindow.h>
#include <FrmWindowScreen.h>
#include <OS.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bench_support.h"

namespace {

constexpr int kPairs = 20;
constexpr double kSegmentSeconds = 0.05;

class BenchApplication : public BApplication {
public:
  BenchApplication() : BApplication("application/x-vnd.framekit-listener-bench") {}
  bool QuitRequested() override { return allow_quit.load(); }
  std::atomic<bool> allow_quit{false};
};

// Keeps the last records in a ring, as a client that reads them later would.
class RingListener : public BFrameListener {
public:
  void FrameDone(const frame_record& record) override {
    fRing[fCount++ % kSize] = record;
  }

private:
  static constexpr uint64_t kSize = 1024;
  frame_record fRing[kSize];
  uint64_t fCount = 0;
};

struct Client {
  Framework* framework = nullptr;
  std::atomic<int64_t> frames{0};
  std::atomic<bool> stop{false};
};

int32 client_thread(void* data) {
  Client& c = *static_cast<Client*>(data);
  Framework::Buffer buffer;
  uint32_t marker = 0;
  while (!c.stop.load(std::memory_order_relaxed)) {
    if (c.framework->frame_open(buffer) != B_OK) break;
    static_cast<uint32_t*>(buffer.bits)[0] = ++marker;
    c.framework->frame_close();
    c.frames.fetch_add(1, std::memory_order_relaxed);
  }
  // Once stopped, frames go on until the window is destroyed under it.
  while (c.framework->frame_open(buffer) == B_OK) c.framework->frame_close();
  return 0;
}

template <class F>
void run(benchmark::State& state) {
  const bool screen = std::is_same_v<F, FrmWindowScreen>;
  if (screen) display_control::set_retrace_rate(1000);
  FrameworkParams params;
  params.buffer_count = 3;
  params.space = B_RGB32;
  params.corner = BPoint(319, 239);
  long status = 0;
  const char* message = nullptr;
  F* window = new F(params, status, message);
  if (status != 0) {
    state.SkipWithError(message ? message : "construction failed");
    if (window->Lock()) window->Quit();
    return;
  }
  Client client;
  client.framework = window;
  RingListener listener;
  window->Show();
  thread_id drawing = spawn_thread(client_thread, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &client);
  resume_thread(drawing);

  using Clock = std::chrono::steady_clock;
  double seconds[2] = {0, 0};
  int64_t frames[2] = {0, 0};
  std::vector<double> costs;
  // Frames per second over one segment with or without the listener.
  auto segment = [&](int with) {
    window->SetFrameListener(with ? &listener : nullptr);
    const int64_t mark = client.frames.load();
    const Clock::time_point begin = Clock::now();
    while (Clock::now() - begin < std::chrono::duration<double>(kSegmentSeconds)) snooze(1000);
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    const int64_t closed = client.frames.load() - mark;
    frames[with] += closed;
    seconds[with] += elapsed;
    return closed / elapsed;
  };
  for (auto _ : state) {
    segment(0);  // warming up, not counted
    frames[0] = 0;
    seconds[0] = 0;
    for (int pair = 0; pair < kPairs; pair++) {
      const int first = pair % 2;
      const double a = segment(first);
      const double b = segment(1 - first);
      const double plain = first ? b : a;
      const double listening = first ? a : b;
      costs.push_back((plain - listening) / plain * 100.0);
    }
    state.SetIterationTime(seconds[0] + seconds[1]);
  }
  window->SetFrameListener(nullptr);
  client.stop.store(true);
  if (window->Lock()) window->Quit();
  status_t ignored;
  wait_for_thread(drawing, &ignored);
  if (screen) display_control::set_retrace_rate(60);

  const double plain = frames[0] / seconds[0];
  const double listening = frames[1] / seconds[1];
  state.counters["fps_plain"] = plain;
  state.counters["fps_listener"] = listening;
  std::sort(costs.begin(), costs.end());
  state.counters["listener_cost_pct"] = costs[costs.size() / 2];
}

void register_all() {
  const char* size = "/320x240x32/ring:3";
  auto add = [&](const char* name, void (*body)(benchmark::State&)) {
    benchmark::RegisterBenchmark((std::string("Listener/") + name + size).c_str(), body)
        ->Iterations(1)
        ->Repetitions(bench::pairs_per_benchmark())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("FrmNullWindow", run<FrmNullWindow>);
  add("FrmBmpWindow", run<FrmBmpWindow>);
  add("FrmDirectWindow", run<FrmDirectWindow>);
  add("FrmDirectWindowLC", run<FrmDirectWindowLC>);
  add("FrmWindowScreen", run<FrmWindowScreen>);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchApplication* app = new BenchApplication;
  thread_id app_thread = spawn_thread(
      [](void* a) -> int32 {
        static_cast<BApplication*>(a)->Run();
        return 0;
      },
      "bench_application", B_NORMAL_PRIORITY, app);
  resume_thread(app_thread);
  while (app->IsLaunching()) snooze(1000);  // a tool's start-up, not a test
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app->allow_quit.store(true);
  be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  wait_for_thread(app_thread, nullptr);
  delete app;
  return 0;
}
