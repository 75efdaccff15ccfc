// FrmNullWindow: construction and its failure table, the frame geometry, the activation
// gate with a real client thread, closing, and what the window shows.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <InterfaceDefs.h>
#include <KernelControl.h>
#include <Screen.h>
#include <View.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "EmbossStringView.h"
#include "FrmNullWindow.h"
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

// The pixel a coordinate lands on: half-way positions go to the next pixel.
float pixel_at(float coordinate) { return std::floor(coordinate + 0.5f); }

const char* const kLockMessage = "failure providing a locking mechanism at framework construction.";
const char* const kBadAlloc = "'bad_alloc' at framework construction.";
const char* const kUntouched = "untouched";
const char* const kNotice = "No display output in this framework.";

FrameworkParams params_for(BPoint corner, color_space space = B_RGB32, uint32 count = 2) {
  FrameworkParams params;
  params.buffer_count = count;
  params.space = space;
  params.corner = corner;
  return params;
}

using Built = BuiltFramework<FrmNullWindow>;

Built build(FrameworkParams params, long status_on_entry = B_OK) {
  return build_capturing<FrmNullWindow>(params, status_on_entry);
}

// ---- The construction-failure table, each row reached by its own fault. ----

struct FailureRow {
  const char* name;
  long status_on_entry;
  std::function<std::shared_ptr<void>()> arm;   // arms the fault for the construction
  std::string stderr_at_construction;
  const char* message;
  long status;
  // What exists afterwards.
  enum { LockNone, LockIsStatus, LockClosedGate } lock;
  bool buffer;
  int32 children;
  bool centred;
};

