// BDirectWindow: a window whose DirectConnected hook the display server drives.
#include <DirectWindow.h>

#include "interface/private/InterfacePrivate.h"

using fk::server::Server;

BDirectWindow::BDirectWindow(BRect frame, const char* title, window_type type, uint32 flags,
                             uint32 workspace)
    : BWindow(frame, title, type, flags, workspace), fFullScreen(false), fWindowedFrame(frame) {
  Server::instance().set_kind(fState->record, fk::server::WindowKind::kDirect,
                              fk::server::ModeInfo{});
}

// A shown window was disconnected on its thread before deletion (LoopEnded); this covers
// a window deleted without ever running, while its own hook is still in place.
BDirectWindow::~BDirectWindow() { Server::instance().detach(fState->record); }

void BDirectWindow::Show() { BWindow::Show(); }
void BDirectWindow::Hide() { BWindow::Hide(); }
void BDirectWindow::Minimize(bool minimize) { BWindow::Minimize(minimize); }
void BDirectWindow::Quit() { BWindow::Quit(); }

void BDirectWindow::DirectConnected(direct_buffer_info*) {}

status_t BDirectWindow::GetClippingRegion(clipping_rect* bounds, clipping_rect* rects,
                                          int32* count) const {
  if (!count) return B_BAD_VALUE;
  fk::gfx::Region visible = Server::instance().visible_region(fState->record);
  if (bounds) *bounds = visible.Bounds();
  int32 available = *count;
  *count = visible.CountRects();
  if (!rects) return B_OK;
  if (available < visible.CountRects()) return B_BAD_VALUE;
  for (int32 i = 0; i < visible.CountRects(); ++i) rects[i] = visible.RectAt(i);
  return B_OK;
}

status_t BDirectWindow::SetFullScreen(bool enable) {
  status_t result = Server::instance().set_full_screen(fState->record, enable);
  if (result == B_OK) fFullScreen = enable;
  ResizeViews();
  return result;
}

bool BDirectWindow::IsFullScreen() const { return fFullScreen; }

bool BDirectWindow::SupportsWindowMode(screen_id) {
  return Server::instance().window_mode_supported.load();
}
