// BView: the view tree, geometry, colours and drawing. Every drawing call writes
// straight into the screen's memory through DrawAccess: clipped to the view and its
// ancestors, to the window's visible region and, inside Draw(), to the update.
#include <View.h>

#include <Bitmap.h>
#include <Window.h>

#include <algorithm>
#include <cstdlib>

#include "graphics/blit.h"
#include "graphics/font_engine.h"
#include "interface/private/InterfacePrivate.h"

using fk::interface::intersect;
using fk::interface::is_empty;
using fk::interface::pixel_of;
using fk::interface::pixels_of;
using fk::interface::shifted;
using fk::server::DrawAccess;

namespace {

// Both edges of each axis move by the same amount, so the size is kept and an empty rectangle
// stays empty.
clipping_rect offset(clipping_rect r, int32 dx, int32 dy) {
  return clipping_rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

// A new view is given no parent or window here; AddChild() and AttachTree() set those later. The
// State allocated here belongs to the view until the destructor deletes it.
BView::BView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags)
    : BHandler(name), fState(new State) {
  fState->frame = frame;
  fState->resizing_mode = resizing_mode;
  fState->flags = flags;
  // The font is copied through the pointer, so be_plain_font must already point to a font when a
  // view is constructed.
  fState->font = *be_plain_font;
}

// Deletes the whole subtree. The view first leaves its parent or window, so neither keeps a
// pointer to it. Derived parts are already destroyed at this point, so a DetachedFromWindow() call
// on this view runs BView's empty version and not an override.
BView::~BView() {
  if (fState->parent) {
    fState->parent->RemoveChild(this);
  } else if (fState->window) {
    fState->window->RemoveChild(this);
  }
  // The list is moved out first, so the loop walks a vector that nothing else can reach while
  // children are being deleted.
  std::vector<BView*> children;
  children.swap(fState->children);
  for (BView* child : children) {
    // With the parent cleared here and the window cleared by DetachTree(), the child's own
    // destructor finds neither and does not call RemoveChild() on this half-destroyed view.
    child->fState->parent = nullptr;
    child->DetachTree();
    delete child;
  }
  delete fState;
}

// ---- Tree. ----

void BView::AddChild(BView* child, BView* before) {
  // A null child, the view itself, or a view that already has a parent or window is ignored
  // without notice; ownership then stays with the caller.
  if (!child || child == this || child->fState->parent || child->fState->window) return;
  auto& children = fState->children;
  // If `before` is null or not a child of this view, the new child goes to the end of the list,
  // which puts it in front of its siblings.
  auto at = std::find(children.begin(), children.end(), before);
  children.insert(before ? at : children.end(), child);
  child->fState->parent = this;
  // The parent is linked before this call because AttachTree() treats a view without a parent as a
  // top view, whose frame is in window coordinates.
  if (fState->window) child->AttachTree(fState->window);
}

// Unlinks a direct child without deleting it, so the caller owns it afterwards. Deeper descendants
// are not searched for; they give false, as null does.
bool BView::RemoveChild(BView* child) {
  if (!child) return false;
  auto& children = fState->children;
  auto at = std::find(children.begin(), children.end(), child);
  if (at == children.end()) return false;
  // This has to come before the child is detached: InvalidateWindowArea() reads the child's window
  // and does nothing once that is null.
  if (fState->window) child->InvalidateWindowArea(shifted(child->Frame(), OriginInWindow()));
  children.erase(at);
  child->fState->parent = nullptr;
  child->DetachTree();
  return true;
}

int32 BView::CountChildren() const { return static_cast<int32>(fState->children.size()); }

BView* BView::ChildAt(int32 index) const {
  if (index < 0 || index >= CountChildren()) return NULL;
  return fState->children[index];
}

BView* BView::Parent() const { return fState->parent; }
BWindow* BView::Window() const { return fState->window; }

// Works from the top down: a view's AttachedToWindow() runs before those of its children. The
// window is set and the handler added before the hook, so the hook can already use Window().
void BView::AttachTree(BWindow* window) {
  fState->window = window;
  window->AddHandler(this);
  AttachedToWindow();
  for (BView* child : fState->children) child->AttachTree(window);
  // One invalidation by the top view covers its descendants too, because they are clipped to it.
  if (!fState->parent) InvalidateWindowArea(fState->frame);
}

// Works from the bottom up, the reverse of AttachTree(). The window pointer is cleared last
// because the hook and the two calls after it still need it. A second call returns at once.
void BView::DetachTree() {
  if (!fState->window) return;
  for (BView* child : fState->children) child->DetachTree();
  DetachedFromWindow();
  fState->window->ForgetView(this);
  fState->window->RemoveHandler(this);
  fState->window = nullptr;
}

void BView::SendWindowActivated(bool active) {
  WindowActivated(active);
  // Iterates over a copy, so a WindowActivated() hook that adds or removes children does not upset
  // the loop.
  std::vector<BView*> children = fState->children;
  for (BView* child : children) child->SendWindowActivated(active);
}

// ---- Hooks. ----

void BView::AttachedToWindow() {}
void BView::DetachedFromWindow() {}
void BView::Draw(BRect) {}
void BView::WindowActivated(bool) {}
void BView::MessageReceived(BMessage* message) { BHandler::MessageReceived(message); }
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}

