// Randomized stress of every framework, seeded and bounded in time.
//
// A client draws numbered frames while the test drives a random sequence of the user's
// actions and of system changes: activate, deactivate, minimize, restore, overlapping
// windows moved across and raised, the framework window moved, desktop mode changes
// (direct access stops and starts again), workspace switches away and back. Each round
// ends with a click on the close box at a random moment; the last round lets the
// application quit.
//
// Checked, not just survived:
//  - no deadlock: every step must finish within a deadline, or a watchdog ends the
//    process naming the seed and the step;
//  - ring order: the k-th frame the client gets is slot k modulo the ring size;
//  - at checkpoints (output made possible, the client stepped one frame, the presenter
//    drained): every slot is free exactly once (a slot released twice would count 2),
//    and the screen shows the last frame handed over: for the direct frameworks at a
//    visible pixel, for the bitmap framework in its view, for the window screen on the
//    displayed page, which must be that frame's page;
//  - between checkpoints, the direct frameworks' screen pixel only ever moves forward
//    (never an older frame after a newer one, never a frame not yet handed over), and the
//    window screen's displayed page holds a frame of that page, already handed over;
//  - pending rule: frames handed over while output is impossible come back once it is
//    possible again: the client always gets its next frame within a deadline;
//  - no access outside the slot pool or the screen's memory: every area sits between
//    guard pages (and so does the screen's memory);
//  - the close ends the window's thread (the destructor returned), ends the client with
//    an error from frame_open(), sends the application one quit request, and at the end
//    the application quits.
//
// FRAMEKIT_STRESS_SEEDS="1 2 3" picks the seeds and FRAMEKIT_STRESS_ROUNDS the windows
// per seed (4). The platform has one application per process, so each seed runs in a
// process of its own, as ctest runs them; a longer run by hand:
//   for s in $(seq 1 500); do FRAMEKIT_STRESS_SEEDS=$s FRAMEKIT_DISPLAY=headless
//     tests/stress/framework_stress_test --gtest_filter="*/direct_seed$s" || echo $s; done
// (one line; any framework name in place of direct: null, bitmap, direct_lc, screen).
#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Application.h>
#include <DisplayControl.h>
#include <KernelControl.h>
#include <Locker.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "FlipView.h"
#include "FrmBmpWindow.h"
#include "FrmDirectWindow.h"
#include "FrmDirectWindowLC.h"
#include "FrmNullWindow.h"
#include "FrmWindowScreen.h"
#include "kernel/private/Seam.h"
#include "test_support.h"

using test_support::wait_until;

// Read access to the frameworks' members (the classes name these as friends).
struct FrameworkProbe {
  static sem_id drawing_lock(const FrmNullWindow& w) { return w.drawing_lock; }
  static FlipView* flip_view(const FrmBmpWindow& w) { return w.flip_view; }
  static RingEntry* ring(const FlipView& v) { return v.ring; }
};

template <class Window>
struct FrameworkTestProbe {
  static RingEntry* ring(Window& w) { return w.ring; }
  static BLocker& locker(Window& w) { return w.locker; }
  static bool connected(Window& w) { return w.connected; }
  static clipping_rect window_bounds(Window& w) { return w.window_bounds; }
  static uint32 bits_per_pixel(Window& w) { return w.bits_per_pixel; }
};

template <>
struct FrameworkTestProbe<FrmWindowScreen> {
  static RingEntry* ring(FrmWindowScreen& w) { return w.ring; }
  static BLocker& locker(FrmWindowScreen& w) { return w.locker; }
  static bool connected(FrmWindowScreen& w) { return w.connected; }
  static int32 mode_height(FrmWindowScreen& w) { return w.mode_height; }
};

