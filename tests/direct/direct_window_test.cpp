// The two direct frameworks against the display server: construction and its
// failures, the tracking of direct access, the copy through the clip list, and
// teardown. Behaviour they share is one typed suite run on both classes.
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <Message.h>
#include <View.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include <kernel/private/KernelInternal.h>
#include <kernel/private/Seam.h>

#include "alloc_fault.h"
#include "direct/private/ClipList.h"
#include "direct/private/ClippedCopy.h"
#include "framework_harness.h"
#include "guarded_buffer.h"

namespace {

using framework_fixture::quit_window;
using test_support::StderrCapture;
using test_support::ThreadJoiner;
using test_support::wait_until;

constexpr const char* BAD_ALLOC = "'bad_alloc' at framework construction.";
constexpr const char* RING_LOCK =
    "failure providing ring locking mechanism at framework construction.";

FrameworkParams params_for(uint32 buffer_count, float x, float y) {
  FrameworkParams params;
  params.buffer_count = buffer_count;
  params.space = B_CMAP8;  // never used by the direct frameworks
  params.corner = BPoint(x, y);
  return params;
}

// How the presenter of each class is reached when the test drives a hidden window:
// FrmDirectWindow's flipping thread runs from construction on; FrmDirectWindowLC's
// window thread only runs once the window is shown, so the test hands it its flip.
template <class T> struct HiddenPresenter;
template <> struct HiddenPresenter<FrmDirectWindow> {
  static void flip(FrmDirectWindow*) {}
};
template <> struct HiddenPresenter<FrmDirectWindowLC> {
  static void flip(FrmDirectWindowLC* window) {
    BMessage flip(FRAMEWORK_FLIP);
    window->MessageReceived(&flip);
  }
};

// A thread that wakes a sleeper can be held right after the wake-up, until a condition
// holds: a start then cannot finish before the client it woke has returned from
// frame_open, and the buffer the client got shows what the start had written when it
// gave the slot back. The seam's entry is replaced before any thread exists, so no
// thread reads it while it changes; it holds nothing unless this thread asks.
thread_local const std::function<bool()>* t_hold_after_wake_until = nullptr;

void holding_wake(std::atomic<uint32>* word, int count) {
  fk::kernel::host_calls().futex_wake(word, count);
  const std::function<bool()>* until = t_hold_after_wake_until;
  if (until == nullptr) return;
  t_hold_after_wake_until = nullptr;
  EXPECT_TRUE(wait_until(*until)) << "the woken thread did not get on";
}

[[maybe_unused]] const bool holding_wake_installed = [] {
  fk::kernel::system_calls().futex_wake = holding_wake;
  return true;
}();

// Holds one copy after its first rectangle until the test lets it go on.
class CopyHold {
public:
  CopyHold() : reached(create_sem(0, "copy_held")), go(create_sem(0, "copy_may_go")) {
    sReached = reached;
    sGo = go;
    sArmed.store(true);
    set_rect_copied_hook(hook);
  }
  ~CopyHold() {
    set_rect_copied_hook(NULL);
    delete_sem(reached);
    delete_sem(go);
  }
  const sem_id reached;  // released once the copy is held
  const sem_id go;       // the copy goes on once this is released

private:
  static void hook(uint32 index) {
    if (index != 0 || !sArmed.exchange(false)) return;
    release_sem(sReached);
    acquire_sem_etc(sGo, 1, B_RELATIVE_TIMEOUT, 10000000);
  }
  static inline std::atomic<bool> sArmed{false};
  static inline sem_id sReached = -1;
  static inline sem_id sGo = -1;
};

// A notification as the platform would give it: the record with room for every
// rectangle of its clip list.
class Notification {
public:
  Notification(uint32 state, void* bits, int32 bytes_per_row, uint32 bits_per_pixel,
               color_space format, clipping_rect bounds, std::initializer_list<clipping_rect> clips)
      : fStorage(sizeof(direct_buffer_info) + clips.size() * sizeof(clipping_rect)) {
    info = reinterpret_cast<direct_buffer_info*>(fStorage.data());
    info->buffer_state = state;
    info->bits = bits;
    info->bytes_per_row = bytes_per_row;
    info->bits_per_pixel = bits_per_pixel;
    info->pixel_format = format;
    info->window_bounds = bounds;
    info->clip_list_count = uint32(clips.size());
    clipping_rect* out = info->clip_list;
    for (const clipping_rect& r : clips) *out++ = r;
  }

  direct_buffer_info* info;

private:
  std::vector<uint8> fStorage;  // zero-filled, aligned for the record
};

// A 640 x 480 screen of 32-bit pixels of the test's own, against a guard page, all
// bytes UNTOUCHED to begin with.
class TestScreen {
public:
  static constexpr int32 BYTES_PER_ROW = 640 * 4;
  static constexpr uint8 UNTOUCHED = 0xEE;

  TestScreen() : fBuffer(size_t(BYTES_PER_ROW) * 480, GuardedBuffer::Against::END) {
    memset(bits(), UNTOUCHED, size());
  }
  uint8* bits() { return fBuffer.data(); }
  size_t size() const { return fBuffer.size(); }

  // Every byte: frame `tag` laid at `placed` where `shown` holds, untouched elsewhere.
  void expect_frame(uint32 tag, const clipping_rect& shown, const clipping_rect& placed) {
    int mismatches = 0;
    for (int32 y = 0; y < 480; y++)
      for (int32 x = 0; x < 640; x++)
        for (int32 k = 0; k < 4; k++) {
          const uint8 expected = rect_contains(shown, x, y)
                                     ? pattern_byte(tag, x - placed.left, y - placed.top, k)
                                     : UNTOUCHED;
          if (bits()[y * BYTES_PER_ROW + x * 4 + k] != expected && mismatches++ < 3)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") byte " << k << " after frame " << tag;
        }
    EXPECT_EQ(mismatches, 0);
  }
  void expect_untouched() { expect_frame(0, {0, 0, -1, -1}, {}); }

private:
  GuardedBuffer fBuffer;
};

template <class T>
class DirectFrameworkTest : public SteppedFrameworkTest<T> {
protected:
  using Probe = FrameworkTestProbe<T>;
  using SteppedFrameworkTest<T>::destroy;
  using SteppedFrameworkTest<T>::params;
  using SteppedFrameworkTest<T>::window;
  using SteppedFrameworkTest<T>::client;

