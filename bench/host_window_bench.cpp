// The frameworks as windows of a desktop (the sdl scan-out) under a private virtual X
// server, against SDL's own streaming-texture path doing the same frames in the same
// run: processor time and frames per second for each frame shown on the host.
//
//   host_window_bench [--seconds S]     prints one Markdown table (S per segment, default 1)
//
// Each client draws every pixel of its frame (bench::draw_every_pixel) once per retrace,
// as a client paced by the display does; each row is the median of three segments taken
// in turn with the other rows'. "shown" counts the pictures handed to the host (for the
// SDL path, its presents). Processor time is this process's, every thread together; the
// X server's share (its upload of the host window's image) is given apart, in the
// server's own coarse clock ticks. The target: this process's time per shown frame at
// most the client's work on a frame plus two copies of it.
#include <Application.h>
#include <DisplayControl.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmWindowScreen.h>
#include <OS.h>
#include <Screen.h>

#include <SDL.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scanout/scanout.h"
#include "support/bench_support.h"
#include "support/virtual_x.h"

namespace {

// The processor time of each thread of this process by name, nanoseconds.
std::map<std::string, int64_t> thread_times() {
  std::map<std::string, int64_t> times;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return times;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t open_paren = text.find('('), close_paren = text.rfind(')');
    if (open_paren == std::string::npos || close_paren == std::string::npos) continue;
    std::string name = text.substr(open_paren + 1, close_paren - open_paren - 1);
    // The scheduler's own count, in nanoseconds.
    std::ifstream schedstat(std::string("/proc/self/task/") + entry->d_name + "/schedstat");
    int64_t ran = 0;
    schedstat >> ran;
    times[name] += ran;
  }
  closedir(dir);
  return times;
}

// ---- A segment's figures. ----

struct Segment {
  double seconds = 0;
  int64_t shown = 0;
  int64_t cpu_ns = 0;
  int64_t x_cpu_ns = 0;
  double fps() const { return seconds > 0 ? double(shown) / seconds : 0; }
  double cpu_us() const { return shown > 0 ? cpu_ns / 1e3 / double(shown) : 0; }
  double x_cpu_us() const { return shown > 0 ? x_cpu_ns / 1e3 / double(shown) : 0; }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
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
  std::atomic<int64_t> frames{0};
};

int32 draw(void* data) {
  Client* client = static_cast<Client*>(data);
  Framework::Buffer b;
  BScreen screen;
  uint32_t n = 0;
  while (client->framework->frame_open(b) == B_OK) {
    bench::draw_every_pixel(b.bits, b.bytes_per_row, b.width, b.height, 4, n++);
    client->framework->frame_close();
    client->frames.fetch_add(1);
    // The exclusive screen paces its client by its own flips.
    if (client->kind != Kind::Screen) screen.WaitForRetrace();
  }
  return 0;
}

// Runs the framework for `seconds` after it has shown its first frames.
Segment run_framework(Kind kind, int32 width, int32 height, double seconds, const bench::VirtualX& x) {
  static FrameworkParams params;
  static long status;
  static const char* message;
  params = {3, B_RGB32, BPoint(width - 1, height - 1)};
  status = B_OK;
  message = "";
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
  Segment segment;
  if (status != B_OK) {
    std::fprintf(stderr, "host_window_bench: %s: %s\n", kind_name(kind), message);
    if (window->Lock()) window->Quit();
    return segment;
  }
  window->Show();
  thread_id thread = spawn_thread(draw, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &client);
  resume_thread(thread);
  // Settled: the host window is up and showing frames.
  BScreen screen;
  uint64 start_presents = fk::scanout::sdl_presents();
  for (int i = 0; i < 600 && fk::scanout::sdl_presents() < start_presents + 10; ++i)
    screen.WaitForRetrace();
  int64_t t0 = bench::now_ns();
  int64_t cpu0 = bench::process_cpu_ns();
  int64_t x0 = x.cpu_ns();
  uint64 presents0 = fk::scanout::sdl_presents();
  std::map<std::string, int64_t> threads0 = thread_times();
  while (bench::now_ns() - t0 < int64_t(seconds * 1e9)) screen.WaitForRetrace();
  segment.seconds = (bench::now_ns() - t0) / 1e9;
  segment.cpu_ns = bench::process_cpu_ns() - cpu0;
  segment.x_cpu_ns = x.cpu_ns() - x0;
  segment.shown = int64_t(fk::scanout::sdl_presents() - presents0);
  if (std::getenv("FRAMEKIT_BENCH_THREADS")) {
    // Where the time went, per thread and shown frame.
    for (const auto& [name, ns] : thread_times()) {
      int64_t spent = ns - threads0[name];
      if (spent > 0 && segment.shown > 0)
        std::fprintf(stderr, "  %s %dx%d %s: %.0f us/shown frame\n", kind_name(kind), width,
                     height, name.c_str(), spent / 1e3 / double(segment.shown));
    }
  }
  if (window->Lock()) window->Quit();
  status_t ignored;
  wait_for_thread(thread, &ignored);
  return segment;
}

