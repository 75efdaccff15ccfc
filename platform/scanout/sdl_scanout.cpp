// The sdl scan-out: one window on the host desktop shows the displayed screen.
//
// All SDL calls run on one thread of this scan-out ("sdl_scanout"), which owns the
// host window. present(), on the server thread with the server's lock held, only
// copies the displayed area and wakes that thread, which converts and shows it.
// Host events are turned into screen-coordinate events on the SDL thread and queued;
// poll(), on the server thread, turns them into the user's actions:
//
//   host window loses focus        -> deactivate_all (the desktop takes the focus)
//   host window gains focus        -> activate the front window
//   host window minimized/restored -> minimize / restore the front window
//   host window's close button     -> the front window's close box
//   Escape                         -> the front window's close box
//   press on a window              -> activate (raise) it
//   press on the desktop           -> deactivate_all
//   drag on a tab                  -> move the window
//   press and release on a close box -> that window's close box
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/blit.h"
#include "graphics/palette.h"
#include "scanout/scanout.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace fk::scanout {
namespace {

// Reads of video memory, like a display controller's, are not synchronised with the
// programs drawing into it: a frame may be caught half drawn. ThreadSanitizer is told to
// look away from them.
struct UnsynchronisedVideoRead {
#if defined(__SANITIZE_THREAD__)
  UnsynchronisedVideoRead() { __tsan_ignore_thread_begin(); }
  ~UnsynchronisedVideoRead() { __tsan_ignore_thread_end(); }
#endif
};

constexpr const char* kWindowTitle = "framekit";

// A host event, already in screen pixels.
struct HostEvent {
  enum Kind { kPress, kRelease, kMotion, kEscape, kClose, kFocusGained, kFocusLost,
              kMinimized, kRestored };
  Kind kind;
  int32 x = 0;
  int32 y = 0;
};

// A copy of the displayed area, handed from present() to the SDL thread.
struct FrameCopy {
  std::vector<uint8> bytes;
  int32 bytes_per_row = 0;
  int32 width = 0;
  int32 height = 0;
  color_space space = B_NO_COLOR_SPACE;
  rgb_color colors[256] = {};   // the palette, for B_CMAP8
};

}  // namespace

class SdlScanout final : public Scanout {
public:
  SdlScanout() = default;
  ~SdlScanout() override;

  // Starts the SDL thread and waits until it has opened the host window (or failed,
  // with *error set).
  bool start(std::string* error);

  const char* name() const override { return "sdl"; }
  status_t attach(const ScreenGeometry& geometry) override;
  void present(const fk::gfx::Surface& displayed_area) override;
  void poll(ServerActions& actions) override;

private:
  void thread_main();
  bool open_window(std::string* error);
  void shut_down_sdl();
  void show_frame();
  void translate(const SDL_Event& event);
  void queue_event(HostEvent::Kind kind, int32 x = 0, int32 y = 0);
  // Host window coordinates to screen pixels (the window may be scaled by the host).
  void to_screen(int32 wx, int32 wy, int32* x, int32* y);
  void wake(int32 code);

  std::thread fThread;
  uint32 fWakeEvent = 0;         // SDL user event type; code 0: frame, 1: quit

  // Start-up hand-shake.
  std::mutex fStartMutex;
  std::condition_variable fStarted;
  bool fStartDone = false;
  bool fStartOk = false;
  std::string fStartError;

  // present() -> SDL thread.
  std::mutex fFrameMutex;
  FrameCopy fPending;
  bool fPendingFresh = false;
  std::atomic<bool> fFrameWakePosted{false};

  // SDL thread only.
  SDL_Window* fWindow = nullptr;
  bool fWindowShown = false;
  SDL_Surface* fStaging = nullptr;   // frame-sized XRGB8888, when the window needs scaling
  FrameCopy fShowing;
  fk::gfx::Palette fPalette;
  bool fPaletteSet = false;
  std::atomic<int32> fScreenWidth{0};
  std::atomic<int32> fScreenHeight{0};

  // SDL thread -> poll().
  std::mutex fEventMutex;
  std::vector<HostEvent> fEvents;

