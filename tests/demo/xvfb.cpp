/*
 * Runs a private X server and a window manager as child processes, and drives and inspects their
 * display over an Xlib connection of its own. The server comes first, because the display name it
 * reports is what the window manager and the probe are given. Starting the window manager opens a
 * temporary probe to learn when it is ready. Waits test a condition, then poll the connection in
 * short bounded steps until a steady-clock deadline. Input takes two routes: events sent straight
 * to one window, and XTest events that pass through the server as a device's would.
 */
#include "xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace demo_test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as forever. Callers read 0 as "deadline
// passed", so a remainder under a millisecond ends the wait.
int millis_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Waits for the process to end, at most `ms`; true when it did.
bool reap(int pid, int ms) {
  // A pidfd turns readable when the process ends, which gives the wait the timeout that waitpid
  // lacks.
  int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Checked before the deadline, so a process already ended is collected even with no time left.
    // Without a pidfd there is nothing to poll, and this one check decides.
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      if (pidfd >= 0) close(pidfd);
      return true;
    }
    int left = millis_left(deadline);
    if (left == 0 || pidfd < 0) {
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    pollfd fd = {pidfd, POLLIN, 0};
    poll(&fd, 1, left);
  }
}

// Gives the full path that execv needs, since execv does not search PATH itself; empty when
// nothing executable is found. With "/usr/bin:/bin" the colon is at 8, so "/usr/bin/Xvfb" is
// tried, then start is 9 and "/bin/Xvfb" is tried; start 14 is past the size of 13 and ends the
// loop.
std::string find_in_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts a program of the test's own with no input and its output dropped, `display` as
// its DISPLAY when given; it goes with the test, also when a timeout kills the test.
pid_t spawn_quietly(std::vector<std::string> args, const std::string& display) {
  // The pointers refer to the strings of this function's own copy of args, so that copy must not
  // change after this. execv needs the null at the end.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The death signal setting survives execv. If the test died between fork and this call no
    // signal would come, so the parent's pid is compared afterwards.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int null_fd = open("/dev/null", O_RDWR);
    // Only the three standard descriptors are replaced. Others without close-on-exec stay open in
    // the new program, which is how Xvfb gets its end of the ready pipe.
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit keeps the child from running the test's exit handlers
    // or flushing its copied buffers. The parent still gets a valid pid, so callers notice the
    // failure by the program never becoming ready.
    _exit(127);
  }
  return pid;
}

}  // namespace

// A pid of 0 or less must not reach kill, which takes 0 as the caller's process group and -1 as
// every process it may signal. SIGTERM lets the server clean up after itself; after ten seconds it
// is killed, and the final waitpid leaves no zombie.
Xvfb::~Xvfb() {
  if (fPid <= 0) return;
  kill(fPid, SIGTERM);
  if (!reap(fPid, 10000)) {
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
  }
}

bool Xvfb::start(std::string* error) {
  int ready[2];
  if (pipe(ready) != 0) {
    *error = "pipe failed";
    return false;
  }
  // The child has no use for the read end. The write end stays inheritable, since its number is
  // passed on the command line.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  // Xvfb writes its display number to this descriptor once it accepts connections.
  std::string fd = std::to_string(ready[1]);
  std::string path = find_in_path("Xvfb");
  if (path.empty()) {
    close(ready[0]);
    close(ready[1]);
    *error = "Xvfb is not installed";
    return false;
  }
  // Keys repeat only after a minute held: a key pressed and released by xdotool is one
  // press, however long a busy machine keeps it down in between.
  std::vector<std::string> args = {path, "-displayfd", fd, "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset", "-ardelay", "60000"};
  pid_t pid = spawn_quietly(args, {});
  // With the test's copy of the write end closed, the read below sees end of file as soon as Xvfb
  // exits, rather than waiting out the 30 seconds.
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    *error = std::string("cannot run Xvfb: ") + std::strerror(errno);
    return false;
  }
  // Stored before the wait, so the destructor also stops a server that never became ready.
  fPid = pid;
  std::string number;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  // The number may arrive in pieces and is complete only at its newline: "1" and then "2\n" make
  // ":12". Timeout, end of file and read errors all leave the loop without a newline, which the
  // check after it turns into failure.
  while (number.find('\n') == std::string::npos) {
    pollfd p = {ready[0], POLLIN, 0};
    int left = millis_left(deadline);
    if (left == 0 || poll(&p, 1, left) <= 0) break;
    char buffer[32];
    ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, size_t(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    *error = "Xvfb did not start";
    return false;
  }
  fDisplay = ":" + number.substr(0, number.find('\n'));
  return true;
}