// ---- Input: what a view leaves goes to its parent, the top view's to the window. ----

namespace {

// Calls the same hook on the view's parent, or on the window for a top view.
template <typename Call>
void pass_up(BView* view, Call call) {
  // The two branches pass different types, BView* and BWindow*, which is why the callers supply
  // generic lambdas. A view with neither a parent nor a window drops the event.
  if (BView* parent = view->Parent()) {
    call(parent);
  } else if (BWindow* window = view->Window()) {
    call(window);
  }
}

}  // namespace

// With a frame starting at (10, 20), the point (3, 4) becomes (13, 24) in the parent. For an
// attached top view that sum is a window point, which the window's MousePoint() then converts for
// the window's own hook.
BPoint BView::PointInParent(BPoint where) const {
  BPoint in_parent = where + Frame().LeftTop();
  if (!fState->parent && fState->window) return fState->window->MousePoint(in_parent);
  return in_parent;
}

// The default for keys is to climb one level. An override that does not call this version ends the
// climb at its view.
void BView::KeyDown(const char* bytes, int32 numBytes) {
  pass_up(this, [&](auto* up) { up->KeyDown(bytes, numBytes); });
}
void BView::KeyUp(const char* bytes, int32 numBytes) {
  pass_up(this, [&](auto* up) { up->KeyUp(bytes, numBytes); });
}
void BView::ModifiersChanged(uint32 modifiers) {
  pass_up(this, [&](auto* up) { up->ModifiersChanged(modifiers); });
}
void BView::MouseDown(BPoint where) {
  pass_up(this, [&](auto* up) { up->MouseDown(PointInParent(where)); });
}
void BView::MouseUp(BPoint where) {
  pass_up(this, [&](auto* up) { up->MouseUp(PointInParent(where)); });
}
void BView::MouseMoved(BPoint where, uint32 transit) {
  // The parent is told its own transit, once a move.
  BWindow* window = Window();
  // The window gets the address of the local `transit`, so the lambda below forwards whatever
  // value it leaves there. A false result ends the climb at this view. For a top view, Parent() is
  // null here.
  if (!window || !window->PointerTransitOf(Parent(), &transit)) return;
  pass_up(this, [&](auto* up) { up->MouseMoved(PointInParent(where), transit); });
}
void BView::MouseWheelChanged(float delta_x, float delta_y) {
  pass_up(this, [&](auto* up) { up->MouseWheelChanged(delta_x, delta_y); });
}

