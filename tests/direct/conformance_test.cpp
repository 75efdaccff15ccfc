// The behaviour every framework shares, run against the two direct ones.
#include <gtest/gtest.h>

#include <DirectWindow.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <InterfaceDefs.h>
#include <View.h>

#include <string>
#include <type_traits>

#define FRAMEWORK_CONFORMANCE_SUITE
#include "framework_fixture.h"

namespace framework_fixture {

// The shared suite reaches a framework only through these traits, so a further framework needs its
// own specialization and an entry in DirectFrameworks.
template <>
struct FrameworkTraits<FrmDirectWindow> {
  static FrameworkParams Params() { return conformance_frame(); }
  static BWindow* NewPlatformBase(FrameworkParams& p) {
    return new_bare_window<BDirectWindow>(p, "BDirectWindow Framework");
  }
};

template <>
struct FrameworkTraits<FrmDirectWindowLC> {
  static FrameworkParams Params() { return conformance_frame(); }
  static BWindow* NewPlatformBase(FrameworkParams& p) {
    return new_bare_window<BDirectWindow>(p, "BDirectWindowLC Framework");
  }
};

using DirectFrameworks = ::testing::Types<FrmDirectWindow, FrmDirectWindowLC>;
// The specializations must stand above this line, because the instantiation already uses them.
INSTANTIATE_TYPED_TEST_SUITE_P(Direct, FrameworkConformance, DirectFrameworks);

// The creation values and the placement of the direct frameworks, in windowed mode and
// full screen.
template <typename F>
class DirectFrameworkWindow : public ::testing::Test {};
TYPED_TEST_SUITE(DirectFrameworkWindow, DirectFrameworks);

TYPED_TEST(DirectFrameworkWindow, HasItsTitleAndCreationValuesAndIsCentred) {
  RunningApplication app;
  FrameworkParams params = conformance_frame();
  // Both edges of a BRect are inclusive, so a corner of (319, 239) asks for 320 x 240 pixels.
  params.corner = BPoint(319, 239);
  // The constructor reads status as well as writing it: entered with anything but B_OK, it builds
  // only the platform base.
  long status = B_OK;
  const char* message = NULL;
  TypeParam* framework = new TypeParam(params, status, message);
  ASSERT_EQ(status, B_OK) << message;
  // Any type but FrmDirectWindow gets the LC title, so a third framework in the list needs its own
  // case here.
  const char* title = std::is_same_v<TypeParam, FrmDirectWindow> ? "BDirectWindow Framework"
                                                                  : "BDirectWindowLC Framework";
  expect_creation_values_and_centred(framework, title);
  EXPECT_FALSE(framework->IsFullScreen());
  // One content view over the whole frame, never painted by the window system.
  ASSERT_EQ(framework->CountChildren(), 1);
  BView* content = framework->ChildAt(0);
  EXPECT_EQ(content->Bounds(), framework->Bounds());
  EXPECT_EQ(content->ViewColor(), B_TRANSPARENT_COLOR);
  EXPECT_EQ(content->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));
  // Equality, not a bit test: an additional view flag fails here too.
  EXPECT_EQ(content->Flags(), uint32(B_WILL_DRAW));
  quit_window(framework);
}

TYPED_TEST(DirectFrameworkWindow, WithoutWindowModeItTakesTheWholeScreen) {
  RunningApplication app;
  // Set before construction, which is when the framework chooses between window and full screen.
  // The setting outlives the window, hence the reset at the end.
  display_control::set_window_mode_supported(false);
  FrameworkParams params = conformance_frame();
  long status = B_OK;
  const char* message = NULL;
  TypeParam* framework = new TypeParam(params, status, message);
  ASSERT_EQ(status, B_OK) << message;
  EXPECT_TRUE(framework->IsFullScreen());
  // 0 to 1023 and 0 to 767 inclusive is the whole 1024 x 768 screen, whatever corner the params
  // asked for.
  EXPECT_EQ(framework->Frame(), BRect(0, 0, 1023, 767));
  quit_window(framework);
  display_control::set_window_mode_supported(true);
}

}  // namespace framework_fixture
