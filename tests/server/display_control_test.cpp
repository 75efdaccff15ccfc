// The control header: scan-out selection, video memory and its guard pages, mode
// changes seen by windows, and actions on windows the server does not know.
#include <gtest/gtest.h>

#include <DirectWindow.h>
#include <DisplayControl.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "display_test_util.h"
#include "framework_fixture.h"
#include "test_support.h"

using display_test::Capture;
using display_test::EventLog;
using framework_fixture::quit_window;
using framework_fixture::WindowDrain;
using test_support::StderrCapture;

TEST(Scanout, HeadlessIsTheDefaultAndUnknownNamesFallBackWithAMessage) {
  std::vector<std::string> names = display_control::available_scanouts();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "headless");
  EXPECT_EQ(display_control::scanout_name(), "headless");

  StderrCapture err;
  EXPECT_EQ(display_control::select_scanout("no-such-display"), B_NAME_NOT_FOUND);
  std::string text = err.Stop();
  EXPECT_NE(text.find("no-such-display"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_EQ(display_control::scanout_name(), "headless");
  EXPECT_EQ(display_control::select_scanout(nullptr), B_BAD_VALUE);
  EXPECT_EQ(display_control::select_scanout("headless"), B_OK);
  EXPECT_EQ(display_control::scanout_name(), "headless");
}

// FRAMEKIT_DISPLAY chooses the scan-out when the server starts; an unknown name gives one
// line and the headless scan-out. Run in a child so the server starts afresh there.
TEST(ScanoutDeathTest, TheEnvironmentVariableChoosesAndUnknownNamesFallBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("FRAMEKIT_DISPLAY", "bogus-display", 1);
        bool headless = display_control::scanout_name() == "headless";
        std::exit(headless ? 0 : 1);
      },
      testing::ExitedWithCode(0), "bogus-display");
}

// Video memory has an inaccessible page on either side: an overrun faults at once
// instead of corrupting something else.
TEST(VideoMemoryDeathTest, WritingPastEitherEndFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8* memory = display_control::video_memory();
  size_t size = display_control::video_memory_size();
  memory[0] = 1;
  memory[size - 1] = 1;   // both ends are usable
  EXPECT_DEATH(
      {
        volatile uint8* end = display_control::video_memory() + display_control::video_memory_size();
        end[0] = 1;
      },
      "");
  EXPECT_DEATH(
      {
        volatile uint8* before = display_control::video_memory() - 1;
        before[0] = 1;
      },
      "");
}

TEST(VideoMemory, SizeCanOnlyChangeWhileNoWindowExistsAndMustHoldTheDesktop) {
  EXPECT_EQ(display_control::video_memory_size(), size_t(32u << 20));
  EXPECT_EQ(display_control::set_video_memory_size(1024), B_BAD_VALUE);
  BWindow* w = new BWindow(BRect(10, 10, 109, 109), "Holder", B_TITLED_WINDOW, 0);
  EXPECT_EQ(display_control::set_video_memory_size(16u << 20), B_NOT_ALLOWED);
  quit_window(w);
  EXPECT_EQ(display_control::set_video_memory_size(16u << 20), B_OK);
  EXPECT_EQ(display_control::video_memory_size(), size_t(16u << 20));
  // The desktop was repainted in the new memory.
  Capture capture = Capture::Take();
  EXPECT_TRUE(display_test::same_rgb(capture.at(500, 500), ui_color(B_DESKTOP_COLOR)));
  // A mode that does not fit is refused, and the mode stays.
  EXPECT_EQ(display_control::set_mode(4096, 4096, B_RGB32), B_NO_MEMORY);
  EXPECT_EQ(display_control::current_mode().width, 1024);
}

namespace {

struct ScreenChange {
  BRect frame;
  color_space space;
};

class ScreenWatcher : public BWindow {
public:
  ScreenWatcher() : BWindow(BRect(10, 10, 109, 109), "Watcher", B_TITLED_WINDOW, 0) {}
  void ScreenChanged(BRect frame, color_space space) override { changes.Add({frame, space}); }
  void FrameMoved(BPoint where) override { moves.Add(where); }
  void WorkspaceActivated(int32 workspace, bool active) override {
    workspaces.Add({workspace, active});
  }
  EventLog<ScreenChange> changes;
  EventLog<BPoint> moves;
  EventLog<std::pair<int32, bool>> workspaces;
};

}  // namespace

