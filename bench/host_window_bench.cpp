// The frameworks as windows of a desktop (the sdl scan-out) under a private virtual X
// server: processor time and pictures shown on the host per second, for a client paced
// by the display, against what those frames must cost at least, measured beside each run.
//
// Every repetition (FRAMEKIT_BENCH_PAIRS, default 5) is one pair. A framework window is
// shown as a host window and a client, "an_amazing_drawing_thread", draws every pixel of
// each frame (bench::draw_every_pixel) once per retrace, as a client of a real display
// does; once the host shows its frames, kSeconds are measured while the processors of
// the client, of the framework's presenter (the busiest other thread) and of the
// scan-out's thread are sampled. Then, the window closed, the reference runs on those
// processors for kReferenceSeconds: the client's work and two copies of its frame, each
// on a thread of its own woken at that pacing (support/paced_pipeline.h), cold as the
// framework's are. SDL's own streaming-texture path, the same frames at the same pacing
// on one thread, is a row of its own at each size. Counters per pair (Google Benchmark
// user counters, one iteration each):
//
//   fps                      pictures handed to the host per second (for SDL, presents)
//   shown_per_retrace        of those, per retrace of the run: 1 when every retrace
//                            shows its frame
//   cpu_us_per_frame         processor time of the whole process per picture shown, the
//                            benchmark's own sampling thread left out
//   x_server_us_per_frame    the X server's (its upload of the host window's image), in
//                            its own coarse clock ticks
//   client_us, presenter_us, scanout_us, server_us, other_us   the same, thread by
//                            thread: the drawing thread, the framework's presenter, the
//                            scan-out's "sdl_scanout", the display server's threads,
//                            and every other thread together
//   client_cpu, presenter_cpu, scanout_cpu   where they were seen running most
//   ref_draw_us, ref_copy_us, ref_second_copy_us, ref_us   the reference's threads per
//                            frame, and their sum: the client's work + 2 copies
//   cpu_x_ref                cpu_us_per_frame / ref_us
#include <Application.h>
#include <DisplayControl.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmWindowScreen.h>
#include <OS.h>
#include <Screen.h>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "scanout/scanout.h"
#include "support/bench_support.h"
#include "support/paced_pipeline.h"
#include "support/virtual_x.h"

namespace {

constexpr double kSeconds = 2.0;            // a framework's run
constexpr double kReferenceSeconds = 1.0;
constexpr double kSdlSeconds = 1.0;
constexpr int64_t kPeriodNs = 16'666'667;   // the reference's pacing: 60 Hz, as the retrace

const bench::VirtualX* g_x = nullptr;

// ---- This process's threads. ----

struct ThreadTime {
  int32_t tid;
  std::string name;
  int64_t cpu_ns;
};

// Processor time of another thread of this process, nanoseconds; -1 once it is gone.
int64_t cpu_of_thread(int32_t tid) {
  // The kernel's clock of one thread: its id, complemented, shifted, with the
  // per-thread and scheduler bits.
  const clockid_t clock = clockid_t((~unsigned(tid)) << 3) | 6;
  timespec t;
  if (clock_gettime(clock, &t) != 0) return -1;
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::vector<ThreadTime> thread_times() {
  std::vector<ThreadTime> times;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return times;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int32_t tid = std::atoi(entry->d_name);
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    times.push_back({tid, name, cpu_of_thread(tid)});
  }
  closedir(dir);
  return times;
}

// ---- The frameworks. ----

enum class Kind { Direct, Bitmap, Screen };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Direct: return "FrmDirectWindow";
    case Kind::Bitmap: return "FrmBmpWindow";
    case Kind::Screen: return "FrmWindowScreen";
  }
  return "?";
}

struct Client {
  Framework* framework = nullptr;
  Kind kind = Kind::Direct;
};

int32 draw(void* data) {
  Client* client = static_cast<Client*>(data);
  Framework::Buffer b;
  BScreen screen;
  uint32_t n = 0;
  while (client->framework->frame_open(b) == B_OK) {
    bench::draw_every_pixel(b.bits, b.bytes_per_row, b.width, b.height, 4, n++);
    client->framework->frame_close();
    // The exclusive screen paces its client by its own flips.
    if (client->kind != Kind::Screen) screen.WaitForRetrace();
  }
  return 0;
}