WindowManager::~WindowManager() {
  if (fPid <= 0) return;
  kill(fPid, SIGTERM);
  if (!reap(fPid, 10000)) {
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
  }
}

bool WindowManager::start(const std::string& display, std::string* error) {
  std::string path = find_in_path("openbox");
  if (path.empty()) {
    *error = "openbox is not installed (tools/install-deps installs it)";
    return false;
  }
  // Opened before the fork, so an unreachable display fails with no process started. It lives
  // until return, and its test windows with it.
  XProbe probe(display);
  if (!probe.ok()) {
    *error = "cannot open " + display;
    return false;
  }
  pid_t pid = spawn_quietly({path, "--sm-disable"}, display);
  if (pid < 0) {
    *error = std::string("cannot run openbox: ") + std::strerror(errno);
    return false;
  }
  fPid = pid;
  // A window manager that follows the conventions names its own window on the root.
  if (!probe.wait_until([&] { return probe.manager_ready(); }, 30.0)) {
    *error = "openbox did not start";
    return false;
  }
  // Named, it may still be starting, and then drops a window's request to be shown (the
  // window is never mapped, and SDL waits for that forever). It has started once it
  // frames a window of the probe's, a new one each second until it does (they go with
  // the probe's connection).
  bool framed = false;
  for (int attempt = 0; attempt < 30 && !framed; ++attempt) {
    Window w = probe.create_window("window manager started", 0, 0, 16, 16);
    // top_level gives the window itself while its parent is the root. Once the window manager has
    // put it inside a frame, the answer is the frame's id, which differs.
    framed = probe.wait_until([&] { return probe.top_level(w) != w; }, 1.0);
  }
  if (!framed) *error = "openbox does not frame windows";
  return framed;
}

