// The sdl scan-out: one window on the host desktop shows the displayed screen.
//
// All SDL calls run on one thread of this scan-out ("sdl_scanout"), which owns the
// host window. present(), on the server thread with the server's lock held, only notes
// where the displayed area lies and wakes that thread, which converts it straight from
// video memory into the host window: one copy per shown frame, none under the server's
// lock. A read in progress holds off the unmapping of video memory.
// Host events are turned into screen-coordinate events on the SDL thread and queued;
// poll(), on the server thread, hands them to the server:
//
//   host window loses focus        -> focus_lost (keys and buttons released, the desktop
//                                     takes the focus)
//   host window gains focus        -> activate the front window
//   host window minimized/restored -> minimize / restore the front window
//   host window's close button     -> the front window's close box
//   keys, text, pointer, buttons, wheel -> the server's input (which activates, drags a
//                                     tab, closes from a close box, or posts to a window)
//
// A key that types a character is held back until the host's text for it arrives (the
// next event, or kTextWait), so that it carries the character of the host's layout.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <InputDefs.h>
#include <OS.h>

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

std::atomic<sdl_read_hook> read_hook{nullptr};

// How long a key that types a character waits for the host's text (milliseconds).
constexpr uint32 kTextWait = 10;

// A host event: the window's own, or the user's input already in screen pixels.
struct HostEvent {
  enum Kind { kInput, kClose, kFocusGained, kFocusLost, kMinimized, kRestored };
  Kind kind;
  InputEvent input;
};

