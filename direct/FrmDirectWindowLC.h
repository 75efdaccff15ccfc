// FrmDirectWindowLC: a direct-screen window that copies each finished frame straight
// into the visible parts of the screen's frame buffer, in the window's own message loop.
//
// The same output as FrmDirectWindow, without a port or thread of its own: frame_close()
// posts 'FLIP' to the window, whose MessageReceived() copies the slot through the clip
// list and gives it back, between the window's other messages.
#pragma once

#include <DirectWindow.h>
#include <Framework.h>
#include <Locker.h>

template <class Window> struct DirectCore;
template <class Window> struct FrameworkTestProbe;

class FrmDirectWindowLC : public BDirectWindow, public Framework {
public:
  FrmDirectWindowLC(FrameworkParams& params, long& status, const char*& message);
  virtual ~FrmDirectWindowLC();

  virtual void MessageReceived(BMessage* message);
  virtual bool QuitRequested();
  // Closes the window. From the client's drawing thread it returns at once (the window
  // quits on its own thread, and its next frame_open() fails); elsewhere as the base's.
  virtual void Quit();
  // Tracks direct access: called by the platform on a thread of its own.
  virtual void DirectConnected(direct_buffer_info* info);

  virtual status_t frame_open(Framework::Buffer& buffer);
  virtual void frame_close();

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
