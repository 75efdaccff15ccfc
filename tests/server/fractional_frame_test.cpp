// Fractional frames: the platform turns a window's frame into pixels by the frame size
// rule (coordinates truncated), so a framework's window has exactly the frame's width x
// height; every framework describes a frame that its memory holds, and the ring
// frameworks paint the whole of their window.
#include <Bitmap.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <FrmWindowScreen.h>

#include <cmath>
#include <string>

#include "../direct/framework_harness.h"
#include "../windowed/framework_probe.h"
#include "display_test_util.h"

namespace {

using display_test::Capture;
using display_test::describe;
using framework_fixture::fill_frame;

// The frame size rule, and the ceiling rule the bitmap framework describes its bitmaps by.
int32 truncated_size(float coordinate) { return int32(coordinate) + 1; }
int32 ceiled_size(float coordinate) { return int32(std::ceil(coordinate)) + 1; }

// Bytes from `from` to the end of `area`'s memory.
int64 bytes_to_area_end(const void* from) {
  area_info info;
  if (get_area_info(area_for(const_cast<void*>(from)), &info) != B_OK) return -1;
  return static_cast<const uint8*>(info.address) + info.size - static_cast<const uint8*>(from);
}

// What each framework is to show for a corner, and the memory behind its slot 0.
template <class T>
struct FrameTraits;

template <>
struct FrameTraits<FrmNullWindow> {
  static constexpr bool kPaints = false;   // nothing drawn is ever shown
  static constexpr bool kExclusive = false;
  static int32 described(float c) { return truncated_size(c); }
  static int64 memory_behind(FrmNullWindow&, const Framework::Buffer& b) {
    return bytes_to_area_end(b.bits);
  }
};

template <>
struct FrameTraits<FrmBmpWindow> {
  static constexpr bool kPaints = true;
  static constexpr bool kExclusive = false;
  static int32 described(float c) { return ceiled_size(c); }
  static int64 memory_behind(FrmBmpWindow& w, const Framework::Buffer& b) {
    FlipView* view = FrameworkProbe::flip_view(w);
    const BBitmap* bitmap = static_cast<const BBitmap*>(FrameworkProbe::ring(*view)[0].data);
    EXPECT_EQ(bitmap->Bits(), b.bits);
    return bitmap->BitsLength();
  }
  static sem_id slot_lock(FrmBmpWindow& w, uint32 i) {
    return FrameworkProbe::ring(*FrameworkProbe::flip_view(w))[i].lock;
  }
};

template <class Direct>
struct DirectFrameTraits {
  static constexpr bool kPaints = true;
  static constexpr bool kExclusive = false;
  static int32 described(float c) { return truncated_size(c); }
  // Slot 0 ends where slot 1 begins.
  static int64 memory_behind(Direct& w, const Framework::Buffer& b) {
    EXPECT_EQ(FrameworkTestProbe<Direct>::slot(w, 0).data, b.bits);
    return static_cast<uint8*>(FrameworkTestProbe<Direct>::slot(w, 1).data) -
           static_cast<uint8*>(b.bits);
  }
  static sem_id slot_lock(Direct& w, uint32 i) { return FrameworkTestProbe<Direct>::slot(w, i).lock; }
};

template <>
struct FrameTraits<FrmDirectWindow> : DirectFrameTraits<FrmDirectWindow> {};
template <>
struct FrameTraits<FrmDirectWindowLC> : DirectFrameTraits<FrmDirectWindowLC> {};

template <>
struct FrameTraits<FrmWindowScreen> {
  static constexpr bool kPaints = false;   // the frame is centred in a page of the mode
  static constexpr bool kExclusive = true;
  static int32 described(float c) { return truncated_size(c); }
  // Slot 0 ends with page 0.
  static int64 memory_behind(FrmWindowScreen& w, const Framework::Buffer& b) {
    const graphics_card_info* card = w.CardInfo();
    const uint8* page_end =
        static_cast<uint8*>(card->frame_buffer) + int64(card->bytes_per_row) * 480;
    return page_end - static_cast<uint8*>(b.bits);
  }
};

template <class T>
class FractionalFrame : public SteppedFrameworkTest<T> {
protected:
  void TearDown() override { this->destroy(); }
};

using Frameworks = ::testing::Types<FrmNullWindow, FrmBmpWindow, FrmDirectWindow,
                                    FrmDirectWindowLC, FrmWindowScreen>;
TYPED_TEST_SUITE(FractionalFrame, Frameworks);

TYPED_TEST(FractionalFrame, ContentAreaIsTheFrameAndTheDescriptionFitsItsMemory) {
  using Traits = FrameTraits<TypeParam>;
  const BPoint corners[] = {BPoint(319, 199), BPoint(319.2f, 199.2f), BPoint(319.5f, 199.5f),
                            BPoint(319.9f, 199.9f), BPoint(0, 0)};
  for (const BPoint& corner : corners) {
    SCOPED_TRACE(testing::Message() << "corner (" << corner.x << ", " << corner.y << ")");
    FrameworkParams params;
    params.buffer_count = 2;
    params.space = B_RGB32;
    params.corner = corner;
    ASSERT_TRUE(this->build_with_client(params));
    TypeParam* window = this->window;
    window->Show();

    // The described frame, and the memory behind it.
    const Framework::Buffer first = this->client->open_next();
    EXPECT_EQ(first.width, Traits::described(corner.x));
    EXPECT_EQ(first.height, Traits::described(corner.y));
    EXPECT_EQ(first.space, B_RGB32);
    const int64 reach = int64(first.height - 1) * first.bytes_per_row + int64(first.width) * 4;
    EXPECT_LE(reach, Traits::memory_behind(*window, first));
    this->client->draw_and_close([](const Framework::Buffer& b) { fill_frame(b, 0x80); });
    this->client->open_next();
    this->client->draw_and_close([](const Framework::Buffer& b) { fill_frame(b, 0x80); });
    // Slot 0 is open again: the first frame has been shown.
    this->client->open_next();

    // The content area: the frame by the frame size rule, or the exclusive screen's mode.
    const BRect frame = window->Frame();
    const int32 width = int32(frame.right - frame.left) + 1;
    const int32 height = int32(frame.bottom - frame.top) + 1;
    EXPECT_EQ(width, Traits::kExclusive ? 640 : truncated_size(corner.x));
    EXPECT_EQ(height, Traits::kExclusive ? 480 : truncated_size(corner.y));
    if (!Traits::kExclusive) {
      const clipping_rect content{int32(frame.left), int32(frame.top), int32(frame.right),
                                  int32(frame.bottom)};
      EXPECT_EQ(display_test::region_of(display_control::visible_region(window)),
                display_test::region_of({content}))
          << describe(display_control::visible_region(window));
    }
    if constexpr (Traits::kPaints) {
      // Every pixel of the window shows the frame: no desktop is left inside it. Read once
      // the second frame has been shown too, so that no copy is in flight.
      ASSERT_TRUE(test_support::wait_until(
          [&] { return sem_count(Traits::slot_lock(*window, 1)) == 1; }));
      const Capture capture = Capture::Take();
      int32 other = 0;
      for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++)
        for (int32 x = int32(frame.left); x <= int32(frame.right); x++)
          other += !display_test::same_rgb(capture.at(x, y), rgb_color{0x80, 0x80, 0x80, 255});
      EXPECT_EQ(other, 0) << "of " << width * height << " pixels";
    }
    this->destroy();
  }
}

