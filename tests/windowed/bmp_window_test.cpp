// FrmBmpWindow and its FlipView: the failure table, the description of a slot, and the
// ring with a real client: first release, flow, minimize and restore, the order of
// the frames shown, teardown.
#include <gtest/gtest.h>

#include <Bitmap.h>
#include <DisplayControl.h>
#include <InterfaceDefs.h>
#include <KernelControl.h>
#include <Screen.h>
#include <View.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <kernel/private/KernelInternal.h>
#include <kernel/private/Seam.h>

#include "FlipView.h"
#include "FrmBmpWindow.h"
#include "core/private/ResourceHelpers.h"
#include "core/private/WindowConventions.h"
#include "fault_points.h"
#include "framework_fixture.h"
#include "framework_probe.h"
#include "screen_pixels.h"
#include "test_support.h"

using namespace framework_fixture;
using kernel_control::Call;
using test_support::StderrCapture;

namespace {

const char* const kBadAlloc = "'bad_alloc' at framework construction.";
const char* const kUnsupported = "unsupported bitmap color space.";
const char* const kEmptyFrame = "frame smaller than one pixel at framework construction.";
const char* const kRingLockFailure =
    "failure providing ring locking mechanism at framework construction.";
const char* const kUntouched = "untouched";
const color_space kUnknownSpace = static_cast<color_space>(0x4242);

FrameworkParams params_for(uint32 count, BPoint corner = BPoint(159, 99),
                           color_space space = B_RGB32) {
  FrameworkParams params;
  params.buffer_count = count;
  params.space = space;
  params.corner = corner;
  return params;
}

using Built = BuiltFramework<FrmBmpWindow>;

Built build(FrameworkParams params, long status_on_entry = B_OK) {
  return build_capturing<FrmBmpWindow>(params, status_on_entry);
}

bool is_centred(BWindow* window, const BPoint& corner) {
  return window->Frame().LeftTop() == centred_origin(window, corner);
}

// ---- The construction-failure table. ----

// What a slot holds after construction.
enum SlotState { Complete, LockOnly, ErrorLock, AsCreated };

struct FailureRow {
  const char* name;
  FrameworkParams params;
  long status_on_entry;
  std::function<std::shared_ptr<void>()> arm;
  std::string stderr_at_construction;
  const char* message;
  long status;
  bool view;                       // a FlipView was made and added
  bool ring;                       // the view has a ring
  std::vector<SlotState> slots;    // when it has
  bool centred;
};

TEST(BitmapFrameworkConstruction, EveryFailureRowReportsItsMessageAndLeavesItsState) {
  RunningApplication app;
  const uint32 kSlots = 3;
  FrameworkParams params = params_for(kSlots);
  const BRect frame(B_ORIGIN, params.corner);
  auto bare_window = [&] {
    return new BWindow(frame, "BView_BBitmap Framework", B_TITLED_WINDOW,
                       B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE);
  };

  // Where each fault must land, measured on the steps before it, after one full
  // construction so that nothing the platform sets up once is counted.
  destroy_capturing(build(params).window);
  BWindow* scratch = NULL;
  const int64 window_news = nothrow_news_of([&] { scratch = bare_window(); });
  quit_window(scratch);
  const int64 window_sems = kernel_calls_of(Call::CreateSem, [&] { scratch = bare_window(); });
  quit_window(scratch);
  BView* view = NULL;
  const int64 view_news = nothrow_news_of([&] { view = new BView(frame, NULL, B_FOLLOW_NONE, B_WILL_DRAW); });
  delete view;
  const int64 view_sems = kernel_calls_of(Call::CreateSem, [&] { view = new BView(frame, NULL, B_FOLLOW_NONE, B_WILL_DRAW); });
  delete view;
  sem_id sem = -1;
  const int64 sem_news = nothrow_news_of([&] { sem = kreate_sem(0, NULL); });
  delete_sem(sem);
  BBitmap* bitmap = NULL;
  const int64 bitmap_news = nothrow_news_of([&] { bitmap = new BBitmap(frame, B_RGB32, false, false); });
  delete bitmap;
  FrmBmpWindow* full = NULL;
  const int64 full_news = nothrow_news_of([&] {
    long status = B_OK;
    const char* message = NULL;
    full = new FrmBmpWindow(params, status, message);
  });
  quit_window(full);
  scratch = bare_window();
  const int64 centring_news = nothrow_news_of([&] {
    long status = B_OK;
    const char* message = NULL;
    center_framework_window(scratch, params.corner, status, message);
  });
  quit_window(scratch);

  const int64 view_new = window_news + 1;
  const int64 ring_new = view_new + view_news + 1;
  auto bitmap_new = [&](int64 slot) {
    return ring_new + (slot + 1) * sem_news + slot * (1 + bitmap_news) + 1;
  };
  auto slot_sem = [&](int64 slot) { return window_sems + view_sems + slot + 1; };
  const int64 screen_new = full_news - centring_news + 1;

  auto failing_new = [](int64 nth) {
    return [nth] { return std::shared_ptr<void>(std::make_shared<FailingNew>(nth)); };
  };
  auto failing_sem = [](int64 nth) {
    return [nth] {
      return std::shared_ptr<void>(std::make_shared<FailingKernelCall>(Call::CreateSem, nth, B_NO_MORE_SEMS));
    };
  };
  auto nothing = [] { return std::shared_ptr<void>(); };
  const std::string sem_line = diagnostic_line("kreate_sem(): failure at create_sem(), error code 0x", B_NO_MORE_SEMS);

  std::list<std::string> slot_names;   // the generated rows' names
  std::vector<FailureRow> rows = {
      {"none", params, B_OK, nothing, "", kUntouched, B_OK, true, true,
       {Complete, Complete, Complete}, true},
      {"status not 0 on entry", params, 3, nothing, "", kUntouched, 3, false, false, {}, false},
      {"view not allocated", params, B_OK, failing_new(view_new), "", kBadAlloc, B_ERROR, false,
       false, {}, false},
      {"colour space not usable for bitmaps", params_for(kSlots, params.corner, kUnknownSpace), B_OK,
       nothing, "", kUnsupported, B_ERROR, true, false, {}, true},
      {"ring array not allocated", params, B_OK, failing_new(ring_new), "", kBadAlloc, B_ERROR,
       true, false, {}, true},
      {"corner of no pixel", params_for(kSlots, BPoint(-1, -1)), B_OK, nothing, "", kEmptyFrame,
       B_ERROR, true, false, {}, true},
      {"one coordinate below 0", params_for(kSlots, BPoint(159, -1)), B_OK, nothing, "",
       kEmptyFrame, B_ERROR, true, false, {}, true},
      {"bitmap without pixel memory", params_for(kSlots, BPoint(29999, 29999)), B_OK, nothing, "",
       kBadAlloc, B_ERROR, true, true, {LockOnly, AsCreated, AsCreated}, true},
      {"screen object not allocated", params, B_OK, failing_new(screen_new), "", kBadAlloc,
       B_ERROR, true, true, {Complete, Complete, Complete}, false},
  };

  // Every slot's semaphore and bitmap: the slots before it complete, the slot itself
  // half made, the later ones as the array was created.
  for (uint32 failing = 0; failing < kSlots; failing++) {
    std::vector<SlotState> after_sem, after_bitmap;
    for (uint32 i = 0; i < kSlots; i++) {
      after_sem.push_back(i < failing ? Complete : i == failing ? ErrorLock : AsCreated);
      after_bitmap.push_back(i < failing ? Complete : i == failing ? LockOnly : AsCreated);
    }
    slot_names.push_back("semaphore of slot " + std::to_string(failing));
    rows.push_back({slot_names.back().c_str(), params, B_OK, failing_sem(slot_sem(failing)), sem_line,
                    kRingLockFailure, B_NO_MORE_SEMS, true, true, after_sem, true});
    slot_names.push_back("bitmap of slot " + std::to_string(failing));
    rows.push_back({slot_names.back().c_str(), params, B_OK, failing_new(bitmap_new(failing)), "",
                    kBadAlloc, B_ERROR, true, true, after_bitmap, true});
  }

  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    const kernel_control::ObjectCounts before = kernel_control::live_objects();
    Built built;
    {
      std::shared_ptr<void> fault = row.arm();
      built = build(row.params, row.status_on_entry);
    }
    FrmBmpWindow* w = built.window;
    EXPECT_EQ(built.status, row.status);
    EXPECT_STREQ(built.message, row.message);
    EXPECT_EQ(built.stderr_text, row.stderr_at_construction);
    EXPECT_EQ(is_centred(w, row.params.corner), row.centred);

    FlipView* flip_view = FrameworkProbe::flip_view(*w);
    EXPECT_EQ(flip_view != NULL, row.view);
    EXPECT_EQ(w->CountChildren(), row.view ? 1 : 0);
    if (flip_view != NULL) {
      EXPECT_EQ(w->ChildAt(0), flip_view);
      EXPECT_EQ(flip_view->Frame(), BRect(B_ORIGIN, row.params.corner));
      EXPECT_EQ(flip_view->ResizingMode(), uint32(B_FOLLOW_NONE));
      // Set before the space is tested, whatever follows.
      EXPECT_EQ(FrameworkProbe::ring_count(*flip_view), int32(kSlots));
      EXPECT_EQ(FrameworkProbe::shown_index(*flip_view), int32(kSlots) - 1);
      EXPECT_TRUE(FrameworkProbe::minimized(*flip_view));
      // Only a view built without failure is never erased.
      EXPECT_EQ(flip_view->ViewColor() == B_TRANSPARENT_COLOR,
                row.ring && row.slots.back() == Complete);

      RingEntry* ring = FrameworkProbe::ring(*flip_view);
      EXPECT_EQ(ring != NULL, row.ring);
      for (size_t i = 0; ring != NULL && i < row.slots.size(); i++) {
        SCOPED_TRACE("slot " + std::to_string(i));
        const RingEntry& slot = ring[i];
        const BBitmap* b = static_cast<const BBitmap*>(slot.data);
        int32 count = -1;
        switch (row.slots[i]) {
          case Complete:
            ASSERT_NE(b, nullptr);
            EXPECT_NE(b->Bits(), nullptr);
            EXPECT_EQ(b->Bounds(), BRect(B_ORIGIN, row.params.corner));
            EXPECT_EQ(b->ColorSpace(), row.params.space);
            [[fallthrough]];
          case LockOnly:
            EXPECT_EQ(get_sem_count(slot.lock, &count), B_OK);
            EXPECT_EQ(count, 0);
            EXPECT_TRUE(slot.pending);
            if (row.slots[i] == LockOnly) {
              EXPECT_EQ(b, nullptr);
            }
            break;
          case ErrorLock:
            EXPECT_EQ(slot.lock, row.status);
            EXPECT_TRUE(slot.pending);
            EXPECT_EQ(b, nullptr);
            break;
          case AsCreated:
            EXPECT_EQ(slot.lock, -1);
            EXPECT_EQ(b, nullptr);
            break;
        }
      }
    }

    EXPECT_EQ(destroy_capturing(w), "");
    const kernel_control::ObjectCounts after = kernel_control::live_objects();
    EXPECT_EQ(after.semaphores, before.semaphores);
  }
}