TEST(Mode, WindowsHearOfModeChangesMovesAndWorkspaces) {
  ScreenWatcher* w = new ScreenWatcher();
  w->Show();
  ASSERT_EQ(display_control::set_mode(800, 600, B_CMAP8), B_OK);
  BScreen screen(w);
  EXPECT_EQ(screen.Frame(), BRect(0, 0, 799, 599));
  EXPECT_EQ(screen.ColorSpace(), B_CMAP8);
  ASSERT_TRUE(w->changes.WaitCount(1));
  EXPECT_EQ(w->changes.Events()[0].frame, BRect(0, 0, 799, 599));
  EXPECT_EQ(w->changes.Events()[0].space, B_CMAP8);
  ASSERT_EQ(screen.SetMode(1024, 768, B_RGB32), B_OK);
  ASSERT_TRUE(w->changes.WaitCount(2));
  EXPECT_EQ(w->changes.Events()[1].space, B_RGB32);

  // Every move is told, in one coordinate or in both, the user's and the program's; a
  // move to where the window is and a resize are not.
  ASSERT_EQ(display_control::move(w, 300, 200), B_OK);
  ASSERT_EQ(display_control::move(w, 300, 250), B_OK);
  ASSERT_EQ(display_control::move(w, 320, 250), B_OK);
  ASSERT_EQ(display_control::move(w, 320, 250), B_OK);
  w->ResizeTo(150, 80);
  w->MoveBy(-20, 0);
  w->MoveTo(300, 230);
  WindowDrain drain(w);
  ASSERT_TRUE(drain.Drain());
  EXPECT_EQ(w->moves.Events(), (std::vector<BPoint>{BPoint(300, 200), BPoint(300, 250),
                                                    BPoint(320, 250), BPoint(300, 250),
                                                    BPoint(300, 230)}));

  // Its workspace goes away and comes back.
  ASSERT_EQ(display_control::switch_workspace(3), B_OK);
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  ASSERT_TRUE(w->workspaces.WaitCount(2));
  EXPECT_EQ(w->workspaces.Events()[0], std::make_pair(int32(0), false));
  EXPECT_EQ(w->workspaces.Events()[1], std::make_pair(int32(0), true));
  quit_window(w);
}

// A window made for the current workspace belongs to the workspace current then; one
// for every workspace is on each of them and keeps the focus through a switch; coming
// back to a workspace gives the focus back to the window that had it there.
TEST(Workspaces, EachKeepsItsWindowsAndTheFocusItHad) {
  framework_fixture::RunningApplication app;
  ASSERT_EQ(display_control::switch_workspace(2), B_OK);
  BWindow* on_two = new BWindow(BRect(10, 10, 109, 109), "on two", B_TITLED_WINDOW, 0);
  on_two->Show();
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  BWindow* on_zero = new BWindow(BRect(200, 10, 299, 109), "on zero", B_TITLED_WINDOW, 0);
  on_zero->Show();
  EXPECT_EQ(display_control::windows_front_to_back(), std::vector<BWindow*>{on_zero});
  EXPECT_EQ(display_control::active_window(), on_zero);

  // To an empty workspace and back, and to the other window's workspace and back.
  ASSERT_EQ(display_control::switch_workspace(5), B_OK);
  EXPECT_TRUE(display_control::windows_front_to_back().empty());
  EXPECT_EQ(display_control::active_window(), nullptr);
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  EXPECT_EQ(display_control::active_window(), on_zero);
  ASSERT_EQ(display_control::switch_workspace(2), B_OK);
  EXPECT_EQ(display_control::windows_front_to_back(), std::vector<BWindow*>{on_two});
  EXPECT_EQ(display_control::active_window(), on_two);
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  EXPECT_EQ(display_control::active_window(), on_zero);
  // The desktop given the focus on a workspace keeps it there.
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  ASSERT_EQ(display_control::switch_workspace(2), B_OK);
  ASSERT_EQ(display_control::switch_workspace(0), B_OK);
  EXPECT_EQ(display_control::active_window(), nullptr);

  BWindow* everywhere = new BWindow(BRect(400, 10, 499, 109), "everywhere", B_TITLED_WINDOW,
                                    0, B_ALL_WORKSPACES);
  everywhere->Show();
  EXPECT_EQ(display_control::active_window(), everywhere);
  for (int32 workspace : {2, 31, 0}) {
    SCOPED_TRACE(workspace);
    ASSERT_EQ(display_control::switch_workspace(workspace), B_OK);
    EXPECT_EQ(display_control::active_window(), everywhere);
    EXPECT_EQ(display_control::windows_front_to_back().front(), everywhere);
  }
  quit_window(everywhere);
  quit_window(on_zero);
  quit_window(on_two);
}