namespace {

// ---- Guard pages around every area. ----

std::mutex guarded_lock;
std::map<uintptr_t, size_t>& guarded_mappings() {
  static auto* mappings = new std::map<uintptr_t, size_t>;
  return *mappings;
}

void* guarded_mmap(void* hint, size_t length, int protection, int flags, int fd, off_t offset) {
  const auto& host = fk::kernel::host_calls();
  if (hint != NULL || fd != -1 || (flags & MAP_FIXED) != 0)
    return host.mmap(hint, length, protection, flags, fd, offset);
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* reserved = host.mmap(NULL, length + 2 * page, PROT_NONE, flags, -1, 0);
  if (reserved == MAP_FAILED) return MAP_FAILED;
  uint8* inner = static_cast<uint8*>(reserved) + page;
  if (mprotect(inner, length, protection) != 0) {
    host.munmap(reserved, length + 2 * page);
    return MAP_FAILED;
  }
  std::lock_guard guard(guarded_lock);
  guarded_mappings()[reinterpret_cast<uintptr_t>(inner)] = length;
  return inner;
}

int guarded_munmap(void* address, size_t length) {
  const auto& host = fk::kernel::host_calls();
  {
    std::lock_guard guard(guarded_lock);
    auto found = guarded_mappings().find(reinterpret_cast<uintptr_t>(address));
    if (found != guarded_mappings().end()) {
      guarded_mappings().erase(found);
      const size_t page = size_t(sysconf(_SC_PAGESIZE));
      return host.munmap(static_cast<uint8*>(address) - page, length + 2 * page);
    }
  }
  return host.munmap(address, length);
}

// Installed before the first area exists and never taken away: areas made meanwhile
// are unmapped through it too.
void guard_every_area() {
  fk::kernel::SystemCalls& calls = fk::kernel::system_calls();
  calls.mmap = guarded_mmap;
  calls.munmap = guarded_munmap;
}

// ---- The frame numbers the client draws. ----

// A 32-bit pixel carries the frame number in its red and green bytes and a tag in blue,
// so a pixel of a frame is told apart from what the server or other windows paint. The
// tag changes with each round (0xA0 to 0xAF, no colour of the desktop or the covers): a
// window moved where an earlier round's window was shows that window's frames until its
// own first copy there, and they are not its own.
std::atomic<uint8> gTag{0xA5};
void tag_frames_of_round(int32 round) { gTag.store(uint8(0xA5 ^ (round & 0x0F))); }
uint32 frame_pixel(uint32 frame) {
  return 0xFF000000u | ((frame & 0xFFFFu) << 8) | gTag.load(std::memory_order_relaxed);
}
// The frame number a 32-bit pixel holds, or kNotAFrame.
constexpr int64 kNotAFrame = -3;
int64 frame_of_pixel(uint32 pixel) {
  if ((pixel & 0xFF) != gTag.load(std::memory_order_relaxed)) return kNotAFrame;
  return (pixel >> 8) & 0xFFFF;
}

// ---- The watchdog. ----

// Ends the process when a step does not finish in time: a deadlock fails the test with
// the seed and the step instead of hanging CI.
class Watchdog {
public:
  Watchdog(uint32 seed, double seconds) : fSeed(seed), fTimeout(bigtime_t(seconds * 1e6)) {
    fFed = create_sem(0, "stress_watchdog");
    fThread = spawn_thread(Run, "stress_watchdog", B_NORMAL_PRIORITY, this);
    resume_thread(fThread);
  }
  ~Watchdog() {
    delete_sem(fFed);
    status_t ignored;
    wait_for_thread(fThread, &ignored);
  }
  // A step begins; `what` is printed if it never ends.
  void Step(const std::string& what) {
    {
      std::lock_guard guard(fLock);
      fStep = what;
      fSteps++;
    }
    release_sem(fFed);
  }

private:
  static int32 Run(void* data) {
    Watchdog* dog = static_cast<Watchdog*>(data);
    for (;;) {
      const status_t fed = acquire_sem_etc(dog->fFed, 1, B_RELATIVE_TIMEOUT, dog->fTimeout);
      if (fed == B_OK) continue;
      if (fed != B_TIMED_OUT) return 0;  // deleted: the test is over
      std::lock_guard guard(dog->fLock);
      std::fprintf(stderr,
                   "framework stress, seed %u: step %lld (%s) did not finish within %lld s: "
                   "deadlock. Rerun with FRAMEKIT_STRESS_SEEDS=%u\n",
                   dog->fSeed, static_cast<long long>(dog->fSteps), dog->fStep.c_str(),
                   static_cast<long long>(dog->fTimeout / 1000000), dog->fSeed);
      std::fflush(stderr);
      std::abort();
    }
  }

  uint32 fSeed;
  bigtime_t fTimeout;
  sem_id fFed;
  thread_id fThread;
  std::mutex fLock;
  std::string fStep;
  int64 fSteps = 0;
};

// ---- The application. ----

class StressApplication : public BApplication {
public:
  StressApplication() : BApplication("application/x-vnd.framekit-stress") {}
  bool QuitRequested() override {
    quit_requests.fetch_add(1);
    return allow_quit.load();
  }
  std::atomic<int32> quit_requests{0};
  std::atomic<bool> allow_quit{false};
};

// ---- The client drawing thread. ----

class StressClient {
public:
  using SlotOf = std::function<int32(const Framework::Buffer&)>;

  StressClient(Framework* framework, int32 ring_count, int32 width, int32 height, SlotOf slot_of)
      : fFramework(framework), fRingCount(ring_count), fWidth(width), fHeight(height),
        fSlotOf(std::move(slot_of)) {
    fResume = create_sem(0, "stress_resume");
    fThread = spawn_thread(Entry, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, this);
    resume_thread(fThread);
  }
  ~StressClient() {
    fPause.store(false);
    delete_sem(fResume);
  }

  // Asks the client to stop before its next frame_open().
  void RequestPause() { fPause.store(true); }
  bool WaitPaused(double seconds = 10) {
    return wait_until([&] { return fPaused.load(); }, seconds);
  }
  // While paused: one more frame, then paused again.
  void StepOne() {
    fPaused.store(false);
    release_sem(fResume);
  }
  void Resume() {
    fPause.store(false);
    if (fPaused.load()) {
      fPaused.store(false);
      release_sem(fResume);
    }
  }
  bool WaitEnded(double seconds = 10) { return wait_until([&] { return fEnded.load(); }, seconds); }

