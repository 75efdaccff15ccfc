// BWindow on the display server: showing, activation with minimize and restore, view
// handlers, updates, the close box, geometry.
#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Application.h>
#include <DisplayControl.h>
#include <KernelControl.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <tuple>
#include <vector>

#include "../server/display_test_util.h"
#include "alloc_fault.h"
#include "framework_fixture.h"
#include "test_support.h"

using display_test::Capture;
using display_test::EventLog;
using display_test::FillView;
using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using framework_fixture::WindowDrain;
using test_support::wait_until;

namespace {

struct Activation {
  std::string who;      // "window" or "view"
  bool active;
  bool minimized;       // IsMinimized() inside the hook
  bool on_window_thread;
};

class ActivationView : public BView {
public:
  explicit ActivationView(EventLog<Activation>* log)
      : BView(BRect(0, 0, 9, 9), "activation", B_FOLLOW_NONE, 0), fLog(log) {}
  void WindowActivated(bool active) override {
    fLog->Add({"view", active, Window()->IsMinimized(), find_thread(NULL) == Window()->Thread()});
  }

private:
  EventLog<Activation>* fLog;
};

class ActivationWindow : public BWindow {
public:
  ActivationWindow(BRect frame, const char* title)
      : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE) {
    AddChild(new ActivationView(&views));
  }
  void WindowActivated(bool active) override {
    window.Add({"window", active, IsMinimized(), find_thread(NULL) == Thread()});
  }
  void Minimized(bool minimized) override { minimizes.Add(minimized); }
  EventLog<Activation> window;
  EventLog<Activation> views;
  EventLog<bool> minimizes;   // each Minimized() call
};

struct Expected {
  bool active;
  bool minimized;
};

void expect_sequence(const EventLog<Activation>& log, const std::vector<Expected>& expected,
                     const char* who) {
  ASSERT_TRUE(log.WaitCount(expected.size())) << who;
  std::vector<Activation> events = log.Events();
  ASSERT_EQ(events.size(), expected.size()) << who;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].active, expected[i].active) << who << " event " << i;
    EXPECT_EQ(events[i].minimized, expected[i].minimized) << who << " event " << i;
    EXPECT_TRUE(events[i].on_window_thread) << who << " event " << i;
  }
}

}  // namespace

TEST(WindowActivation, ShowActivatesAndTheActiveStateAlternatesPerWindow) {
  RunningApplication app;
  ActivationWindow* a = new ActivationWindow(BRect(50, 50, 249, 149), "A");
  ActivationWindow* b = new ActivationWindow(BRect(400, 50, 599, 149), "B");
  WindowDrain drain_a(a);
  WindowDrain drain_b(b);
  EXPECT_FALSE(a->IsActive());

  a->Show();
  EXPECT_EQ(display_control::active_window(), a);
  b->Show();                                     // B takes the focus from A
  EXPECT_EQ(display_control::active_window(), b);
  ASSERT_EQ(display_control::activate(b), B_OK);  // no change: no hook
  ASSERT_EQ(display_control::activate(a), B_OK);
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  EXPECT_EQ(display_control::active_window(), nullptr);
  ASSERT_EQ(display_control::deactivate_all(), B_OK);  // again: nothing
  ASSERT_TRUE(drain_a.Drain());
  ASSERT_TRUE(drain_b.Drain());

  expect_sequence(a->window, {{true, false}, {false, false}, {true, false}, {false, false}}, "A");
  expect_sequence(a->views, {{true, false}, {false, false}, {true, false}, {false, false}},
                  "A's view");
  expect_sequence(b->window, {{true, false}, {false, false}}, "B");
  expect_sequence(b->views, {{true, false}, {false, false}}, "B's view");
  quit_window(b);
  quit_window(a);
}