TEST(NullFrameworkConstruction, EveryFailureRowReportsItsMessageAndLeavesItsState) {
  RunningApplication app;
  FrameworkParams params = params_for(BPoint(319, 239));
  const BRect frame(B_ORIGIN, params.corner);
  auto bare_window = [&] {
    return new BWindow(frame, "Null Framework", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE,
                       B_CURRENT_WORKSPACE);
  };
  auto construct = [&](FrmNullWindow** out) {
    long status = B_OK;
    const char* message = NULL;
    *out = new FrmNullWindow(params, status, message);
  };

  // Where each fault must land, measured on the steps before it, after one full
  // construction so that nothing the platform sets up once is counted.
  destroy_capturing(build(params).window);
  BWindow* scratch = NULL;
  const int64 window_sems = kernel_calls_of(Call::CreateSem, [&] { scratch = bare_window(); });
  quit_window(scratch);
  const int64 window_areas = kernel_calls_of(Call::CreateArea, [&] { scratch = bare_window(); });
  quit_window(scratch);

  FrmNullWindow* probe_window = NULL;
  int64 news_before_background;
  {
    FailingKernelCall area_fails(Call::CreateArea, window_areas + 1, B_NO_MEMORY);
    StderrCapture quiet;
    news_before_background = nothrow_news_of([&] { construct(&probe_window); });
  }
  destroy_capturing(probe_window);
  BView* scratch_view = NULL;
  const int64 news_in_background = nothrow_news_of([&] {
    scratch_view = new BView(frame, NULL, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    scratch_view->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  });
  delete scratch_view;
  const int64 news_in_full = nothrow_news_of([&] { construct(&probe_window); });
  destroy_capturing(probe_window);
  scratch = bare_window();
  const int64 news_in_centring = nothrow_news_of([&] {
    long status = B_OK;
    const char* message = NULL;
    center_framework_window(scratch, params.corner, status, message);
  });
  quit_window(scratch);

  const int64 background_new = news_before_background + 1;
  const int64 notice_new = background_new + news_in_background + 1;
  const int64 screen_new = news_in_full - news_in_centring + 1;
  auto failing_new = [](int64 nth) {
    return [nth] { return std::shared_ptr<void>(std::make_shared<FailingNew>(nth)); };
  };
  auto failing_call = [](Call call, int64 nth, status_t code) {
    return [=] { return std::shared_ptr<void>(std::make_shared<FailingKernelCall>(call, nth, code)); };
  };
  auto nothing = [] { return std::shared_ptr<void>(); };

  const FailureRow rows[] = {
      {"none", B_OK, nothing, "", kUntouched, B_OK, FailureRow::LockClosedGate, true, 1, true},
      {"status not 0 on entry", 7, nothing, "", kUntouched, 7, FailureRow::LockNone, false, 0, false},
      {"semaphore creation", B_OK, failing_call(Call::CreateSem, window_sems + 1, B_NO_MORE_SEMS),
       diagnostic_line("kreate_sem(): failure at create_sem(), error code 0x", B_NO_MORE_SEMS),
       kLockMessage, B_NO_MORE_SEMS, FailureRow::LockIsStatus, false, 0, false},
      {"area creation", B_OK, failing_call(Call::CreateArea, window_areas + 1, B_NO_MEMORY),
       diagnostic_line("os_malloc(): failure at create_area(), error code 0x", B_NO_MEMORY), kBadAlloc,
       B_ERROR, FailureRow::LockClosedGate, false, 0, false},
      {"background view allocation", B_OK, failing_new(background_new), "", kBadAlloc, B_ERROR,
       FailureRow::LockClosedGate, true, 0, false},
      {"notice label allocation", B_OK, failing_new(notice_new), "", kBadAlloc, B_ERROR,
       FailureRow::LockClosedGate, true, 0, false},
      {"BScreen allocation", B_OK, failing_new(screen_new), "", kBadAlloc, B_ERROR,
       FailureRow::LockClosedGate, true, 1, false},
  };

  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    const kernel_control::ObjectCounts before = kernel_control::live_objects();
    Built built;
    {
      std::shared_ptr<void> fault = row.arm();
      built = build(params, row.status_on_entry);
    }
    FrmNullWindow* w = built.window;
    EXPECT_EQ(built.status, row.status);
    EXPECT_STREQ(built.message, row.message);
    EXPECT_EQ(built.stderr_text, row.stderr_at_construction);

    const sem_id lock = FrameworkProbe::drawing_lock(*w);
    switch (row.lock) {
      case FailureRow::LockNone:
      case FailureRow::LockIsStatus: {
        EXPECT_EQ(lock, row.lock == FailureRow::LockNone ? -1 : sem_id(row.status));
        // No gate: a frame_open fails at once and leaves the buffer alone.
        Framework::Buffer buffer = {7, 7, B_RGB32, 7, &buffer};
        EXPECT_EQ(w->frame_open(buffer), B_BAD_SEM_ID);
        EXPECT_EQ(buffer.height, 7);
        EXPECT_EQ(buffer.bits, &buffer);
        break;
      }
      case FailureRow::LockClosedGate: {
        int32 count = -1;
        EXPECT_EQ(get_sem_count(lock, &count), B_OK);
        EXPECT_EQ(count, 0);
        sem_info info;
        ASSERT_EQ(get_sem_info(lock, &info), B_OK);
        EXPECT_STREQ(info.name, "drawing_lock");
        break;
      }
    }
    EXPECT_EQ(FrameworkProbe::bits(*w) != NULL, row.buffer);
    EXPECT_EQ(w->CountChildren(), row.children);
    const BPoint where = w->Frame().LeftTop();
    EXPECT_EQ(where == centred_origin(w, params.corner), row.centred)
        << "window at " << where.x << ", " << where.y;
    if (row.children == 1) {
      EXPECT_EQ(w->ChildAt(0)->CountChildren(), 1);
    }

    // Destruction is safe in every state and writes nothing, a buffer to free or not.
    EXPECT_EQ(destroy_capturing(w), "");
    const kernel_control::ObjectCounts after = kernel_control::live_objects();
    EXPECT_EQ(after.semaphores, before.semaphores);
    EXPECT_EQ(after.areas, before.areas);
  }
}

// ---- Frame geometry: the frame size rule, the unrounded stride, the one area. ----

struct GeometryRow {
  const char* name;
  color_space space;
  BPoint corner;
  uint32 buffer_count;
  int32 width;
  int32 height;
  int32 bytes_per_row;
};

