// Runs a program to its end with a deadline, capturing what it writes.
#pragma once

#include <string>
#include <vector>

namespace demo_test {

struct ProcessResult {
  bool started = false;
  bool timed_out = false;   // killed at the deadline
  int exit_status = -1;     // when it exited normally
  int signal = 0;           // when a signal ended it
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] a path) with `extra_env` ("NAME=value") added to the
// environment, standard input from /dev/null; kills it after `timeout_seconds`.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extra_env, double timeout_seconds);

// The same, started in the background: the caller polls it.
class Process {
public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env);
  ~Process();  // kills it if still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return fPid > 0; }
  int pid() const { return fPid; }
  // Reads output and waits until the program ends or the deadline passes; true when it
  // ended.
  bool wait(double timeout_seconds);
  const ProcessResult& result() const { return fResult; }

private:
  int fPid = -1;
  int fOut = -1;
  int fErr = -1;
  ProcessResult fResult;
};

}  // namespace demo_test