  int64 opened() const { return fOpened.load(); }
  int64 closed() const { return fClosed.load(); }
  // The last frame given to frame_close() (counted before the call).
  int64 handed_over() const { return fHandedOver.load(); }
  bool ended() const { return fEnded.load(); }
  status_t end_result() const { return fEndResult.load(); }
  std::string violation() const {
    std::lock_guard guard(fViolationLock);
    return fViolation;
  }

private:
  static int32 Entry(void* data) {
    static_cast<StressClient*>(data)->Loop();
    return 0;
  }

  void Violate(const std::string& what) {
    std::lock_guard guard(fViolationLock);
    if (fViolation.empty()) fViolation = what;
  }

  void Loop() {
    for (;;) {
      if (fPause.load()) {
        fPaused.store(true);
        if (acquire_sem(fResume) != B_OK) fPause.store(false);
      }
      Framework::Buffer buffer;
      const status_t result = fFramework->frame_open(buffer);
      if (result != B_OK) {
        fEndResult.store(result);
        break;
      }
      const int64 frame = fOpened.fetch_add(1) + 1;
      if (buffer.width != fWidth || buffer.height != fHeight)
        Violate("frame " + std::to_string(frame) + " has the wrong size");
      if (fSlotOf) {
        const int32 slot = fSlotOf(buffer);
        if (slot != int32((frame - 1) % fRingCount))
          Violate("frame " + std::to_string(frame) + " got slot " + std::to_string(slot) +
                  " instead of " + std::to_string((frame - 1) % fRingCount));
      }
      Draw(buffer, uint32(frame));
      fHandedOver.store(frame);
      fFramework->frame_close();
      fClosed.fetch_add(1);
    }
    fEnded.store(true);
  }

  void Draw(const Framework::Buffer& buffer, uint32 frame) {
    size_t chunk = 0, alignment = 0, per_chunk = 0;
    if (get_pixel_size_for(buffer.space, &chunk, &alignment, &per_chunk) != B_OK || per_chunk != 1) {
      Violate("frame " + std::to_string(frame) + " in a colour space of no whole bytes");
      return;
    }
    if (size_t(buffer.bytes_per_row) < chunk * size_t(buffer.width)) {
      Violate("frame " + std::to_string(frame) + ": rows shorter than their pixels");
      return;
    }
    const uint32 value = chunk == 4 ? frame_pixel(frame) : frame;
    for (int32 y = 0; y < buffer.height; y++) {
      uint8* row = static_cast<uint8*>(buffer.bits) + size_t(y) * size_t(buffer.bytes_per_row);
      for (int32 x = 0; x < buffer.width; x++) std::memcpy(row + size_t(x) * chunk, &value, chunk);
    }
  }

  Framework* fFramework;
  int32 fRingCount;
  int32 fWidth;
  int32 fHeight;
  SlotOf fSlotOf;
  sem_id fResume;
  thread_id fThread;
  std::atomic<bool> fPause{false};
  std::atomic<bool> fPaused{false};
  std::atomic<int64> fOpened{0};
  std::atomic<int64> fClosed{0};
  std::atomic<int64> fHandedOver{0};
  std::atomic<bool> fEnded{false};
  std::atomic<status_t> fEndResult{B_OK};
  mutable std::mutex fViolationLock;
  std::string fViolation;
};

// ---- What the test knows of each framework. ----

enum class Kind { Null, Bitmap, Direct, DirectLC, Screen };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bitmap: return "bitmap";
    case Kind::Direct: return "direct";
    case Kind::DirectLC: return "direct_lc";
    case Kind::Screen: return "screen";
  }
  return "?";
}

// A 32-bit pixel of the screen's memory.
uint32 screen_pixel(int32 x, int32 y) {
  const display_control::Mode mode = display_control::current_mode();
  uint32 pixel;
  std::memcpy(&pixel, display_control::video_memory() + size_t(y) * size_t(mode.bytes_per_row) +
                          size_t(x) * 4, 4);
  return pixel;
}

// A screen pixel of `window`'s visible region that lies inside `frame` (screen
// coordinates), or false.
bool visible_pixel(BWindow* window, const clipping_rect& frame, int32* x, int32* y) {
  for (const clipping_rect& r : display_control::visible_region(window)) {
    const int32 left = std::max(r.left, frame.left), top = std::max(r.top, frame.top);
    const int32 right = std::min(r.right, frame.right), bottom = std::min(r.bottom, frame.bottom);
    if (left <= right && top <= bottom) {
      *x = left + (right - left) / 2;
      *y = top + (bottom - top) / 2;
      return true;
    }
  }
  return false;
}

// One framework window of a round, behind one interface.
class Subject {
public:
  virtual ~Subject() = default;
  virtual BWindow* window() = 0;
  virtual Framework* framework() = 0;
  // The ring slot a buffer describes (on the client's thread, between frame_open() and
  // frame_close()), or -1 when the framework has no ring.
  virtual int32 SlotOf(const Framework::Buffer& buffer) = 0;
  // Slot semaphore counts (empty without a ring).
  virtual std::vector<int32> SlotCounts() = 0;
  // The counts once the presenter has drained: every slot free once.
  virtual std::vector<int32> DrainedCounts(int32 slots) { return std::vector<int32>(size_t(slots), 1); }
  // The frame number the screen shows for this window now; -1 when nothing can be told
  // (no visible pixel, not a 32-bit screen), -2 when the framework shows no frames,
  // kNotAFrame when the pixel holds no frame at all.
  virtual int64 ShownFrame() = 0;
  // What the test may print about the framework's state when a check fails.
  virtual std::string State() { return ""; }
  // For the window screen: the displayed page must be the last frame's.
  virtual std::string CheckDisplayedPage(int64 /*last_frame*/) { return ""; }
  // For the window screen, at any moment: the displayed page holds a frame of that page
  // (frame f lives on page (f - 1) modulo the ring), one already handed over.
  virtual std::string CheckDisplayedPageHoldsItsFrame(const std::function<int64()>&) { return ""; }
};

