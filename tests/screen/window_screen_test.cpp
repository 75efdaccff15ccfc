// The window-screen framework against the display server: construction and its
// failures, the page layout in video memory, connection failures, disconnection while
// the client draws, flips with the retrace, with software pacing and without frame
// buffer control, and teardown.
#include <FrmWindowScreen.h>
#include <Screen.h>

#include <memory>
#include <string>
#include <vector>

#include "alloc_fault.h"
#include "../direct/framework_harness.h"

namespace {

using framework_fixture::quit_window;
using framework_fixture::stays_false;
using test_support::StderrCapture;
using test_support::ThreadJoiner;
using test_support::wait_until;

constexpr const char* BAD_ALLOC = "'bad_alloc' at framework construction.";
constexpr const char* CONNECTION_FAILURE =
    "cannot control frame buffer or number of ring buffers too big for video memory.";

FrameworkParams params_for(uint32 buffer_count, float x, float y, color_space space) {
  FrameworkParams params;
  params.buffer_count = buffer_count;
  params.space = space;
  params.corner = BPoint(x, y);
  return params;
}

bool same_objects(const kernel_control::ObjectCounts& a, const kernel_control::ObjectCounts& b) {
  return a.semaphores == b.semaphores && a.ports == b.ports && a.areas == b.areas &&
         a.threads == b.threads;
}

class WindowScreenTest : public SteppedFrameworkTest<FrmWindowScreen> {
protected:
  using Probe = FrameworkTestProbe<FrmWindowScreen>;

  void TearDown() override {
    display_control::use_virtual_clock(false);  // a test's flips may wait on it
    destroy();
    display_control::set_retrace_enabled(true);
    display_control::set_frame_buffer_control(true);
  }

  sem_id slot_lock(uint32 index) { return Probe::slot(*window, index).lock; }

  // Slot `index` has been given back (the client does not hold it).
  bool released(uint32 index) {
    return wait_until([&] { return sem_count(slot_lock(index)) == 1; });
  }

  // The flip of slot `index` (flips come in ring order) is done: its page, `page_height`
  // rows tall, is on the screen, and the page it replaced, the slot before it, has been
  // given back. With one slot, that slot itself is given back: the client draws on the
  // page shown.
  bool flipped(uint32 index, int32 page_height = 480) {
    const uint32 count = params.buffer_count;
    const uint32 replaced = (index + count - 1) % count;
    return wait_until([&] {
      return display_control::display_area_y() == int32(index) * page_height &&
             sem_count(slot_lock(replaced)) == 1;
    });
  }

  // Builds with the caller's status already `status_on_entry`.
  void build_entering(const FrameworkParams& with, long status_on_entry) {
    params = with;
    status = status_on_entry;
    message = "untouched";
    window = new FrmWindowScreen(params, status, message);
  }

  // Every slot's address, read under the window's `locker` (a connection writes them
  // under it). The client must not be holding a frame.
  std::vector<void*> slot_addresses() {
    std::vector<void*> addresses;
    BLocker& locker = Probe::locker(*window);
    if (!locker.Lock()) return addresses;
    for (uint32 i = 0; i < params.buffer_count; i++) addresses.push_back(Probe::slot(*window, i).data);
    locker.Unlock();
    return addresses;
  }

  int32 quit_requests() { return running.app()->quit_requests.load(); }

  // The screen is taken back and given again, but its frame buffer can no longer be set
  // up: the reconnection fails.
  void fail_a_reconnection() {
    ASSERT_EQ(display_control::switch_workspace(1), B_OK);
    display_control::set_frame_buffer_control(false);
    ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  }

