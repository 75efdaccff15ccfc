// SDL's wake-up of a thread waiting for host events is an X event sent to one of its
// windows; sent to a window already destroyed it draws BadWindow, which must not end
// the program. Every other error still reaches the handler that was there before.

#include <gtest/gtest.h>

#include "scanout/x11_wakeup_errors.h"
#include "xvfb.h"

#include <X11/Xproto.h>

#include <vector>

namespace {

struct SeenError {
  int error_code;
  int request_code;
};

std::vector<SeenError> g_seen;
int g_later_calls = 0;

// The program's own handler: records what reaches it.
int record_error(Display*, XErrorEvent* error) {
  g_seen.push_back({error->error_code, error->request_code});
  return 0;
}

// A handler the program sets later, while a filter lives.
int count_later(Display*, XErrorEvent*) {
  ++g_later_calls;
  return 0;
}

// A window made and destroyed: its id names nothing any more.
Window gone_window(Display* display) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, window);
  XSync(display, False);
  return window;
}

void send_wakeup(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.format = 32;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

bool seen(int error_code, int request_code) {
  for (const SeenError& e : g_seen)
    if (e.error_code == error_code && e.request_code == request_code) return true;
  return false;
}

TEST(X11WakeupErrors, AWakeUpToAWindowGoneIsIgnoredAndEveryOtherErrorGoesOn) {
  demo_test::Xvfb xvfb;
  std::string error;
  if (!xvfb.start(&error)) GTEST_SKIP() << "no Xvfb: " << error;
  Display* display = XOpenDisplay(xvfb.display().c_str());
  ASSERT_NE(display, nullptr);
  XErrorHandler before = XSetErrorHandler(record_error);
  Window gone = gone_window(display);
  {
    fk::scanout::X11WakeupErrorFilter filter;
    send_wakeup(display, gone);
    EXPECT_FALSE(seen(BadWindow, X_SendEvent)) << "the wake-up's error reached the program";
    XMapWindow(display, gone);
    XSync(display, False);
    EXPECT_TRUE(seen(BadWindow, X_MapWindow)) << "another request's error was swallowed";
  }
  // Once the filter is gone, the program's handler has every error again.
  g_seen.clear();
  send_wakeup(display, gone);
  EXPECT_TRUE(seen(BadWindow, X_SendEvent)) << "the program's handler was not put back";

  // A handler the program sets while the filter lives stays after it.
  {
    fk::scanout::X11WakeupErrorFilter filter;
    XSetErrorHandler(count_later);
  }
  g_seen.clear();
  send_wakeup(display, gone);
  EXPECT_EQ(g_later_calls, 1) << "the program's later handler was replaced";
  EXPECT_TRUE(g_seen.empty());

  XSetErrorHandler(before);
  XCloseDisplay(display);
}

}  // namespace
