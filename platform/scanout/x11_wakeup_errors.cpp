#include "scanout/x11_wakeup_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <atomic>

namespace fk::scanout {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

// The handler in place before the filter's: every error but the ignored one goes there.
std::atomic<ErrorHandler> g_previous{nullptr};

int filter_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  ErrorHandler previous = g_previous.load();
  return previous != nullptr ? previous(display, error) : 0;
}

SetErrorHandler set_error_handler(void* library) {
  return library != nullptr ? reinterpret_cast<SetErrorHandler>(dlsym(library, "XSetErrorHandler"))
                            : nullptr;
}

}  // namespace

X11WakeupErrorFilter::X11WakeupErrorFilter() {
  // The same libX11 that SDL loads for its X driver (by the same name), so the handler
  // set here is the one its connections report to.
  fLibrary = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  SetErrorHandler set = set_error_handler(fLibrary);
  if (set == nullptr) return;
  g_previous.store(set(filter_error));
}

X11WakeupErrorFilter::~X11WakeupErrorFilter() {
  if (SetErrorHandler set = set_error_handler(fLibrary)) {
    ErrorHandler current = set(g_previous.load());
    // A handler set after this one (by the program) stays.
    if (current != filter_error) set(current);
  }
  if (fLibrary != nullptr) dlclose(fLibrary);
}

}  // namespace fk::scanout
