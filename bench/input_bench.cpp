// The direct framework's frame rate with and without a flood of pointer motion over its
// window, headless: the moves are injected through display_control as the host would
// report them, 10,000 a second on an absolute schedule, while a client drawing thread
// loops frame_open / one pixel / frame_close as fast as the framework lets it.
//
//   InputLoad/FrmDirectWindow/640x480x32   one iteration: phases of kPhase each,
//     without and with moves in turn, so that a drift of the machine weighs on both
//     alike. Each repetition (FRAMEKIT_BENCH_PAIRS, default 5) builds its own window and
//     is one pair of the judged figures. Counters:
//       fps_idle, fps_moves   frames the client closed per second, without and with
//       moves_per_s           the moves actually injected per second in the phases with
//       ratio                 the median over the phases' pairs of fps with / fps
//                             without (the target: at least 0.95)
//
//   InputLatency/FrmWindowScreen/640x480x32/ring:N   the exclusive screen with N buffers,
//     a client keeping them full at the 60 Hz retrace, and a key pressed and released
//     every few milliseconds, at every phase of the retrace. Counters:
//       p50_ms, p99_ms, max_ms  from each press's report (its "when") to the window's
//                             KeyDown (the target: the 99th percentile within 2 ms)
//       presses               presses measured
//       fps                   frames flipped per second meanwhile (the retrace's rate)

#include <Application.h>
#include <DisplayControl.h>
#include <FrmDirectWindow.h>
#include <FrmWindowScreen.h>
#include <InputDefs.h>
#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/bench_support.h"

namespace {

constexpr bigtime_t kPhase = 250000;
constexpr int kPhasePairs = 6;
constexpr double kMovesPerSecond = 10000;

int32 app_loop(void* app) {
  static_cast<BApplication*>(app)->Run();
  return 0;
}

struct Client {
  Framework* framework = nullptr;
  std::atomic<int64> frames{0};
  std::atomic<bool> started{false};

  static int32 draw(void* data) {
    Client& c = *static_cast<Client*>(data);
    Framework::Buffer buffer;
    while (c.framework->frame_open(buffer) == B_OK) {
      static_cast<uint8*>(buffer.bits)[0] ^= 0xff;
      c.framework->frame_close();
      c.frames.fetch_add(1, std::memory_order_relaxed);
      c.started.store(true, std::memory_order_relaxed);
    }
    return 0;
  }
};

// Moves the pointer back and forth over the content area until `stop`, on schedule;
// returns the moves made.
int64 inject_moves(BRect content, const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(int64(1e9 / kMovesPerSecond));
  auto next = Clock::now();
  int64 moves = 0;
  const int32 width = int32(content.Width());
  while (!stop.load(std::memory_order_relaxed)) {
    int32 step = int32(moves % (2 * width));
    int32 x = int32(content.left) + (step < width ? step : 2 * width - step);
    int32 y = int32(content.top) + int32(moves % 97);
    display_control::move_pointer(x, y);
    ++moves;
    next += period;
    std::this_thread::sleep_until(next);
  }
  return moves;
}

void BM_InputLoad(benchmark::State& state) {
  FrameworkParams params;
  params.buffer_count = 3;
  params.space = B_RGB32;
  params.corner = BPoint(639, 479);
  long status = 0;
  const char* message = nullptr;
  auto* window = new FrmDirectWindow(params, status, message);
  if (status != 0) {
    state.SkipWithError(message ? message : "the framework failed");
    if (window->Lock()) window->Quit();  // never shown: destroyed at once
    return;
  }
  Client client;
  client.framework = window;
  thread_id drawer = spawn_thread(Client::draw, FRAMEWORK_DRAWING_THREAD_NAME,
                                  B_NORMAL_PRIORITY, &client);
  window->Show();
  resume_thread(drawer);
  while (!client.started.load()) std::this_thread::yield();
  const BRect content = window->Frame();

  double idle_frames = 0, idle_seconds = 0, load_frames = 0, load_seconds = 0;
  double moves = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    for (int pair = 0; pair < kPhasePairs; ++pair) {
      double pair_fps[2] = {0, 0};
      for (bool with_moves : {false, true}) {
        std::atomic<bool> stop{false};
        int64 made = 0;
        std::thread injector;
        if (with_moves) injector = std::thread([&] { made = inject_moves(content, stop); });
        int64 before = client.frames.load();
        bigtime_t start = system_time();
        snooze(kPhase);
        int64 frames = client.frames.load() - before;
        double seconds = double(system_time() - start) / 1e6;
        stop.store(true);
        if (injector.joinable()) injector.join();
        (with_moves ? load_frames : idle_frames) += double(frames);
        (with_moves ? load_seconds : idle_seconds) += seconds;
        moves += double(made);
        pair_fps[with_moves] = double(frames) / seconds;
      }
      if (pair_fps[0] > 0) ratios.push_back(pair_fps[1] / pair_fps[0]);
    }
  }
  std::sort(ratios.begin(), ratios.end());
  double fps_idle = idle_frames / idle_seconds;
  double fps_moves = load_frames / load_seconds;
  state.counters["fps_idle"] = fps_idle;
  state.counters["fps_moves"] = fps_moves;
  state.counters["moves_per_s"] = moves / load_seconds;
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];

  if (window->Lock()) window->Quit();
  status_t ignored;
  wait_for_thread(drawer, &ignored);
}