namespace {

// Xlib's default handler ends the process on any protocol error. A window the probe
// acts on may be destroyed by the program under test at any moment (a demo whose time
// is up), which is no failure of the test: the error is ignored, the request is lost.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Xlib keeps one error handler for the whole process, so this one covers other connections too and
// stays after the probe is gone. When the open fails fDisplay is null; the destructor,
// wait_for_window and wait_until allow for that, the other methods need an open connection.
XProbe::XProbe(const std::string& display) {
  XSetErrorHandler(ignore_x_errors);
  fDisplay = XOpenDisplay(display.c_str());
}

XProbe::~XProbe() {
  if (fDisplay) XCloseDisplay(fDisplay);
}

// Searches depth first below `under`, not `under` itself, and gives the first viewable window
// whose title matches byte for byte, or 0. A window with the right title that is not viewable is
// passed over, though its children are still searched.
Window XProbe::find(Window under, const char* title) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  // A window can vanish between being listed and being queried; the query then fails and that
  // branch counts as empty.
  if (!XQueryTree(fDisplay, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XTextProperty name;
    if (XGetWMName(fDisplay, children[i], &name) && name.value) {
      // The lengths are compared first, so "demo" does not match "demo 2" and memcmp stays within
      // both strings.
      bool same = name.nitems == std::strlen(title) &&
                  std::memcmp(name.value, title, name.nitems) == 0;
      XFree(name.value);
      XWindowAttributes attributes;
      if (same && XGetWindowAttributes(fDisplay, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
    }
    if (found == 0) found = find(children[i], title);
  }
  if (children) XFree(children);
  return found;
}

Window XProbe::wait_for_window(const char* title, double seconds) {
  if (!fDisplay) return 0;
  Window root = DefaultRootWindow(fDisplay);
  // Map and property changes below the root wake the wait.
  XSelectInput(fDisplay, root, SubstructureNotifyMask | PropertyChangeMask);
  auto deadline = Clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6));
  for (;;) {
    Window w = find(root, title);
    if (w) return w;
    // Tested after the search, so a wait of 0 seconds still looks once.
    int left = millis_left(deadline);
    if (left == 0) return 0;
    // The events serve only to end the poll, and their content is dropped because the tree is
    // searched afresh each round. A window mapped between the search and this drain is found in
    // the next round, at most about 100 ms later.
    while (XPending(fDisplay)) {
      XEvent event;
      XNextEvent(fDisplay, &event);
    }
    pollfd p = {ConnectionNumber(fDisplay), POLLIN, 0};
    // Bounded so that a map of a grandchild (which the root does not report) is seen too.
    poll(&p, 1, left < 100 ? left : 100);
  }
}

bool XProbe::wait_until(const std::function<bool()>& done, double seconds) {
  if (!fDisplay) return false;
  XSelectInput(fDisplay, DefaultRootWindow(fDisplay), SubstructureNotifyMask | PropertyChangeMask);
  auto deadline = Clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6));
  for (;;) {
    // Drained before the test, so that a change arriving later can wake the poll. Requests made by
    // done() may pull events into Xlib's queue, where poll does not see them; the 20 ms bound
    // covers that.
    while (XPending(fDisplay)) {
      XEvent event;
      XNextEvent(fDisplay, &event);
    }
    if (done()) return true;
    int left = millis_left(deadline);
    if (left == 0) return false;
    // Woken by the root's events; bounded, since what is waited for may be a change of
    // another program that the X server does not report to this one.
    pollfd p = {ConnectionNumber(fDisplay), POLLIN, 0};
    poll(&p, 1, left < 20 ? left : 20);
  }
}

