// The behaviour every framework shares, run against the two direct ones.
#include <gtest/gtest.h>

#include <DirectWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <InterfaceDefs.h>
#include <View.h>

#include <cstdio>
#include <string>
#include <type_traits>

#define FRAMEWORK_CONFORMANCE_SUITE
#include "framework_fixture.h"

namespace framework_fixture {

namespace {

FrameworkParams small_frame() {
  FrameworkParams params;
  params.buffer_count = 3;
  params.space = B_RGB32;
  params.corner = BPoint(159, 99);
  return params;
}

BWindow* bare_direct_window(FrameworkParams& params, const char* title) {
  return new BDirectWindow(BRect(B_ORIGIN, params.corner), title, B_TITLED_WINDOW,
                           B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE);
}

// Built with status already set, a direct window has no pool: its release writes the
// os_free line.
std::string os_free_line_for_no_pool() {
  const status_t code = area_for(NULL);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<uint32>(code));
  return std::string("os_free(): failure at area_for(), error code 0x") + digits +
         ", translating as \"" + strerror(code) + "\"\n";
}

}  // namespace

template <>
struct FrameworkTraits<FrmDirectWindow> {
  static FrameworkParams Params() { return small_frame(); }
  static BWindow* NewPlatformBase(FrameworkParams& p) {
    return bare_direct_window(p, "BDirectWindow Framework");
  }
  static std::string TeardownStderrWithoutResources() { return os_free_line_for_no_pool(); }
};

template <>
struct FrameworkTraits<FrmDirectWindowLC> {
  static FrameworkParams Params() { return small_frame(); }
  static BWindow* NewPlatformBase(FrameworkParams& p) {
    return bare_direct_window(p, "BDirectWindowLC Framework");
  }
  static std::string TeardownStderrWithoutResources() { return os_free_line_for_no_pool(); }
};

using DirectFrameworks = ::testing::Types<FrmDirectWindow, FrmDirectWindowLC>;
INSTANTIATE_TYPED_TEST_SUITE_P(Direct, FrameworkConformance, DirectFrameworks);

// The creation values and the placement of the direct frameworks, in windowed mode and
// full screen.
template <typename F>
class DirectFrameworkWindow : public ::testing::Test {};
TYPED_TEST_SUITE(DirectFrameworkWindow, DirectFrameworks);

TYPED_TEST(DirectFrameworkWindow, HasItsTitleAndCreationValuesAndIsCentred) {
  RunningApplication app;
  FrameworkParams params = small_frame();
  params.corner = BPoint(319, 239);
  long status = B_OK;
  const char* message = NULL;
  TypeParam* framework = new TypeParam(params, status, message);
  ASSERT_EQ(status, B_OK) << message;
  const char* title = std::is_same_v<TypeParam, FrmDirectWindow> ? "BDirectWindow Framework"
                                                                  : "BDirectWindowLC Framework";
  EXPECT_STREQ(framework->Title(), title);
  EXPECT_EQ(framework->Type(), B_TITLED_WINDOW);
  EXPECT_EQ(framework->Flags(), uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
  EXPECT_EQ(framework->Workspaces(), uint32(B_CURRENT_WORKSPACE));
  EXPECT_FALSE(framework->IsFullScreen());
  // On the default 1024 x 768 screen a 320 x 240 frame goes to (352, 264).
  EXPECT_EQ(framework->Frame(), BRect(352, 264, 352 + 319, 264 + 239));
  // One content view over the whole frame, never painted by the window system.
  ASSERT_EQ(framework->CountChildren(), 1);
  BView* content = framework->ChildAt(0);
  EXPECT_EQ(content->Bounds(), framework->Bounds());
  EXPECT_EQ(content->ViewColor(), B_TRANSPARENT_COLOR);
  EXPECT_EQ(content->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));
  EXPECT_EQ(content->Flags(), uint32(B_WILL_DRAW));
  quit_window(framework);
}

TYPED_TEST(DirectFrameworkWindow, WithoutWindowModeItTakesTheWholeScreen) {
  RunningApplication app;
  display_control::set_window_mode_supported(false);
  FrameworkParams params = small_frame();
  long status = B_OK;
  const char* message = NULL;
  TypeParam* framework = new TypeParam(params, status, message);
  ASSERT_EQ(status, B_OK) << message;
  EXPECT_TRUE(framework->IsFullScreen());
  EXPECT_EQ(framework->Frame(), BRect(0, 0, 1023, 767));
  quit_window(framework);
  display_control::set_window_mode_supported(true);
}

}  // namespace framework_fixture
