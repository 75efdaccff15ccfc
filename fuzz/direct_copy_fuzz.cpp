// Fuzzes the direct frameworks' shared core: sequences of direct_buffer_info
// notifications (random states and flag bits, depths, window bounds, clip lists) and of
// frames filled and presented, against a model of the ring protocol and of the screen.
//
// The screen's memory and the slot pool each sit against an inaccessible page (the
// input chooses which side), so a read or write one byte outside faults at once. After
// every presentation the whole screen is compared with the model: each pixel inside a
// clip rectangle and inside the frame as placed holds the frame's pixel, every other
// pixel is untouched. After every step each slot's semaphore count is the model's
// (free, taken, or owed by the pending rule). Now and then the clip list's storage cannot
// be had: the window then copies nothing until the next notification. Now and then a
// start comes from a screen deeper than the slots hold: output then stays off, slots
// stay pending, and exactly one line is written on the error stream.
//
// The platform only hands out clip rectangles that lie on the screen, so the generated
// ones do; where they fall against the frame is arbitrary (the bounds are drawn apart
// from them, and in full-screen mode the window covers more than the frame).

#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include <FrameListener.h>
#include <Locker.h>

#include "../direct/private/DirectCore.h"

namespace {

// The members DirectCore reaches, by the names the two framework classes use.
struct FuzzWindow {
  BLocker locker;
  RingEntry* ring = NULL;
  int32 ring_count = 0;
  int32 write_index = 0;
  uint8* screen_bits = NULL;
  uint8* pool = NULL;
  int32 screen_bytes_per_row = 0;
  uint32 bits_per_pixel = 0;
  color_space pixel_format = B_NO_COLOR_SPACE;
  uint32 slot_bytes_per_row = 0;
  clipping_rect window_bounds = {0, 0, -1, -1};
  uint32 clip_count = 0;
  clipping_rect* clip_list = NULL;
  int32 width = 0;
  int32 height = 0;
  bool connected = false;
  thread_id drawing_thread = -1;
  // The window's presentation feedback, which the copy does not depend on.
  void FrameOpened() {}
  void FrameClosed() {}
  void FrameShown(frame_method, int64 = 0) {}
  void FrameGivenBack(frame_reason) {}
  bool InFrameDone() const { return false; }
};

using Core = DirectCore<FuzzWindow>;

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "direct_copy_fuzz: %s\n", what);
  abort();
}

