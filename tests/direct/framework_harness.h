// What the direct and window-screen framework tests add to the shared fixture: a reader
// of the frameworks' private members, a client driven frame by frame with drawings the
// test chooses, patterns to draw, and the screen's pixels.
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
#include <memory>
#include <mutex>
#include <vector>

#include "framework_fixture.h"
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

// Fills a frame with a pattern of its own: pixel (x, y) of frame `tag` gets a value no
// other pixel of another tag shares, in every byte.
inline uint8 pattern_byte(uint32 tag, int32 x, int32 y, int32 byte) {
  return uint8((x * 5 + y * 11 + byte * 3 + tag * 37) % 250 + 1);
}

using Drawing = std::function<void(const Framework::Buffer&)>;

inline Drawing pattern_drawing(uint32 tag, int32 bytes_per_pixel) {
  return [tag, bytes_per_pixel](const Framework::Buffer& b) {
    uint8* bits = static_cast<uint8*>(b.bits);
    for (int32 y = 0; y < b.height; y++)
      for (int32 x = 0; x < b.width; x++)
        for (int32 k = 0; k < bytes_per_pixel; k++)
          bits[y * b.bytes_per_row + x * bytes_per_pixel + k] = pattern_byte(tag, x, y, k);
  };
}

// The client drawing thread of the shared fixture, stepped by the test: each frame_open
// waits for the test's permission, and each frame it opens stays open until the test has
// drawn it. open_next() lets the next frame_open run and waits for its success;
// draw_and_close() draws into the open frame (on the test's thread) and lets the client
// close it.
class SteppedClient {
public:
  explicit SteppedClient(Framework* framework)
      : fClient(framework, {.gated = true, .hold_frames = true, .draw = nullptr}) {}

  // Lets the client call frame_open once more, if it has not been let already.
  void begin_open() {
    if (fPermitted > fOpens) return;
    fClient.Permit(1);
    fPermitted++;
  }

  Framework::Buffer open_next() {
    begin_open();
    fOpens++;
    Framework::Buffer buffer;
    memset(&buffer, 0, sizeof buffer);
    EXPECT_TRUE(fClient.WaitOpened(fOpens)) << "frame_open " << fOpens << " did not return";
    const std::vector<Framework::Buffer> buffers = fClient.buffers();
    if (int64(buffers.size()) >= fOpens) buffer = buffers[size_t(fOpens - 1)];
    return buffer;
  }

  void draw_and_close(const Drawing& drawing) {
    const std::vector<Framework::Buffer> buffers = fClient.buffers();
    if (drawing && int64(buffers.size()) == fOpens) {
      drawing(buffers.back());
    } else if (drawing) {
      ADD_FAILURE() << "no open frame to draw into";
    }
    fClient.ReleaseFrame();
  }

  // The client is inside its next frame_open, held back by the framework.
  bool waits_in_frame_open() {
    begin_open();
    return fClient.WaitBlockedInFrameOpen(fOpens + 1);
  }

  framework_fixture::DrawingClient& client() { return fClient; }

private:
  framework_fixture::DrawingClient fClient;
  int64 fOpens = 0;
  int64 fPermitted = 0;
};

// A framework of class `T` built by the test inside a running application, and the
// stepped client that draws into it. Derived fixtures add what their frameworks need.
template <class T>
class SteppedFrameworkTest : public testing::Test {
protected:
  void build(const FrameworkParams& with) {
    params = with;
    status = 0;
    message = "untouched";
    window = new T(params, status, message);
  }

  void start_client() { client = std::make_unique<SteppedClient>(window); }

  // Builds the framework, which must succeed, and starts the client:
  // ASSERT_TRUE(this->build_with_client(params)).
  testing::AssertionResult build_with_client(const FrameworkParams& with) {
    build(with);
    if (status != 0)
      return testing::AssertionFailure() << "construction failed with " << status << ": " << message;
    start_client();
    return testing::AssertionSuccess();
  }

  // Destroys the window (the client then fails in frame_open and ends), then the client.
  void destroy() {
    if (client) client->client().Unblock();
    if (window != NULL) framework_fixture::quit_window(window);
    window = NULL;
    client.reset();
  }

  framework_fixture::RunningApplication running;
  FrameworkParams params;
  long status = 0;
  const char* message = NULL;
  T* window = NULL;
  std::unique_ptr<SteppedClient> client;
};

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
