/// \file
/// Presentation feedback: what became of each frame a framework window was handed.
///
/// A client registers a BFrameListener on the framework's window with
/// BWindow::SetFrameListener(); the window then reports every frame closed, in the order
/// the client closed them, once its fate is known: shown (when, how, on which retrace),
/// given back unshown (output was impossible), or dropped (the window closed first).
/// A frame counts as shown only where some of it reached the screen. Keeping the records
/// costs no allocation and no system call per frame.
#pragma once

#include <SupportDefs.h>

/// What became of a frame.
enum frame_fate {
  B_FRAME_SHOWN = 1,  ///< it reached the screen
  B_FRAME_GIVEN_BACK = 2,  ///< its memory was handed back unshown; `reason` says why
  B_FRAME_DROPPED = 3,  ///< never shown: the window agreed to close, or was gone, first
};

/// How a shown frame reached the screen.
enum frame_method {
  B_FRAME_NOT_SHOWN = 0,  ///< given back or dropped
  B_FRAME_COPIED = 1,  ///< copied into the frame buffer; `bytes` says how much
  B_FRAME_DRAWN = 2,  ///< drawn by the window system from the frame's bitmap
  B_FRAME_FLIPPED = 3,  ///< its page of video memory made the visible one
};

/// Why a frame was given back unshown.
enum frame_reason {
  B_FRAME_NO_REASON = 0,  ///< shown or dropped
  B_FRAME_MINIMIZED = 1,  ///< the window was minimized (in every framework that shows)
  B_FRAME_COVERED = 2,  ///< no part of the window's content area was on the screen
  B_FRAME_STOPPED = 3,  ///< direct access was stopped (hidden, another workspace, ...)
  B_FRAME_DISCONNECTED = 4,  ///< the exclusive screen had been taken back
  B_FRAME_NO_DISPLAY_CONTROL = 5,  ///< the screen could not move its display area
  B_FRAME_NO_OUTPUT = 6,  ///< the framework shows nothing: the record is its pacing
};

/// One frame's record, filled by the window and read by its listener. Times are
/// system_time() microseconds.
struct frame_record {
  int64 sequence;  ///< the frame's place in the order of closes, from 0
  bigtime_t opened;  ///< frame_open returned it (0: not known)
  bigtime_t closed;  ///< frame_close handed it over (0: not known)
  frame_fate fate;  ///< what became of it
  frame_method method;  ///< how it was shown; B_FRAME_NOT_SHOWN when it was not
  frame_reason reason;  ///< why it was given back; B_FRAME_NO_REASON otherwise
  bigtime_t completed;  ///< the copy, draw or flip completed, or the frame was given back or dropped
  int64 retrace;  ///< the retrace that first scanned it out; -1 without one
  bigtime_t retrace_period;  ///< that retrace's period; 0 without one
  int64 bytes;  ///< bytes copied (B_FRAME_COPIED), else 0
};

/// Receives the records of one framework window. The client owns it; it must outlive
/// the window or be replaced before it is destroyed.
class BFrameListener {
public:
  virtual ~BFrameListener();  ///< by the client, once no window reports to it
  /// One call per frame, in sequence order, on the thread that presents: the window's
  /// (bitmap and looper-copy frameworks), the flipping thread (direct window, and the
  /// window screen's "page_flipping_thread"), the client's drawing thread (null
  /// framework), the one destroying the window (dropped frames). The next frame waits while it runs: keep it to a few
  /// microseconds; it must not block or allocate. Of its window it may call
  /// SetFrameListener() (another listener, or NULL), which takes effect from the next
  /// frame; frame_open() of any framework returns B_NOT_ALLOWED there, its buffer
  /// untouched. Other calls of the window or its framework are not allowed.
  virtual void FrameDone(const frame_record& record) = 0;
};
