// The display server's life: creation, its thread and request queue, video memory, the
// retrace clock, the scan-out, and the queries that only read the screen.
#include "server/private/Server.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "graphics/blit.h"
#include "kernel/private/KernelInternal.h"
#include "server/private/Controllers.h"

namespace fk::server {
namespace {

constexpr size_t kDefaultVideoMemory = 32u << 20;
std::atomic<size_t> g_configured_video_memory{kDefaultVideoMemory};

std::once_flag g_once;
std::atomic<Server*> g_server{nullptr};
thread_local bool t_on_server_thread = false;
thread_local bool t_on_hook_thread = false;
thread_local int32 t_update_passes = 0;   // update passes the calling thread is inside
thread_local int64 t_waited_retrace = -1;  // the retrace the thread's last wait ended at

bigtime_t monotonic_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<bigtime_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

void report(const std::string& text) { std::fprintf(stderr, "framekit: %s\n", text.c_str()); }

size_t configured_video_memory_size() { return g_configured_video_memory.load(); }
void configure_video_memory_size(size_t bytes) { g_configured_video_memory.store(bytes); }

Server& Server::instance() {
  std::call_once(g_once, [] {
    Server* server = new Server();
    g_server.store(server);
    std::atexit([] { g_server.load()->shutdown(); });
  });
  return *g_server.load();
}

Server* Server::existing() { return g_server.load(); }

Server::Server() {
  fRetraceEpoch = monotonic_now();
  fDesktopMode = ModeInfo{1024, 768, B_RGB32};
  fMode = fDesktopMode;
  if (!map_video_memory(configured_video_memory_size())) {
    report("cannot map video memory; falling back to 8 MiB");
    map_video_memory(8u << 20);
  }
  fWorkspaceActive.assign(32, nullptr);
  // Kernel threads, so that hooks run on threads the kernel knows; a failed spawn (a
  // test's fault injection aimed at someone else's call) is retried once, and a thread
  // of the standard library serves if the kernel cannot give one at all.
  const auto start = [this](thread_func entry, const char* name, void (Server::*loop)()) {
    thread_id thread = -1;
    for (int attempt = 0; attempt < 2 && thread < 0; ++attempt)
      thread = spawn_thread(entry, name, B_DISPLAY_PRIORITY, this);
    if (thread >= 0)
      resume_thread(thread);
    else
      std::thread([this, loop] { (this->*loop)(); }).detach();
    return thread;
  };
  fThread = start(thread_entry, "display_server", &Server::thread_loop);
  fHookThread = start(hook_thread_entry, "screen_connection", &Server::hook_loop);
  // The first screen: the desktop, painted, before anyone looks at it.
  run([this] { update_screen(); });
}

bool Server::map_video_memory(size_t bytes) {
  size_t page = page_size();
  size_t size = (bytes + page - 1) / page * page;
  if (size == 0) return false;
  void* mapping = mmap(nullptr, size + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  uint8* base = static_cast<uint8*>(mapping);
  if (mprotect(base + page, size, PROT_READ | PROT_WRITE) != 0) {
    munmap(mapping, size + 2 * page);
    return false;
  }
  if (fMapping) {
    // A scan-out may still be reading the old memory on a thread of its own.
    if (fScanout) fScanout->forget_video_memory();
    munmap(fMapping, fMappingSize);
  }
  fMapping = base;
  fMappingSize = size + 2 * page;
  fVideoMemory = base + page;
  fVideoMemorySize = size;
  return true;
}

// ---- The thread and its queue. ----

int32 Server::thread_entry(void* server) {
  static_cast<Server*>(server)->thread_loop();
  return 0;
}

bool Server::on_server_thread() const { return t_on_server_thread; }

void Server::run(std::function<void()> work, Beside beside) {
  if (on_server_thread()) {
    work();
    return;
  }
  Request request{std::move(work), beside == Beside::kHooks || t_on_hook_thread};
  std::unique_lock<std::mutex> lock(fQueueMutex);
  if (fStopping) return;
  fQueue.push_back(&request);
  fQueueCondition.notify_one();
  fDoneCondition.wait(lock, [&] { return request.done; });
}

void Server::thread_loop() {
  t_on_server_thread = true;
  // The host's game controllers, before a scan-out may start SDL on a thread of its own.
  ControllerHub::instance().start_host_source();
  {
    const char* chosen = std::getenv("FRAMEKIT_DISPLAY");
    std::string name = chosen && *chosen ? chosen : "headless";
    std::string error;
    fScanout = fk::scanout::create_scanout(name, &error);
    if (!fScanout) {
      report(error + "; using the headless scan-out");
      fScanout = fk::scanout::make_headless_scanout();
      name = "headless";
    }
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fScanoutName = name;
      attach_scanout_locked();
    }
    follow_host_refresh();
  }

  std::unique_lock<std::mutex> queue(fQueueMutex);
  bigtime_t next_tick = 0;   // the retrace tick due next; 0 while none is planned
  for (;;) {
    if (!fQueue.empty()) {
      Request* request = fQueue.front();
      fQueue.pop_front();
      queue.unlock();
      request->work();
      queue.lock();
      request->done = true;
      fDoneCondition.notify_all();
      continue;
    }
    if (fStopping) break;
    if (fPollRequested) {
      // Host input is handed over as it comes, not only at retraces.
      fPollRequested = false;
      queue.unlock();
      if (fScanout) fScanout->poll(*this);
      queue.lock();
      continue;
    }
    if (!fScanout || !fScanout->presents_at_retrace()) {
      next_tick = 0;
      fQueueCondition.wait(queue);
      continue;
    }
    // Every retrace is shown, also one that came while a request kept this thread busy.
    const bigtime_t period = fRetracePeriod.load();
    const bigtime_t now = monotonic_now();
    const bigtime_t after_now = fRetraceEpoch + ((now - fRetraceEpoch) / period + 1) * period;
    if (next_tick == 0 || next_tick > after_now) next_tick = after_now;   // a new rate too
    if (now < next_tick) {
      fQueueCondition.wait_for(queue, std::chrono::microseconds(next_tick - now));
      continue;
    }
    next_tick = after_now;
    queue.unlock();
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (fScanout && !fHostWindows) fScanout->present(displayed_surface_locked());
    }
    if (fScanout) fScanout->poll(*this);
    queue.lock();
  }
}

int32 Server::hook_thread_entry(void* server) {
  static_cast<Server*>(server)->hook_loop();
  return 0;
}

void Server::hook_loop() {
  t_on_hook_thread = true;
  std::unique_lock<std::mutex> queue(fQueueMutex);
  for (;;) {
    fHookCondition.wait(queue, [&] { return fHookCall != nullptr; });
    HookCall* call = fHookCall;
    fHookCall = nullptr;
    queue.unlock();
    (*call->hook)();
    queue.lock();
    call->done = true;
    fQueueCondition.notify_all();
  }
}

void Server::call_screen_connected(WindowRecord* record, bool connected) {
  BWindowScreen* screen = static_cast<BWindowScreen*>(record->window);
  const std::function<void()> hook = [screen, connected] { screen->ScreenConnected(connected); };
  HookCall call{&hook};
  std::unique_lock<std::mutex> queue(fQueueMutex);
  fHookCall = &call;
  fHookCondition.notify_one();
  while (!call.done) {
    auto beside = std::find_if(fQueue.begin(), fQueue.end(),
                               [](const Request* request) { return request->beside_hooks; });
    if (beside == fQueue.end()) {
      fQueueCondition.wait(queue);
      continue;
    }
    Request* request = *beside;
    fQueue.erase(beside);
    queue.unlock();
    request->work();
    queue.lock();
    request->done = true;
    fDoneCondition.notify_all();
  }
}

void Server::shutdown() {
  if (on_server_thread()) return;
  if (ControllerHub* controllers = ControllerHub::existing()) controllers->stop_host_source();
  std::unique_lock<std::mutex> queue(fQueueMutex);
  if (fStopping) return;
  // On the heap: if a hook never returns, the server thread may still reach this request
  // after the process has moved on; it is then left behind rather than freed.
  Request* request = new Request{[this] {
    std::unique_ptr<fk::scanout::Scanout> gone;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      gone = std::move(fScanout);
    }
    // Destroyed without the lock: its thread may be waiting for it (host_windows()).
  }};
  fQueue.push_back(request);
  fStopping = true;
  fQueueCondition.notify_one();
  // A hook that never returns must not hold up the exit of the process.
  if (fDoneCondition.wait_for(queue, std::chrono::seconds(2), [&] { return request->done; })) {
    delete request;
  }
}