  // poll() only (server thread).
  BWindow* fDragWindow = nullptr;
  int32 fDragOffsetX = 0;
  int32 fDragOffsetY = 0;
  BWindow* fClosePressed = nullptr;   // close box pressed, waiting for the release
  BWindow* fMinimizedByHost = nullptr;
};

SdlScanout::~SdlScanout() {
  if (fThread.joinable()) {
    wake(1);
    fThread.join();
  }
}

bool SdlScanout::start(std::string* error) {
  fThread = std::thread([this] { thread_main(); });
  std::unique_lock<std::mutex> lock(fStartMutex);
  fStarted.wait(lock, [this] { return fStartDone; });
  if (!fStartOk) {
    lock.unlock();
    fThread.join();
    *error = fStartError;
    return false;
  }
  return true;
}

status_t SdlScanout::attach(const ScreenGeometry& geometry) {
  if (geometry.width <= 0 || geometry.height <= 0) return B_BAD_VALUE;
  // The host window follows the size of the frames present() hands over; nothing to do
  // until then.
  return B_OK;
}

void SdlScanout::present(const fk::gfx::Surface& area) {
  if (area.bits == nullptr || area.width <= 0 || area.height <= 0) return;
  int32 row_bytes = area.width * fk::gfx::bytes_per_pixel(area.space);
  if (row_bytes <= 0) return;
  {
    std::lock_guard<std::mutex> lock(fFrameMutex);
    FrameCopy& f = fPending;
    f.bytes.resize(size_t(row_bytes) * size_t(area.height));
    [[maybe_unused]] UnsynchronisedVideoRead unsynchronised;
    for (int32 y = 0; y < area.height; ++y)
      std::memcpy(f.bytes.data() + size_t(y) * row_bytes,
                  area.bits + int64(y) * area.bytes_per_row, size_t(row_bytes));
    f.bytes_per_row = row_bytes;
    f.width = area.width;
    f.height = area.height;
    f.space = area.space;
    if (area.space == B_CMAP8) {
      const fk::gfx::Palette& palette =
          area.palette ? *area.palette : fk::gfx::default_palette();
      std::memcpy(f.colors, palette.Colors(), sizeof f.colors);
    }
    fPendingFresh = true;
  }
  if (!fFrameWakePosted.exchange(true)) wake(0);
}

void SdlScanout::wake(int32 code) {
  SDL_Event event;
  SDL_zero(event);
  event.type = fWakeEvent;
  event.user.code = code;
  SDL_PushEvent(&event);
}

void SdlScanout::thread_main() {
  std::string error;
  bool ok = open_window(&error);
  {
    std::lock_guard<std::mutex> lock(fStartMutex);
    fStartDone = true;
    fStartOk = ok;
    fStartError = error;
  }
  fStarted.notify_all();
  if (!ok) return;

  for (;;) {
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) continue;
    if (event.type == fWakeEvent) {
      if (event.user.code == 1) break;
      fFrameWakePosted.store(false);
      show_frame();
      continue;
    }
    translate(event);
  }

  if (fStaging) SDL_FreeSurface(fStaging);
  SDL_DestroyWindow(fWindow);
  shut_down_sdl();
}

void SdlScanout::shut_down_sdl() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // The rest of SDL (its hints, its D-Bus connection) goes too, unless the program uses
  // SDL for something else.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

namespace {

// The environment variable's value, or NULL when it is unset or empty.
const char* env_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The host displays SDL was to open, for a message when none could be: "X display
// ":55"", "Wayland display "wayland-1"", both joined by "or", or empty. A driver chosen
// with SDL_VIDEODRIVER narrows it to that driver's display.
std::string displays_tried() {
  const char* driver = env_value("SDL_VIDEODRIVER");
  auto tried = [driver](const char* name) {
    return driver == nullptr || std::strcmp(driver, name) == 0;
  };
  std::string displays;
  if (const char* x = env_value("DISPLAY"); x != nullptr && tried("x11"))
    displays = std::string("X display \"") + x + "\"";
  if (const char* wayland = env_value("WAYLAND_DISPLAY"); wayland != nullptr && tried("wayland"))
    displays += (displays.empty() ? "" : " or ") + std::string("Wayland display \"") + wayland +
                "\"";
  return displays;
}

// What went wrong, led by the displays that could not be opened.
std::string open_failure(const std::string& reason) {
  std::string displays = displays_tried();
  return displays.empty() ? reason : "cannot open " + displays + "; " + reason;
}

}  // namespace