void run_framework(benchmark::State& state, Kind kind, int32 width, int32 height) {
  if (display_control::scanout_name() != "sdl" && display_control::select_scanout("sdl") != B_OK) {
    state.SkipWithError("the sdl scan-out did not start");
    return;
  }
  static FrameworkParams params;
  long status = B_OK;
  const char* message = "";
  params = {3, B_RGB32, BPoint(width - 1, height - 1)};
  BWindow* window = nullptr;
  Client client;
  client.kind = kind;
  switch (kind) {
    case Kind::Direct: {
      auto* w = new FrmDirectWindow(params, status, message);
      window = w;
      client.framework = w;
      break;
    }
    case Kind::Bitmap: {
      auto* w = new FrmBmpWindow(params, status, message);
      window = w;
      client.framework = w;
      break;
    }
    case Kind::Screen: {
      auto* w = new FrmWindowScreen(params, status, message);
      window = w;
      client.framework = w;
      break;
    }
  }
  if (status != B_OK) {
    if (window->Lock()) window->Quit();
    state.SkipWithError(message);
    return;
  }
  window->Show();
  thread_id thread = spawn_thread(draw, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &client);
  resume_thread(thread);
  // Settled: the host window is up and showing frames.
  const uint64 settling = fk::scanout::sdl_presents();
  const int64_t settle_limit = bench::now_ns() + 30'000'000'000;
  while (fk::scanout::sdl_presents() < settling + 10 && bench::now_ns() < settle_limit) snooze(20000);

  // Measured from the middle of one retrace's period to the middle of another's, so that
  // every picture of the retraces between is counted, taken before its retrace or just
  // after it (a flip), while a look every 20 ms says where the threads run; this
  // thread's own time is left out.
  BScreen screen;
  const bigtime_t period = display_control::retrace_period();
  auto mid_period = [&] {
    screen.WaitForRetrace();
    snooze(period / 2);
  };
  bench::Placement placement;
  double seconds = 0, retraces = 0;
  uint64 shown = 0;
  int64_t cpu_ns = 0, x_ns = 0;
  std::vector<ThreadTime> before, after;
  for (auto _ : state) {
    before = thread_times();
    placement.start();
    mid_period();
    const int64_t own0 = bench::thread_cpu_ns();
    const int64_t t0 = bench::now_ns();
    const int64_t cpu0 = bench::process_cpu_ns();
    const int64_t x0 = g_x->cpu_ns();
    const uint64 presents0 = fk::scanout::sdl_presents();
    while (bench::now_ns() - t0 < int64_t(kSeconds * 1e9)) {
      snooze(20000);
      placement.sample();
    }
    mid_period();
    shown = fk::scanout::sdl_presents() - presents0;
    x_ns = g_x->cpu_ns() - x0;
    cpu_ns = bench::process_cpu_ns() - cpu0;
    seconds = (bench::now_ns() - t0) / 1e9;
    retraces = std::round(seconds * 1e6 / double(period));
    cpu_ns -= bench::thread_cpu_ns() - own0;
    after = thread_times();
    state.SetIterationTime(seconds);
  }
  if (window->Lock()) window->Quit();
  wait_for_thread(thread, nullptr);
  if (shown == 0) {
    state.SkipWithError("no picture reached the host");
    return;
  }

  // Each thread's share, and where the client, the presenter and the scan-out ran.
  const int32_t self = bench::current_tid();
  int32_t client_tid = -1, scanout_tid = -1, presenter_tid = -1;
  int64_t drawing = 0, scanout = 0, server = 0, presenter = 0, other = 0, busiest = -1;
  for (const ThreadTime& t : after) {
    auto was = std::find_if(before.begin(), before.end(), [&](const ThreadTime& b) { return b.tid == t.tid; });
    if (t.tid == self || was == before.end() || t.cpu_ns < 0 || was->cpu_ns < 0) continue;
    const int64_t spent = t.cpu_ns - was->cpu_ns;
    if (t.name == "an_amazing_draw") {
      client_tid = t.tid;
      drawing += spent;
    } else if (t.name == "sdl_scanout") {
      scanout_tid = t.tid;
      scanout += spent;
    } else if (t.name == "display_server" || t.name == "screen_connecti") {
      server += spent;
    } else {
      other += spent;
      if (spent > busiest) {
        busiest = spent;
        presenter_tid = t.tid;
      }
    }
  }
  if (busiest > 0) {
    presenter = busiest;
    other -= busiest;
  }
  const int32_t client_cpu = placement.cpu_of(client_tid);
  const int32_t presenter_cpu = placement.cpu_of(presenter_tid);
  const int32_t scanout_cpu = placement.cpu_of(scanout_tid);

  bench::PacedPipeline pipeline;
  pipeline.width = width;
  pipeline.height = height;
  pipeline.period_ns = kPeriodNs;
  pipeline.seconds = kReferenceSeconds;
  pipeline.client_cpu = client_cpu;
  pipeline.first_copy_cpu = presenter_cpu;
  pipeline.second_copy_cpu = scanout_cpu;
  const bench::PacedPipelineRun ref = bench::run_paced_pipeline(pipeline);

  const double per_frame = 1e3 * double(shown);
  state.counters["fps"] = double(shown) / seconds;
  state.counters["shown_per_retrace"] = double(shown) / retraces;
  state.counters["cpu_us_per_frame"] = double(cpu_ns) / per_frame;
  state.counters["x_server_us_per_frame"] = double(x_ns) / per_frame;
  state.counters["client_us"] = double(drawing) / per_frame;
  state.counters["presenter_us"] = double(presenter) / per_frame;
  state.counters["scanout_us"] = double(scanout) / per_frame;
  state.counters["server_us"] = double(server) / per_frame;
  state.counters["other_us"] = double(other) / per_frame;
  state.counters["client_cpu"] = client_cpu;
  state.counters["presenter_cpu"] = presenter_cpu;
  state.counters["scanout_cpu"] = scanout_cpu;
  if (ref.ran) {
    state.counters["ref_draw_us"] = ref.draw_us;
    state.counters["ref_copy_us"] = ref.first_copy_us;
    state.counters["ref_second_copy_us"] = ref.second_copy_us;
    state.counters["ref_us"] = ref.total_us();
    state.counters["cpu_x_ref"] = double(cpu_ns) / per_frame / ref.total_us();
  }
}

