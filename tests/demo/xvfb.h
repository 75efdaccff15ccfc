// A private X server (Xvfb) for one test, and a client connection that looks at it:
// find a window by title, read its pixels back, and send it what a user or a window
// manager would (close request, key, pointer).
#pragma once

#include "png_image.h"

#include <X11/Xlib.h>

#include <functional>
#include <string>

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

class XProbe {
public:
  explicit XProbe(const std::string& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool ok() const { return fDisplay != nullptr; }
  // Waits until a viewable window with this title exists; 0 when the deadline passes.
  Window wait_for_window(const char* title, double seconds);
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
  // Gives the keysym a key of its own on a keycode the keyboard map leaves empty, so that
  // a key press can type it; false when there is none.
  bool map_spare_key(unsigned long keysym);
  // Moves the real pointer to window coordinates, the root window's for 0 (the X server
  // reports the motion).
  void warp_pointer(Window window, int x, int y);
  // Pointer events at window coordinates.
  void pointer_motion(Window window, int x, int y);
  void button(Window window, int x, int y, bool press);

private:
  Window find(Window under, const char* title);
  ::Display* fDisplay = nullptr;
};

}  // namespace demo_test