bool SdlScanout::open_window(std::string* error) {
  // SDL would otherwise settle for a driver that shows nothing, or take over the console.
  bool driver_chosen = env_value("SDL_VIDEODRIVER") != nullptr;
  if (!driver_chosen && env_value("DISPLAY") == nullptr && env_value("WAYLAND_DISPLAY") == nullptr) {
    *error = "DISPLAY and WAYLAND_DISPLAY are not set";
    return false;
  }
  // Signals stay the process's own; the host window's close button is an event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The host's own framebuffer path (shared memory images on X11): no OpenGL driver is
  // loaded for a plain copy of pixels.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The click that focuses the host window acts on the window under it too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = open_failure(SDL_GetError());
    shut_down_sdl();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver_chosen && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    *error = open_failure(std::string("SDL found only its \"") + driver + "\" driver");
    shut_down_sdl();
    return false;
  }
  fWakeEvent = SDL_RegisterEvents(1);
  fWindow = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024,
                             768, SDL_WINDOW_HIDDEN);
  if (fWindow == nullptr || fWakeEvent == uint32(-1)) {
    *error = SDL_GetError();
    if (fWindow) SDL_DestroyWindow(fWindow);
    fWindow = nullptr;
    shut_down_sdl();
    return false;
  }
  return true;
}

void SdlScanout::show_frame() {
  {
    std::lock_guard<std::mutex> lock(fFrameMutex);
    if (!fPendingFresh) return;
    std::swap(fPending, fShowing);
    fPendingFresh = false;
  }
  FrameCopy& f = fShowing;

  // The window takes the size of the displayed screen (the exclusive screen's mode too).
  if (f.width != fScreenWidth.load() || f.height != fScreenHeight.load()) {
    SDL_SetWindowSize(fWindow, f.width, f.height);
    fScreenWidth.store(f.width);
    fScreenHeight.store(f.height);
    if (fStaging) SDL_FreeSurface(fStaging);
    fStaging = nullptr;
  }
  // Shown with its first frame; later the host may hide (minimize) it, which is its
  // user's business.
  if (!fWindowShown) {
    SDL_ShowWindow(fWindow);
    fWindowShown = true;
  }

  fk::gfx::Surface source;
  source.bits = f.bytes.data();
  source.bytes_per_row = f.bytes_per_row;
  source.width = f.width;
  source.height = f.height;
  source.space = f.space;
  if (f.space == B_CMAP8) {
    if (!fPaletteSet || std::memcmp(fPalette.Colors(), f.colors, sizeof f.colors) != 0) {
      fPalette.SetColors(0, 256, f.colors);
      fPaletteSet = true;
    }
    source.palette = &fPalette;
  }

  SDL_Surface* window_surface = SDL_GetWindowSurface(fWindow);
  if (window_surface == nullptr) return;
  // XRGB8888 is B, G, R, X in memory, which is B_RGB32.
  bool direct = window_surface->w == f.width && window_surface->h == f.height &&
                (window_surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                 window_surface->format->format == SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* target = window_surface;
  if (!direct) {
    if (fStaging == nullptr)
      fStaging = SDL_CreateRGBSurfaceWithFormat(0, f.width, f.height, 32, SDL_PIXELFORMAT_RGB888);
    if (fStaging == nullptr) return;
    target = fStaging;
  }
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  fk::gfx::Surface dest;
  dest.bits = static_cast<uint8*>(target->pixels);
  dest.bytes_per_row = target->pitch;
  dest.width = target->w;
  dest.height = target->h;
  dest.space = B_RGB32;
  clipping_rect all = {0, 0, f.width - 1, f.height - 1};
  fk::gfx::blit(source, all, dest, all);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (!direct) SDL_BlitScaled(fStaging, nullptr, window_surface, nullptr);
  SDL_UpdateWindowSurface(fWindow);
}

void SdlScanout::to_screen(int32 wx, int32 wy, int32* x, int32* y) {
  int32 w = 0, h = 0;
  SDL_GetWindowSize(fWindow, &w, &h);
  int32 sw = fScreenWidth.load(), sh = fScreenHeight.load();
  *x = (w > 0 && sw > 0) ? int32(int64(wx) * sw / w) : wx;
  *y = (h > 0 && sh > 0) ? int32(int64(wy) * sh / h) : wy;
}

void SdlScanout::queue_event(HostEvent::Kind kind, int32 x, int32 y) {
  std::lock_guard<std::mutex> lock(fEventMutex);
  // Only the latest position of a run of motions matters.
  if (kind == HostEvent::kMotion && !fEvents.empty() && fEvents.back().kind == HostEvent::kMotion) {
    fEvents.back().x = x;
    fEvents.back().y = y;
    return;
  }
  fEvents.push_back(HostEvent{kind, x, y});
}

void SdlScanout::translate(const SDL_Event& event) {
  int32 x = 0, y = 0;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: queue_event(HostEvent::kClose); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: queue_event(HostEvent::kFocusGained); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: queue_event(HostEvent::kFocusLost); break;
        case SDL_WINDOWEVENT_MINIMIZED: queue_event(HostEvent::kMinimized); break;
        case SDL_WINDOWEVENT_RESTORED: queue_event(HostEvent::kRestored); break;
        default: break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) break;
      to_screen(event.button.x, event.button.y, &x, &y);
      queue_event(event.type == SDL_MOUSEBUTTONDOWN ? HostEvent::kPress : HostEvent::kRelease, x,
                  y);
      break;
    case SDL_MOUSEMOTION:
      to_screen(event.motion.x, event.motion.y, &x, &y);
      queue_event(HostEvent::kMotion, x, y);
      break;
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_ESCAPE && !event.key.repeat) queue_event(HostEvent::kEscape);
      break;
    default:
      break;
  }
}

