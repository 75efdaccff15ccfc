#include "demo_client.h"

#include "demo_input.h"
#include "frame_stats.h"
#include "output_files.h"
#include "plasma.h"
#include "presentation.h"

#include <Application.h>
#include <DisplayControl.h>
#include <Messenger.h>
#include <FrmBmpWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmNullWindow.h>
#include <FrmWindowScreen.h>
#include <OS.h>
#include <Screen.h>
#include <Window.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace demo {

namespace {

// Time the drawing thread has to finish on its own (its last frames and the
// screenshot) once the window should close, before the window is closed without it.
constexpr bigtime_t CLOSE_GRACE = 5000000;

// When the window may close. The demo closes it itself once its last frame is on the
// screen. A close the user asks for (close box, Escape, the host window's close button)
// while a screenshot is still to be taken is held back until the drawing thread has put
// its last frame on the screen and taken the screenshot. A timer closes the window when
// the drawing thread cannot: CLOSE_GRACE after --seconds, or after the user's request
// (nothing is drawn in a minimized window, say).
struct Closing {
  bool hold_for_screenshot = false;  // set before the window is shown
  PresentationLog* log = NULL;       // whose waiter learns that the window closes
  std::atomic<bool> by_demo{false};  // the demo's own request
  std::atomic<bool> by_user{false};  // the user's, held back
  std::atomic<bool> forced{false};   // the timer's
  std::atomic<bool> agreed{false};   // the window closes: no frame will be shown any more

  BMessenger window;
  sem_id wake = -1;
  thread_id timer = -1;
  std::atomic<bigtime_t> deadline{B_INFINITE_TIMEOUT};
  std::atomic<bool> stopping{false};

  // On the window's thread, from QuitRequested(): whether the window may close now.
  bool may_close() {
    if (!hold_for_screenshot || by_demo.load() || forced.load()) return true;
    if (!by_user.exchange(true)) close_by(system_time() + CLOSE_GRACE);
    return false;
  }
  // On the thread that quits the window.
  void agree() {
    agreed.store(true);
    if (log != NULL) log->wake_waiter();
  }

  // Before the window is shown; with no limit the timer waits for the user's request.
  void start(BWindow* target, std::optional<bigtime_t> limit) {
    window = BMessenger(target);
    if (limit) deadline.store(system_time() + *limit + CLOSE_GRACE);
    wake = create_sem(0, "demo_close_timer_wake");
    if (wake < 0) return;
    timer = spawn_thread(run_timer, "demo_close_timer", B_NORMAL_PRIORITY, this);
    if (timer >= 0) resume_thread(timer);
  }
  void close_by(bigtime_t when) {
    bigtime_t current = deadline.load();
    while (when < current && !deadline.compare_exchange_weak(current, when)) {
    }
    if (wake >= 0) release_sem(wake);
  }
  // After the application has quit.
  void stop() {
    if (wake < 0) return;
    stopping.store(true);
    release_sem(wake);
    status_t ignored;
    if (timer >= 0) wait_for_thread(timer, &ignored);
    delete_sem(wake);
    wake = -1;
  }

  static int32 run_timer(void* data) {
    Closing& c = *static_cast<Closing*>(data);
    while (!c.stopping.load()) {
      // Woken when the deadline moves closer, and to stop. A relative wait: it runs on
      // the host's clock also while the virtual clock, which nobody may move any more,
      // stands still.
      bigtime_t when = c.deadline.load();
      status_t s = when == B_INFINITE_TIMEOUT
                       ? acquire_sem(c.wake)
                       : acquire_sem_etc(c.wake, 1, B_RELATIVE_TIMEOUT,
                                         std::max<bigtime_t>(when - system_time(), 0));
      if (s == B_TIMED_OUT || s == B_WOULD_BLOCK) {
        c.forced.store(true);
        c.window.SendMessage(B_QUIT_REQUESTED);  // safe also once the window is gone
        return 0;
      }
      if (s != B_OK) return 0;
    }
    return 0;
  }
};

// The framework F, closing only when `closing` lets it, its input hooks driving
// `controls`.
template <class F>
class DemoWindow : public F {
public:
  DemoWindow(Closing& closing, Controls& controls, FrameworkParams& params, long& status,
             const char*& message)
      : F(params, status, message), fClosing(closing), fControls(controls) {}
  bool QuitRequested() override { return fClosing.may_close() && F::QuitRequested(); }
  // Every way the window closes (its close box, a quit request, the application
  // quitting) ends here: the drawing thread stops waiting for its last frame, and the
  // framework makes its frame_open fail and waits for it to end.
  void Quit() override {
    fClosing.agree();
    F::Quit();
  }

