// The behaviour every framework shares, run against the windowed ones.
#include <gtest/gtest.h>

#include <InterfaceDefs.h>
#include <Window.h>

#include <string>
#include <type_traits>

#include "FrmBmpWindow.h"
#include "FrmNullWindow.h"
#define FRAMEWORK_CONFORMANCE_SUITE
#include "framework_fixture.h"

namespace framework_fixture {

// An explicit specialisation has to be declared before anything instantiates the template for that
// type, so both stand ahead of the suite instantiation below.
template <>
struct FrameworkTraits<FrmNullWindow> {
  static FrameworkParams Params() { return conformance_frame(); }
  static BWindow* NewPlatformBase(FrameworkParams& p) {
    return new_bare_window<BWindow>(p, "Null Framework");
  }
};

template <>
struct FrameworkTraits<FrmBmpWindow> {
  static FrameworkParams Params() { return conformance_frame(); }
  static BWindow* NewPlatformBase(FrameworkParams& p) {
    return new_bare_window<BWindow>(p, "BView_BBitmap Framework");
  }
};

using WindowedFrameworks = ::testing::Types<FrmNullWindow, FrmBmpWindow>;
INSTANTIATE_TYPED_TEST_SUITE_P(Windowed, FrameworkConformance, WindowedFrameworks);

// The creation values and the placement of the windowed frameworks.
template <typename F>
class WindowedFrameworkWindow : public ::testing::Test {};
TYPED_TEST_SUITE(WindowedFrameworkWindow, WindowedFrameworks);

TYPED_TEST(WindowedFrameworkWindow, HasItsTitleAndCreationValuesAndIsCentred) {
  // Declared first so that it outlives the window: a BWindow needs a BApplication.
  RunningApplication app;
  FrameworkParams params = conformance_frame();
  // The corner is the last pixel, not the size: 319, 239 gives a 320 by 240 frame.
  params.corner = BPoint(319, 239);
  // Also an input: with a nonzero value on entry, FrmNullWindow keeps that value and creates no
  // buffer or child view.
  long status = B_OK;
  const char* message = NULL;
  TypeParam* framework = new TypeParam(params, status, message);
  ASSERT_EQ(status, B_OK) << message;
  // Any type other than FrmNullWindow gets the second title, so a framework added to
  // WindowedFrameworks needs its own case here.
  const char* title = std::is_same_v<TypeParam, FrmNullWindow> ? "Null Framework"
                                                                : "BView_BBitmap Framework";
  expect_creation_values_and_centred(framework, title);
  EXPECT_EQ(framework->Bounds(), BRect(0, 0, 319, 239));
  // The window is destroyed by the time this returns, so every check on framework comes before it.
  quit_window(framework);
}

}  // namespace framework_fixture
