// The user's keys through the host's window system: a private virtual X server, its test
// extension pressing keys as a keyboard does, the sdl scan-out's host window, and a
// framework window's KeyDown hook, while the window's client draws every pixel of a
// frame at each retrace.
//
//   HostInput/<framework>/640x480x32/latency   one iteration of kLatencyKeys keys, each
//     pressed once the one before has reached the hook, then released, and the next 1
//     to 17 ms later, so that presses fall at every phase of the 60 Hz retrace. Each repetition
//     (FRAMEKIT_BENCH_PAIRS, default 5) is one pair of the judged figures. Counters:
//       p50_ms, p99_ms, max_ms  from the press's request to the X server (flushed) to
//                               the hook (targets: median within 1 ms, 99th percentile
//                               within 3 ms)
//       keys                    presses measured
//   HostInput/FrmDirectWindow/640x480x32/keys:100000   100,000 keys typed as fast as the
//     window takes them (at most kInFlight on their way), each the next character of
//     a cycle of letters and digits. Counters, each of which must be 0:
//       doubled   a key down with the bytes of the key before it again
//       lost      keys that never reached the hook
//       wrong     a key down whose key code or bytes are not those of the key pressed
//     and keys_per_s.
#include <Application.h>
#include <DisplayControl.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <InputDefs.h>
#include <Message.h>
#include <OS.h>
#include <Screen.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scanout/scanout.h"
#include "support/bench_support.h"
#include "support/virtual_x.h"

namespace {

constexpr int kLatencyKeys = 500;
constexpr int kFloodKeys = 100000;
constexpr int kInFlight = 64;
constexpr bigtime_t kKeyDeadline = 5000000;   // a key that takes longer is lost

// The characters typed, in turn, with their keys.
constexpr const char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kCharacterCount = sizeof kCharacters - 1;

int32 key_code_of(char c) {
  if (c >= 'a' && c <= 'z') {
    static constexpr int32 kLetters[] = {
        B_KEY_A, B_KEY_B, B_KEY_C, B_KEY_D, B_KEY_E, B_KEY_F, B_KEY_G, B_KEY_H, B_KEY_I,
        B_KEY_J, B_KEY_K, B_KEY_L, B_KEY_M, B_KEY_N, B_KEY_O, B_KEY_P, B_KEY_Q, B_KEY_R,
        B_KEY_S, B_KEY_T, B_KEY_U, B_KEY_V, B_KEY_W, B_KEY_X, B_KEY_Y, B_KEY_Z};
    return kLetters[c - 'a'];
  }
  static constexpr int32 kDigits[] = {B_KEY_0, B_KEY_1, B_KEY_2, B_KEY_3, B_KEY_4,
                                      B_KEY_5, B_KEY_6, B_KEY_7, B_KEY_8, B_KEY_9};
  return kDigits[c - '0'];
}

// What the hook saw of the keys pressed so far, against what was pressed.
struct KeyLog {
  std::vector<bigtime_t> sent;      // when each key's press was requested
  std::vector<double> latency_ms;   // of each key that arrived as pressed
  std::atomic<int64> next{0};       // the key expected next
  int64 doubled = 0;
  int64 lost = 0;
  int64 wrong = 0;
  sem_id arrived = -1;              // released once per key down

  void reset(int64 keys) {
    sent.assign(size_t(keys), 0);
    latency_ms.clear();
    latency_ms.reserve(size_t(keys));
    next.store(0);
    doubled = lost = wrong = 0;
  }

