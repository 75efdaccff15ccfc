// BDirectWindow: a window whose content the application may write straight into the
// screen's frame buffer.
//
// While the window is shown, not minimized and on the current workspace it is
// connected. DirectConnected() is called on a platform thread (never the window's):
// B_DIRECT_START when the window becomes visible, B_DIRECT_MODIFY when its clip list or
// position changes, B_DIRECT_STOP before it is hidden, minimized, the mode changes or it
// quits. The server waits for the hook to return before it changes what the window may
// touch, and holds no lock that a client path could wait for while it calls the hook.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>
#include <Window.h>

typedef enum {
  B_DIRECT_MODE_MASK = 15,
  B_DIRECT_START = 0,
  B_DIRECT_STOP = 1,
  B_DIRECT_MODIFY = 2,

  B_CLIPPING_MODIFIED = 16,
  B_BUFFER_RESIZED = 32,
  B_BUFFER_MOVED = 64,
  B_BUFFER_RESET = 128,
} direct_buffer_state;

typedef enum {
  B_DRIVER_CHANGED = 0x0001,
  B_MODE_CHANGED = 0x0002,
} direct_driver_state;

typedef enum {
  B_BUFFER_NONINTERLEAVED = 0x0001,
} buffer_layout;

typedef enum {
  B_BUFFER_TOP_TO_BOTTOM = 0x0001,
  B_BUFFER_LEFT_TO_RIGHT = 0x0002,
} buffer_orientation;

// What the server tells a direct window. clip_list holds clip_list_count rectangles
// (the record is allocated with room for all of them): the visible parts of the content
// area, in screen pixels, inclusive edges.
typedef struct direct_buffer_info {
  uint32 buffer_state;          // direct_buffer_state bits
  uint32 driver_state;          // direct_driver_state bits
  void* bits;                   // screen address of pixel (0, 0)
  void* pci_bits;
  int32 bytes_per_row;
  uint32 bits_per_pixel;
  color_space pixel_format;
  buffer_layout layout;
  buffer_orientation orientation;
  uint32 _reserved[9];
  clipping_rect window_bounds;  // the content area in screen pixels
  clipping_rect clip_bounds;    // bounds of the clip list
  uint32 clip_list_count;
  clipping_rect clip_list[1];
} direct_buffer_info;

class BDirectWindow : public BWindow {
public:
  BDirectWindow(BRect frame, const char* title, window_type type, uint32 flags,
                uint32 workspace = B_CURRENT_WORKSPACE);
  virtual ~BDirectWindow();

  virtual void Show();
  virtual void Hide();
  virtual void Minimize(bool minimize);
  virtual void Quit();

  virtual void DirectConnected(direct_buffer_info* info);

  status_t GetClippingRegion(clipping_rect* bounds, clipping_rect* rects, int32* count) const;
  // Covers the whole screen with the content area (true) or returns to the frame it had.
  status_t SetFullScreen(bool enable);
  bool IsFullScreen() const;
  static bool SupportsWindowMode(screen_id id = B_MAIN_SCREEN_ID);

private:
  bool fFullScreen;
  BRect fWindowedFrame;
};
