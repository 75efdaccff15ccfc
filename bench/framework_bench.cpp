// Frames through each of the five frameworks, headless, against what they stand in for.
//
// Every repetition (FRAMEKIT_BENCH_PAIRS, default 5) is one pair: it builds one framework
// window, shows it and runs a real client drawing thread, "an_amazing_drawing_thread",
// that loops frame_open / draw / frame_close as a client does until its measuring time
// is over, while the processors it and its presenter (the busiest other thread) run on
// are sampled. Then, with the window still open and on those processors, what the run
// is judged against; then the window is quit as a client quits it. Counters reported
// per pair (Google Benchmark user counters, one iteration each):
//
//   fps, us_per_frame        frames the client closed per second, and the inverse
//   ref_fps, ref_us          the reference: the same frame copied row by row with memcpy
//                            to where the window shows it, back to back on one thread,
//                            on the presenter's processor
//   x_ref                    fps / ref_fps
//   ring_ref_fps             direct frameworks: the reference copy taking its source in
//                            turn from the ring's own slots
//   limit_fps, x_limit       the bitmap and direct frameworks: the same frames handed
//                            over between two threads with no framekit code, on the
//                            client's and the presenter's processors, through the
//                            window's own slots (support/hand_off.h); fps / limit_fps
//   limit_cpu_us_per_frame,  its processor time per frame, both threads together, and
//   cpu_x_limit              cpu_us_per_frame / that; limit_draw_us its client's drawing
//   allocs_per_frame         heap allocations of the whole process per frame
//   syscalls_per_frame       system calls of the whole process per frame (all threads)
//   futex_per_frame          of which futex calls
//   copied_fraction          share of the frame's pixels that reached the screen (read
//                            back from screen memory after the run)
//   bytes_per_second         fps x pixels copied x bytes per pixel
//   sdl_fps, x_sdl           where a run is compared with SDL2 (built when SDL2 is
//                            found): SDL's path for the same frame and the same client
//                            drawing on its dummy driver, on the client's processor,
//                            and fps / sdl_fps
//   draw_us, open_us         per frame, a client that draws (every pixel, or for a fixed
//                            time) spends drawing and waiting in frame_open
//   client_alone_us          client_<n>us: its work on one frame timed alone on the
//                            client's processor
//   cpu_us_per_frame         processor time of the whole process, every thread
//                            together, per frame
//   client_cpu, presenter_cpu  where the client and its presenter were seen running
//                            most; shared_cpu_share the share of samples with both
//                            running on one processor; round_trip_before_ns and
//                            round_trip_after_ns one cache line's round trip between the
//                            two processors, before and after what is measured beside
//                            the run: tens of ns where they share a last-level cache,
//                            hundreds where they do not
//
//   Frames/<framework>/<w>x<h>x<bits>/ring:<n>/<drawing>   throughput
//     drawing "marker": the client writes one pixel per frame (trivial drawing)
//     drawing "every_pixel": the client writes every pixel of every frame
//     drawing "client_<n>us": the client spends n us on arithmetic of its own on each
//       frame, as a renderer does, then writes one pixel
//   Frames/FrmDirectWindow/640x480x32/ring:3/half_covered  another window over the
//     right half of the content area
//   Latency/<framework>/640x480x32                         one frame in flight at a
//     time: from frame_close to the frame's last pixel in screen memory, seen by a
//     thread that polls screen memory (lat_p50_us, lat_p99_us; copy_p50_us the
//     reference copy of one frame timed alone)
//   Retrace/FrmWindowScreen/<clock>                        flips per second against
//     the retrace clock (60 Hz) and against the 18000 us software pacing
//
// The window-screen rows of the Frames table run with a 1000 Hz retrace clock, so that
// they show what a flip costs rather than waiting at 60 Hz.

#include <Application.h>
#include <DisplayControl.h>
#include <Framework.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmNullWindow.h>
#include <FrmWindowScreen.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_support.h"
#include "support/hand_off.h"
#if FRAMEKIT_BENCH_SDL
#include "support/sdl_paths.h"
#endif

namespace {

enum class Kind { Null, Bitmap, Direct, DirectLC, Screen };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "FrmNullWindow";
    case Kind::Bitmap: return "FrmBmpWindow";
    case Kind::Direct: return "FrmDirectWindow";
    case Kind::DirectLC: return "FrmDirectWindowLC";
    case Kind::Screen: return "FrmWindowScreen";
  }
  return "?";
}

using bench::Drawing;

enum class Mode { Throughput, Latency };