  // On the window's thread.
  void key_down(int32 key, const char* bytes, int32 length, bigtime_t now) {
    int64 n = next.load(std::memory_order_relaxed);
    auto is = [&](int64 k) {
      char c = kCharacters[k % kCharacterCount];
      return k >= 0 && length == 1 && bytes[0] == c;
    };
    if (n < int64(sent.size()) && is(n)) {
      if (key != key_code_of(kCharacters[n % kCharacterCount])) ++wrong;
      latency_ms.push_back(double(now - sent[size_t(n)]) / 1000.0);
      next.store(n + 1, std::memory_order_release);
    } else if (is(n - 1)) {
      ++doubled;
    } else {
      // A later key: those between were lost.
      int64 skipped = 1;
      while (skipped < kCharacterCount && n + skipped < int64(sent.size()) && !is(n + skipped))
        ++skipped;
      if (skipped < kCharacterCount && n + skipped < int64(sent.size())) {
        lost += skipped;
        next.store(n + skipped + 1, std::memory_order_release);
      } else {
        ++wrong;
      }
    }
    release_sem(arrived);
  }
};

KeyLog g_log;

template <class F>
class KeyWindow : public F {
public:
  using F::F;
  void KeyDown(const char* bytes, int32 length) override {
    bigtime_t now = system_time();
    int32 key = -1;
    this->CurrentMessage()->FindInt32("key", &key);
    g_log.key_down(key, bytes, length, now);
  }
};

struct Client {
  Framework* framework = nullptr;
  static int32 draw(void* data) {
    Client* client = static_cast<Client*>(data);
    Framework::Buffer b;
    BScreen screen;
    uint32_t n = 0;
    while (client->framework->frame_open(b) == B_OK) {
      bench::draw_every_pixel(b.bits, b.bytes_per_row, b.width, b.height, 4, n++);
      client->framework->frame_close();
      screen.WaitForRetrace();
    }
    return 0;
  }
};

// The test extension's connection, pressing keys as a keyboard does.
struct Keyboard {
  Display* display = nullptr;
  KeyCode codes[kCharacterCount] = {};

  bool open(const char* name) {
    display = XOpenDisplay(name);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
    for (int i = 0; i < kCharacterCount; ++i) {
      char name_of[2] = {kCharacters[i], 0};
      codes[i] = XKeysymToKeycode(display, XStringToKeysym(name_of));
      if (codes[i] == 0) return false;
    }
    return true;
  }
  ~Keyboard() {
    if (display) XCloseDisplay(display);
  }
  void key(int64 n, bool down) {
    XTestFakeKeyEvent(display, codes[n % kCharacterCount], down ? True : False, CurrentTime);
  }
  // The host window titled `title`, found among the root's descendants.
  Window find(Window under, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, under, &name) && name) {
      bool found = std::strcmp(name, title) == 0;
      XFree(name);
      if (found) return under;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window result = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && !result; ++i) result = find(children[i], title);
      if (children) XFree(children);
    }
    return result;
  }
};

Keyboard* g_keyboard = nullptr;   // main()'s, while the benchmarks run

bool acquired() {
  return acquire_sem_etc(g_log.arrived, 1, B_RELATIVE_TIMEOUT, kKeyDeadline) == B_OK;
}

// The framework's window in a host window with the X focus, its client drawing.
class Running {
public:
  template <class F>
  bool start(const char* title) {
    static FrameworkParams params;
    static long status;
    static const char* message;
    params = {3, B_RGB32, BPoint(639, 479)};
    status = B_OK;
    message = "";
    auto* w = new KeyWindow<F>(params, status, message);
    fWindow = w;
    fClient.framework = w;
    if (status != B_OK) {
      fError = message;
      return false;
    }
    fWindow->Show();
    fThread = spawn_thread(Client::draw, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &fClient);
    resume_thread(fThread);
    // Its frames on the host, then the keyboard's focus on it.
    BScreen screen;
    uint64 presents = fk::scanout::sdl_presents();
    for (int i = 0; i < 600 && fk::scanout::sdl_presents() < presents + 5; ++i)
      screen.WaitForRetrace();
    Window host = 0;
    for (int i = 0; i < 600 && !host; ++i) {
      host = g_keyboard->find(DefaultRootWindow(g_keyboard->display), title);
      if (!host) screen.WaitForRetrace();
    }
    if (!host) {
      fError = "no host window";
      return false;
    }
    XSetInputFocus(g_keyboard->display, host, RevertToParent, CurrentTime);
    XSync(g_keyboard->display, False);
    for (int i = 0; i < 600 && !fWindow->IsActive(); ++i) screen.WaitForRetrace();
    return true;
  }
  ~Running() {
    if (fWindow && fWindow->Lock()) fWindow->Quit();
    status_t ignored;
    if (fThread >= 0) wait_for_thread(fThread, &ignored);
  }
  const std::string& error() const { return fError; }

private:
  BWindow* fWindow = nullptr;
  Client fClient;
  thread_id fThread = -1;
  std::string fError;
};