// Minimizing deactivates and restoring activates; the hooks already see the new
// minimized state. Minimizing an inactive window changes no activation at all, and its
// Minimized() hook is told all the same.
TEST(WindowActivation, MinimizeAndRestoreReportTheNewStateInTheHooks) {
  RunningApplication app;
  ActivationWindow* a = new ActivationWindow(BRect(50, 50, 249, 149), "A");
  ActivationWindow* b = new ActivationWindow(BRect(400, 50, 599, 149), "B");
  WindowDrain drain_a(a);
  WindowDrain drain_b(b);
  a->Show();
  b->Show();

  ASSERT_EQ(display_control::minimize(b), B_OK);   // active: deactivated
  EXPECT_TRUE(b->IsMinimized());
  EXPECT_EQ(display_control::active_window(), nullptr);
  ASSERT_EQ(display_control::minimize(b), B_OK);   // already: nothing
  ASSERT_EQ(display_control::restore(b), B_OK);    // activated again
  EXPECT_FALSE(b->IsMinimized());
  EXPECT_EQ(display_control::active_window(), b);
  ASSERT_EQ(display_control::minimize(a), B_OK);   // inactive: no activation change
  ASSERT_EQ(display_control::restore(a), B_OK);    // restoring activates it
  b->Minimize(true);                               // the kit's call, from another thread
  b->Minimize(false);
  ASSERT_TRUE(drain_a.Drain());
  ASSERT_TRUE(drain_b.Drain());

  expect_sequence(b->window,
                  {{true, false},
                   {false, true},     // minimized
                   {true, false},     // restored
                   {false, false},    // A restored takes the focus
                   {true, false}},    // B restored again (its minimize had no focus to lose)
                  "B");
  expect_sequence(a->window, {{true, false}, {false, false}, {true, false}, {false, false}}, "A");
  expect_sequence(b->views,
                  {{true, false}, {false, true}, {true, false}, {false, false}, {true, false}},
                  "B's view");
  ASSERT_TRUE(b->minimizes.WaitCount(4));
  EXPECT_EQ(b->minimizes.Events(), (std::vector<bool>{true, false, true, false}));
  ASSERT_TRUE(a->minimizes.WaitCount(2));
  EXPECT_EQ(a->minimizes.Events(), (std::vector<bool>{true, false}));
  quit_window(b);
  quit_window(a);
}

// Activating a minimized window restores it; restoring a hidden window brings it back
// from the minimized state only, so that it takes the focus from nobody until it is
// shown.
TEST(WindowActivation, ActivatingRestoresAndRestoringAHiddenWindowTakesNoFocus) {
  RunningApplication app;
  ActivationWindow* a = new ActivationWindow(BRect(50, 50, 249, 149), "A");
  ActivationWindow* b = new ActivationWindow(BRect(100, 80, 299, 179), "B");
  a->Show();
  b->Show();
  ASSERT_EQ(display_control::minimize(b), B_OK);
  ASSERT_EQ(display_control::activate(a), B_OK);

  ASSERT_EQ(display_control::activate(b), B_OK);
  EXPECT_FALSE(b->IsMinimized());
  EXPECT_EQ(display_control::active_window(), b);
  EXPECT_EQ(display_control::windows_front_to_back(), (std::vector<BWindow*>{b, a}));

  ASSERT_EQ(display_control::minimize(b), B_OK);
  ASSERT_EQ(display_control::activate(a), B_OK);
  b->Hide();
  ASSERT_EQ(display_control::restore(b), B_OK);
  EXPECT_FALSE(b->IsMinimized());
  EXPECT_EQ(display_control::active_window(), a);
  EXPECT_EQ(display_control::windows_front_to_back(), std::vector<BWindow*>{a});
  b->Show();
  EXPECT_EQ(display_control::active_window(), b);
  EXPECT_EQ(display_control::windows_front_to_back(), (std::vector<BWindow*>{b, a}));
  quit_window(b);
  quit_window(a);
}

TEST(WindowActivation, HidingTheActiveWindowDeactivatesItAndShowingAgainActivates) {
  RunningApplication app;
  ActivationWindow* a = new ActivationWindow(BRect(50, 50, 249, 149), "A");
  WindowDrain drain(a);
  a->Show();
  a->Hide();
  EXPECT_TRUE(a->IsHidden());
  EXPECT_EQ(display_control::active_window(), nullptr);
  EXPECT_TRUE(display_control::windows_front_to_back().empty());
  a->Show();
  EXPECT_FALSE(a->IsHidden());
  ASSERT_TRUE(drain.Drain());
  expect_sequence(a->window, {{true, false}, {false, false}, {true, false}}, "A");
  quit_window(a);
}

// Show and Hide nest: a window hidden twice needs two Show calls.
TEST(WindowVisibility, ShowAndHideNest) {
  BWindow* w = new BWindow(BRect(10, 10, 109, 109), "Nest", B_TITLED_WINDOW, 0);
  EXPECT_TRUE(w->IsHidden());
  w->Show();
  EXPECT_FALSE(w->IsHidden());
  w->Hide();
  w->Hide();
  w->Show();
  EXPECT_TRUE(w->IsHidden());
  EXPECT_TRUE(display_control::windows_front_to_back().empty());
  w->Show();
  EXPECT_FALSE(w->IsHidden());
  EXPECT_EQ(display_control::windows_front_to_back(), std::vector<BWindow*>{w});
  quit_window(w);
}