// The root's property that a window manager following the conventions sets.
bool XProbe::manager_ready() {
  Atom check = XInternAtom(fDisplay, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A missing property also returns Success, with no items, so the count must be checked as well.
  bool ready = XGetWindowProperty(fDisplay, DefaultRootWindow(fDisplay), check, 0, 1, False,
                                  XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
               count == 1;
  if (data) XFree(data);
  return ready;
}

// IsViewable needs the window and all its ancestors mapped. A window already destroyed gives
// false.
bool XProbe::viewable(Window window) {
  XWindowAttributes a;
  return XGetWindowAttributes(fDisplay, window, &a) && a.map_state == IsViewable;
}

// The bytes of the name are returned as stored, with no conversion of their encoding; a window
// without a name gives an empty string.
std::string XProbe::title(Window window) {
  XTextProperty name;
  std::string text;
  if (XGetWMName(fDisplay, window, &name) && name.value) {
    text.assign(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
  }
  return text;
}

// Climbs to the ancestor directly below the root. For a window in a frame, the first parent is the
// frame and the second is the root, so the frame is returned. If a query fails, the last window
// reached is returned, which for a destroyed window is its own id.
Window XProbe::top_level(Window window) {
  Window root = DefaultRootWindow(fDisplay);
  for (;;) {
    Window r, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(fDisplay, window, &r, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

Window XProbe::active_window() {
  Atom active = XInternAtom(fDisplay, "_NET_ACTIVE_WINDOW", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window window = 0;
  // Xlib hands over 32-bit property items as longs, the size of a Window, so the cast reads one
  // whole id. An absent property leaves 0.
  if (XGetWindowProperty(fDisplay, DefaultRootWindow(fDisplay), active, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      count == 1)
    window = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return window;
}

Window XProbe::input_focus() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(fDisplay, &focus, &revert);
  // PointerRoot means that the focus follows the pointer; it is reported as 0, like no focus,
  // because neither names a window.
  return focus == PointerRoot ? 0 : focus;
}

bool XProbe::screen_image(RgbaImage* image) { return this->image(DefaultRootWindow(fDisplay), image); }

Window XProbe::create_window(const char* title, int x, int y, int width, int height) {
  Window root = DefaultRootWindow(fDisplay);
  Window window = XCreateSimpleWindow(fDisplay, root, x, y, unsigned(width), unsigned(height), 0,
                                      0, WhitePixel(fDisplay, DefaultScreen(fDisplay)));
  XStoreName(fDisplay, window, title);
  // It takes the keyboard focus when given it, as a program's window does.
  XWMHints hints;
  std::memset(&hints, 0, sizeof hints);
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(fDisplay, window, &hints);
  // Mapped last, since a window manager reads the name and hints when it handles the map request.
  XMapRaised(fDisplay, window);
  XSync(fDisplay, False);
  return window;
}

// Presses the keys in order and releases them in reverse. As in real X events, state holds the
// modifiers from before each event: for Control and Q, Control goes down with 0, Q goes down and
// up with ControlMask, and Control goes up still with ControlMask.
void XProbe::key_chord(Window window, const std::vector<unsigned long>& keysyms) {
  unsigned int state = 0;
  auto send = [&](unsigned long keysym, int type) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xkey.type = type;
    e.xkey.display = fDisplay;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(fDisplay);
    e.xkey.time = CurrentTime;
    e.xkey.same_screen = True;
    e.xkey.state = state;
    e.xkey.keycode = XKeysymToKeycode(fDisplay, KeySym(keysym));
    XSendEvent(fDisplay, window, False, NoEventMask, &e);  // to the window's creator
  };
  auto modifier = [](unsigned long keysym) -> unsigned int {
    switch (keysym) {
      case XK_Alt_L: case XK_Alt_R: return Mod1Mask;
      case XK_Control_L: case XK_Control_R: return ControlMask;
      case XK_Shift_L: case XK_Shift_R: return ShiftMask;
      default: return 0;
    }
  };
  for (unsigned long keysym : keysyms) {
    send(keysym, KeyPress);
    state |= modifier(keysym);
  }
  for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
    send(*it, KeyRelease);
    state &= ~modifier(*it);
  }
  XSync(fDisplay, False);
}

bool XProbe::geometry(Window window, int* x, int* y, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(fDisplay, window, &a)) return false;
  Window child;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's origin is translated to root coordinates instead.
  XTranslateCoordinates(fDisplay, window, a.root, 0, 0, x, y, &child);
  *width = a.width;
  *height = a.height;
  return true;
}

bool XProbe::image(Window window, RgbaImage* out) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(fDisplay, window, &a)) return false;
  // The server refuses this for a window that is not viewable or reaches beyond the screen; the
  // result is then null and the caller gets false.
  XImage* image = XGetImage(fDisplay, window, 0, 0, unsigned(a.width), unsigned(a.height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  out->width = a.width;
  out->height = a.height;
  out->pixels.resize(size_t(a.width) * a.height * 4);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      uint8* d = &out->pixels[(size_t(y) * a.width + x) * 4];
      // Each mask picks out a channel and its trailing zero count shifts it down. With a red mask
      // of 0xff0000 the shift is 16, so pixel 0x336699 gives red 0x33. Channels are taken to be 8
      // bits wide; narrower ones would not be scaled up.
      d[0] = uint8((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
      d[1] = uint8((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
      d[2] = uint8((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
      d[3] = 255;
    }
  XDestroyImage(image);
  return true;
}

bool XProbe::wait_for_picture(Window window, int colours, double seconds) {
  return wait_for_image(
      window,
      [colours](const RgbaImage& shown) {
        std::set<uint32> seen;
        // Counting stops at one colour more than asked, which already decides the answer. With
        // `colours` 1, a plain fill does not pass and a second colour does. Alpha is left out, as
        // image() sets it to 255 throughout.
        for (size_t i = 0; i < shown.pixels.size() && int(seen.size()) <= colours; i += 4)
          seen.insert(uint32(shown.pixels[i]) << 16 | uint32(shown.pixels[i + 1]) << 8 |
                      shown.pixels[i + 2]);
        return int(seen.size()) > colours;
      },
      seconds);
}

bool XProbe::wait_for_image(Window window, const std::function<bool(const RgbaImage&)>& wanted,
                            double seconds) {
  auto deadline = Clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6));
  RgbaImage shown;
  for (;;) {
    // A failed capture counts as "not yet", so a window still unmapped is tried again until the
    // deadline.
    if (image(window, &shown) && wanted(shown)) return true;
    int left = millis_left(deadline);
    if (left == 0) return false;
    // Nothing announces a repaint of another client's window: look again shortly.
    pollfd p = {ConnectionNumber(fDisplay), POLLIN, 0};
    poll(&p, 1, left < 50 ? left : 50);
    while (XPending(fDisplay)) {
      XEvent event;
      XNextEvent(fDisplay, &event);
    }
  }
}

// Asks as a window manager's close button does. The program decides what to do with the message,
// so the window may still exist when this returns.
void XProbe::request_close(Window window) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(fDisplay, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(fDisplay, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(fDisplay, window, False, NoEventMask, &e);
  XSync(fDisplay, False);
}

void XProbe::focus(Window window) {
  // With 0 no window has the focus, and the server discards key events until one is set.
  // RevertToNone leaves the same state if the focused window goes away.
  XSetInputFocus(fDisplay, window ? window : None, RevertToNone, CurrentTime);
  XSync(fDisplay, False);
}

void XProbe::set_hidden_state(Window window, bool hidden) {
  Atom state = XInternAtom(fDisplay, "_NET_WM_STATE", False);
  Atom hidden_atom = XInternAtom(fDisplay, "_NET_WM_STATE_HIDDEN", False);
  // Replaces the whole state list, so other states set on the window are lost; not hidden is
  // written as an empty list. Only the property changes, not whether the window is mapped.
  XChangeProperty(fDisplay, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hidden_atom), hidden ? 1 : 0);
  XSync(fDisplay, False);
}

void XProbe::key_press(Window window, unsigned long keysym) {
  // Needs no sync of its own: requests on one connection are handled in order, and key_chord syncs
  // at its end.
  XSetInputFocus(fDisplay, window, RevertToParent, CurrentTime);
  key_chord(window, {keysym});
}

// Tells only this window of a motion, in its own coordinates; the real pointer stays where it is.
void XProbe::pointer_motion(Window window, int x, int y) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xmotion.type = MotionNotify;
  e.xmotion.display = fDisplay;
  e.xmotion.window = window;
  e.xmotion.root = DefaultRootWindow(fDisplay);
  e.xmotion.x = x;
  e.xmotion.y = y;
  e.xmotion.same_screen = True;
  XSendEvent(fDisplay, window, False, NoEventMask, &e);
  XSync(fDisplay, False);
}

// Takes the highest keycode that has no keysym at all. The table holds per_code entries for each
// code: with 7 per code, entry 3 of code first + 2 is at 2 * 7 + 3 = 17. A code filled here is no
// longer empty, so a later call takes another.
bool XProbe::map_spare_key(unsigned long keysym) {
  int first = 0, last = 0;
  XDisplayKeycodes(fDisplay, &first, &last);
  int per_code = 0;
  KeySym* map = XGetKeyboardMapping(fDisplay, KeyCode(first), last - first + 1, &per_code);
  if (!map) return false;
  int spare = 0;
  for (int code = last; code >= first && spare == 0; --code) {
    bool empty = true;
    for (int i = 0; i < per_code; ++i) empty = empty && map[(code - first) * per_code + i] == NoSymbol;
    if (empty) spare = code;
  }
  XFree(map);
  if (spare == 0) return false;
  // The same keysym with and without Shift, so the modifier does not change what the key gives.
  KeySym both[2] = {keysym, keysym};
  XChangeKeyboardMapping(fDisplay, spare, 2, both, 1);
  XSync(fDisplay, False);
  return true;
}

bool XProbe::swap_keys(unsigned long a, unsigned long b) {
  KeyCode code_a = XKeysymToKeycode(fDisplay, KeySym(a));
  KeyCode code_b = XKeysymToKeycode(fDisplay, KeySym(b));
  if (code_a == 0 || code_b == 0) return false;
  int per_code = 0;
  KeySym* syms_a = XGetKeyboardMapping(fDisplay, code_a, 1, &per_code);
  int per_code_b = 0;
  KeySym* syms_b = XGetKeyboardMapping(fDisplay, code_b, 1, &per_code_b);
  // Both rows are read before either is written, and whole rows are exchanged so that shifted
  // symbols move too. The widths must agree because one width serves both writes.
  bool swapped = syms_a && syms_b && per_code == per_code_b;
  if (swapped) {
    XChangeKeyboardMapping(fDisplay, code_a, per_code, syms_b, 1);
    XChangeKeyboardMapping(fDisplay, code_b, per_code, syms_a, 1);
    XSync(fDisplay, False);
  }
  if (syms_a) XFree(syms_a);
  if (syms_b) XFree(syms_b);
  return swapped;
}

void XProbe::warp_pointer(Window window, int x, int y) {
  // The root stands in for 0 because XWarpPointer without a destination window would treat x and y
  // as an offset from the present position.
  XWarpPointer(fDisplay, None, window ? window : DefaultRootWindow(fDisplay), 0, 0, 0, 0, x, y);
  XSync(fDisplay, False);
}

// Goes to whichever window the server's focus and grabs select, unlike key_chord. One call is half
// a keystroke: the key stays down until a call with press false.
void XProbe::device_key(unsigned long keysym, bool press) {
  XTestFakeKeyEvent(fDisplay, XKeysymToKeycode(fDisplay, KeySym(keysym)), press ? True : False,
                    CurrentTime);
  XSync(fDisplay, False);
}

void XProbe::device_motion(int dx, int dy) {
  XTestFakeRelativeMotionEvent(fDisplay, dx, dy, CurrentTime);
  XSync(fDisplay, False);
}

void XProbe::device_button(bool press) {
  XTestFakeButtonEvent(fDisplay, Button1, press ? True : False, CurrentTime);
  XSync(fDisplay, False);
}

void XProbe::pointer_position(int* x, int* y) {
  Window root, child;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(fDisplay, DefaultRootWindow(fDisplay), &root, &child, x, y, &wx, &wy, &mask);
}

bool XProbe::cursor_invisible() {
  // Each pixel is 32-bit ARGB held in a long, so the shift by 24 leaves alpha. One pixel such as
  // 0xff000000, with alpha 255, makes the cursor visible.
  XFixesCursorImage* cursor = XFixesGetCursorImage(fDisplay);
  if (!cursor) return false;
  bool invisible = true;
  for (size_t i = 0; i < size_t(cursor->width) * cursor->height; ++i)
    invisible = invisible && (cursor->pixels[i] >> 24) == 0;
  XFree(cursor);
  return invisible;
}

bool XProbe::pointer_grabbed() {
  // Found out by trying: the server answers AlreadyGrabbed when another client holds the pointer.
  // A grab that succeeds is given back at once, so the probe does not keep input from the program.
  int status = XGrabPointer(fDisplay, DefaultRootWindow(fDisplay), False, 0, GrabModeAsync,
                            GrabModeAsync, None, None, CurrentTime);
  if (status == GrabSuccess) XUngrabPointer(fDisplay, CurrentTime);
  XSync(fDisplay, False);
  return status == AlreadyGrabbed;
}

void XProbe::button(Window window, int x, int y, bool press) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xbutton.type = press ? ButtonPress : ButtonRelease;
  e.xbutton.display = fDisplay;
  e.xbutton.window = window;
  e.xbutton.root = DefaultRootWindow(fDisplay);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = Button1;
  // X reports the buttons as they were before the event: none for the press, button 1 for its
  // release.
  e.xbutton.state = press ? 0 : Button1Mask;
  e.xbutton.same_screen = True;
  XSendEvent(fDisplay, window, False, NoEventMask, &e);
  XSync(fDisplay, False);
}

}  // namespace demo_test