TEST(NullFrameworkGeometry, StrideIsNeverRoundedAndTheBufferIsOneAreaOfWholePages) {
  RunningApplication app;
  const GeometryRow rows[] = {
      {"321 pixels of 1 byte", B_CMAP8, BPoint(320, 0), 2, 321, 1, 321},
      {"321 pixels of 4 bytes", B_RGB32, BPoint(320, 0), 2, 321, 1, 1284},
      {"321 pixels of 2 bytes", B_RGB16, BPoint(320, 9), 2, 321, 10, 642},
      {"321 pixels of 3 bytes", B_RGB24, BPoint(320, 9), 2, 321, 10, 963},
      // Eight pixels share a byte: the row still holds all 321 pixels.
      {"321 pixels of 1 bit", B_GRAY1, BPoint(320, 9), 2, 321, 10, 41},
      {"the 1 x 1 frame", B_RGB32, BPoint(0, 0), 2, 1, 1, 4},
      {"coordinates truncated", B_RGB32, BPoint(639.9f, 479.9f), 2, 640, 480, 2560},
      {"buffer_count is not read", B_RGB15, BPoint(99, 49), 0, 100, 50, 200},
  };
  for (const GeometryRow& row : rows) {
    SCOPED_TRACE(row.name);
    Built built = build(params_for(row.corner, row.space, row.buffer_count));
    FrmNullWindow* w = built.window;
    ASSERT_EQ(built.status, B_OK) << built.message;
    EXPECT_EQ(FrameworkProbe::width(*w), row.width);
    EXPECT_EQ(FrameworkProbe::height(*w), row.height);
    EXPECT_EQ(FrameworkProbe::bytes_per_row(*w), row.bytes_per_row);
    EXPECT_EQ(FrameworkProbe::space(*w), row.space);

    void* bits = FrameworkProbe::bits(*w);
    area_info info;
    ASSERT_EQ(get_area_info(area_for(bits), &info), B_OK);
    const size_t bytes = size_t(row.bytes_per_row) * size_t(row.height);
    EXPECT_EQ(info.address, bits);
    EXPECT_EQ(info.size, (bytes + 4095) / 4096 * 4096);
    EXPECT_STREQ(info.name, "os_malloc_pages");
    EXPECT_EQ(destroy_capturing(w), "");
  }
}