  void TearDown() override {
    destroy();
    set_clip_storage_resizer(NULL);
  }

  // The client is blocked in frame_open on slot `index`.
  bool client_waits_on(uint32 index) {
    client->begin_open();
    const sem_id lock = Probe::slot(*window, index).lock;
    return wait_until([&] { return sem_count(lock) == -1; });
  }

  // The window's clip list has as many rectangles as the server's visible region.
  bool clip_list_matches(const std::vector<clipping_rect>& visible) {
    return wait_until([&] {
      BAutolock hold(Probe::locker(*window));
      return Probe::clip_count(*window) == visible.size();
    });
  }

  // Hands `start` to the window on this thread while the client sleeps in frame_open on
  // slot `index`, holding this thread in its wake-up of the client until frame_open has
  // returned; gives what the client got.
  Framework::Buffer start_with_the_client_woken_first(direct_buffer_info* start, uint32 index) {
    const sem_id lock = Probe::slot(*window, index).lock;
    EXPECT_TRUE(client_waits_on(index));
    EXPECT_TRUE(wait_until([&] { return fk::kernel::SemaphoreSleepers(lock) == 1; }))
        << "the client never went to sleep";
    const int64 opens = client->client().opened() + 1;
    const std::function<bool()> opened = [&] { return client->client().opened() >= opens; };
    t_hold_after_wake_until = &opened;
    window->DirectConnected(start);
    EXPECT_EQ(t_hold_after_wake_until, nullptr) << "the start woke no client";
    t_hold_after_wake_until = nullptr;
    return open_next();
  }

  bool pending(uint32 index) {
    BAutolock hold(Probe::locker(*window));
    return Probe::slot(*window, index).pending;
  }

  uint8* slot_bits(uint32 index) {
    return Probe::pool(*window) + size_t(index) * 4 * size_t(window_width()) * window_height();
  }
  int32 window_width() { return int32(params.corner.x) + 1; }
  int32 window_height() { return int32(params.corner.y) + 1; }

  // Shows frame `tag` and waits until it has been copied (ring of one slot: the next
  // frame_open returns once the slot is given back).
  void copy_one_frame(uint32 tag) {
    client->draw_and_close(pattern_drawing(tag, 4));
    open_next();
  }

  Framework::Buffer open_next() { return client->open_next(); }
};

using DirectFrameworks = testing::Types<FrmDirectWindow, FrmDirectWindowLC>;
TYPED_TEST_SUITE(DirectFrameworkTest, DirectFrameworks);

// ---- Construction ----

struct Calls {
  int64 sems, ports, areas, threads, news;