// `size` bytes against an inaccessible page, after them (against_end) or before them.
class GuardedBytes {
public:
  GuardedBytes(size_t size, bool against_end) : size_(size) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    inner_ = (size + page_ - 1) / page_ * page_;
    if (inner_ == 0) inner_ = page_;
    void* m = mmap(NULL, inner_ + 2 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) fail("mmap");
    mapping_ = static_cast<uint8*>(m);
    if (mprotect(mapping_ + page_, inner_, PROT_READ | PROT_WRITE) != 0) fail("mprotect");
    data_ = against_end ? mapping_ + page_ + inner_ - size : mapping_ + page_;
  }
  ~GuardedBytes() { munmap(mapping_, inner_ + 2 * page_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  uint8* data() { return data_; }
  size_t size() const { return size_; }

private:
  size_t size_, page_, inner_;
  uint8* mapping_;
  uint8* data_;
};

// The screens the platform has: 8, 16 (the 15-bit spaces store 16) and 32 bits; then
// depths no slot holds.
struct Depth {
  uint32 bits;
  color_space space;
};
constexpr Depth kDepths[] = {{8, B_CMAP8},  {16, B_RGB16}, {16, B_RGB15},
                             {32, B_RGB32}, {33, B_RGB32}, {64, B_RGB32}};
constexpr size_t kHeldDepths = 4;  // the first four fit the slots

constexpr uint8 kUntouched = 0xEE;

// Storage for the clip list, failing when the input says so: the window is then left
// with no rectangle, and nothing is copied until a later notification brings storage.
bool fail_next_resize = false;
void* fallible_resize(void* storage, size_t bytes) {
  if (fail_next_resize) {
    fail_next_resize = false;
    return NULL;
  }
  return realloc(storage, bytes);
}

// Counts the lines written on the error stream while it lives: fd 2 goes to a file of
// its own meanwhile.
class ErrorLines {
public:
  ErrorLines() {
    std::cerr.flush();
    file_ = tmpfile();
    saved_ = dup(2);
    if (file_ == NULL || saved_ < 0 || dup2(fileno(file_), 2) < 0) fail("capturing the error stream");
  }
  ~ErrorLines() {
    std::cerr.flush();
    dup2(saved_, 2);
    close(saved_);
    fclose(file_);
  }
  long count() const {
    std::cerr.flush();
    char buffer[1024];
    const ssize_t n = pread(fileno(file_), buffer, sizeof buffer, 0);
    return n < 0 ? -1 : std::count(buffer, buffer + n, '\n');
  }
  ErrorLines(const ErrorLines&) = delete;
  ErrorLines& operator=(const ErrorLines&) = delete;

private:
  FILE* file_ = NULL;
  int saved_ = -1;
};

struct Model {
  int32 screen_width = 0;
  int32 screen_height = 0;
  // What the last start captured, the window's place and the clip list in force.
  bool connected = false;
  uint32 bits_per_pixel = 0;
  int32 screen_bytes_per_row = 0;
  uint8* screen_bits = NULL;
  clipping_rect bounds = {0, 0, -1, -1};
  std::vector<clipping_rect> clips;
  // Per slot: the semaphore's expected count and the pending flag.
  std::vector<int32> counts;
  std::vector<bool> pending;
  int32 write_index = 0;
  int32 display_index = 0;
  int32 queued = 0;  // frames closed and not yet presented
  uint32 frame_number = 0;
};

clipping_rect random_rect(FuzzedDataProvider& in, int32 w, int32 h) {
  // Inside the screen; sometimes inverted (the copy must then copy nothing).
  clipping_rect r;
  r.left = in.ConsumeIntegralInRange<int32>(0, w - 1);
  r.top = in.ConsumeIntegralInRange<int32>(0, h - 1);
  r.right = in.ConsumeIntegralInRange<int32>(0, w - 1);
  r.bottom = in.ConsumeIntegralInRange<int32>(0, h - 1);
  if (!in.ConsumeBool()) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
  }
  return r;
}

int32 random_coordinate(FuzzedDataProvider& in, int32 extent) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return in.ConsumeIntegral<int32>();
    default: return in.ConsumeIntegralInRange<int32>(-2 * extent, 2 * extent);
  }
}

void check_counts(FuzzWindow& w, const Model& m) {
  for (int32 i = 0; i < w.ring_count; i++) {
    int32 count = 0;
    if (get_sem_count(w.ring[i].lock, &count) != B_OK) fail("slot semaphore lost");
    if (count != m.counts[size_t(i)]) fail("slot semaphore count differs from the ring protocol");
    if (w.ring[i].pending != m.pending[size_t(i)]) fail("pending flag differs from the ring protocol");
  }
  if (w.connected != m.connected) fail("connection state differs");
}

