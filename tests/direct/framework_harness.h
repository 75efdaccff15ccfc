// What the direct and window-screen framework tests share: an application whose loop
// runs on a thread of its own and counts the quit requests it receives, a client drawing
// thread the test drives frame by frame, a reader of the frameworks' private members,
// and the screen's pixels.
#pragma once

#include <AppDefs.h>
#include <Application.h>
#include <DisplayControl.h>
#include <Framework.h>
#include <KernelControl.h>
#include <Locker.h>
#include <OS.h>
#include <Window.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "test_support.h"

class BScreen;

// Reads a framework's private members. Slot ids and addresses are fixed at
// construction; the other members are read only while nothing else changes them (the
// display server has finished the action that set them, the client is blocked).
template <class Window>
struct FrameworkTestProbe {
  static RingEntry& slot(Window& w, uint32 index) { return w.ring[index]; }
  static RingEntry* ring(Window& w) { return w.ring; }
  static bool connected(Window& w) { return w.connected; }
  static uint8* pool(Window& w) { return w.pool; }
  static uint32 clip_count(Window& w) { return w.clip_count; }
  static const clipping_rect* clip_list(Window& w) { return w.clip_list; }
  static clipping_rect window_bounds(Window& w) { return w.window_bounds; }
  static port_id flip_port(Window& w) { return w.flip_port; }
  static thread_id flipping_thread(Window& w) { return w.flipping_thread; }
  static int32 display_index(Window& w) { return int32(w.display_index); }
  static bigtime_t next_retrace(Window& w) { return w.next_retrace; }
  static BScreen* screen(Window& w) { return w.screen; }
  static BLocker& locker(Window& w) { return w.locker; }
};

// The count of a slot's semaphore: 1 free, 0 taken, -1 one waiter (the client blocked in
// frame_open), or the error for a deleted semaphore.
inline int32 sem_count(sem_id sem) {
  int32 count = 0;
  const status_t result = get_sem_count(sem, &count);
  return result == B_OK ? count : result;
}

// The application of a test. Its loop runs on a thread of its own; B_QUIT_REQUESTED is
// counted and refused, so the test decides when windows and application end.
class TestApplication : public BApplication {
public:
  TestApplication() : BApplication("application/x-vnd.framekit-test") {}

  bool QuitRequested() override {
    std::lock_guard<std::mutex> hold(fMutex);
    fQuitRequests++;
    fChanged.notify_all();
    return false;
  }

  int32 quit_requests() {
    std::lock_guard<std::mutex> hold(fMutex);
    return fQuitRequests;
  }

  // Waits until at least `count` quit requests have arrived.
  bool wait_quit_requests(int32 count, double seconds = test_support::kDefaultWaitSeconds) {
    std::unique_lock<std::mutex> hold(fMutex);
    return fChanged.wait_for(hold, std::chrono::duration<double>(seconds),
                             [&] { return fQuitRequests >= count; });
  }

  // A message posted after the ones before it has been handled: every quit request sent
  // before this call has been counted when it returns.
  bool drain(double seconds = test_support::kDefaultWaitSeconds) {
    const int32 before = fDrains.load();
    if (PostMessage(DRAIN) != B_OK) return false;
    std::unique_lock<std::mutex> hold(fMutex);
    return fChanged.wait_for(hold, std::chrono::duration<double>(seconds),
                             [&] { return fDrains.load() > before; });
  }

  void MessageReceived(BMessage* message) override {
    if (message->what != DRAIN) {
      BApplication::MessageReceived(message);
      return;
    }
    std::lock_guard<std::mutex> hold(fMutex);
    fDrains++;
    fChanged.notify_all();
  }

private:
  static constexpr uint32 DRAIN = 'drn_';
  std::mutex fMutex;
  std::condition_variable fChanged;
  int32 fQuitRequests = 0;
  std::atomic<int32> fDrains{0};
};

// A fresh application per test (each test runs in a process of its own), its loop on a
// thread, ended and deleted after the test.
class ApplicationTest : public testing::Test {
protected:
  void SetUp() override {
    app = new TestApplication;
    ASSERT_EQ(app->InitCheck(), B_OK);
    app_thread = spawn_thread(
        [](void* data) -> int32 {
          static_cast<TestApplication*>(data)->Run();
          return 0;
        },
        "test_application", B_NORMAL_PRIORITY, app);
    ASSERT_GT(app_thread, 0);
    resume_thread(app_thread);
  }

  void TearDown() override {
    if (app == NULL) return;
    app->Quit();
    status_t exit_value;
    wait_for_thread(app_thread, &exit_value);
    delete app;
    app = NULL;
  }

  TestApplication* app = NULL;
  thread_id app_thread = -1;
};

// The client drawing thread "an_amazing_drawing_thread", driven by the test one frame at
// a time: it calls frame_open, reports the result, waits for the test to hand it a
// drawing, draws, calls frame_close, and starts over; it ends when frame_open fails.
// run_free() lets it close every frame without waiting, so a window can be destroyed
// whatever state the test left it in.
class ScriptedClient {
public:
  using Drawing = std::function<void(const Framework::Buffer&)>;

  struct Opened {
    status_t result;
    Framework::Buffer buffer;
  };