  // The software schedule, read once the flips the test waited for are done: the
  // flipping thread writes it before the flip gives a slot back.
  bigtime_t next_retrace() { return Probe::next_retrace(*window); }
};

// ---- Construction ----

TEST_F(WindowScreenTest, ConstructionReportsEachFailureAndDestructsSafely) {
  enum class Fault { NONE, SEM };
  struct {
    int line;
    const char* what;
    FrameworkParams params;
    Fault fault;
    int64 nth;  // the framework's own semaphores, counted from the first
    status_t code;
    const char* message;
    long status;
    const char* stderr_line;
  } rows[] = {
      {__LINE__, "no depth for B_RGB24", params_for(2, 319, 199, B_RGB24), Fault::NONE, 0, 0,
       "failure constructing a BWindowScreen.", B_BAD_VALUE, NULL},
      {__LINE__, "frame larger than every mode", params_for(2, 1600, 199, B_RGB32), Fault::NONE,
       0, 0, "failure constructing a BWindowScreen.", B_BAD_VALUE, NULL},
      {__LINE__, "no ring buffer", params_for(0, 319, 199, B_RGB32), Fault::NONE, 0, 0,
       "no ring buffers requested at framework construction.", -1, NULL},
      // Such a frame would be centred past the middle of the page: refused.
      {__LINE__, "corner left of the first column", params_for(2, -1, 199, B_RGB32), Fault::NONE,
       0, 0, "frame smaller than one pixel at framework construction.", -1, NULL},
      {__LINE__, "corner far above the first row", params_for(2, 319, -3e9f, B_CMAP8),
       Fault::NONE, 0, 0, "frame smaller than one pixel at framework construction.", -1, NULL},
      {__LINE__, "slot 0 semaphore", params_for(3, 319, 199, B_CMAP8), Fault::SEM, 1,
       B_NO_MORE_SEMS, "failure providing a ring locking mechanism at framework construction",
       B_NO_MORE_SEMS, "kreate_sem(): failure at create_sem(), error code 0x"},
      {__LINE__, "slot 2 semaphore", params_for(3, 319, 199, B_CMAP8), Fault::SEM, 3,
       B_NO_MEMORY, "failure providing a ring locking mechanism at framework construction",
       B_NO_MEMORY, "kreate_sem(): failure at create_sem(), error code 0x80000000"},
  };
  // The platform base's own semaphores: a construction that fails right after the base.
  auto base_sems = [] {
    FrameworkParams p = params_for(0, 319, 199, B_CMAP8);
    long s = 0;
    const char* m = NULL;
    const int64 before = kernel_control::call_count(kernel_control::Call::CreateSem);
    FrmWindowScreen* w = new FrmWindowScreen(p, s, m);
    const int64 used = kernel_control::call_count(kernel_control::Call::CreateSem) - before;
    quit_window(w);
    return used;
  };
  base_sems();  // the platform's first window
  for (auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
    const int64 base = base_sems();
    const kernel_control::ObjectCounts before = kernel_control::live_objects();
    if (row.fault == Fault::SEM)
      kernel_control::inject_fault(kernel_control::Call::CreateSem, base + row.nth, row.code);
    StderrCapture captured;
    build(row.params);
    kernel_control::clear_faults();
    EXPECT_STREQ(message, row.message);
    EXPECT_EQ(status, row.status);
    destroy();
    const std::string text = captured.Stop();
    if (row.stderr_line != NULL) {
      EXPECT_NE(text.find(row.stderr_line), std::string::npos) << text;
    }
    EXPECT_TRUE(same_objects(kernel_control::live_objects(), before));
  }
}

// Every non-throwing allocation of a construction, failed one at a time; the ring and
// the BScreen are told apart by what the object holds afterwards.
TEST_F(WindowScreenTest, EachAllocationFailureIsReportedAndDestructsSafely) {
  const FrameworkParams good = params_for(3, 319, 199, B_CMAP8);
  auto count_news = [&](long status_on_entry) {
    FrameworkParams p = good;
    long s = status_on_entry;
    const char* m = NULL;
    const int64 before = alloc_fault::count_this_thread();
    FrmWindowScreen* w = new FrmWindowScreen(p, s, m);
    const int64 used = alloc_fault::count_this_thread() - before;
    quit_window(w);
    return used;
  };
  count_news(0);
  // The base alone: buffer_count 0 ends construction right after it.
  FrameworkParams none = params_for(0, 319, 199, B_CMAP8);
  long s = 0;
  const char* m = NULL;
  int64 before = alloc_fault::count_this_thread();
  FrmWindowScreen* w = new FrmWindowScreen(none, s, m);
  const int64 base = alloc_fault::count_this_thread() - before;
  quit_window(w);
  const int64 allocations = count_news(0) - base;
  ASSERT_GE(allocations, 2);

  bool ring_failed = false, screen_failed = false;
  for (int64 k = 1; k <= allocations; k++) {
    SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
    const kernel_control::ObjectCounts objects_before = kernel_control::live_objects();
    alloc_fault::fail_nth(base + k, alloc_fault::Threads::ThisThread);
    build(good);
    alloc_fault::clear();
    if (std::string(message) == BAD_ALLOC) {
      EXPECT_EQ(status, -1);
      if (Probe::ring(*window) == NULL)
        ring_failed = true;
      else if (Probe::screen(*window) == NULL)
        screen_failed = true;
    } else if (status != 0) {
      EXPECT_STRNE(message, "untouched");
    }
    destroy();
    EXPECT_TRUE(same_objects(kernel_control::live_objects(), objects_before));
  }
  EXPECT_TRUE(ring_failed) << "no allocation failure reached the ring";
  EXPECT_TRUE(screen_failed) << "no allocation failure reached the BScreen";
}

// The platform base reports into the caller's status itself, so a status that is not 0
// on entry is overwritten by the base's own outcome; the framework's checks then go on
// as usual.
TEST_F(WindowScreenTest, AStatusNotZeroOnEntryIsReplacedByThePlatformBasesOwn) {
  struct {
    int line;
    const char* what;
    FrameworkParams params;
    long status;
    const char* message;
  } rows[] = {
      {__LINE__, "a valid frame", params_for(2, 319, 199, B_CMAP8), 0, "untouched"},
      {__LINE__, "a space the base refuses", params_for(2, 319, 199, B_RGB24), B_BAD_VALUE,
       "failure constructing a BWindowScreen."},
      {__LINE__, "no ring buffer", params_for(0, 319, 199, B_CMAP8), -1,
       "no ring buffers requested at framework construction."},
  };
  display_control::current_mode();  // the display server's thread, there for good
  for (auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
    const kernel_control::ObjectCounts before = kernel_control::live_objects();
    build_entering(row.params, -5);
    EXPECT_EQ(status, row.status);
    EXPECT_STREQ(message, row.message);
    if (status == 0) {
      // A whole ring: every slot is handed out, shown, and handed out again.
      start_client();
      window->Show();
      for (uint32 i = 0; i < row.params.buffer_count; i++) {
        SCOPED_TRACE(testing::Message() << "slot " << i);
        client->open_next();
        client->draw_and_close(nullptr);
        ASSERT_TRUE(flipped(i));
      }
    }
    destroy();
    EXPECT_TRUE(same_objects(kernel_control::live_objects(), before));
  }
}

TEST_F(WindowScreenTest, TitleAndAFirstFrameOpenThatWaitsForTheConnection) {
  build(params_for(2, 319, 199, B_CMAP8));
  ASSERT_EQ(status, 0) << message;
  EXPECT_STREQ(window->Title(), "BWindowScreen Framework");
  start_client();
  ASSERT_TRUE(client->waits_in_frame_open());
  EXPECT_EQ(sem_count(slot_lock(0)), -1);
  window->Show();
  const Framework::Buffer opened = client->open_next();
  EXPECT_NE(opened.bits, nullptr);
}

// ---- Layout in video memory ----

TEST_F(WindowScreenTest, SlotsLieOnTheirPagesWithTheFrameCentredAndFlipsMoveTheDisplay) {
  struct {
    int line;
    FrameworkParams params;
    int32 mode_width, mode_height, bytes_per_row;
    int64 first_slot;  // bytes from the frame buffer's start
  } rows[] = {
      // 320 x 200 in 8 bits: 640 x 480, offsets 160 and 140.
      {__LINE__, params_for(3, 319, 199, B_CMAP8), 640, 480, 640, 89760},
      // The same in 32 bits: 160 pixels of 4 bytes into the row.
      {__LINE__, params_for(3, 319, 199, B_RGB32), 640, 480, 2560, 2560 * 140 + 640},
      // 639 wide: no column to the left; 321 wide: 159 columns, the odd one on the right.
      {__LINE__, params_for(2, 638, 479, B_CMAP8), 640, 480, 640, 0},
      {__LINE__, params_for(2, 320, 200, B_RGB16), 640, 480, 1280, 1280 * 139 + 159 * 2},
      {__LINE__, params_for(1, 799, 599, B_RGB32), 800, 600, 3200, 0},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    build(row.params);
    ASSERT_EQ(status, 0) << message;
    start_client();
    window->Show();
    Framework::Buffer opened = client->open_next();

    const graphics_card_info* card = window->CardInfo();
    EXPECT_EQ(card->width, row.mode_width);
    EXPECT_EQ(card->height, int32(row.mode_height * row.params.buffer_count));
    EXPECT_EQ(card->bytes_per_row, row.bytes_per_row);
    uint8* const frame_buffer = display_control::video_memory();
    const int64 page = int64(row.bytes_per_row) * row.mode_height;

    for (uint32 i = 0; i < row.params.buffer_count; i++) {
      SCOPED_TRACE(testing::Message() << "slot " << i);
      if (i > 0) opened = client->open_next();
      EXPECT_EQ(static_cast<uint8*>(opened.bits) - frame_buffer, page * i + row.first_slot);
      EXPECT_EQ(opened.width, int32(row.params.corner.x) + 1);
      EXPECT_EQ(opened.height, int32(row.params.corner.y) + 1);
      EXPECT_EQ(opened.space, row.params.space);
      EXPECT_EQ(opened.bytes_per_row, row.bytes_per_row);
      client->draw_and_close(nullptr);
      ASSERT_TRUE(flipped(i, row.mode_height));
      EXPECT_EQ(display_control::display_area_x(), 0);
    }
    // Every flip waited for the retrace: the software schedule never started.
    EXPECT_EQ(next_retrace(), 0);
    destroy();
  }
}

// ---- Connection failures ----

TEST_F(WindowScreenTest, AConnectionThatCannotSetUpTheScreenFailsAndAsksToQuitOnce) {
  struct {
    int line;
    const char* what;
    FrameworkParams params;
    bool frame_buffer_control;
  } rows[] = {
      // 30 pages of 640 x 480 x 4 bytes do not fit in 32 MiB of video memory.
      {__LINE__, "pages beyond video memory", params_for(30, 319, 199, B_RGB32), true},
      // 70 pages of 480 rows: more rows than the card can describe.
      {__LINE__, "rows beyond the card", params_for(70, 319, 199, B_CMAP8), true},
      {__LINE__, "no frame buffer control", params_for(2, 319, 199, B_CMAP8), false},
  };
  int32 quit_requests = 0;
  for (auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line << " (" << row.what << ")");
    display_control::set_frame_buffer_control(row.frame_buffer_control);
    build(row.params);
    ASSERT_EQ(status, 0) << message;
    start_client();
    ASSERT_TRUE(client->waits_in_frame_open());
    window->Show();
    ASSERT_TRUE(wait_until([&] { return running.app()->quit_requests.load() > quit_requests; }));
    quit_requests++;
    ASSERT_TRUE(running.Drain());
    EXPECT_EQ(running.app()->quit_requests.load(), quit_requests) << "one request per failure";
    EXPECT_EQ(status, -1);
    EXPECT_STREQ(message, CONNECTION_FAILURE);
    // No slot was released: the client stays in its first frame_open until destruction.
    EXPECT_EQ(sem_count(slot_lock(0)), -1);
    EXPECT_EQ(client->client().opened(), 0);
    // Only the destruction ends it, with the error of the deleted semaphore. (Lifting
    // the client's own gates first does not free a client waiting for a slot.)
    client->client().Unblock();
    quit_window(window);
    window = NULL;
    EXPECT_TRUE(client->client().WaitEnded());
    EXPECT_EQ(client->client().end_result(), B_BAD_SEM_ID);
    EXPECT_EQ(client->client().opened(), 0);
    destroy();
    display_control::set_frame_buffer_control(true);
  }
}