namespace {

class MessageView : public BView {
public:
  MessageView() : BView(BRect(0, 0, 9, 9), "messages", B_FOLLOW_NONE, 0) {}
  void MessageReceived(BMessage* message) override {
    if (message->what == 'tMSG') {
      int32 value = 0;
      message->FindInt32("value", &value);
      received.Add({value, find_thread(NULL) == Window()->Thread() && Window()->IsLocked()});
      return;
    }
    BView::MessageReceived(message);
  }
  struct Received {
    int32 value;
    bool on_locked_window_thread;
  };
  EventLog<Received> received;
};

}  // namespace

TEST(WindowMessages, PostMessageToAViewReachesItOnTheWindowThreadInOrder) {
  RunningApplication app;
  BWindow* w = new BWindow(BRect(10, 10, 109, 109), "Messages", B_TITLED_WINDOW, 0);
  MessageView* view = new MessageView();
  BView* parent = new BView(BRect(0, 0, 99, 99), "parent", B_FOLLOW_ALL_SIDES, 0);
  parent->AddChild(view);
  w->AddChild(parent);
  EXPECT_EQ(view->Looper(), w);
  w->Show();
  for (int32 i = 0; i < 20; ++i) {
    BMessage message('tMSG');
    message.AddInt32("value", i);
    ASSERT_EQ(w->PostMessage(&message, view), B_OK);
  }
  ASSERT_TRUE(view->received.WaitCount(20));
  std::vector<MessageView::Received> received = view->received.Events();
  for (int32 i = 0; i < 20; ++i) {
    EXPECT_EQ(received[i].value, i);
    EXPECT_TRUE(received[i].on_locked_window_thread);
  }
  // A view removed from the window no longer takes its messages.
  ASSERT_TRUE(w->Lock());
  EXPECT_TRUE(parent->RemoveChild(view));
  w->Unlock();
  EXPECT_EQ(view->Looper(), nullptr);
  EXPECT_NE(w->PostMessage('tMSG', view), B_OK);
  delete view;
  quit_window(w);
}

