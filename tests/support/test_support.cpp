/*
 * Supplies the clock, waiting, stderr capture, thread joining and temporary directory that tests
 * lean on. Waits poll a condition against a deadline taken from the host's steady clock. A capture
 * points fd 2 at an unlinked file and publishes its descriptors in two atomics, from which
 * sanitizer builds replay the text if the process dies. Spawned threads write their results into
 * storage shared with the joiner, so a result outlives both the thread and its body.
 */
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#define FRAMEKIT_TEST_SANITIZED 1
#endif

namespace test_support {

namespace {

// The capture in force, for a sanitizer that ends the process while fd 2 is captured:
// its report went into the capture file, and is copied to the real stderr on the way out.
std::atomic<int> gCaptureFile{-1};
std::atomic<int> gCaptureSaved{-1};

#ifdef FRAMEKIT_TEST_SANITIZED
void replay_capture_on_death() {
  const int file = gCaptureFile.load();
  const int saved = gCaptureSaved.load();
  if (file < 0 || saved < 0) return;
  char chunk[4096];
  for (off_t offset = 0;;) {
    const ssize_t got = pread(file, chunk, sizeof chunk, offset);
    if (got <= 0) break;
    if (write(saved, chunk, size_t(got)) != got) break;
    offset += got;
  }
}
#endif

#ifdef FRAMEKIT_TEST_SANITIZED
// Each sanitizer runtime (ASan, UBSan, TSan are separate libraries with g++) dies through
// its own copy of the common code, so the callback goes to every one that is loaded.
void register_death_callbacks() {
  for (const char* runtime : {"libasan.so.8", "libubsan.so.1", "libtsan.so.2"}) {
    void* library = dlopen(runtime, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) continue;
    using Setter = void (*)(void (*)());
    if (auto set = reinterpret_cast<Setter>(dlsym(library, "__sanitizer_set_death_callback")))
      set(replay_capture_on_death);
  }
}
#endif

void note_capture(int file, int saved) {
#ifdef FRAMEKIT_TEST_SANITIZED
  // The static initializer runs the registration once, at the first capture, however many follow.
  static const bool registered = (register_death_callbacks(), true);
  (void)registered;
#endif
  // The saved descriptor is stored first because the replay loads the file first: once it sees a
  // new file, the matching saved descriptor is already there.
  gCaptureSaved.store(saved);
  gCaptureFile.store(file);
}

}  // namespace

bigtime_t host_now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Fractions of a microsecond are dropped; 0.5 seconds gives now + 500000.
Deadline::Deadline(double seconds) : fAt(host_now() + bigtime_t(seconds * 1e6)) {}

bool Deadline::expired() const { return host_now() >= fAt; }

bigtime_t Deadline::remaining() const {
  bigtime_t left = fAt - host_now();
  return left > 0 ? left : 0;
}

bool wait_until(const std::function<bool()>& condition, double seconds) {
  Deadline deadline(seconds);
  for (int polls = 0;; polls++) {
    if (condition()) return true;
    // The condition gets a last check after expiry, since it may have come true while this thread
    // was off the processor.
    if (deadline.expired()) return condition();
    if (polls < 1000)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

StderrCapture::StderrCapture() {
  // Text buffered before the capture must reach the real stderr, or it would show up in the
  // captured text.
  std::cerr.flush();
  fflush(stderr);
  const char* base = getenv("FRAMEKIT_TEST_TMPDIR");
  std::string dir = base != nullptr ? base : "/tmp";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  std::string pattern = dir + "/framekit-stderr-XXXXXX";
  fFile = mkstemp(pattern.data());
  if (fFile < 0) return;
  // The name goes at once, but the file lives until its last descriptor is closed, so nothing is
  // left behind even after a crash.
  unlink(pattern.c_str());
  fSaved = dup(2);
  dup2(fFile, 2);
  note_capture(fFile, fSaved);
}

StderrCapture::~StderrCapture() { Stop(); }

std::string StderrCapture::text() const {
  std::cerr.flush();
  fflush(stderr);
  std::string result;
  if (fFile < 0) return result;
  char chunk[4096];
  for (off_t offset = 0;;) {
    // After dup2, fd 2 and fFile share one file offset. Reading with pread leaves it alone, so
    // later writes still append at the end.
    ssize_t got = pread(fFile, chunk, sizeof chunk, offset);
    if (got <= 0) break;
    result.append(chunk, size_t(got));
    offset += got;
  }
  return result;
}

std::string StderrCapture::Stop() {
  // Withdrawn before the descriptors are closed, and only if a later capture has not replaced this
  // one.
  if (fFile >= 0 && gCaptureFile.load() == fFile) note_capture(-1, -1);
  // Must come before fd 2 is restored, because text() flushes buffered output into the capture
  // file. A second Stop() finds fFile at -1 and returns an empty string.
  std::string result = text();
  if (fSaved >= 0) {
    dup2(fSaved, 2);
    close(fSaved);
    fSaved = -1;
  }
  if (fFile >= 0) {
    close(fFile);
    fFile = -1;
  }
  return result;
}

namespace {

struct Body {
  std::function<int32()> run;
  std::shared_ptr<std::atomic<status_t>> result;
};

int32 run_body(void* data) {
  // Takes ownership, so the body and whatever its function captured are freed when the thread
  // function returns.
  std::unique_ptr<Body> body(static_cast<Body*>(data));
  int32 result = body->run();
  body->result->store(result);
  return result;
}

}  // namespace

thread_id ThreadJoiner::spawn(const char* name, std::function<int32()> run, int32 priority) {
  auto result = std::make_shared<std::atomic<status_t>>(B_ERROR);
  auto* body = new Body{std::move(run), result};
  thread_id thread = spawn_thread(run_body, name, priority, body);
  if (thread < 0) {
    // run_body never ran, so the body is still owned here; the spawn error becomes the entry's
    // result.
    delete body;
    result->store(thread);
  }
  fThreads.push_back({thread, result});
  if (thread >= 0) resume_thread(thread);
  return thread;
}

void ThreadJoiner::adopt(thread_id thread) { fThreads.push_back({thread, nullptr}); }

std::vector<status_t> ThreadJoiner::join_all() {
  std::vector<status_t> results;
  for (const Entry& entry : fThreads) {
    status_t exit_value = B_BAD_THREAD_ID;
    status_t waited = entry.thread >= 0 ? wait_for_thread(entry.thread, &exit_value) : B_OK;
    // A spawned thread that returned 7 and has already ended still reports 7 here, whatever the
    // wait said.
    if (entry.result != nullptr)
      results.push_back(entry.result->load());
    else
      results.push_back(waited == B_OK ? exit_value : waited);
  }
  // Emptied so that the destructor's own join_all() does not wait for the same threads again.
  fThreads.clear();
  return results;
}

ThreadJoiner::~ThreadJoiner() { join_all(); }

TempDir::TempDir() {
  const char* base = getenv("FRAMEKIT_TEST_TMPDIR");
  std::filesystem::path root = base != nullptr ? base : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(root);
  std::string pattern = (root / "framekit-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp fills in the name in place; on failure fPath stays empty, which the destructor takes
  // as nothing to remove.
  if (mkdtemp(name.data()) != nullptr) fPath = name.data();
}

TempDir::~TempDir() {
  if (fPath.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(fPath, ignored);
}

}  // namespace test_support