// A plain window: its corner goes to the nearest pixel, its size follows the frame size
// rule, when it is created and when it is resized.
TEST(FractionalWindowFrame, SizesAreTruncatedAndCornersRounded) {
  framework_fixture::RunningApplication app;
  const struct {
    BRect frame;
    clipping_rect content;
  } rows[] = {
      {BRect(10, 20, 329, 219), {10, 20, 329, 219}},
      {BRect(10, 20, 329.9f, 219.5f), {10, 20, 329, 219}},
      {BRect(10.5f, 20.4f, 330.4f, 220.3f), {11, 20, 330, 219}},
      {BRect(10, 20, 10, 20), {10, 20, 10, 20}},
      {BRect(10, 20, 9.5f, 19), {10, 20, 10, 20}},   // an inverted frame: one pixel
  };
  for (const auto& row : rows) {
    BWindow* window = new BWindow(row.frame, "Fractional", B_TITLED_WINDOW, 0);
    SCOPED_TRACE(describe(std::vector<clipping_rect>{row.content}));
    EXPECT_EQ(window->Frame(), BRect(row.content.left, row.content.top, row.content.right,
                                     row.content.bottom));
    framework_fixture::quit_window(window);
  }
  BWindow* window = new BWindow(BRect(10, 20, 109, 69), "Resized", B_TITLED_WINDOW, 0);
  window->ResizeTo(199.9f, 99.5f);
  EXPECT_EQ(window->Frame(), BRect(10, 20, 209, 119));
  window->ResizeTo(-3, 0.9f);
  EXPECT_EQ(window->Frame(), BRect(10, 20, 10, 20));
  framework_fixture::quit_window(window);
}

}  // namespace