  void KeyDown(const char* bytes, int32 length) override {
    fControls.key_down(this, bytes, length);
  }
  void KeyUp(const char*, int32) override { fControls.other_event(); }
  void ModifiersChanged(uint32) override { fControls.other_event(); }
  void MouseDown(BPoint) override { fControls.other_event(); }
  void MouseUp(BPoint) override { fControls.other_event(); }
  void MouseMoved(BPoint where, uint32 transit) override {
    fControls.mouse_moved(this, where, transit);
  }
  void MouseWheelChanged(float, float delta_y) override { fControls.wheel(delta_y); }
  void MessageReceived(BMessage* message) override {
    if (!fControls.controller_message(message)) F::MessageReceived(message);
  }

private:
  Closing& fClosing;
  Controls& fControls;
};

struct Built {
  BWindow* window = NULL;
  Framework* framework = NULL;
};

template <class F>
Built build(Closing& closing, Controls& controls, FrameworkParams& params, long& status,
            const char*& message) {
  DemoWindow<F>* f = new DemoWindow<F>(closing, controls, params, status, message);
  return {f, f};
}

Built build_framework(FrameworkKind kind, Closing& closing, Controls& controls,
                      FrameworkParams& params, long& status, const char*& message) {
  switch (kind) {
    case FrameworkKind::null_window:
      return build<FrmNullWindow>(closing, controls, params, status, message);
    case FrameworkKind::bitmap:
      return build<FrmBmpWindow>(closing, controls, params, status, message);
    case FrameworkKind::direct:
      return build<FrmDirectWindow>(closing, controls, params, status, message);
    case FrameworkKind::direct_lc:
      return build<FrmDirectWindowLC>(closing, controls, params, status, message);
    case FrameworkKind::screen:
      return build<FrmWindowScreen>(closing, controls, params, status, message);
  }
  return {};
}

// Everything the drawing thread works with. main() reads it only after that thread
// has ended.
struct Client {
  const Options& options;
  FILE* out;
  const Hooks& hooks;
  Closing& closing;
  BWindow* window = NULL;
  Framework* framework = NULL;
  std::optional<int64> stop_frames;
  std::optional<bigtime_t> stop_after;  // microseconds from the first frame

  Plasma plasma;
  FrameStats stats;
  ProgressLine progress;
  Controls* controls = NULL;   // the drawing thread steers the highlight with the stick
  AnimationClock clock;
  bool highlighted = false;        // the last animation frame's highlight
  int32 highlight_x = 0;
  int32 highlight_y = 0;

  int64 closes = 0;                // frame_close calls
  PresentationLog* presentation = NULL;
  int32 last_time_ms = 0;          // animation time of the last animation frame
  color_space drawn_space = B_NO_COLOR_SPACE;  // of the last frame handed out
  bool finishing = false;          // the last picture has been drawn
  bool screenshot_written = false;
  std::string failure;             // what went wrong at run time, empty if nothing

