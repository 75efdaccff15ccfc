// A private virtual X server (Xvfb) for a benchmark program: started on a free display,
// stopped with the object (and with the program, should it die first).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace bench {

class VirtualX {
public:
  VirtualX() = default;
  ~VirtualX();   // stops the server
  VirtualX(const VirtualX&) = delete;
  VirtualX& operator=(const VirtualX&) = delete;

  // Starts Xvfb with one screen of `screen` ("1920x1200x24"), waits (30 s at most)
  // until it accepts clients, and makes it this process's display: DISPLAY, SDL's x11
  // driver, no Wayland. False when it is not installed or did not start.
  bool start(const char* screen);
  const std::string& display() const { return fDisplay; }   // ":N"
  // The server's processor time so far, nanoseconds (clock-tick resolution).
  int64_t cpu_ns() const;

private:
  pid_t fPid = -1;
  std::string fDisplay;
};

}  // namespace bench