std::vector<int32> counts_of(const RingEntry* ring, int32 count) {
  std::vector<int32> counts;
  for (int32 i = 0; i < count; i++) {
    int32 value = 0;
    counts.push_back(get_sem_count(ring[i].lock, &value) == B_OK ? value : -100);
  }
  return counts;
}

class NullSubject : public Subject {
public:
  explicit NullSubject(FrmNullWindow* w) : fWindow(w) {}
  BWindow* window() override { return fWindow; }
  Framework* framework() override { return fWindow; }
  int32 SlotOf(const Framework::Buffer&) override { return 0; }
  std::vector<int32> SlotCounts() override {
    // The gate holds at most one token.
    int32 count = 0;
    get_sem_count(FrameworkProbe::drawing_lock(*fWindow), &count);
    return {count};
  }
  int64 ShownFrame() override { return -2; }

private:
  FrmNullWindow* fWindow;
};

class BitmapSubject : public Subject {
public:
  BitmapSubject(FrmBmpWindow* w, int32 ring_count) : fWindow(w), fRingCount(ring_count) {}
  BWindow* window() override { return fWindow; }
  Framework* framework() override { return fWindow; }
  int32 SlotOf(const Framework::Buffer& buffer) override {
    const RingEntry* ring = FrameworkProbe::ring(*FrameworkProbe::flip_view(*fWindow));
    for (int32 i = 0; i < fRingCount; i++)
      if (static_cast<BBitmap*>(ring[i].data)->Bits() == buffer.bits) return i;
    return -1;
  }
  std::vector<int32> SlotCounts() override {
    return counts_of(FrameworkProbe::ring(*FrameworkProbe::flip_view(*fWindow)), fRingCount);
  }
  int64 ShownFrame() override {
    if (display_control::current_mode().bits_per_pixel != 32) return -1;
    // The view draws on the window's thread with the window locked.
    if (!fWindow->Lock()) return -1;
    const BRect frame = fWindow->Frame();
    const clipping_rect content = {int32(frame.left), int32(frame.top), int32(frame.right),
                                   int32(frame.bottom)};
    int32 x, y;
    int64 shown = -1;
    if (visible_pixel(fWindow, content, &x, &y)) shown = frame_of_pixel(screen_pixel(x, y));
    fWindow->Unlock();
    return shown;
  }

private:
  FrmBmpWindow* fWindow;
  int32 fRingCount;
};

template <class W>
class DirectSubject : public Subject {
public:
  DirectSubject(W* w, int32 ring_count) : fWindow(w), fRingCount(ring_count) {}
  BWindow* window() override { return fWindow; }
  Framework* framework() override { return fWindow; }
  int32 SlotOf(const Framework::Buffer& buffer) override {
    const RingEntry* ring = FrameworkTestProbe<W>::ring(*fWindow);
    for (int32 i = 0; i < fRingCount; i++)
      if (ring[i].data == buffer.bits) return i;
    return -1;
  }
  std::vector<int32> SlotCounts() override {
    return counts_of(FrameworkTestProbe<W>::ring(*fWindow), fRingCount);
  }
  int64 ShownFrame() override {
    // Copies run under the locker, and so does this read.
    BLocker& locker = FrameworkTestProbe<W>::locker(*fWindow);
    locker.Lock();
    int64 shown = -1;
    if (FrameworkTestProbe<W>::connected(*fWindow) &&
        FrameworkTestProbe<W>::bits_per_pixel(*fWindow) == 32 &&
        display_control::current_mode().bits_per_pixel == 32) {
      // The frame where the last notification placed it: only there does a copy land.
      const clipping_rect bounds = FrameworkTestProbe<W>::window_bounds(*fWindow);
      const BRect frame = fWindow->Frame();
      const clipping_rect placed = {bounds.left, bounds.top,
                                    bounds.left + int32(frame.Width()),
                                    bounds.top + int32(frame.Height())};
      int32 x, y;
      if (visible_pixel(fWindow, placed, &x, &y)) shown = frame_of_pixel(screen_pixel(x, y));
    }
    locker.Unlock();
    return shown;
  }

  std::string State() override {
    BLocker& locker = FrameworkTestProbe<W>::locker(*fWindow);
    locker.Lock();
    const clipping_rect b = FrameworkTestProbe<W>::window_bounds(*fWindow);
    std::string text = std::string("connected ") +
                       (FrameworkTestProbe<W>::connected(*fWindow) ? "yes" : "no") +
                       ", bounds " + std::to_string(b.left) + "," +
                       std::to_string(b.top) + ", pending:";
    for (int32 i = 0; i < fRingCount; i++)
      text += FrameworkTestProbe<W>::ring(*fWindow)[i].pending ? " 1" : " 0";
    locker.Unlock();
    return text;
  }

private:
  W* fWindow;
  int32 fRingCount;
};

