/// \file
/// FrmBmpWindow: the framework that shows the client's frames in an ordinary titled
/// window, drawn by the window system from a ring of off-screen bitmaps.
///
/// The window's whole content is one FlipView, which owns the ring and presents it on
/// the window's thread. frame_open() waits until the ring's next bitmap is free and
/// describes it; frame_close() has the window draw that bitmap, on the window's thread.
/// The client may be up to buffer_count frames ahead of the window.
#pragma once

#include <OS.h>
#include <Window.h>

#include "FlipView.h"
#include "Framework.h"

/// The bitmap-ring framework; constructed, shown and quit by the client like any window.
class FrmBmpWindow : public BWindow, public Framework {
public:
  /// Builds the window and its FlipView from `params`; reports B_OK or an error in
  /// `status` and the reason in `message`, which the client tests before Show(). Called
  /// by the client, with the application already constructed.
  FrmBmpWindow(FrameworkParams& params, long& status, const char*& message);
  /// Deletes the view's ring locks, waits for the client's drawing thread, then lets the
  /// window destroy the view with its bitmaps. Runs when the window quits: on the
  /// window's thread, or on the quitting thread for a window that never ran.
  virtual ~FrmBmpWindow();

  /// Hides the window, asks the application to quit and agrees to close. Runs on the
  /// window's thread.
  virtual bool QuitRequested();
  /// Closes the window: frame_open() fails from this call on. From the client's drawing
  /// thread it returns at once (the window quits on its own thread); elsewhere as the
  /// base's.
  virtual void Quit();

  /// Blocks until the ring's next bitmap is free to fill (from the window's first
  /// activation on; a minimized window keeps the frames it is handed) and describes it,
  /// in the format asked for; fails with the error of the wait once the window is
  /// closing. Called only by the client's drawing thread.
  virtual status_t frame_open(Framework::Buffer& buffer);
  /// Hands the frame over to be drawn in the window and returns at once. Called only by
  /// the client's drawing thread.
  virtual void frame_close();

protected:
  /// After the window's loop has ended, before any destructor runs: waits for the client's
  /// drawing thread to end, with the whole object still there, then lets the base take
  /// the window off the screen. On the window's thread.
  virtual void LoopEnded();

private:
  friend struct FrameworkProbe;   // tests read the members through it

  FlipView* flip_view;
  uint32 write_index;
  thread_id drawing_thread;   // see note_drawing_thread()
};
