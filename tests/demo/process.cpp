/*
 * Spawns a child with its output and error on two pipes, drains both until they close, then reaps
 * the child, all within one deadline. fPid, fOut and fErr drop to -1 as each is finished with, and
 * the destructor cleans up whatever is left. A wait that times out keeps the text read so far and
 * can be called again.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace demo_test {

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of the child; the copies that dup2 makes as 1 and 2
  // lack the flag and survive.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // The names are compared with their "=", so DISPLAY=:5 replaces DISPLAY=:0 but leaves a
    // variable such as DISPLAY2 alone.
    for (const std::string& x : extra_env)
      if (entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    if (!replaced) env_strings.push_back(entry);
  }
  for (const std::string& x : extra_env) env_strings.push_back(x);
  // Pointers are taken only once the string vectors are complete, since growing one could move its
  // strings.
  std::vector<char*> envp, args;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the pipe would never report its end and wait would run to
  // the deadline.
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    fResult.err = std::string("cannot start: ") + std::strerror(rc);
    return;
  }
  fPid = pid;
  fOut = out[0];
  fErr = err[0];
  fResult.started = true;
}

Process::~Process() {
  // After wait has reaped the child fPid is -1, so a reused process number is never killed.
  if (fPid > 0) {
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
  }
  if (fOut >= 0) close(fOut);
  if (fErr >= 0) close(fErr);
}

bool Process::wait(double timeout_seconds) {
  if (fPid <= 0) return true;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::microseconds(int64_t(timeout_seconds * 1e6));
  // Read both pipes until both are closed, then reap.
  while (fOut >= 0 || fErr >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Also keeps a negative timeout from poll, which would block without limit.
    if (left.count() <= 0) return false;
    pollfd fds[2];
    int n = 0;
    if (fOut >= 0) fds[n++] = {fOut, POLLIN, 0};
    if (fErr >= 0) fds[n++] = {fErr, POLLIN, 0};
    int r = poll(fds, n, int(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    for (int i = 0; i < n; ++i) {
      // A closed pipe may report only POLLHUP; the read must still happen to see the end.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      bool is_out = fds[i].fd == fOut;
      if (got > 0) {
        (is_out ? fResult.out : fResult.err).append(buffer, size_t(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        (is_out ? fOut : fErr) = -1;
      }
    }
  }
  // Output closed: the program is ending; wait for its exit on a pidfd, within what is
  // left of the deadline.
  int pidfd = int(syscall(SYS_pidfd_open, fPid, 0));
  for (;;) {
    int status = 0;
    // Checked before the deadline, so a child that has already exited counts as ended even with no
    // time left.
    pid_t r = waitpid(fPid, &status, WNOHANG);
    if (r == fPid) {
      if (pidfd >= 0) close(pidfd);
      fPid = -1;
      if (WIFEXITED(status)) fResult.exit_status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) fResult.signal = WTERMSIG(status);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || pidfd < 0) {
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    pollfd fd = {pidfd, POLLIN, 0};
    poll(&fd, 1, int(left.count()));
  }
}

ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extra_env, double timeout_seconds) {
  Process p(argv, extra_env);
  if (!p.started()) return p.result();
  if (!p.wait(timeout_seconds)) {
    // result() is const, so the timeout is marked on a copy.
    ProcessResult r = p.result();
    r.timed_out = true;
    return r;  // ~Process kills it
  }
  return p.result();
}

}  // namespace demo_test
