// A client of the installed framekit: one bitmap framework window, a few frames of one
// colour, the colour checked on the screen, and the window closed as a user would.
#include <Application.h>
#include <DisplayControl.h>
#include <FrmBmpWindow.h>
#include <OS.h>
#include <Window.h>

#include <cstdio>
#include <vector>

// The package's target asks for C++20, over the gnu++17 of this project.
static_assert(__cplusplus >= 202002L, "framekit::framekit must require C++20");

namespace {

constexpr int kFrames = 10;
constexpr uint8 kRed = 0x20, kGreen = 0x80, kBlue = 0xc0;

struct Client {
  Framework* framework;
  BWindow* window;
  uint32 buffers;
  bool colour_seen = false;
};

bool centre_has_colour(BWindow* window) {
  int32 width = 0, height = 0;
  std::vector<uint8> screen = display_control::capture_rgba(&width, &height);
  BRect frame = window->Frame();
  int32 x = int32(frame.left + frame.Width() / 2), y = int32(frame.top + frame.Height() / 2);
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const uint8* p = &screen[(size_t(y) * width + x) * 4];
  return p[0] == kRed && p[1] == kGreen && p[2] == kBlue;
}

int32 draw(void* data) {
  Client& c = *static_cast<Client*>(data);
  Framework::Buffer frame;
  int opened = 0;
  while (c.framework->frame_open(frame) == B_OK) {
    // The slot of frame k comes back once frame k - buffers has been shown.
    if (++opened == kFrames + int(c.buffers)) {
      c.colour_seen = centre_has_colour(c.window);
      c.window->PostMessage(B_QUIT_REQUESTED);
    }
    for (int32 y = 0; y < frame.height; ++y) {
      uint8* row = static_cast<uint8*>(frame.bits) + y * frame.bytes_per_row;
      for (int32 x = 0; x < frame.width; ++x) {
        row[4 * x + 0] = kBlue;  // B_RGB32: B, G, R, A in memory
        row[4 * x + 1] = kGreen;
        row[4 * x + 2] = kRed;
        row[4 * x + 3] = 0xff;
      }
    }
    c.framework->frame_close();
  }
  return 0;
}

}  // namespace

int main() {
  BApplication app("application/x-vnd.framekit-consumer");
  FrameworkParams params;
  params.buffer_count = 3;
  params.space = B_RGB32;
  params.corner = BPoint(159, 99);
  long status = 0;
  const char* message = NULL;
  FrmBmpWindow* window = new FrmBmpWindow(params, status, message);
  if (status != 0) {
    std::fprintf(stderr, "consumer: %s\n", message);
    window->Lock();
    window->Quit();
    return 1;
  }
  Client client{window, window, params.buffer_count};
  thread_id drawer = spawn_thread(draw, "an_amazing_drawing_thread", B_NORMAL_PRIORITY, &client);
  window->Show();
  resume_thread(drawer);
  app.Run();
  status_t ignored;
  wait_for_thread(drawer, &ignored);
  if (!client.colour_seen) {
    std::fprintf(stderr, "consumer: the frames did not reach the screen\n");
    return 1;
  }
  std::printf("consumer: ok\n");
  return 0;
}
