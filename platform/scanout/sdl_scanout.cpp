// The sdl scan-outs: the screen on the host's desktop, in one of two ways.
//
//   "sdl" (host windows): each platform window is a window of the host's desktop, its
//   drawable area exactly the window's content (or a whole multiple of it), titled with
//   the window's title and decorated by the host's window manager. Each is drawn from
//   the window's own pixels, never from the screen's memory, so that windows that
//   overlap on the host, or a compositor's previews, each show their own picture. The
//   exclusive screen is one more host window, shown full screen.
//   "sdl-desktop": one host window shows the platform's whole screen - its desktop,
//   tabs and close boxes - read from video memory.
//
// All SDL calls run on one thread of this scan-out ("sdl_scanout"). In the desktop view
// the server thread, at each retrace and with the server's lock held, only hands over
// where the displayed area lies (present()) and wakes that thread. With host windows
// that thread keeps the retrace itself: it wakes at each one (its wait for host events
// times out then), takes every window with its pixels from the server (WindowSource,
// the server's lock held only for the list), and converts the pixels straight into the
// host windows; a page flip wakes it at once (show_soon()). One copy per shown frame,
// none under the server's lock, none for a window whose picture did not change, and no
// wake-up of the server's thread for it. A read of video memory holds off its unmapping.
//
// The SDL thread waits for host events and presentation work together (SDL_WaitEvent;
// present() and show_soon() wake it with an event of its own). Host events become
// screen events there and are queued, and once SDL's queue is empty the server is asked
// to take them at once (its poll(), on the server thread), not at the next retrace.
// With host windows each event names its window: the host's close button, iconify,
// focus and moves are that window's close box, minimize, activation and moves, and the
// pointer's position is the content pixel under it. In the desktop view they act on the
// front window, and positions are screen pixels. A key that types a character takes
// the host's text for it, which SDL queues right behind the key's own event: the key
// carries the character of the host's layout, and is one message with it.
//
// The pointer for games: while the server locks the pointer to a window that has the
// host's focus, SDL's relative mode holds the pointer there, hidden, and reports the
// mouse's motion alone; the server's warps move the host's pointer; the cursor is hidden
// while the server says so of where the pointer is.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <pthread.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "scanout/x11_wakeup_errors.h"
#include "scanout/scanout.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace fk::scanout {
namespace {

// Reads of a window's pixels, like a display controller's, are not synchronised with
// the programs drawing into them: a frame may be caught half drawn. ThreadSanitizer is
// told to look away from them.
struct UnsynchronisedVideoRead {
#if defined(__SANITIZE_THREAD__)
  UnsynchronisedVideoRead() { __tsan_ignore_thread_begin(); }
  ~UnsynchronisedVideoRead() { __tsan_ignore_thread_end(); }
#endif
};

constexpr const char* kDesktopTitle = "framekit";

std::atomic<sdl_read_hook> read_hook{nullptr};
std::atomic<uint64> presents{0};

// How long a host window's loss of the focus is held back, in case the host iconifies
// it meanwhile (the window is then minimized instead of first deactivated).
constexpr bigtime_t kIconifyWait = 17000;

// Microseconds of the steady clock, the one WindowSource's retraces count on.
bigtime_t steady_now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A host event: a window's own, or the user's input already in platform pixels.
struct HostEvent {
  enum Kind { kInput, kClose, kFocusGained, kFocusLost, kMinimized, kRestored, kMoved, kLeave };
  Kind kind;
  InputEvent input;
  BWindow* window = nullptr;   // host windows: whose event; null in the desktop view
  int32 x = 0;                 // kMoved: the content's new corner
  int32 y = 0;
  uint64 sequence = 0;         // set when queued
  bool screen = false;         // the exclusive screen's window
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

// The types of the events SDL makes from the host's window system: its windows',
// keyboard, text and mouse events.
constexpr uint32 kFirstHostEvent = SDL_WINDOWEVENT;
constexpr uint32 kLastHostEvent = SDL_MOUSEWHEEL;
bool of_host_windows(uint32 type) { return type >= kFirstHostEvent && type <= kLastHostEvent; }

uint32 button_for(uint8 host_button) {
  switch (host_button) {
    case SDL_BUTTON_LEFT: return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT: return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE: return B_TERTIARY_MOUSE_BUTTON;
    default: return 0;
  }
}

// The environment variable's value, or NULL when it is unset or empty.
const char* env_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// SDL's own log lines, led by the library's prefix like every other line it prints.
void log_line(void*, int, SDL_LogPriority, const char* message) {
  std::fprintf(stderr, "framekit: SDL: %s\n", message);
}

// FRAMEKIT_SCALE: the whole factor a host window starts at (0: the largest that fits
// the display). Unset, or anything but 2, 3 or fit: 1.
int32 configured_scale() {
  const char* value = env_value("FRAMEKIT_SCALE");
  if (value == nullptr) return 1;
  if (std::strcmp(value, "fit") == 0) return 0;
  if (std::strcmp(value, "2") == 0) return 2;
  if (std::strcmp(value, "3") == 0) return 3;
  return 1;
}

// FRAMEKIT_FULLSCREEN=0 keeps the exclusive screen in a window of its mode's size.
bool configured_full_screen() {
  const char* value = env_value("FRAMEKIT_FULLSCREEN");
  return value == nullptr || std::strcmp(value, "0") != 0;
}

// Where `content` (width x height) goes in a drawable area of `area_width` x
// `area_height` pixels: the largest whole factor that fits (at least 1), centred.
struct Placement {
  int32 scale = 1;
  int32 x = 0;   // the content's corner in the area; negative when it does not fit
  int32 y = 0;
};

Placement place(int32 width, int32 height, int32 area_width, int32 area_height) {
  Placement p;
  if (width > 0 && height > 0)
    p.scale = std::max<int32>(1, std::min(area_width / width, area_height / height));
  p.x = (area_width - width * p.scale) / 2;
  p.y = (area_height - height * p.scale) / 2;
  return p;
}

// An XRGB8888 surface of SDL's (locked where it must be) as the blit's B_RGB32: XRGB8888
// is B, G, R, X in memory.
fk::gfx::Surface surface_of(SDL_Surface* surface) {
  fk::gfx::Surface s;
  s.bits = static_cast<uint8*>(surface->pixels);
  s.bytes_per_row = surface->pitch;
  s.width = surface->w;
  s.height = surface->h;
  s.space = B_RGB32;
  return s;
}

// Stores `count` pixels at `to` without first reading the memory they replace: the
// host reads the picture and this thread never does, so the copy moves half the bytes a
// copy into memory outside the caches moves.
void store_pixels(uint32* to, const uint32* from, int32 count) {
#if defined(__SSE2__)
  int32 i = 0;
  for (; i < count && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0; ++i) to[i] = from[i];
  for (; i + 4 <= count; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  for (; i < count; ++i) to[i] = from[i];
#else
  std::memcpy(to, from, size_t(count) * 4);
#endif
}

// Each of `count` pixels as `kScale` of them.
template <int32 kScale>
void widen(uint32* to, const uint32* from, int32 count, int32 scale = kScale) {
  const int32 n = kScale > 0 ? kScale : scale;
  for (int32 x = 0; x < count; ++x)
    for (int32 k = 0; k < n; ++k) to[x * n + k] = from[x];
}

// Draws columns from.left to from.right of rows from.top to from.bottom of `source` into
// the B_RGB32 `dest` at (left, top), each pixel a square of scale x scale: each row is
// read once (converted into `row` first unless it is B_RGB32), widened once into `wide`,
// and stored into its rows of `dest`. The area must fit in `dest`; `row` and `wide` are
// kept from frame to frame.
void show_picture(const fk::gfx::Surface& source, clipping_rect from, const fk::gfx::Surface& dest,
                  int32 left, int32 top, int32 scale, std::vector<uint32>& row,
                  std::vector<uint32>& wide) {
  const int32 width = from.right - from.left + 1;
  const bool converted = source.space != B_RGB32;
  if (converted && row.size() < size_t(width)) row.resize(size_t(width));
  if (scale > 1 && wide.size() < size_t(width) * size_t(scale)) wide.resize(size_t(width) * scale);
  fk::gfx::Surface row_surface;
  row_surface.bits = reinterpret_cast<uint8*>(row.data());
  row_surface.bytes_per_row = width * 4;
  row_surface.width = width;
  row_surface.height = 1;
  row_surface.space = B_RGB32;
  for (int32 y = from.top; y <= from.bottom; ++y) {
    const uint32* pixels =
        reinterpret_cast<const uint32*>(source.bits + size_t(y) * source.bytes_per_row) + from.left;
    if (converted) {
      fk::gfx::blit(source, clipping_rect{from.left, y, from.right, y}, row_surface,
                    clipping_rect{0, 0, width - 1, 0});
      pixels = row.data();
    }
    if (scale > 1) {
      switch (scale) {
        case 2: widen<2>(wide.data(), pixels, width); break;
        case 3: widen<3>(wide.data(), pixels, width); break;
        default: widen<0>(wide.data(), pixels, width, scale); break;
      }
      pixels = wide.data();
    }
    const int32 first = top + (y - from.top) * scale;
    for (int32 k = 0; k < scale; ++k)
      store_pixels(reinterpret_cast<uint32*>(dest.bits + size_t(first + k) * dest.bytes_per_row) + left,
                   pixels, width * scale);
  }
#if defined(__SSE2__)
  _mm_sfence();   // the stores are done before the host is told to read them
#endif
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

// One window of the host's desktop, on the SDL thread.
struct Host {
  BWindow* window = nullptr;
  SDL_Window* sdl = nullptr;
  uint32 id = 0;
  std::string title;
  int32 left = 0;            // where the host has the content's corner (told or seen)
  int32 top = 0;
  int32 width = 0;           // the content's size
  int32 height = 0;
  bool mapped = false;
  bool minimized = false;    // as last asked for or seen
  bool full_screen = false;
  bool screen = false;       // the exclusive screen's
  bool placed = false;       // shown once, and sized and placed then
  bool frame_unknown = false;   // placed before the window manager's frame was known
  bool wanted_active = false;   // the platform's last wish, acted on when it changes
  bool focus_from_host = false;  // the host gave it the focus: its activation follows
  // The host's own moves and iconifies, by event number: until the server has taken
  // them, what it wants of the window's place or iconic state is from before them.
  uint64 moved_by_host = 0;
  uint64 minimized_by_host = 0;
  // What it shows, and how it sits in the drawable area.
  const void* shown_bits = nullptr;
  uint64 shown_changes = 0;
  SDL_Surface* shown_on = nullptr;
  int32 area_width = 0;
  int32 area_height = 0;
  Placement placement;
  int32 points_width = 1;    // the host window's size in the host's units (pointer)
  int32 points_height = 1;
};

}  // namespace

class SdlScanout final : public Scanout {
public:
  explicit SdlScanout(bool host_windows) : fHostWindows(host_windows) {}
  ~SdlScanout() override;

  // Starts the SDL thread and waits until it has opened the host display (or failed,
  // with *error set).
  bool start(std::string* error);

  const char* name() const override { return fHostWindows ? "sdl" : "sdl-desktop"; }
  status_t attach(const ScreenGeometry& geometry) override;
  void present(const fk::gfx::Surface& displayed_area) override;
  void forget_video_memory() override;
  void poll(ServerActions& actions) override;
  // With host windows the retrace is kept here, and host events ask for their poll.
  bool presents_at_retrace() const override { return !fHostWindows; }
  void set_poll_request(std::function<void()> request) override;
  bool hosts_windows() const override { return fHostWindows; }
  void set_window_source(WindowSource* source) override;
  void show_soon() override;
  double refresh_rate() const override { return fRefreshRate.load(); }
  void set_pointer(const PointerWish& wish) override;
  void warp_pointer(BWindow* window, int32 x, int32 y, int32 screen_x, int32 screen_y) override;

private:
  void thread_main();
  bool open_display(std::string* error);
  bool open_desktop_window(std::string* error);
  void shut_down_sdl();
  void wake(int32 code);
  // Waits for the next host event or wake-up, with host windows only until the next
  // retrace; false when that came first.
  bool wait_event(SDL_Event* event);
  void translate(const SDL_Event& event);
  // A key's event; `input` has its code and state.
  void translate_key(const SDL_KeyboardEvent& key, InputEvent& input);
  // Queues a window's event; gives its number in the order of host events.
  uint64 queue_event(const HostEvent& event);
  void queue_input(const InputEvent& input);

  // The desktop view.
  void show_frame();
  // Host window coordinates to screen pixels (the window may be scaled by the host).
  void to_screen(int32 wx, int32 wy, int32* x, int32* y);

  // Host windows.
  // At the retrace, or once a wake-up asks for it: shows what changed, and has the
  // server take the host events that wait.
  void keep_retrace();
  void show_host_windows();
  // Asks the server to take the events queued (and the losses of the focus deferred),
  // if there are any.
  void request_poll();
  // Makes the host window what the server wants, as of the host events `through`.
  void update_host(Host& host, const HostWindow& wanted, uint64 through);
  bool create_host(Host& host, const HostWindow& wanted);
  void set_full_screen(Host& host, bool full_screen);
  // FRAMEKIT_SCALE: the size "fit" gives, and a place on the display for the enlarged.
  void fit_to_display(Host& host);
  void draw_host(Host& host, const HostWindow& wanted);
  Host* host_of(uint32 sdl_id);
  // The content pixel under host window coordinates, inside the content.
  void to_content(const Host& host, int32 wx, int32 wy, int32* x, int32* y);
  // Whether the host's queue holds the window's iconifying.
  bool iconified_next(uint32 sdl_id);
  // Queues where the pointer is, with the window it is over.
  void queue_pointer(uint32 sdl_id, int32 wx, int32 wy, bigtime_t when);

  // The pointer for games.
  struct Warp {
    BWindow* window = nullptr;
    int32 x = 0, y = 0;                 // content pixel (host windows)
    int32 screen_x = 0, screen_y = 0;   // screen pixel (the desktop view)
  };
  // Makes the host's pointer what the server wants: its warp, the lock, the cursor.
  void show_pointer();
  void warp_host_pointer(const Warp& warp);
  // The SDL window the pointer lock holds the pointer in, or null.
  SDL_Window* lock_window(BWindow* locked);
  // Whether a motion of the host's pointer is the echo of the last warp (and forgets it).
  bool warp_echo(uint32 sdl_id, int32 wx, int32 wy);

  const bool fHostWindows;
  std::thread fThread;
  uint32 fWakeEvent = 0;         // SDL user event type; code 0: frame, 1: quit, 2: pointer
  std::atomic<double> fRefreshRate{0};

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
  // A wake-up for present() or show_soon() is on its way.
  std::atomic<bool> fFrameWakePosted{false};
  // set_pointer() and warp_pointer() -> SDL thread.
  std::mutex fPointerMutex;
  PointerWish fPointerWanted;
  std::vector<Warp> fWarpsWanted;
  std::atomic<bool> fPointerWakePosted{false};
  // Held by the SDL thread while it reads video memory, and by forget_video_memory(),
  // which counts the times it was called in fForgotten.
  std::mutex fReadMutex;
  std::atomic<uint64> fForgotten{0};
  // Host windows: the server's windows (set before the first poll()).
  std::atomic<WindowSource*> fSource{nullptr};

  // SDL thread only.
  SDL_Window* fWindow = nullptr;     // the desktop view's
  bool fWindowShown = false;
  SDL_Surface* fStaging = nullptr;   // frame-sized XRGB8888, when a window needs it
  std::vector<uint32> fRow;          // show_picture()'s rows
  std::vector<uint32> fWide;
  fk::gfx::Palette fPalette;
  bool fPaletteSet = false;
  std::atomic<int32> fScreenWidth{0};
  std::atomic<int32> fScreenHeight{0};
  std::vector<Host> fHosts;
  std::vector<BWindow*> fRefused;    // windows the host gave no window for
  std::vector<HostWindow> fListed;   // the server's windows, as last taken
  bigtime_t fNextScan = 0;           // steady_now() of the next retrace's picture; 0: none
  // Some window shown may change without the server telling (show_soon()): it is looked
  // at each retrace. Read by poll().
  std::atomic<bool> fLookEachRetrace{true};
  // Hidden, never shown: SDL has a window to wake its wait for events through even while
  // no platform window is shown (else the wait turns into a poll every millisecond).
  SDL_Window* fWakeWindow = nullptr;
  const int32 fScale = configured_scale();
  const bool fFullScreen = configured_full_screen();

  // The pointer as shown: SDL's relative mode on (in this window), the cursor, and
  // the host position a warp moved the pointer to, whose motion is not reported.
  SDL_Window* fRelative = nullptr;
  bool fCursorHidden = false;
  struct {
    bool armed = false;
    uint32 id = 0;
    int32 x = 0, y = 0;
  } fWarpEcho;

  // SDL thread -> poll().
  std::mutex fEventMutex;
  std::vector<HostEvent> fEvents;
  uint64 fSequence = 0;
  std::function<void()> fPollRequest;   // the server's, under fEventMutex

  // poll() only (server thread), read by the SDL thread.
  BWindow* fMinimizedByHost = nullptr;
  std::vector<HostEvent> fDeferred;   // host windows' losses of the focus, for kIconifyWait
  std::atomic<bool> fDeferring{false};   // fDeferred holds some
  // The last host event the server has carried out: the windows taken from the server
  // after this is read reflect every one before it.
  std::atomic<uint64> fPolledThrough{0};
  // The destructor's stop event is pushed (SDL_PushEvent returned); SDL may go.
  std::atomic<bool> fStopPushed{false};
};

SdlScanout::~SdlScanout() {
  if (fThread.joinable()) {
    wake(1);
    // SDL_PushEvent has returned: SDL no longer uses its wake-up lock and window for this
    // event, so the thread may shut SDL down.
    fStopPushed.store(true);
    fStopPushed.notify_one();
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
  // The host windows follow the size of what present() and show_windows() hand over;
  // nothing to do until then.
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

void SdlScanout::set_window_source(WindowSource* source) {
  fSource.store(source);
  show_soon();   // the SDL thread starts keeping the retrace
}

void SdlScanout::show_soon() {
  if (!fFrameWakePosted.exchange(true)) wake(0);
}

void SdlScanout::forget_video_memory() {
  std::lock_guard<std::mutex> reading(fReadMutex);
  std::lock_guard<std::mutex> lock(fFrameMutex);
  fPending = DisplayedArea{};
  fPendingFresh = false;
  // The exclusive screen's pixels, taken before this, are video memory: they are not read.
  fForgotten.fetch_add(1);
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
  // Outlives every X connection SDL opens on this thread.
  X11WakeupErrorFilter wakeup_errors;
  std::string error;
  bool ok = open_display(&error) && (fHostWindows || open_desktop_window(&error));
  {
    std::lock_guard<std::mutex> lock(fStartMutex);
    fStartDone = true;
    fStartOk = ok;
    fStartError = error;
  }
  fStarted.notify_all();
  if (!ok) return;

  for (;;) {
    if (fHostWindows) keep_retrace();
    SDL_Event event;
    if (!wait_event(&event)) continue;
    if (event.type == fWakeEvent) {
      if (event.user.code == 1) break;
      if (event.user.code == 2) {
        fPointerWakePosted.store(false);
        show_pointer();
      } else {
        fFrameWakePosted.store(false);
        if (fHostWindows)
          show_host_windows();
        else
          show_frame();
      }
    } else {
      translate(event);
    }
    // What SDL took from the host at its last look is translated: the server takes it,
    // before this thread turns to the presentation work that may wait behind it.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, kFirstHostEvent, kLastHostEvent) == 0)
      request_poll();
  }

  // The stop's event may be taken before the thread that pushed it is out of
  // SDL_PushEvent, which still wakes this thread through SDL's lock and a window.
  fStopPushed.wait(false);
  for (Host& host : fHosts) SDL_DestroyWindow(host.sdl);
  if (fWakeWindow) SDL_DestroyWindow(fWakeWindow);
  fHosts.clear();
  if (fStaging) SDL_FreeSurface(fStaging);
  if (fWindow) SDL_DestroyWindow(fWindow);
  shut_down_sdl();
}

bool SdlScanout::wait_event(SDL_Event* event) {
  if (fNextScan == 0) return SDL_WaitEvent(event) != 0;
  // SDL counts milliseconds: the wait ends at the first one at or after the scan.
  const bigtime_t left = fNextScan - steady_now();
  if (left <= 0) return SDL_PollEvent(event) != 0;
  return SDL_WaitEventTimeout(event, int((left + 999) / 1000)) != 0;
}

void SdlScanout::shut_down_sdl() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // The rest of SDL (its hints, its D-Bus connection) goes too, unless the program uses
  // SDL for something else (the game controllers); then what SDL keeps for this thread
  // goes with it.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  else SDL_TLSCleanup();
}

namespace {

// A host display SDL may open: its driver, and the display's name for messages.
struct HostDisplay {
  const char* driver;
  std::string description;   // X display ":0", Wayland display "wayland-0"
  const char* missing;       // why it cannot be opened before trying, or null
};

// The displays to try, in SDL's order: those the environment names, narrowed to the
// driver SDL_VIDEODRIVER asks for.
std::vector<HostDisplay> displays_to_try() {
  const char* driver = env_value("SDL_VIDEODRIVER");
  auto wanted = [driver](const char* name) {
    return driver == nullptr || std::strcmp(driver, name) == 0;
  };
  std::vector<HostDisplay> displays;
  if (const char* x = env_value("DISPLAY"); x != nullptr && wanted("x11"))
    displays.push_back({"x11", std::string("X display \"") + x + "\"", nullptr});
  if (const char* wayland = env_value("WAYLAND_DISPLAY"); wayland != nullptr && wanted("wayland")) {
    // A Wayland display's socket is found in XDG_RUNTIME_DIR unless its name is a path.
    const char* missing = wayland[0] != '/' && env_value("XDG_RUNTIME_DIR") == nullptr
                              ? "XDG_RUNTIME_DIR is not set"
                              : nullptr;
    displays.push_back(
        {"wayland", std::string("Wayland display \"") + wayland + "\"", missing});
  }
  return displays;
}

}  // namespace

bool SdlScanout::open_display(std::string* error) {
  // SDL's own lines carry the library's prefix.
  SDL_LogSetOutputFunction(log_line, nullptr);
  // Signals stay the process's own; the host window's close button is an event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The host's own framebuffer path (shared memory images on X11): no OpenGL driver is
  // loaded for a plain copy of pixels.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The click that focuses the host window acts on the window under it too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The exclusive screen decides itself what losing the focus does.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

  // Each display the environment names, one driver at a time: SDL would otherwise try
  // drivers the environment does not name (whose libraries print lines of their own),
  // settle for one that shows nothing, or take over the console.
  std::vector<HostDisplay> displays = displays_to_try();
  if (displays.empty()) {
    *error = env_value("SDL_VIDEODRIVER") != nullptr
                 ? std::string("SDL_VIDEODRIVER \"") + env_value("SDL_VIDEODRIVER") +
                       "\" names no display that is set (DISPLAY, WAYLAND_DISPLAY)"
                 : "DISPLAY and WAYLAND_DISPLAY are not set";
    return false;
  }
  std::string names, reasons;
  for (const HostDisplay& display : displays) {
    names += (names.empty() ? "" : " or ") + display.description;
    std::string reason;
    if (display.missing) {
      reason = display.missing;
    } else {
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, display.driver, SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) break;
      reason = SDL_GetError();
      shut_down_sdl();
      SDL_LogSetOutputFunction(log_line, nullptr);
    }
    reasons += (reasons.empty() ? "" : "; ") + reason;
    if (&display == &displays.back()) {
      *error = "cannot open " + names + "; " + reasons;
      return false;
    }
  }
  SDL_StartTextInput();
  fWakeEvent = SDL_RegisterEvents(1);
  if (fWakeEvent == uint32(-1)) {
    *error = SDL_GetError();
    shut_down_sdl();
    return false;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
    fRefreshRate.store(double(mode.refresh_rate));
  if (fHostWindows) fWakeWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  return true;
}

bool SdlScanout::open_desktop_window(std::string* error) {
  fWindow = SDL_CreateWindow(kDesktopTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024,
                             768, SDL_WINDOW_HIDDEN);
  if (fWindow == nullptr) {
    *error = SDL_GetError();
    shut_down_sdl();
    return false;
  }
  return true;
}

// ---- The desktop view. ----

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
  fk::gfx::Surface dest = surface_of(target);
  clipping_rect all = {0, 0, f.width - 1, f.height - 1};
  {
    [[maybe_unused]] UnsynchronisedVideoRead unsynchronised;
    fk::gfx::blit(source, all, dest, all);
  }
  reading.unlock();
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (!direct) SDL_BlitScaled(fStaging, nullptr, window_surface, nullptr);
  SDL_UpdateWindowSurface(fWindow);
  presents.fetch_add(1, std::memory_order_relaxed);
}

void SdlScanout::to_screen(int32 wx, int32 wy, int32* x, int32* y) {
  int32 w = 0, h = 0;
  SDL_GetWindowSize(fWindow, &w, &h);
  int32 sw = fScreenWidth.load(), sh = fScreenHeight.load();
  *x = (w > 0 && sw > 0) ? int32(int64(wx) * sw / w) : wx;
  *y = (h > 0 && sh > 0) ? int32(int64(wy) * sh / h) : wy;
}

// ---- Host windows. ----

Host* SdlScanout::host_of(uint32 sdl_id) {
  for (Host& host : fHosts)
    if (host.id == sdl_id) return &host;
  return nullptr;
}

void SdlScanout::keep_retrace() {
  WindowSource* source = fSource.load();
  if (source == nullptr) return;
  // SDL's waits end on its own millisecond ticks, up to one before the time asked for.
  const bigtime_t now = steady_now();
  if (fNextScan != 0 && now + 1000 < fNextScan) return;
  if (fNextScan != 0) {
    show_host_windows();
    request_poll();
  }
  // No look is needed while every window shown changes only with what the server tells
  // at once, and no loss of the focus waits.
  fNextScan = fLookEachRetrace.load() || fDeferring.load()
                  ? source->next_scan(std::max(now, fNextScan))
                  : 0;
}

void SdlScanout::show_host_windows() {
  WindowSource* source = fSource.load();
  if (source == nullptr) return;
  // Read before the windows are: they reflect every host event carried out so far.
  const uint64 through = fPolledThrough.load();
  const uint64 forgotten = fForgotten.load();
  source->host_windows(fListed);
  std::vector<HostWindow>& wanted = fListed;
  // Video memory (the exclusive screen's) stays mapped until this thread has read it;
  // taken before it was forgotten, it is not read.
  std::unique_lock<std::mutex> reading(fReadMutex);
  if (fForgotten.load() != forgotten)
    for (HostWindow& w : wanted)
      if (!w.keep) w.pixels.bits = nullptr;
  fLookEachRetrace.store(std::any_of(wanted.begin(), wanted.end(), [](const HostWindow& w) {
    return w.mapped && !w.minimized && !w.flips_only;
  }));
  if (sdl_read_hook hook = read_hook.load(std::memory_order_relaxed)) hook();
  // The host windows of windows gone go with them.
  std::erase_if(fRefused, [&](BWindow* refused) {
    return std::none_of(wanted.begin(), wanted.end(),
                        [&](const HostWindow& w) { return w.window == refused; });
  });
  for (auto it = fHosts.begin(); it != fHosts.end();) {
    bool kept = std::any_of(wanted.begin(), wanted.end(),
                            [&](const HostWindow& w) { return w.window == it->window; });
    if (kept) {
      ++it;
      continue;
    }
    SDL_DestroyWindow(it->sdl);
    it = fHosts.erase(it);
  }
  for (const HostWindow& w : wanted) {
    auto it = std::find_if(fHosts.begin(), fHosts.end(),
                           [&](const Host& host) { return host.window == w.window; });
    if (it == fHosts.end()) {
      // Made when it is first shown; one the host refused is not asked for again.
      if (!w.mapped || w.pixels.bits == nullptr) continue;
      if (std::find(fRefused.begin(), fRefused.end(), w.window) != fRefused.end()) continue;
      Host host;
      if (!create_host(host, w)) {
        fRefused.push_back(w.window);
        continue;
      }
      fHosts.push_back(host);
      it = fHosts.end() - 1;
    }
    update_host(*it, w, through);
  }
}

bool SdlScanout::create_host(Host& host, const HostWindow& w) {
  host.window = w.window;
  host.width = w.pixels.width;
  host.height = w.pixels.height;
  host.left = w.left;
  host.top = w.top;
  host.title = w.title;
  host.screen = w.screen;
  // "fit" is sized once the host's decorations are known (fit_to_display()).
  int32 scale = std::max<int32>(fScale, 1);
  host.sdl = SDL_CreateWindow(w.title.c_str(), w.left, w.top, host.width * scale,
                              host.height * scale,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (host.sdl == nullptr) {
    std::string line = "no host window for \"" + w.title + "\" (" + SDL_GetError() + ")";
    std::fprintf(stderr, "framekit: %s\n", line.c_str());
    return false;
  }
  host.id = SDL_GetWindowID(host.sdl);
  // Enlarged by whole factors, never made smaller than the content.
  SDL_SetWindowMinimumSize(host.sdl, host.width, host.height);
  return true;
}

void SdlScanout::fit_to_display(Host& host) {
  int display = SDL_GetWindowDisplayIndex(host.sdl);
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(host.sdl, &top, &left, &bottom, &right);
  // A window manager says what its frame takes after the window is shown: it is sized
  // again once that is known.
  host.frame_unknown = top == 0 && left == 0 && bottom == 0 && right == 0;
  int32 room_width = usable.w - left - right, room_height = usable.h - top - bottom;
  if (fScale == 0) {
    int32 scale = place(host.width, host.height, room_width, room_height).scale;
    SDL_SetWindowSize(host.sdl, host.width * scale, host.height * scale);
  }
  // Enlarged, it is kept on the display where it can be.
  int32 width = 0, height = 0;
  SDL_GetWindowSize(host.sdl, &width, &height);
  int32 x = std::clamp(host.left, usable.x + left,
                       std::max(usable.x + left, usable.x + usable.w - right - width));
  int32 y = std::clamp(host.top, usable.y + top,
                       std::max(usable.y + top, usable.y + usable.h - bottom - height));
  if (x != host.left || y != host.top) SDL_SetWindowPosition(host.sdl, x, y);
}

void SdlScanout::set_full_screen(Host& host, bool full_screen) {
  if (host.full_screen == full_screen) return;
  host.full_screen = full_screen;
  if (!full_screen) {
    SDL_SetWindowFullscreen(host.sdl, 0);
    SDL_SetWindowSize(host.sdl, host.width, host.height);
    return;
  }
  // The mode's own resolution where the host display has it; else the desktop's, with
  // the screen scaled up.
  SDL_DisplayMode want{}, closest{};
  want.w = host.width;
  want.h = host.height;
  int display = SDL_GetWindowDisplayIndex(host.sdl);
  bool exact = SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &closest) &&
               closest.w == host.width && closest.h == host.height;
  if (exact && SDL_SetWindowDisplayMode(host.sdl, &closest) == 0 &&
      SDL_SetWindowFullscreen(host.sdl, SDL_WINDOW_FULLSCREEN) == 0)
    return;
  SDL_SetWindowFullscreen(host.sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlScanout::update_host(Host& host, const HostWindow& w, uint64 through) {
  if (w.title != host.title) {
    SDL_SetWindowTitle(host.sdl, w.title.c_str());
    host.title = w.title;
  }
  host.screen = w.screen;
  int32 width = w.pixels.bits ? w.pixels.width : host.width;
  int32 height = w.pixels.bits ? w.pixels.height : host.height;
  if (width != host.width || height != host.height) {
    // Resized by the program: the host window keeps its factor.
    int32 scale = std::max<int32>(1, host.placement.scale);
    host.width = width;
    host.height = height;
    SDL_SetWindowMinimumSize(host.sdl, width, height);
    if (!host.full_screen) SDL_SetWindowSize(host.sdl, width * scale, height * scale);
  }
  if (!host.screen && through >= host.moved_by_host && (w.left != host.left || w.top != host.top)) {
    SDL_SetWindowPosition(host.sdl, w.left, w.top);
    host.left = w.left;
    host.top = w.top;
  }
  if (w.mapped != host.mapped) {
    if (w.mapped)
      SDL_ShowWindow(host.sdl);
    else
      SDL_HideWindow(host.sdl);
    host.mapped = w.mapped;
    if (host.mapped && !host.placed && fScale != 1 && !host.screen) fit_to_display(host);
    host.placed = host.placed || host.mapped;
  } else if (host.mapped && host.frame_unknown) {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(host.sdl, &top, &left, &bottom, &right);
    if (top || left || bottom || right) fit_to_display(host);
  }
  if (!host.mapped) return;
  if (through >= host.minimized_by_host && w.minimized != host.minimized) {
    host.minimized = w.minimized;
    if (w.minimized) {
      set_full_screen(host, false);
      SDL_MinimizeWindow(host.sdl);
    } else {
      SDL_RestoreWindow(host.sdl);
    }
  }
  if (!host.minimized) set_full_screen(host, w.screen && fFullScreen);
  // The program activated it: the host raises it and gives it the focus. An activation
  // that follows the host's own focus is not the program's.
  if (w.active && !host.wanted_active && !host.minimized && !host.focus_from_host)
    SDL_RaiseWindow(host.sdl);
  if (w.active) host.focus_from_host = false;
  host.wanted_active = w.active;
  if (!host.minimized) draw_host(host, w);
}

void SdlScanout::draw_host(Host& host, const HostWindow& w) {
  if (w.pixels.bits == nullptr || fk::gfx::bytes_per_pixel(w.pixels.space) <= 0) return;
  SDL_Surface* surface = SDL_GetWindowSurface(host.sdl);
  if (surface == nullptr) return;
  int32 points_width = 0, points_height = 0;
  SDL_GetWindowSize(host.sdl, &points_width, &points_height);
  host.points_width = std::max<int32>(1, points_width);
  host.points_height = std::max<int32>(1, points_height);
  // The drawable area in the display's own pixels: the factor counts physical pixels.
  bool new_area = surface != host.shown_on || surface->w != host.area_width ||
                  surface->h != host.area_height;
  if (!new_area && w.pixels.bits == host.shown_bits && w.changes == host.shown_changes) return;
  host.shown_on = surface;
  host.area_width = surface->w;
  host.area_height = surface->h;
  host.placement = place(w.pixels.width, w.pixels.height, surface->w, surface->h);
  host.shown_bits = w.pixels.bits;
  host.shown_changes = w.changes;

  fk::gfx::Surface source = w.pixels;
  if (source.space == B_CMAP8) {
    if (!fPaletteSet || std::memcmp(fPalette.Colors(), w.colors.data(), sizeof(rgb_color) * 256)) {
      fPalette.SetColors(0, 256, w.colors.data());
      fPaletteSet = true;
    }
    source.palette = &fPalette;
  }
  // XRGB8888 is B, G, R, X in memory, which is B_RGB32.
  bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  SDL_Surface* target = surface;
  if (!direct) {
    if (fStaging && (fStaging->w != surface->w || fStaging->h != surface->h)) {
      SDL_FreeSurface(fStaging);
      fStaging = nullptr;
    }
    if (fStaging == nullptr)
      fStaging = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                SDL_PIXELFORMAT_RGB888);
    if (fStaging == nullptr) return;
    target = fStaging;
  }
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  fk::gfx::Surface dest = surface_of(target);
  const Placement& p = host.placement;
  // Black around the picture, once for each new drawable area.
  if (new_area) fk::gfx::fill_rect(dest, clipping_rect{0, 0, dest.width - 1, dest.height - 1},
                                   rgb_color{0, 0, 0, 255});
  // Each content pixel as a square of scale x scale, nearest pixel; a picture larger
  // than the area (a mode beyond the desktop's) keeps its centre.
  clipping_rect from{0, 0, source.width - 1, source.height - 1};
  clipping_rect to{p.x, p.y, p.x + source.width * p.scale - 1, p.y + source.height * p.scale - 1};
  if (p.x < 0) {
    from.left = -p.x;
    from.right = from.left + dest.width - 1;
    to.left = 0;
    to.right = dest.width - 1;
  }
  if (p.y < 0) {
    from.top = -p.y;
    from.bottom = from.top + dest.height - 1;
    to.top = 0;
    to.bottom = dest.height - 1;
  }
  {
    [[maybe_unused]] UnsynchronisedVideoRead unsynchronised;
    show_picture(source, from, dest, to.left, to.top, p.scale, fRow, fWide);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (!direct) SDL_BlitSurface(fStaging, nullptr, surface, nullptr);
  // The host takes the picture alone, the black around it only with a new area.
  const SDL_Rect picture{to.left, to.top, to.right - to.left + 1, to.bottom - to.top + 1};
  if (new_area)
    SDL_UpdateWindowSurface(host.sdl);
  else
    SDL_UpdateWindowSurfaceRects(host.sdl, &picture, 1);
  presents.fetch_add(1, std::memory_order_relaxed);
}

void SdlScanout::to_content(const Host& host, int32 wx, int32 wy, int32* x, int32* y) {
  // Host units to drawable pixels, then to the content pixel that square belongs to.
  int64 px = int64(wx) * std::max<int32>(host.area_width, 1) / host.points_width;
  int64 py = int64(wy) * std::max<int32>(host.area_height, 1) / host.points_height;
  const Placement& p = host.placement;
  int64 cx = px - p.x, cy = py - p.y;
  cx = cx < 0 ? 0 : cx / p.scale;
  cy = cy < 0 ? 0 : cy / p.scale;
  *x = int32(std::min<int64>(cx, host.width - 1));
  *y = int32(std::min<int64>(cy, host.height - 1));
}

void SdlScanout::queue_pointer(uint32 sdl_id, int32 wx, int32 wy, bigtime_t when) {
  InputEvent input;
  input.when = when;
  input.kind = InputEvent::kPointer;
  if (!fHostWindows) {
    to_screen(wx, wy, &input.x, &input.y);
  } else if (Host* host = host_of(sdl_id)) {
    input.window = host->window;
    to_content(*host, wx, wy, &input.x, &input.y);
  }
  queue_input(input);
}

// ---- The pointer for games. ----

void SdlScanout::set_pointer(const PointerWish& wish) {
  {
    std::lock_guard<std::mutex> lock(fPointerMutex);
    fPointerWanted = wish;
  }
  if (!fPointerWakePosted.exchange(true)) wake(2);
}

void SdlScanout::warp_pointer(BWindow* window, int32 x, int32 y, int32 screen_x, int32 screen_y) {
  {
    std::lock_guard<std::mutex> lock(fPointerMutex);
    fWarpsWanted.push_back(Warp{window, x, y, screen_x, screen_y});
  }
  if (!fPointerWakePosted.exchange(true)) wake(2);
}

SDL_Window* SdlScanout::lock_window(BWindow* locked) {
  if (locked == nullptr) return nullptr;
  if (!fHostWindows) return fWindow;
  for (Host& host : fHosts)
    if (host.window == locked) return host.mapped ? host.sdl : nullptr;
  return nullptr;
}

void SdlScanout::show_pointer() {
  PointerWish wish;
  std::vector<Warp> warps;
  {
    std::lock_guard<std::mutex> lock(fPointerMutex);
    wish = fPointerWanted;
    warps.swap(fWarpsWanted);
  }
  // A warp before the lock changes: while SDL holds the pointer it only moves where
  // SDL puts it back when the lock ends.
  for (const Warp& warp : warps) warp_host_pointer(warp);
  // SDL's relative mode acts on the window with the host's focus: it is asked for once
  // the locked window has it (show_pointer() runs again at each change of the focus).
  SDL_Window* wanted = lock_window(wish.locked);
  if (wanted != nullptr && SDL_GetKeyboardFocus() != wanted) wanted = nullptr;
  if (wanted != fRelative) {
    if (fRelative != nullptr) SDL_SetRelativeMouseMode(SDL_FALSE);
    fRelative = wanted != nullptr && SDL_SetRelativeMouseMode(SDL_TRUE) == 0 ? wanted : nullptr;
  }
  if (wish.cursor_hidden != fCursorHidden) {
    SDL_ShowCursor(wish.cursor_hidden ? SDL_DISABLE : SDL_ENABLE);
    fCursorHidden = wish.cursor_hidden;
  }
}

void SdlScanout::warp_host_pointer(const Warp& warp) {
  SDL_Window* window = nullptr;
  int32 wx = 0, wy = 0;
  if (!fHostWindows) {
    // The screen pixel's middle, in the host window's units.
    int32 w = 0, h = 0;
    SDL_GetWindowSize(fWindow, &w, &h);
    int32 sw = std::max<int32>(fScreenWidth.load(), 1), sh = std::max<int32>(fScreenHeight.load(), 1);
    window = fWindow;
    wx = int32((int64(warp.screen_x) * 2 + 1) * w / (2 * int64(sw)));
    wy = int32((int64(warp.screen_y) * 2 + 1) * h / (2 * int64(sh)));
  } else {
    Host* host = nullptr;
    for (Host& h : fHosts)
      if (h.window == warp.window) host = &h;
    if (host == nullptr || !host->mapped) return;
    // The middle of the content pixel's square, in the host window's units.
    const Placement& p = host->placement;
    int32 area_width = std::max<int32>(host->area_width, 1);
    int32 area_height = std::max<int32>(host->area_height, 1);
    int64 px = p.x + int64(warp.x) * p.scale + p.scale / 2;
    int64 py = p.y + int64(warp.y) * p.scale + p.scale / 2;
    window = host->sdl;
    wx = int32(px * host->points_width / area_width);
    wy = int32(py * host->points_height / area_height);
  }
  SDL_WarpMouseInWindow(window, wx, wy);
  fWarpEcho.armed = true;
  fWarpEcho.id = SDL_GetWindowID(window);
  fWarpEcho.x = wx;
  fWarpEcho.y = wy;
}

bool SdlScanout::warp_echo(uint32 sdl_id, int32 wx, int32 wy) {
  bool echo = fWarpEcho.armed && fWarpEcho.id == sdl_id && fWarpEcho.x == wx && fWarpEcho.y == wy;
  fWarpEcho.armed = false;
  return echo;
}

// ---- Events. ----

bool SdlScanout::iconified_next(uint32 sdl_id) {
  SDL_PumpEvents();
  SDL_Event queued[64];
  int count = SDL_PeepEvents(queued, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < count; ++i)
    if (queued[i].window.windowID == sdl_id && queued[i].window.event == SDL_WINDOWEVENT_MINIMIZED)
      return true;
  return false;
}

uint64 SdlScanout::queue_event(const HostEvent& event) {
  std::lock_guard<std::mutex> lock(fEventMutex);
  fEvents.push_back(event);
  fEvents.back().sequence = ++fSequence;
  return fSequence;
}

void SdlScanout::queue_input(const InputEvent& input) {
  std::lock_guard<std::mutex> lock(fEventMutex);
  // Only the latest position of a run of moves matters. (Motions all count: the window's
  // queue adds up those it cannot take at once.)
  if (input.kind == InputEvent::kPointer && !fEvents.empty() &&
      fEvents.back().kind == HostEvent::kInput &&
      fEvents.back().input.kind == InputEvent::kPointer) {
    fEvents.back().input = input;
    return;
  }
  fEvents.push_back(HostEvent{HostEvent::kInput, input});
}

void SdlScanout::translate(const SDL_Event& event) {
  InputEvent input;
  input.when = system_time();
  switch (event.type) {
    case SDL_WINDOWEVENT: {
      Host* host = fHostWindows ? host_of(event.window.windowID) : nullptr;
      if (fHostWindows && host == nullptr) break;
      HostEvent e{HostEvent::kClose, input, host ? host->window : nullptr};
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: queue_event(e); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (host) host->focus_from_host = true;
          e.kind = HostEvent::kFocusGained;
          queue_event(e);
          show_pointer();   // a lock waiting for the host's focus takes hold
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          show_pointer();
          // Iconified, it is minimized, not only deactivated (see poll()).
          if (host && iconified_next(event.window.windowID)) break;
          e.kind = HostEvent::kFocusLost;
          e.screen = host && host->screen;
          queue_event(e);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          // Its own request comes back too: only the host's own is the user's.
          if (host && host->minimized) break;
          e.kind = HostEvent::kMinimized;
          if (host) {
            host->minimized = true;
            host->minimized_by_host = queue_event(e);
          } else {
            queue_event(e);
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
          if (host && !host->minimized) break;
          e.kind = HostEvent::kRestored;
          if (host) {
            host->minimized = false;
            host->minimized_by_host = queue_event(e);
          } else {
            queue_event(e);
          }
          break;
        case SDL_WINDOWEVENT_MOVED:
          if (host == nullptr || host->full_screen || host->screen) break;
          if (event.window.data1 == host->left && event.window.data2 == host->top) break;
          host->left = event.window.data1;
          host->top = event.window.data2;
          e.kind = HostEvent::kMoved;
          e.x = host->left;
          e.y = host->top;
          host->moved_by_host = queue_event(e);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
          // Its drawable area is new, or the host lost what it showed: it is drawn again
          // in full at once, not only when its picture next changes.
          if (host == nullptr) break;
          host->shown_on = nullptr;
          show_soon();
          break;
        case SDL_WINDOWEVENT_LEAVE:
          // Over none of them, unless the lock holds it.
          if (host && !fRelative) queue_pointer(0, 0, 0, input.when);
          break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      input.button = button_for(event.button.button);
      if (input.button == 0) break;
      // The press or release happens where the button is (held by the lock, where the
      // server holds it).
      if (!fRelative) queue_pointer(event.button.windowID, event.button.x, event.button.y, input.when);
      input.kind = InputEvent::kButton;
      input.down = event.type == SDL_MOUSEBUTTONDOWN;
      queue_input(input);
      break;
    }
    case SDL_MOUSEMOTION:
      if (fRelative) {
        fWarpEcho.armed = false;
        input.kind = InputEvent::kMotion;
        input.x = event.motion.xrel;
        input.y = event.motion.yrel;
        queue_input(input);
      } else if (!warp_echo(event.motion.windowID, event.motion.x, event.motion.y)) {
        queue_pointer(event.motion.windowID, event.motion.x, event.motion.y, input.when);
      }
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
      if (fHostWindows && event.key.keysym.scancode == SDL_SCANCODE_TAB &&
          (event.key.keysym.mod & KMOD_ALT)) {
        // Alt+Tab leaves the exclusive screen for the desktop, also where no window
        // manager takes the combination for itself.
        Host* host = host_of(event.key.windowID);
        if (host && host->screen) {
          if (event.type == SDL_KEYDOWN && event.key.repeat == 0)
            queue_event(HostEvent{HostEvent::kLeave, InputEvent{}, host->window});
          break;
        }
      }
      input.kind = InputEvent::kKey;
      input.key = key_code_for(event.key.keysym.scancode);
      input.down = event.type == SDL_KEYDOWN;
      translate_key(event.key, input);
      break;
    case SDL_TEXTINPUT:
      // Text without a key of its own (an input method's).
      input.kind = InputEvent::kText;
      input.text = event.text.text;
      queue_input(input);
      break;
    default:
      break;
  }
}

void SdlScanout::translate_key(const SDL_KeyboardEvent& key, InputEvent& input) {
  // SDL queues the text a key types behind the key's own event, both from the one host
  // event: no other event of the host's windows comes between, though events that other
  // threads push (this scan-out's wake-ups, a program's own) may. The key takes the
  // first character, and any more are text of their own. A key with nothing typed
  // behind it types its own character (the US layout's).
  std::string rest;
  if (input.down && input.key != B_KEY_UNKNOWN && types_text(key.keysym)) {
    SDL_Event queued[16];
    int count = SDL_PeepEvents(queued, 16, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    int next = 0;
    while (next < count && !of_host_windows(queued[next].type)) ++next;
    SDL_Event text_event;
    if (next < count && queued[next].type == SDL_TEXTINPUT &&
        SDL_PeepEvents(&text_event, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
      std::string text = text_event.text.text;
      size_t first = std::min<size_t>(1, text.size());
      while (first < text.size() && (uint8(text[first]) & 0xc0) == 0x80) ++first;
      input.text = text.substr(0, first);
      rest = text.substr(first);
    }
  }
  queue_input(input);
  if (!rest.empty()) {
    InputEvent more;
    more.kind = InputEvent::kText;
    more.when = input.when;
    more.text = rest;
    queue_input(more);
  }
}

void SdlScanout::poll(ServerActions& actions) {
  std::vector<HostEvent> events;
  {
    std::lock_guard<std::mutex> lock(fEventMutex);
    events.swap(fEvents);
  }
  if (fHostWindows) {
    // A window manager that iconifies a window takes its focus first. The window's loss
    // of the focus waits kIconifyWait: iconified meanwhile, it is minimized instead,
    // which deactivates it too, so that its hooks see both at once.
    std::vector<HostEvent> batch;
    const bigtime_t now = system_time();
    std::erase_if(fDeferred, [&](const HostEvent& d) {
      if (now - d.input.when < kIconifyWait) return false;
      batch.push_back(d);
      return true;
    });
    for (HostEvent& e : events) {
      // The exclusive screen, minimized at once, is not deferred.
      if (e.kind == HostEvent::kFocusLost && !e.screen) {
        fDeferred.push_back(e);
        continue;
      }
      if (e.kind == HostEvent::kMinimized || e.kind == HostEvent::kFocusGained) {
        auto lost = [&](const HostEvent& d) {
          return d.kind == HostEvent::kFocusLost && d.window == e.window;
        };
        std::erase_if(batch, lost);
        std::erase_if(fDeferred, lost);
      }
      batch.push_back(e);
    }
    events.swap(batch);
  }
  fDeferring.store(!fDeferred.empty());
  // Deferred, it waits for a look at a retrace.
  if (fDeferring.load() && !fLookEachRetrace.load()) show_soon();
  for (const HostEvent& e : events) {
    // In the desktop view the host window's own events act on the front window.
    BWindow* window = fHostWindows ? e.window : actions.front_window();
    switch (e.kind) {
      case HostEvent::kInput: actions.input(e.input); break;
      case HostEvent::kClose:
        if (window) actions.click_close_box(window);
        break;
      case HostEvent::kFocusGained:
        if (window) actions.activate(window);
        break;
      case HostEvent::kFocusLost:
        if (fHostWindows)
          actions.deactivate(window);
        else
          actions.focus_lost();
        break;
      case HostEvent::kMinimized:
        if (!fHostWindows) fMinimizedByHost = window;
        if (window) actions.minimize(window);
        break;
      case HostEvent::kRestored:
        if (!fHostWindows) window = fMinimizedByHost;
        if (window) actions.restore(window);
        fMinimizedByHost = nullptr;
        break;
      case HostEvent::kMoved: actions.move(window, e.x, e.y, e.input.when); break;
      case HostEvent::kLeave: actions.minimize(window); break;
    }
    if (e.sequence > fPolledThrough.load()) fPolledThrough.store(e.sequence);
  }
}

void SdlScanout::request_poll() {
  std::lock_guard<std::mutex> lock(fEventMutex);
  if ((!fEvents.empty() || fDeferring.load()) && fPollRequest) fPollRequest();
}

void SdlScanout::set_poll_request(std::function<void()> request) {
  std::lock_guard<std::mutex> lock(fEventMutex);
  fPollRequest = std::move(request);
}

void set_sdl_read_hook(sdl_read_hook hook) { read_hook.store(hook, std::memory_order_relaxed); }

uint64 sdl_presents() { return presents.load(std::memory_order_relaxed); }

namespace {

std::unique_ptr<Scanout> make(bool host_windows) {
  auto scanout = std::make_unique<SdlScanout>(host_windows);
  std::string error;
  if (!scanout->start(&error)) {
    std::fprintf(stderr, "framekit: no window on the host display (%s)\n", error.c_str());
    return nullptr;
  }
  return scanout;
}

}  // namespace

std::unique_ptr<Scanout> make_sdl_scanout() { return make(true); }
std::unique_ptr<Scanout> make_sdl_desktop_scanout() { return make(false); }

}  // namespace fk::scanout