class ScreenSubject : public Subject {
public:
  ScreenSubject(FrmWindowScreen* w, int32 ring_count) : fWindow(w), fRingCount(ring_count) {}
  BWindow* window() override { return fWindow; }
  Framework* framework() override { return fWindow; }
  int32 SlotOf(const Framework::Buffer& buffer) override {
    // The client holds the locker here, which a connection takes to move the slots.
    const RingEntry* ring = FrameworkTestProbe<FrmWindowScreen>::ring(*fWindow);
    for (int32 i = 0; i < fRingCount; i++)
      if (ring[i].data == buffer.bits) return i;
    return -1;
  }
  std::vector<int32> SlotCounts() override {
    return counts_of(FrameworkTestProbe<FrmWindowScreen>::ring(*fWindow), fRingCount);
  }
  // Every slot free, but for the page on the screen, held back until another replaces it
  // (with one page, the client draws on the page shown).
  std::vector<int32> DrainedCounts(int32 slots) override {
    std::vector<int32> counts(size_t(slots), 1);
    const int32 page_height = FrameworkTestProbe<FrmWindowScreen>::mode_height(*fWindow);
    const int32 page = display_control::display_area_y() / page_height;
    if (slots > 1 && page >= 0 && page < slots) counts[size_t(page)] = 0;
    return counts;
  }
  int64 ShownFrame() override {
    // The client draws pages under the locker.
    BLocker& locker = FrameworkTestProbe<FrmWindowScreen>::locker(*fWindow);
    locker.Lock();
    int64 shown = -1;
    if (FrameworkTestProbe<FrmWindowScreen>::connected(*fWindow)) {
      const int32 page_height = FrameworkTestProbe<FrmWindowScreen>::mode_height(*fWindow);
      const int32 page = display_control::display_area_y() / page_height;
      if (page >= 0 && page < fRingCount) {
        uint32 pixel;
        std::memcpy(&pixel, FrameworkTestProbe<FrmWindowScreen>::ring(*fWindow)[page].data, 4);
        shown = frame_of_pixel(pixel);
      }
    }
    locker.Unlock();
    return shown;
  }
  std::string CheckDisplayedPageHoldsItsFrame(const std::function<int64()>& handed_over) override {
    BLocker& locker = FrameworkTestProbe<FrmWindowScreen>::locker(*fWindow);
    locker.Lock();
    std::string problem;
    if (FrameworkTestProbe<FrmWindowScreen>::connected(*fWindow)) {
      const int32 page_height = FrameworkTestProbe<FrmWindowScreen>::mode_height(*fWindow);
      const int32 page = display_control::display_area_y() / page_height;
      uint32 pixel = 0;
      if (page >= 0 && page < fRingCount)
        std::memcpy(&pixel, FrameworkTestProbe<FrmWindowScreen>::ring(*fWindow)[page].data, 4);
      const int64 frame = frame_of_pixel(pixel);
      const int64 upper = handed_over() & 0xFFFF;  // read after: handed over before the flip
      if (frame > 0 && (frame - 1) % fRingCount != page % fRingCount)
        problem = "page " + std::to_string(page) + " is shown holding frame " +
                  std::to_string(frame) + " of another page";
      else if (frame > upper)
        problem = "page " + std::to_string(page) + " shows frame " + std::to_string(frame) +
                  ", not yet handed over";
    }
    locker.Unlock();
    return problem;
  }

  std::string CheckDisplayedPage(int64 last_frame) override {
    const int32 page_height = FrameworkTestProbe<FrmWindowScreen>::mode_height(*fWindow);
    const int32 expected = int32((last_frame - 1) % fRingCount) * page_height;
    if (display_control::display_area_y() == expected) return "";
    return "the display shows row " + std::to_string(display_control::display_area_y()) +
           ", not the page of the last frame (row " + std::to_string(expected) + ")";
  }

  std::string State() override {
    BLocker& locker = FrameworkTestProbe<FrmWindowScreen>::locker(*fWindow);
    if (locker.LockWithTimeout(1000000) != B_OK) return "locker held (the client draws)";
    std::string text = std::string("connected ") +
                       (FrameworkTestProbe<FrmWindowScreen>::connected(*fWindow) ? "yes" : "no") +
                       ", pending:";
    for (int32 i = 0; i < fRingCount; i++)
      text += FrameworkTestProbe<FrmWindowScreen>::ring(*fWindow)[i].pending ? " 1" : " 0";
    locker.Unlock();
    return text;
  }

private:
  FrmWindowScreen* fWindow;
  int32 fRingCount;
};

// ---- The run. ----

struct StressParam {
  Kind kind;
  uint32 seed;
};

std::vector<uint32> stress_seeds() {
  std::vector<uint32> seeds;
  if (const char* text = std::getenv("FRAMEKIT_STRESS_SEEDS")) {
    std::istringstream in(text);
    for (uint32 seed; in >> seed;) seeds.push_back(seed);
  }
  if (seeds.empty()) seeds = {1, 2, 3};
  return seeds;
}

