#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace test_support {

Deadline::Deadline(double seconds) : fAt(system_time() + bigtime_t(seconds * 1e6)) {}

bool Deadline::expired() const { return system_time() >= fAt; }

bigtime_t Deadline::remaining() const {
  bigtime_t left = fAt - system_time();
  return left > 0 ? left : 0;
}

bool wait_until(const std::function<bool()>& condition, double seconds) {
  Deadline deadline(seconds);
  for (int polls = 0;; polls++) {
    if (condition()) return true;
    if (deadline.expired()) return condition();
    if (polls < 1000)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

StderrCapture::StderrCapture() {
  std::cerr.flush();
  fflush(stderr);
  const char* base = getenv("FRAMEKIT_TEST_TMPDIR");
  std::string dir = base != nullptr ? base : "/tmp";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  std::string pattern = dir + "/framekit-stderr-XXXXXX";
  fFile = mkstemp(pattern.data());
  if (fFile < 0) return;
  unlink(pattern.c_str());
  fSaved = dup(2);
  dup2(fFile, 2);
}

StderrCapture::~StderrCapture() { Stop(); }

std::string StderrCapture::text() const {
  std::cerr.flush();
  fflush(stderr);
  std::string result;
  if (fFile < 0) return result;
  char chunk[4096];
  for (off_t offset = 0;;) {
    ssize_t got = pread(fFile, chunk, sizeof chunk, offset);
    if (got <= 0) break;
    result.append(chunk, size_t(got));
    offset += got;
  }
  return result;
}

std::string StderrCapture::Stop() {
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

int32 run_body(void* data) {
  std::unique_ptr<std::function<int32()>> body(static_cast<std::function<int32()>*>(data));
  return (*body)();
}

}  // namespace

thread_id ThreadJoiner::spawn(const char* name, std::function<int32()> body, int32 priority) {
  auto* owned = new std::function<int32()>(std::move(body));
  thread_id thread = spawn_thread(run_body, name, priority, owned);
  if (thread < 0) {
    delete owned;
    return thread;
  }
  fThreads.push_back(thread);
  resume_thread(thread);
  return thread;
}

std::vector<status_t> ThreadJoiner::join_all() {
  std::vector<status_t> results;
  for (thread_id thread : fThreads) {
    status_t result = B_BAD_THREAD_ID;
    wait_for_thread(thread, &result);
    results.push_back(result);
  }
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
  if (mkdtemp(name.data()) != nullptr) fPath = name.data();
}

TempDir::~TempDir() {
  if (fPath.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(fPath, ignored);
}

}  // namespace test_support