void Server::sync() {
  run([] {}, Beside::kHooks);
}

// ---- Video memory and the mode. ----

clipping_rect Server::screen_rect_locked() const {
  return clipping_rect{0, 0, fMode.width - 1, fMode.height - 1};
}

fk::gfx::Surface Server::desktop_surface_locked() const {
  fk::gfx::Surface surface;
  surface.bits = fVideoMemory;
  surface.bytes_per_row = fMode.bytes_per_row();
  surface.width = fMode.width;
  surface.height = fMode.height;
  surface.space = fMode.space;
  surface.palette = &fPalette;
  return surface;
}

fk::gfx::Surface Server::displayed_surface_locked() const {
  fk::gfx::Surface surface = desktop_surface_locked();
  if (fExclusive) {
    int32 stride = fFrameBufferWidth * fMode.bytes_per_pixel();
    surface.bytes_per_row = stride;
    surface.bits = fVideoMemory + static_cast<size_t>(fDisplayY) * stride +
                   static_cast<size_t>(fDisplayX) * fMode.bytes_per_pixel();
  }
  return surface;
}

void Server::attach_scanout_locked() {
  if (!fScanout) return;
  fk::scanout::ScreenGeometry geometry{fMode.width, fMode.height, fMode.space};
  if (fScanout->attach(geometry) != B_OK && fScanoutName != "headless") {
    report("scan-out \"" + fScanoutName + "\" cannot show this mode; using headless");
    fScanout = fk::scanout::make_headless_scanout();
    fScanoutName = "headless";
    fScanout->attach(geometry);
  }
  fHostWindows = fScanout->hosts_windows();
  fScanout->set_poll_request([this] {
    std::lock_guard<std::mutex> queue(fQueueMutex);
    fPollRequested = true;
    fQueueCondition.notify_one();
  });
  fToldPointer = fk::scanout::PointerWish{};
  if (fHostWindows) fScanout->set_window_source(this);
}