void SdlScanout::poll(ServerActions& actions) {
  std::vector<HostEvent> events;
  {
    std::lock_guard<std::mutex> lock(fEventMutex);
    events.swap(fEvents);
  }
  for (const HostEvent& e : events) {
    switch (e.kind) {
      case HostEvent::kClose:
      case HostEvent::kEscape:
        if (BWindow* front = actions.front_window()) actions.click_close_box(front);
        break;
      case HostEvent::kFocusGained:
        if (BWindow* front = actions.front_window()) actions.activate(front);
        break;
      case HostEvent::kFocusLost:
        fDragWindow = nullptr;
        fClosePressed = nullptr;
        actions.deactivate_all();
        break;
      case HostEvent::kMinimized:
        fMinimizedByHost = actions.front_window();
        if (fMinimizedByHost) actions.minimize(fMinimizedByHost);
        break;
      case HostEvent::kRestored:
        if (fMinimizedByHost) actions.restore(fMinimizedByHost);
        fMinimizedByHost = nullptr;
        break;
      case HostEvent::kPress: {
        HitResult hit = actions.hit_test(e.x, e.y);
        if (hit.window == nullptr) {
          actions.deactivate_all();
          break;
        }
        actions.activate(hit.window);
        if (hit.part == HitPart::kTab) {
          fDragWindow = hit.window;
          fDragOffsetX = e.x - hit.frame.left;
          fDragOffsetY = e.y - hit.frame.top;
        } else if (hit.part == HitPart::kCloseBox) {
          fClosePressed = hit.window;
        }
        break;
      }
      case HostEvent::kMotion:
        if (fDragWindow) actions.move(fDragWindow, e.x - fDragOffsetX, e.y - fDragOffsetY);
        break;
      case HostEvent::kRelease: {
        if (fDragWindow) actions.move(fDragWindow, e.x - fDragOffsetX, e.y - fDragOffsetY);
        fDragWindow = nullptr;
        if (fClosePressed) {
          HitResult hit = actions.hit_test(e.x, e.y);
          if (hit.window == fClosePressed && hit.part == HitPart::kCloseBox)
            actions.click_close_box(hit.window);
          fClosePressed = nullptr;
        }
        break;
      }
    }
  }
}

std::unique_ptr<Scanout> make_sdl_scanout() {
  auto scanout = std::make_unique<SdlScanout>();
  std::string error;
  if (!scanout->start(&error)) {
    std::fprintf(stderr, "framekit: no window on the host display (%s)\n", error.c_str());
    return nullptr;
  }
  return scanout;
}

}  // namespace fk::scanout