namespace {

constexpr uint32 kRepaint = 'tRPT';

class CountingView : public BView {
public:
  CountingView(BRect frame, rgb_color color)
      : BView(frame, "counting", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fColor(color) {
    SetViewColor(B_TRANSPARENT_COLOR);
  }
  void Draw(BRect update) override {
    SetHighColor(fColor);
    FillRect(update);
    draws.fetch_add(1);
  }
  void MessageReceived(BMessage* message) override {
    if (message->what != kRepaint) return BView::MessageReceived(message);
    fColor = rgb_color{0, 0, 255, 255};
    int before = draws.load();
    Invalidate();
    Window()->UpdateIfNeeded();
    drawn_before_return = draws.load() > before;
    Capture capture = Capture::Take();
    BPoint corner = ConvertToScreen(BPoint(5, 5));
    blue_before_return = display_test::same_rgb(capture.at(int32(corner.x), int32(corner.y)),
                                                rgb_color{0, 0, 255, 255});
    repainted.store(true);
  }
  std::atomic<int> draws{0};
  std::atomic<bool> repainted{false};
  bool drawn_before_return = false;
  bool blue_before_return = false;

private:
  rgb_color fColor;
};

// Posts to a locked window until its queue is full and the allocation to grow it fails;
// the result of the last post.
status_t fill_queue_until_it_cannot_grow(BWindow* window) {
  status_t posted = B_OK;
  for (int i = 0; i < 100000 && posted == B_OK; i++) {
    alloc_fault::fail_nth(1, alloc_fault::Threads::ThisThread);
    posted = window->PostMessage('tNOP');
  }
  alloc_fault::clear();
  return posted;
}

// A window with one red counting view, shown and drawn once.
void show_counting_window(BWindow** window, CountingView** view) {
  *window = new BWindow(BRect(100, 100, 299, 199), "Updates", B_TITLED_WINDOW, 0);
  *view = new CountingView(BRect(0, 0, 199, 99), rgb_color{255, 0, 0, 255});
  (*window)->AddChild(*view);
  (*window)->Show();
  ASSERT_TRUE(wait_until([&] { return (*view)->draws.load() > 0; }));
}

}  // namespace

TEST(WindowUpdates, UpdateIfNeededRunsDrawBeforeItReturns) {
  RunningApplication app;
  BWindow* w = nullptr;
  CountingView* view = nullptr;
  ASSERT_NO_FATAL_FAILURE(show_counting_window(&w, &view));
  ASSERT_EQ(w->PostMessage(kRepaint, view), B_OK);
  ASSERT_TRUE(wait_until([&] { return view->repainted.load(); }));
  EXPECT_TRUE(view->drawn_before_return);
  EXPECT_TRUE(view->blue_before_return);
  quit_window(w);
}

// An update message that cannot be posted (the window's queue is full and cannot grow)
// does not leave the window waiting for good: the next invalidation posts one.
TEST(WindowUpdates, AnUpdateThatCouldNotBePostedIsPostedByTheNextInvalidation) {
  RunningApplication app;
  BWindow* w = nullptr;
  CountingView* view = nullptr;
  ASSERT_NO_FATAL_FAILURE(show_counting_window(&w, &view));

  ASSERT_TRUE(w->Lock());   // its thread handles nothing meanwhile: the queue fills
  ASSERT_EQ(fill_queue_until_it_cannot_grow(w), B_NO_MEMORY);
  alloc_fault::fail_nth(1, alloc_fault::Threads::ThisThread);
  view->Invalidate();               // its update message cannot be posted
  alloc_fault::clear();
  const int drawn = view->draws.load();
  w->Unlock();
  ASSERT_TRUE(w->Lock());
  view->Invalidate();
  w->Unlock();
  EXPECT_TRUE(wait_until([&] { return view->draws.load() > drawn; }));
  quit_window(w);
}

// An activation change that cannot be posted (the window's queue is full and cannot
// grow) is not lost: the server tells it with the next change of the screen.
class ActiveFlagView : public BView {
public:
  ActiveFlagView() : BView(BRect(0, 0, 9, 9), "active flag", B_FOLLOW_NONE, 0) {}
  void WindowActivated(bool is_active) override { active.store(is_active); }
  std::atomic<bool> active{false};
};

TEST(WindowUpdates, AnActivationChangeThatCouldNotBePostedIsToldWithTheNextChange) {
  RunningApplication app;
  BWindow* w = new BWindow(BRect(100, 100, 299, 199), "Activation", B_TITLED_WINDOW, 0);
  ActiveFlagView* view = new ActiveFlagView;
  w->AddChild(view);
  w->Show();
  ASSERT_TRUE(wait_until([&] { return view->active.load(); }));

  ASSERT_TRUE(w->Lock());   // its thread handles nothing meanwhile: the queue fills
  ASSERT_EQ(fill_queue_until_it_cannot_grow(w), B_NO_MEMORY);
  const int64 failures = alloc_fault::failures();
  alloc_fault::fail_nth(1);          // the server's post of the deactivation
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  alloc_fault::clear();
  ASSERT_EQ(alloc_fault::failures(), failures + 1);
  w->Unlock();

  ASSERT_EQ(display_control::move(w, 120, 110), B_OK);   // the next change of the screen
  EXPECT_TRUE(wait_until([&] { return !view->active.load(); }));
  quit_window(w);
}

// The view colour fills an exposed area before Draw; B_TRANSPARENT_COLOR leaves it alone,
// and only B_WILL_DRAW views get Draw.
TEST(WindowUpdates, ViewColourFillsExposedAreasUnlessTransparent) {
  RunningApplication app;
  BWindow* w = new BWindow(BRect(100, 100, 399, 199), "Colours", B_TITLED_WINDOW, 0);
  BView* filled = new BView(BRect(0, 0, 99, 99), "filled", B_FOLLOW_NONE, 0);
  filled->SetViewColor(rgb_color{0, 200, 0, 255});
  CountingView* transparent = new CountingView(BRect(100, 0, 199, 99), rgb_color{200, 0, 0, 255});
  w->AddChild(filled);
  w->AddChild(transparent);
  w->Show();
  ASSERT_TRUE(wait_until([&] { return transparent->draws.load() > 0; }));
  w->Sync();
  WindowDrain drain(w);
  ASSERT_TRUE(drain.Drain());
  Capture capture = Capture::Take();
  EXPECT_TRUE(display_test::same_rgb(capture.at(150, 150), rgb_color{0, 200, 0, 255}))
      << display_test::describe(capture.at(150, 150));
  EXPECT_TRUE(display_test::same_rgb(capture.at(250, 150), rgb_color{200, 0, 0, 255}))
      << display_test::describe(capture.at(250, 150));
  quit_window(w);
}

// Covering part of a window and uncovering it again redraws only what was exposed, and a
// window's drawing never lands on the window above it.
TEST(WindowUpdates, ExposedPartsAreRedrawnAndDrawingStaysInTheVisibleRegion) {
  RunningApplication app;
  BWindow* below = new BWindow(BRect(100, 100, 399, 299), "Below", B_TITLED_WINDOW, 0);
  CountingView* red = new CountingView(BRect(0, 0, 299, 199), rgb_color{255, 0, 0, 255});
  below->AddChild(red);
  BWindow* above = new BWindow(BRect(200, 150, 299, 249), "Above", B_BORDERED_WINDOW, 0);
  BView* green = new BView(BRect(0, 0, 99, 99), "green", B_FOLLOW_NONE, 0);
  green->SetViewColor(rgb_color{0, 255, 0, 255});
  above->AddChild(green);
  below->Show();
  ASSERT_TRUE(wait_until([&] { return red->draws.load() > 0; }));
  above->Show();
  WindowDrain drain_above(above);
  ASSERT_TRUE(drain_above.Drain());

  // The lower window repaints all of itself: clipped, the upper one stays green.
  ASSERT_TRUE(below->Lock());
  red->Invalidate();
  below->UpdateIfNeeded();
  below->Unlock();
  Capture covered = Capture::Take();
  EXPECT_TRUE(display_test::same_rgb(covered.at(250, 200), rgb_color{0, 255, 0, 255}));
  EXPECT_TRUE(display_test::same_rgb(covered.at(150, 200), rgb_color{255, 0, 0, 255}));

  int draws = red->draws.load();
  above->Hide();
  ASSERT_TRUE(wait_until([&] { return red->draws.load() > draws; }));
  WindowDrain drain_below(below);
  ASSERT_TRUE(drain_below.Drain());
  Capture exposed = Capture::Take();
  EXPECT_TRUE(display_test::same_rgb(exposed.at(250, 200), rgb_color{255, 0, 0, 255}));
  quit_window(above);
  quit_window(below);
}

namespace {

void set_colour(BWindow* window, FillView* view, rgb_color colour) {
  ASSERT_TRUE(window->Lock());
  view->colour = colour;
  window->Unlock();
}

}  // namespace

// What a change of the screen exposes of a window, and only that, is drawn again: the
// part a window above uncovers when it goes (in the window's coordinates, off the
// diagonal so that x and y cannot be confused), all of a moved window at its new place,
// nothing for a change of its tab.
TEST(WindowUpdates, EachChangeRedrawsWhatItExposesAndNothingElse) {
  RunningApplication app;
  BWindow* below = new BWindow(BRect(150, 100, 449, 299), "Below", B_TITLED_WINDOW, 0);
  FillView* paint = new FillView(below->Bounds());
  below->AddChild(paint);
  // Its content with its one-pixel border covers (249, 129) to (350, 230).
  BWindow* above = new BWindow(BRect(250, 130, 349, 229), "Above", B_BORDERED_WINDOW, 0);
  below->Show();
  above->Show();
  WindowDrain drain_below(below);
  WindowDrain drain_above(above);
  ASSERT_TRUE(drain_below.Drain());
  ASSERT_TRUE(drain_above.Drain());
  const rgb_color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 160, 0, 255},
      grey{90, 90, 90, 255};
  struct Pixel {
    int32 x, y;
    rgb_color colour;
  };
  auto expect_pixels = [](const std::vector<Pixel>& pixels) {
    Capture capture = Capture::Take();
    for (const Pixel& p : pixels) {
      EXPECT_TRUE(display_test::same_rgb(capture.at(p.x, p.y), p.colour))
          << "(" << p.x << ", " << p.y << "): " << display_test::describe(capture.at(p.x, p.y));
    }
  };
  expect_pixels({{160, 110, red}, {449, 299, red}, {248, 128, red}});