struct Config {
  Kind kind = Kind::Direct;
  int32 width = 640;
  int32 height = 480;
  color_space space = B_RGB32;
  uint32 ring = 3;
  Drawing drawing;          // what the client draws on each frame
  Mode mode = Mode::Throughput;
  bool half_covered = false;
  double seconds = 0.2;     // measuring time, after the warm-up
  // The SDL path this run is compared with, timed in this process just before and after
  // it (0: none; 1: window surface; 2: streaming texture), with the same drawing.
  int compare_sdl = 0;
};

bool g_sdl_started = false;

int32 bytes_per_pixel(color_space space) {
  switch (space) {
    case B_CMAP8:
    case B_GRAY8: return 1;
    case B_RGB15:
    case B_RGB16: return 2;
    default: return 4;
  }
}

int32 bits_of(color_space space) {
  switch (space) {
    case B_CMAP8: return 8;
    case B_RGB15: return 15;
    case B_RGB16: return 16;
    default: return 32;
  }
}

// A value for every pixel of the first frames, recognisable on the screen afterwards.
uint32 fill_value(int32 bytes) {
  switch (bytes) {
    case 1: return 0x5A;
    case 2: return 0x5A3C;
    default: return 0x005A3C96;
  }
}

void fill_frame(const Framework::Buffer& b, int32 bytes) {
  const uint32 value = fill_value(bytes);
  uint8* row = static_cast<uint8*>(b.bits);
  for (int32 y = 0; y < b.height; y++, row += b.bytes_per_row) {
    for (int32 x = 0; x < b.width; x++) std::memcpy(row + size_t(x) * size_t(bytes), &value, size_t(bytes));
  }
}

// ---- The application, running on a kernel thread for the whole run. ----

class BenchApplication : public BApplication {
public:
  BenchApplication() : BApplication("application/x-vnd.framekit-bench") {}
  // A framework window closed by the user asks the application to quit; the benchmark
  // decides when it ends.
  bool QuitRequested() override { return allow_quit.load(); }
  std::atomic<bool> allow_quit{false};
};

BenchApplication* g_app = nullptr;
thread_id g_app_thread = -1;

int32 run_application(void* app) {
  static_cast<BApplication*>(app)->Run();
  return 0;
}

// ---- The client drawing thread. ----

struct Client {
  Config config;
  Framework* framework = nullptr;
  sem_id finished = -1;         // released when the measurement is over (or failed)
  std::atomic<int32> tid{-1};   // the host's id of the drawing thread
  std::atomic<bool> measuring{false};

  // Latency: the poller's view of the screen.
  const volatile uint8* watched_pixel = nullptr;
  std::atomic<uint32> expected{0};
  std::atomic<uint32> seen{0};
  std::atomic<int64> close_time{0};
  std::vector<double> latencies_us;   // written by the poller, read after it has ended
  std::atomic<bool> polling{false};

  // Results, written by the client before it releases `finished`.
  int64 frames = 0;
  double seconds = 0;
  bench::Costs start_costs;
  bench::Costs end_costs;
  bool failed = false;
  std::string failure;
  double open_us = -1;   // per frame, in frame_open and in the drawing (every-pixel runs)
  double draw_us = -1;
  bool bits_outside_video_memory = false;   // some frame was not drawn in video memory
  const uint8* video_memory = nullptr;
  size_t video_memory_size = 0;
  // The ring's slots in the order frame_open handed them out, seen during the warm-up.
  std::vector<uint8*> slots;
  int32 slot_bytes_per_row = 0;
  std::atomic<int32> poller_tid{-1};
};

// Whether a frame's memory lies in the screen's video memory (drawn in place, not copied).
bool in_video_memory(const Client& c, const Framework::Buffer& b) {
  const uint8* first = static_cast<const uint8*>(b.bits);
  const size_t span = size_t(b.height - 1) * size_t(b.bytes_per_row) + size_t(b.width) * 4;
  return first >= c.video_memory && first + span <= c.video_memory + c.video_memory_size;
}

void draw(Client& c, const Framework::Buffer& b, uint32 frame) {
  bench::draw_frame(c.config.drawing, b.bits, b.bytes_per_row, b.width, b.height,
                    bytes_per_pixel(b.space), frame);
}

void note_slot(Client& c, const Framework::Buffer& b) {
  uint8* bits = static_cast<uint8*>(b.bits);
  if (c.slots.size() >= c.config.ring ||
      std::find(c.slots.begin(), c.slots.end(), bits) != c.slots.end())
    return;
  c.slots.push_back(bits);
  c.slot_bytes_per_row = b.bytes_per_row;
}