// The platform's code of a host key: the whole keyboard, B_KEY_UNKNOWN for the rest.
int32 key_code_for(SDL_Scancode scancode) {
  static constexpr struct {
    SDL_Scancode host;
    int32 key;
  } kKeys[] = {
      {SDL_SCANCODE_ESCAPE, B_KEY_ESCAPE},
      {SDL_SCANCODE_F1, B_KEY_F1}, {SDL_SCANCODE_F2, B_KEY_F2}, {SDL_SCANCODE_F3, B_KEY_F3},
      {SDL_SCANCODE_F4, B_KEY_F4}, {SDL_SCANCODE_F5, B_KEY_F5}, {SDL_SCANCODE_F6, B_KEY_F6},
      {SDL_SCANCODE_F7, B_KEY_F7}, {SDL_SCANCODE_F8, B_KEY_F8}, {SDL_SCANCODE_F9, B_KEY_F9},
      {SDL_SCANCODE_F10, B_KEY_F10}, {SDL_SCANCODE_F11, B_KEY_F11},
      {SDL_SCANCODE_F12, B_KEY_F12}, {SDL_SCANCODE_F13, B_KEY_F13},
      {SDL_SCANCODE_F14, B_KEY_F14}, {SDL_SCANCODE_F15, B_KEY_F15},
      {SDL_SCANCODE_PRINTSCREEN, B_KEY_PRINT}, {SDL_SCANCODE_SCROLLLOCK, B_KEY_SCROLL_LOCK},
      {SDL_SCANCODE_PAUSE, B_KEY_PAUSE},
      {SDL_SCANCODE_GRAVE, B_KEY_GRAVE},
      {SDL_SCANCODE_1, B_KEY_1}, {SDL_SCANCODE_2, B_KEY_2}, {SDL_SCANCODE_3, B_KEY_3},
      {SDL_SCANCODE_4, B_KEY_4}, {SDL_SCANCODE_5, B_KEY_5}, {SDL_SCANCODE_6, B_KEY_6},
      {SDL_SCANCODE_7, B_KEY_7}, {SDL_SCANCODE_8, B_KEY_8}, {SDL_SCANCODE_9, B_KEY_9},
      {SDL_SCANCODE_0, B_KEY_0},
      {SDL_SCANCODE_MINUS, B_KEY_MINUS}, {SDL_SCANCODE_EQUALS, B_KEY_EQUALS},
      {SDL_SCANCODE_BACKSPACE, B_KEY_BACKSPACE},
      {SDL_SCANCODE_INSERT, B_KEY_INSERT}, {SDL_SCANCODE_HOME, B_KEY_HOME},
      {SDL_SCANCODE_PAGEUP, B_KEY_PAGE_UP},
      {SDL_SCANCODE_NUMLOCKCLEAR, B_KEY_NUM_LOCK}, {SDL_SCANCODE_KP_DIVIDE, B_KEY_PAD_DIVIDE},
      {SDL_SCANCODE_KP_MULTIPLY, B_KEY_PAD_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, B_KEY_PAD_MINUS},
      {SDL_SCANCODE_TAB, B_KEY_TAB},
      {SDL_SCANCODE_Q, B_KEY_Q}, {SDL_SCANCODE_W, B_KEY_W}, {SDL_SCANCODE_E, B_KEY_E},
      {SDL_SCANCODE_R, B_KEY_R}, {SDL_SCANCODE_T, B_KEY_T}, {SDL_SCANCODE_Y, B_KEY_Y},
      {SDL_SCANCODE_U, B_KEY_U}, {SDL_SCANCODE_I, B_KEY_I}, {SDL_SCANCODE_O, B_KEY_O},
      {SDL_SCANCODE_P, B_KEY_P},
      {SDL_SCANCODE_LEFTBRACKET, B_KEY_LEFT_BRACKET},
      {SDL_SCANCODE_RIGHTBRACKET, B_KEY_RIGHT_BRACKET},
      {SDL_SCANCODE_BACKSLASH, B_KEY_BACKSLASH},
      {SDL_SCANCODE_DELETE, B_KEY_DELETE}, {SDL_SCANCODE_END, B_KEY_END},
      {SDL_SCANCODE_PAGEDOWN, B_KEY_PAGE_DOWN},
      {SDL_SCANCODE_KP_7, B_KEY_PAD_7}, {SDL_SCANCODE_KP_8, B_KEY_PAD_8},
      {SDL_SCANCODE_KP_9, B_KEY_PAD_9}, {SDL_SCANCODE_KP_PLUS, B_KEY_PAD_PLUS},
      {SDL_SCANCODE_CAPSLOCK, B_KEY_CAPS_LOCK},
      {SDL_SCANCODE_A, B_KEY_A}, {SDL_SCANCODE_S, B_KEY_S}, {SDL_SCANCODE_D, B_KEY_D},
      {SDL_SCANCODE_F, B_KEY_F}, {SDL_SCANCODE_G, B_KEY_G}, {SDL_SCANCODE_H, B_KEY_H},
      {SDL_SCANCODE_J, B_KEY_J}, {SDL_SCANCODE_K, B_KEY_K}, {SDL_SCANCODE_L, B_KEY_L},
      {SDL_SCANCODE_SEMICOLON, B_KEY_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, B_KEY_APOSTROPHE},
      {SDL_SCANCODE_RETURN, B_KEY_RETURN},
      {SDL_SCANCODE_KP_4, B_KEY_PAD_4}, {SDL_SCANCODE_KP_5, B_KEY_PAD_5},
      {SDL_SCANCODE_KP_6, B_KEY_PAD_6},
      {SDL_SCANCODE_LSHIFT, B_KEY_LEFT_SHIFT},
      {SDL_SCANCODE_Z, B_KEY_Z}, {SDL_SCANCODE_X, B_KEY_X}, {SDL_SCANCODE_C, B_KEY_C},
      {SDL_SCANCODE_V, B_KEY_V}, {SDL_SCANCODE_B, B_KEY_B}, {SDL_SCANCODE_N, B_KEY_N},
      {SDL_SCANCODE_M, B_KEY_M},
      {SDL_SCANCODE_COMMA, B_KEY_COMMA}, {SDL_SCANCODE_PERIOD, B_KEY_PERIOD},
      {SDL_SCANCODE_SLASH, B_KEY_SLASH}, {SDL_SCANCODE_RSHIFT, B_KEY_RIGHT_SHIFT},
      {SDL_SCANCODE_UP, B_KEY_UP_ARROW},
      {SDL_SCANCODE_KP_1, B_KEY_PAD_1}, {SDL_SCANCODE_KP_2, B_KEY_PAD_2},
      {SDL_SCANCODE_KP_3, B_KEY_PAD_3}, {SDL_SCANCODE_KP_ENTER, B_KEY_PAD_ENTER},
      {SDL_SCANCODE_LCTRL, B_KEY_LEFT_CONTROL}, {SDL_SCANCODE_LALT, B_KEY_LEFT_ALT},
      {SDL_SCANCODE_SPACE, B_KEY_SPACE}, {SDL_SCANCODE_RALT, B_KEY_RIGHT_ALT},
      {SDL_SCANCODE_RCTRL, B_KEY_RIGHT_CONTROL},
      {SDL_SCANCODE_LEFT, B_KEY_LEFT_ARROW}, {SDL_SCANCODE_DOWN, B_KEY_DOWN_ARROW},
      {SDL_SCANCODE_RIGHT, B_KEY_RIGHT_ARROW},
      {SDL_SCANCODE_KP_0, B_KEY_PAD_0}, {SDL_SCANCODE_KP_PERIOD, B_KEY_PAD_PERIOD},
      {SDL_SCANCODE_LGUI, B_KEY_LEFT_LOGO}, {SDL_SCANCODE_RGUI, B_KEY_RIGHT_LOGO},
      {SDL_SCANCODE_APPLICATION, B_KEY_MENU},
      {SDL_SCANCODE_NONUSBACKSLASH, B_KEY_NON_US_BACKSLASH},
      {SDL_SCANCODE_KP_EQUALS, B_KEY_PAD_EQUALS},
  };
  for (const auto& entry : kKeys)
    if (entry.host == scancode) return entry.key;
  return B_KEY_UNKNOWN;
}

