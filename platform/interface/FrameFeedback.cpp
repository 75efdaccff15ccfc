// Presentation feedback: the records a framework window keeps of its frames, and the
// calls of its listener. Frames are presented in the order they were closed, so the
// k-th report of the presenter is the fate of the k-th frame closed.
#include <FrameListener.h>
#include <Window.h>

#include <thread>

#include "interface/private/InterfacePrivate.h"

using fk::interface::FrameFeedback;
using fk::server::Server;

BFrameListener::~BFrameListener() = default;

void BWindow::SetFrameListener(BFrameListener* listener) {
  FrameFeedback& frames = fState->frames;
  frames.listener.store(listener);
  // A presenter that took the old listener counted itself in before it did.
  while (frames.calls.load() != 0) std::this_thread::yield();
}

BFrameListener* BWindow::FrameListener() const { return fState->frames.listener.load(); }

void BWindow::FrameOpened() {
  FrameFeedback& frames = fState->frames;
  if (frames.listener.load(std::memory_order_relaxed) == nullptr) return;
  frames.opening.store(system_time(), std::memory_order_relaxed);
}

void BWindow::FrameClosed() {
  FrameFeedback& frames = fState->frames;
  const int64 sequence = frames.closes.load(std::memory_order_relaxed);
  FrameFeedback::Times& times = frames.kept[sequence % FrameFeedback::kKept];
  const bool listening = frames.listener.load(std::memory_order_relaxed) != nullptr;
  times.opened.store(listening ? frames.opening.load(std::memory_order_relaxed) : 0,
                     std::memory_order_relaxed);
  times.closed.store(listening ? system_time() : 0, std::memory_order_relaxed);
  times.sequence.store(sequence, std::memory_order_release);
  frames.closes.store(sequence + 1, std::memory_order_release);
}

void BWindow::FrameShown(frame_method method, int64 bytes) {
  if (method == B_FRAME_COPIED && bytes == 0) {
    FrameGivenBack(B_FRAME_COVERED);
    return;
  }
  frame_record record{};
  record.fate = B_FRAME_SHOWN;
  record.method = method;
  record.bytes = method == B_FRAME_COPIED ? bytes : 0;
  FrameDone(record);
}

void BWindow::FrameGivenBack(frame_reason reason) {
  frame_record record{};
  record.fate = B_FRAME_GIVEN_BACK;
  record.reason = reason;
  FrameDone(record);
}

void BWindow::FrameDone(frame_record& record) {
  FrameFeedback& frames = fState->frames;
  const int64 sequence = frames.completions.load(std::memory_order_relaxed);
  frames.completions.store(sequence + 1, std::memory_order_relaxed);
  frames.calls.fetch_add(1);
  if (BFrameListener* listener = frames.listener.load()) {
    record.sequence = sequence;
    const FrameFeedback::Times& times = frames.kept[sequence % FrameFeedback::kKept];
    if (times.sequence.load(std::memory_order_acquire) == sequence) {
      record.opened = times.opened.load(std::memory_order_relaxed);
      record.closed = times.closed.load(std::memory_order_relaxed);
    }
    // A frame the framework never shows is done when it is closed.
    record.completed = record.reason == B_FRAME_NO_OUTPUT && record.closed != 0 ? record.closed
                                                                                : system_time();
    record.retrace = -1;
    if (record.fate == B_FRAME_SHOWN) {
      Server& server = Server::instance();
      if (server.retrace_of(record.completed, &record.retrace, &record.retrace_period) &&
          record.method == B_FRAME_FLIPPED) {
        // A flip is shown on the retrace it waited for; a paced one on none.
        record.retrace = server.waited_retrace();
        if (record.retrace < 0) record.retrace_period = 0;
      }
    }
    listener->FrameDone(record);
  }
  frames.calls.fetch_sub(1);
}

void BWindow::DropUnpresentedFrames() {
  FrameFeedback& frames = fState->frames;
  const int64 closes = frames.closes.load(std::memory_order_acquire);
  while (frames.completions.load(std::memory_order_relaxed) < closes) {
    frame_record record{};
    record.fate = B_FRAME_DROPPED;
    FrameDone(record);
  }
}
