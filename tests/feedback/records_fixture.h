// What the frame-record tests share: frames filled with a colour of their own, a
// listener that keeps every record, the captured screen, and a framework of the test's
// choice driven frame by frame with its listener set.
#pragma once

#include <DisplayControl.h>
#include <FrameListener.h>
#include <View.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "../direct/framework_harness.h"

namespace records {

using test_support::wait_until;

// The colour that frame `sequence` is filled with (unique for the first 256 frames).
struct Colour {
  uint8 red, green, blue;
};
inline Colour colour_of(int64 sequence) { return {uint8(sequence * 7 + 1), 0x5a, 0xc3}; }

// Fills a B_RGB32 frame with its sequence number's colour.
inline Drawing fill_with(int64 sequence) {
  return [sequence](const Framework::Buffer& b) {
    const Colour c = colour_of(sequence);
    const uint32 pixel = 0xff000000u | uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue;
    for (int32 y = 0; y < b.height; y++) {
      uint32* row = reinterpret_cast<uint32*>(static_cast<uint8*>(b.bits) + y * b.bytes_per_row);
      for (int32 x = 0; x < b.width; x++) row[x] = pixel;
    }
  };
}

// Keeps every record it is given. With look_at_the_screen(), it also notes, while each
// shown frame is being reported, whether that frame is on the screen already.
class Records : public BFrameListener {
public:
  Records() { fRecords.reserve(64); }
  void FrameDone(const frame_record& record) override;
  std::vector<frame_record> all() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRecords;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    fRecords.clear();
    fOnScreenWhenReported.clear();
  }
  void look_at_the_screen() { fLook = true; }
  // Whether frame `sequence`, reported shown, was on the screen as it was reported.
  bool was_on_screen_when_reported(int64 sequence) {
    std::lock_guard<std::mutex> lock(fMutex);
    for (size_t i = 0; i < fRecords.size(); i++)
      if (fRecords[i].sequence == sequence) return fOnScreenWhenReported[i];
    return false;
  }
  // Waits for the record of frame `sequence` and returns it; every record before it
  // must have come in order.
  frame_record wait_for(int64 sequence) {
    frame_record found{};
    found.sequence = -1;
    EXPECT_TRUE(wait_until([&] {
      const std::vector<frame_record> records = all();
      return !records.empty() && records.back().sequence >= sequence;
    })) << "no record of frame " << sequence;
    const std::vector<frame_record> records = all();
    for (size_t i = 0; i < records.size(); i++) {
      if (i > 0) {
        EXPECT_GT(records[i].sequence, records[i - 1].sequence) << "records out of order";
      }
      if (records[i].sequence == sequence) found = records[i];
    }
    EXPECT_EQ(found.sequence, sequence) << "frame " << sequence << " was not reported";
    return found;
  }

private:
  std::mutex fMutex;
  std::vector<frame_record> fRecords;
  std::vector<bool> fOnScreenWhenReported;
  std::atomic<bool> fLook{false};
};

struct Screen {
  int32 width = 0, height = 0;
  std::vector<uint8> rgba;
  static Screen capture() {
    Screen s;
    s.rgba = display_control::capture_rgba(&s.width, &s.height);
    return s;
  }
  bool at(int32 x, int32 y, Colour c) const {
    const uint8* p = rgba.data() + (size_t(y) * width + x) * 4;
    return p[0] == c.red && p[1] == c.green && p[2] == c.blue;
  }
  // Every pixel of the rectangle has the colour.
  bool fills(clipping_rect r, Colour c) const {
    for (int32 y = r.top; y <= r.bottom; y++)
      for (int32 x = r.left; x <= r.right; x++)
        if (!at(x, y, c)) return false;
    return true;
  }
  bool anywhere(Colour c) const {
    for (int32 y = 0; y < height; y++)
      for (int32 x = 0; x < width; x++)
        if (at(x, y, c)) return true;
    return false;
  }
};

inline void Records::FrameDone(const frame_record& record) {
  const bool on_screen = fLook.load() && record.fate == B_FRAME_SHOWN &&
                         Screen::capture().anywhere(colour_of(record.sequence));
  std::lock_guard<std::mutex> lock(fMutex);
  fRecords.push_back(record);
  fOnScreenWhenReported.push_back(on_screen);
}

inline clipping_rect content_of(BWindow* window) {
  const BRect f = window->Frame();
  return {int32(f.left), int32(f.top), int32(f.right), int32(f.bottom)};
}

inline int64 area_of(const std::vector<clipping_rect>& region) {
  int64 pixels = 0;
  for (const clipping_rect& r : region) pixels += int64(r.right - r.left + 1) * (r.bottom - r.top + 1);
  return pixels;
}

inline FrameworkParams params_for(uint32 buffer_count, float x, float y) {
  FrameworkParams params;
  params.buffer_count = buffer_count;
  params.space = B_RGB32;
  params.corner = BPoint(x, y);
  return params;
}

inline void expect_times_in_order(const frame_record& r) {
  EXPECT_GT(r.opened, 0);
  EXPECT_LE(r.opened, r.closed);
  EXPECT_LE(r.closed, r.completed);
}

// A framework of class T with the stepped client and `records` as its listener.
template <class T>
class RecordsTest : public SteppedFrameworkTest<T> {
protected:
  void TearDown() override {
    display_control::use_virtual_clock(false);
    this->destroy();
    display_control::set_retrace_enabled(true);
    display_control::set_retrace_rate(60);
    display_control::set_frame_buffer_control(true);
  }

  void start(const FrameworkParams& params) {
    ASSERT_TRUE(this->build_with_client(params));
    this->window->SetFrameListener(&records);
    this->window->Show();
  }

  // Draws and closes frame `sequence`, and returns its record.
  frame_record present(int64 sequence) {
    this->client->open_next();
    this->client->draw_and_close(fill_with(sequence));
    return records.wait_for(sequence);
  }

  Records records;
};

// A window in front of `frame`, shown and painted.
class Cover : public BWindow {
public:
  explicit Cover(BRect frame) : BWindow(frame, "cover", B_TITLED_WINDOW, 0) {
    BView* view = new BView(Bounds(), "cover_view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->SetViewColor(10, 200, 10);
    AddChild(view);
  }
};

}  // namespace records