// Free-running frames: a warm-up (the ring fills, the first frames fill every pixel so
// that what reaches the screen can be told afterwards), then `seconds` of frames.
void run_throughput(Client& c) {
  Framework* f = c.framework;
  Framework::Buffer b;
  const int64 warm_frames = std::max<int64>(8, 3 * int64(c.config.ring));
  const int64 warm_until = bench::now_ns() + 50'000'000;
  uint32 frame = 1;
  for (int64 i = 0; i < warm_frames || bench::now_ns() < warm_until; i++, frame++) {
    if (f->frame_open(b) != B_OK) {
      c.failed = true;
      c.failure = "frame_open failed during the warm-up";
      return;
    }
    note_slot(c, b);
    if (c.config.drawing.kind == Drawing::Marker && i < int64(c.config.ring) + 1)
      fill_frame(b, bytes_per_pixel(b.space));
    else
      draw(c, b, frame);
    f->frame_close();
  }

  // The null framework's frames cost nanoseconds: look at the clock less often.
  const int64 check_mask = c.config.kind == Kind::Null ? 255 : 0;
  const int64 budget = int64(c.config.seconds * 1e9);
  c.measuring.store(true);
  c.start_costs = bench::Costs::take();
  const int64 start = bench::now_ns();
  int64 now = start;
  int64 frames = 0;
  // Where a client that draws spends its time (the clock is read twice more per frame,
  // which only matters for frames of a few nanoseconds).
  const bool split = c.config.drawing.kind != Drawing::Marker;
  int64 opening = 0, drawing = 0;
  for (;;) {
    const int64 before_open = split ? bench::now_ns() : 0;
    if (f->frame_open(b) != B_OK) {
      c.failed = true;
      c.failure = "frame_open failed while measuring";
      return;
    }
    const int64 opened = split ? bench::now_ns() : 0;
    if (c.config.kind == Kind::Screen && !in_video_memory(c, b)) c.bits_outside_video_memory = true;
    draw(c, b, frame++);
    if (split) {
      const int64 drawn = bench::now_ns();
      opening += opened - before_open;
      drawing += drawn - opened;
    }
    f->frame_close();
    frames++;
    if ((frames & check_mask) == 0) {
      now = bench::now_ns();
      if (now - start >= budget) break;
    }
  }
  c.end_costs = bench::Costs::take();
  c.measuring.store(false);
  c.frames = frames;
  c.seconds = double(now - start) / 1e9;
  if (split) {
    c.open_us = double(opening) / 1000.0 / double(frames);
    c.draw_us = double(drawing) / 1000.0 / double(frames);
  }
}

// One frame in flight: close a frame, wait until the poller has seen its last pixel in
// screen memory, then the next.
void run_latency(Client& c) {
  Framework* f = c.framework;
  Framework::Buffer b;
  const int64 budget = int64(c.config.seconds * 1e9);
  uint32 marker = 0x01000001u;
  const int64 start = bench::now_ns();
  int64 frames = 0;
  while (bench::now_ns() - start < budget) {
    if (f->frame_open(b) != B_OK) {
      c.failed = true;
      c.failure = "frame_open failed while measuring latency";
      return;
    }
    marker++;
    bench::draw_marker(b.bits, b.bytes_per_row, b.width, b.height, 4, marker);
    c.expected.store(marker, std::memory_order_relaxed);
    c.close_time.store(bench::now_ns(), std::memory_order_release);
    f->frame_close();
    const int64 deadline = bench::now_ns() + 2'000'000'000;
    while (c.seen.load(std::memory_order_acquire) != marker) {
      if (bench::now_ns() > deadline) {
        c.failed = true;
        c.failure = "a frame never reached screen memory";
        return;
      }
    }
    frames++;
  }
  c.frames = frames;
  c.seconds = double(bench::now_ns() - start) / 1e9;
}

void poll_screen(Client* c) {
  c->poller_tid.store(bench::current_tid());
  uint32 last = 0;
  while (c->polling.load(std::memory_order_relaxed)) {
    const uint32 wanted = c->expected.load(std::memory_order_acquire);
    if (wanted == last) continue;
    uint32 value;
    std::memcpy(&value, const_cast<const uint8*>(c->watched_pixel), 4);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (value != wanted) continue;
    const int64 seen_at = bench::now_ns();
    c->latencies_us.push_back(double(seen_at - c->close_time.load(std::memory_order_acquire)) / 1000.0);
    last = wanted;
    c->seen.store(wanted, std::memory_order_release);
  }
}