double at(std::vector<double> v, double fraction) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[size_t(fraction * double(v.size() - 1))];
}

template <class F>
void BM_Latency(benchmark::State& state, const char* title) {
  Running running;
  if (!running.start<F>(title)) {
    state.SkipWithError(running.error().c_str());
    return;
  }
  for (auto _ : state) {
    g_log.reset(kLatencyKeys);
    for (int64 n = 0; n < kLatencyKeys; ++n) {
      g_log.sent[size_t(n)] = system_time();
      g_keyboard->key(n, true);
      XFlush(g_keyboard->display);
      bool arrived = acquired();
      g_keyboard->key(n, false);
      XFlush(g_keyboard->display);
      if (!arrived) break;
      snooze(1000 + (n * 7919) % 16000);
    }
  }
  state.counters["p50_ms"] = at(g_log.latency_ms, 0.5);
  state.counters["p99_ms"] = at(g_log.latency_ms, 0.99);
  state.counters["max_ms"] = at(g_log.latency_ms, 1.0);
  state.counters["keys"] = double(g_log.latency_ms.size());
}

void BM_Keys(benchmark::State& state) {
  Running running;
  if (!running.start<FrmDirectWindow>("BDirectWindow Framework")) {
    state.SkipWithError(running.error().c_str());
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    g_log.reset(kFloodKeys);
    bigtime_t start = system_time();
    int64 in_flight = 0;
    bool stalled = false;
    for (int64 n = 0; n < kFloodKeys && !stalled; ++n) {
      if (in_flight == kInFlight) {
        XFlush(g_keyboard->display);
        stalled = !acquired();
        --in_flight;
      }
      g_log.sent[size_t(n)] = system_time();
      g_keyboard->key(n, true);
      g_keyboard->key(n, false);
      ++in_flight;
    }
    XFlush(g_keyboard->display);
    while (in_flight > 0 && !stalled) {
      stalled = !acquired();
      --in_flight;
    }
    seconds = double(system_time() - start) / 1e6;
  }
  // Keys that never arrived after the last one that did count as lost too.
  int64 missing = kFloodKeys - g_log.next.load();
  state.counters["doubled"] = double(g_log.doubled);
  state.counters["lost"] = double(g_log.lost + missing);
  state.counters["wrong"] = double(g_log.wrong);
  state.counters["keys_per_s"] = double(kFloodKeys) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  bench::VirtualX x;
  if (!x.start("1280x1024x24")) {
    std::fprintf(stderr, "host_input_bench: no virtual X server (Xvfb): nothing measured\n");
    return 0;
  }
  Keyboard keyboard;
  g_keyboard = &keyboard;
  if (!keyboard.open(x.display().c_str())) {
    std::fprintf(stderr, "host_input_bench: the X server has no test extension\n");
    return 1;
  }
  g_log.arrived = create_sem(0, "keys_arrived");
  BApplication app("application/x-vnd.framekit-host-input-bench");
  if (display_control::select_scanout("sdl") != B_OK) {
    std::fprintf(stderr, "host_input_bench: the sdl scan-out did not start\n");
    return 1;
  }

  const int pairs = bench::pairs_per_benchmark();
  benchmark::RegisterBenchmark("HostInput/FrmDirectWindow/640x480x32/latency",
                               BM_Latency<FrmDirectWindow>, "BDirectWindow Framework")
      ->Iterations(1)->Repetitions(pairs)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("HostInput/FrmBmpWindow/640x480x32/latency",
                               BM_Latency<FrmBmpWindow>, "BView_BBitmap Framework")
      ->Iterations(1)->Repetitions(pairs)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("HostInput/FrmDirectWindow/640x480x32/keys:100000", BM_Keys)
      ->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  display_control::select_scanout("headless");
  delete_sem(g_log.arrived);
  return 0;
}
