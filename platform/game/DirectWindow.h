/// \file
/// BDirectWindow: a window whose content the application may write straight into the
/// screen's frame buffer.
///
/// While the window is shown, not minimized and on the current workspace it is
/// connected. DirectConnected() is called on a platform thread (never the window's):
/// B_DIRECT_START when the window becomes visible, B_DIRECT_MODIFY when its clip list or
/// position changes, B_DIRECT_STOP before it is hidden, minimized, the mode changes or it
/// quits. The server waits for the hook to return before it changes what the window may
/// touch, and holds no lock that a client path could wait for while it calls the hook.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>
#include <Window.h>

/// What a DirectConnected() call reports: one mode and any of the change bits.
typedef enum {
  B_DIRECT_MODE_MASK = 15,    ///< the bits that hold the mode below
  B_DIRECT_START = 0,         ///< direct access begins: the window became visible
  B_DIRECT_STOP = 1,          ///< direct access ends: stop touching the frame buffer
  B_DIRECT_MODIFY = 2,        ///< direct access goes on with a new clip list or position

  B_CLIPPING_MODIFIED = 16,   ///< the clip list changed
  B_BUFFER_RESIZED = 32,      ///< the content area changed size
  B_BUFFER_MOVED = 64,        ///< the content area moved on the screen
  B_BUFFER_RESET = 128,       ///< the frame buffer itself changed
} direct_buffer_state;

/// Changes of the graphics driver reported in direct_buffer_info::driver_state.
typedef enum {
  B_DRIVER_CHANGED = 0x0001,  ///< another driver drives the screen
  B_MODE_CHANGED = 0x0002,    ///< the screen mode changed
} direct_driver_state;

/// How the frame buffer's rows are laid out in memory.
typedef enum {
  B_BUFFER_NONINTERLEAVED = 0x0001,  ///< one row after the other, the only layout here
} buffer_layout;

/// The order in which the frame buffer's rows and pixels follow each other.
typedef enum {
  B_BUFFER_TOP_TO_BOTTOM = 0x0001,  ///< row 0 is the top row
  B_BUFFER_LEFT_TO_RIGHT = 0x0002,  ///< pixel 0 of a row is its leftmost
} buffer_orientation;

/// What the server tells a direct window. clip_list holds clip_list_count rectangles
/// (the record is allocated with room for all of them): the visible parts of the content
/// area, in screen pixels, inclusive edges. Valid only during the DirectConnected() call
/// that receives it.
typedef struct direct_buffer_info {
  uint32 buffer_state;          ///< direct_buffer_state bits
  uint32 driver_state;          ///< direct_driver_state bits
  void* bits;                   ///< screen address of pixel (0, 0)
  void* pci_bits;               ///< bus address of the frame buffer; NULL here
  int32 bytes_per_row;          ///< from the start of one screen row to the next
  uint32 bits_per_pixel;        ///< of the screen mode
  color_space pixel_format;     ///< the screen mode's pixel format
  buffer_layout layout;         ///< always B_BUFFER_NONINTERLEAVED
  buffer_orientation orientation;  ///< always B_BUFFER_TOP_TO_BOTTOM
  uint32 _reserved[9];          ///< zero; keeps the record's layout
  clipping_rect window_bounds;  ///< the content area in screen pixels
  clipping_rect clip_bounds;    ///< bounds of the clip list
  uint32 clip_list_count;       ///< rectangles in clip_list
  clipping_rect clip_list[1];   ///< the first of clip_list_count rectangles
} direct_buffer_info;

/// A window with direct access to the frame buffer; a framework or client derives from
/// it and overrides DirectConnected().
class BDirectWindow : public BWindow {
public:
  /// A hidden window like BWindow's, registered with the server as a direct window.
  /// Called by any thread, with the application already constructed.
  BDirectWindow(BRect frame, const char* title, window_type type, uint32 flags,
                uint32 workspace = B_CURRENT_WORKSPACE);
  /// Detaches the window from the server. Runs when the window is deleted, after the
  /// server has stopped its direct access.
  virtual ~BDirectWindow();

  /// As BWindow::Show(); the server then starts direct access on its own thread.
  virtual void Show();
  /// As BWindow::Hide(); the server stops direct access first.
  virtual void Hide();
  /// As BWindow::Minimize(); minimizing stops direct access, restoring starts it.
  virtual void Minimize(bool minimize);
  /// As BWindow::Quit(); the server stops direct access before the window goes.
  virtual void Quit();

  /// Platform hook: called by the display server's thread, never the window's, at each
  /// change of direct access; does nothing here, a subclass overrides it.
  virtual void DirectConnected(direct_buffer_info* info);

  /// The visible parts of the content area: their bounds in `bounds` (if not NULL) and
  /// their count in `count`; `rects`, when not NULL, receives them and must hold the
  /// count `count` gives on entry (B_BAD_VALUE otherwise). Callable from any thread.
  status_t GetClippingRegion(clipping_rect* bounds, clipping_rect* rects, int32* count) const;
  /// Covers the whole screen with the content area (true) or returns to the frame it had.
  /// Callable from any thread; it takes the window's lock to resize the views.
  status_t SetFullScreen(bool enable);
  /// Whether the last successful SetFullScreen() asked for the whole screen. Callable
  /// from any thread.
  bool IsFullScreen() const;
  /// Whether direct access works in a window (not only full screen) on screen `id`.
  /// Keeps no state; callable from any thread.
  static bool SupportsWindowMode(screen_id id = B_MAIN_SCREEN_ID);

private:
  bool fFullScreen;
  BRect fWindowedFrame;
};