  static Calls now() {
    using kernel_control::Call;
    using kernel_control::call_count;
    return {call_count(Call::CreateSem), call_count(Call::CreatePort),
            call_count(Call::CreateArea), call_count(Call::SpawnThread),
            alloc_fault::count_this_thread()};
  }
  Calls operator-(const Calls& o) const {
    return {sems - o.sems, ports - o.ports, areas - o.areas, threads - o.threads, news - o.news};
  }
};

bool same_objects(const kernel_control::ObjectCounts& a, const kernel_control::ObjectCounts& b) {
  return a.semaphores == b.semaphores && a.ports == b.ports && a.areas == b.areas &&
         a.threads == b.threads;
}

// What the platform base alone creates: a construction entered with status not 0 builds
// the base and nothing else.
template <class T>
Calls base_window_calls(FrameworkParams params) {
  for (int warm_up = 0; warm_up < 2; warm_up++) {
    long status = 1;
    const char* message = "untouched";
    const Calls before = Calls::now();
    T* window = new T(params, status, message);
    const Calls used = Calls::now() - before;
    StderrCapture quiet;
    quit_window(window);
    if (warm_up == 1) return used;
  }
  return {};
}

enum class Fault { NONE, AREA, SEM, PORT, THREAD };

struct FailureRow {
  int line;
  const char* what;
  Fault fault;
  int64 nth;         // counted from the framework's own calls of that kind
  status_t code;     // injected kernel error
  const char* message;
  long status;
  const char* stderr_line;  // a line construction or destruction must write, or NULL
};

template <class T>
void run_failure_row(const FailureRow& row, const FrameworkParams& base_params) {
  SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
  const Calls base = base_window_calls<T>(base_params);
  const kernel_control::ObjectCounts objects_before = kernel_control::live_objects();
  using kernel_control::Call;
  switch (row.fault) {
    case Fault::NONE: break;
    case Fault::AREA: kernel_control::inject_fault(Call::CreateArea, base.areas + row.nth, row.code); break;
    case Fault::SEM: kernel_control::inject_fault(Call::CreateSem, base.sems + row.nth, row.code); break;
    case Fault::PORT: kernel_control::inject_fault(Call::CreatePort, base.ports + row.nth, row.code); break;
    case Fault::THREAD: kernel_control::inject_fault(Call::SpawnThread, base.threads + row.nth, row.code); break;
  }
  FrameworkParams params = base_params;
  long status = 0;
  const char* message = "untouched";
  StderrCapture captured;
  T* window = new T(params, status, message);
  kernel_control::clear_faults();
  alloc_fault::clear();
  EXPECT_STREQ(message, row.message);
  EXPECT_EQ(status, row.status);
  quit_window(window);  // safe whatever construction left behind
  const std::string text = captured.Stop();
  if (row.stderr_line != NULL) {
    EXPECT_NE(text.find(row.stderr_line), std::string::npos) << text;
  }
  EXPECT_TRUE(same_objects(kernel_control::live_objects(), objects_before))
      << "kernel objects left behind";
}

TYPED_TEST(DirectFrameworkTest, ConstructionReportsEachFailureAndDestructsSafely) {
  const FrameworkParams params = params_for(3, 319, 199);
  const FailureRow rows[] = {
      {__LINE__, "os_malloc", Fault::AREA, 1, B_NO_MEMORY, BAD_ALLOC, -1,
       "os_malloc(): failure at create_area(), error code 0x80000000"},
      {__LINE__, "slot 0 semaphore", Fault::SEM, 1, B_NO_MORE_SEMS, RING_LOCK, B_NO_MORE_SEMS,
       "kreate_sem(): failure at create_sem(), error code 0x"},
      {__LINE__, "slot 1 semaphore", Fault::SEM, 2, B_NO_MEMORY, RING_LOCK, B_NO_MEMORY,
       "kreate_sem(): failure at create_sem(), error code 0x80000000"},
      {__LINE__, "slot 2 semaphore", Fault::SEM, 3, B_NO_MORE_SEMS, RING_LOCK, B_NO_MORE_SEMS,
       NULL},
  };
  for (const FailureRow& row : rows) run_failure_row<TypeParam>(row, params);
}

// Every non-throwing allocation made while constructing, failed one at a time. The
// framework's own three (ring, content view, BScreen for centring) are told apart by
// what the object holds afterwards; the platform's own allocations in between may fail
// their own way. Each outcome is a reported failure or a success, and every object
// destructs without leaving a kernel object behind.
TYPED_TEST(DirectFrameworkTest, EachAllocationFailureIsReportedAndDestructsSafely) {
  using Probe = typename TestFixture::Probe;
  const FrameworkParams params = params_for(3, 319, 199);
  const Calls base = base_window_calls<TypeParam>(params);
  const Calls before = Calls::now();
  {
    FrameworkParams p = params;
    long status = 0;
    const char* message = "untouched";
    TypeParam* window = new TypeParam(p, status, message);
    ASSERT_EQ(status, 0) << message;
    quit_window(window);
  }
  const int64 allocations = (Calls::now() - before).news - base.news;
  ASSERT_GE(allocations, 3);

  bool ring_failed = false, view_failed = false, screen_failed = false;
  for (int64 k = 1; k <= allocations; k++) {
    SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
    const kernel_control::ObjectCounts objects_before = kernel_control::live_objects();
    FrameworkParams p = params;
    long status = 0;
    const char* message = "untouched";
    alloc_fault::fail_nth(base.news + k, alloc_fault::Threads::ThisThread);
    TypeParam* window = new TypeParam(p, status, message);
    alloc_fault::clear();
    if (status != 0) {
      EXPECT_STRNE(message, "untouched");
    }
    if (std::string(message) == BAD_ALLOC) {
      EXPECT_EQ(status, -1);
      if (Probe::ring(*window) == NULL) {
        EXPECT_NE(Probe::pool(*window), nullptr);
        ring_failed = true;
      } else if (window->CountChildren() == 0) {
        view_failed = true;
      } else {
        screen_failed = true;
      }
    }
    quit_window(window);
    EXPECT_TRUE(same_objects(kernel_control::live_objects(), objects_before))
        << "kernel objects left behind";
  }
  EXPECT_TRUE(ring_failed) << "no allocation failure reached the ring";
  EXPECT_TRUE(view_failed) << "no allocation failure reached the content view";
  EXPECT_TRUE(screen_failed) << "no allocation failure reached the BScreen";
}

TYPED_TEST(DirectFrameworkTest, RingParametersNoRingCanBeBuiltFromFailConstruction) {
  struct {
    int line;
    FrameworkParams params;
    const char* message;
  } rows[] = {
      {__LINE__, params_for(0, 319, 199), "no ring buffers requested at framework construction."},
      {__LINE__, params_for(2, -1, 199), "frame smaller than one pixel at framework construction."},
      {__LINE__, params_for(2, 319, -1.5f), "frame smaller than one pixel at framework construction."},
      // 70000 slots of 320 x 200 x 4 bytes: more than 32 bits of pool.
      {__LINE__, params_for(70000, 319, 199), "ring buffers too big for memory at framework construction."},
  };
  base_window_calls<TypeParam>(params_for(1, 319, 199));  // the platform's first window
  for (auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    const kernel_control::ObjectCounts before = kernel_control::live_objects();
    long status = 0;
    const char* message = "untouched";
    StderrCapture captured;
    TypeParam* window = new TypeParam(row.params, status, message);
    EXPECT_STREQ(message, row.message);
    EXPECT_EQ(status, -1);
    quit_window(window);
    EXPECT_TRUE(same_objects(kernel_control::live_objects(), before));
    // No pool was made: releasing none is no failure.
    EXPECT_EQ(captured.Stop().find("os_free()"), std::string::npos);
  }
}

TYPED_TEST(DirectFrameworkTest, StatusNotZeroOnEntryAcquiresNothing) {
  FrameworkParams params = params_for(3, 319, 199);
  const Calls base = base_window_calls<TypeParam>(params);
  // The same construction, once with status 0: the difference is what the framework
  // itself acquires, and none of it may be acquired with status already set.
  const Calls before = Calls::now();
  long status = 0;
  const char* message = "untouched";
  TypeParam* window = new TypeParam(params, status, message);
  const Calls full = Calls::now() - before;
  ASSERT_EQ(status, 0) << message;
  quit_window(window);
  EXPECT_EQ(full.areas - base.areas, 1);
  EXPECT_EQ(full.sems - base.sems, 3);
  EXPECT_GE(full.news - base.news, 3);  // ring, content view, BScreen, and the platform's own

  status = 0x7777;
  message = "untouched";
  StderrCapture captured;
  window = new TypeParam(params, status, message);
  EXPECT_EQ(status, 0x7777);
  EXPECT_STREQ(message, "untouched");
  quit_window(window);
  EXPECT_EQ(status, 0x7777);
  EXPECT_STREQ(message, "untouched");
  // The pool never existed: releasing none writes nothing.
  EXPECT_EQ(captured.Stop(), "");
}

// ---- Direct access and the ring ----

TYPED_TEST(DirectFrameworkTest, FrameOpenWaitsForTheFirstStartThenFillsTheRing) {
  for (uint32 ring_count : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "ring_count " << ring_count);
    this->build(params_for(ring_count, 319, 199));
    ASSERT_EQ(this->status, 0) << this->message;
    this->start_client();
    // Hidden: no direct access yet, the first frame_open waits.
    ASSERT_TRUE(this->client_waits_on(0));
    EXPECT_EQ(this->client->client().opened(), 0);

    // Holding the locker stops the presenter before it copies anything.
    BLocker& locker = TestFixture::Probe::locker(*this->window);
    this->window->Show();
    for (uint32 i = 0; i < ring_count; i++) {
      const Framework::Buffer opened = this->open_next();
      EXPECT_EQ(opened.bits, this->slot_bits(i));
      EXPECT_EQ(opened.width, 320);
      EXPECT_EQ(opened.height, 200);
      if (i == 0) locker.Lock();
      this->client->draw_and_close(nullptr);
    }
    // Every slot is filled and none shown: the next frame_open waits for slot 0.
    ASSERT_TRUE(this->client_waits_on(0));
    locker.Unlock();
    const Framework::Buffer again = this->open_next();
    EXPECT_EQ(again.bits, this->slot_bits(0));
    this->destroy();
  }
}