  Client(const Options& o, FILE* out_file, const Hooks& h, Closing& closing_rule,
         PaletteIndexer indexer, bool terminal)
      : options(o),
        out(out_file),
        hooks(h),
        closing(closing_rule),
        plasma(std::move(indexer)),
        progress(terminal) {}
};

// Asks the window to close, as the user's close box would: QuitRequested() hides it,
// asks the application to quit, and the framework's destructor ends this thread's loop.
void request_close(Client& c) {
  if (c.closing.by_demo.exchange(true)) return;
  // Nobody moves the virtual clock any more: what is left runs on the host's.
  if (c.options.virtual_clock) display_control::use_virtual_clock(false);
  c.window->PostMessage(B_QUIT_REQUESTED);
}

// The last picture is on the screen: keep it, let a test look, and close the window.
void finish(Client& c) {
  if (!c.options.screenshot.empty()) {
    status_t s = display_control::screenshot(c.options.screenshot.c_str());
    if (s == B_OK)
      c.screenshot_written = true;
    else
      c.failure = "cannot write the screenshot " + c.options.screenshot + ": " + strerror(s);
  }
  if (c.hooks.last_frame_shown) c.hooks.last_frame_shown(c.window);
  request_close(c);
}

// On the virtual clock each frame takes one retrace: once the frame just closed has been
// presented, or its presenter waits on the clock, the clock moves to the next retrace
// (a presenter that never does is given two seconds).
void next_retrace(Client& c) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (c.presentation->reported() < c.closes && display_control::clock_sleepers() == 0 &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::yield();
  display_control::advance_retraces(1);
}

// On the virtual clock nothing is presented unless the demo moves the clock: after the
// last frame, retrace by retrace until it has been reported (frames queued before it
// take a retrace each, a ring's worth at most).
void present_last_frame_on_virtual_clock(Client& c) {
  for (uint32 i = 0; i <= c.options.buffers && c.presentation->reported() < c.closes; i++)
    next_retrace(c);
}

// Whether the last frame reported leaves nothing more to wait for: it is on the screen,
// or the framework shows nothing (the null framework, a screen it cannot control), or
// another window covers it. A frame given back while output is impossible (a minimized
// window, direct access stopped, the exclusive screen given back) is drawn again: its
// slot is held until output is possible again.
bool last_picture_settled(const PresentationLog& log) {
  if (log.last_fate() == B_FRAME_SHOWN) return true;
  if (log.last_fate() == B_FRAME_DROPPED) return false;
  switch (log.last_reason()) {
    case B_FRAME_MINIMIZED:
    case B_FRAME_STOPPED:
    case B_FRAME_DISCONNECTED: return false;
    default: return true;
  }
}

int32 drawing_thread(void* data) {
  Client& c = *static_cast<Client*>(data);
  Framework::Buffer buffer;
  bigtime_t first_start = -1;
  while (c.framework->frame_open(buffer) == B_OK) {
    bigtime_t now = system_time();
    int32 time_ms = c.last_time_ms;  // the last picture, drawn again
    if (!c.finishing) {
      if (first_start < 0) first_start = now;
      time_ms = c.clock.advance(now, c.controls->speed_percent(), c.controls->paused(),
                                c.controls->phase_ms());
      c.controls->steer(now, buffer.width, buffer.height);
      c.highlighted = c.controls->highlight(&c.highlight_x, &c.highlight_y);
    }
    c.stats.frame_started(now);
    status_t drawn = c.plasma.draw(buffer, time_ms);
    if (drawn == B_OK && c.highlighted) draw_highlight(buffer, c.highlight_x, c.highlight_y);
    c.framework->frame_close();
    ++c.closes;
    now = system_time();
    c.stats.frame_drawn(now);
    if (c.options.virtual_clock && !c.closing.by_demo.load()) next_retrace(c);
    if (drawn != B_OK) {
      const char* name = space_constant_name(buffer.space);
      char code[16];
      std::snprintf(code, sizeof code, "0x%x", unsigned(buffer.space));
      c.failure = std::string("the framework handed out frames in ") + (name ? name : code) +
                  ", which the demo cannot draw";
      request_close(c);
      break;
    }
    c.last_time_ms = time_ms;
    c.drawn_space = buffer.space;
    std::string line = c.progress.update(now, c.stats.frames_drawn());
    if (!line.empty()) {
      std::fputs(line.c_str(), c.out);
      std::fflush(c.out);
    }
    bool enough_frames = c.stop_frames && c.stats.frames_drawn() >= *c.stop_frames;
    bool enough_time = c.stop_after && now - first_start >= *c.stop_after;
    if (enough_frames || enough_time || c.closing.by_user.load()) c.finishing = true;
    if (!c.finishing) continue;
    // The last picture: once the framework has said what became of it, it is on the
    // screen, or it is drawn again. No frame is drawn after it.
    if (c.options.virtual_clock) present_last_frame_on_virtual_clock(c);
    if (!c.presentation->wait_for(c.closes, c.closing.agreed)) break;  // the window closes
    if (last_picture_settled(*c.presentation)) {
      finish(c);
      break;
    }
  }
  return B_OK;
}

void report_framework_failure(FILE* err, const char* message) {
  std::fprintf(err, "framekit-demo: %s\n", message ? message : "the framework failed");
}

// What became of the frames drawn, as the framework reported them.
void print_presentation(FILE* out, const PresentationLog& log, bool shows_frames) {
  std::fprintf(out, "frames shown: %lld (%lld given back, %lld dropped%s)\n",
               (long long)log.shown(), (long long)log.given_back(), (long long)log.dropped(),
               shows_frames ? "" : "; this framework shows no frames");
  const Latency latency = close_to_shown_latency(log.records());
  if (latency.frames > 0)
    std::fprintf(out, "latency: median %s, 99th percentile %s, max %s\n",
                 format_duration(latency.median).c_str(), format_duration(latency.p99).c_str(),
                 format_duration(latency.max).c_str());
  const RetracePacing pacing = retrace_pacing(log.records());
  if (pacing.frames > 1)
    std::fprintf(out, "retraces: %lld frames on the next retrace, %lld misses (%lld retraces "
                 "skipped), %lld on a retrace already used\n",
                 (long long)pacing.consecutive, (long long)pacing.misses,
                 (long long)pacing.skipped, (long long)pacing.repeated);
}

const char* display_label() {
  static std::string name;
  name = display_control::scanout_name();
  return name.c_str();
}

}  // namespace