  explicit ScriptedClient(Framework* framework) : fFramework(framework) {
    fThread = spawn_thread(Entry, FRAMEWORK_DRAWING_THREAD_NAME, B_NORMAL_PRIORITY, this);
    if (fThread > 0) resume_thread(fThread);
  }

  ~ScriptedClient() {
    run_free();
    status_t exit_value;
    wait_for_thread(fThread, &exit_value);
  }

  thread_id thread() const { return fThread; }

  // The next frame_open's outcome, once it has returned.
  bool wait_opened(Opened* opened, double seconds = test_support::kDefaultWaitSeconds) {
    std::unique_lock<std::mutex> hold(fMutex);
    if (!fChanged.wait_for(hold, std::chrono::duration<double>(seconds),
                           [&] { return !fOpened.empty(); }))
      return false;
    *opened = fOpened.front();
    fOpened.pop_front();
    return true;
  }

  // True while the client has not returned from a frame_open beyond those reported.
  bool nothing_opened() {
    std::lock_guard<std::mutex> hold(fMutex);
    return fOpened.empty();
  }

  // Lets the client draw the frame it has open and close it.
  void draw_and_close(Drawing drawing) {
    std::lock_guard<std::mutex> hold(fMutex);
    fDrawings.push_back(std::move(drawing));
    fChanged.notify_all();
  }

  // Frames closed so far.
  int32 closed() {
    std::lock_guard<std::mutex> hold(fMutex);
    return fClosed;
  }

  // From now on every frame is closed at once, undrawn.
  void run_free() {
    std::lock_guard<std::mutex> hold(fMutex);
    fFree = true;
    fChanged.notify_all();
  }

  // Whether the thread has ended (its frame_open failed).
  bool wait_ended(double seconds = test_support::kDefaultWaitSeconds) {
    std::unique_lock<std::mutex> hold(fMutex);
    return fChanged.wait_for(hold, std::chrono::duration<double>(seconds),
                             [&] { return fEnded; });
  }

private:
  static int32 Entry(void* data) { return static_cast<ScriptedClient*>(data)->Loop(); }

  int32 Loop() {
    for (;;) {
      Framework::Buffer buffer;
      memset(&buffer, 0, sizeof buffer);
      const status_t result = fFramework->frame_open(buffer);
      Drawing drawing;
      {
        std::unique_lock<std::mutex> hold(fMutex);
        fOpened.push_back({result, buffer});
        fChanged.notify_all();
        if (result != B_OK) {
          fEnded = true;
          fChanged.notify_all();
          return 0;
        }
        fChanged.wait(hold, [&] { return fFree || !fDrawings.empty(); });
        if (!fDrawings.empty()) {
          drawing = std::move(fDrawings.front());
          fDrawings.pop_front();
        }
      }
      if (drawing) drawing(buffer);
      fFramework->frame_close();
      std::lock_guard<std::mutex> hold(fMutex);
      fClosed++;
      fChanged.notify_all();
    }
  }

  Framework* fFramework;
  thread_id fThread = -1;
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<Opened> fOpened;
  std::deque<Drawing> fDrawings;
  int32 fClosed = 0;
  bool fFree = false;
  bool fEnded = false;
};

// Fills a frame with a pattern of its own: pixel (x, y) of frame `tag` gets a value no
// other pixel of another tag shares, in every byte.
inline uint8 pattern_byte(uint32 tag, int32 x, int32 y, int32 byte) {
  return uint8((x * 5 + y * 11 + byte * 3 + tag * 37) % 250 + 1);
}

inline ScriptedClient::Drawing pattern_drawing(uint32 tag, int32 bytes_per_pixel) {
  return [tag, bytes_per_pixel](const Framework::Buffer& b) {
    uint8* bits = static_cast<uint8*>(b.bits);
    for (int32 y = 0; y < b.height; y++)
      for (int32 x = 0; x < b.width; x++)
        for (int32 k = 0; k < bytes_per_pixel; k++)
          bits[y * b.bytes_per_row + x * bytes_per_pixel + k] = pattern_byte(tag, x, y, k);
  };
}

// Ends a window the way the application does: its thread (if it runs) quits and the
// window is deleted; a window that was never shown is deleted here and now.
inline void quit_window(BWindow* window) {
  if (window->Lock()) window->Quit();
}

// A copy of the screen's memory as the current mode lays it out.
struct ScreenSnapshot {
  display_control::Mode mode;
  std::vector<uint8> bytes;

  static ScreenSnapshot take() {
    ScreenSnapshot s;
    s.mode = display_control::current_mode();
    const uint8* memory = display_control::video_memory();
    const size_t size = size_t(s.mode.bytes_per_row) * s.mode.height;
    s.bytes.assign(memory, memory + size);
    return s;
  }

  const uint8* pixel(int32 x, int32 y) const {
    return bytes.data() + size_t(y) * mode.bytes_per_row + size_t(x) * (mode.bits_per_pixel / 8);
  }
};

inline bool rect_contains(const clipping_rect& r, int32 x, int32 y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

inline bool region_contains(const std::vector<clipping_rect>& region, int32 x, int32 y) {
  for (const clipping_rect& r : region)
    if (rect_contains(r, x, y)) return true;
  return false;
}