// Frames that cannot be described are refused before any memory is taken, instead of
// dividing by zero or allocating a wrapped-around size.
TEST(NullFrameworkGeometry, UnusableSpacesAndSizesFailConstructionWithoutABuffer) {
  RunningApplication app;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    color_space space;
    BPoint corner;
  } rows[] = {
      {"colour space the platform does not know", static_cast<color_space>(0x4242), BPoint(319, 239)},
      {"no colour space", B_NO_COLOR_SPACE, BPoint(319, 239)},
      {"width below 1", B_RGB32, BPoint(-1.5f, 239)},
      {"height below 1", B_RGB32, BPoint(319, -7)},
      {"NaN coordinate", B_RGB32, BPoint(319, nan)},
      {"coordinate beyond 32 bits", B_RGB32, BPoint(3e9f, 0)},
      {"frame beyond 32 bits of bytes", B_RGB32, BPoint(39999, 39999)},
      {"row beyond 31 bits of bytes", B_RGB32, BPoint(6e8f, 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int32 areas_before = kernel_control::live_objects().areas;
    Built built = build(params_for(row.corner, row.space));
    EXPECT_EQ(built.status, B_ERROR);
    ASSERT_NE(built.message, kUntouched);
    EXPECT_NE(std::string(built.message).find("at framework construction."), std::string::npos)
        << built.message;
    EXPECT_STRNE(built.message, kBadAlloc);
    EXPECT_EQ(kernel_control::live_objects().areas, areas_before);
    EXPECT_EQ(FrameworkProbe::bits(*built.window), nullptr);
    EXPECT_EQ(built.window->CountChildren(), 0);
    EXPECT_EQ(destroy_capturing(built.window), "") << "no buffer is no failure to free one";
  }
}

// ---- The activation gate, with a real client thread. ----

class NullFrameworkClient : public ::testing::Test {
protected:
  void SetUp() override {
    params = params_for(BPoint(319, 239));
    built = build(params);
    ASSERT_EQ(built.status, B_OK) << built.message;
    window = built.window;
  }

  RunningApplication app;
  FrameworkParams params;
  Built built;
  FrmNullWindow* window = NULL;
};

TEST_F(NullFrameworkClient, DeactivationWithAFrameOpenWaitsForFrameClose) {
  DrawingClient client(window, DrawingClient::Gated().HoldFrames());
  WindowDrain window_thread(window);
  window->Show();
  client.Permit(1);
  ASSERT_TRUE(client.WaitOpened(1));   // the client holds the token

  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  // The window's thread is now stuck taking the token back: it handles nothing else.
  EXPECT_FALSE(window_thread.Drain(kStaysBlockedSeconds));
  client.ReleaseFrame();
  EXPECT_TRUE(client.WaitClosed(1));
  EXPECT_TRUE(window_thread.Drain());

  // The gate is closed now: the next frame waits for the next activation.
  client.Permit(1);
  ASSERT_TRUE(client.WaitBlockedInFrameOpen(2));
  ASSERT_EQ(display_control::activate(window), B_OK);
  EXPECT_TRUE(client.WaitOpened(2));
  client.ReleaseFrame();
  EXPECT_TRUE(client.WaitClosed(2));

  client.Unblock();
  quit_window(window);
  EXPECT_TRUE(client.ended());
}

// A client that draws without pause: each deactivation takes the gate within the frame
// the client is in. A client releasing the gate in frame_close and asking for it again
// in frame_open at once must not win it back from the waiting window thread, frame
// after frame, while the window is inactive and its thread handles nothing else. The
// client counts the frames it opens while the window's thread waits in its
// deactivation hook: the frame it was in when the wait began may be one of them, no
// other.
class DeactivationWatchingWindow : public FrmNullWindow {
public:
  using FrmNullWindow::FrmNullWindow;
  void WindowActivated(bool active) override {
    if (active) return FrmNullWindow::WindowActivated(active);
    deactivating.store(true);
    FrmNullWindow::WindowActivated(active);
    deactivating.store(false);
    deactivations.fetch_add(1);
  }
  // On the client's thread, after each frame_open.
  void NoteFrameOpened() {
    thread_info info;
    if (deactivating.load() && get_thread_info(Thread(), &info) == B_OK &&
        info.state == B_THREAD_WAITING)
      opened_while_waiting.fetch_add(1);
  }
  std::atomic<bool> deactivating{false};
  std::atomic<int32> deactivations{0};
  std::atomic<int64> opened_while_waiting{0};
};

TEST(NullFrameworkFreeRunningClient, DeactivationTakesTheGateWithinTheFrameInProgress) {
  RunningApplication app;
  FrameworkParams params = params_for(BPoint(319, 239));
  long status = B_OK;
  const char* message = "untouched";
  auto* window = new DeactivationWatchingWindow(params, status, message);
  ASSERT_EQ(status, B_OK) << message;
  DrawingClient client(window, DrawingClient::Options().Draw([window](const Framework::Buffer& b,
                                                                       int64 frame) {
    window->NoteFrameOpened();
    memset(b.bits, int(frame & 0xFF), size_t(b.bytes_per_row) * size_t(b.height));
  }));
  window->Show();
  for (int32 round = 1; round <= 20; round++) {
    SCOPED_TRACE(testing::Message() << "deactivation " << round);
    const int64 opened = client.opened();
    ASSERT_TRUE(client.WaitOpened(opened + 2));   // drawing freely
    const int64 counted = window->opened_while_waiting.load();
    ASSERT_EQ(display_control::deactivate_all(), B_OK);
    ASSERT_TRUE(wait_until([&] { return window->deactivations.load() == round; }));
    EXPECT_LE(window->opened_while_waiting.load() - counted, 1);
    ASSERT_TRUE(client.WaitBlockedInFrameOpen(client.opened() + 1));
    ASSERT_EQ(display_control::activate(window), B_OK);
  }
  // Destroyed inactive, so the client is not drawing into it meanwhile.
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  ASSERT_TRUE(wait_until([&] { return window->deactivations.load() == 21; }));
  ASSERT_TRUE(client.WaitBlockedInFrameOpen(client.opened() + 1));
  quit_window(window);
  EXPECT_TRUE(client.WaitEnded());
}

TEST_F(NullFrameworkClient, DestructionEndsABlockedClientWithBadSemIdAndTheBufferUntouched) {
  DrawingClient client(window, DrawingClient::Gated());
  window->Show();
  client.Permit(1);
  ASSERT_TRUE(client.WaitClosed(1));
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  WindowDrain window_thread(window);
  ASSERT_TRUE(window_thread.Drain());   // the window has taken the token out
  client.Permit(1);
  ASSERT_TRUE(client.WaitBlockedInFrameOpen(2));

  quit_window(window);   // returns once the destructor has run
  EXPECT_TRUE(client.ended()) << "the destructor returned before the client thread ended";
  EXPECT_EQ(client.end_result(), B_BAD_SEM_ID);
  EXPECT_TRUE(client.buffer_untouched_at_end());
}

TEST_F(NullFrameworkClient, EveryFrameDescribesTheSameMemoryWithItsContentKept) {
  std::vector<uint8> seen_at_open;
  DrawingClient client(window, DrawingClient::Gated().Draw([&](const Framework::Buffer& b, int64 frame) {
                                  uint8* first = static_cast<uint8*>(b.bits);
                                  seen_at_open.push_back(first[0]);
                                  first[0] = static_cast<uint8>(0x40 + frame);
                                  // The last byte of the last row is the buffer's too.
                                  first[(b.height - 1) * b.bytes_per_row + b.width * 4 - 1] = 1;
                                }));
  window->Show();
  client.Permit(3);
  ASSERT_TRUE(client.WaitClosed(3));
  const std::vector<Framework::Buffer> buffers = client.buffers();
  ASSERT_EQ(buffers.size(), 3u);
  for (const Framework::Buffer& b : buffers) {
    EXPECT_EQ(b.height, 240);
    EXPECT_EQ(b.width, 320);
    EXPECT_EQ(b.space, B_RGB32);
    EXPECT_EQ(b.bytes_per_row, 1280);
    EXPECT_EQ(b.bits, FrameworkProbe::bits(*window));
  }
  // What the client drew in one frame is still there in the next.
  EXPECT_EQ(seen_at_open, (std::vector<uint8>{0x00, 0x40, 0x41}));
  client.Unblock();
  quit_window(window);
}

// ---- What the window shows: the notice, embossed and centred on the panel colour. ----

TEST_F(NullFrameworkClient, ScreenshotShowsTheNoticeEmbossedAndCentred) {
  window->Show();
  const BRect content = window->Frame();
  const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);

  // Where the notice must be: its preferred size centred in the frame, its text centred
  // in it, the light copy one pixel right of and below the text.
  EmbossStringView reference(BRect(0, 0, 0, 0), NULL, kNotice, B_FOLLOW_NONE, B_WILL_DRAW);
  float label_width, label_height;
  reference.GetPreferredSize(&label_width, &label_height);
  BFont font;
  reference.GetFont(&font);
  font_height metrics;
  font.GetHeight(&metrics);
  const char* strings[1] = {kNotice};
  escapement_delta delta = {0, 0};
  BRect ink(0, 0, -1, -1);
  font.GetBoundingBoxesForStrings(strings, 1, B_SCREEN_METRIC, &delta, &ink);
  const float label_left = static_cast<float>((params.corner.x - label_width) * 0.5);
  const float label_top = static_cast<float>((params.corner.y - label_height) * 0.5);
  const float baseline = label_height - metrics.descent + 1.0f;
  const float text_x = static_cast<float>((label_width - (ink.Width() + 1.0f)) * 0.5);
  const BRect expected(label_left + text_x + ink.left, label_top + baseline - 1.0f + ink.top,
                       label_left + text_x + ink.right + 1.0f, label_top + baseline + ink.bottom);

  screen_pixels::Capture shot;
  ASSERT_TRUE(wait_until([&] {
    shot = screen_pixels::Capture::Take();
    return shot.Count(content, panel) > 0 && shot.InkBounds(content, panel).IsValid();
  })) << "the window never showed its notice";
  const BRect found = shot.InkBounds(content, panel).OffsetByCopy(-content.left, -content.top);
  EXPECT_EQ(found.left, pixel_at(expected.left));
  EXPECT_EQ(found.right, pixel_at(expected.right));
  EXPECT_EQ(found.top, pixel_at(expected.top));
  EXPECT_EQ(found.bottom, pixel_at(expected.bottom));
  // The view tree behind it: the panel-coloured background covering the frame, the
  // label at its preferred size centred in it.
  ASSERT_TRUE(window->Lock());
  BView* background = window->ChildAt(0);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->Frame(), BRect(B_ORIGIN, params.corner));
  EXPECT_EQ(background->ViewColor(), panel);
  EXPECT_EQ(background->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));
  EmbossStringView* label = dynamic_cast<EmbossStringView*>(background->ChildAt(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Frame(),
            BRect(label_left, label_top, label_left + label_width, label_top + label_height));
  EXPECT_STREQ(label->Text(), kNotice);
  EXPECT_EQ(label->Alignment(), B_ALIGN_CENTER);
  EXPECT_EQ(label->LowColor(), panel);
  EXPECT_EQ(label->ViewColor(), panel);
  EXPECT_EQ(label->ResizingMode(), uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP));
  window->Unlock();

  // Embossed: the text colour and a lighter copy both appear, and nothing else does.
  const rgb_color text_colour = tint_color(ui_color(B_MENU_ITEM_TEXT_COLOR), B_LIGHTEN_2_TINT);
  const rgb_color light = tint_color(ui_color(B_MENU_ITEM_TEXT_COLOR), B_LIGHTEN_MAX_TINT);
  EXPECT_GT(shot.Count(content, text_colour), 0);
  EXPECT_GT(shot.Count(content, light), 0);

  if (const char* dir = std::getenv("FRAMEKIT_TEST_TMPDIR")) {
    const std::string path = std::string(dir) + "/null_framework_window.png";
    EXPECT_EQ(display_control::screenshot(path.c_str()), B_OK);
  }
  quit_window(window);
}

}  // namespace