void BView::MakeFocus(bool focus) {
  BWindow* window = fState->window;
  if (!window) return;
  // The focus is one pointer per window, so taking it replaces the previous holder. Giving it up
  // clears the pointer only if this view holds it, so another view's focus is left alone.
  BView*& current = window->fState->input.focus;
  if (focus) {
    current = this;
  } else if (current == this) {
    current = nullptr;
  }
}

bool BView::IsFocus() const {
  return fState->window && fState->window->fState->input.focus == this;
}

// Finds the deepest view under a point. The point stays in window coordinates through the whole
// recursion because ClipInWindow() uses them too.
BView* BView::ViewAt(BPoint window_point) {
  clipping_rect clip = ClipInWindow();
  int32 x = pixel_of(window_point.x);
  int32 y = pixel_of(window_point.y);
  // The edges are inclusive, and an empty clip has right < left or bottom < top, so it rejects
  // every point.
  if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) return nullptr;
  // Later children draw over earlier ones.
  for (auto it = fState->children.rbegin(); it != fState->children.rend(); ++it) {
    if (BView* hit = (*it)->ViewAt(window_point)) return hit;
  }
  return this;
}

// ---- Geometry. ----

BRect BView::Bounds() const {
  // Bounds always start at (0, 0), whatever the position: a frame of (10, 20, 29, 39) gives (0, 0,
  // 19, 19).
  return BRect(0, 0, fState->frame.Width(), fState->frame.Height());
}

BRect BView::Frame() const { return fState->frame; }

// Adds up the frame corners along the parent chain: a view at (5, 5) in a top view at (10, 20)
// starts at (15, 25). Nothing is cached, so moving an ancestor needs no bookkeeping here.
BPoint BView::OriginInWindow() const {
  BPoint origin(fState->frame.left, fState->frame.top);
  for (const BView* up = fState->parent; up; up = up->fState->parent) {
    origin.x += up->fState->frame.left;
    origin.y += up->fState->frame.top;
  }
  return origin;
}

// The part of the view that its ancestors and the window leave visible, in window pixels. It can
// be empty, so callers must allow for that. Without a window, only the ancestors limit it.
clipping_rect BView::ClipInWindow() const {
  clipping_rect clip = pixels_of(shifted(Bounds(), OriginInWindow()));
  for (const BView* up = fState->parent; up; up = up->fState->parent) {
    clip = intersect(clip, pixels_of(shifted(up->Bounds(), up->OriginInWindow())));
  }
  if (fState->window) clip = intersect(clip, pixels_of(fState->window->Bounds()));
  return clip;
}

// Takes window coordinates and, unlike Invalidate(), clips to the window alone and not to the
// view's ancestors.
void BView::InvalidateWindowArea(BRect window_rect) {
  BWindow* window = fState->window;
  // A hidden window has nothing to redraw: showing it exposes all of it.
  if (!window || window->IsHidden()) return;
  clipping_rect area = intersect(pixels_of(window_rect), pixels_of(window->Bounds()));
  if (is_empty(area)) return;
  window->fState->invalidate(fk::gfx::Region(area), window);
}

void BView::MoveTo(BPoint where) { MoveTo(where.x, where.y); }

void BView::MoveTo(float x, float y) {
  if (x == fState->frame.left && y == fState->frame.top) return;
  // A frame is in the parent's coordinates. For a top view those are the window's, hence the (0,
  // 0).
  BPoint parent_origin = fState->parent ? fState->parent->OriginInWindow() : BPoint(0, 0);
  // The old place is invalidated before the frame changes and the new one after, so that what the
  // view uncovers is redrawn as well as the view itself.
  InvalidateWindowArea(shifted(fState->frame, parent_origin));
  fState->frame.OffsetTo(x, y);
  InvalidateWindowArea(shifted(fState->frame, parent_origin));
  if (fState->flags & B_FRAME_EVENTS) FrameMoved(BPoint(x, y));
}