int32 stress_rounds() {
  const char* text = std::getenv("FRAMEKIT_STRESS_ROUNDS");
  const int32 rounds = text != NULL ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 4;
}

std::vector<StressParam> stress_params() {
  std::vector<StressParam> params;
  for (Kind kind : {Kind::Null, Kind::Bitmap, Kind::Direct, Kind::DirectLC, Kind::Screen})
    for (uint32 seed : stress_seeds()) params.push_back({kind, seed});
  return params;
}

// A plain window that other windows pass over.
class CoverWindow : public BWindow {
public:
  CoverWindow(BRect frame, rgb_color colour)
      : BWindow(frame, "cover", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE,
                B_CURRENT_WORKSPACE) {
    BView* view = new BView(Bounds(), NULL, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->SetViewColor(colour);
    AddChild(view);
  }
};

class FrameworkStress : public ::testing::TestWithParam<StressParam> {
protected:
  void SetUp() override {
    guard_every_area();
    seed = GetParam().seed;
    random.seed(seed);
    std::printf("framework stress: %s, seed %u (rerun with FRAMEKIT_STRESS_SEEDS=%u)\n",
                kind_name(GetParam().kind), seed, seed);
    app = new StressApplication;
    ASSERT_EQ(app->InitCheck(), B_OK);
    app_thread = spawn_thread(RunApplication, "stress_application", B_NORMAL_PRIORITY, app);
    ASSERT_GE(app_thread, 0);
    resume_thread(app_thread);
    ASSERT_TRUE(wait_until([&] { return !app->IsLaunching(); }));
  }

  void TearDown() override {
    if (app_thread >= 0) {
      // After a failure: let the application go so the process can end.
      app->allow_quit.store(true);
      be_app_messenger.SendMessage(B_QUIT_REQUESTED);
      status_t ignored;
      if (wait_until([&] { thread_info info; return get_thread_info(app_thread, &info) != B_OK; }, 20))
        wait_for_thread(app_thread, &ignored);
    }
    delete app;
  }

  static int32 RunApplication(void* data) {
    static_cast<BApplication*>(data)->Run();
    return 0;
  }

  int32 Uniform(int32 low, int32 high) {
    return std::uniform_int_distribution<int32>(low, high)(random);
  }

  // Builds this round's framework.
  std::unique_ptr<Subject> Build(Kind kind, int32 ring_count, int32 width, int32 height) {
    FrameworkParams params;
    params.buffer_count = uint32(ring_count);
    params.space = B_RGB32;
    params.corner = BPoint(float(width - 1), float(height - 1));
    status = 0;
    message = "untouched";
    switch (kind) {
      case Kind::Null: {
        auto* w = new FrmNullWindow(params, status, message);
        return std::make_unique<NullSubject>(w);
      }
      case Kind::Bitmap: {
        auto* w = new FrmBmpWindow(params, status, message);
        return std::make_unique<BitmapSubject>(w, ring_count);
      }
      case Kind::Direct: {
        auto* w = new FrmDirectWindow(params, status, message);
        return std::make_unique<DirectSubject<FrmDirectWindow>>(w, ring_count);
      }
      case Kind::DirectLC: {
        auto* w = new FrmDirectWindowLC(params, status, message);
        return std::make_unique<DirectSubject<FrmDirectWindowLC>>(w, ring_count);
      }
      case Kind::Screen: {
        screen_params = params;  // the window screen keeps pointers to these
        auto* w = new FrmWindowScreen(screen_params, status, message);
        return std::make_unique<ScreenSubject>(w, ring_count);
      }
    }
    return nullptr;
  }

  // Makes output possible again: desktop mode, workspace, restored and active.
  void MakeOutputPossible(Watchdog& dog, Subject& subject) {
    dog.Step("make output possible");
    if (display_control::current_mode().bits_per_pixel != 32 ||
        display_control::current_mode().width != 1024) {
      EXPECT_EQ(display_control::set_mode(1024, 768, B_RGB32), B_OK);
    }
    if (display_control::current_workspace() != 0) {
      EXPECT_EQ(display_control::switch_workspace(0), B_OK);
    }
    if (subject.window()->IsMinimized()) display_control::restore(subject.window());
    display_control::activate(subject.window());
  }

  // The checkpoint: output possible, one more frame stepped, the presenter drained;
  // then every slot is free once and the screen shows the last frame.
  void Checkpoint(Watchdog& dog, Subject& subject, StressClient& client, int32 ring_count,
                  const std::string& where) {
    SCOPED_TRACE(where);
    MakeOutputPossible(dog, subject);
    dog.Step("checkpoint: pause the client");
    client.RequestPause();
    ASSERT_TRUE(client.WaitPaused()) << "the client never came back for its next frame: "
                                      << state_of(subject);
    const int64 before = client.closed();
    dog.Step("checkpoint: one frame");
    client.StepOne();
    ASSERT_TRUE(wait_until([&] { return client.closed() > before; }))
        << "output is possible, but the client got no frame: a slot was never given back: "
        << state_of(subject);
    ASSERT_TRUE(client.WaitPaused());
    const int64 last = client.closed();
    dog.Step("checkpoint: drain the presenter");
    const int32 slots = GetParam().kind == Kind::Null ? 1 : ring_count;
    ASSERT_TRUE(wait_until([&] { return subject.SlotCounts() == subject.DrainedCounts(slots); }))
        << "the slots never all came back free: " << state_of(subject);
    const int64 shown = subject.ShownFrame();
    if (shown != -2 && shown != -1) {
      EXPECT_EQ(shown, last & 0xFFFF) << "the screen does not show the last frame handed over";
      EXPECT_EQ(subject.CheckDisplayedPage(last), "");
    }
    checkpoints++;
    client.Resume();
  }

