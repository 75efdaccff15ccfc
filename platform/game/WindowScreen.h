/// \file
/// BWindowScreen: a window that takes the whole screen in a mode of its own.
///
/// Showing it takes the screen in the mode of its screen space and calls
/// ScreenConnected(true) on a platform thread; hiding it, quitting it or switching
/// workspace calls ScreenConnected(false) and gives the desktop back, redrawn, once that
/// has returned.
#pragma once

#include <GraphicsDefs.h>
#include <Window.h>

/// The frame buffer of an exclusive screen, as BWindowScreen::CardInfo() reports it.
typedef struct graphics_card_info {
  int16 version;          ///< layout of this record: 2
  int16 id;               ///< the graphics card: 0, the only one
  void* frame_buffer;     ///< the frame buffer's first byte
  char rgba_order[4];     ///< the byte order of a pixel ("bgra"); zeros for B_CMAP8
  int16 flags;            ///< none are set
  int16 bits_per_pixel;   ///< of the screen mode
  int16 bytes_per_row;    ///< from the start of one frame buffer row to the next
  int16 width;            ///< of the frame buffer, in pixels
  int16 height;           ///< of the frame buffer, in rows
} graphics_card_info;

/// A window that owns the screen while it is shown; a framework or client derives from
/// it and overrides ScreenConnected().
class BWindowScreen : public BWindow {
public:
  /// The error pointer receives B_OK or the reason the screen space cannot be used.
  /// Called by any thread, with the application already constructed.
  BWindowScreen(const char* title, uint32 space, status_t* error, bool debug_enable = false);
  /// The same, for callers whose status variable is a long: the value is stored whole.
  BWindowScreen(const char* title, uint32 space, long* error, bool debug_enable = false);
  /// Detaches the window from the server. Runs when the window is deleted, after the
  /// screen has been given back.
  virtual ~BWindowScreen();

  /// As BWindow::Show(); the server then takes the screen and connects the window.
  virtual void Show();
  /// As BWindow::Hide(); the server disconnects the window and gives the desktop back.
  virtual void Hide();
  /// As BWindow::Quit(); the server disconnects the window before it goes.
  virtual void Quit();
  /// Platform hook: called on the platform's thread "screen_connection", never the
  /// window's, when the screen is given (true) or taken back (false); does nothing here.
  /// It may wait for the window's client: while it runs, the display server still
  /// carries out what it asks for and every SetTitle() and Sync(), so a client that
  /// calls them meanwhile is not kept waiting in turn.
  virtual void ScreenConnected(bool connected);

  /// Whether SetFrameBuffer() and MoveDisplayArea() may be used. Callable from any
  /// thread.
  bool CanControlFrameBuffer();
  /// A frame buffer of width x height pixels in the mode's depth, in video memory. Fails
  /// with B_NO_MEMORY when it does not fit, B_BAD_VALUE for sizes below the mode's and
  /// B_NOT_ALLOWED when the frame buffer cannot be controlled. Called while connected,
  /// usually from ScreenConnected(true).
  status_t SetFrameBuffer(int32 width, int32 height);
  /// The frame buffer's description, refreshed while the window holds the screen; the
  /// record belongs to the window. Called while connected.
  graphics_card_info* CardInfo();
  /// Shows the mode-sized part of the frame buffer whose top-left pixel is (x, y): the
  /// page flip. B_NOT_ALLOWED when the frame buffer cannot be controlled. Callable from
  /// any thread while connected.
  status_t MoveDisplayArea(int32 x, int32 y);
  /// Sets palette entries first_index to last_index from `list` and hands them to the
  /// screen; a NULL list or a range outside 0-255 is ignored. Called by one thread at a
  /// time, usually from ScreenConnected(true).
  void SetColorList(const rgb_color* list, int32 first_index = 0, int32 last_index = 255);
  /// The window's 256 palette entries, the default palette until SetColorList(); the
  /// array belongs to the window.
  rgb_color* ColorList();

private:
  void Construct(const char* title, uint32 space, long* error);
  struct ScreenState;
  ScreenState* fScreenState;
};
