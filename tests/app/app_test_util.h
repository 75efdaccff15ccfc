// Helpers for the application kit's tests: bounded events, and a looper that reports
// what happens to it (on which thread, in which order) to a probe that outlives it.
#pragma once

#include <Looper.h>
#include <OS.h>

#include <gtest/gtest.h>
#include <test_support.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace app_test {

inline constexpr bigtime_t kWait = 10'000'000;   // 10 s: a deadlock fails, never hangs

// A counting event on a kernel semaphore. Wait() gives up after `timeout`.
class Event {
public:
  Event() : fSem(create_sem(0, "test_event")) {}
  ~Event() { delete_sem(fSem); }
  void Notify() { release_sem(fSem); }
  bool Wait(bigtime_t timeout = kWait) {
    return acquire_sem_etc(fSem, 1, B_RELATIVE_TIMEOUT, timeout) == B_OK;
  }
  // True when the event has been notified (consumes one notification).
  bool Poll() { return acquire_sem_etc(fSem, 1, B_RELATIVE_TIMEOUT, 0) == B_OK; }

  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

private:
  sem_id fSem;
};

// True once `thread` is blocked in a kernel wait (a semaphore, a lock, a thread join).
inline bool wait_until_blocked(thread_id thread) {
  return test_support::wait_until([thread] {
    thread_info info;
    return get_thread_info(thread, &info) == B_OK && info.state == B_THREAD_WAITING;
  });
}

// True once `thread` has ended (wait_for_thread() on it no longer blocks).
inline bool thread_has_ended(thread_id thread) {
  thread_info info;
  return get_thread_info(thread, &info) != B_OK;
}

// What a ProbeLooper saw. Lives in the test, so it can be read after the looper is gone.
struct Probe {
  Event started, ended, destroyed, received;
  std::atomic<thread_id> startedOn{-1}, endedOn{-1}, destroyedOn{-1};
  std::atomic<bool> lockedInStarted{false}, lockedInEnded{false};
  std::atomic<int32> startedCount{0}, endedCount{0}, quitRequests{0};
  std::atomic<bool> quitAnswer{true};

  std::mutex mutex;                   // guards the two lists
  std::vector<std::string> events;    // "started", "message N", "ended", "destroyed"
  std::vector<thread_id> messageThreads;

  void Record(const std::string& event) {
    std::lock_guard guard(mutex);
    events.push_back(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard guard(mutex);
    return events;
  }
};

// A looper that records its hooks, its messages and its destruction in a Probe. An
// optional `onMessage` runs on the looper's thread for each message.
class ProbeLooper : public BLooper {
public:
  explicit ProbeLooper(Probe* probe, const char* name = "probe looper")
      : BLooper(name), fProbe(probe) {}
  ~ProbeLooper() override {
    fProbe->destroyedOn = find_thread(NULL);
    fProbe->Record("destroyed");
    if (beforeDestroyed)
      beforeDestroyed();
    fProbe->destroyed.Notify();
  }

  void MessageReceived(BMessage* message) override {
    {
      std::lock_guard guard(fProbe->mutex);
      fProbe->events.push_back("message " + std::to_string(message->what));
      fProbe->messageThreads.push_back(find_thread(NULL));
    }
    if (onMessage)
      onMessage(this, message);
    fProbe->received.Notify();
  }

  bool QuitRequested() override {
    fProbe->quitRequests++;
    fProbe->Record("quit requested");
    return fProbe->quitAnswer.load();
  }

  std::function<void(ProbeLooper*, BMessage*)> onMessage;
  std::function<void()> beforeDestroyed;   // runs inside the destructor

protected:
  void LoopStarted() override {
    fProbe->startedOn = find_thread(NULL);
    fProbe->lockedInStarted = IsLocked();
    fProbe->startedCount++;
    fProbe->Record("started");
    fProbe->started.Notify();
  }
  void LoopEnded() override {
    fProbe->endedOn = find_thread(NULL);
    fProbe->lockedInEnded = IsLocked();
    fProbe->endedCount++;
    fProbe->Record("ended");
    fProbe->ended.Notify();
  }

private:
  Probe* fProbe;
};

}  // namespace app_test
