/// \file
/// BView: a rectangle of a window that draws itself.
///
/// Views form a tree in a window. Drawing goes straight into the screen's memory,
/// clipped to the view, its ancestors and the window's visible region; there is no
/// backing store. Before Draw() the update is filled with the view colour unless it is
/// B_TRANSPARENT_COLOR. Invalidate() marks an area; the window runs the pending Draw
/// calls after the current message, or at once in UpdateIfNeeded(). All drawing calls
/// are made on the window's thread (or with the window locked).
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BBitmap;
class BWindow;

namespace fk::gfx { class Region; }

/// A rectangle of a window that draws itself; applications and widgets derive from it.
/// Unless said otherwise, a call is made on the window's thread or with the window
/// locked; a view in no window may be used by the thread that owns it.
class BView : public BHandler {
public:
  /// A view with `frame` in its future parent's coordinates, a B_FOLLOW_... resizing mode
  /// and view flags (B_WILL_DRAW...), in no window, drawing in the plain font. Any thread.
  BView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags);
  /// Removes the view from its parent or window and deletes the children still attached.
  /// Window's thread, or the window locked.
  virtual ~BView();

  /// Adds a child before `before` (at the end if NULL or not a child) and, in a window,
  /// attaches its tree; ignored for NULL, this view or a view already in a tree.
  void AddChild(BView* child, BView* before = NULL);
  /// Removes a child (not deleted) and detaches its tree; false if it is not a child.
  bool RemoveChild(BView* child);
  int32 CountChildren() const;        ///< how many children the view holds
  BView* ChildAt(int32 index) const;  ///< the child at `index`, or NULL out of range
  BView* Parent() const;              ///< the parent view, or NULL for a top view
  BWindow* Window() const;            ///< the window the view is in, or NULL

  /// Hook on the attaching thread, the window locked, when the view joins a window
  /// (before its children do); does nothing here.
  virtual void AttachedToWindow();
  /// Hook when the view leaves its window (after its children have); does nothing here.
  /// Window's thread, or the window locked.
  virtual void DetachedFromWindow();
  /// Hook on the window's thread that draws the view (with B_WILL_DRAW): `update_rect`
  /// bounds the part to redraw (view coordinates); drawing is clipped to the update.
  /// Does nothing here.
  virtual void Draw(BRect update_rect);
  /// Hook on the window's thread after the window's own one when it becomes active (true)
  /// or stops being it (false); does nothing here.
  virtual void WindowActivated(bool active);
  /// Hook on the window's thread for a message targeted at this view; passes it to
  /// BHandler.
  virtual void MessageReceived(BMessage* message);
  /// Hook after the view moved, with B_FRAME_EVENTS; `new_position` is its top left
  /// corner in the parent's coordinates. Does nothing here.
  virtual void FrameMoved(BPoint new_position);
  /// Hook after the view was resized, with B_FRAME_EVENTS; does nothing here.
  virtual void FrameResized(float new_width, float new_height);

  /// \name Input hooks
  /// On the window's thread, with the window locked (InputDefs.h lists the messages and
  /// their fields, which CurrentMessage() holds). Positions are in this view's
  /// coordinates. The defaults pass the event to the parent view, or the top view's to
  /// the window.
  ///@{

  /// A key went down (or repeats); `bytes` holds the UTF-8 character it types.
  virtual void KeyDown(const char* bytes, int32 numBytes);
  /// A key went up; `bytes` as for KeyDown().
  virtual void KeyUp(const char* bytes, int32 numBytes);
  /// The modifier keys or locks changed; `modifiers` is the new state.
  virtual void ModifiersChanged(uint32 modifiers);
  /// A mouse button was pressed at `where`.
  virtual void MouseDown(BPoint where);
  /// A mouse button was released at `where`.
  virtual void MouseUp(BPoint where);
  /// The pointer moved to `where`; `transit` is a B_ENTERED_VIEW... code.
  virtual void MouseMoved(BPoint where, uint32 transit);
  /// The wheel turned by (delta_x, delta_y) steps.
  virtual void MouseWheelChanged(float delta_x, float delta_y);
  ///@}

  /// Makes this view the window's focus view (true), which receives the window's keys,
  /// or stops it being that (false); does nothing for a view in no window.
  /// Window's thread, or the window locked.
  virtual void MakeFocus(bool focus = true);
  bool IsFocus() const;   ///< whether this view is its window's focus view

  BRect Bounds() const;  ///< the view in its own coordinates, from (0, 0)
  BRect Frame() const;   ///< the view in its parent's (or the window's) coordinates
  /// Moves the view's top left corner to `where` (parent's coordinates) and redraws what
  /// it left and covers; FrameMoved() follows with B_FRAME_EVENTS.
  void MoveTo(BPoint where);
  void MoveTo(float x, float y);    ///< as MoveTo(BPoint)
  void MoveBy(float dx, float dy);  ///< moves the view by (dx, dy) in its parent
  /// Resizes the view to width x height (as BRect measures) and redraws what changed;
  /// FrameResized() follows with B_FRAME_EVENTS. Children do not follow.
  void ResizeTo(float width, float height);
  void ResizeBy(float dw, float dh);   ///< grows the view by (dw, dh), as ResizeTo()
  /// Hook giving the size the view would like (either pointer may be NULL); the current
  /// size here.
  virtual void GetPreferredSize(float* width, float* height);
  /// Resizes the view to what GetPreferredSize() gives.
  virtual void ResizeToPreferred();
  /// A point of the view in screen coordinates (in the window's, for a view in none).
  BPoint ConvertToScreen(BPoint p) const;
  BRect ConvertToScreen(BRect r) const;  ///< as ConvertToScreen(BPoint), same size
  uint32 ResizingMode() const;           ///< the B_FOLLOW_... mode given at construction
  uint32 Flags() const;                  ///< the view flags given at construction

  /// Sets the colour the update is filled with before Draw(); B_TRANSPARENT_COLOR leaves
  /// it alone. Takes effect at the next update.
  virtual void SetViewColor(rgb_color color);
  /// As SetViewColor(rgb_color).
  void SetViewColor(uchar r, uchar g, uchar b, uchar a = 255) { SetViewColor(rgb_color{r, g, b, a}); }
  rgb_color ViewColor() const;   ///< the view colour
  /// Sets the colour that shapes and text are drawn in.
  virtual void SetHighColor(rgb_color color);
  /// As SetHighColor(rgb_color).
  void SetHighColor(uchar r, uchar g, uchar b, uchar a = 255) { SetHighColor(rgb_color{r, g, b, a}); }
  rgb_color HighColor() const;   ///< the high colour
  /// Sets the colour that text is antialiased over.
  virtual void SetLowColor(rgb_color color);
  /// As SetLowColor(rgb_color).
  void SetLowColor(uchar r, uchar g, uchar b, uchar a = 255) { SetLowColor(rgb_color{r, g, b, a}); }
  rgb_color LowColor() const;    ///< the low colour

  /// Marks the whole view for redrawing.
  void Invalidate();
  /// Marks `rect` (view coordinates) for redrawing after the current message; does
  /// nothing in no window or a hidden one.
  void Invalidate(BRect rect);
  /// Draws the `source` part of the bitmap (bitmap coordinates) scaled into `destination`
  /// (view coordinates), converting colour spaces when the bitmap's and the screen's
  /// differ. Parts outside the bitmap, the view or the screen are clipped.
  void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
  /// Draws the whole bitmap unscaled with its top left corner at `where`.
  void DrawBitmap(const BBitmap* bitmap, BPoint where);
  /// Draws the whole bitmap unscaled at the pen location.
  void DrawBitmap(const BBitmap* bitmap);
  /// Antialiased text in the high colour over the low colour, with its baseline at
  /// `point`; the pen then stands after the text.
  void DrawString(const char* text, BPoint point, escapement_delta* delta = NULL);
  /// As DrawString(text, point, delta), at the pen location.
  void DrawString(const char* text, escapement_delta* delta = NULL);
  void MovePenTo(BPoint point);  ///< puts the pen at `point` (view coordinates)
  BPoint PenLocation() const;    ///< where the pen stands
  void FillRect(BRect rect);     ///< fills `rect` with the high colour
  void StrokeRect(BRect rect);   ///< draws the one-pixel edges of `rect` in the high colour
  /// Draws a one-pixel line from `start` to `end`, both ends included, in the high colour.
  void StrokeLine(BPoint start, BPoint end);
  void GetFont(BFont* font) const;   ///< copies the view's font into `font` (if not NULL)
  void SetFont(const BFont* font);   ///< draws text in a copy of `font` (NULL: ignored)
  float StringWidth(const char* text) const;   ///< the text's width in the view's font
  /// Waits until the display server has carried out the window's requests (nothing in no
  /// window).
  void Sync() const;
  void Flush() const;   ///< does nothing: drawing reaches the screen as it is made

private:
  friend class BWindow;
  struct State;

  void AttachTree(BWindow* window);
  void DetachTree();
  void DrawTree(const fk::gfx::Region& dirty);
  void SendWindowActivated(bool active);
  BPoint OriginInWindow() const;
  // A point of this view (its coordinates) in its parent's, or for a top view as its
  // window's mouse hooks see it.
  BPoint PointInParent(BPoint where) const;
  // The deepest view of this tree whose visible part holds a point (window coordinates),
  // the front-most child first; NULL when the point is outside this view.
  BView* ViewAt(BPoint window_point);
  clipping_rect ClipInWindow() const;   // the view's part of the window, in pixels
  void InvalidateWindowArea(BRect window_rect);
  // The parent grew by (dw, dh): move and resize as the resizing mode says.
  void FollowParent(float dw, float dh);

  State* fState;
};