void Server::follow_host_refresh() {
  double hertz = fScanout ? fScanout->refresh_rate() : 0;
  if (hertz > 0) set_retrace_rate(hertz);
}

bigtime_t Server::next_scan(bigtime_t now) {
  // An eighth of a period before each retrace (2 ms at 60 Hz): long enough for the
  // scan-out to have read every window by the retrace, short enough that a frame
  // finished later than that is rare for a client that draws in the rest of the period.
  const bigtime_t period = fRetracePeriod.load();
  const bigtime_t lead = period / 8;
  return fRetraceEpoch - lead + ((now + lead - fRetraceEpoch) / period + 1) * period;
}

// The top bit of the changes of a window shown at every listing.
constexpr uint64 kUntoldChanges = uint64(1) << 63;

void Server::host_windows(std::vector<fk::scanout::HostWindow>& windows) {
  std::lock_guard<std::mutex> lock(fMutex);
  ++fHostListings;
  size_t count = 0;
  for (WindowRecord* record : fWindows) {
    if (record->detached) continue;
    if (count == windows.size()) windows.emplace_back();
    fk::scanout::HostWindow& w = windows[count++];
    w.window = record->window;
    w.title = record->title;
    w.left = record->committed_frame.left;
    w.top = record->committed_frame.top;
    w.minimized = record->minimized;
    w.active = record == fActive;
    w.pixels = fk::gfx::Surface{};
    w.keep.reset();
    w.screen = false;
    w.flips_only = false;
    bool here = record->shown && record->on_workspace(fWorkspace);
    if (record->kind == WindowKind::kScreen) {
      w.mapped = here;
      w.screen = record == fExclusive;
      if (w.screen) w.pixels = displayed_surface_locked();
      w.flips_only = w.screen && record->reports_frames;
    } else {
      // While the exclusive screen has the display, the other windows are not on it.
      w.mapped = here && !fExclusive;
      if (record->pixels) {
        w.pixels = record->pixels->surface(nullptr);
        w.keep = record->pixels;
      }
    }
    if (w.pixels.space == B_CMAP8)
      std::copy(fPalette.Colors(), fPalette.Colors() + 256, w.colors.begin());
    w.pixels.palette = nullptr;
    // Drawn through the kits or reported by a framework, a picture changes only then;
    // memory a program writes on its own may change at any time, so it counts the
    // listings, in numbers of their own (the top bit set): the first count a window that
    // starts reporting its frames gives differs from every one it had before.
    bool told = record->kind == WindowKind::kNormal || record->reports_frames;
    w.changes = told ? record->changes : fHostListings | kUntoldChanges;
  }
  windows.resize(count);
}