// Each screen depth: the client draws in the screen's format and stride, slots stay
// sized for 32-bit pixels, and the frame reaches the screen byte for byte.
TYPED_TEST(DirectFrameworkTest, TheScreenModeDecidesFormatAndStrideNotTheParams) {
  struct {
    int line;
    color_space mode;
    int32 bytes_per_row;
  } rows[] = {
      {__LINE__, B_CMAP8, 320},
      {__LINE__, B_RGB15, 640},
      {__LINE__, B_RGB16, 640},
      {__LINE__, B_RGB32, 1280},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    ASSERT_EQ(display_control::set_mode(800, 600, row.mode), B_OK);
    const int32 bytes_per_pixel = display_control::current_mode().bits_per_pixel / 8;
    this->build(params_for(2, 319, 199));
    ASSERT_EQ(this->status, 0) << this->message;
    this->start_client();
    this->window->Show();
    const Framework::Buffer first = this->open_next();
    EXPECT_EQ(first.space, row.mode);
    EXPECT_EQ(first.bytes_per_row, row.bytes_per_row);
    this->client->draw_and_close(pattern_drawing(1, bytes_per_pixel));
    const Framework::Buffer second = this->open_next();
    // Slots are sized for 32-bit pixels whatever the mode.
    EXPECT_EQ(static_cast<uint8*>(second.bits) - static_cast<uint8*>(first.bits),
              1280 * 200);
    this->client->draw_and_close(pattern_drawing(1, bytes_per_pixel));
    this->open_next();  // slot 0 again: it has been copied

    // No copy runs while the locker is held.
    ScreenSnapshot shot;
    {
      BAutolock hold(TestFixture::Probe::locker(*this->window));
      shot = ScreenSnapshot::take();
    }
    const BRect frame = this->window->Frame();
    const std::vector<clipping_rect> visible = display_control::visible_region(this->window);
    int mismatches = 0;
    for (int32 y = 0; y < 200; y++)
      for (int32 x = 0; x < 320; x++) {
        const int32 sx = int32(frame.left) + x, sy = int32(frame.top) + y;
        if (!region_contains(visible, sx, sy)) continue;
        for (int32 k = 0; k < bytes_per_pixel; k++)
          if (shot.pixel(sx, sy)[k] != pattern_byte(1, x, y, k) && mismatches++ < 3)
            ADD_FAILURE() << "frame pixel (" << x << ", " << y << ") byte " << k;
      }
    EXPECT_EQ(mismatches, 0);
    this->destroy();
  }
}

// Notifications handed straight to a hidden window, with a screen of the test's own.
TYPED_TEST(DirectFrameworkTest, NotificationStatesFlagBitsAndUnknownStates) {
  using Presenter = HiddenPresenter<TypeParam>;
  TestScreen screen;
  constexpr int32 SCREEN_BPR = TestScreen::BYTES_PER_ROW;
  const clipping_rect bounds = {100, 50, 419, 249};

  ASSERT_TRUE(this->build_with_client(params_for(1, 319, 199)));

  // A start with further flag bits is a start. It describes the screen before it gives
  // the slot back: the client it wakes reads the description at once.
  Notification start(B_DIRECT_START | B_BUFFER_RESET | B_CLIPPING_MODIFIED, screen.bits(),
                     SCREEN_BPR, 32, B_RGB32, bounds, {bounds});
  Framework::Buffer opened = this->start_with_the_client_woken_first(start.info, 0);
  EXPECT_EQ(opened.space, B_RGB32);
  EXPECT_EQ(opened.bytes_per_row, 1280);

  // A modify with further bits (here a move) takes the window's new place and clip
  // list; the screen description stays that of the start.
  const clipping_rect moved = {60, 20, 379, 219};
  const clipping_rect part = {100, 50, 199, 99};
  Notification modify(B_DIRECT_MODIFY | B_CLIPPING_MODIFIED | B_BUFFER_MOVED | B_BUFFER_RESIZED,
                      NULL, 1, 16, B_RGB16, moved, {part});
  this->window->DirectConnected(modify.info);

  auto show_frame = [&](uint32 tag) {
    this->client->draw_and_close(pattern_drawing(tag, 4));
    ASSERT_TRUE(wait_until([&] { return this->client->client().closed() == int32(tag); }));
    Presenter::flip(this->window);
    opened = this->open_next();  // slot 0 again, once it was shown
  };
  auto expect_screen = [&](uint32 tag) { screen.expect_frame(tag, part, moved); };

  show_frame(1);
  expect_screen(1);
  EXPECT_EQ(opened.bytes_per_row, 1280);  // the description of the start stays
  EXPECT_EQ(opened.space, B_RGB32);

  // Masked values other than the three states change nothing.
  for (uint32 state : {3u, 4u, 7u, 15u, 3u | B_BUFFER_RESET, 5u | B_CLIPPING_MODIFIED}) {
    Notification unknown(state, NULL, 1, 8, B_CMAP8, {0, 0, 0, 0}, {bounds, {0, 0, 639, 479}});
    this->window->DirectConnected(unknown.info);
  }
  show_frame(2);
  expect_screen(2);
  EXPECT_EQ(opened.bytes_per_row, 1280);

  // A stop with further bits is a stop: the next frame is held back, not shown.
  Notification stop(B_DIRECT_STOP | B_BUFFER_RESET, NULL, 0, 0, B_NO_COLOR_SPACE, {}, {});
  this->window->DirectConnected(stop.info);
  this->client->draw_and_close(pattern_drawing(3, 4));
  ASSERT_TRUE(wait_until([&] { return this->client->client().closed() == 3; }));
  Presenter::flip(this->window);
  ASSERT_TRUE(wait_until([&] { return this->pending(0); }));
  expect_screen(2);

  // The next start captures the screen afresh, before it gives the slot back.
  Notification restart(B_DIRECT_START, screen.bits(), SCREEN_BPR, 16, B_RGB16, bounds, {bounds});
  opened = this->start_with_the_client_woken_first(restart.info, 0);
  EXPECT_EQ(opened.space, B_RGB16);
  EXPECT_EQ(opened.bytes_per_row, 640);
  EXPECT_FALSE(this->pending(0));

  this->window->DirectConnected(stop.info);  // releases the clip list, as the platform would
}