int32 client_thread(void* data) {
  Client& c = *static_cast<Client*>(data);
  c.tid.store(bench::current_tid());
  if (c.config.mode == Mode::Latency)
    run_latency(c);
  else
    run_throughput(c);
  release_sem(c.finished);
  return 0;
}

// ---- One run ----

struct Built {
  BWindow* window = nullptr;
  Framework* framework = nullptr;
};

template <class F>
Built build(FrameworkParams& params, long& status, const char*& message) {
  F* f = new F(params, status, message);
  return {f, f};
}

Built build_framework(Kind kind, FrameworkParams& params, long& status, const char*& message) {
  switch (kind) {
    case Kind::Null: return build<FrmNullWindow>(params, status, message);
    case Kind::Bitmap: return build<FrmBmpWindow>(params, status, message);
    case Kind::Direct: return build<FrmDirectWindow>(params, status, message);
    case Kind::DirectLC: return build<FrmDirectWindowLC>(params, status, message);
    case Kind::Screen: return build<FrmWindowScreen>(params, status, message);
  }
  return {};
}

void quit_window(BWindow* window) {
  if (window->Lock()) window->Quit();
}

// The desktop each frame size is shown on: large enough to show the whole frame.
void set_desktop_for(const Config& config) {
  const int32 width = config.width > 1024 ? 1600 : 1024;
  const int32 height = config.height > 768 ? 1200 : 768;
  color_space space = config.space;
  if (config.kind == Kind::Screen || config.kind == Kind::Null) space = B_RGB32;
  display_control::set_mode(width, height, space);
}