// After a good connection, a reconnection that fails leaves the ring as it was: the
// addresses of the last good connection, the free slots free, and `connected` true, so
// a free slot is still handed out. The slot whose page was on the screen when the
// screen went is owed, as after any disconnection.
TEST_F(WindowScreenTest, AFailedReconnectionKeepsTheSlotsAndStillHandsOutAFreeOne) {
  ASSERT_TRUE(build_with_client(params_for(2, 319, 199, B_CMAP8)));
  window->Show();
  const Framework::Buffer first = client->open_next();
  client->draw_and_close(nullptr);
  ASSERT_TRUE(flipped(0));
  const std::vector<void*> addresses = slot_addresses();
  ASSERT_EQ(addresses.size(), 2u);
  ASSERT_EQ(addresses[0], first.bits);
  ASSERT_EQ(static_cast<uint8*>(addresses[1]) - static_cast<uint8*>(first.bits), 640 * 480);

  ASSERT_NO_FATAL_FAILURE(fail_a_reconnection());
  ASSERT_TRUE(wait_until([&] { return quit_requests() >= 1; }));
  ASSERT_TRUE(running.Drain());
  EXPECT_EQ(quit_requests(), 1) << "one request per failure";
  EXPECT_EQ(status, -1);
  EXPECT_STREQ(message, CONNECTION_FAILURE);
  EXPECT_EQ(slot_addresses(), addresses) << "the failed connection moved the slots";
  EXPECT_EQ(sem_count(slot_lock(0)), 0) << "the page shown when the screen went";
  EXPECT_EQ(sem_count(slot_lock(1)), 1);

  // The next slot, at its old address; its flip gives it back without moving anything.
  const Framework::Buffer next = client->open_next();
  EXPECT_EQ(next.bits, addresses[1]);
  EXPECT_EQ(next.bytes_per_row, 640);
  client->draw_and_close(nullptr);
  EXPECT_TRUE(released(1));
}

