// BScreen: a cheap handle on the one screen; every call asks the display server.
#include <Screen.h>

#include "server/private/Server.h"

using fk::server::Server;

BScreen::BScreen(screen_id id) : fID(id) {}
// The pointer is never looked at, so a null window gives the same handle.
BScreen::BScreen(BWindow*) : fID(B_MAIN_SCREEN_ID) {}
BScreen::~BScreen() {}

bool BScreen::IsValid() const { return fID.id == B_MAIN_SCREEN_ID.id; }
status_t BScreen::SetToNext() { return B_ERROR; }
screen_id BScreen::ID() const { return fID; }

BRect BScreen::Frame() const {
  fk::server::ModeInfo mode = Server::instance().displayed_mode();
  // Edges are inclusive: a mode of 1024 x 768 gives (0, 0, 1023, 767).
  return BRect(0, 0, mode.width - 1, mode.height - 1);
}

color_space BScreen::ColorSpace() const { return Server::instance().displayed_mode().space; }

// Passes -1 to wait without a time limit. The overload below therefore raises negative timeouts to
// 0, or they would block here instead of returning at once.
status_t BScreen::WaitForRetrace() { return Server::instance().wait_for_retrace(-1); }

status_t BScreen::WaitForRetrace(bigtime_t timeout) {
  return Server::instance().wait_for_retrace(timeout < 0 ? 0 : timeout);
}

status_t BScreen::SetMode(int32 width, int32 height, color_space space) {
  // The fields are filled by position: width, height, space.
  return Server::instance().set_desktop_mode(fk::server::ModeInfo{width, height, space});
}

uint8 BScreen::IndexForColor(rgb_color color) const {
  return Server::instance().index_for_color(color);
}

rgb_color BScreen::ColorForIndex(uint8 index) const {
  return Server::instance().color_for_index(index);
}