status_t Server::set_video_memory_size(size_t bytes) {
  status_t result = B_OK;
  run([&] {
    std::lock_guard<std::mutex> lock(fMutex);
    uint64 needed = static_cast<uint64>(fDesktopMode.bytes_per_row()) * fDesktopMode.height;
    if (bytes == 0 || bytes < needed) {
      result = B_BAD_VALUE;
      return;
    }
    for (WindowRecord* record : fWindows) {
      if (!record->detached) {
        result = B_NOT_ALLOWED;
        return;
      }
    }
    if (fExclusive || !map_video_memory(bytes)) {
      result = fExclusive ? B_NOT_ALLOWED : B_NO_MEMORY;
      return;
    }
    configure_video_memory_size(bytes);
    clear_committed_locked();
  });
  if (result == B_OK) run([this] { update_screen(); });
  return result;
}

size_t Server::video_memory_size() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fVideoMemorySize;
}

uint8* Server::video_memory() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fVideoMemory;
}

int32 Server::display_area_x() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fExclusive ? fDisplayX : 0;
}

int32 Server::display_area_y() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fExclusive ? fDisplayY : 0;
}

ModeInfo Server::displayed_mode() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fMode;
}

ModeInfo Server::desktop_mode() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDesktopMode;
}

rgb_color Server::color_for_index(uint8 index) {
  std::lock_guard<std::mutex> lock(fMutex);
  return fPalette.ColorAt(index);
}

uint8 Server::index_for_color(rgb_color color) {
  std::lock_guard<std::mutex> lock(fMutex);
  return fPalette.IndexFor(color);
}

void Server::begin_update_pass() {
  std::lock_guard<std::mutex> lock(fMutex);
  ++fUpdatePasses;
  t_update_passes++;
}

void Server::end_update_pass() {
  std::lock_guard<std::mutex> lock(fMutex);
  --t_update_passes;
  if (--fUpdatePasses == 0) fUpdatePassesDone.notify_all();
}

std::vector<uint8> Server::capture_rgba(int32* width, int32* height) {
  std::unique_lock<std::mutex> lock(fMutex);
  // A pass of the calling thread itself cannot end while it waits here.
  if (t_update_passes == 0) {
    fUpdatePassesDone.wait_for(lock, std::chrono::seconds(1), [&] { return fUpdatePasses == 0; });
  }
  fk::gfx::Surface surface = displayed_surface_locked();
  if (width) *width = surface.width;
  if (height) *height = surface.height;
  if (fHostWindows && !fExclusive) return compose_host_windows_locked();
  std::vector<uint8> pixels(static_cast<size_t>(surface.width) * surface.height * 4);
  fk::gfx::convert_to_rgba(surface, clipping_rect{0, 0, surface.width - 1, surface.height - 1},
                           pixels.data());
  return pixels;
}

// The screen as the platform sees it: the desktop's colour with every window on it, in
// its own pixels, back to front.
std::vector<uint8> Server::compose_host_windows_locked() {
  const int32 width = fMode.width;
  const int32 height = fMode.height;
  std::vector<uint8> pixels(static_cast<size_t>(width) * height * 4);
  rgb_color desktop = ui_color(B_DESKTOP_COLOR);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = desktop.red;
    pixels[i + 1] = desktop.green;
    pixels[i + 2] = desktop.blue;
    pixels[i + 3] = 255;
  }
  std::vector<uint8> row;
  for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
    WindowRecord* record = *it;
    if (record->visible.IsEmpty() || !record->pixels) continue;
    const WindowPixels& own = *record->pixels;
    const clipping_rect& f = record->committed_frame;
    int64 left = std::max<int64>(f.left, 0), right = std::min<int64>(int64(f.left) + own.width, width) - 1;
    int64 top = std::max<int64>(f.top, 0), bottom = std::min<int64>(int64(f.top) + own.height, height) - 1;
    if (left > right || top > bottom) continue;
    row.resize(size_t(right - left + 1) * 4);
    fk::gfx::Surface source = own.surface(&fPalette);
    for (int64 y = top; y <= bottom; ++y) {
      clipping_rect in_window{int32(left - f.left), int32(y - f.top), int32(right - f.left),
                              int32(y - f.top)};
      fk::gfx::convert_to_rgba(source, in_window, row.data());
      std::memcpy(&pixels[(size_t(y) * width + size_t(left)) * 4], row.data(), row.size());
    }
  }
  return pixels;
}