// The focus view of the exclusive screen: how long after its report each key reached it.
class KeyLatencies : public BView {
public:
  KeyLatencies() : BView(BRect(0, 0, 639, 479), "key_latencies", B_FOLLOW_ALL, 0) {
    fLatencies.reserve(1024);
  }
  void KeyDown(const char*, int32) override {
    int64 when = 0;
    if (Window()->CurrentMessage() == nullptr ||
        Window()->CurrentMessage()->FindInt64("when", &when) != B_OK)
      return;
    std::lock_guard<std::mutex> lock(fMutex);
    fLatencies.push_back(double(system_time() - when) / 1000.0);
  }
  std::vector<double> Latencies() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fLatencies;
  }

private:
  std::mutex fMutex;
  std::vector<double> fLatencies;
};

void BM_InputLatency(benchmark::State& state) {
  constexpr int kPresses = 150;
  FrameworkParams params;
  params.buffer_count = uint32(state.range(0));
  params.space = B_RGB32;
  params.corner = BPoint(639, 479);
  long status = 0;
  const char* message = nullptr;
  auto* window = new FrmWindowScreen(params, status, message);
  if (status != 0) {
    state.SkipWithError(message ? message : "the framework failed");
    if (window->Lock()) window->Quit();
    return;
  }
  KeyLatencies* view = new KeyLatencies;
  window->AddChild(view);
  Client client;
  client.framework = window;
  thread_id drawer = spawn_thread(Client::draw, FRAMEWORK_DRAWING_THREAD_NAME,
                                  B_NORMAL_PRIORITY, &client);
  window->Show();
  if (window->Lock()) {
    view->MakeFocus(true);
    window->Unlock();
  }
  resume_thread(drawer);
  while (!client.started.load()) std::this_thread::yield();

  std::vector<double> latencies;
  double fps = 0;
  for (auto _ : state) {
    const int64 frames_before = client.frames.load();
    const bigtime_t start = system_time();
    for (int i = 0; i < kPresses; i++) {
      display_control::press_key(B_KEY_A);
      display_control::release_key(B_KEY_A);
      // 5 to 9 ms apart: the presses fall at every phase of the 16.7 ms retrace.
      std::this_thread::sleep_for(std::chrono::microseconds(5000 + (i * 1237) % 4000));
    }
    fps = double(client.frames.load() - frames_before) / (double(system_time() - start) / 1e6);
    // The last press has been handled: the view has seen every one.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (view->Latencies().size() < size_t(kPresses) && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    latencies = view->Latencies();
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double fraction) {
    return latencies.empty() ? -1.0 : latencies[size_t(fraction * double(latencies.size() - 1))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latencies.empty() ? -1.0 : latencies.back();
  state.counters["presses"] = double(latencies.size());
  state.counters["fps"] = fps;

  if (window->Lock()) window->Quit();
  status_t ignored;
  wait_for_thread(drawer, &ignored);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("InputLoad/FrmDirectWindow/640x480x32", BM_InputLoad)
      ->Iterations(1)
      ->Repetitions(bench::pairs_per_benchmark())
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("InputLatency/FrmWindowScreen/640x480x32", BM_InputLatency)
      ->ArgName("ring")
      ->Arg(1)->Arg(2)->Arg(3)->Arg(5)
      ->Iterations(1)
      ->Repetitions(bench::pairs_per_benchmark())
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  BApplication* app = new BApplication("application/x-vnd.framekit-input-bench");
  thread_id loop = spawn_thread(app_loop, "bench_application", B_NORMAL_PRIORITY, app);
  resume_thread(loop);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  status_t ignored;
  wait_for_thread(loop, &ignored);
  delete app;
  return 0;
}
