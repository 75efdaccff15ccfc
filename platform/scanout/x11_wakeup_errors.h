// The X server's word that a wake-up went to a window already gone, taken for what it
// is while SDL runs on X.
#pragma once

namespace fk::scanout {

// SDL wakes a thread waiting for host events by sending an X event, on a connection of
// its own, to one of its windows. The window may be destroyed before the server reads
// that event (the two connections are read in no fixed order), and the server then
// answers with BadWindow, which Xlib's default handler turns into the process's exit
// when SDL closes its connections. While one of these lives, that error alone is
// ignored (nothing was left to wake); every other error goes to the handler that was
// there before. Made before SDL opens an X display and destroyed after SDL has closed
// it, on one thread; does nothing where libX11 is not loaded.
class X11WakeupErrorFilter {
public:
  X11WakeupErrorFilter();
  ~X11WakeupErrorFilter();
  X11WakeupErrorFilter(const X11WakeupErrorFilter&) = delete;
  X11WakeupErrorFilter& operator=(const X11WakeupErrorFilter&) = delete;

private:
  void* fLibrary = nullptr;
};

}  // namespace fk::scanout