// ---- The retrace clock: retrace k at epoch + k * period, on system_time(). ----

status_t Server::wait_for_retrace(bigtime_t timeout) {
  t_waited_retrace = -1;
  if (!fRetraceEnabled.load()) return B_ERROR;
  bigtime_t period = fRetracePeriod.load();
  bigtime_t now = system_time();
  int64 index = (now - fRetraceEpoch) / period + 1;
  bigtime_t next = fRetraceEpoch + index * period;
  if (timeout >= 0 && next - now > timeout) {
    snooze_until(now + timeout, B_SYSTEM_TIMEBASE);
    return B_TIMED_OUT;
  }
  snooze_until(next, B_SYSTEM_TIMEBASE);
  t_waited_retrace = index;
  return B_OK;
}

int64 Server::waited_retrace() const { return t_waited_retrace; }

bool Server::retrace_of(bigtime_t when, int64* index, bigtime_t* period) {
  if (!fRetraceEnabled.load()) return false;
  *period = fRetracePeriod.load();
  // The first retrace at or after `when`: the one that scans out what is there then.
  *index = (when - fRetraceEpoch + *period - 1) / *period;
  return true;
}

int64 Server::retrace_count() {
  return (system_time() - fRetraceEpoch) / fRetracePeriod.load();
}

void Server::use_virtual_clock(bool on) {
  if (!on) {
    fk::kernel::stop_virtual_clock();
    return;
  }
  // It starts on a retrace, so a test knows where the next one falls.
  bigtime_t period = fRetracePeriod.load();
  bigtime_t now = fk::kernel::host_time();
  fk::kernel::start_virtual_clock(fRetraceEpoch + (now - fRetraceEpoch) / period * period);
}

void Server::advance_retraces(int32 count) {
  if (count <= 0) return;
  const bigtime_t period = fRetracePeriod.load();
  fk::kernel::advance_virtual_clock([&](bigtime_t from) {
    return fRetraceEpoch + ((from - fRetraceEpoch) / period + count) * period;
  });
}

void Server::advance_time(bigtime_t microseconds) {
  if (microseconds <= 0) return;
  fk::kernel::advance_virtual_clock([&](bigtime_t from) {
    return microseconds > INT64_MAX - from ? INT64_MAX : from + microseconds;
  });
}

status_t Server::set_retrace_rate(double hertz) {
  // The clock counts whole microseconds: beyond 1000 Hz a period would lose too much of
  // itself to rounding.
  if (!(hertz >= 1.0 && hertz <= 1000.0)) return B_BAD_VALUE;
  fRetracePeriod.store(static_cast<int64>(1000000.0 / hertz + 0.5));
  return B_OK;
}

bigtime_t Server::retrace_period() const { return fRetracePeriod.load(); }

void Server::set_retrace_enabled(bool enabled) { fRetraceEnabled.store(enabled); }

// ---- Scan-out selection. ----

status_t Server::select_scanout(const std::string& name) {
  status_t result = B_OK;
  run([&] {
    std::string error;
    std::unique_ptr<fk::scanout::Scanout> scanout = fk::scanout::create_scanout(name, &error);
    if (!scanout) {
      report(error + "; using the headless scan-out");
      result = B_NAME_NOT_FOUND;
      if (fScanoutName == "headless") return;
      scanout = fk::scanout::make_headless_scanout();
    }
    bool was_hosting;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      was_hosting = fHostWindows;
      fScanout.swap(scanout);
      fScanoutName = result == B_OK ? name : "headless";
      attach_scanout_locked();
    }
    // The old one goes without the lock: its thread may be waiting for it.
    scanout.reset();
    follow_host_refresh();
    tell_scanout_pointer();
    // Between one picture of the screen and a window of the host each, every window is
    // drawn again where it now lies.
    if (was_hosting != fHostWindows) {
      {
        std::lock_guard<std::mutex> lock(fMutex);
        clear_committed_locked();
      }
      update_screen();
    }
  });
  // Wake the loop so that it picks up the new scan-out's tick.
  std::lock_guard<std::mutex> queue(fQueueMutex);
  fQueueCondition.notify_one();
  return result;
}

std::string Server::scanout_name() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fScanoutName;
}

}  // namespace fk::server