// Whether the host sends text after this key goes down: a key of a character, without
// the modifiers that make it a shortcut.
bool types_text(const SDL_Keysym& keysym) {
  if (keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
  bool character = (keysym.sym & SDLK_SCANCODE_MASK) == 0 && keysym.sym >= 0x20 &&
                   keysym.sym != SDLK_DELETE;
  bool pad = keysym.scancode >= SDL_SCANCODE_KP_DIVIDE &&
             keysym.scancode <= SDL_SCANCODE_KP_PERIOD && keysym.scancode != SDL_SCANCODE_KP_ENTER;
  return character || pad;
}

uint32 button_for(uint8 host_button) {
  switch (host_button) {
    case SDL_BUTTON_LEFT: return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT: return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE: return B_TERTIARY_MOUSE_BUTTON;
    default: return 0;
  }
}

// Where the displayed area lies in video memory, handed from present() to the SDL thread.
struct DisplayedArea {
  uint8* bits = nullptr;   // null: nothing to show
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
  void forget_video_memory() override;
  void poll(ServerActions& actions) override;

private:
  void thread_main();
  bool open_window(std::string* error);
  void shut_down_sdl();
  void show_frame();
  void translate(const SDL_Event& event);
  void queue_event(HostEvent::Kind kind);
  void queue_input(const InputEvent& input);
  // Queues the key held back for its text, with `text` (empty: the key's own).
  void flush_held_key(const std::string& text = std::string());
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
  DisplayedArea fPending;
  bool fPendingFresh = false;
  std::atomic<bool> fFrameWakePosted{false};
  // Held by the SDL thread while it reads video memory, and by forget_video_memory().
  std::mutex fReadMutex;

  // SDL thread only.
  SDL_Window* fWindow = nullptr;
  bool fWindowShown = false;
  SDL_Surface* fStaging = nullptr;   // frame-sized XRGB8888, when the window needs scaling
  fk::gfx::Palette fPalette;
  bool fPaletteSet = false;
  std::atomic<int32> fScreenWidth{0};
  std::atomic<int32> fScreenHeight{0};

  bool fKeyHeld = false;             // fHeldKey waits for the host's text
  InputEvent fHeldKey;

  // SDL thread -> poll().
  std::mutex fEventMutex;
  std::vector<HostEvent> fEvents;

  // poll() only (server thread).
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
  if (fk::gfx::bytes_per_pixel(area.space) <= 0) return;   // a space the blit cannot read
  {
    std::lock_guard<std::mutex> lock(fFrameMutex);
    DisplayedArea& f = fPending;
    f.bits = area.bits;
    f.bytes_per_row = area.bytes_per_row;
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

void SdlScanout::forget_video_memory() {
  std::lock_guard<std::mutex> reading(fReadMutex);
  std::lock_guard<std::mutex> lock(fFrameMutex);
  fPending = DisplayedArea{};
  fPendingFresh = false;
}

void SdlScanout::wake(int32 code) {
  SDL_Event event;
  SDL_zero(event);
  event.type = fWakeEvent;
  event.user.code = code;
  SDL_PushEvent(&event);
}

void SdlScanout::thread_main() {
  pthread_setname_np(pthread_self(), "sdl_scanout");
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
    if (fKeyHeld) {
      if (!SDL_WaitEventTimeout(&event, kTextWait)) {
        flush_held_key();
        continue;
      }
      if (event.type != SDL_TEXTINPUT) flush_held_key();
    } else if (!SDL_WaitEvent(&event)) {
      continue;
    }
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
  SDL_StartTextInput();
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
  // Video memory stays mapped until this thread has read the area.
  std::unique_lock<std::mutex> reading(fReadMutex);
  DisplayedArea f;
  {
    std::lock_guard<std::mutex> lock(fFrameMutex);
    if (!fPendingFresh) return;
    f = fPending;
    fPendingFresh = false;
  }
  if (sdl_read_hook hook = read_hook.load(std::memory_order_relaxed)) hook();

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
  source.bits = f.bits;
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
  {
    [[maybe_unused]] UnsynchronisedVideoRead unsynchronised;
    fk::gfx::blit(source, all, dest, all);
  }
  reading.unlock();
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

void SdlScanout::queue_event(HostEvent::Kind kind) {
  std::lock_guard<std::mutex> lock(fEventMutex);
  fEvents.push_back(HostEvent{kind, InputEvent{}});
}

void SdlScanout::queue_input(const InputEvent& input) {
  std::lock_guard<std::mutex> lock(fEventMutex);
  // Only the latest position of a run of motions matters.
  if (input.kind == InputEvent::kPointer && !fEvents.empty() &&
      fEvents.back().kind == HostEvent::kInput &&
      fEvents.back().input.kind == InputEvent::kPointer) {
    fEvents.back().input = input;
    return;
  }
  fEvents.push_back(HostEvent{HostEvent::kInput, input});
}

void SdlScanout::flush_held_key(const std::string& text) {
  if (!fKeyHeld) return;
  fKeyHeld = false;
  fHeldKey.text = text;
  queue_input(fHeldKey);
}

void SdlScanout::translate(const SDL_Event& event) {
  InputEvent input;
  input.when = system_time();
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
    case SDL_MOUSEBUTTONUP: {
      input.button = button_for(event.button.button);
      if (input.button == 0) break;
      // The press or release happens where the button is.
      InputEvent at = input;
      at.kind = InputEvent::kPointer;
      to_screen(event.button.x, event.button.y, &at.x, &at.y);
      queue_input(at);
      input.kind = InputEvent::kButton;
      input.down = event.type == SDL_MOUSEBUTTONDOWN;
      queue_input(input);
      break;
    }
    case SDL_MOUSEMOTION:
      input.kind = InputEvent::kPointer;
      to_screen(event.motion.x, event.motion.y, &input.x, &input.y);
      queue_input(input);
      break;
    case SDL_MOUSEWHEEL: {
      float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      input.kind = InputEvent::kWheel;
      input.delta_x = flip * float(event.wheel.x);
      input.delta_y = -flip * float(event.wheel.y);   // the host's positive y is away
      queue_input(input);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      input.kind = InputEvent::kKey;
      input.key = key_code_for(event.key.keysym.scancode);
      input.down = event.type == SDL_KEYDOWN;
      if (input.down && input.key != B_KEY_UNKNOWN && types_text(event.key.keysym)) {
        fHeldKey = input;
        fKeyHeld = true;
      } else {
        queue_input(input);
      }
      break;
    case SDL_TEXTINPUT: {
      // The first character belongs to the key held back for it; any more are text.
      std::string text = event.text.text;
      size_t first = 1;
      while (first < text.size() && (uint8(text[first]) & 0xc0) == 0x80) ++first;
      if (fKeyHeld) {
        flush_held_key(text.substr(0, first));
        text.erase(0, first);
      }
      if (!text.empty()) {
        input.kind = InputEvent::kText;
        input.text = text;
        queue_input(input);
      }
      break;
    }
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
      case HostEvent::kInput: actions.input(e.input); break;
      case HostEvent::kClose:
        if (BWindow* front = actions.front_window()) actions.click_close_box(front);
        break;
      case HostEvent::kFocusGained:
        if (BWindow* front = actions.front_window()) actions.activate(front);
        break;
      case HostEvent::kFocusLost: actions.focus_lost(); break;
      case HostEvent::kMinimized:
        fMinimizedByHost = actions.front_window();
        if (fMinimizedByHost) actions.minimize(fMinimizedByHost);
        break;
      case HostEvent::kRestored:
        if (fMinimizedByHost) actions.restore(fMinimizedByHost);
        fMinimizedByHost = nullptr;
        break;
    }
  }
}

void set_sdl_read_hook(sdl_read_hook hook) { read_hook.store(hook, std::memory_order_relaxed); }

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
