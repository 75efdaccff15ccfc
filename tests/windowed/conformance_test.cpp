// The behaviour every framework shares, run against the windowed ones.
#include <gtest/gtest.h>

#include <InterfaceDefs.h>
#include <Window.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include "FrmBmpWindow.h"
#include "FrmNullWindow.h"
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

BWindow* bare_window(FrameworkParams& params, const char* title) {
  return new BWindow(BRect(B_ORIGIN, params.corner), title, B_TITLED_WINDOW,
                     B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE);
}

}  // namespace

template <>
struct FrameworkTraits<FrmNullWindow> {
  static FrameworkParams Params() { return small_frame(); }
  static BWindow* NewPlatformBase(FrameworkParams& p) { return bare_window(p, "Null Framework"); }
  // The destructor frees a buffer that was never allocated: os_free reports it.
  static std::string TeardownStderrWithoutResources() {
    const status_t code = area_for(NULL);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<uint32>(code));
    return std::string("os_free(): failure at area_for(), error code 0x") + digits +
           ", translating as \"" + strerror(code) + "\"\n";
  }
};

template <>
struct FrameworkTraits<FrmBmpWindow> {
  static FrameworkParams Params() { return small_frame(); }
  static BWindow* NewPlatformBase(FrameworkParams& p) {
    return bare_window(p, "BView_BBitmap Framework");
  }
  static std::string TeardownStderrWithoutResources() { return ""; }
};

using WindowedFrameworks = ::testing::Types<FrmNullWindow, FrmBmpWindow>;
INSTANTIATE_TYPED_TEST_SUITE_P(Windowed, FrameworkConformance, WindowedFrameworks);

// The creation values and the placement of the windowed frameworks.
template <typename F>
class WindowedFrameworkWindow : public ::testing::Test {};
TYPED_TEST_SUITE(WindowedFrameworkWindow, WindowedFrameworks);

TYPED_TEST(WindowedFrameworkWindow, HasItsTitleAndCreationValuesAndIsCentred) {
  RunningApplication app;
  FrameworkParams params = small_frame();
  params.corner = BPoint(319, 239);
  long status = B_OK;
  const char* message = NULL;
  TypeParam* framework = new TypeParam(params, status, message);
  ASSERT_EQ(status, B_OK) << message;
  const char* title = std::is_same_v<TypeParam, FrmNullWindow> ? "Null Framework"
                                                                : "BView_BBitmap Framework";
  EXPECT_STREQ(framework->Title(), title);
  EXPECT_EQ(framework->Type(), B_TITLED_WINDOW);
  EXPECT_EQ(framework->Flags(), uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
  EXPECT_EQ(framework->Workspaces(), uint32(B_CURRENT_WORKSPACE));
  // On the default 1024 x 768 screen a 320 x 240 frame goes to (352, 264).
  EXPECT_EQ(framework->Frame(), BRect(352, 264, 352 + 319, 264 + 239));
  EXPECT_EQ(framework->Bounds(), BRect(0, 0, 319, 239));
  quit_window(framework);
}

}  // namespace framework_fixture