// A slot owed when a reconnection fails stays owed: the failure releases nothing, and
// the client waits on until a connection succeeds.
TEST_F(WindowScreenTest, AFailedReconnectionLeavesAnOwedSlotOwedUntilAGoodOne) {
  ASSERT_TRUE(build_with_client(params_for(2, 319, 199, B_CMAP8)));
  window->Show();
  client->open_next();
  client->draw_and_close(nullptr);
  ASSERT_TRUE(flipped(0));
  const std::vector<void*> addresses = slot_addresses();

  // Disconnected: the client takes slot 1, finds the screen gone, owes it and waits.
  ASSERT_EQ(display_control::switch_workspace(1), B_OK);
  ASSERT_TRUE(client->waits_in_frame_open());
  ASSERT_TRUE(wait_until([&] { return sem_count(slot_lock(1)) == -1; }));

  display_control::set_frame_buffer_control(false);
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  // Asserted: a client given the slot would hold the frame, and the next switch would
  // wait for it for ever.
  ASSERT_EQ(sem_count(slot_lock(1)), -1) << "the failed connection gave an owed slot back";
  ASSERT_TRUE(stays_false([&] { return client->client().opened() > 1; }));
  ASSERT_TRUE(wait_until([&] { return quit_requests() >= 1; }));
  EXPECT_EQ(status, -1);
  EXPECT_STREQ(message, CONNECTION_FAILURE);

  // A good connection at last gives the owed slot, on its page.
  ASSERT_EQ(display_control::switch_workspace(1), B_OK);
  display_control::set_frame_buffer_control(true);
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  const Framework::Buffer owed = client->open_next();
  EXPECT_EQ(owed.bits, addresses[1]);
  client->draw_and_close(nullptr);
  ASSERT_TRUE(flipped(1));
}

