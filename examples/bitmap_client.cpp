// A bitmap-ring client: FrmBmpWindow keeps a ring of off-screen bitmaps, one per buffer,
// and the window draws each finished one. The frames come in the pixel format asked
// for, here B_RGB16, so the client writes 16-bit pixels whatever the screen is.
//
//   bitmap_client        runs until its window is closed
//   bitmap_client 100    draws 100 frames, then closes its window itself
#include <Application.h>
#include <FrmBmpWindow.h>

#include <cstdio>
#include <cstdlib>

struct Client {
  FrmBmpWindow* window;
  long frames_wanted;  // 0: until the window is closed
  long frames_drawn = 0;
};

// A 5-6-5 pixel: red in the top bits.
static uint16 rgb16(uint32 r, uint32 g, uint32 b) {
  return uint16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Draws until frame_open fails, which it does once the window is being destroyed.
static int32 draw(void* data) {
  Client& c = *static_cast<Client*>(data);
  Framework::Buffer frame;
  while (c.window->frame_open(frame) == B_OK) {
    uint32 t = uint32(system_time() / 10000);  // animate by the clock, in 1/100 s
    for (int32 y = 0; y < frame.height; ++y) {
      uint16* row = reinterpret_cast<uint16*>(static_cast<uint8*>(frame.bits) +
                                              y * frame.bytes_per_row);
      for (int32 x = 0; x < frame.width; ++x)
        row[x] = rgb16((x + t) & 255, (y * 2) & 255, (x ^ y) & 255);
    }
    c.window->frame_close();
    // The quit request the close box sends ends the program: the window closes, asks
    // the application to quit (app.Run() returns) and this loop's frame_open fails.
    // Quit() alone would close the window and leave app.Run() running.
    if (++c.frames_drawn == c.frames_wanted) c.window->PostMessage(B_QUIT_REQUESTED);
  }
  return 0;
}

int main(int argc, char** argv) {
  BApplication app("application/x-vnd.example-bitmap-client");
  FrameworkParams params = {2, B_RGB16, BPoint(319, 239)};  // 2 bitmaps of 320 x 240
  long status = 0;
  const char* message = NULL;
  FrmBmpWindow* window = new FrmBmpWindow(params, status, message);
  if (status != 0) {
    std::fprintf(stderr, "bitmap_client: %s\n", message);
    window->Lock();
    window->Quit();  // never shown: destroyed at once
    return 1;
  }
  Client client = {window, argc > 1 ? std::atol(argv[1]) : 0};
  thread_id drawer = spawn_thread(draw, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &client);
  window->Show();
  resume_thread(drawer);
  app.Run();  // until the window's quit request has quit the application
  status_t ignored;
  wait_for_thread(drawer, &ignored);
  std::printf("bitmap_client: %ld frames drawn\n", client.frames_drawn);
  return 0;
}