// The screen the model expects after slot `index` was presented onto `before`.
void expect_presentation(const Model& m, const FuzzWindow& w, int32 index,
                         std::vector<uint8>& screen) {
  const uint32 bpp = m.bits_per_pixel / 8;
  const uint8* slot = static_cast<const uint8*>(w.ring[index].data);
  const uint32 slot_row = m.bits_per_pixel * uint32(w.width) / 8;
  const int64 frame_right = int64(m.bounds.left) + w.width - 1;
  const int64 frame_bottom = int64(m.bounds.top) + w.height - 1;
  for (const clipping_rect& r : m.clips) {
    for (int64 y = r.top; y <= r.bottom; y++) {
      if (y < m.bounds.top || y > frame_bottom) continue;
      for (int64 x = r.left; x <= r.right; x++) {
        if (x < m.bounds.left || x > frame_right) continue;
        const uint8* from = slot + (y - m.bounds.top) * slot_row + (x - m.bounds.left) * bpp;
        memcpy(&screen[size_t(y * m.screen_bytes_per_row + x * bpp)], from, bpp);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  set_clip_storage_resizer(fallible_resize);

  const int32 ring_count = in.ConsumeIntegralInRange<int32>(1, 4);
  const int32 width = in.ConsumeIntegralInRange<int32>(1, 40);
  const int32 height = in.ConsumeIntegralInRange<int32>(1, 24);
  const bool guard_at_end = in.ConsumeBool();

  Model m;
  m.screen_width = in.ConsumeIntegralInRange<int32>(1, 64);
  m.screen_height = in.ConsumeIntegralInRange<int32>(1, 48);
  // The screen's memory holds the deepest mode, rows padded by up to 7 bytes.
  const int32 padding = in.ConsumeIntegralInRange<int32>(0, 7);
  const size_t screen_size = size_t(m.screen_width * 4 + padding) * size_t(m.screen_height);
  GuardedBytes screen(screen_size, guard_at_end);
  memset(screen.data(), kUntouched, screen.size());

  DirectLayout layout;
  if (plan_direct_slots(uint32(ring_count), width, height, &layout) != NULL)
    fail("a small ring was refused");
  GuardedBytes pool(layout.pool_size, guard_at_end);

  FuzzWindow w;
  w.ring_count = ring_count;
  w.width = width;
  w.height = height;
  w.pool = pool.data();
  RingEntry ring[4];
  w.ring = ring;
  for (int32 i = 0; i < ring_count; i++) {
    ring[i].lock = create_sem(0, NULL);
    if (ring[i].lock < 0) fail("create_sem");
    ring[i].pending = true;
    ring[i].data = w.pool + size_t(i) * layout.slot_size;
  }
  m.counts.assign(size_t(ring_count), 0);
  m.pending.assign(size_t(ring_count), true);

  std::vector<uint8> expected(screen.data(), screen.data() + screen.size());
  std::vector<clipping_rect> clips;
  std::vector<uint8> record;

  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {  // a notification
        const uint32 extra_bits = in.ConsumeIntegral<uint32>() & ~uint32(B_DIRECT_MODE_MASK);
        uint32 state = in.ConsumeIntegralInRange<uint32>(0, 4);  // 3 and 4: no state at all
        // Deep screens are rare: each refused start writes a line.
        const bool deep = in.ConsumeIntegralInRange<int>(0, 15) == 0;
        const Depth depth = deep ? kDepths[in.ConsumeIntegralInRange<size_t>(kHeldDepths, 5)]
                                 : kDepths[in.ConsumeIntegralInRange<size_t>(0, kHeldDepths - 1)];
        const uint32 count = in.ConsumeIntegralInRange<uint32>(0, 6);
        clips.clear();
        for (uint32 k = 0; k < count; k++)
          clips.push_back(random_rect(in, m.screen_width, m.screen_height));
        record.assign(sizeof(direct_buffer_info) + count * sizeof(clipping_rect), 0);
        direct_buffer_info* info = reinterpret_cast<direct_buffer_info*>(record.data());
        info->buffer_state = state | extra_bits;
        info->bits = screen.data();
        info->bits_per_pixel = depth.bits;
        info->pixel_format = depth.space;
        info->bytes_per_row = m.screen_width * int32(std::min<uint32>(depth.bits, 32) / 8) + padding;
        info->window_bounds.left = random_coordinate(in, m.screen_width);
        info->window_bounds.top = random_coordinate(in, m.screen_height);
        info->window_bounds.right = info->window_bounds.left;
        info->window_bounds.bottom = info->window_bounds.top;
        info->clip_list_count = count;
        if (count > 0) memcpy(info->clip_list, clips.data(), count * sizeof(clipping_rect));
        const bool storage_fails = count > 0 && in.ConsumeIntegralInRange<int>(0, 15) == 0;
        fail_next_resize = storage_fails;

        const bool refused = state == B_DIRECT_START && depth.bits > 32;
        long said = 0;
        if (refused) {
          const ErrorLines lines;
          Core::direct_connected(w, info);
          said = lines.count();
        } else {
          Core::direct_connected(w, info);
        }
        fail_next_resize = false;
        if (refused && said != 1) fail("a refused start is not said in one line");
        if (storage_fails && (state == B_DIRECT_START || state == B_DIRECT_MODIFY)) clips.clear();

        if (refused) {
          m.connected = false;
          m.clips.clear();
        } else if (state == B_DIRECT_START) {
          m.bits_per_pixel = depth.bits;
          m.screen_bytes_per_row = info->bytes_per_row;
          m.bounds = info->window_bounds;
          for (int32 i = 0; i < ring_count; i++)
            if (m.pending[size_t(i)]) {
              m.pending[size_t(i)] = false;
              m.counts[size_t(i)]++;
            }
          m.connected = true;
          m.clips = clips;
        } else if (state == B_DIRECT_MODIFY) {
          m.bounds = info->window_bounds;
          m.clips = clips;
        } else if (state == B_DIRECT_STOP) {
          m.connected = false;
          m.clips.clear();
        }
        if (m.connected && w.clip_count != m.clips.size()) fail("clip list not kept");
        break;
      }
      case 1:    // the client fills the next slot and hands it over
      case 2: {
        if (m.counts[size_t(m.write_index)] < 1) break;  // it would wait
        Framework::Buffer buffer;
        if (Core::frame_open(w, buffer) != B_OK) fail("frame_open failed");
        m.counts[size_t(m.write_index)]--;
        if (buffer.bits != w.ring[m.write_index].data) fail("frame_open gave another slot");
        if (buffer.width != width || buffer.height != height) fail("frame size changed");
        const uint32 bytes = m.bits_per_pixel / 8;
        if (uint32(buffer.bytes_per_row) != m.bits_per_pixel * uint32(width) / 8)
          fail("frame stride is not the screen depth's");
        m.frame_number++;
        uint8* bits = static_cast<uint8*>(buffer.bits);
        for (int32 y = 0; y < buffer.height; y++)
          for (int32 x = 0; x < buffer.width; x++)
            for (uint32 k = 0; k < bytes; k++)
              bits[size_t(y) * size_t(buffer.bytes_per_row) + size_t(x) * bytes + k] =
                  uint8((m.frame_number * 31 + uint32(x) * 7 + uint32(y) * 13 + k) % 200 + 1);
        m.write_index = (m.write_index + 1) % ring_count;
        w.write_index = m.write_index;
        m.queued++;
        break;
      }
      case 3: {  // the presenter shows the oldest frame handed over
        if (m.queued == 0) break;
        const int32 index = m.display_index;
        Core::present_slot(w, index);
        m.queued--;
        m.display_index = (m.display_index + 1) % ring_count;
        if (m.connected) {
          m.counts[size_t(index)]++;
          expect_presentation(m, w, index, expected);
        } else {
          m.pending[size_t(index)] = true;
        }
        if (memcmp(expected.data(), screen.data(), screen.size()) != 0)
          fail("the screen differs from the frame copied through the clip list");
        break;
      }
    }
    check_counts(w, m);
  }

  // A connection ends with a stop, which releases the clip list.
  direct_buffer_info stop = {};
  stop.buffer_state = B_DIRECT_STOP;
  Core::direct_connected(w, &stop);
  if (w.clip_list != NULL) fail("stop kept the clip list");
  for (int32 i = 0; i < ring_count; i++) delete_sem(ring[i].lock);
  return 0;
}
