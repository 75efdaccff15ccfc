/*
 * Starts Xvfb as a child process, learns its display number through a pipe and points this
 * process's environment at it. The child's pid then serves to read its processor time and to end
 * it in the destructor.
 */
#include "support/virtual_x.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace bench {

bool VirtualX::start(const char* screen) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  pid_t parent = getpid();
  fPid = fork();
  if (fPid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl() took effect, no signal would ever come, so the child
    // leaves by itself.
    if (getppid() != parent) _exit(127);
    close(ready[0]);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy of the writing end open, read() would never report the end of the pipe when
  // Xvfb fails to start.
  close(ready[1]);
  if (fPid < 0) {
    close(ready[0]);
    return false;
  }
  // Xvfb writes its display's number once it accepts clients.
  std::string number;
  pollfd p = {ready[0], POLLIN, 0};
  char buffer[32];
  while (number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
    ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, size_t(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) return false;
  fDisplay = ":" + number.substr(0, number.find('\n'));
  setenv("DISPLAY", fDisplay.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  return true;
}

VirtualX::~VirtualX() {
  // The test matters: kill() with the initial -1 would signal every process it may.
  if (fPid > 0) {
    kill(fPid, SIGTERM);
    waitpid(fPid, nullptr, 0);
  }
}

int64_t VirtualX::cpu_ns() const {
  std::ifstream stat("/proc/" + std::to_string(fPid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::vector<std::string> fields;
  // The name in parentheses may hold spaces, hence the search for the last ')'. Skipping ") "
  // makes fields[0] the third field of the line, so 11 and 12 are user and system ticks.
  size_t at = end + 2;
  while (at < text.size()) {
    size_t next = text.find(' ', at);
    fields.push_back(text.substr(at, next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  if (fields.size() < 13) return 0;
  int64_t ticks = std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
  return ticks * (1000000000 / sysconf(_SC_CLK_TCK));
}

}  // namespace bench