  // The window above goes: exactly its place, border included, is drawn again.
  ASSERT_NO_FATAL_FAILURE(set_colour(below, paint, blue));
  above->Hide();
  ASSERT_TRUE(drain_below.Drain());
  expect_pixels({{249, 129, blue}, {350, 230, blue}, {249, 230, blue}, {350, 129, blue},
                 {300, 180, blue},
                 {248, 129, red}, {249, 128, red}, {351, 230, red}, {350, 231, red},
                 {160, 110, red}, {449, 299, red}});

  // Moved in both coordinates: all of it, at its new place.
  ASSERT_NO_FATAL_FAILURE(set_colour(below, paint, green));
  ASSERT_EQ(display_control::move(below, 170, 90), B_OK);
  ASSERT_TRUE(drain_below.Drain());
  expect_pixels({{170, 90, green}, {469, 289, green}, {469, 90, green}, {170, 289, green},
                 {300, 180, green}});

  // Its tab changes colour, and the content is left as it is.
  ASSERT_NO_FATAL_FAILURE(set_colour(below, paint, grey));
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  ASSERT_EQ(display_control::activate(below), B_OK);
  ASSERT_TRUE(drain_below.Drain());
  expect_pixels({{170, 90, green}, {469, 289, green}, {300, 180, green}});
  quit_window(above);
  quit_window(below);
}