  static std::string state_of(Subject& subject) {
    BWindow* w = subject.window();
    const BRect f = w->Frame();
    const display_control::Mode mode = display_control::current_mode();
    std::string text = "window at " + std::to_string(int32(f.left)) + "," +
                       std::to_string(int32(f.top)) + (w->IsMinimized() ? ", minimized" : "") +
                       (w->IsHidden() ? ", hidden" : "") + ", " +
                       std::to_string(display_control::visible_region(w).size()) +
                       " visible rects, mode " + std::to_string(mode.width) + "x" +
                       std::to_string(mode.height) + "x" + std::to_string(mode.bits_per_pixel) +
                       ", workspace " + std::to_string(display_control::current_workspace()) +
                       ", active " + (display_control::active_window() == w ? "yes" : "no") +
                       ", slots " + describe(subject.SlotCounts()) + "; " + subject.State();
    return text;
  }

  static std::string describe(const std::vector<int32>& counts) {
    std::string text;
    for (int32 c : counts) text += std::to_string(c) + " ";
    return text;
  }

  // One random action; returns its name.
  std::string RandomAction(Subject& subject) {
    BWindow* w = subject.window();
    BWindow* cover = covers[size_t(Uniform(0, int32(covers.size()) - 1))];
    const BRect frame = w->Frame();
    switch (Uniform(0, 11)) {
      case 0: display_control::activate(w); return "activate the framework window";
      case 1: display_control::deactivate_all(); return "deactivate every window";
      case 2: display_control::minimize(w); return "minimize";
      case 3: display_control::restore(w); return "restore";
      case 4: display_control::activate(cover); return "activate a cover window";
      case 5: {
        // Across the framework window, partly or wholly over it.
        const int32 x = int32(frame.left) + Uniform(-150, int32(frame.Width()) + 20);
        const int32 y = int32(frame.top) + Uniform(-100, int32(frame.Height()) + 20);
        display_control::move(cover, x, y);
        return "move a cover window to " + std::to_string(x) + "," + std::to_string(y);
      }
      case 6: display_control::raise(cover); return "raise a cover window";
      case 7: {
        const int32 x = Uniform(-40, 900), y = Uniform(-10, 650);
        display_control::move(w, x, y);
        return "move the framework window to " + std::to_string(x) + "," + std::to_string(y);
      }
      case 8: display_control::raise(w); return "raise the framework window";
      case 9: {
        static const display_control::Mode modes[] = {
            {1024, 768, B_RGB32, 0, 0}, {800, 600, B_RGB32, 0, 0}, {1024, 768, B_RGB16, 0, 0}};
        const auto& m = modes[size_t(Uniform(0, 2))];
        display_control::set_mode(m.width, m.height, m.space);
        return "desktop mode " + std::to_string(m.width) + "x" + std::to_string(m.height) +
               (m.space == B_RGB16 ? " 16-bit" : " 32-bit");
      }
      case 10:
        display_control::switch_workspace(1);
        return "switch to workspace 1";
      default:
        display_control::switch_workspace(0);
        return "switch back to workspace 0";
    }
  }

  // Between checkpoints: the direct frameworks' pixel only moves forward; the window
  // screen's displayed page holds its own frame.
  void SampleForward(Subject& subject, StressClient& client, int64* last_seen) {
    if (GetParam().kind == Kind::Screen) {
      EXPECT_EQ(subject.CheckDisplayedPageHoldsItsFrame([&] { return client.handed_over(); }), "");
      return;
    }
    if (GetParam().kind != Kind::Direct && GetParam().kind != Kind::DirectLC) return;
    for (int i = 0; i < 3; i++) {
      const int64 shown = subject.ShownFrame();
      const int64 upper = client.handed_over();  // read after: it was handed over before the copy
      if (shown < 0) continue;
      EXPECT_LE(shown, upper & 0xFFFF) << "the screen shows a frame not yet handed over";
      if (*last_seen >= 0 && shown < *last_seen && *last_seen - shown < 0x8000)
        ADD_FAILURE() << "frame " << shown << " shown after frame " << *last_seen;
      *last_seen = shown;
    }
  }