// A start from a screen deeper than the slots hold would make the client write and the
// copy read past its slot: output stays off, finished slots stay pending, and one line
// says why. A later start the slots can hold gives them back.
TYPED_TEST(DirectFrameworkTest, AStartDeeperThanTheSlotsKeepsOutputOffAndSaysSoOnce) {
  using Presenter = HiddenPresenter<TypeParam>;
  using Probe = typename TestFixture::Probe;
  TestScreen screen;
  constexpr int32 SCREEN_BPR = TestScreen::BYTES_PER_ROW;
  const clipping_rect bounds = {100, 50, 419, 249};
  Notification good(B_DIRECT_START, screen.bits(), SCREEN_BPR, 32, B_RGB32, bounds, {bounds});
  Notification stop(B_DIRECT_STOP, NULL, 0, 0, B_NO_COLOR_SPACE, {}, {});
  auto lines_of = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };

  for (uint32 depth : {33u, 64u, UINT32_MAX}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    ASSERT_TRUE(this->build_with_client(params_for(2, 319, 199)));
    ASSERT_TRUE(this->client_waits_on(0));
    Notification deep(B_DIRECT_START, screen.bits(), SCREEN_BPR, depth, B_RGB32, bounds, {bounds});

    // Before any start: the client keeps waiting and nothing is given back.
    StderrCapture said;
    this->window->DirectConnected(deep.info);
    std::string text = said.Stop();
    EXPECT_EQ(lines_of(text), 1) << text;
    EXPECT_NE(text.find(std::to_string(depth) + " bits per pixel"), std::string::npos) << text;
    EXPECT_EQ(sem_count(Probe::slot(*this->window, 0).lock), -1);
    EXPECT_EQ(sem_count(Probe::slot(*this->window, 1).lock), 0);
    EXPECT_TRUE(this->pending(0));
    EXPECT_TRUE(this->pending(1));
    {
      BAutolock hold(Probe::locker(*this->window));
      EXPECT_FALSE(Probe::connected(*this->window));
    }

    // A start the slots hold gives both back.
    this->window->DirectConnected(good.info);
    EXPECT_EQ(this->open_next().bytes_per_row, 1280);

    // After a stop, a deep start with a frame in the client's hands: the frame is held
    // back when it is finished, never copied, and nothing more is said.
    this->window->DirectConnected(stop.info);
    StderrCapture said_again;
    this->window->DirectConnected(deep.info);
    this->client->draw_and_close(pattern_drawing(1, 4));
    ASSERT_TRUE(wait_until([&] { return this->client->client().closed() == 1; }));
    Presenter::flip(this->window);
    ASSERT_TRUE(wait_until([&] { return this->pending(0); }));
    text = said_again.Stop();
    EXPECT_EQ(lines_of(text), 1) << text;
    screen.expect_untouched();

    this->window->DirectConnected(stop.info);
    this->destroy();
  }
}

TYPED_TEST(DirectFrameworkTest, StopHoldsFinishedSlotsAndTheNextStartGivesBackOnlyThose) {
  using Probe = typename TestFixture::Probe;
  ASSERT_TRUE(this->build_with_client(params_for(3, 199, 149)));
  this->window->Show();
  this->open_next();
  ASSERT_EQ(display_control::minimize(this->window), B_OK);  // direct access stops

  // Frames finished while stopped are held back, in ring order. The client then takes
  // slot 2, free from the start, and keeps it.
  for (uint32 i = 0; i < 2; i++) {
    this->client->draw_and_close(pattern_drawing(10 + i, 4));
    ASSERT_TRUE(wait_until([&] { return this->pending(i); })) << "slot " << i;
    EXPECT_EQ(this->open_next().bits, this->slot_bits(i + 1));
  }
  EXPECT_FALSE(this->pending(2));

  // Only the pending slots come back, once each; the one in the client's hands gets
  // nothing.
  ASSERT_EQ(display_control::restore(this->window), B_OK);  // direct access starts again
  const int32 counts[] = {1, 1, 0};
  for (uint32 i = 0; i < 3; i++) {
    EXPECT_FALSE(this->pending(i)) << "slot " << i;
    EXPECT_EQ(sem_count(Probe::slot(*this->window, i).lock), counts[i]) << "slot " << i;
  }

  // The frames finished while stopped were never shown.
  const BRect frame = this->window->Frame();
  const ScreenSnapshot shot = ScreenSnapshot::take();
  for (int32 y = 0; y < 150; y++) {
    for (int32 x = 0; x < 200; x++) {
      const uint8* pixel = shot.pixel(int32(frame.left) + x, int32(frame.top) + y);
      for (uint32 tag = 10; tag < 12; tag++) {
        const bool held_back_frame = pixel[0] == pattern_byte(tag, x, y, 0) &&
                                     pixel[1] == pattern_byte(tag, x, y, 1) &&
                                     pixel[2] == pattern_byte(tag, x, y, 2);
        ASSERT_FALSE(held_back_frame) << "frame " << tag << " shown at (" << x << ", " << y << ")";
      }
    }
  }

  // The client takes the slots given back without another copy.
  BLocker& locker = Probe::locker(*this->window);
  locker.Lock();
  this->client->draw_and_close(nullptr);
  EXPECT_EQ(this->open_next().bits, this->slot_bits(0));
  this->client->draw_and_close(nullptr);
  EXPECT_EQ(this->open_next().bits, this->slot_bits(1));
  locker.Unlock();
}