// The centring's own failure replaces whatever the view reported.
TEST(BitmapFrameworkConstruction, AScreenFailureReplacesTheViewsFailure) {
  RunningApplication app;
  FrameworkParams params = params_for(2, BPoint(159, 99), kUnknownSpace);
  destroy_capturing(build(params).window);   // what the platform sets up once is not counted below
  BWindow* scratch = NULL;
  FrmBmpWindow* probe = NULL;
  const int64 all_news = nothrow_news_of([&] {
    long status = B_OK;
    const char* message = NULL;
    probe = new FrmBmpWindow(params, status, message);
  });
  quit_window(probe);
  scratch = new BWindow(BRect(B_ORIGIN, params.corner), "x", B_TITLED_WINDOW, 0);
  const int64 centring_news = nothrow_news_of([&] {
    long status = B_OK;
    const char* message = NULL;
    center_framework_window(scratch, params.corner, status, message);
  });
  quit_window(scratch);

  Built built;
  {
    FailingNew screen_fails(all_news - centring_news + 1);
    built = build(params);
  }
  EXPECT_EQ(built.status, B_ERROR);
  EXPECT_STREQ(built.message, kBadAlloc);
  EXPECT_EQ(built.window->CountChildren(), 1);
  EXPECT_FALSE(is_centred(built.window, params.corner));
  destroy_capturing(built.window);
}