// ---- Disconnection ----

TEST_F(WindowScreenTest, DisconnectionWaitsForTheFrameBeingDrawnAndTheReconnectionClears) {
  build(params_for(3, 319, 199, B_CMAP8));
  ASSERT_EQ(status, 0) << message;
  start_client();
  window->Show();
  const Framework::Buffer first = client->open_next();
  uint8* const frame_buffer = display_control::video_memory();
  const size_t frame_buffer_size = 640 * 480 * 3;
  // Flips wait for the retrace on the virtual clock, until the test moves it: the flip
  // of frame 0 keeps the flipping thread, and frame 1's flip waits behind it.
  display_control::use_virtual_clock(true);
  client->draw_and_close(pattern_drawing(0, 1));
  ASSERT_TRUE(wait_until([] { return display_control::clock_sleepers() == 1; }));
  client->open_next();

  // The client is drawing: switching away must wait for its frame_close.
  ThreadJoiner threads;
  std::atomic<bool> switched{false};
  threads.spawn("switch_away", [&] {
    display_control::switch_workspace(1);
    switched.store(true);
    return 0;
  });
  EXPECT_TRUE(stays_false([&] { return switched.load(); }))
      << "the screen was taken back while the client was drawing";
  client->draw_and_close(pattern_drawing(1, 1));
  ASSERT_TRUE(wait_until([&] { return switched.load(); }));

  // Both flips, the retrace come, find the screen gone: their slots are owed, not given
  // back, and so is the slot whose page was on the screen when it went.
  display_control::advance_retraces(1);
  display_control::use_virtual_clock(false);
  ASSERT_TRUE(client->waits_in_frame_open());
  EXPECT_EQ(sem_count(slot_lock(0)), 0);
  EXPECT_EQ(sem_count(slot_lock(1)), 0);
  EXPECT_EQ(sem_count(slot_lock(2)), -1);

  // Back on the screen's workspace: cleared, and the owed slots given back but for the
  // one whose page is shown, which the next flip replaces.
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  const Framework::Buffer third = client->open_next();
  EXPECT_EQ(static_cast<uint8*>(third.bits) - static_cast<uint8*>(first.bits), 2 * 640 * 480);
  EXPECT_EQ(display_control::display_area_y(), 480);
  EXPECT_EQ(sem_count(slot_lock(0)), 1);
  EXPECT_EQ(sem_count(slot_lock(1)), 0);
  size_t dirty = 0;
  for (size_t i = 0; i < frame_buffer_size; i++) dirty += frame_buffer[i] != 0;
  EXPECT_EQ(dirty, 0u) << "the frame buffer was not cleared at the reconnection";
  client->draw_and_close(nullptr);
  ASSERT_TRUE(flipped(2));
}

