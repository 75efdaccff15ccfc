/// \file
/// FrmNullWindow: the framework that shows no frames.
///
/// The client gets one frame buffer in a memory area that nothing displays. The window
/// shows only the embossed notice "No display output in this framework." on a panel
/// background. One semaphore, "drawing_lock", is the activation gate: it holds a single
/// token while the window is active, so the client's loop runs while the window is
/// active and stops at the next frame_open() when it is not. Deactivation while a frame
/// is open waits on the window's thread for the client's frame_close().
#pragma once

#include <GraphicsDefs.h>
#include <OS.h>
#include <Window.h>

#include "Framework.h"

/// The null framework; constructed, shown and quit by the client like any window.
class FrmNullWindow : public BWindow, public Framework {
public:
  /// Builds the window and its frame buffer from `params` (buffer_count is ignored);
  /// reports B_OK or an error in `status` and the reason in `message`, which the client
  /// tests before Show(). Called by the client, with the application already constructed.
  FrmNullWindow(FrameworkParams& params, long& status, const char*& message);
  /// Deletes the gate, waits for the client's drawing thread, then frees the buffer.
  /// Runs when the window quits: on the window's thread, or on the quitting thread for a
  /// window that never ran.
  virtual ~FrmNullWindow();

  /// Hides the window, asks the application to quit and agrees to close. Runs on the
  /// window's thread.
  virtual bool QuitRequested();
  /// Closes the window: frame_open() fails from this call on. From the client's drawing
  /// thread it returns at once (the window quits on its own thread); elsewhere as the
  /// base's.
  virtual void Quit();
  /// Activation puts the gate's token in; deactivation takes it out. Runs on the
  /// window's thread.
  virtual void WindowActivated(bool active);

  /// Blocks while the window is inactive, then describes the one frame buffer; fails
  /// with the error of the wait once the window is closing. Called again before
  /// frame_close(), it ends the open frame and fails with B_NOT_ALLOWED. Called only by
  /// the client's drawing thread.
  virtual status_t frame_open(Framework::Buffer& buffer);
  /// Ends the frame; nothing is shown. Called only by the client's drawing thread.
  virtual void frame_close();

protected:
  /// After the window's loop has ended, before any destructor runs: waits for the client's
  /// drawing thread to end, with the whole object still there, then lets the base take
  /// the window off the screen. On the window's thread.
  virtual void LoopEnded();

private:
  friend struct FrameworkProbe;   // tests read the members through it

  sem_id drawing_lock;
  int32 width;
  int32 height;
  int32 bytes_per_row;
  void* bits;
  color_space space;
  thread_id drawing_thread;   // see note_drawing_thread()
  bool in_frame;              // client thread only: between frame_open() and frame_close()
};