// Counts no ring can be built from (none, or more than the signed count holds) fail
// instead of dividing by zero or allocating a negative number of slots.
TEST(BitmapFrameworkConstruction, ABufferCountWithNoRingFailsInsteadOfDividingByZero) {
  RunningApplication app;
  const struct {
    uint32 count;
    const char* message;
  } rows[] = {
      {0, "no ring buffers requested at framework construction."},
      {0x80000000u, "buffer count out of range at framework construction."},
      {0xFFFFFFFFu, "buffer count out of range at framework construction."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    Built built = build(params_for(row.count));
    EXPECT_EQ(built.status, B_ERROR);
    EXPECT_STREQ(built.message, row.message);
    FlipView* flip_view = FrameworkProbe::flip_view(*built.window);
    ASSERT_NE(flip_view, nullptr);
    EXPECT_EQ(FrameworkProbe::ring(*flip_view), nullptr);
    EXPECT_EQ(built.window->CountChildren(), 1);
    EXPECT_TRUE(is_centred(built.window, BPoint(159, 99)));
    EXPECT_EQ(destroy_capturing(built.window), "");
  }
}

// ---- The view on its own: its ring locks and its teardown. ----

TEST(FlipViewRingLocks, DestroyRingLocksDeletesEachLockOnceAndAViewWithoutARingTouchesNothing) {
  RunningApplication app;
  const struct {
    const char* name;
    FrameworkParams params;
    long status_on_entry;
    bool ring;
  } rows[] = {
      {"complete ring", params_for(4), B_OK, true},
      {"status not 0 on entry", params_for(4), 9, false},
      {"unsupported colour space", params_for(4, BPoint(159, 99), kUnknownSpace), B_OK, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int32 sems_before = kernel_control::live_objects().semaphores;
    long status = row.status_on_entry;
    const char* message = kUntouched;
    FrameworkParams params = row.params;
    FlipView* view = new FlipView(params, status, message);
    RingEntry* ring = FrameworkProbe::ring(*view);
    ASSERT_EQ(ring != NULL, row.ring);
    const int32 made = kernel_control::live_objects().semaphores - sems_before;
    EXPECT_EQ(made, row.ring ? 4 : 0);

    view->DestroyRingLocks();
    EXPECT_EQ(kernel_control::live_objects().semaphores, sems_before);
    for (int32 i = 0; ring != NULL && i < 4; i++) {
      EXPECT_EQ(ring[i].lock, -1);
      EXPECT_NE(ring[i].data, nullptr);   // the bitmaps stay until the view goes
    }
    view->DestroyRingLocks();   // only tries to delete -1 now
    EXPECT_EQ(kernel_control::live_objects().semaphores, sems_before);
    delete view;
    EXPECT_EQ(kernel_control::live_objects().semaphores, sems_before);
  }
}

// ---- What frame_open describes: the slot's own bitmap. ----

TEST(BitmapFrameworkDescription, FrameOpenDescribesTheSlotsBitmapByItsOwnStrideAndSpace) {
  const struct {
    const char* name;
    color_space space;
    BPoint corner;
    int32 width;
    int32 height;
  } rows[] = {
      {"320 x 200 at 32 bits", B_RGB32, BPoint(319, 199), 320, 200},
      {"odd width at 24 bits: the bitmap's aligned stride", B_RGB24, BPoint(160, 9), 161, 10},
      {"odd width at 8 bits", B_CMAP8, BPoint(160, 9), 161, 10},
      {"one pixel", B_RGB16, BPoint(0, 0), 1, 1},
  };
  RunningApplication app;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Built built = build(params_for(2, row.corner, row.space));
    ASSERT_EQ(built.status, B_OK) << built.message;
    FrmBmpWindow* w = built.window;
    RingEntry* ring = FrameworkProbe::ring(*FrameworkProbe::flip_view(*w));
    DrawingClient client(w, DrawingClient::Gated());
    w->Show();
    client.Permit(3);
    ASSERT_TRUE(client.WaitClosed(3));
    const std::vector<Framework::Buffer> buffers = client.buffers();
    for (size_t k = 0; k < buffers.size(); k++) {
      const BBitmap* bitmap = static_cast<const BBitmap*>(ring[k % 2].data);
      const Framework::Buffer& b = buffers[k];
      EXPECT_EQ(b.height, row.height);
      EXPECT_EQ(b.width, row.width);
      EXPECT_EQ(b.space, row.space);
      EXPECT_EQ(b.bytes_per_row, bitmap->BytesPerRow());
      EXPECT_EQ(b.bits, bitmap->Bits());
      EXPECT_GE(int64(b.bytes_per_row) * b.height, 0);
      EXPECT_LE(int64(b.bytes_per_row) * b.height, bitmap->BitsLength());
    }
    EXPECT_NE(buffers[0].bits, buffers[1].bits);
    EXPECT_EQ(buffers[0].bits, buffers[2].bits);
    client.Unblock();
    quit_window(w);
  }
}

// ---- What the thread that gives a slot back has done by then. ----

// Runs an action on the thread that wakes the sleepers of one semaphore, at the moment
// it wakes them and before they run. The seam's wake call is replaced once, before any
// thread exists, and never put back; it only passes calls on while nothing is watched.
class WakeWatch {
public:
  WakeWatch(sem_id sem, std::function<void()> action) : fSem(sem) { gAction = std::move(action); }
  // Watches the futex word of the thread that now sleeps on the semaphore (its own).
  void Arm() { gWord.store(fk::kernel::SemaphoreWakeWord(fSem), std::memory_order_release); }
  ~WakeWatch() { gWord.store(nullptr, std::memory_order_release); }

  static void Install() { fk::kernel::system_calls().futex_wake = &Wake; }

  WakeWatch(const WakeWatch&) = delete;
  WakeWatch& operator=(const WakeWatch&) = delete;

private:
  static void Wake(std::atomic<uint32_t>* word, int count) {
    const void* watched = gWord.load(std::memory_order_acquire);
    if (watched != nullptr && watched == word)
      gAction();
    fk::kernel::host_calls().futex_wake(word, count);
  }

  sem_id fSem;
  static inline std::atomic<const void*> gWord{nullptr};
  static inline std::function<void()> gAction;
};

const bool kWakeWatchInstalled = (WakeWatch::Install(), true);

// ---- The ring with a real client. ----

// A colour per frame, distinct for the frames a test makes.
rgb_color colour_of(int64 frame) {
  return rgb_color{uint8(40 + 29 * frame), uint8(220 - 37 * frame), uint8(90 + 53 * frame), 255};
}

// Fills a B_RGB32 frame with the frame's colour.
void fill_frame(const Framework::Buffer& b, int64 frame) {
  const rgb_color c = colour_of(frame);
  for (int32 y = 0; y < b.height; y++) {
    uint8* row = static_cast<uint8*>(b.bits) + size_t(y) * size_t(b.bytes_per_row);
    for (int32 x = 0; x < b.width; x++) {
      row[4 * x + 0] = c.blue;
      row[4 * x + 1] = c.green;
      row[4 * x + 2] = c.red;
      row[4 * x + 3] = 255;
    }
  }
}

class BitmapFrameworkRing : public ::testing::Test {
protected:
  void Build(uint32 count) {
    params = params_for(count);
    built = build(params);
    ASSERT_EQ(built.status, B_OK) << built.message;
    window = built.window;
    view = FrameworkProbe::flip_view(*window);
    ring = FrameworkProbe::ring(*view);
    client = std::make_unique<DrawingClient>(window, DrawingClient::Gated().Draw(fill_frame));
  }

  void TearDown() override {
    if (client != NULL) {
      client->Unblock();
      if (window != NULL)
        quit_window(window);
      client.reset();
    }
  }

  int32 count() const { return FrameworkProbe::ring_count(*view); }

  // Slots whose lock is free for the client right now.
  int32 free_slots() const {
    int32 total = 0;
    for (int32 i = 0; i < count(); i++) {
      int32 n = 0;
      get_sem_count(ring[i].lock, &n);
      total += n > 0 ? n : 0;   // a waiter shows as a negative count
    }
    return total;
  }

  // Every frame handed over has been shown and its slot given back.
  bool WaitAllShown() {
    return wait_until([&] { return free_slots() == count(); });
  }

  // Shows the window and lets the client draw its first `frames` frames, every one of
  // them shown and its slot given back: ASSERT_TRUE(ShowFirstFrames(2)).
  testing::AssertionResult ShowFirstFrames(int64 frames) {
    window->Show();
    client->Permit(int32(frames));
    if (!client->WaitClosed(frames))
      return testing::AssertionFailure() << "the client did not close " << frames << " frames";
    if (!WaitAllShown())
      return testing::AssertionFailure() << "not every frame was shown and given back";
    return testing::AssertionSuccess();
  }

  template <typename T>
  T locked(T (*read)(const FlipView&)) {
    window->Lock();
    const T value = read(*view);
    window->Unlock();
    return value;
  }

  // The colour at the middle of the window's content.
  rgb_color ShownColour() {
    const BRect content = window->Frame();
    return screen_pixels::Capture::Take().At(int32(content.left + content.Width() / 2),
                                            int32(content.top + content.Height() / 2));
  }

  bool WholeContentIs(rgb_color c) {
    return screen_pixels::Capture::Take().All(window->Frame(), c);
  }

  RunningApplication app;
  FrameworkParams params;
  Built built;
  FrmBmpWindow* window = NULL;
  FlipView* view = NULL;
  RingEntry* ring = NULL;
  std::unique_ptr<DrawingClient> client;
};

TEST_F(BitmapFrameworkRing, TheFirstReleaseComesWithShowAndActivationForEverySlot) {
  Build(3);
  client->Permit(1);
  ASSERT_TRUE(client->WaitBlockedInFrameOpen(1));
  EXPECT_EQ(free_slots(), 0);
  window->Show();
  ASSERT_TRUE(client->WaitClosed(1));
  ASSERT_TRUE(WaitAllShown());
  EXPECT_FALSE(locked(&FrameworkProbe::minimized));
  EXPECT_TRUE(wait_until([&] { return WholeContentIs(colour_of(0)); }));
}

TEST_F(BitmapFrameworkRing, TheClientRunsAtMostRingCountFramesAheadOfTheScreen) {
  Build(3);
  ASSERT_TRUE(ShowFirstFrames(1));

  // With the window's thread held, nothing is shown: three frames, then the client waits.
  ASSERT_TRUE(window->Lock());
  client->Permit(5);
  EXPECT_TRUE(client->WaitBlockedInFrameOpen(1 + 3 + 1));
  EXPECT_EQ(client->closed(), 1 + 3);
  window->Unlock();
  EXPECT_TRUE(client->WaitClosed(1 + 5));
  EXPECT_TRUE(WaitAllShown());
  EXPECT_TRUE(wait_until([&] { return WholeContentIs(colour_of(5)); }));
}

TEST_F(BitmapFrameworkRing, TheKthFlipShowsTheSlotOfTheKthFrameClose) {
  Build(3);
  window->Show();
  for (int64 k = 1; k <= 7; k++) {
    SCOPED_TRACE("frame " + std::to_string(k));
    client->Permit(1);
    ASSERT_TRUE(client->WaitClosed(k));
    ASSERT_TRUE(WaitAllShown());
    EXPECT_EQ(locked(&FrameworkProbe::shown_index), int32((k - 1) % 3));
    EXPECT_EQ(FrameworkProbe::write_index(*window), uint32(k % 3));   // the client's own
    EXPECT_TRUE(WholeContentIs(colour_of(k - 1)));
  }
}

TEST_F(BitmapFrameworkRing, MinimizingHoldsTheClientAndRestoringReleasesEverySlotAtOnce) {
  Build(3);
  ASSERT_TRUE(ShowFirstFrames(2));

  ASSERT_EQ(display_control::minimize(window), B_OK);
  ASSERT_TRUE(wait_until([&] { return locked(&FrameworkProbe::minimized); }));

  // Three more frames fill the ring; they are only marked pending.
  client->Permit(3);
  ASSERT_TRUE(client->WaitClosed(2 + 3));
  WindowDrain window_thread(window);
  ASSERT_TRUE(window_thread.Drain());   // the three 'FLIP's have been handled
  EXPECT_EQ(free_slots(), 0);
  ASSERT_TRUE(window->Lock());
  for (int32 i = 0; i < 3; i++)
    EXPECT_TRUE(ring[i].pending) << "slot " << i;
  EXPECT_EQ(FrameworkProbe::shown_index(*view), (2 + 3 - 1) % 3);
  window->Unlock();

  // A fourth frame waits.
  client->Permit(1);
  ASSERT_TRUE(client->WaitBlockedInFrameOpen(2 + 3 + 1));

  // Restoring gives every pending slot back in one pass: hold the window's thread
  // right after the activation hook to see the state it left.
  ASSERT_EQ(display_control::restore(window), B_OK);
  ASSERT_TRUE(client->WaitClosed(2 + 3 + 1));
  ASSERT_TRUE(WaitAllShown());
  EXPECT_FALSE(locked(&FrameworkProbe::minimized));
  EXPECT_EQ(locked(&FrameworkProbe::shown_index), (2 + 3 + 1 - 1) % 3);
  EXPECT_TRUE(wait_until([&] { return WholeContentIs(colour_of(5)); }));
}

// Minimized with one slot still free: restoring gives back the two owed slots and
// leaves the free one as it was, then shows the last frame handed over.
TEST_F(BitmapFrameworkRing, RestoringReleasesOnlyThePendingSlotsAndShowsTheLastFrame) {
  Build(3);
  ASSERT_TRUE(ShowFirstFrames(1));
  ASSERT_EQ(display_control::minimize(window), B_OK);
  ASSERT_TRUE(wait_until([&] { return locked(&FrameworkProbe::minimized); }));
  client->Permit(2);
  ASSERT_TRUE(client->WaitClosed(1 + 2));
  WindowDrain window_thread(window);
  ASSERT_TRUE(window_thread.Drain());
  EXPECT_EQ(free_slots(), 1);   // slot 0; slots 1 and 2 are owed

  ASSERT_EQ(display_control::restore(window), B_OK);
  ASSERT_TRUE(window_thread.Drain());
  EXPECT_FALSE(locked(&FrameworkProbe::minimized));
  ASSERT_TRUE(window->Lock());
  for (int32 i = 0; i < 3; i++) {
    int32 n = -1;
    EXPECT_EQ(get_sem_count(ring[i].lock, &n), B_OK);
    EXPECT_EQ(n, 1) << "slot " << i << (i == 0 ? ", free when minimized," : "") << " after restoring";
    EXPECT_FALSE(ring[i].pending) << "slot " << i;
  }
  EXPECT_EQ(FrameworkProbe::shown_index(*view), (1 + 2 - 1) % 3);
  window->Unlock();
  EXPECT_EQ(client->opened(), 1 + 2);
  // The restored window is redrawn from the last frame handed over.
  EXPECT_TRUE(wait_until([&] { return WholeContentIs(colour_of(2)); }));
}

// A window that is merely not active is still on screen: its frames keep flowing, and
// neither the deactivation nor the activation after it releases anything.
TEST_F(BitmapFrameworkRing, APlainActivationChangeReleasesNothingAndFramesKeepFlowing) {
  Build(2);
  ASSERT_TRUE(ShowFirstFrames(1));
  ASSERT_TRUE(window->Lock());   // nothing is shown meanwhile
  client->Permit(2);
  ASSERT_TRUE(client->WaitClosed(1 + 2));
  window->Unlock();
  ASSERT_TRUE(WaitAllShown());
  WindowDrain window_thread(window);
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  ASSERT_TRUE(window_thread.Drain());
  EXPECT_EQ(free_slots(), 2);
  EXPECT_FALSE(locked(&FrameworkProbe::minimized));

  // More frames than the ring holds, each shown while the window is inactive.
  for (int64 k = 1 + 2; k < 1 + 2 + 3; k++) {
    SCOPED_TRACE("frame " + std::to_string(k));
    client->Permit(1);
    ASSERT_TRUE(client->WaitClosed(k + 1)) << "the client was held back while inactive";
    ASSERT_TRUE(WaitAllShown());
    EXPECT_TRUE(WholeContentIs(colour_of(k)));
  }

  ASSERT_EQ(display_control::activate(window), B_OK);
  ASSERT_TRUE(window_thread.Drain());
  EXPECT_EQ(free_slots(), 2);
  EXPECT_FALSE(locked(&FrameworkProbe::minimized));
}

TEST_F(BitmapFrameworkRing, AMessageOtherThanFlipChangesNothing) {
  Build(3);
  ASSERT_TRUE(ShowFirstFrames(2));
  WindowDrain window_thread(window);

  const int32 shown_before = locked(&FrameworkProbe::shown_index);
  ASSERT_EQ(window->PostMessage('NFLP', view), B_OK);
  ASSERT_TRUE(window_thread.Drain());
  EXPECT_EQ(locked(&FrameworkProbe::shown_index), shown_before);
  EXPECT_FALSE(locked(&FrameworkProbe::minimized));
  EXPECT_EQ(free_slots(), 3);
  EXPECT_TRUE(WholeContentIs(colour_of(1)));
}

TEST_F(BitmapFrameworkRing, WithOneSlotTheClientWaitsForEveryFrameToBeShown) {
  Build(1);
  EXPECT_EQ(FrameworkProbe::shown_index(*view), 0);
  ASSERT_TRUE(ShowFirstFrames(1));
  ASSERT_TRUE(window->Lock());
  client->Permit(2);
  EXPECT_TRUE(client->WaitBlockedInFrameOpen(1 + 1 + 1));   // one frame, then it waits
  EXPECT_EQ(client->closed(), 2);
  window->Unlock();
  ASSERT_TRUE(client->WaitClosed(3));
  ASSERT_TRUE(WaitAllShown());
  EXPECT_EQ(locked(&FrameworkProbe::shown_index), 0);
  EXPECT_EQ(FrameworkProbe::write_index(*window), 0u);
  EXPECT_TRUE(wait_until([&] { return WholeContentIs(colour_of(2)); }));
}

TEST_F(BitmapFrameworkRing, DestructionWithTheClientBlockedEndsItWithBadSemId) {
  Build(2);
  ASSERT_TRUE(ShowFirstFrames(1));
  ASSERT_EQ(display_control::minimize(window), B_OK);
  ASSERT_TRUE(wait_until([&] { return locked(&FrameworkProbe::minimized); }));
  client->Permit(3);
  ASSERT_TRUE(client->WaitBlockedInFrameOpen(1 + 2 + 1));

  quit_window(window);   // the destructor runs on the window's thread
  window = NULL;
  EXPECT_TRUE(client->ended()) << "the destructor returned before the client thread ended";
  EXPECT_EQ(client->end_result(), B_BAD_SEM_ID);
  EXPECT_TRUE(client->buffer_untouched_at_end());
}

// With one slot the client draws into the bitmap on screen, so the frame it closed must
// be on the screen before the slot is given back: at every release that wakes the
// client, the window already shows that frame.
TEST_F(BitmapFrameworkRing, WithOneSlotEachFrameIsOnTheScreenBeforeItsSlotIsGivenBack) {
  Build(1);
  ASSERT_TRUE(ShowFirstFrames(1));
  const BRect content = window->Frame();
  const int32 x = int32(content.left + content.Width() / 2);
  const int32 y = int32(content.top + content.Height() / 2);
  std::mutex seen_lock;
  std::vector<rgb_color> seen;
  WakeWatch watch(ring[0].lock, [&] {
    const rgb_color shown = screen_pixels::Capture::Take().At(x, y);
    std::lock_guard guard(seen_lock);
    seen.push_back(shown);
  });

  const int64 kRounds = 3;
  for (int64 round = 0; round < kRounds; round++) {
    const int64 frame = 1 + 2 * round;   // closed while the window's thread waits
    SCOPED_TRACE("frame " + std::to_string(frame));
    // The flip of `frame` is handled only once the client sleeps on the slot for the
    // next frame, so that handing the slot back wakes it.
    ASSERT_TRUE(window->Lock());
    client->Permit(2);
    const bool asleep = client->WaitBlockedInFrameOpen(frame + 2) && wait_until([&] {
      return fk::kernel::SemaphoreSleepers(ring[0].lock) == 1;
    });
    if (asleep) watch.Arm();
    window->Unlock();
    ASSERT_TRUE(asleep);
    ASSERT_TRUE(client->WaitClosed(frame + 2));
    ASSERT_TRUE(WaitAllShown());
    std::lock_guard guard(seen_lock);
    ASSERT_EQ(seen.size(), size_t(round + 1)) << "the release did not wake the client";
    EXPECT_TRUE(screen_pixels::Capture::Same(seen.back(), colour_of(frame)))
        << "the slot was given back before its frame was drawn";
  }
}

// ---- A view whose construction failed is never shown; if it is, it does nothing. ----

TEST(BitmapFrameworkFailedView, IsDrawnActivatedAndFlippedWithoutEffect) {
  RunningApplication app;
  const struct {
    const char* name;
    FrameworkParams params;
    std::function<std::shared_ptr<void>()> arm;
  } rows[] = {
      {"no ring", params_for(2, BPoint(159, 99), kUnknownSpace), [] { return std::shared_ptr<void>(); }},
      {"a slot without a bitmap", params_for(2, BPoint(29999, 29999)), [] { return std::shared_ptr<void>(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Built built = build(row.params);
    ASSERT_NE(built.status, B_OK);
    FrmBmpWindow* w = built.window;
    FlipView* view = FrameworkProbe::flip_view(*w);
    ASSERT_NE(view, nullptr);
    WindowDrain window_thread(w);

    w->Show();   // drawn and activated
    ASSERT_TRUE(window_thread.Drain());
    for (int i = 0; i < 3; i++)
      w->PostMessage(FRAMEWORK_FLIP, view);
    ASSERT_EQ(display_control::minimize(w), B_OK);
    ASSERT_EQ(display_control::restore(w), B_OK);
    ASSERT_TRUE(window_thread.Drain());
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(FrameworkProbe::shown_index(*view), 1);
    EXPECT_TRUE(FrameworkProbe::minimized(*view));
    if (RingEntry* ring = FrameworkProbe::ring(*view)) {
      int32 n = -1;
      EXPECT_EQ(get_sem_count(ring[0].lock, &n), B_OK);
      EXPECT_EQ(n, 0);
    }
    w->Unlock();
    // Neither does the window hand out a slot.
    Framework::Buffer buffer;
    EXPECT_NE(w->frame_open(buffer), B_OK);
    w->frame_close();
    EXPECT_EQ(FrameworkProbe::write_index(*w), 0u);
    quit_window(w);
  }
}

}  // namespace