// A stop that comes while a copy is under way waits for it: once DirectConnected has
// returned, nothing more is written to the screen.
TYPED_TEST(DirectFrameworkTest, NothingReachesTheScreenOnceAStopHasReturned) {
  using Presenter = HiddenPresenter<TypeParam>;
  TestScreen screen;
  const clipping_rect bounds = {100, 50, 419, 249};
  const clipping_rect upper = {100, 50, 419, 149}, lower = {100, 150, 419, 249};

  ASSERT_TRUE(this->build_with_client(params_for(1, 319, 199)));
  ASSERT_TRUE(this->client_waits_on(0));
  Notification start(B_DIRECT_START, screen.bits(), TestScreen::BYTES_PER_ROW, 32, B_RGB32,
                     bounds, {upper, lower});
  this->window->DirectConnected(start.info);
  this->open_next();

  // The copy of the frame is held after its upper half.
  CopyHold hold;
  ThreadJoiner threads;
  this->client->draw_and_close(pattern_drawing(1, 4));
  threads.spawn("presenter", [&] {
    if (wait_until([&] { return this->client->client().closed() == 1; }))
      Presenter::flip(this->window);
    return 0;
  });
  ASSERT_EQ(acquire_sem_etc(hold.reached, 1, B_RELATIVE_TIMEOUT, 10000000), B_OK)
      << "the copy never got past its first rectangle";

  Notification stop(B_DIRECT_STOP, NULL, 0, 0, B_NO_COLOR_SPACE, {}, {});
  std::vector<uint8> at_return;
  std::atomic<bool> entered{false}, returned{false};
  const thread_id notifier = threads.spawn("notifier", [&] {
    entered = true;
    this->window->DirectConnected(stop.info);
    at_return.assign(screen.bits(), screen.bits() + screen.size());
    returned = true;
    return 0;
  });
  // The stop is either waiting for the copy or already done.
  EXPECT_TRUE(wait_until([&] {
    thread_info info;
    return returned || (entered && get_thread_info(notifier, &info) == B_OK &&
                        info.state == B_THREAD_WAITING);
  }));
  const bool returned_mid_copy = returned;
  release_sem(hold.go);
  threads.join_all();
  ASSERT_TRUE(returned);
  EXPECT_FALSE(returned_mid_copy) << "the stop returned with a copy still under way";
  EXPECT_TRUE(memcmp(at_return.data(), screen.bits(), screen.size()) == 0)
      << "the copy wrote to the screen after the stop had returned";

  // The copy the stop waited for was whole, and gave the slot back.
  screen.expect_frame(1, bounds, bounds);
  this->open_next();
}

// ---- The copy on the real screen ----

