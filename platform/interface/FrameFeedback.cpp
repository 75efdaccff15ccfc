// Presentation feedback: the records a framework window keeps of its frames, and the
// calls of its listener. Frames are presented in the order they were closed, so the
// k-th report of the presenter is the fate of the k-th frame closed.
#include <FrameListener.h>
#include <Window.h>

#include <thread>

#include "interface/private/InterfacePrivate.h"

using fk::interface::FrameFeedback;
using fk::server::Server;
using fk::server::WindowRecord;

namespace {

// The window whose listener the calling thread is running, or null.
thread_local const BWindow* t_reporting = nullptr;

// What became of a frame as the screen saw it. A copy of no byte, or a draw while none
// of the window's content area was on the screen, showed nothing. A frame not shown
// because of the window's state is reported for the reason the server knows: minimized
// where it is. Once the window is closing, a frame not shown is dropped.
void settle_fate(frame_record& record, const FrameFeedback& frames, WindowRecord* window) {
  Server& server = Server::instance();
  if (record.fate == B_FRAME_SHOWN &&
      ((record.method == B_FRAME_COPIED && record.bytes == 0) ||
       (record.method == B_FRAME_DRAWN && !server.shows_content(window)))) {
    record.fate = B_FRAME_GIVEN_BACK;
    record.method = B_FRAME_NOT_SHOWN;
    record.reason = B_FRAME_COVERED;
    record.bytes = 0;
  }
  if (record.fate != B_FRAME_GIVEN_BACK) return;
  if (frames.closing.load()) {
    record.fate = B_FRAME_DROPPED;
    record.reason = B_FRAME_NO_REASON;
    return;
  }
  const frame_reason reason = record.reason;
  if ((reason == B_FRAME_COVERED || reason == B_FRAME_STOPPED ||
       reason == B_FRAME_DISCONNECTED) &&
      server.is_minimized(window)) {
    record.reason = B_FRAME_MINIMIZED;
  }
}

}  // namespace

BFrameListener::~BFrameListener() = default;

void BWindow::SetFrameListener(BFrameListener* listener) {
  FrameFeedback& frames = fState->frames;
  frames.listener.store(listener);
  // A presenter that took the old listener counted itself in before it did. From inside
  // FrameDone the caller's own call is one of them, and ends once it returns.
  const int32 own = t_reporting == this ? 1 : 0;
  while (frames.calls.load() > own) std::this_thread::yield();
}

BFrameListener* BWindow::FrameListener() const { return fState->frames.listener.load(); }

bool BWindow::InFrameDone() const { return t_reporting != nullptr; }

void BWindow::FrameOpened() {
  FrameFeedback& frames = fState->frames;
  // Without a listener the clock is not read, and a frame closed once one is set has no
  // opening time (0) rather than an earlier frame's.
  const bool listening = frames.listener.load(std::memory_order_relaxed) != nullptr;
  frames.opening.store(listening ? system_time() : 0, std::memory_order_relaxed);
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
  // A window of the host's desktop shows its new picture at the next refresh.
  Server::instance().note_frame_shown(fState->record);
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

void BWindow::DropFramesNotShown() { fState->frames.closing.store(true); }

void BWindow::FrameDone(frame_record& record) {
  FrameFeedback& frames = fState->frames;
  const int64 sequence = frames.completions.load(std::memory_order_relaxed);
  frames.completions.store(sequence + 1, std::memory_order_relaxed);
  frames.calls.fetch_add(1);
  if (BFrameListener* listener = frames.listener.load()) {
    settle_fate(record, frames, fState->record);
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
    const BWindow* outer = t_reporting;
    t_reporting = this;
    listener->FrameDone(record);
    t_reporting = outer;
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