// Every good connection clears the whole frame buffer, every page and every byte of its
// rows (beyond 8 bits a row holds more bytes than the mode has pixels): what the desktop
// or frames not shown left in video memory never shows in a page's margins. It gives
// back only the slots it owes: one free at the connection stays free once, and the one
// whose page it shows is held back for the next flip to replace.
TEST_F(WindowScreenTest, EveryGoodConnectionClearsTheWholeFrameBufferAndReleasesOnlyOwedSlots) {
  struct {
    int line;
    color_space space;
    int32 bytes_per_pixel;
  } rows[] = {
      {__LINE__, B_CMAP8, 1},
      {__LINE__, B_RGB16, 2},
      {__LINE__, B_RGB32, 4},
  };
  constexpr uint32 PAGES = 3;
  for (auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row at line " << row.line);
    const size_t size = size_t(640) * row.bytes_per_pixel * 480 * PAGES;
    uint8* const memory = display_control::video_memory();
    const auto scribble = [&] { memset(memory, 0xA5, size); };
    const auto dirty_bytes = [&] {
      size_t dirty = 0;
      for (size_t i = 0; i < size; i++) dirty += memory[i] != 0;
      return dirty;
    };

    scribble();  // what the desktop left
    ASSERT_TRUE(build_with_client(params_for(PAGES, 319, 199, row.space)));
    window->Show();
    client->open_next();
    ASSERT_EQ(window->CardInfo()->bytes_per_row, 640 * row.bytes_per_pixel);
    EXPECT_EQ(dirty_bytes(), 0u) << "the first connection left bytes uncleared";
    client->draw_and_close(pattern_drawing(1, row.bytes_per_pixel));
    ASSERT_TRUE(flipped(0));

    // Away and back, owing only the page that was shown: the shown frame and what was
    // left meanwhile go.
    ASSERT_EQ(display_control::switch_workspace(1), B_OK);
    scribble();
    ASSERT_EQ(display_control::switch_workspace(0), B_OK);
    EXPECT_EQ(dirty_bytes(), 0u) << "the reconnection left bytes uncleared";
    EXPECT_EQ(display_control::display_area_y(), 0);
    for (uint32 i = 0; i < PAGES; i++)
      EXPECT_EQ(sem_count(slot_lock(i)), i == 0 ? 0 : 1) << "slot " << i << " after the reconnection";
    destroy();
  }
}

// ---- Flips ----

// A flip goes ahead while the client draws the next slot, holding the window's
// `locker`: it does not wait for the frame in progress, and gives back the page it
// replaced.
TEST_F(WindowScreenTest, AFlipGoesAheadWhileTheClientDrawsTheNextSlot) {
  ASSERT_TRUE(build_with_client(params_for(3, 319, 199, B_CMAP8)));
  window->Show();
  client->open_next();
  client->draw_and_close(nullptr);
  ASSERT_TRUE(flipped(0));

  // Slot 1 closed, its flip waiting for the retrace, the client draws into slot 2.
  client->open_next();
  client->draw_and_close(nullptr);
  const Framework::Buffer third = client->open_next();
  EXPECT_EQ(third.bits, Probe::slot(*window, 2).data);
  EXPECT_TRUE(flipped(1)) << "the flip waited for the frame being drawn";
  EXPECT_EQ(sem_count(slot_lock(2)), 0) << "slot 2 is no longer the client's";

  client->draw_and_close(nullptr);
  ASSERT_TRUE(flipped(2));
}

