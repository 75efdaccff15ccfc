// BWindowScreen: a window that takes the whole screen in a mode of its own.
//
// Showing it takes the screen in the mode of its screen space and calls
// ScreenConnected(true) on a platform thread; hiding it, quitting it or switching
// workspace calls ScreenConnected(false) and gives the desktop back, redrawn.
#pragma once

#include <GraphicsDefs.h>
#include <Window.h>

typedef struct graphics_card_info {
  int16 version;
  int16 id;
  void* frame_buffer;     // the frame buffer's first byte
  char rgba_order[4];
  int16 flags;
  int16 bits_per_pixel;
  int16 bytes_per_row;
  int16 width;            // of the frame buffer, in pixels
  int16 height;           // of the frame buffer, in rows
} graphics_card_info;

class BWindowScreen : public BWindow {
public:
  // The error pointer receives B_OK or the reason the screen space cannot be used.
  BWindowScreen(const char* title, uint32 space, status_t* error, bool debug_enable = false);
  // The same, for callers whose status variable is a long: the value is stored whole.
  BWindowScreen(const char* title, uint32 space, long* error, bool debug_enable = false);
  virtual ~BWindowScreen();

  virtual void Show();
  virtual void Hide();
  virtual void Quit();
  virtual void ScreenConnected(bool connected);

  bool CanControlFrameBuffer();
  // A frame buffer of width x height pixels in the mode's depth, in video memory. Fails
  // with B_NO_MEMORY when it does not fit and B_BAD_VALUE for sizes below the mode's.
  status_t SetFrameBuffer(int32 width, int32 height);
  graphics_card_info* CardInfo();
  // Shows the mode-sized part of the frame buffer whose top-left pixel is (x, y).
  status_t MoveDisplayArea(int32 x, int32 y);
  void SetColorList(const rgb_color* list, int32 first_index = 0, int32 last_index = 255);
  rgb_color* ColorList();

private:
  void Construct(const char* title, uint32 space, long* error);
  struct ScreenState;
  ScreenState* fScreenState;
};
