// BWindow: a window on the screen, with a thread of its own (a BLooper).
//
// Created hidden. The first Show() starts its thread; showing a window makes it the
// active one. A user's close is a B_QUIT_REQUESTED message to the window, which calls
// QuitRequested() and then Quit() when it agrees. Before the destructor of a window
// starts, the display server has disconnected it (hidden, direct access stopped,
// exclusive screen given back), so no platform hook reaches a half-destroyed object.
//
// WindowActivated() is called on the window's thread, for the window and every view in
// it, only when the active state really changes. Minimizing an active window
// deactivates it, and restoring it activates it; IsMinimized() called from those hooks
// already reports the new state.
#pragma once

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

class BView;

namespace fk::server { struct WindowRecord; }

class BWindow : public BLooper {
public:
  BWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  virtual ~BWindow();

  virtual void Show();
  virtual void Hide();
  bool IsHidden() const;
  void Activate(bool active = true);
  bool IsActive() const;
  virtual void Minimize(bool minimize);
  bool IsMinimized() const;

  void MoveTo(BPoint where);
  void MoveTo(float x, float y);
  void MoveBy(float dx, float dy);
  void ResizeTo(float width, float height);
  BRect Frame() const;    // content area in screen coordinates
  BRect Bounds() const;   // content area in the window's coordinates, from (0, 0)

  void AddChild(BView* view, BView* before = NULL);
  bool RemoveChild(BView* view);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;

  // Waits until the display server has carried out every request of this window.
  void Sync();
  void Flush();
  // Runs pending Draw() calls at once, on the calling (window's) thread.
  void UpdateIfNeeded();

  const char* Title() const;
  void SetTitle(const char* title);
  window_type Type() const;
  uint32 Flags() const;
  uint32 Workspaces() const;

  bool QuitRequested() override;
  void Quit() override;
  virtual void WindowActivated(bool active);
  virtual void FrameMoved(BPoint new_position);
  virtual void Minimized(bool minimized);
  virtual void WorkspaceActivated(int32 workspace, bool active);
  virtual void ScreenChanged(BRect screen_frame, color_space space);
  void MessageReceived(BMessage* message) override;
  void DispatchMessage(BMessage* message, BHandler* handler) override;

  // Input hooks, on the window's thread, for the events no view took (InputDefs.h):
  // keys when no view has the focus, the mouse where no view is, and whatever views
  // pass on. Positions are in the window's content coordinates.
  virtual void KeyDown(const char* bytes, int32 numBytes);
  virtual void KeyUp(const char* bytes, int32 numBytes);
  virtual void ModifiersChanged(uint32 modifiers);
  virtual void MouseDown(BPoint where);
  virtual void MouseUp(BPoint where);
  virtual void MouseMoved(BPoint where, uint32 transit);
  virtual void MouseWheelChanged(float delta_x, float delta_y);
  // The view that receives the keys, or NULL. Window's thread, or the window locked.
  BView* CurrentFocus() const;
  // The deepest view at a point of the content area (window coordinates), or NULL.
  BView* FindView(BPoint where) const;

protected:
  void LoopStarted() override;
  void LoopEnded() override;

private:
  friend class BView;
  friend struct fk::server::WindowRecord;
  friend class BDirectWindow;
  friend class BWindowScreen;
  struct State;
  // After the content area changed size: the views follow their resizing modes.
  void ResizeViews();
  // Routes one input message to its view or to the window (WindowInput.cpp).
  void DispatchInput(BMessage* message);
  // A view leaves the window: it stops being the focus or a mouse target.
  void ForgetView(BView* view);
  State* fState;
};