  void RunRound(Watchdog& dog, int32 round, bool last_round) {
    const Kind kind = GetParam().kind;
    const int32 ring_count = Uniform(1, 4);
    const int32 width = Uniform(48, 240), height = Uniform(32, 180);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round << ": ring "
                                    << ring_count << ", " << width << "x" << height);
    log.push_back("-- round " + std::to_string(round));
    // A window belongs to the workspace current when it is made: make it on the one the
    // checkpoints come back to.
    dog.Step("back to the first workspace and the desktop mode");
    display_control::switch_workspace(0);
    display_control::set_mode(1024, 768, B_RGB32);
    tag_frames_of_round(round);
    dog.Step("construct");
    std::unique_ptr<Subject> subject = Build(kind, ring_count, width, height);
    ASSERT_EQ(status, 0) << message;
    Subject& s = *subject;
    auto slot_of = [&s](const Framework::Buffer& b) { return s.SlotOf(b); };
    StressClient client(s.framework(), kind == Kind::Null ? 1 : ring_count, width, height,
                        kind == Kind::Null ? StressClient::SlotOf() : StressClient::SlotOf(slot_of));
    dog.Step("show");
    s.window()->Show();
    const thread_id window_thread = s.window()->Thread();

    const int32 actions = Uniform(20, 50);
    const int32 close_at = Uniform(actions / 2, actions);
    int64 last_seen = -1;
    const int32 quit_requests_before = app->quit_requests.load();
    for (int32 step = 0; step < actions && !HasFatalFailure(); step++) {
      if (step == close_at) break;
      if (step % 6 == 5) {
        log.push_back("checkpoint");
        Checkpoint(dog, s, client, ring_count, "checkpoint after step " + std::to_string(step));
        last_seen = -1;
        continue;
      }
      const std::string what = RandomAction(s);
      dog.Step(what);
      actions_run++;
      log.push_back(what);
      last_seen = -1;  // the geometry may have changed: a new pixel, a new sequence
      SampleForward(s, client, &last_seen);
    }
    if (HasFatalFailure()) {
      // The framework is stuck somewhere: quitting it could hang as well. The failure
      // is printed already; end the process with the round's actions.
      std::string recent;
      for (const std::string& what : log) recent += "\n  " + what;
      std::fprintf(stderr, "framework stress, seed %u (%s) failed; the actions so far:%s\n", seed,
                   kind_name(kind), recent.c_str());
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(1);
    }

    // The close, at a random moment.
    if (last_round) app->allow_quit.store(true);
    dog.Step("close box");
    client.Resume();
    ASSERT_EQ(display_control::click_close_box(s.window()), B_OK);
    dog.Step("wait for the window's destructor");
    EXPECT_TRUE(wait_until([&] { thread_info info; return get_thread_info(window_thread, &info) != B_OK; }, 20))
        << "the window's thread never ended: its destructor did not return";
    EXPECT_TRUE(client.WaitEnded(20)) << "the client thread never ended";
    EXPECT_NE(client.end_result(), B_OK);
    EXPECT_EQ(client.violation(), "");
    if (!last_round) {
      EXPECT_TRUE(wait_until([&] { return app->quit_requests.load() == quit_requests_before + 1; }))
          << "the close sent " << app->quit_requests.load() - quit_requests_before
          << " quit requests instead of one";
    }
    frames += client.closed();
    // The window deleted itself; the subject only forgets it.
  }

  void Run() {
    const Kind kind = GetParam().kind;
    Watchdog dog(seed, 60);
    // Two windows to pass over the framework's (none for the window screen, which
    // takes the whole screen, but they stay on the desktop it gives back).
    const rgb_color colours[] = {{40, 120, 200, 255}, {200, 80, 40, 255}};
    for (const rgb_color& colour : colours) {
      auto* cover = new CoverWindow(BRect(0, 0, 119, 89), colour);
      cover->Show();
      covers.push_back(cover);
    }
    const int32 rounds = stress_rounds();
    for (int32 round = 1; round <= rounds && !HasFatalFailure(); round++)
      RunRound(dog, round, round == rounds);
    if (HasFatalFailure()) {
      std::string recent;
      for (const std::string& what : log) recent += "\n  " + what;
      ADD_FAILURE() << "seed " << seed << " (" << kind_name(kind) << "), the round's actions:" << recent;
      return;
    }
    dog.Step("the application quits");
    EXPECT_TRUE(wait_until([&] { thread_info info; return get_thread_info(app_thread, &info) != B_OK; }, 20))
        << "the application did not quit after its last window was closed";
    status_t ignored;
    wait_for_thread(app_thread, &ignored);
    app_thread = -1;
    std::printf("framework stress: %s, seed %u: %d rounds, %lld actions, %lld checkpoints, "
                "%lld frames\n",
                kind_name(kind), seed, rounds, static_cast<long long>(actions_run),
                static_cast<long long>(checkpoints), static_cast<long long>(frames));
  }

  uint32 seed = 0;
  std::mt19937 random;
  StressApplication* app = nullptr;
  thread_id app_thread = -1;
  std::vector<BWindow*> covers;
  std::vector<std::string> log;
  FrameworkParams screen_params{};
  long status = 0;
  const char* message = nullptr;
  int64 actions_run = 0;
  int64 checkpoints = 0;
  int64 frames = 0;
};

TEST_P(FrameworkStress, RandomUserActionsKeepTheRingProtocol) { Run(); }

INSTANTIATE_TEST_SUITE_P(EveryFramework, FrameworkStress, ::testing::ValuesIn(stress_params()),
                         [](const ::testing::TestParamInfo<StressParam>& info) {
                           return std::string(kind_name(info.param.kind)) + "_seed" +
                                  std::to_string(info.param.seed);
                         });

}  // namespace