namespace {

std::atomic<thread_id> g_destructor_thread{-1};
std::atomic<int> g_quit_requests{0};

class ClosingWindow : public BWindow {
public:
  ClosingWindow() : BWindow(BRect(100, 100, 299, 199), "Closing", B_TITLED_WINDOW, 0) {}
  ~ClosingWindow() override { g_destructor_thread.store(find_thread(NULL)); }
  bool QuitRequested() override {
    g_quit_requests.fetch_add(1);
    return true;
  }
};

}  // namespace

TEST(WindowClose, TheCloseBoxQuitsTheWindowWhichIsDeletedOnItsOwnThread) {
  RunningApplication app;
  ClosingWindow* w = new ClosingWindow();
  w->Show();
  thread_id thread = w->Thread();
  ASSERT_GE(thread, 0);
  ASSERT_EQ(display_control::click_close_box(w), B_OK);
  ASSERT_TRUE(wait_until([&] { return g_destructor_thread.load() >= 0; }));
  EXPECT_EQ(g_destructor_thread.load(), thread);
  EXPECT_EQ(g_quit_requests.load(), 1);
  status_t exit_value;
  wait_for_thread(thread, &exit_value);
  EXPECT_TRUE(display_control::windows_front_to_back().empty());
  // The server has forgotten it: actions on it fail cleanly.
  EXPECT_EQ(display_control::click_close_box(w), B_BAD_VALUE);
}

TEST(WindowClose, AWindowThatCannotBeClosedRefusesTheCloseBox) {
  BWindow* w = new BWindow(BRect(100, 100, 299, 199), "Fixed", B_TITLED_WINDOW, B_NOT_CLOSABLE);
  w->Show();
  EXPECT_EQ(display_control::click_close_box(w), B_NOT_ALLOWED);
  quit_window(w);
}

TEST(WindowGeometry, FrameBoundsAndMoves) {
  BWindow* w = new BWindow(BRect(10.4f, 20.6f, 329.4f, 260.6f), "Geometry", B_TITLED_WINDOW, 0);
  EXPECT_EQ(w->Frame(), BRect(10, 21, 329, 261));
  EXPECT_EQ(w->Bounds(), BRect(0, 0, 319, 240));
  w->MoveTo(352, 264);
  EXPECT_EQ(w->Frame(), BRect(352, 264, 671, 504));
  w->MoveBy(-2, 6);
  EXPECT_EQ(w->Frame().LeftTop(), BPoint(350, 270));
  w->Show();
  ASSERT_EQ(display_control::move(w, 0, 30), B_OK);
  EXPECT_EQ(w->Frame().LeftTop(), BPoint(0, 30));
  EXPECT_EQ(w->Bounds(), BRect(0, 0, 319, 240));
  quit_window(w);
}

TEST(WindowGeometry, NeverShownWindowQuitOnTheCallersThreadDetachesCleanly) {
  BWindow* w = new BWindow(BRect(10, 10, 109, 109), "Unshown", B_TITLED_WINDOW, 0);
  w->AddChild(new BView(BRect(0, 0, 99, 99), "child", B_FOLLOW_ALL_SIDES, B_WILL_DRAW));
  quit_window(w);
  BWindow* other = new BWindow(BRect(10, 10, 109, 109), "Other", B_TITLED_WINDOW, 0);
  other->Show();
  EXPECT_EQ(display_control::windows_front_to_back(), std::vector<BWindow*>{other});
  quit_window(other);
}

