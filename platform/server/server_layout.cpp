// What is on the screen: visible regions, direct-access notifications, the exclusive
// screen, mode changes, and painting the desktop and the decorations.
//
// update_screen() runs on the server thread after every state change. It first settles
// who has the screen (an exclusive screen, a mode change), then reconciles the desktop:
// compute every window's target region; while some direct window must be told about a
// change, shrink every committed region to what it keeps (so nobody draws where another
// window is going), call the hooks without the lock, and compute again; once nothing is
// left to tell, commit the targets, paint what the server owns and post the exposures.
#include <cstring>

#include "graphics/blit.h"
#include "graphics/font_engine.h"
#include "server/private/Server.h"

namespace fk::server {
namespace {

bool same_rect(const clipping_rect& a, const clipping_rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

constexpr float kTabFontSize = 12.0f;

}  // namespace

// ---- Decorations. ----

bool WindowRecord::has_border() const {
  return kind != WindowKind::kScreen && type != B_UNTYPED_WINDOW;
}

clipping_rect WindowRecord::tab_rect() const {
  bool titled = type == B_TITLED_WINDOW || type == B_DOCUMENT_WINDOW || type == B_FLOATING_WINDOW;
  // An empty rectangle, right less than left, stands for "no tab"; close_box_rect(),
  // decor_region() and the painting test for that.
  if (!titled || kind == WindowKind::kScreen) return clipping_rect{0, 0, -1, -1};
  // Adding 0.5 rounds the title's width: 80.3 counts as 80 and 80.6 as 81. The tab is capped at
  // the outer width of the border; edges are inclusive, so a frame from 0 to 99 is 100 pixels plus
  // both borders.
  int64 width = static_cast<int64>(title_width + 0.5f) + kCloseBoxSize + 22;
  int64 content_width = static_cast<int64>(frame.right) - frame.left + 1 + 2 * kBorderWidth;
  if (width > content_width) width = content_width;
  clipping_rect tab;
  tab.left = frame.left - kBorderWidth;
  tab.right = static_cast<int32>(tab.left + width - 1);
  // The border's top row is frame.top - kBorderWidth, so the tab ends one row above it and the two
  // don't overlap.
  tab.bottom = frame.top - kBorderWidth - 1;
  tab.top = tab.bottom - kTabHeight + 1;
  return tab;
}

clipping_rect WindowRecord::close_box_rect() const {
  clipping_rect tab = tab_rect();
  if (tab.right < tab.left) return tab;
  int32 top = tab.top + (kTabHeight - kCloseBoxSize) / 2;
  return clipping_rect{tab.left + 5, top, tab.left + 5 + kCloseBoxSize - 1, top + kCloseBoxSize - 1};
}

fk::gfx::Region WindowRecord::decor_region() const {
  fk::gfx::Region decor;
  if (has_border()) {
    // The outer rectangle less the frame leaves a ring, so the decoration holds no pixel of the
    // window's content.
    decor.Include(clipping_rect{frame.left - kBorderWidth, frame.top - kBorderWidth,
                                frame.right + kBorderWidth, frame.bottom + kBorderWidth});
    decor.Exclude(frame);
  }
  clipping_rect tab = tab_rect();
  if (tab.left <= tab.right) decor.Include(tab);
  return decor;
}

void Server::paint_decoration_locked(WindowRecord* record, const fk::gfx::Region& area) {
  // Shapes are drawn in full and `area`, in screen coordinates, clips them, so a small newly
  // uncovered piece costs no repaint of the rest.
  if (area.IsEmpty()) return;
  fk::gfx::Surface screen = desktop_surface_locked();
  const clipping_rect* clips = area.Rects();
  int32 count = area.CountRects();
  const clipping_rect& f = record->frame;
  bool active = record == fActive;

  if (record->has_border()) {
    rgb_color border = active ? rgb_color{96, 96, 96, 255} : rgb_color{150, 150, 150, 255};
    // This rectangle covers the content too. The content is spared because commit_layout_locked()
    // takes `area` from decor_region(), which leaves the frame out.
    fk::gfx::fill_rect(screen, clipping_rect{f.left - kBorderWidth, f.top - kBorderWidth,
                                             f.right + kBorderWidth, f.bottom + kBorderWidth},
                       border, clips, count);
  }
  clipping_rect tab = record->tab_rect();
  if (tab.left > tab.right) return;
  rgb_color tab_color = active ? ui_color(B_WINDOW_TAB_COLOR) : rgb_color{222, 222, 222, 255};
  fk::gfx::fill_rect(screen, tab, tab_color, clips, count);
  clipping_rect box = record->close_box_rect();
  fk::gfx::fill_rect(screen, box, rgb_color{110, 110, 110, 255}, clips, count);
  // One pixel smaller on each side, which leaves the darker fill beneath as an outline.
  fk::gfx::fill_rect(screen, clipping_rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1},
                     active ? rgb_color{245, 245, 245, 255} : rgb_color{200, 200, 200, 255}, clips,
                     count);
  // The title, clipped to the tab.
  fk::gfx::Region text_area = area;
  text_area.IntersectWith(clipping_rect{box.right + 6, tab.top, tab.right - 2, tab.bottom});
  if (!text_area.IsEmpty()) {
    fk::gfx::FontMetrics metrics = fk::gfx::metrics(fk::gfx::kPlainFaceToken, kTabFontSize);
    // Centres the text's height in the tab: with ascent 10 and descent 2 the baseline falls 4
    // pixels below the tab's middle.
    float baseline = tab.top + (kTabHeight + metrics.ascent - metrics.descent) / 2.0f;
    fk::gfx::draw_text(screen, text_area.Rects(), text_area.CountRects(), fk::gfx::kPlainFaceToken,
                       kTabFontSize, record->title.c_str(), -1, static_cast<float>(box.right + 6),
                       baseline, ui_color(B_WINDOW_TAB_TEXT_COLOR), tab_color,
                       escapement_delta{0, 0});
  }
}

// ---- Layout. ----

void Server::place_pixels_locked(WindowRecord* record, bool on_screen) {
  // Kept while the window is shown, minimized too: the host may show a minimized
  // window's picture. A failed allocation is tried again at the next change.
  bool keeps = fHostWindows && record->kind != WindowKind::kScreen && record->shown &&
               !record->detached;
  if (!keeps) {
    record->target_pixels.reset();
    return;
  }
  if (record->target_pixels && record->target_pixels->fits(record->frame, fMode.space)) return;
  if (record->pixels && record->pixels->fits(record->frame, fMode.space)) {
    record->target_pixels = record->pixels;
    return;
  }
  if (!on_screen) return;   // made when it is shown again
  const clipping_rect& f = record->frame;
  record->target_pixels = WindowPixels::make(int32(int64(f.right) - f.left + 1),
                                             int32(int64(f.bottom) - f.top + 1), fMode.space);
}

void Server::compute_layout_locked() {
  clipping_rect screen = screen_rect_locked();
  bool desktop_taken = fExclusive || fTaking || fModeSwitching;
  fk::gfx::Region covered;
  for (WindowRecord* record : fWindows) {
    record->target_visible.MakeEmpty();
    record->target_decor.MakeEmpty();
    bool on_screen = !desktop_taken && record->kind != WindowKind::kScreen && record->shown &&
                     !record->minimized && !record->detached && record->on_workspace(fWorkspace);
    place_pixels_locked(record, on_screen);
    if (fHostWindows) {
      // A window of the host is all there, in pixels of its own, wherever it is and
      // whatever covers it: the host alone knows what shows of it. One without pixels
      // (too large, or no memory for them) is not on the screen.
      on_screen = on_screen && record->target_pixels != nullptr;
      record->target_on_screen = on_screen;
      if (on_screen) record->target_visible.Set(record->frame);
      continue;
    }
    record->target_on_screen = on_screen;
    if (!on_screen) continue;
    fk::gfx::Region content(record->frame);
    content.IntersectWith(screen);
    content.Exclude(covered);
    record->target_visible = content;
    fk::gfx::Region decor = record->decor_region();
    decor.IntersectWith(screen);
    decor.Exclude(covered);
    record->target_decor = decor;
    covered.Include(record->frame);
    covered.Include(record->decor_region());
  }
  fDesktopTarget.MakeEmpty();
  if (!desktop_taken && !fHostWindows) {
    fDesktopTarget.Set(screen);
    fDesktopTarget.Exclude(covered);
  }
}

void Server::commit_layout_locked() {
  fk::gfx::Surface screen = desktop_surface_locked();
  for (WindowRecord* record : fWindows) {
    bool active = record == fActive;
    if (record->told_active != active) record->decor_dirty = true;
    bool resized_or_moved = !same_rect(record->committed_frame, record->frame);
    bool moved = record->committed_frame.left != record->frame.left ||
                 record->committed_frame.top != record->frame.top;
    record->committed_frame = record->frame;
    // A host window keeps its picture where it goes: only new pixels, or a window back
    // on the screen, are drawn again.
    bool new_pixels = record->pixels != record->target_pixels || record->visible.IsEmpty();
    record->pixels = record->target_pixels;
    if (!record->target_on_screen) {
      record->visible.MakeEmpty();
      record->decor_visible.MakeEmpty();
    } else {
      fk::gfx::Region exposed = record->target_visible;
      if (fHostWindows && !new_pixels)
        exposed.MakeEmpty();
      else if (!resized_or_moved)
        exposed.Exclude(record->visible);
      fk::gfx::Region decor = record->target_decor;
      if (!resized_or_moved && !record->decor_dirty) decor.Exclude(record->decor_visible);
      record->visible = record->target_visible;
      record->decor_visible = record->target_decor;
      record->decor_dirty = false;
      paint_decoration_locked(record, decor);
      if (!exposed.IsEmpty() && !record->detached) {
        exposed.OffsetBy(-record->frame.left, -record->frame.top);
        record->expose(exposed);
      }
    }
    if (record->detached) continue;
    if (moved) record->post_moved(BPoint(record->frame.left, record->frame.top));
    // Told only once the message is on its way: a state that could not be posted is
    // posted again at the next change of the screen, not lost.
    if ((record->told_active != active || record->told_minimized != record->minimized) &&
        record->post_state(active, record->minimized)) {
      record->told_active = active;
      record->told_minimized = record->minimized;
    }
  }
  fk::gfx::Region desktop = fDesktopTarget;
  desktop.Exclude(fDesktopVisible);
  if (!desktop.IsEmpty()) {
    fk::gfx::fill_rect(screen, screen_rect_locked(), ui_color(B_DESKTOP_COLOR), desktop.Rects(),
                       desktop.CountRects());
  }
  fDesktopVisible = fDesktopTarget;
}

void Server::clear_committed_locked() {
  // For use after the video memory was zeroed. With empty committed regions the next commit finds
  // everything newly visible and repaints it; without this, unchanged areas would stay blank.
  for (WindowRecord* record : fWindows) {
    record->visible.MakeEmpty();
    record->decor_visible.MakeEmpty();
    record->decor_dirty = true;
  }
  fDesktopVisible.MakeEmpty();
}

// ---- Direct access. ----

void Server::call_direct_connected(WindowRecord* record, uint32 state,
                                   const fk::gfx::Region& clip, clipping_rect bounds) {
  int32 count = clip.CountRects();
  size_t bytes = sizeof(direct_buffer_info) +
                 static_cast<size_t>(count > 1 ? count - 1 : 0) * sizeof(clipping_rect);
  std::unique_ptr<uint8[]> storage(new uint8[bytes]());
  direct_buffer_info* info = reinterpret_cast<direct_buffer_info*>(storage.get());
  const void* memory = nullptr;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    info->buffer_state = state;
    info->driver_state = 0;
    info->bits = fVideoMemory;
    info->pci_bits = nullptr;
    info->bytes_per_row = fMode.bytes_per_row();
    memory = fVideoMemory;
    if (const WindowPixels* pixels = record->target_pixels.get()) {
      info->bits = pixels->bits.get();
      info->bytes_per_row = pixels->bytes_per_row;
      memory = pixels;
    }
    info->bits_per_pixel = static_cast<uint32>(fMode.bits_per_pixel());
    info->pixel_format = fMode.space;
    info->layout = B_BUFFER_NONINTERLEAVED;
    info->orientation = B_BUFFER_TOP_TO_BOTTOM;
    info->window_bounds = bounds;
    info->clip_bounds = clip.Bounds();
    info->clip_list_count = static_cast<uint32>(count);
    if (count > 0) std::memcpy(info->clip_list, clip.Rects(), count * sizeof(clipping_rect));
  }
  static_cast<BDirectWindow*>(record->window)->DirectConnected(info);
  std::lock_guard<std::mutex> lock(fMutex);
  record->direct_connected = (state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP;
  record->direct_clip = clip;
  record->direct_bounds = bounds;
  record->direct_memory = record->direct_connected ? memory : nullptr;
}

void Server::reconcile_desktop() {
  struct Notice {
    WindowRecord* record;
    uint32 state;
    fk::gfx::Region clip;
    clipping_rect bounds;
  };
  for (int round = 0; round < 64; ++round) {
    std::vector<Notice> notices;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      compute_layout_locked();
      for (WindowRecord* record : fWindows) {
        if (record->kind != WindowKind::kDirect) continue;
        bool want = record->target_on_screen;
        // A window of the host has a frame buffer of its own, its pixels, in which it
        // lies at (0, 0) wherever the host puts it, all of it to be drawn: what covers
        // it on the host is the host's to show.
        clipping_rect bounds = record->frame;
        fk::gfx::Region clip = record->target_visible;
        const void* memory = fVideoMemory;
        if (const WindowPixels* pixels = record->target_pixels.get()) {
          bounds = clipping_rect{0, 0, pixels->width - 1, pixels->height - 1};
          clip.Set(bounds);
          memory = pixels;
        }
        if (want && !record->direct_connected) {
          notices.push_back({record, B_DIRECT_START, clip, bounds});
        } else if (!want && record->direct_connected) {
          notices.push_back({record, B_DIRECT_STOP, fk::gfx::Region(), record->direct_bounds});
        } else if (want && memory != record->direct_memory) {
          // Another frame buffer: access stops in the old one and starts in the new.
          notices.push_back({record, B_DIRECT_STOP, fk::gfx::Region(), record->direct_bounds});
        } else if (want) {
          bool clip_changed = clip != record->direct_clip;
          const clipping_rect& was = record->direct_bounds;
          const clipping_rect& now = bounds;
          bool moved = was.left != now.left || was.top != now.top;
          bool resized = was.right - was.left != now.right - now.left ||
                         was.bottom - was.top != now.bottom - now.top;
          if (!clip_changed && !moved && !resized) continue;
          uint32 state = B_DIRECT_MODIFY;
          if (clip_changed) state |= B_CLIPPING_MODIFIED;
          if (moved) state |= B_BUFFER_MOVED;
          if (resized) state |= B_BUFFER_RESIZED;
          notices.push_back({record, state, clip, bounds});
        }
      }
      if (notices.empty()) {
        commit_layout_locked();
        return;
      }
      // Until the hooks have returned, everybody keeps only what they keep afterwards.
      for (WindowRecord* record : fWindows) {
        record->visible.IntersectWith(record->target_visible);
        record->decor_visible.IntersectWith(record->target_decor);
      }
      fDesktopVisible.IntersectWith(fDesktopTarget);
    }
    for (const Notice& notice : notices) {
      call_direct_connected(notice.record, notice.state, notice.clip, notice.bounds);
    }
  }
  report("the windows' direct access did not settle; screen left as it is");
}