int run_demo(const Options& options, FILE* out, FILE* err, const Hooks& hooks) {
  // A display that cannot be used is reported by the platform, and the run goes on
  // headless.
  if (!options.display.empty()) display_control::select_scanout(options.display.c_str());
  bool headless = display_control::scanout_name() == "headless";

  BApplication app("application/x-vnd.framekit-demo");
  if (app.InitCheck() != B_OK) {
    std::fprintf(err, "framekit-demo: cannot start the application: %s\n",
                 strerror(app.InitCheck()));
    return 1;
  }

  // The window-screen framework keeps the addresses of these three for the window's
  // whole life, which may end after run_demo() has returned: they live as long as the
  // process.
  static FrameworkParams params;
  static long status;
  static const char* message;
  // Asked by the window's QuitRequested(), as long as the window lives.
  static Closing closing;
  static Controls controls;   // the window's input hooks use it
  closing.hold_for_screenshot = !options.screenshot.empty();
  params.buffer_count = options.buffers;
  params.space = options.space;
  params.corner = BPoint(float(options.width - 1), float(options.height - 1));
  status = 0;
  message = NULL;

  Built built = build_framework(options.framework, closing, controls, params, status, message);
  if (status != 0) {
    report_framework_failure(err, message);
    built.window->Lock();
    built.window->Quit();  // never shown: destroyed at once
    return 1;
  }

  // The window may report its last frames after run_demo() has returned.
  static PresentationLog presentation;
  presentation.reset();
  closing.log = &presentation;
  built.window->SetFrameListener(&presentation);

  BScreen screen(built.window);
  Client client(options, out, hooks, closing,
                [&screen](rgb_color c) { return screen.IndexForColor(c); },
                isatty(fileno(out)) != 0);
  client.window = built.window;
  client.presentation = &presentation;
  client.framework = built.framework;
  client.controls = &controls;
  client.stop_frames = options.frames;
  if (options.seconds) client.stop_after = bigtime_t(*options.seconds * 1e6);
  if (!options.frames && !options.seconds && headless)
    client.stop_frames = HEADLESS_DEFAULT_FRAMES;

  if (options.virtual_clock) display_control::use_virtual_clock(true);
  thread_id drawer = spawn_thread(drawing_thread, FRAMEWORK_DRAWING_THREAD_NAME,
                                  B_NORMAL_PRIORITY, &client);
  if (drawer < 0) {
    std::fprintf(err, "framekit-demo: cannot start the drawing thread: %s\n", strerror(drawer));
    built.window->Lock();
    built.window->Quit();
    return 1;
  }
  if (options.seconds || closing.hold_for_screenshot)
    closing.start(built.window, client.stop_after);
  built.window->Show();
  // Its destruction reports the frames it never presented, after the drawing thread ends.
  const thread_id window_thread = built.window->Thread();
  resume_thread(drawer);
  app.Run();
  closing.stop();
  if (options.virtual_clock) display_control::use_virtual_clock(false);

  // The application has quit, and with it the window: its destructor made frame_open
  // fail and waited for the drawing thread. Make sure of that before reading the results.
  status_t exit_value = B_OK;
  wait_for_thread(drawer, &exit_value);
  if (window_thread >= 0) wait_for_thread(window_thread, &exit_value);

  std::fputs(client.progress.clear().c_str(), out);
  const FrameStats& s = client.stats;
  if (status != 0 && s.frames_drawn() == 0) {
    // The window-screen framework reports a screen it could not set up after
    // construction: as a framework that could not be built, with no summary of nothing.
    report_framework_failure(err, message);
    return 1;
  }
  const char* space = space_constant_name(client.drawn_space);
  // The null framework has no buffers, whatever --buffers said.
  std::string buffers = options.framework == FrameworkKind::null_window
                            ? std::string("no buffers")
                            : std::to_string(options.buffers) + " buffers";
  std::fprintf(out, "framework: %s, %dx%d, %s, display %s\n",
               framework_option_name(options.framework), options.width, options.height,
               buffers.c_str(), display_label());
  if (s.frames_drawn() > 0)
    std::fprintf(out, "pixel format: %s (asked for %s)\n", space ? space : "?",
                 space_constant_name(options.space));
  std::fprintf(out, "frames drawn: %lld\n", (long long)s.frames_drawn());
  print_presentation(out, presentation, options.framework != FrameworkKind::null_window);
  if (s.has_frame_times())
    std::fprintf(out, "frames per second: %.1f\n", s.frames_per_second());
  else
    std::fprintf(out, "frames per second: n/a (fewer than two frames)\n");
  if (s.has_frame_times())
    std::fprintf(out, "frame time: median %s, 99th percentile %s\n",
                 format_duration(s.median_frame_time()).c_str(),
                 format_duration(s.p99_frame_time()).c_str());
  else
    std::fprintf(out, "frame time: n/a (fewer than two frames)\n");
  std::fprintf(out, "last frame: animation time %d ms\n", client.last_time_ms);
  if (client.screenshot_written)
    std::fprintf(out, "screenshot: %s\n", options.screenshot.c_str());
  std::fprintf(out, "input events: %lld\n", (long long)controls.events());
  for (const std::string& saved : controls.screenshots())
    std::fprintf(out, "saved: %s\n", saved.c_str());
  // The timeline files: which could not be written, and why. They hold the frames the
  // log kept: all of them, unless the run drew more than it holds.
  std::string timeline_failure;
  std::string kept;
  if (int64(presentation.records().size()) < presentation.reported())
    kept = " (the first " + std::to_string(presentation.records().size()) + " of " +
           std::to_string(presentation.reported()) + " frames)";
  auto write_timeline = [&](const char* what, const std::string& path, const std::string& text) {
    if (path.empty() || !timeline_failure.empty()) return;
    const std::string problem = write_file_whole(path, text);
    if (problem.empty())
      std::fprintf(out, "%s: %s%s\n", what, path.c_str(), kept.c_str());
    else
      timeline_failure = std::string(what) + " " + path + ": " + problem;
  };
  write_timeline("timeline", options.timeline, timeline_csv(presentation.records()));
  write_timeline("timeline plot", options.timeline_plot, timeline_svg(presentation.records()));
  std::fflush(out);

  int result = 0;
  if (status != 0) {
    report_framework_failure(err, message);  // the screen failed after some frames
    result = 1;
  }
  if (!timeline_failure.empty()) {
    std::fprintf(err, "framekit-demo: cannot write the %s\n", timeline_failure.c_str());
    result = 1;
  }
  if (!client.failure.empty()) {
    std::fprintf(err, "framekit-demo: %s\n", client.failure.c_str());
    result = 1;
  }
  if (!controls.screenshot_failure().empty()) {
    std::fprintf(err, "framekit-demo: %s\n", controls.screenshot_failure().c_str());
    result = 1;
  }
  if (!options.screenshot.empty() && !client.screenshot_written && result == 0) {
    std::fprintf(err, "framekit-demo: no screenshot: the window closed before the last frame\n");
    result = 1;
  }
  if (find_thread(FRAMEWORK_DRAWING_THREAD_NAME) != B_NAME_NOT_FOUND) {
    std::fprintf(err, "framekit-demo: the drawing thread outlived its window\n");
    result = 1;
  }
  return result;
}

}  // namespace demo