// Resizing the window moves and resizes its views as their resizing modes say, down the
// tree.
TEST(WindowGeometry, ViewsFollowTheirResizingModesWhenTheWindowIsResized) {
  BWindow* w = new BWindow(BRect(10, 10, 209, 109), "Resize", B_TITLED_WINDOW, 0);
  struct Row {
    uint32 mode;
    BRect before;
    BRect after;   // once the window is 100 wider and 50 taller
  };
  const Row rows[] = {
      {B_FOLLOW_NONE, BRect(10, 10, 19, 19), BRect(10, 10, 19, 19)},
      {B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 19, 19), BRect(10, 10, 19, 19)},
      {B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(10, 10, 19, 19), BRect(110, 60, 119, 69)},
      {B_FOLLOW_ALL_SIDES, BRect(0, 0, 199, 99), BRect(0, 0, 299, 149)},
      {B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, BRect(5, 80, 194, 99), BRect(5, 130, 294, 149)},
      {B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(90, 40, 109, 59), BRect(140, 65, 159, 84)},
  };
  std::vector<BView*> views;
  for (const Row& row : rows) {
    views.push_back(new BView(row.before, "follower", row.mode, 0));
    w->AddChild(views.back());
  }
  // A child of the growing view follows it in turn.
  BView* grandchild = new BView(BRect(190, 90, 199, 99), "corner",
                                B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, 0);
  views[3]->AddChild(grandchild);
  w->ResizeTo(299, 149);
  EXPECT_EQ(w->Bounds(), BRect(0, 0, 299, 149));
  ASSERT_TRUE(w->Lock());
  for (size_t i = 0; i < views.size(); ++i) {
    EXPECT_EQ(views[i]->Frame(), rows[i].after) << "row " << i;
  }
  EXPECT_EQ(grandchild->Frame(), BRect(290, 140, 299, 149));
  w->Unlock();
  quit_window(w);
}

// The server draws the tab (with the title and a close box) above the content area and
// a border around it; the tab shows whether the window is active.
TEST(WindowDecorations, TabWithTitleAndCloseBoxOutsideTheContentArea) {
  BWindow* w = new BWindow(BRect(100, 100, 399, 199), "Decorated window", B_TITLED_WINDOW, 0);
  BView* content = new BView(w->Bounds(), "content", B_FOLLOW_ALL_SIDES, 0);
  content->SetViewColor(rgb_color{0, 120, 0, 255});
  w->AddChild(content);
  w->Show();
  WindowDrain drain(w);
  ASSERT_TRUE(drain.Drain());
  const rgb_color desktop = ui_color(B_DESKTOP_COLOR);
  const rgb_color tab = ui_color(B_WINDOW_TAB_COLOR);

  Capture active = Capture::Take();
  // The content area is exactly the frame: the view fills it to its edges.
  EXPECT_TRUE(display_test::same_rgb(active.at(100, 100), rgb_color{0, 120, 0, 255}));
  EXPECT_TRUE(display_test::same_rgb(active.at(399, 199), rgb_color{0, 120, 0, 255}));
  // A border just outside it.
  EXPECT_FALSE(display_test::same_rgb(active.at(99, 150), desktop));
  EXPECT_FALSE(display_test::same_rgb(active.at(400, 150), desktop));
  EXPECT_FALSE(display_test::same_rgb(active.at(250, 200), desktop));
  // The tab above it, in the tab colour, with the close box at its left and the title's
  // ink after it.
  EXPECT_TRUE(display_test::same_rgb(active.at(101, 82), tab)) << display_test::describe(active.at(101, 82));
  int close_box = 0;
  for (int32 y = 80; y <= 98; ++y)
    for (int32 x = 100; x <= 116; ++x) close_box += !display_test::same_rgb(active.at(x, y), tab);
  EXPECT_GT(close_box, 20);
  int ink = 0;
  for (int32 y = 80; y <= 98; ++y)
    for (int32 x = 120; x <= 230; ++x) ink += !display_test::same_rgb(active.at(x, y), tab);
  EXPECT_GT(ink, 40);
  // Above the tab, and right of it, the desktop.
  EXPECT_TRUE(display_test::same_rgb(active.at(150, 78), desktop));
  EXPECT_TRUE(display_test::same_rgb(active.at(395, 85), desktop));
  // The close box: 11 pixels square, its outline on its edges and the tab just past them.
  const rgb_color outline{110, 110, 110, 255};
  auto close_box_at = [&](const Capture& capture, int32 left, int32 top) {
    for (auto [x, y, colour] : {std::tuple{left, top, outline}, std::tuple{left + 10, top + 10, outline},
                                std::tuple{left - 1, top + 5, tab}, std::tuple{left + 11, top + 5, tab},
                                std::tuple{left + 5, top - 1, tab}, std::tuple{left + 5, top + 11, tab}}) {
      EXPECT_TRUE(display_test::same_rgb(capture.at(x, y), colour))
          << "(" << x << ", " << y << "): " << display_test::describe(capture.at(x, y));
    }
  };
  close_box_at(active, 104, 84);

  // Moved a little, over where they were, the tab and its close box are drawn again
  // whole at their new place.
  w->MoveTo(103, 102);
  ASSERT_TRUE(drain.Drain());
  Capture moved = Capture::Take();
  close_box_at(moved, 107, 86);
  EXPECT_TRUE(display_test::same_rgb(moved.at(104, 89), tab)) << display_test::describe(moved.at(104, 89));
  w->MoveTo(100, 100);
  // Narrower than its title, the window's tab ends at its border.
  w->ResizeTo(59, 99);
  ASSERT_TRUE(drain.Drain());
  Capture narrow = Capture::Take();
  EXPECT_TRUE(display_test::same_rgb(narrow.at(160, 90), tab)) << display_test::describe(narrow.at(160, 90));
  EXPECT_TRUE(display_test::same_rgb(narrow.at(161, 90), desktop)) << display_test::describe(narrow.at(161, 90));
  w->ResizeTo(299, 99);
  ASSERT_TRUE(drain.Drain());

  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  Capture inactive = Capture::Take();
  EXPECT_FALSE(display_test::same_rgb(inactive.at(101, 82), tab));
  EXPECT_FALSE(display_test::same_rgb(inactive.at(101, 82), desktop));
  ASSERT_EQ(display_control::activate(w), B_OK);
  EXPECT_TRUE(display_test::same_rgb(Capture::Take().at(101, 82), tab));
  quit_window(w);
  EXPECT_TRUE(display_test::same_rgb(Capture::Take().at(101, 82), desktop));
}