// A plain window over the right half of `frame`, painted in a colour of its own.
BWindow* show_cover(BRect frame) {
  BRect right(frame.left + frame.Width() / 2 + 1, frame.top, frame.right, frame.bottom);
  BWindow* cover = new BWindow(right, "Cover", B_BORDERED_WINDOW, 0);
  BView* view = new BView(cover->Bounds(), "cover", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  view->SetViewColor(rgb_color{10, 200, 30, 255});
  cover->AddChild(view);
  cover->Show();
  cover->Sync();
  return cover;
}

// Pixels of the window's content area on the screen that hold the fill value.
int64 count_filled_pixels(BRect frame, int32 bytes) {
  const display_control::Mode mode = display_control::current_mode();
  const uint8* memory = display_control::video_memory();
  const uint32 value = fill_value(bytes);
  int64 count = 0;
  const int32 left = std::max<int32>(0, int32(frame.left));
  const int32 top = std::max<int32>(0, int32(frame.top));
  const int32 right = std::min<int32>(mode.width - 1, int32(frame.right));
  const int32 bottom = std::min<int32>(mode.height - 1, int32(frame.bottom));
  for (int32 y = top; y <= bottom; y++) {
    const uint8* row = memory + size_t(y) * size_t(mode.bytes_per_row);
    for (int32 x = left; x <= right; x++) {
      uint32 pixel = 0;
      std::memcpy(&pixel, row + size_t(x) * size_t(bytes), size_t(bytes));
      if (pixel == value) count++;
    }
  }
  return count;
}

// The frameworks whose client and presenter share every frame: judged against the same
// hand-off between two threads of the benchmark's own.
bool has_hand_off_limit(const Config& config) {
  return (config.kind == Kind::Bitmap || config.kind == Kind::Direct || config.kind == Kind::DirectLC) &&
         config.mode == Mode::Throughput && !config.half_covered;
}

// One pair: the framework's run, then, on the processors its client and presenter ran on
// and with its window still there, what it is judged against. Every repetition of a
// benchmark is one such pair, so the two alternate in one process.
void run_config(benchmark::State& state, const Config& config) {
  const bool fast_retrace = config.kind == Kind::Screen;
  set_desktop_for(config);
  if (fast_retrace) display_control::set_retrace_rate(1000);

  FrameworkParams params;
  params.buffer_count = config.ring;
  params.space = config.space;
  params.corner = BPoint(float(config.width - 1), float(config.height - 1));
  long status = B_OK;
  const char* message = "";
  Built built = build_framework(config.kind, params, status, message);
  if (status != B_OK) {
    state.SkipWithError(message);
    quit_window(built.window);
    return;
  }

  // The reference: this frame, copied row by row to where the window shows it.
  const int32 bytes = bytes_per_pixel(config.space);
  const display_control::Mode mode = display_control::current_mode();
  const BRect frame = built.window->Frame();
  std::vector<uint8> source(size_t(config.width) * size_t(config.height) * size_t(bytes), 0x3C);
  const int32 ref_left = config.kind == Kind::Screen ? 0 : std::max<int32>(0, int32(frame.left));
  const int32 ref_top = config.kind == Kind::Screen ? 0 : std::max<int32>(0, int32(frame.top));
  const int32 ref_bytes = bytes_per_pixel(mode.space);
  const bench::FrameCopy reference{source.data(), config.width * bytes,
                                   display_control::video_memory() + size_t(ref_top) * size_t(mode.bytes_per_row) +
                                       size_t(ref_left) * size_t(ref_bytes),
                                   mode.bytes_per_row, config.width * bytes, config.height};

  Client client;
  client.config = config;
  client.framework = built.framework;
  client.finished = create_sem(0, "bench_finished");
  client.video_memory = display_control::video_memory();
  client.video_memory_size = display_control::video_memory_size();

  built.window->Show();
  BWindow* cover = config.half_covered ? show_cover(built.window->Frame()) : nullptr;

  std::thread poller;
  if (config.mode == Mode::Latency) {
    const BRect shown = built.window->Frame();
    client.watched_pixel = display_control::video_memory() +
                           size_t(int32(shown.top) + config.height - 1) * size_t(mode.bytes_per_row) +
                           size_t(int32(shown.left) + config.width - 1) * 4;
    client.latencies_us.reserve(1 << 20);
    client.polling.store(true);
    poller = std::thread(poll_screen, &client);
  }

  thread_id drawing =
      spawn_thread(client_thread, FRAMEWORK_DRAWING_THREAD_NAME, B_NORMAL_PRIORITY, &client);
  resume_thread(drawing);

  // Where the client and its presenter run, sampled while the client measures; what the
  // sampling costs this thread there is taken out of the process's figures. The null
  // framework's frames of a few nanoseconds are left alone: nothing is measured beside
  // them on the client's processor.
  const bool sample = !(config.kind == Kind::Null && config.drawing.kind == Drawing::Marker);
  bench::Placement placement;
  bench::Costs sampling{0, 0, 0, 0, 0};
  for (auto _ : state) {
    if (!sample) {
      // Bounded: a framework that stops presenting fails the run instead of hanging it.
      const bigtime_t limit = bigtime_t((config.seconds + 20) * 1e6);
      if (acquire_sem_etc(client.finished, 1, B_RELATIVE_TIMEOUT, limit) != B_OK) {
        client.failed = true;
        client.failure = "the client did not finish in time";
      }
    } else {
      const bench::OwnCosts own;
      const int64 limit = bench::now_ns() + int64((config.seconds + 20) * 1e9);
      bool started = false;
      bench::Costs first{};
      bench::Costs last{};
      // A look every 20 ms, until the client says it has finished.
      while (acquire_sem_etc(client.finished, 1, B_RELATIVE_TIMEOUT, 0) != B_OK) {
        if (bench::now_ns() > limit) {
          client.failed = true;
          client.failure = "the client did not finish in time";
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!client.measuring.load()) continue;
        if (!started) {
          first = own.take();
          placement.start();
          started = true;
        } else {
          placement.sample();
        }
        last = own.take();
      }
      if (started) sampling = last - first;
    }
    state.SetIterationTime(client.seconds > 0 ? client.seconds : 1e-6);
  }
  int32 client_cpu = -1, presenter_cpu = -1;
  double shared_share = -1;
  if (sample) {
    client_cpu = placement.cpu_of(client.tid.load());
    // The null framework presents nothing: its client has no partner.
    if (config.kind != Kind::Null) {
      const int32 presenter =
          placement.busiest({client.tid.load(), bench::current_tid(), client.poller_tid.load()});
      presenter_cpu = placement.cpu_of(presenter);
      shared_share = placement.shared_share(client.tid.load(), presenter);
    }
  }

  if (poller.joinable()) {
    client.polling.store(false);
    poller.join();
  }

  // What reached the screen, before anything else is drawn there.
  double copied_fraction = -1;
  if (config.mode == Mode::Throughput && config.drawing.kind == Drawing::Marker &&
      (config.kind == Kind::Bitmap || config.kind == Kind::Direct || config.kind == Kind::DirectLC)) {
    const int64 filled = count_filled_pixels(built.window->Frame(), bytes);
    copied_fraction = double(filled) / (double(config.width) * double(config.height));
  }

  // Beside the run, on its processors: first what it left in flight is done, and the
  // distance between the two processors is taken before and after. The hand-off first:
  // the host moves processors within seconds, and it is the closest comparison.
  bench::wait_for_other_threads_to_sleep(500'000'000);
  const double round_trip_before = bench::line_round_trip_ns(client_cpu, presenter_cpu);
  const int32 copying_cpu = presenter_cpu >= 0 ? presenter_cpu : client_cpu;

  // The same frames handed over between two threads of the benchmark's own, on the
  // client's and the presenter's processors, through the window's own slots.
  bench::HandOffRun limit;
  if (has_hand_off_limit(config) && !client.failed) {
    bench::HandOff hand_off;
    hand_off.slots = client.slots;
    hand_off.slot_bytes_per_row = client.slot_bytes_per_row;
    hand_off.width = config.width;
    hand_off.height = config.height;
    hand_off.bytes_per_pixel = bytes;
    hand_off.drawing = config.drawing;
    hand_off.copy = reference;
    hand_off.client_cpu = client_cpu;
    hand_off.presenter_cpu = presenter_cpu;
    hand_off.seconds = config.seconds;
    limit = bench::run_hand_off(hand_off);
  }

  // The copy alone, where the presenter copied.
  bench::ReferenceTiming ref;
  // What a direct presenter's copying alone reaches: the same copy from the ring's own
  // slots in turn, on one thread. Once the slots outgrow the caches, this is what bounds it.
  double ring_ref_fps = -1;
  {
    const bench::PinnedThread pin(copying_cpu);
    ref = bench::time_reference_copy(reference, 0.1);
    if ((config.kind == Kind::Direct || config.kind == Kind::DirectLC) && config.mode == Mode::Throughput &&
        config.drawing.kind == Drawing::Marker && !client.slots.empty()) {
      bench::FrameCopy from_slots = reference;
      from_slots.source_stride = client.slot_bytes_per_row;
      ring_ref_fps = bench::rotating_copy_fps(
          from_slots, std::vector<const uint8_t*>(client.slots.begin(), client.slots.end()), 0.1);
    }
  }

  // SDL's path for the same frame and drawing, on the client's processor (SDL runs on
  // the client's thread).
  double sdl_fps = -1;
#if FRAMEKIT_BENCH_SDL
  if (config.compare_sdl != 0 && g_sdl_started) {
    const bench::PinnedThread pin(client_cpu);
    bench::SdlPaths sdl(config.width, config.height);
    if (sdl.ok())
      sdl_fps = sdl.run(config.compare_sdl == 1 ? bench::SdlPath::WindowSurface : bench::SdlPath::StreamingTexture,
                        config.drawing, 0.2)
                    .fps();
  }
#endif

  // A client with work of its own: how long that work takes alone on its processor.
  double client_alone_us = -1;
  if (config.drawing.kind == Drawing::FixedWork) {
    const bench::PinnedThread pin(client_cpu);
    client_alone_us = bench::time_work_alone(config.drawing.work_us);
  }
  const double round_trip_after = bench::line_round_trip_ns(client_cpu, presenter_cpu);

  if (cover != nullptr) quit_window(cover);
  quit_window(built.window);
  wait_for_thread(drawing, nullptr);
  delete_sem(client.finished);
  if (fast_retrace) display_control::set_retrace_rate(60);

  if (client.failed) {
    state.SkipWithError(client.failure.c_str());
    return;
  }

  const double fps = client.seconds > 0 ? double(client.frames) / client.seconds : 0;
  state.counters["frames"] = double(client.frames);
  state.counters["fps"] = fps;
  state.counters["us_per_frame"] = fps > 0 ? 1e6 / fps : 0;
  state.counters["ref_fps"] = ref.frames_per_second;
  state.counters["ref_us"] = ref.frames_per_second > 0 ? 1e6 / ref.frames_per_second : 0;
  state.counters["copy_p50_us"] = ref.p50_us;
  state.counters["x_ref"] = ref.frames_per_second > 0 ? fps / ref.frames_per_second : 0;
  if (ring_ref_fps > 0) state.counters["ring_ref_fps"] = ring_ref_fps;
  double cpu_us_per_frame = -1;
  if (config.mode == Mode::Throughput) {
    const bench::CostsPerFrame costs =
        bench::per_frame(client.start_costs, client.end_costs - sampling, client.frames);
    state.counters["allocs_per_frame"] = costs.allocations;
    state.counters["syscalls_per_frame"] = costs.syscalls;
    state.counters["futex_per_frame"] = costs.futex_calls;
    state.counters["kernel_futex_per_frame"] = costs.kernel_futex_calls;
    state.counters["cpu_us_per_frame"] = cpu_us_per_frame = costs.cpu_us;
  }
  if (sample) {
    state.counters["client_cpu"] = client_cpu;
    state.counters["presenter_cpu"] = presenter_cpu;
    state.counters["shared_cpu_share"] = shared_share;
    state.counters["round_trip_before_ns"] = round_trip_before;
    state.counters["round_trip_after_ns"] = round_trip_after;
  }
  if (limit.ran) {
    state.counters["limit_fps"] = limit.fps();
    state.counters["x_limit"] = limit.fps() > 0 ? fps / limit.fps() : 0;
    state.counters["limit_cpu_us_per_frame"] = limit.cpu_us_per_frame();
    if (cpu_us_per_frame > 0 && limit.cpu_us_per_frame() > 0)
      state.counters["cpu_x_limit"] = cpu_us_per_frame / limit.cpu_us_per_frame();
    if (config.drawing.kind != Drawing::Marker) state.counters["limit_draw_us"] = limit.draw_us_per_frame();
  }
  if (config.drawing.kind == Drawing::FixedWork) {
    state.counters["work_us"] = double(config.drawing.work_us);
    state.counters["client_alone_us"] = client_alone_us;
  }
  if (sdl_fps > 0) {
    state.counters["sdl_fps"] = sdl_fps;
    state.counters["x_sdl"] = fps / sdl_fps;
  }
  if (client.draw_us >= 0) {
    state.counters["open_us"] = client.open_us;
    state.counters["draw_us"] = client.draw_us;
  }
  if (config.kind == Kind::Screen)
    state.counters["drawn_in_video_memory"] = client.bits_outside_video_memory ? 0 : 1;
  if (copied_fraction >= 0) {
    state.counters["copied_fraction"] = copied_fraction;
    state.counters["bytes_per_second"] =
        fps * copied_fraction * double(config.width) * double(config.height) * double(bytes);
  }
  if (config.mode == Mode::Latency) {
    state.counters["lat_p50_us"] = bench::percentile(client.latencies_us, 0.50);
    state.counters["lat_p99_us"] = bench::percentile(client.latencies_us, 0.99);
  }
}

// ---- The window-screen framework against its clocks ----

// Flips per second at the default 60 Hz retrace, or with the retrace wait failing (the
// framework paces itself at 18000 us). Measured from the client: with a trivial
// drawing it always waits for its next slot, which a flip gives back.
void run_retrace(benchmark::State& state, bool retrace) {
  display_control::set_mode(1024, 768, B_RGB32);
  display_control::set_retrace_rate(60);
  display_control::set_retrace_enabled(retrace);

  FrameworkParams params;
  params.buffer_count = 3;
  params.space = B_RGB32;
  params.corner = BPoint(639, 479);
  long status = B_OK;
  const char* message = "";
  FrmWindowScreen* window = new FrmWindowScreen(params, status, message);
  if (status != B_OK) {
    state.SkipWithError(message);
    quit_window(window);
    display_control::set_retrace_enabled(true);
    return;
  }

  struct Pacing {
    Framework* framework;
    sem_id finished;
    std::vector<int64> opened;   // when each frame_open returned
    bool failed = false;
  } pacing{window, create_sem(0, "bench_finished"), {}};
  pacing.opened.reserve(4096);

  window->Show();
  thread_id drawing = spawn_thread(
      [](void* data) -> int32 {
        Pacing& p = *static_cast<Pacing*>(data);
        Framework::Buffer b;
        // 20 frames to settle, then two seconds' worth of flips.
        const int32 frames = 20 + 120;
        for (int32 i = 0; i < frames; i++) {
          if (p.framework->frame_open(b) != B_OK) {
            p.failed = true;
            break;
          }
          p.opened.push_back(bench::now_ns());
          bench::draw_marker(b.bits, b.bytes_per_row, b.width, b.height, 4, uint32(i));
          p.framework->frame_close();
        }
        release_sem(p.finished);
        return 0;
      },
      FRAMEWORK_DRAWING_THREAD_NAME, B_NORMAL_PRIORITY, &pacing);
  resume_thread(drawing);

  double seconds = 0;
  for (auto _ : state) {
    if (acquire_sem_etc(pacing.finished, 1, B_RELATIVE_TIMEOUT, 30'000'000) != B_OK)
      pacing.failed = true;
    if (!pacing.failed && pacing.opened.size() > 21)
      seconds = double(pacing.opened.back() - pacing.opened[20]) / 1e9;
    state.SetIterationTime(seconds > 0 ? seconds : 1e-6);
  }
  quit_window(window);
  wait_for_thread(drawing, nullptr);
  delete_sem(pacing.finished);
  display_control::set_retrace_enabled(true);

  if (pacing.failed || seconds <= 0) {
    state.SkipWithError("the window-screen client did not get its frames");
    return;
  }
  const double flips = double(pacing.opened.size() - 21);
  const double expected = retrace ? 60.0 : 1e6 / 18000.0;
  state.counters["flips_per_second"] = flips / seconds;
  state.counters["expected_per_second"] = expected;
  state.counters["deviation"] = (flips / seconds) / expected - 1.0;
}

// ---- Registration ----

std::string size_name(const Config& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
         std::to_string(bits_of(c.space));
}

void add(const Config& c, const std::string& suffix) {
  std::string name;
  if (c.mode == Mode::Latency) {
    name = std::string("Latency/") + kind_name(c.kind) + "/" + size_name(c);
  } else {
    name = std::string("Frames/") + kind_name(c.kind) + "/" + size_name(c);
    if (c.kind != Kind::Null) name += "/ring:" + std::to_string(c.ring);
    name += "/" + suffix;
  }
  benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& state) { run_config(state, c); })
      ->Iterations(1)
      ->Repetitions(bench::pairs_per_benchmark())
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void register_all() {
  const Kind kinds[] = {Kind::Null, Kind::Bitmap, Kind::Direct, Kind::DirectLC, Kind::Screen};
  const struct { int32 w, h; } sizes[] = {{320, 240}, {640, 480}, {1024, 768}, {1600, 1200}};
  for (Kind kind : kinds) {
    for (const auto& size : sizes) {
      for (uint32 ring : {1u, 2u, 3u}) {
        if (kind == Kind::Null && ring != 1) continue;   // no ring: one run per size
        Config c;
        c.kind = kind;
        c.width = size.w;
        c.height = size.h;
        c.ring = ring;
        // The bitmap framework against SDL's streaming texture, at the reference size.
        if (kind == Kind::Bitmap && size.w == 640 && ring == 3) c.compare_sdl = 2;
        add(c, "marker");
      }
    }
    for (color_space space : {B_RGB16, B_CMAP8}) {
      for (uint32 ring : {1u, 2u, 3u}) {
        if (kind == Kind::Null && ring != 1) continue;
        Config c;
        c.kind = kind;
        c.space = space;
        c.ring = ring;
        add(c, "marker");
      }
    }
  }
  // A client that writes every pixel, for the copying frameworks, against SDL's window
  // surface with the same client.
  for (Kind kind : {Kind::Bitmap, Kind::Direct, Kind::DirectLC}) {
    Config c;
    c.kind = kind;
    c.drawing.kind = Drawing::EveryPixel;
    c.compare_sdl = 1;
    add(c, "every_pixel");
  }
  // A client that spends a fixed time on each frame, as a renderer does: every
  // framework should keep up with it (the window-screen one up to its retrace).
  for (int64 work_us : {1300, 400}) {
    for (Kind kind : kinds) {
      Config c;
      c.kind = kind;
      c.drawing = {Drawing::FixedWork, work_us};
      c.seconds = 0.3;
      add(c, "client_" + std::to_string(work_us) + "us");
    }
  }
  // Half of the window covered by another.
  {
    Config c;
    c.kind = Kind::Direct;
    c.half_covered = true;
    add(c, "half_covered");
  }
  for (Kind kind : {Kind::Bitmap, Kind::Direct, Kind::DirectLC}) {
    Config c;
    c.kind = kind;
    c.mode = Mode::Latency;
    add(c, "");
  }
  benchmark::RegisterBenchmark("Retrace/FrmWindowScreen/retrace_60Hz",
                               [](benchmark::State& s) { run_retrace(s, true); })
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Retrace/FrmWindowScreen/software_pacing",
                               [](benchmark::State& s) { run_retrace(s, false); })
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread of the run is counted.
  bench::start_syscall_counting();
  bench::calibrate_work();
  benchmark::Initialize(&argc, argv);

  g_app = new BenchApplication;
  g_app_thread = spawn_thread(run_application, "bench_application", B_NORMAL_PRIORITY, g_app);
  resume_thread(g_app_thread);
  while (g_app->IsLaunching()) snooze(1000);   // a tool's start-up, not a test

#if FRAMEKIT_BENCH_SDL
  std::string sdl_error;
  g_sdl_started = bench::start_sdl(&sdl_error);
  if (!g_sdl_started) std::fprintf(stderr, "framework_bench: no SDL comparison: %s\n", sdl_error.c_str());
#endif
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#if FRAMEKIT_BENCH_SDL
  if (g_sdl_started) bench::stop_sdl();
#endif

  g_app->allow_quit.store(true);
  be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  wait_for_thread(g_app_thread, nullptr);
  delete g_app;
  return 0;
}