void BView::MoveBy(float dx, float dy) { MoveTo(fState->frame.left + dx, fState->frame.top + dy); }

// Width and height are edge differences, so ResizeTo(9, 9) gives a view of 10 x 10 pixels.
// Children are not adjusted here; FollowParent() passes the growth on to them itself.
void BView::ResizeTo(float width, float height) {
  if (width == fState->frame.Width() && height == fState->frame.Height()) return;
  BPoint parent_origin = fState->parent ? fState->parent->OriginInWindow() : BPoint(0, 0);
  InvalidateWindowArea(shifted(fState->frame, parent_origin));
  fState->frame.right = fState->frame.left + width;
  fState->frame.bottom = fState->frame.top + height;
  InvalidateWindowArea(shifted(fState->frame, parent_origin));
  if (fState->flags & B_FRAME_EVENTS) FrameResized(width, height);
}

// Applies the parent's growth of dw by dh. With dw = 20, a frame spanning 10 to 29 becomes 30 to
// 49 for B_FOLLOW_RIGHT, 10 to 49 for B_FOLLOW_LEFT_RIGHT and 20 to 39 for B_FOLLOW_H_CENTER.
void BView::FollowParent(float dw, float dh) {
  uint32 mode = fState->resizing_mode;
  BRect frame = fState->frame;
  // The mask keeps only the left and right bits. B_FOLLOW_LEFT and no choice both reach the
  // default, where the centre bit, which lies outside the mask, is tested.
  switch (mode & B_FOLLOW_LEFT_RIGHT) {
    case B_FOLLOW_RIGHT: frame.OffsetBy(dw, 0); break;
    case B_FOLLOW_LEFT_RIGHT: frame.right += dw; break;
    default:
      if (mode & B_FOLLOW_H_CENTER) frame.OffsetBy(dw / 2, 0);
      break;
  }
  switch (mode & B_FOLLOW_TOP_BOTTOM) {
    case B_FOLLOW_BOTTOM: frame.OffsetBy(0, dh); break;
    case B_FOLLOW_TOP_BOTTOM: frame.bottom += dh; break;
    default:
      if (mode & B_FOLLOW_V_CENTER) frame.OffsetBy(0, dh / 2);
      break;
  }
  // The growth must be worked out before ResizeTo() overwrites the stored frame; afterwards both
  // differences would be zero.
  float grew_x = frame.Width() - fState->frame.Width();
  float grew_y = frame.Height() - fState->frame.Height();
  if (frame.left != fState->frame.left || frame.top != fState->frame.top) MoveTo(frame.LeftTop());
  if (grew_x != 0 || grew_y != 0) {
    ResizeTo(frame.Width(), frame.Height());
    // Only a change of size reaches the children, since a mere move leaves their frames unchanged
    // relative to this view. The copy keeps the loop valid if a frame hook changes the list.
    std::vector<BView*> children = fState->children;
    for (BView* child : children) child->FollowParent(grew_x, grew_y);
  }
}

void BView::ResizeBy(float dw, float dh) {
  ResizeTo(fState->frame.Width() + dw, fState->frame.Height() + dh);
}

void BView::GetPreferredSize(float* width, float* height) {
  if (width) *width = fState->frame.Width();
  if (height) *height = fState->frame.Height();
}

// With the GetPreferredSize() above, which reports the current size, ResizeTo() returns early and
// nothing changes.
void BView::ResizeToPreferred() {
  float width = 0;
  float height = 0;
  GetPreferredSize(&width, &height);
  ResizeTo(width, height);
}

// With the window at (100, 100) and the view's origin at (15, 25), the point (1, 1) becomes (116,
// 126). Without a window, the result is relative to the space of the topmost view's frame.
BPoint BView::ConvertToScreen(BPoint p) const {
  BPoint origin = OriginInWindow();
  BRect window_frame = fState->window ? fState->window->Frame() : BRect();
  return BPoint(p.x + origin.x + (fState->window ? window_frame.left : 0),
                p.y + origin.y + (fState->window ? window_frame.top : 0));
}

