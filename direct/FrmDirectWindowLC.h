/// \file
/// FrmDirectWindowLC: a direct-screen window that copies each finished frame straight
/// into the visible parts of the screen's frame buffer, in the window's own message loop.
///
/// The same output as FrmDirectWindow, without a port or thread of its own: frame_close()
/// posts 'FLIP' to the window, whose MessageReceived() copies the slot through the clip
/// list and gives it back, between the window's other messages.
#pragma once

#include <DirectWindow.h>
#include <Framework.h>
#include <Locker.h>

template <class Window> struct DirectCore;
template <class Window> struct FrameworkTestProbe;

/// The direct framework that presents in the window's message loop; constructed, shown
/// and quit by the client like any window.
class FrmDirectWindowLC : public BDirectWindow, public Framework {
public:
  /// Builds the window and its ring from `params` (the pixel format is the screen's);
  /// reports B_OK or an error in `status` and the reason in `message`, which the client
  /// tests before Show(). Called by the client, with the application already constructed.
  FrmDirectWindowLC(FrameworkParams& params, long& status, const char*& message);
  /// Deletes the slot locks, waits for the client's drawing thread, then frees the
  /// slots. Runs when the window quits: on the window's thread, or on the quitting
  /// thread for a window that never ran.
  virtual ~FrmDirectWindowLC();

  /// 'FLIP' copies the next slot to the screen and gives it back; every other message
  /// goes to BDirectWindow. Runs on the window's thread.
  virtual void MessageReceived(BMessage* message);
  /// Hides the window, asks the application to quit and agrees to close. Runs on the
  /// window's thread.
  virtual bool QuitRequested();
  /// Closes the window: frame_open() fails from this call on. From the client's drawing
  /// thread it returns at once (the window quits on its own thread); elsewhere as the
  /// base's.
  virtual void Quit();
  /// Tracks direct access: called by the platform on a thread of its own (the display
  /// server's "display_server"), never the window's.
  virtual void DirectConnected(direct_buffer_info* info);

  /// Blocks until the ring's next slot is free to fill (from the first start of direct
  /// access on; while it is stopped, the frames handed over are kept) and describes it,
  /// in the screen's pixel format; fails with the error of the wait once the window is
  /// closing. Called only by the client's drawing thread.
  virtual status_t frame_open(Framework::Buffer& buffer);
  /// Hands the frame over to the window's thread, which copies it to the visible parts
  /// of the window between its other messages, and returns at once. Called only by the
  /// client's drawing thread.
  virtual void frame_close();

protected:
  /// After the window's loop has ended, before any destructor runs: waits for the client's
  /// drawing thread to end, with the whole object still there, then lets the base take
  /// the window off the screen. On the window's thread.
  virtual void LoopEnded();

private:
  friend struct DirectCore<FrmDirectWindowLC>;
  // Tests read the ring and the connection state through it.
  friend struct FrameworkTestProbe<FrmDirectWindowLC>;

  void present_slot(int32 index);

  BLocker locker;
  RingEntry* ring = NULL;
  int32 ring_count = 0;
  int32 write_index = 0;
  int32 display_index = 0;
  uint8* screen_bits = NULL;
  uint8* pool = NULL;
  int32 screen_bytes_per_row = 0;
  uint32 bits_per_pixel = 0;
  color_space pixel_format = B_NO_COLOR_SPACE;
  uint32 slot_bytes_per_row = 0;
  clipping_rect window_bounds = {0, 0, -1, -1};
  uint32 clip_count = 0;
  clipping_rect* clip_list = NULL;
  int32 width = 0;
  int32 height = 0;
  bool connected = false;
  thread_id drawing_thread = -1;   // see note_drawing_thread()
};