// Flips are the framework's own: no message to the window, not even 'FLIP', shows or
// releases a slot.
TEST_F(WindowScreenTest, AMessageToTheWindowNeitherShowsNorReleasesASlot) {
  ASSERT_TRUE(build_with_client(params_for(2, 319, 199, B_CMAP8)));
  framework_fixture::WindowDrain window_queue(window);
  window->Show();
  client->open_next();
  ASSERT_TRUE(window_queue.Drain());
  ASSERT_EQ(display_control::display_area_y(), 480);  // the page held at the connection
  ASSERT_EQ(window->PostMessage('NFLP'), B_OK);
  ASSERT_EQ(window->PostMessage(FRAMEWORK_FLIP), B_OK);
  ASSERT_TRUE(window_queue.Drain());
  EXPECT_EQ(sem_count(slot_lock(0)), 0) << "the slot the client holds was released";
  EXPECT_EQ(sem_count(slot_lock(1)), 0) << "the page on the screen was released";
  EXPECT_EQ(display_control::display_area_y(), 480);
  EXPECT_EQ(Probe::display_index(*window), 0);
}

TEST_F(WindowScreenTest, WithoutRetraceFlipsKeepTheSoftwareSchedule) {
  display_control::set_retrace_enabled(false);
  ASSERT_TRUE(build_with_client(params_for(1, 319, 199, B_CMAP8)));
  window->Show();
  client->open_next();

  // The first paced flip does not sleep: the schedule restarts 18000 after it.
  const bigtime_t before_first = system_time();
  client->draw_and_close(nullptr);
  client->open_next();  // slot 0 was shown and given back
  const bigtime_t after_first = system_time();
  const bigtime_t first_schedule = next_retrace();
  EXPECT_GE(first_schedule, before_first + 18000);
  EXPECT_LE(first_schedule, after_first + 18000);

  // Flips that come faster follow the schedule: each at least 18000 after the one
  // before, the schedule advancing by at least 18000 per flip.
  constexpr int FLIPS = 8;
  for (int i = 0; i < FLIPS; i++) {
    client->draw_and_close(nullptr);
    client->open_next();
  }
  const bigtime_t elapsed = system_time() - after_first;
  EXPECT_GE(next_retrace(), first_schedule + FLIPS * 18000);
  EXPECT_GE(elapsed, (FLIPS - 1) * 18000);
  EXPECT_LT(elapsed, 20000000) << "pacing far slower than its schedule";
}

// The retrace is tried at every flip: once it can be awaited again, flips wait for it
// and leave the software schedule where the last paced flip put it.
TEST_F(WindowScreenTest, AfterSoftwarePacingFlipsWaitForTheRetraceAgain) {
  display_control::set_retrace_enabled(false);
  ASSERT_TRUE(build_with_client(params_for(2, 319, 199, B_CMAP8)));
  window->Show();
  for (uint32 i = 0; i < 2; i++) {
    client->open_next();
    client->draw_and_close(nullptr);
    ASSERT_TRUE(flipped(i));
  }
  const bigtime_t paced = next_retrace();
  ASSERT_GT(paced, 0) << "the flips were not paced";

  display_control::set_retrace_enabled(true);
  for (uint32 i = 0; i < 2; i++) {
    SCOPED_TRACE(testing::Message() << "slot " << i);
    client->open_next();
    client->draw_and_close(nullptr);
    ASSERT_TRUE(flipped(i));
  }
  EXPECT_EQ(next_retrace(), paced) << "a flip was paced although the retrace could be awaited";
}

TEST_F(WindowScreenTest, WithoutFrameBufferControlFlipsReleaseWithoutMovingTheDisplay) {
  ASSERT_TRUE(build_with_client(params_for(2, 319, 199, B_CMAP8)));
  window->Show();
  client->open_next();
  client->draw_and_close(nullptr);
  ASSERT_TRUE(flipped(0));
  client->open_next();
  ASSERT_EQ(display_control::display_area_y(), 0);

  // Without retrace either: a flip that tried the retrace would pace itself instead.
  display_control::set_retrace_enabled(false);
  display_control::set_frame_buffer_control(false);
  client->draw_and_close(nullptr);  // slot 1: would move the display to row 480
  ASSERT_TRUE(released(1));
  EXPECT_EQ(display_control::display_area_y(), 0);
  EXPECT_EQ(next_retrace(), 0);  // neither a retrace wait nor pacing
}