BRect BView::ConvertToScreen(BRect r) const {
  BPoint lt = ConvertToScreen(r.LeftTop());
  return BRect(lt.x, lt.y, lt.x + r.Width(), lt.y + r.Height());
}

uint32 BView::ResizingMode() const { return fState->resizing_mode; }
uint32 BView::Flags() const { return fState->flags; }

// ---- Colours. ----

void BView::SetViewColor(rgb_color color) { fState->view_color = color; }
rgb_color BView::ViewColor() const { return fState->view_color; }
void BView::SetHighColor(rgb_color color) { fState->high_color = color; }
rgb_color BView::HighColor() const { return fState->high_color; }
void BView::SetLowColor(rgb_color color) { fState->low_color = color; }
rgb_color BView::LowColor() const { return fState->low_color; }

// ---- Updates. ----

void BView::Invalidate() { Invalidate(Bounds()); }

// Takes view coordinates. Whatever lies outside the visible part of the view is cut off, and if
// nothing remains no update is requested.
void BView::Invalidate(BRect rect) {
  if (!fState->window || fState->window->IsHidden()) return;
  clipping_rect area = intersect(pixels_of(shifted(rect, OriginInWindow())), ClipInWindow());
  if (is_empty(area)) return;
  fState->window->fState->invalidate(area, fState->window);
}

// Paints back to front: the background, then Draw(), then the children in list order, so children
// cover their parent. `dirty` is in window coordinates.
void BView::DrawTree(const fk::gfx::Region& dirty) {
  BWindow* window = fState->window;
  if (!window) return;
  clipping_rect area = ClipInWindow();
  if (is_empty(area)) return;
  // The bounds of the part of the update in this view (empty when there is none).
  clipping_rect bounds{0, 0, -1, -1};
  for (int32 i = 0; i < dirty.CountRects(); i++) {
    const clipping_rect part = intersect(dirty.Rects()[i], area);
    if (is_empty(part)) continue;
    // Grows one box around all the parts: (0, 0, 9, 9) and (20, 0, 29, 9) give (0, 0, 29, 9). The
    // box may include pixels that need no update.
    bounds = is_empty(bounds) ? part
                              : clipping_rect{std::min(bounds.left, part.left), std::min(bounds.top, part.top),
                                              std::max(bounds.right, part.right),
                                              std::max(bounds.bottom, part.bottom)};
  }
  if (is_empty(bounds)) return;
  // A transparent view skips the fill, so what its parent has drawn shows through.
  if (fState->view_color != B_TRANSPARENT_COLOR) {
    // This access lives only inside the block, so it is gone before Draw() runs and its drawing
    // calls create their own.
    DrawAccess access(window->fState->record, area, &dirty);
    if (!access.empty()) {
      fk::gfx::fill_rect(access.surface(), offset(area, access.origin_x(), access.origin_y()),
                         fState->view_color, access.clips(), access.clip_count());
    }
  }
  if (fState->flags & B_WILL_DRAW) {
    BPoint origin = OriginInWindow();
    // Draw() expects view coordinates, so the origin is subtracted from the window pixels.
    Draw(BRect(bounds.left - origin.x, bounds.top - origin.y, bounds.right - origin.x,
               bounds.bottom - origin.y));
  }
  const fk::interface::ViewSnapshot children(fState->children);
  for (BView* child : children) {
    // A Draw() hook may take views out of the window while the loop runs; a child no longer in
    // this window is skipped.
    if (child->fState->window == window) child->DrawTree(dirty);
  }
}

// ---- Drawing. ----

namespace {

// The screen rectangle of a rectangle in view coordinates.
clipping_rect screen_rect(const DrawAccess& access, BRect rect, BPoint origin) {
  // Rounding to pixels happens in window coordinates, before the whole-number screen origin is
  // added, so fractional edges round the same way wherever the window is.
  return offset(pixels_of(shifted(rect, origin)), access.origin_x(), access.origin_y());
}

}  // namespace

