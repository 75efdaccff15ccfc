/// \file
/// FrmDirectWindow: a direct-screen window that copies each finished frame straight into
/// the visible parts of the screen's frame buffer, from a thread of its own.
///
/// The client draws in the screen's own pixel format (Buffer::space and bytes_per_row
/// follow the screen mode in force when direct access last started; FrameworkParams::space
/// is not used). frame_close() writes one message to the port "flip_port"; the thread
/// "flipping_thread", at B_DISPLAY_PRIORITY, reads it, copies the slot through the
/// window's clip list and gives the slot back. While direct access is stopped finished
/// slots are held back, and the next start gives them back unshown.
#pragma once

#include <DirectWindow.h>
#include <Framework.h>
#include <Locker.h>

template <class Window> struct DirectCore;
template <class Window> struct FrameworkTestProbe;

/// The direct framework with its own flipping thread; constructed, shown and quit by
/// the client like any window.
class FrmDirectWindow : public BDirectWindow, public Framework {
public:
  /// Builds the window and its ring from `params` (the pixel format is the screen's);
  /// reports B_OK or an error in `status` and the reason in `message`, which the client
  /// tests before Show(). Called by the client, with the application already constructed.
  FrmDirectWindow(FrameworkParams& params, long& status, const char*& message);
  /// Deletes the slot locks and "flip_port", waits for "flipping_thread" and then the
  /// client's drawing thread, then frees the slots. Runs when the window quits: on the
  /// window's thread, or on the quitting thread for a window that never ran.
  virtual ~FrmDirectWindow();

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
  /// Hands the frame over to "flipping_thread", which copies it to the visible parts of
  /// the window, and returns at once. Called only by the client's drawing thread.
  virtual void frame_close();

protected:
  /// After the window's loop has ended, before any destructor runs: waits for the client's
  /// drawing thread to end, with the whole object still there, then lets the base take
  /// the window off the screen. On the window's thread.
  virtual void LoopEnded();

private:
  friend struct DirectCore<FrmDirectWindow>;
  // Tests read the ring and the connection state through it.
  friend struct FrameworkTestProbe<FrmDirectWindow>;

  static int32 FlippingThread(void* data);
  void present_slot(int32 index);

  thread_id flipping_thread = -1;
  BLocker locker;
  port_id flip_port = -1;
  RingEntry* ring = NULL;
  int32 ring_count = 0;
  int32 write_index = 0;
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
