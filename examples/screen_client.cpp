// An exclusive-screen client: FrmWindowScreen takes the whole screen in the mode that
// fits the frame and flips between pages of video memory; each frame is drawn in place,
// in the pixel format asked for. FrmWindowScreen::MatchScreenSpace tells, before
// anything is built, which mode holds a frame (0: none does), so the client picks the
// largest of the frame sizes it can draw that some mode holds.
//
//   screen_client        runs until Escape is pressed (the screen has no close box)
//   screen_client 100    draws 100 frames, then closes the screen itself
#include <Application.h>
#include <FrmWindowScreen.h>
#include <InputDefs.h>

#include <cstdio>
#include <cstdlib>

// The screen ends the program on Escape, with the quit request a close box would send.
class Screen : public FrmWindowScreen {
public:
  using FrmWindowScreen::FrmWindowScreen;
  void KeyDown(const char* bytes, int32 length) override {
    if (length == 1 && bytes[0] == B_ESCAPE) PostMessage(B_QUIT_REQUESTED);
  }
};

struct Client {
  FrmWindowScreen* screen;
  long frames_wanted;  // 0: until the screen is closed
  long frames_drawn = 0;
};

static int32 draw(void* data) {
  Client& c = *static_cast<Client*>(data);
  Framework::Buffer frame;
  // Between frame_open and frame_close the client holds the framework's own lock, which
  // the screen's setting up and giving back wait for: draw, and nothing else.
  while (c.screen->frame_open(frame) == B_OK) {
    uint32 t = uint32(system_time() / 10000);  // 1/100 s
    for (int32 y = 0; y < frame.height; ++y) {
      uint32* row = reinterpret_cast<uint32*>(static_cast<uint8*>(frame.bits) +
                                              y * frame.bytes_per_row);
      for (int32 x = 0; x < frame.width; ++x)  // B_RGB32: 0x00RRGGBB
        row[x] = uint32((x * 256 / frame.width + t) & 255) << 16 | ((y + t) & 255) << 8;
    }
    c.screen->frame_close();
    if (++c.frames_drawn == c.frames_wanted) c.screen->PostMessage(B_QUIT_REQUESTED);
  }
  return 0;
}

int main(int argc, char** argv) {
  // The frame sizes this client can draw, largest first (as the last pixel's corner).
  BPoint corners[] = {BPoint(1919, 1079), BPoint(1279, 719), BPoint(639, 359)};
  BPoint* corner = NULL;
  uint32 mode = 0;
  for (BPoint& c : corners)
    if (!corner && (mode = FrmWindowScreen::MatchScreenSpace(c, B_RGB32)) != 0) corner = &c;
  if (!corner) {
    std::fprintf(stderr, "screen_client: no screen mode holds any of the frame sizes\n");
    return 1;
  }
  std::printf("screen_client: a %.0f x %.0f frame in the mode of screen space 0x%x\n",
              corner->x + 1, corner->y + 1, unsigned(mode));

  // The framework keeps using these three for as long as it lives, which may be until
  // the application is destroyed: they must outlive it.
  static FrameworkParams params = {2, B_RGB32, *corner};  // 2 pages to flip between
  static long status = 0;
  static const char* message = NULL;
  BApplication app("application/x-vnd.example-screen-client");
  FrmWindowScreen* screen = new Screen(params, status, message);
  if (status != 0) {
    std::fprintf(stderr, "screen_client: %s\n", message);
    screen->Lock();
    screen->Quit();  // never shown: destroyed at once
    return 1;
  }
  Client client = {screen, argc > 1 ? std::atol(argv[1]) : 0};
  thread_id drawer = spawn_thread(draw, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &client);
  screen->Show();
  resume_thread(drawer);
  app.Run();  // until the screen is closed, or could not be set up
  status_t ignored;
  wait_for_thread(drawer, &ignored);
  if (status != 0) {  // the screen failed once shown: video memory too small, say
    std::fprintf(stderr, "screen_client: %s\n", message);
    return 1;
  }
  std::printf("screen_client: %ld frames drawn\n", client.frames_drawn);
  return 0;
}