void BView::FillRect(BRect rect) {
  BWindow* window = fState->window;
  if (!window) return;
  // The drawing calls share this pattern: the access supplies the surface, the clip list and the
  // origin that turns window pixels into screen pixels. When it is empty, no pixel can be touched.
  DrawAccess access(window->fState->record, ClipInWindow(), window->fState->update_region);
  if (access.empty()) return;
  fk::gfx::fill_rect(access.surface(), screen_rect(access, rect, OriginInWindow()),
                     fState->high_color, access.clips(), access.clip_count());
}

void BView::StrokeRect(BRect rect) {
  BWindow* window = fState->window;
  if (!window) return;
  DrawAccess access(window->fState->record, ClipInWindow(), window->fState->update_region);
  if (access.empty()) return;
  clipping_rect r = screen_rect(access, rect, OriginInWindow());
  // An inverted rectangle must stop here: for (5, 0, 3, 9) the left edge alone would be the valid
  // strip (5, 0, 5, 9) and would be drawn.
  if (is_empty(r)) return;
  const clipping_rect edges[4] = {{r.left, r.top, r.right, r.top},
                                  {r.left, r.bottom, r.right, r.bottom},
                                  {r.left, r.top, r.left, r.bottom},
                                  {r.right, r.top, r.right, r.bottom}};
  for (const clipping_rect& edge : edges) {
    fk::gfx::fill_rect(access.surface(), edge, fState->high_color, access.clips(),
                       access.clip_count());
  }
}

void BView::StrokeLine(BPoint start, BPoint end) {
  BWindow* window = fState->window;
  if (!window) return;
  DrawAccess access(window->fState->record, ClipInWindow(), window->fState->update_region);
  if (access.empty()) return;
  BPoint origin = OriginInWindow();
  // The screen origin is widened first so that the addition is done in 64 bits.
  int64 x0 = pixel_of(start.x + origin.x) + int64(access.origin_x());
  int64 y0 = pixel_of(start.y + origin.y) + int64(access.origin_y());
  int64 x1 = pixel_of(end.x + origin.x) + int64(access.origin_x());
  int64 y1 = pixel_of(end.y + origin.y) + int64(access.origin_y());
  // Horizontal and vertical lines, and single points, are filled as one rectangle. The minimum and
  // maximum put the edges in order whichever end comes first.
  if (x0 == x1 || y0 == y1) {
    clipping_rect line{static_cast<int32>(std::min(x0, x1)), static_cast<int32>(std::min(y0, y1)),
                       static_cast<int32>(std::max(x0, x1)), static_cast<int32>(std::max(y0, y1))};
    fk::gfx::fill_rect(access.surface(), line, fState->high_color, access.clips(),
                       access.clip_count());
  } else {
    // Bresenham, limited to the clip's bounds so that a huge line costs nothing extra.
    clipping_rect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    // The bounds start inside out, so the first clip rectangle replaces all four edges.
    for (int32 i = 0; i < access.clip_count(); ++i) bounds = {
        std::min(bounds.left, access.clips()[i].left), std::min(bounds.top, access.clips()[i].top),
        std::max(bounds.right, access.clips()[i].right),
        std::max(bounds.bottom, access.clips()[i].bottom)};
    int64 dx = std::llabs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int64 dy = -std::llabs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // dy is held as a negative number. From (0, 0) to (4, 2), dx = 4, dy = -2 and the error starts
    // at 2; the dots are (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    int64 error = dx + dy;
    for (int64 steps = 0; steps <= dx - dy; ++steps) {
      // Dots outside the bounds are not filled, but the error and position still advance, so the
      // visible part has the same pixels as the full line. The exact clipping within the bounds is
      // left to fill_rect().
      if (x0 >= bounds.left && x0 <= bounds.right && y0 >= bounds.top && y0 <= bounds.bottom) {
        clipping_rect dot{static_cast<int32>(x0), static_cast<int32>(y0), static_cast<int32>(x0),
                          static_cast<int32>(y0)};
        fk::gfx::fill_rect(access.surface(), dot, fState->high_color, access.clips(),
                           access.clip_count());
      }
      if (x0 == x1 && y0 == y1) break;
      // Both tests use this one value, taken before either changes the error. When both pass, the
      // step is diagonal.
      int64 twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x0 += sx;
      }
      if (twice <= dx) {
        error += dx;
        y0 += sy;
      }
    }
  }
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination) {
  BWindow* window = fState->window;
  if (!window || !bitmap || !bitmap->Bits()) return;
  BRect bounds = bitmap->Bounds();
  fk::gfx::Surface pixels;
  // The surface only refers to the bitmap's memory; no pixels are copied here.
  pixels.bits = static_cast<uint8*>(bitmap->Bits());
  pixels.bytes_per_row = bitmap->BytesPerRow();
  // Edges are inclusive, so bounds of (0, 0, 15, 15) make 16 pixels across.
  pixels.width = bounds.IntegerWidth() + 1;
  pixels.height = bounds.IntegerHeight() + 1;
  pixels.space = bitmap->ColorSpace();
  // Bitmap coordinates start at the bounds' corner.
  clipping_rect from = pixels_of(source.OffsetByCopy(-bounds.left, -bounds.top));
  DrawAccess access(window->fState->record, ClipInWindow(), window->fState->update_region);
  if (access.empty()) return;
  fk::gfx::blit(pixels, from, access.surface(), screen_rect(access, destination, OriginInWindow()),
                access.clips(), access.clip_count());
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
  // The null check is needed here as well because the bounds are read before the other overload
  // makes its own check.
  if (!bitmap) return;
  BRect bounds = bitmap->Bounds();
  DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap) { DrawBitmap(bitmap, fState->pen); }