// ---- Who has the screen. ----

WindowRecord* Server::wanted_exclusive_locked() {
  // The frontmost window that qualifies wins. A width of 0 marks a screen window with no mode yet,
  // which must not take the screen.
  for (WindowRecord* record : fWindows) {
    if (record->kind == WindowKind::kScreen && record->screen_mode.width > 0 && record->shown &&
        !record->minimized &&
        !record->detached && record->on_workspace(fWorkspace)) {
      return record;
    }
  }
  return nullptr;
}

void Server::apply_mode_locked(const ModeInfo& mode) {
  fMode = mode;
  size_t bytes = static_cast<size_t>(mode.bytes_per_row()) * mode.height;
  // Keeps the clearing within video memory if the mode asks for more than there is.
  if (bytes > fVideoMemorySize) bytes = fVideoMemorySize;
  std::memset(fVideoMemory, 0, bytes);
  attach_scanout_locked();
}

void Server::take_exclusive(WindowRecord* record) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fTaking = record;
  }
  reconcile_desktop();
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fTaking = nullptr;
    fExclusive = record;
    fPalette.SetColors(0, 256, record->screen_colors.data());
    apply_mode_locked(record->screen_mode);
    fFrameBufferWidth = record->screen_mode.width;
    fFrameBufferHeight = record->screen_mode.height;
    fDisplayX = 0;
    fDisplayY = 0;
    clear_committed_locked();
  }
  call_screen_connected(record, true);
  std::lock_guard<std::mutex> lock(fMutex);
  record->screen_connected = true;
}