// The platform connects and disconnects on its thread while the window's thread flips:
// neither may miss the other's change of state, or a slot is lost for good (with one
// slot, the client would wait for ever).
TEST_F(WindowScreenTest, ConnectionChangesDuringFlipsLoseNoSlot) {
  display_control::set_retrace_enabled(false);  // flips as fast as pacing lets them
  ASSERT_TRUE(build_with_client(params_for(1, 319, 199, B_CMAP8)));
  window->Show();
  client->open_next();
  client->client().Unblock();  // frames now follow each other freely
  for (int round = 0; round < 25; round++) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int64 closed = client->client().closed();
    ASSERT_TRUE(client->client().WaitClosed(closed + 1)) << "the client stopped";
    ASSERT_EQ(display_control::switch_workspace(1), B_OK);
    ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  }
  const int64 closed = client->client().closed();
  EXPECT_TRUE(client->client().WaitClosed(closed + 3)) << "a slot was lost";
}

// ---- Teardown ----

TEST_F(WindowScreenTest, ClosingAsksTheApplicationToQuitOnceAndEndsTheClient) {
  const display_control::Mode desktop = display_control::current_mode();
  ASSERT_TRUE(build_with_client(params_for(2, 319, 199, B_CMAP8)));
  window->Show();
  client->open_next();
  ASSERT_EQ(display_control::current_mode().width, 640);
  client->client().Unblock();  // the client now draws freely
  ASSERT_EQ(display_control::click_close_box(window), B_OK);
  EXPECT_TRUE(client->client().WaitEnded());
  EXPECT_EQ(client->client().end_result(), B_BAD_SEM_ID);
  window = NULL;  // quit and deleted on its own thread
  ASSERT_TRUE(running.Drain());
  EXPECT_EQ(running.app()->quit_requests.load(), 1);
  EXPECT_EQ(status, 0);
  // The screen had been given back when the application was asked to quit.
  EXPECT_EQ(running.app()->shown_windows_at_first_request.load(), 0)
      << "the window was still on screen when the application was asked to quit";
  EXPECT_EQ(running.app()->mode_width_at_first_request.load(), desktop.width);
  EXPECT_EQ(running.app()->mode_height_at_first_request.load(), desktop.height);
}

// Closed while the client draws: the hiding gives the screen back, which waits for the
// frame (the disconnection takes `locker`), and only after it may the application be
// asked to quit.
TEST_F(WindowScreenTest, ClosingGivesTheScreenBackBeforeAskingTheApplicationToQuit) {
  ASSERT_TRUE(build_with_client(params_for(2, 319, 199, B_CMAP8)));
  window->Show();
  client->open_next();
  ASSERT_EQ(display_control::click_close_box(window), B_OK);
  window = NULL;  // it quits on its own thread once the client lets it
  // Off the screen's list: the hiding has begun and waits for the client's frame.
  ASSERT_TRUE(wait_until([] { return display_control::windows_front_to_back().empty(); }));
  ASSERT_TRUE(running.Drain());
  EXPECT_EQ(running.app()->quit_requests.load(), 0)
      << "the application was asked to quit before the screen was given back";

  client->draw_and_close(nullptr);
  client->client().Unblock();
  EXPECT_TRUE(client->client().WaitEnded());
  EXPECT_EQ(client->client().end_result(), B_BAD_SEM_ID);
  ASSERT_TRUE(wait_until([&] { return running.app()->quit_requests.load() >= 1; }));
  ASSERT_TRUE(running.Drain());
  EXPECT_EQ(running.app()->quit_requests.load(), 1);
}

TEST_F(WindowScreenTest, DestructionWakesAClientThatNeverGotAFrame) {
  ASSERT_TRUE(build_with_client(params_for(2, 319, 199, B_RGB32)));
  ASSERT_TRUE(client->waits_in_frame_open());
  quit_window(window);
  window = NULL;
  EXPECT_TRUE(client->client().ended());
  EXPECT_EQ(client->client().end_result(), B_BAD_SEM_ID);
}

}  // namespace