// Every pixel of the screen after a copy: the frame where it is visible and inside the
// frame as placed at `placed`, what was there before everywhere else.
void expect_copy(const ScreenSnapshot& before, const ScreenSnapshot& after, uint32 tag,
                 const clipping_rect& placed, const std::vector<clipping_rect>& visible) {
  int mismatches = 0;
  for (int32 y = 0; y < after.mode.height; y++) {
    for (int32 x = 0; x < after.mode.width; x++) {
      const bool shown = rect_contains(placed, x, y) && region_contains(visible, x, y);
      for (int32 k = 0; k < 4; k++) {
        const uint8 expected =
            shown ? pattern_byte(tag, x - placed.left, y - placed.top, k) : before.pixel(x, y)[k];
        if (after.pixel(x, y)[k] != expected && mismatches++ < 5)
          ADD_FAILURE() << "screen pixel (" << x << ", " << y << ") byte " << k
                        << (shown ? " should show the frame" : " should be untouched");
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

clipping_rect content_rect(BWindow* window) {
  const BRect f = window->Frame();
  return {int32(f.left), int32(f.top), int32(f.right), int32(f.bottom)};
}

// An opaque view that tells when it has been drawn.
class SignallingView : public BView {
public:
  explicit SignallingView(BRect frame)
      : BView(frame, "cover_view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
        drawn(create_sem(0, "cover_drawn")) {
    SetViewColor(200, 30, 30);
  }
  ~SignallingView() override { delete_sem(drawn); }
  void Draw(BRect) override { release_sem(drawn); }
  const sem_id drawn;
};

// A plain window over part of a direct window, shown and painted.
BWindow* show_cover(BRect frame) {
  BWindow* cover = new BWindow(frame, "cover", B_TITLED_WINDOW, 0);
  SignallingView* view = new SignallingView(cover->Bounds());
  cover->AddChild(view);
  cover->Show();
  EXPECT_EQ(acquire_sem_etc(view->drawn, 1, B_RELATIVE_TIMEOUT, 10000000), B_OK)
      << "the cover was not drawn";
  cover->Sync();
  return cover;
}

TYPED_TEST(DirectFrameworkTest, CopyShowsVisiblePartsAndLeavesCoveredPartsAlone) {
  ASSERT_TRUE(this->build_with_client(params_for(1, 199, 149)));
  this->window->Show();
  this->open_next();
  const clipping_rect placed = content_rect(this->window);

  // A window over the middle of the direct window's content.
  BWindow* cover = show_cover(BRect(placed.left + 40, placed.top + 30, placed.left + 120,
                                    placed.top + 100));
  const std::vector<clipping_rect> visible = display_control::visible_region(this->window);
  ASSERT_GT(visible.size(), 1u) << "the cover should split the visible region";
  ASSERT_TRUE(this->clip_list_matches(visible));

  const ScreenSnapshot before = ScreenSnapshot::take();
  this->copy_one_frame(1);
  expect_copy(before, ScreenSnapshot::take(), 1, placed, visible);
  quit_window(cover);
}

// A frame whose pixels tell their own place: red and green are x and y, blue the tag of
// the frame (frames of up to 256 x 256 pixels).
Drawing place_drawing(uint8 tag) {
  return [tag](const Framework::Buffer& b) {
    for (int32 y = 0; y < b.height; y++) {
      uint8* row = static_cast<uint8*>(b.bits) + size_t(y) * b.bytes_per_row;
      for (int32 x = 0; x < b.width; x++) {
        // B_RGB32 keeps blue, green, red, alpha in memory order.
        row[x * 4 + 0] = tag;
        row[x * 4 + 1] = uint8(y);
        row[x * 4 + 2] = uint8(x);
        row[x * 4 + 3] = 255;
      }
    }
  };
}

// Wherever the window goes, each visible pixel of its content area shows the frame's
// own pixel for that place, read back from the captured screen.
TYPED_TEST(DirectFrameworkTest, AMovedWindowShowsEachFramePixelAtItsPlace) {
  ASSERT_TRUE(this->build_with_client(params_for(1, 199, 149)));
  this->window->Show();
  this->open_next();
  const clipping_rect first = content_rect(this->window);
  const display_control::Mode mode = display_control::current_mode();
  const BRect cover_frame(400, 300, 499, 379);

  enum How { MOVE, MOVE_THEN_RESTART, MOVE_WHILE_STOPPED };
  const struct {
    int line;
    int32 left, top;
    bool covered;  // a window over part of the place it moves to
    How how;
  } rows[] = {
      {__LINE__, first.left + 100, first.top + 40, false, MOVE},
      {__LINE__, first.left + 30, first.top - 70, false, MOVE},
      {__LINE__, -60, 200, false, MOVE},          // partly off the left edge
      {__LINE__, 300, -45, false, MOVE},          // partly off the top edge
      {__LINE__, -120, -90, false, MOVE},         // off both
      {__LINE__, mode.width - 80, mode.height - 60, false, MOVE},
      {__LINE__, 350, 260, true, MOVE},           // under a window
      {__LINE__, 330, 240, true, MOVE},           // and on under it
      {__LINE__, 120, 500, false, MOVE_THEN_RESTART},
      {__LINE__, -40, 90, false, MOVE_WHILE_STOPPED},
      {__LINE__, 600, 100, false, MOVE_WHILE_STOPPED},
  };
  BWindow* cover = NULL;
  uint8 tag = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    if (row.covered && cover == NULL) cover = show_cover(cover_frame);
    if (!row.covered && cover != NULL) {
      quit_window(cover);
      cover = NULL;
    }
    // A restart comes from a restore, which is when the window reappears.
    if (row.how == MOVE_WHILE_STOPPED) {
      ASSERT_EQ(display_control::minimize(this->window), B_OK);
    }
    ASSERT_EQ(display_control::move(this->window, row.left, row.top), B_OK);
    if (row.how == MOVE_THEN_RESTART) {
      ASSERT_EQ(display_control::minimize(this->window), B_OK);
    }
    if (row.how != MOVE) {
      ASSERT_EQ(display_control::restore(this->window), B_OK);
    }

    const clipping_rect placed = content_rect(this->window);
    ASSERT_EQ(placed.left, row.left);
    ASSERT_EQ(placed.top, row.top);
    const std::vector<clipping_rect> visible = display_control::visible_region(this->window);
    ASSERT_FALSE(visible.empty());
    if (row.covered) {
      ASSERT_GT(visible.size(), 1u) << "the cover should split the visible region";
    }
    ASSERT_TRUE(this->clip_list_matches(visible));

    this->client->draw_and_close(place_drawing(++tag));
    this->open_next();  // the frame has been copied
    int32 width = 0, height = 0;
    const std::vector<uint8> screen = display_control::capture_rgba(&width, &height);
    int64 checked = 0;
    int mismatches = 0;
    for (const clipping_rect& r : visible) {
      for (int32 y = r.top; y <= r.bottom; y++) {
        for (int32 x = r.left; x <= r.right; x++) {
          const uint8* rgba = &screen[(size_t(y) * width + x) * 4];
          const int32 fx = x - placed.left, fy = y - placed.top;
          checked++;
          if ((rgba[0] != uint8(fx) || rgba[1] != uint8(fy) || rgba[2] != tag) &&
              mismatches++ < 3) {
            ADD_FAILURE() << "screen pixel (" << x << ", " << y << ") shows frame " << int(rgba[2])
                          << "'s pixel (" << int(rgba[0]) << ", " << int(rgba[1])
                          << "), not frame " << int(tag) << "'s (" << fx << ", " << fy << ")";
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 0);
  }
  if (cover != NULL) quit_window(cover);
}

TYPED_TEST(DirectFrameworkTest, FullScreenCopiesTheFrameAtTheTopLeftOnly) {
  display_control::set_window_mode_supported(false);
  ASSERT_TRUE(this->build_with_client(params_for(1, 319, 199)));
  this->window->Show();
  this->open_next();
  const display_control::Mode mode = display_control::current_mode();
  const clipping_rect whole = content_rect(this->window);
  EXPECT_EQ(whole.right - whole.left + 1, mode.width);
  EXPECT_EQ(whole.bottom - whole.top + 1, mode.height);

  const std::vector<clipping_rect> visible = display_control::visible_region(this->window);
  const ScreenSnapshot before = ScreenSnapshot::take();
  this->copy_one_frame(3);
  expect_copy(before, ScreenSnapshot::take(), 3, {whole.left, whole.top, whole.left + 319, whole.top + 199},
              visible);
  display_control::set_window_mode_supported(true);
}

void* refuse_storage(void*, size_t) { return NULL; }

TYPED_TEST(DirectFrameworkTest, ClipListWithoutStorageCopiesNothingUntilTheNextNotification) {
  ASSERT_TRUE(this->build_with_client(params_for(1, 199, 149)));
  this->window->Show();
  this->open_next();
  const clipping_rect placed = content_rect(this->window);

  set_clip_storage_resizer(refuse_storage);
  ASSERT_EQ(display_control::move(this->window, placed.left + 30, placed.top + 20), B_OK);
  {
    BAutolock hold(TestFixture::Probe::locker(*this->window));
    EXPECT_EQ(TestFixture::Probe::clip_count(*this->window), 0u);
    EXPECT_EQ(TestFixture::Probe::clip_list(*this->window), nullptr);
  }
  ScreenSnapshot before = ScreenSnapshot::take();
  this->copy_one_frame(4);  // still given back
  expect_copy(before, ScreenSnapshot::take(), 4, placed, {});

  // Back where it started, with storage: the copy is whole again.
  set_clip_storage_resizer(NULL);
  ASSERT_EQ(display_control::move(this->window, placed.left, placed.top), B_OK);
  const std::vector<clipping_rect> visible = display_control::visible_region(this->window);
  before = ScreenSnapshot::take();
  this->copy_one_frame(5);
  expect_copy(before, ScreenSnapshot::take(), 5, placed, visible);
}

// Direct access stops and starts on the platform's thread while the client draws and
// the presenter copies: no slot may be lost (with one slot the client would wait for
// ever), and a start may change the screen's depth under a client between frames.
TYPED_TEST(DirectFrameworkTest, StartsAndStopsDuringFramesLoseNoSlot) {
  ASSERT_TRUE(this->build_with_client(params_for(1, 199, 149)));
  this->window->Show();
  this->open_next();
  framework_fixture::DrawingClient& client = this->client->client();
  client.Unblock();  // frames now follow each other freely
  for (int round = 0; round < 25; round++) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int64 closed = client.closed();
    ASSERT_TRUE(client.WaitClosed(closed + 1)) << "the client stopped";
    ASSERT_EQ(display_control::minimize(this->window), B_OK);
    ASSERT_EQ(display_control::restore(this->window), B_OK);
  }
  const int64 closed = client.closed();
  EXPECT_TRUE(client.WaitClosed(closed + 3)) << "a slot was lost";
}

// ---- Teardown ----

TYPED_TEST(DirectFrameworkTest, DestructionWakesAClientThatNeverGotAFrame) {
  base_window_calls<TypeParam>(params_for(1, 319, 199));  // the platform's first window
  const kernel_control::ObjectCounts before = kernel_control::live_objects();
  ASSERT_TRUE(this->build_with_client(params_for(2, 319, 199)));
  ASSERT_TRUE(this->client_waits_on(0));

  quit_window(this->window);  // never shown: deleted here, after the client has ended
  this->window = NULL;
  EXPECT_TRUE(this->client->client().ended());
  EXPECT_EQ(this->client->client().end_result(), B_BAD_SEM_ID);
  this->client.reset();
  EXPECT_TRUE(same_objects(kernel_control::live_objects(), before));
}

TYPED_TEST(DirectFrameworkTest, ClosingTheWindowAsksTheApplicationToQuitOnceAndEndsTheClient) {
  ASSERT_TRUE(this->build_with_client(params_for(2, 319, 199)));
  this->window->Show();
  this->open_next();
  this->client->draw_and_close(nullptr);
  this->open_next();
  // The client holds slot 1 and slot 0 is being shown or free; closing the window now
  // must end it whichever frame_open it is in.
  this->client->client().Unblock();
  ASSERT_EQ(display_control::click_close_box(this->window), B_OK);
  EXPECT_TRUE(this->client->client().WaitEnded());
  this->window = NULL;  // quit and deleted on its own thread
  ASSERT_TRUE(this->running.Drain());
  EXPECT_EQ(this->running.app()->quit_requests.load(), 1);
}

// ---- FrmDirectWindow alone ----

class FlippingThreadTest : public DirectFrameworkTest<FrmDirectWindow> {};

TEST_F(FlippingThreadTest, ConstructionFailuresOfThePortAndTheThread) {
  const FrameworkParams params = params_for(3, 319, 199);
  const char* port_message =
      "failure providing a command-port for the flipping thread at framework construction.";
  const FailureRow rows[] = {
      {__LINE__, "port", Fault::PORT, 1, B_NO_MORE_PORTS, port_message, B_NO_MORE_PORTS,
       "kreate_port(): failure at create_port(), error code 0x"},
      {__LINE__, "spawn, no memory", Fault::THREAD, 1, B_NO_MEMORY,
       "failed to spawn a thread: not enough memory for the operation.", B_NO_MEMORY, NULL},
      {__LINE__, "spawn, no more threads", Fault::THREAD, 1, B_NO_MORE_THREADS,
       "failed to spawn a thread: all thread identifiers are currently taken.",
       B_NO_MORE_THREADS, NULL},
      {__LINE__, "spawn, another error", Fault::THREAD, 1, B_BAD_VALUE,
       "failed to spawn a thread: alien error code.", B_BAD_VALUE, NULL},
  };
  for (const FailureRow& row : rows) run_failure_row<FrmDirectWindow>(row, params);
}

TEST_F(FlippingThreadTest, TheThreadWaitsOnAnEmptyPortFromConstructionOn) {
  build(params_for(3, 319, 199));
  ASSERT_EQ(status, 0) << message;
  const thread_id flipper = Probe::flipping_thread(*window);
  EXPECT_EQ(find_thread("flipping_thread"), flipper);
  thread_info info;
  ASSERT_EQ(get_thread_info(flipper, &info), B_OK);
  EXPECT_EQ(info.priority, B_DISPLAY_PRIORITY);
  const port_id port = Probe::flip_port(*window);
  EXPECT_EQ(find_port("flip_port"), port);
  EXPECT_EQ(port_count(port), 0);

  // Destroying the window with the thread on the port and the client in frame_open ends
  // both.
  start_client();
  ASSERT_TRUE(client_waits_on(0));
  destroy();
  EXPECT_EQ(find_thread("flipping_thread"), B_NAME_NOT_FOUND);
  EXPECT_LT(port_count(port), 0);
}

// ---- FrmDirectWindowLC alone ----

class LooperCopyTest : public DirectFrameworkTest<FrmDirectWindowLC> {};

TEST_F(LooperCopyTest, OtherMessagesPassWithoutMovingTheDisplayIndex) {
  build(params_for(2, 199, 149));
  ASSERT_EQ(status, 0) << message;
  start_client();
  window->Show();
  open_next();
  const sem_id slot0 = Probe::slot(*window, 0).lock;
  const sem_id slot1 = Probe::slot(*window, 1).lock;

  client->draw_and_close(nullptr);  // 'FLIP' for slot 0
  open_next();                      // slot 1, free from the start
  ASSERT_TRUE(wait_until([&] { return sem_count(slot0) == 1; }));
  ASSERT_EQ(window->PostMessage('tst_'), B_OK);
  client->draw_and_close(nullptr);  // 'FLIP' for slot 1, after 'tst_'
  open_next();                      // slot 0 again: the client holds it
  // Had 'tst_' moved the display index, this flip would have released slot 0.
  ASSERT_TRUE(wait_until([&] { return sem_count(slot1) == 1; }));
  EXPECT_EQ(sem_count(slot0), 0);
  ASSERT_TRUE(window->Lock());
  EXPECT_EQ(Probe::display_index(*window), 0);
  window->Unlock();
}

}  // namespace