void Server::release_exclusive() {
  WindowRecord* record = fExclusive;
  bool connected;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    connected = record->screen_connected;
  }
  if (connected) {
    call_screen_connected(record, false);
    std::lock_guard<std::mutex> lock(fMutex);
    record->screen_connected = false;
  }
  std::lock_guard<std::mutex> lock(fMutex);
  fExclusive = nullptr;
  fPalette = fk::gfx::default_palette();
  fDisplayX = 0;
  fDisplayY = 0;
  apply_mode_locked(fDesktopMode);
  // The desktop's mode may have been set while the screen was taken.
  for (WindowRecord* record : fWindows) {
    if (record->full_screen) record->frame = screen_rect_locked();
  }
  clear_committed_locked();
}

void Server::update_screen() {
  if (fInUpdate) {
    fUpdateAgain = true;
    return;
  }
  fInUpdate = true;
  for (int round = 0; round < 64; ++round) {
    fUpdateAgain = false;
    WindowRecord* wanted;
    bool mode_change;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      wanted = wanted_exclusive_locked();
      mode_change = !fExclusive && !wanted && !(fMode == fDesktopMode);
    }
    if (fExclusive && fExclusive != wanted) {
      release_exclusive();
      continue;
    }
    if (!fExclusive && wanted) {
      take_exclusive(wanted);
      continue;
    }
    if (mode_change) {
      {
        std::lock_guard<std::mutex> lock(fMutex);
        fModeSwitching = true;
      }
      reconcile_desktop();
      std::lock_guard<std::mutex> lock(fMutex);
      fModeSwitching = false;
      apply_mode_locked(fDesktopMode);
      clear_committed_locked();
      BRect frame(0, 0, fMode.width - 1, fMode.height - 1);
      for (WindowRecord* record : fWindows) {
        if (record->full_screen) record->frame = screen_rect_locked();
        if (!record->detached) record->post_screen_changed(frame, fMode.space);
      }
      continue;
    }
    reconcile_desktop();
    if (!fUpdateAgain) break;
  }
  fInUpdate = false;
  reconcile_input();
  // Host windows take what changed at once, not at the scan-out's next look.
  std::lock_guard<std::mutex> lock(fMutex);
  if (fHostWindows && fScanout) fScanout->show_soon();
}

}  // namespace fk::server