TEST(Actions, OnWindowsTheServerDoesNotKnowFailCleanly) {
  BWindow* w = new BWindow(BRect(10, 10, 109, 109), "Gone", B_TITLED_WINDOW, 0);
  quit_window(w);   // never shown: deleted here, forgotten by the server
  EXPECT_EQ(display_control::click_close_box(w), B_BAD_VALUE);
  EXPECT_EQ(display_control::minimize(w), B_BAD_VALUE);
  EXPECT_EQ(display_control::restore(w), B_BAD_VALUE);
  EXPECT_EQ(display_control::activate(w), B_BAD_VALUE);
  EXPECT_EQ(display_control::raise(w), B_BAD_VALUE);
  EXPECT_EQ(display_control::move(w, 1, 1), B_BAD_VALUE);
  EXPECT_TRUE(display_control::visible_region(w).empty());
  EXPECT_EQ(display_control::click_close_box(nullptr), B_BAD_VALUE);
}

TEST(Actions, AWindowThatCannotMoveRefusesTheUsersMoveButMovesItself) {
  BWindow* w = new BWindow(BRect(10, 10, 109, 109), "Pinned", B_TITLED_WINDOW, B_NOT_MOVABLE);
  w->Show();
  EXPECT_EQ(display_control::move(w, 300, 300), B_NOT_ALLOWED);
  EXPECT_EQ(w->Frame().LeftTop(), BPoint(10, 10));
  w->MoveTo(300, 300);
  EXPECT_EQ(w->Frame().LeftTop(), BPoint(300, 300));
  quit_window(w);
}

namespace {

// Records the thread its DirectConnected hook runs on.
class HookThreadWindow : public BDirectWindow {
public:
  HookThreadWindow() : BDirectWindow(BRect(20, 20, 119, 119), "Hooked", B_TITLED_WINDOW, 0) {}
  void DirectConnected(direct_buffer_info*) override { hook_thread.store(find_thread(NULL)); }
  std::atomic<thread_id> hook_thread{-1};
};

}  // namespace

// The server's thread, which calls the hooks, goes by the name of its layer.
TEST(ServerThread, IsNamedDisplayServerAndCallsTheHooks) {
  HookThreadWindow* w = new HookThreadWindow();
  w->Show();   // returns once DirectConnected has
  const thread_id server = find_thread("display_server");
  ASSERT_GE(server, 0);
  EXPECT_EQ(w->hook_thread.load(), server);
  thread_info info;
  ASSERT_EQ(get_thread_info(server, &info), B_OK);
  EXPECT_STREQ(info.name, "display_server");
  quit_window(w);
}

namespace {

class ExitDirectWindow : public BDirectWindow {
public:
  ExitDirectWindow() : BDirectWindow(BRect(300, 300, 399, 399), "Direct", B_TITLED_WINDOW, 0) {}
  void DirectConnected(direct_buffer_info*) override {}
};

}  // namespace

// A program that exits with its windows still on the screen (a connected direct window,
// a window drawing) exits cleanly: the server stops without tearing anything down under
// the threads still running.
TEST(ShutdownDeathTest, ExitingWithWindowsOnTheScreenIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        BWindow* plain = new BWindow(BRect(10, 10, 209, 209), "Plain", B_TITLED_WINDOW, 0);
        BView* view = new BView(plain->Bounds(), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
        view->SetViewColor(rgb_color{10, 200, 10, 255});
        plain->AddChild(view);
        plain->Show();
        (new ExitDirectWindow())->Show();
        display_control::select_scanout("headless");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