// ---- SDL's streaming texture, the same frames. ----

void run_sdl(benchmark::State& state, int32 width, int32 height) {
  // The scan-out's SDL is shut down first: SDL's video runs on one thread at a time.
  if (display_control::scanout_name() != "headless") display_control::select_scanout("headless");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("SDL streaming texture", 0, 0, width, height, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STREAMING, width, height)
                                  : nullptr;
  double seconds = 0;
  int64_t shown = 0, cpu_ns = 0, x_ns = 0;
  std::string renderer_name = "?";
  if (texture) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) renderer_name = info.name;
    std::vector<uint8_t> frame(size_t(width) * height * 4);
    auto frame_once = [&](uint32_t n) {
      bench::draw_every_pixel(frame.data(), width * 4, width, height, 4, n);
      SDL_UpdateTexture(texture, nullptr, frame.data(), width * 4);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
      SDL_Event event;
      while (SDL_PollEvent(&event)) {}
    };
    uint32_t n = 0;
    for (int i = 0; i < 10; ++i) frame_once(n++);
    for (auto _ : state) {
      const int64_t t0 = bench::now_ns();
      const int64_t cpu0 = bench::process_cpu_ns();
      const int64_t x0 = g_x->cpu_ns();
      int64_t next = t0;
      while (bench::now_ns() - t0 < int64_t(kSdlSeconds * 1e9)) {
        frame_once(n++);
        ++shown;
        next += kPeriodNs;
        const int64_t left = next - bench::now_ns();
        if (left > 0) snooze(left / 1000);
      }
      seconds = (bench::now_ns() - t0) / 1e9;
      cpu_ns = bench::process_cpu_ns() - cpu0;
      x_ns = g_x->cpu_ns() - x0;
      state.SetIterationTime(seconds);
    }
  } else {
    for (auto _ : state) state.SetIterationTime(1e-6);
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (shown == 0) {
    state.SkipWithError("SDL's streaming texture could not be made");
    return;
  }
  state.SetLabel(renderer_name);
  state.counters["fps"] = double(shown) / seconds;
  state.counters["cpu_us_per_frame"] = double(cpu_ns) / 1e3 / double(shown);
  state.counters["x_server_us_per_frame"] = double(x_ns) / 1e3 / double(shown);
}

void register_all() {
  const struct { int32 width, height; } sizes[] = {{640, 480}, {1600, 1200}};
  for (const auto& size : sizes) {
    const std::string frames = std::to_string(size.width) + "x" + std::to_string(size.height);
    for (Kind kind : {Kind::Direct, Kind::Bitmap, Kind::Screen}) {
      benchmark::RegisterBenchmark(("HostWindow/" + std::string(kind_name(kind)) + "/" + frames).c_str(),
                                   [=](benchmark::State& s) { run_framework(s, kind, size.width, size.height); })
          ->Iterations(1)
          ->Repetitions(bench::pairs_per_benchmark())
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("HostWindow/SDL_streaming_texture/" + frames).c_str(),
                                 [=](benchmark::State& s) { run_sdl(s, size.width, size.height); })
        ->Iterations(1)
        ->Repetitions(bench::pairs_per_benchmark())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::VirtualX x;
  // Large enough for the 1600 x 1200 exclusive screen at its own size.
  if (!x.start("1920x1200x24")) {
    std::fprintf(stderr, "host_window_bench: no virtual X server (Xvfb): nothing measured\n");
    return 0;
  }
  g_x = &x;
  BApplication app("application/x-vnd.framekit-host-window-bench");
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  display_control::select_scanout("headless");
  return 0;
}
