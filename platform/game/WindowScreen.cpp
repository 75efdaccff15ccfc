// BWindowScreen: a window that takes the whole screen in the mode of its screen space.
// The display server connects it (ScreenConnected(true)) when it is shown on the current
// workspace, and disconnects it before it gives the desktop back.
#include <WindowScreen.h>

#include <cstring>

#include "interface/private/InterfacePrivate.h"

using fk::server::ModeInfo;
using fk::server::Server;

struct BWindowScreen::ScreenState {
  ModeInfo mode;
  graphics_card_info card;
  rgb_color colors[256];
};

namespace {

// The window the base class makes: the size of the mode, at the origin; mode-less
// spaces get the smallest mode's size and are refused by Construct.
BRect frame_for_space(uint32 space) {
  ModeInfo mode{640, 480, B_CMAP8};
  fk::server::mode_for_screen_space(space, &mode);
  return BRect(0, 0, mode.width - 1, mode.height - 1);
}

}  // namespace

BWindowScreen::BWindowScreen(const char* title, uint32 space, status_t* error, bool)
    : BWindow(frame_for_space(space), title, B_UNTYPED_WINDOW, B_NOT_MOVABLE | B_NOT_RESIZABLE,
              B_CURRENT_WORKSPACE),
      fScreenState(new ScreenState()) {
  long result = B_OK;
  Construct(title, space, &result);
  if (error) *error = static_cast<status_t>(result);
}

BWindowScreen::BWindowScreen(const char* title, uint32 space, long* error, bool)
    : BWindow(frame_for_space(space), title, B_UNTYPED_WINDOW, B_NOT_MOVABLE | B_NOT_RESIZABLE,
              B_CURRENT_WORKSPACE),
      fScreenState(new ScreenState()) {
  long result = B_OK;
  Construct(title, space, &result);
  if (error) *error = result;
}

void BWindowScreen::Construct(const char*, uint32 space, long* error) {
  std::memset(&fScreenState->card, 0, sizeof(fScreenState->card));
  const rgb_color* colors = fk::gfx::default_palette().Colors();
  std::memcpy(fScreenState->colors, colors, sizeof(fScreenState->colors));
  ModeInfo mode;
  Server& server = Server::instance();
  // A window screen whose space is refused never takes the screen, nor shows on the
  // desktop.
  if (!fk::server::mode_for_screen_space(space, &mode)) {
    server.set_kind(fState->record, fk::server::WindowKind::kScreen, ModeInfo{});
    *error = B_BAD_VALUE;
    return;
  }
  if (static_cast<uint64>(mode.bytes_per_row()) * mode.height > server.video_memory_size()) {
    server.set_kind(fState->record, fk::server::WindowKind::kScreen, ModeInfo{});
    *error = B_NO_MEMORY;
    return;
  }
  fScreenState->mode = mode;
  server.set_kind(fState->record, fk::server::WindowKind::kScreen, mode);
  *error = B_OK;
}

// A shown window gave the screen back on its thread before deletion (LoopEnded).
BWindowScreen::~BWindowScreen() {
  Server::instance().detach(fState->record);
  delete fScreenState;
}

void BWindowScreen::Show() { BWindow::Show(); }
void BWindowScreen::Hide() { BWindow::Hide(); }
void BWindowScreen::Quit() { BWindow::Quit(); }

void BWindowScreen::ScreenConnected(bool) {}

bool BWindowScreen::CanControlFrameBuffer() {
  return Server::instance().frame_buffer_control.load();
}

status_t BWindowScreen::SetFrameBuffer(int32 width, int32 height) {
  if (!CanControlFrameBuffer()) return B_NOT_ALLOWED;
  return Server::instance().set_frame_buffer(fState->record, width, height);
}

graphics_card_info* BWindowScreen::CardInfo() {
  Server::instance().card_info(fState->record, &fScreenState->card);
  return &fScreenState->card;
}

status_t BWindowScreen::MoveDisplayArea(int32 x, int32 y) {
  if (!CanControlFrameBuffer()) return B_NOT_ALLOWED;
  return Server::instance().move_display_area(fState->record, x, y);
}

void BWindowScreen::SetColorList(const rgb_color* list, int32 first_index, int32 last_index) {
  if (!list || first_index < 0 || last_index > 255 || first_index > last_index) return;
  for (int32 i = first_index; i <= last_index; ++i) fScreenState->colors[i] = list[i - first_index];
  Server::instance().set_color_list(fState->record, list, first_index, last_index);
}

rgb_color* BWindowScreen::ColorList() { return fScreenState->colors; }
