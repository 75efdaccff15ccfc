// A direct-window client: FrmDirectWindow copies each finished frame into the screen
// through the visible part of its window, following the window when it moves and
// leaving out what other windows cover. The client draws every frame whole (a slot may
// be shown where it was covered before), in the format handed out (the screen's,
// whatever was asked), keeps time by the clock (frame_open waits while nothing can be
// shown, as in a minimized window) and paces itself by the screen's retrace. Every
// 60th frame moves the window and covers part of it, or moves it back and uncovers it.
//
//   direct_client        runs until its window is closed
//   direct_client 200    draws 200 frames, then closes its window itself
#include <Application.h>
#include <FrmDirectWindow.h>
#include <Screen.h>
#include <View.h>

#include <cstdio>
#include <cstdlib>

struct Client {
  FrmDirectWindow* window;
  long frames_wanted, frames_drawn;  // wanted 0: until the window is closed
  bool covered;
  BMessenger cover;  // the covering window; safe to use once it is gone
};

// Moves the window and covers part of it with another, or moves it back and takes the
// cover away. The lock is timed: while the window closes, its thread holds the lock
// and waits for this thread to end.
static void move_and_cover(Client& c) {
  if (c.window->LockWithTimeout(100000) != B_OK) return;
  c.covered = !c.covered;
  c.window->MoveBy(c.covered ? 60 : -60, c.covered ? 30 : -30);
  BRect f = c.window->Frame();
  c.window->Unlock();
  std::printf("direct_client: %s at (%.0f, %.0f)\n", c.covered ? "covered" : "uncovered",
              f.left, f.top);
  if (!c.covered) return (void)c.cover.SendMessage(B_QUIT_REQUESTED);
  BWindow* w = new BWindow(BRect(f.left + 40, f.top + 40, f.left + 199, f.top + 119), "Cover",
                           B_BORDERED_WINDOW, B_NOT_CLOSABLE | B_NOT_MOVABLE);
  BView* view = new BView(w->Bounds(), NULL, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  view->SetViewColor(rgb_color{200, 60, 40, 255});
  w->AddChild(view);
  w->Show();
  c.cover = BMessenger(w);
}

static int32 draw(void* data) {
  Client& c = *static_cast<Client*>(data);
  BScreen screen(c.window);
  Framework::Buffer frame;
  while (c.window->frame_open(frame) == B_OK) {
    uint32 t = uint32(system_time() / 10000);  // 1/100 s
    for (int32 y = 0; y < frame.height; ++y) {
      uint8* row = static_cast<uint8*>(frame.bits) + y * frame.bytes_per_row;
      uint16* row16 = reinterpret_cast<uint16*>(row);
      for (int32 x = 0; x < frame.width; ++x) {
        uint8 r = uint8(x + t), g = uint8(y - t), b = uint8((x + y) / 4);
        if (frame.space == B_RGB32 || frame.space == B_RGBA32)
          reinterpret_cast<uint32*>(row)[x] = 0xff000000u | r << 16 | g << 8 | b;
        else if (frame.space == B_RGB16)
          row16[x] = uint16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        else if (frame.space == B_RGB15 || frame.space == B_RGBA15)
          row16[x] = uint16((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        else
          row[x] = screen.IndexForColor(rgb_color{r, g, b, 255});  // an 8-bit screen: its palette
      }
    }
    c.window->frame_close();
    if (++c.frames_drawn % 60 == 0) move_and_cover(c);
    // The close box's quit request, which ends the program (not Quit(): see bitmap_client).
    if (c.frames_drawn == c.frames_wanted) c.window->PostMessage(B_QUIT_REQUESTED);
    screen.WaitForRetrace();  // no faster than the screen shows frames
  }
  return 0;
}

int main(int argc, char** argv) {
  BApplication app("application/x-vnd.example-direct-client");
  FrameworkParams params = {3, B_RGB32, BPoint(319, 239)};  // 3 buffers of 320 x 240
  long status = 0;
  const char* message = NULL;
  FrmDirectWindow* window = new FrmDirectWindow(params, status, message);
  if (status != 0) {
    std::fprintf(stderr, "direct_client: %s\n", message);
    window->Lock();
    window->Quit();  // never shown: destroyed at once
    return 1;
  }
  Client client = {window, argc > 1 ? std::atol(argv[1]) : 0, 0, false, BMessenger()};
  thread_id drawer = spawn_thread(draw, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &client);
  window->Show();
  resume_thread(drawer);
  app.Run();  // until the window's quit request has quit the application
  status_t ignored;
  wait_for_thread(drawer, &ignored);
  std::printf("direct_client: %ld frames drawn\n", client.frames_drawn);
  return 0;
}
