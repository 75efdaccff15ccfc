// Helpers for framekit's tests.
//
//   Deadline d(5);  while (!d.expired()) ...          a bound for a wait, in seconds
//   EXPECT_TRUE(wait_until([&] { return done; }));      waits for a condition (5 s max)
//   StderrCapture err;  ...;  std::string s = err.text();   what was written to fd 2
//   ThreadJoiner threads;  threads.spawn("worker", [&] { ...; return 0; });
//   TempDir dir;  dir.path() / "shot.png"
//
// None of them sleeps to synchronise: waits end as soon as their condition holds, and
// every wait has a deadline so a deadlock fails the test instead of hanging it.
#pragma once

#include <OS.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

// The default bound for a wait: generous, so a loaded 2-core machine passes.
inline constexpr double kDefaultWaitSeconds = 10.0;

// The host's monotonic clock in microseconds (system_time()'s when the virtual clock is
// off): it moves also while a test holds the virtual clock still.
bigtime_t host_now();

// A point in time `seconds` from now, on the host's monotonic clock: it passes also
// while a test holds the virtual clock still.
class Deadline {
public:
  explicit Deadline(double seconds = kDefaultWaitSeconds);
  bool expired() const;
  bigtime_t remaining() const;  // microseconds, 0 once expired
  bigtime_t at() const { return fAt; }  // microseconds of the host's monotonic clock

private:
  bigtime_t fAt;
};

// Polls `condition` until it is true (returns true) or `seconds` have passed (returns
// false). Between polls it yields, then after a while takes naps of 100 us so a busy
// 2-core machine keeps running the threads the condition waits for.
bool wait_until(const std::function<bool()>& condition, double seconds = kDefaultWaitSeconds);

// Redirects file descriptor 2 (std::cerr, stderr) into a temporary file from
// construction until Stop() or destruction. Writes from every thread are captured.
class StderrCapture {
public:
  StderrCapture();
  ~StderrCapture();
  // Everything written so far (flushes std::cerr and stderr first).
  std::string text() const;
  // Restores fd 2 and returns everything captured.
  std::string Stop();

  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

private:
  int fSaved = -1;  // the original fd 2
  int fFile = -1;   // the capture file
};

// Kernel threads that are waited for when the joiner goes out of scope, so a failed
// assertion never leaves a thread running over the test's locals. The joiner keeps the
// bodies' results itself: wait_for_thread() on a thread that has already ended fails
// with B_BAD_THREAD_ID and no exit value.
class ThreadJoiner {
public:
  ThreadJoiner() = default;
  ~ThreadJoiner();
  // Spawns and resumes a kernel thread running `body`; returns its id (or the error).
  thread_id spawn(const char* name, std::function<int32()> body,
                  int32 priority = B_NORMAL_PRIORITY);
  // Waits for a thread spawned elsewhere, too (its result is what wait_for_thread()
  // reports: B_BAD_THREAD_ID when it had already ended).
  void adopt(thread_id thread);
  // Waits for every thread now; returns their results in spawn order (a thread that
  // could not be spawned gives its spawn error).
  std::vector<status_t> join_all();

  ThreadJoiner(const ThreadJoiner&) = delete;
  ThreadJoiner& operator=(const ThreadJoiner&) = delete;

private:
  struct Entry {
    thread_id thread;
    std::shared_ptr<std::atomic<status_t>> result;  // NULL for adopted threads
  };
  std::vector<Entry> fThreads;
};

// A fresh directory under $FRAMEKIT_TEST_TMPDIR (or the system's temporary folder),
// removed with its contents on destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return fPath; }

  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

private:
  std::filesystem::path fPath;
};

}  // namespace test_support