// ---- SDL's streaming texture, the same frames. ----

Segment run_sdl(int32 width, int32 height, double seconds, const bench::VirtualX& x, std::string* renderer_name) {
  Segment segment;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return segment;
  SDL_Window* window = SDL_CreateWindow("SDL streaming texture", 0, 0, width, height, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STREAMING, width, height)
                                  : nullptr;
  if (texture) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) *renderer_name = info.name;
    std::vector<uint8_t> frame(size_t(width) * height * 4);
    const int64_t period = 16667000;   // paced as the frameworks' clients: 60 Hz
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
    int64_t t0 = bench::now_ns();
    int64_t cpu0 = bench::process_cpu_ns();
    int64_t x0 = x.cpu_ns();
    int64_t next = t0;
    while (bench::now_ns() - t0 < int64_t(seconds * 1e9)) {
      frame_once(n++);
      ++segment.shown;
      next += period;
      int64_t left = next - bench::now_ns();
      if (left > 0) snooze(left / 1000);
    }
    segment.seconds = (bench::now_ns() - t0) / 1e9;
    segment.cpu_ns = bench::process_cpu_ns() - cpu0;
    segment.x_cpu_ns = x.cpu_ns() - x0;
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return segment;
}

// ---- The client's work and a copy of its frame, alone. ----

double time_alone_us(int32 width, int32 height, bool copy) {
  std::vector<uint8_t> a(size_t(width) * height * 4), b(a.size());
  std::vector<double> times;
  for (int i = 0; i < 50; ++i) {
    int64_t t0 = bench::now_ns();
    if (copy) {
      bench::copy_rows(bench::FrameCopy{a.data(), width * 4, b.data(), width * 4, width * 4, height});
    } else {
      bench::draw_every_pixel(a.data(), width * 4, width, height, 4, uint32_t(i));
    }
    times.push_back((bench::now_ns() - t0) / 1e3);
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 1.0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
  bench::VirtualX x;
  // Large enough for the 1600 x 1200 exclusive screen at its own size.
  if (!x.start("1920x1200x24")) {
    std::fprintf(stderr, "host_window_bench: no virtual X server (Xvfb): nothing measured\n");
    return 0;
  }
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  BApplication app("application/x-vnd.framekit-host-window-bench");

  struct Size {
    int32 width, height;
  } sizes[] = {{640, 480}, {1600, 1200}};
  std::printf("| frames | path | shown / s | process us / shown frame | X server us / shown frame "
              "| target (work + 2 copies) | |\n|---|---|---|---|---|---|---|\n");
  for (const Size& size : sizes) {
    double work = time_alone_us(size.width, size.height, false);
    double copy = time_alone_us(size.width, size.height, true);
    double target = work + 2 * copy;
    const Kind kinds[] = {Kind::Direct, Kind::Bitmap, Kind::Screen};
    std::vector<std::vector<Segment>> rows(4);
    std::string renderer = "?";
    for (int round = 0; round < 3; ++round) {
      display_control::select_scanout("sdl");
      for (int k = 0; k < 3; ++k)
        rows[k].push_back(run_framework(kinds[k], size.width, size.height, seconds, x));
      display_control::select_scanout("headless");
      rows[3].push_back(run_sdl(size.width, size.height, seconds, x, &renderer));
    }
    for (int k = 0; k < 4; ++k) {
      std::vector<double> fps, cpu, xcpu;
      for (const Segment& s : rows[k]) {
        fps.push_back(s.fps());
        cpu.push_back(s.cpu_us());
        xcpu.push_back(s.x_cpu_us());
      }
      std::string path = k < 3 ? std::string(kind_name(kinds[k])) + ", host window"
                               : "SDL streaming texture (" + renderer + ")";
      bool framework = k < 3;
      std::printf("| %dx%d | %s | %.1f | %.0f | %.0f | %s | %s |\n", size.width, size.height,
                  path.c_str(), median(fps), median(cpu), median(xcpu),
                  framework ? (std::to_string(int(target + 0.5)) + " (" + std::to_string(int(work + 0.5)) +
                               " + 2 x " + std::to_string(int(copy + 0.5)) + ")")
                                  .c_str()
                            : "",
                  framework ? (median(cpu) <= target ? "PASS" : "FALLS SHORT") : "");
    }
  }
  return 0;
}
