/// \file
/// FrmWindowScreen: exclusive full-screen output with page flipping in video memory.
///
/// The window takes the whole screen in the smallest of six modes that holds the frame,
/// at the depth of FrameworkParams::space (MatchScreenSpace). At each connection it asks
/// for a frame buffer as wide as the mode and buffer_count pages tall, clears it and
/// places slot i on page i with the frame centred. The client draws straight into video
/// memory; a flip shows a page by moving the display area, after the vertical retrace or,
/// when that cannot be awaited, on an 18000-microsecond software schedule. The flips are
/// made by a thread of the window's own, "page_flipping_thread", in the order the frames
/// were closed, so the window's thread, and the input it carries, never waits for a
/// retrace. A page goes back to the client only once another page has replaced it on the
/// screen (with one buffer the client draws on the page shown), so a frame is never
/// drawn into while it is scanned out. Frames are
/// described in FrameworkParams::space in the byte order of the screen's mode, and a
/// B_GRAY8 frame gets a grey ramp as the screen's palette, so that what the client draws
/// is what the screen shows. Mouse positions are the frame's pixels: (0, 0) is the
/// frame's top left pixel in its page.
///
/// The window keeps the addresses of the caller's FrameworkParams, status and message for
/// its whole life: when a connection cannot set the screen up it stores status -1 and a
/// message there and asks the application to quit. The client holds the framework's own
/// lock (not the window's) from a successful frame_open() to frame_close(), so a
/// connection or disconnection waits for the frame being drawn.
#pragma once

#include <Framework.h>
#include <Locker.h>
#include <WindowScreen.h>

class BScreen;
template <class Window> struct FrameworkTestProbe;

/// The exclusive-screen framework; constructed, shown and quit by the client like any
/// window.
class FrmWindowScreen : public BWindowScreen, public Framework {
public:
  /// Picks the screen mode for `params` and keeps the addresses of `params`, `status` and
  /// `message` for the window's life; reports B_OK or an error and its reason there,
  /// which the client tests before Show(). Called by the client, with the application
  /// already constructed.
  FrmWindowScreen(FrameworkParams& params, long& status, const char*& message);
  /// Deletes the slot locks, ends the flipping thread (after the flip it may be making),
  /// waits for the client's drawing thread, then frees the ring. Runs when the window
  /// quits: on the window's thread, or on the quitting thread for a window that never ran.
  virtual ~FrmWindowScreen();
  /// Hides the window, asks the application to quit and agrees to close. Runs on the
  /// window's thread.
  virtual bool QuitRequested();
  /// Closes the window: frame_open() fails from this call on. From the client's drawing
  /// thread it returns at once (the window quits on its own thread); elsewhere as the
  /// base's.
  virtual void Quit();
  /// Called by the platform on a thread of its own ("screen_connection") when the screen
  /// is given (true) or taken back (false); waits for the frame being drawn, whose client
  /// may meanwhile set the window's title or call Sync().
  virtual void ScreenConnected(bool connecting);

  /// Blocks until a page of video memory is free to draw (the screen set up) and
  /// describes it, returning with the framework's own lock held (not the window's), so
  /// that a connection or disconnection waits for the frame; fails with the error of the
  /// wait once the window is closing. Called again before frame_close(), it ends the open
  /// frame unshown and fails with B_NOT_ALLOWED. Called only by the client's drawing
  /// thread.
  virtual status_t frame_open(Framework::Buffer& buffer);
  /// Lets go of the framework's lock and hands the page over to be shown by the
  /// framework's flipping thread, at the retrace; returns at once. Called only by the
  /// client's drawing thread.
  virtual void frame_close();

  /// The screen-space bit of the smallest mode that holds a frame whose last pixel is
  /// `corner`, at the depth `space` needs; 0 when no mode holds it or `space` has no
  /// depth here. Keeps no state; callable from any thread.
  static uint32 MatchScreenSpace(BPoint& corner, color_space space);

protected:
  /// After the window's loop has ended, before any destructor runs: waits for the client's
  /// drawing thread to end, with the whole object still there, then lets the base take
  /// the window off the screen. On the window's thread.
  virtual void LoopEnded();

private:
  // Tests read the ring and the connection state through it.
  friend struct FrameworkTestProbe<FrmWindowScreen>;

  static int32 FlippingThread(void* data);
  void flip();
  bool next_flip_shows();
  bool connected_or_mark_pending(RingEntry& slot);

  BLocker locker;
  BScreen* screen = NULL;
  uint32 display_index = 0;
  uint32 write_index = 0;
  RingEntry* ring = NULL;
  int32 bytes_per_row = 0;
  color_space frame_space = B_NO_COLOR_SPACE;   // set at each successful connection
  int32 offset_x = 0;
  int32 offset_y = 0;
  int32 width = 0;
  int32 height = 0;
  int32 mode_width = 0;
  int32 mode_height = 0;
  bool connected = false;
  FrameworkParams* params;
  long* status;
  const char** message;
  bigtime_t next_retrace = 0;
  thread_id drawing_thread = -1;   // see note_drawing_thread()
  port_id flip_port = -1;          // one message per frame closed
  thread_id flipping_thread = -1;
  int32 shown_slot = -1;           // the slot whose page is on the screen, held back
  int64 frames_closed = 0;         // by the client, counted under `locker`
  int64 frames_flipped = 0;        // flips made (or found void), under the state lock
  int64 frames_void_below = 0;     // frames closed before the latest good connection
  bool closing = false;            // the window has agreed to quit: nothing more is shown
};