void BView::DrawString(const char* text, BPoint point, escapement_delta* delta) {
  BWindow* window = fState->window;
  if (!window || !text) return;
  escapement_delta spacing = delta ? *delta : escapement_delta{0, 0};
  BPoint origin = OriginInWindow();
  float advance;
  {
    DrawAccess access(window->fState->record, ClipInWindow(), window->fState->update_region);
    if (access.empty()) {
      // Even when nothing can be drawn, the text is measured so that the pen still advances.
      advance = fState->font.StringWidth(text);
    } else {
      advance = fk::gfx::draw_text(access.surface(), access.clips(), access.clip_count(),
                                   fState->font.fFaceToken, fState->font.fSize, text, -1,
                                   point.x + origin.x + access.origin_x(),
                                   point.y + origin.y + access.origin_y(), fState->high_color,
                                   fState->low_color, spacing);
    }
  }
  // The pen ends up after the text on the same line: starting at (10, 20) with an advance of 35,
  // it moves to (45, 20), where the overload without a point continues.
  fState->pen = BPoint(point.x + advance, point.y);
}

void BView::DrawString(const char* text, escapement_delta* delta) {
  DrawString(text, fState->pen, delta);
}

void BView::MovePenTo(BPoint point) { fState->pen = point; }
BPoint BView::PenLocation() const { return fState->pen; }

void BView::GetFont(BFont* font) const {
  if (font) *font = fState->font;
}

// The view keeps its own copy, so later changes to the caller's object do not affect it. Null
// leaves the current font in place.
void BView::SetFont(const BFont* font) {
  if (font) fState->font = *font;
}

float BView::StringWidth(const char* text) const { return fState->font.StringWidth(text); }

void BView::Sync() const {
  if (fState->window) fState->window->Sync();
}

// There is nothing to push out, as no drawing call above queues its output in the view.
void BView::Flush() const {}