// A window's tab and border drawn again (a new title, an activation) stay under the
// windows above it.
TEST(WindowDecorations, ATabDrawnAgainStaysUnderTheWindowAbove) {
  BWindow* lower = new BWindow(BRect(100, 100, 399, 199), "Lower", B_TITLED_WINDOW, 0);
  BWindow* upper = new BWindow(BRect(130, 60, 229, 119), "Upper", B_BORDERED_WINDOW, 0);
  BView* green = new BView(upper->Bounds(), "green", B_FOLLOW_ALL_SIDES, 0);
  green->SetViewColor(rgb_color{0, 160, 0, 255});
  upper->AddChild(green);
  lower->Show();
  upper->Show();
  WindowDrain drain(upper);
  ASSERT_TRUE(drain.Drain());
  const rgb_color desktop = ui_color(B_DESKTOP_COLOR);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "a new title" : "the lower window deactivated");
    if (round == 0) {
      lower->SetTitle("A new and longer title for the lower window");
    } else {
      ASSERT_EQ(display_control::activate(lower), B_OK);
      ASSERT_EQ(display_control::raise(upper), B_OK);
      ASSERT_TRUE(drain.Drain());
      ASSERT_EQ(display_control::deactivate_all(), B_OK);
    }
    Capture capture = Capture::Take();
    for (BPoint p : {BPoint(150, 90), BPoint(228, 81), BPoint(131, 98), BPoint(200, 100)}) {
      EXPECT_TRUE(display_test::same_rgb(capture.at(int32(p.x), int32(p.y)),
                                         rgb_color{0, 160, 0, 255}))
          << "(" << p.x << ", " << p.y << "): " << display_test::describe(capture.at(int32(p.x), int32(p.y)));
    }
    // The lower tab beside the upper window.
    EXPECT_FALSE(display_test::same_rgb(capture.at(110, 90), desktop));
    EXPECT_FALSE(display_test::same_rgb(capture.at(110, 90), rgb_color{0, 160, 0, 255}));
  }
  quit_window(upper);
  quit_window(lower);
}

// A window whose thread cannot be spawned at its first Show() stays hidden: shown, it
// would hold its place on screen (and direct access or the whole screen) with nothing to
// answer its close box. A later Show() tries again.
TEST(Window, AShowWithoutAThreadLeavesTheWindowHiddenUntilAShowThatGetsOne) {
  BWindow* window = new BWindow(BRect(40, 40, 200, 120), "threadless", B_TITLED_WINDOW, 0);
  kernel_control::inject_fault(kernel_control::Call::SpawnThread, 1, B_NO_MORE_THREADS);
  window->Show();
  kernel_control::clear_faults();
  EXPECT_TRUE(window->IsHidden());
  EXPECT_LT(window->Thread(), 0);
  const std::vector<BWindow*> shown = display_control::windows_front_to_back();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), window), 0);

  window->Show();
  EXPECT_FALSE(window->IsHidden());
  EXPECT_GE(window->Thread(), 0);
  EXPECT_TRUE(wait_until([&] {
    const std::vector<BWindow*> now = display_control::windows_front_to_back();
    return std::count(now.begin(), now.end(), window) == 1;
  }));
  quit_window(window);
}
