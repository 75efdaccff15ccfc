// BView: a rectangle of a window that draws itself.
//
// Views form a tree in a window. Drawing goes straight into the screen's memory,
// clipped to the view, its ancestors and the window's visible region; there is no
// backing store. Before Draw() the update is filled with the view colour unless it is
// B_TRANSPARENT_COLOR. Invalidate() marks an area; the window runs the pending Draw
// calls after the current message, or at once in UpdateIfNeeded(). All drawing calls
// are made on the window's thread (or with the window locked).
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BBitmap;
class BWindow;

namespace fk::gfx { class Region; }

class BView : public BHandler {
public:
  BView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags);
  virtual ~BView();   // deletes the children still attached

  // Tree.
  void AddChild(BView* child, BView* before = NULL);
  bool RemoveChild(BView* child);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;
  BView* Parent() const;
  BWindow* Window() const;

  // Hooks.
  virtual void AttachedToWindow();
  virtual void DetachedFromWindow();
  virtual void Draw(BRect update_rect);
  virtual void WindowActivated(bool active);
  virtual void MessageReceived(BMessage* message);
  virtual void FrameMoved(BPoint new_position);
  virtual void FrameResized(float new_width, float new_height);

  // Input hooks, on the window's thread (InputDefs.h lists the messages and their
  // fields, which CurrentMessage() holds). Positions are in this view's coordinates.
  // The defaults pass the event to the parent view, or the top view's to the window.
  virtual void KeyDown(const char* bytes, int32 numBytes);
  virtual void KeyUp(const char* bytes, int32 numBytes);
  virtual void ModifiersChanged(uint32 modifiers);
  virtual void MouseDown(BPoint where);
  virtual void MouseUp(BPoint where);
  virtual void MouseMoved(BPoint where, uint32 transit);
  virtual void MouseWheelChanged(float delta_x, float delta_y);
  // Makes this view the window's focus view (true), which receives the window's keys,
  // or stops it being that (false). Window's thread, or the window locked.
  virtual void MakeFocus(bool focus = true);
  bool IsFocus() const;

  // Geometry: Frame() in the parent's coordinates, Bounds() in the view's own.
  BRect Bounds() const;
  BRect Frame() const;
  void MoveTo(BPoint where);
  void MoveTo(float x, float y);
  void MoveBy(float dx, float dy);
  void ResizeTo(float width, float height);
  void ResizeBy(float dw, float dh);
  virtual void GetPreferredSize(float* width, float* height);
  virtual void ResizeToPreferred();
  BPoint ConvertToScreen(BPoint p) const;
  BRect ConvertToScreen(BRect r) const;
  uint32 ResizingMode() const;
  uint32 Flags() const;

  // Colours.
  virtual void SetViewColor(rgb_color color);
  void SetViewColor(uchar r, uchar g, uchar b, uchar a = 255) { SetViewColor(rgb_color{r, g, b, a}); }
  rgb_color ViewColor() const;
  virtual void SetHighColor(rgb_color color);
  void SetHighColor(uchar r, uchar g, uchar b, uchar a = 255) { SetHighColor(rgb_color{r, g, b, a}); }
  rgb_color HighColor() const;
  virtual void SetLowColor(rgb_color color);
  void SetLowColor(uchar r, uchar g, uchar b, uchar a = 255) { SetLowColor(rgb_color{r, g, b, a}); }
  rgb_color LowColor() const;

  // Drawing.
  void Invalidate();
  void Invalidate(BRect rect);
  // Draws the `source` part of the bitmap (bitmap coordinates) scaled into `destination`
  // (view coordinates), converting colour spaces when the bitmap's and the screen's
  // differ. Parts outside the bitmap, the view or the screen are clipped.
  void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
  void DrawBitmap(const BBitmap* bitmap, BPoint where);
  void DrawBitmap(const BBitmap* bitmap);
  // Antialiased text in the high colour over the low colour, with its baseline at
  // `point`; the pen then stands after the text.
  void DrawString(const char* text, BPoint point, escapement_delta* delta = NULL);
  void DrawString(const char* text, escapement_delta* delta = NULL);
  void MovePenTo(BPoint point);
  BPoint PenLocation() const;
  void FillRect(BRect rect);
  void StrokeRect(BRect rect);
  void StrokeLine(BPoint start, BPoint end);
  void GetFont(BFont* font) const;
  void SetFont(const BFont* font);
  float StringWidth(const char* text) const;
  void Sync() const;
  void Flush() const;

private:
  friend class BWindow;
  struct State;

  void AttachTree(BWindow* window);
  void DetachTree();
  void DrawTree(const fk::gfx::Region& dirty);
  void SendWindowActivated(bool active);
  BPoint OriginInWindow() const;
  // The deepest view of this tree whose visible part holds a point (window coordinates),
  // the front-most child first; NULL when the point is outside this view.
  BView* ViewAt(BPoint window_point);
  clipping_rect ClipInWindow() const;   // the view's part of the window, in pixels
  void InvalidateWindowArea(BRect window_rect);
  // The parent grew by (dw, dh): move and resize as the resizing mode says.
  void FollowParent(float dw, float dh);

  State* fState;
};
