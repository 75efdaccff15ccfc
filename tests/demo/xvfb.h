// A private X server (Xvfb) for one test, a window manager on it, and a client
// connection that looks at it: find a window by title, read its pixels back, and send
// it what a user or a window manager would (close request, key, pointer).
#pragma once

#include "png_image.h"

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace demo_test {

class Xvfb {
public:
  Xvfb() = default;
  ~Xvfb();  // stops the server
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Starts Xvfb on a free display and waits (bounded) until it accepts clients.
  bool start(std::string* error);
  const std::string& display() const { return fDisplay; }

private:
  int fPid = -1;
  std::string fDisplay;
};

// A real window manager (openbox, which follows the desktop conventions) on a private X
// server, for one test.
class WindowManager {
public:
  WindowManager() = default;
  ~WindowManager();  // stops it
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // Starts openbox on `display` and waits (bounded) until it manages the screen; false,
  // with the reason, where it is not installed or did not start.
  bool start(const std::string& display, std::string* error);

private:
  int fPid = -1;
};

class XProbe {
public:
  explicit XProbe(const std::string& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool ok() const { return fDisplay != nullptr; }
  // Waits until a viewable window with this title exists; 0 when the deadline passes.
  Window wait_for_window(const char* title, double seconds);
  // Waits, handling the X server's events, until `done` is true; false when the deadline
  // passes first.
  bool wait_until(const std::function<bool()>& done, double seconds);
  // Whether the window is mapped and all its ancestors are.
  bool viewable(Window window);
  // The window's title (its WM_NAME), empty when it has none.
  std::string title(Window window);
  // The window the window manager framed it in (the root's child that holds it), or the
  // window itself without a window manager.
  Window top_level(Window window);
  // The window manager's focus (_NET_ACTIVE_WINDOW), 0 when none is said.
  Window active_window();
  // The window holding the X server's keyboard focus (None, or the root, when none does).
  Window input_focus();
  // The whole screen, as a user sees it, as RGBA.
  bool screen_image(RgbaImage* image);
  // A plain window of another program, mapped, with this title; 0 when it cannot be made.
  Window create_window(const char* title, int x, int y, int width, int height);
  // Key presses of every keysym in turn, then their releases in the reverse order, sent
  // to the window as its creator would get them from the keyboard.
  void key_chord(Window window, const std::vector<unsigned long>& keysyms);
  // The window's size and its position on the root window.
  bool geometry(Window window, int* x, int* y, int* width, int* height);
  // The window's pixels as RGBA (alpha 255).
  bool image(Window window, RgbaImage* image);
  // Waits until the window shows a picture of more than `colours` distinct colours
  // (a plain desktop has a handful); false when the deadline passes.
  bool wait_for_picture(Window window, int colours, double seconds);
  // Waits until the window's pixels satisfy `wanted`; false when the deadline passes.
  bool wait_for_image(Window window, const std::function<bool(const RgbaImage&)>& wanted,
                      double seconds);

  // What a window manager sends when the user clicks the title bar's close button.
  void request_close(Window window);
  void key_press(Window window, unsigned long keysym);
  // Gives the keyboard focus to the window, or to nothing (0).
  void focus(Window window);
  // What a window manager does to a window it minimizes (iconifies), and undoes.
  void set_hidden_state(Window window, bool hidden);
  // Swaps what two keys type (their keysyms), as another keyboard layout would; false
  // when either has no key.
  bool swap_keys(unsigned long a, unsigned long b);
  // Gives the keysym a key of its own on a keycode the keyboard map leaves empty, so that
  // a key press can type it; false when there is none.
  bool map_spare_key(unsigned long keysym);
  // Moves the real pointer to window coordinates, the root window's for 0 (the X server
  // reports the motion).
  void warp_pointer(Window window, int x, int y);
  // Pointer events at window coordinates.
  void pointer_motion(Window window, int x, int y);
  void button(Window window, int x, int y, bool press);

  // Whether a window manager that follows the desktop conventions runs.
  bool manager_ready();

  // The keyboard and mouse as devices, through the X server's test extension: what they
  // do is what a user's keyboard and mouse do (to the window with the focus, or under
  // the pointer), and a window holding the pointer sees the mouse's own motion.
  void device_key(unsigned long keysym, bool press);
  void device_motion(int dx, int dy);   // the mouse moves by (dx, dy)
  void device_button(bool press);       // the mouse's left button
  // Where the pointer is, on the root window.
  void pointer_position(int* x, int* y);
  // Whether the cursor shown where the pointer is now has no visible pixel.
  bool cursor_invisible();
  // Whether another client holds the pointer (a grab this probe cannot take).
  bool pointer_grabbed();

private:
  Window find(Window under, const char* title);
  ::Display* fDisplay = nullptr;
};

}  // namespace demo_test
