/// \file
/// BWindow: a window on the screen, with a thread of its own (a BLooper).
///
/// Created hidden. The first Show() starts its thread; showing a window makes it the
/// active one. A user's close is a B_QUIT_REQUESTED message to the window, which calls
/// QuitRequested() and then Quit() when it agrees. Before the destructor of a window
/// starts, the display server has disconnected it (hidden, direct access stopped,
/// exclusive screen given back), so no platform hook reaches a half-destroyed object.
///
/// WindowActivated() is called on the window's thread, for the window and every view in
/// it, only when the active state really changes. Minimizing an active window
/// deactivates it, and restoring it activates it; IsMinimized() called from those hooks
/// already reports the new state.
#pragma once

#include <FrameListener.h>
#include <InputDefs.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

class BView;

namespace fk::server { struct WindowRecord; struct InputFields; }

/// A window: a looper thread and a content area on the screen, holding a tree of views.
/// An application or framework creates it (usually a subclass) and shows it.
class BWindow : public BLooper {
public:
  /// A hidden window whose content area is `frame` (screen coordinates), registered
  /// with the display server. Called by any thread, with the application constructed.
  BWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  /// Detaches the window from the server and deletes the views still in it. Runs from
  /// Quit(): on the window's thread once it has run, else on the thread that quits it.
  virtual ~BWindow();

  /// Undoes one Hide() (a new window counts as hidden once); the window appears when none
  /// is left. The first call starts the window's thread (if none can be spawned it stays
  /// hidden). Callable from any thread.
  virtual void Show();
  /// Hides the window; calls nest, each needs a Show(). Callable from any thread.
  virtual void Hide();
  /// Whether the window is hidden: not yet shown, or more Hide() than Show() calls since.
  /// Callable from any thread.
  bool IsHidden() const;
  /// Asks the server to make the window the active one (true) or not (false); the hooks
  /// follow on the window's thread. Callable from any thread.
  void Activate(bool active = true);
  /// Whether the window is active: on its own thread, the state its hooks have been told;
  /// from other threads, the server's current state.
  bool IsActive() const;
  /// Asks the server to minimize (true) or restore (false) the window; Minimized()
  /// follows on the window's thread. Callable from any thread.
  virtual void Minimize(bool minimize);
  /// Whether the window is minimized: on its own thread, the state its hooks have been
  /// told; from other threads, the server's current state.
  bool IsMinimized() const;

  /// Moves the content area's top left corner to `where` (screen coordinates, rounded to
  /// pixels). Callable from any thread; FrameMoved() follows on the window's thread.
  void MoveTo(BPoint where);
  /// As MoveTo(BPoint).
  void MoveTo(float x, float y);
  /// Moves the window by (dx, dy) from its current frame. Callable from any thread.
  void MoveBy(float dx, float dy);
  /// Resizes the content area to width x height, measured as BRect measures; the views
  /// then follow their resizing modes with the window locked. Callable from any thread.
  void ResizeTo(float width, float height);
  BRect Frame() const;   ///< content area in screen coordinates; any thread
  BRect Bounds() const;  ///< content area in window coordinates, from (0, 0); any thread

  /// Adds a top view before `before` (at the end if NULL or not a child) and attaches its
  /// tree; ignored for NULL or a view already in a tree. Window's thread, or locked.
  void AddChild(BView* view, BView* before = NULL);
  /// Removes a top view (not deleted) and detaches its tree; false if it is not one.
  /// Window's thread, or the window locked.
  bool RemoveChild(BView* view);
  /// How many top views the window holds. Window's thread, or the window locked.
  int32 CountChildren() const;
  /// The top view at `index`, or NULL out of range. Window's thread, or the window locked.
  BView* ChildAt(int32 index) const;

  /// Waits until the display server has carried out every request of this window;
  /// while the server waits for an exclusive screen's ScreenConnected(), which may wait
  /// for the caller's frame, not for the request that called it. Callable from any
  /// thread.
  void Sync();
  /// Does nothing: requests are carried out as they are made. Callable from any thread.
  void Flush();
  /// Runs pending Draw() calls at once, on the calling thread; does nothing unless that
  /// is the window's thread or the window is locked.
  void UpdateIfNeeded();

  /// The window's title; valid until the next SetTitle(). Window's thread, or locked.
  const char* Title() const;
  /// Sets the title (NULL gives ""), the looper's name and its thread's name. Window's
  /// thread, or the window locked.
  void SetTitle(const char* title);
  window_type Type() const;   ///< the type given at construction; any thread
  uint32 Flags() const;       ///< the window flags given at construction; any thread
  uint32 Workspaces() const;  ///< the workspaces given at construction; any thread

  // ---- Presentation feedback (FrameListener.h). ----
  /// Sets the listener told the fate of every frame from now on (NULL: none); returns
  /// once no call of the one it replaces is in progress. Any thread. From inside this
  /// window's FrameDone() it takes effect from the next frame and returns at once (the
  /// call in progress is the caller's own, which may then delete its listener).
  void SetFrameListener(BFrameListener* listener);
  BFrameListener* FrameListener() const;  ///< the listener set; any thread
  /// True while the calling thread runs a frame listener's FrameDone(), of this window
  /// or another: frameworks refuse frame_open() there. Any thread.
  bool InFrameDone() const;
  /// A framework's client's drawing thread, at a successful frame_open(): the frame's
  /// opening time. Frameworks call it; clients do not.
  void FrameOpened();
  /// A framework's client's drawing thread, at frame_close() before the presenter is
  /// told: the frame joins those waiting to be presented. Frameworks call it.
  void FrameClosed();
  /// The presenting thread: the oldest frame closed and not yet presented was shown.
  /// `bytes` are those copied for B_FRAME_COPIED; a copy of no byte, or a draw
  /// (B_FRAME_DRAWN) while none of the content area is on the screen, is a frame given
  /// back, covered. Frameworks call it.
  void FrameShown(frame_method method, int64 bytes = 0);
  /// The presenting thread: the oldest frame closed and not yet presented was given back
  /// unshown for `reason`; output stopped, the screen taken back or nothing visible
  /// while the window is minimized is reported B_FRAME_MINIMIZED. Frameworks call it.
  void FrameGivenBack(frame_reason reason);
  /// Any thread, once the window is closing (it agreed to quit, before it hides for
  /// that): from now on a frame not shown is reported dropped, never given back.
  /// Frameworks call it; so does Quit().
  void DropFramesNotShown();

  /// Hook on the window's thread when a B_QUIT_REQUESTED arrives (the user's close):
  /// true lets the window quit. Returns true here.
  bool QuitRequested() override;
  /// As BLooper::Quit(): on the window's thread the loop ends after the current message
  /// and the window is deleted; another thread, holding the lock, waits for that. Frames
  /// not shown from now on are reported dropped.
  void Quit() override;
  /// Hook on the window's thread when the window becomes active (true) or stops being it
  /// (false), before the views' hooks; does nothing here.
  virtual void WindowActivated(bool active);
  /// Hook on the window's thread after the window moved; `new_position` is the content
  /// area's top left corner in screen coordinates. Does nothing here.
  virtual void FrameMoved(BPoint new_position);
  /// Hook on the window's thread when the window is minimized (true) or restored (false),
  /// before the activation hooks. Does nothing here.
  virtual void Minimized(bool minimized);
  /// Hook on the window's thread when `workspace` becomes the current one (true) or stops
  /// being it (false). Does nothing here.
  virtual void WorkspaceActivated(int32 workspace, bool active);
  /// Hook on the window's thread after the screen mode changed to `screen_frame` in
  /// `space`; the views have already followed the window. Does nothing here.
  virtual void ScreenChanged(BRect screen_frame, color_space space);
  /// Hook on the window's thread for a message nobody handled; passes it to BLooper.
  void MessageReceived(BMessage* message) override;
  /// Called on the window's thread, locked, for each message: turns the server's updates,
  /// state changes and input into the hooks; passes the rest to BLooper.
  void DispatchMessage(BMessage* message, BHandler* handler) override;

  /// \name Input hooks
  /// On the window's thread, with the window locked, for the events no view took
  /// (InputDefs.h): keys when no view has the focus, the mouse where no view is, and
  /// whatever views pass on. Positions are in the window's content coordinates. They do
  /// nothing here.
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

  /// The keys down and the modifiers as the window's input messages have told them:
  /// each B_KEY_DOWN, B_KEY_UP and message carrying "modifiers" counts from the moment
  /// its hook is called (so a KeyDown() hook finds its key down), the releases the
  /// platform makes when the window stops receiving the keyboard included; a message still
  /// waiting in the queue does not count yet. Callable from any thread, also while the
  /// window's thread handles a message.
  void GetKeyboardState(keyboard_state* state) const;
  /// Whether the key with code `key` (B_KEY_...) is down, as GetKeyboardState() tells.
  /// Callable from any thread.
  bool IsKeyDown(int32 key) const;
  /// The modifiers, as GetKeyboardState() tells. Callable from any thread.
  uint32 Modifiers() const;

  /// \name The pointer for games
  /// Mouse look, the warp and the cursor (InputDefs.h). Each may be called from any
  /// thread, the window's own included, and returns once the server has carried it out.
  ///@{

  /// Locks the pointer to the window: the cursor is hidden, the pointer is held where it
  /// is (or, when that is not over the window's content, at the content's centre) and
  /// every B_MOUSE_MOVED reports the mouse's motion alone, in "delta_x" and "delta_y",
  /// unbounded, with "where" the held point. The lock ends by itself when the window no
  /// longer gets the keys (deactivated, minimized, hidden, closed, another workspace, the
  /// host's window losing the focus); with `resume` it begins again each time the window
  /// is the active one again, and may be asked for before that. B_NOT_ALLOWED when the
  /// window is not the active one and `resume` is false.
  status_t LockPointer(bool resume = false);
  /// Ends the lock, and its resumption; the pointer is free where it was held.
  void UnlockPointer();
  /// Whether the pointer is locked to the window now.
  bool IsPointerLocked() const;
  /// Moves the pointer to `where` in the window's content coordinates (as its mouse
  /// messages count them), kept inside the content area: a B_MOUSE_MOVED with no motion
  /// follows, or, while locked, the pointer is held there from now on. B_NOT_ALLOWED when
  /// the window is not the active one.
  status_t WarpPointer(BPoint where);
  /// Hides the cursor while the pointer is over the window's content area (true), or
  /// shows it there again (false). The lock hides it wherever it is held.
  void SetCursorHidden(bool hidden);
  /// Whether SetCursorHidden(true) holds.
  bool IsCursorHidden() const;
  ///@}

  /// The view that receives the keys, or NULL. Window's thread, or the window locked.
  BView* CurrentFocus() const;
  /// The deepest view at a point of the content area (window coordinates), or NULL.
  /// Window's thread, or the window locked.
  BView* FindView(BPoint where) const;

protected:
  /// Makes the positions of the window's own mouse hooks and of the mouse messages'
  /// "where" count from `origin` of the content area (window coordinates, whole pixels)
  /// instead of its top left corner; views keep their own coordinates. For a window
  /// whose picture does not start at its corner (the exclusive screen's centred frame).
  /// Called before the window is first shown, on the thread that constructs it.
  void SetMouseOrigin(BPoint origin);
  /// Hook on the window's thread before its first message; does nothing here.
  void LoopStarted() override;
  /// On the window's thread after its loop ends, before the window is deleted: the input
  /// hooks get the releases of the keys and buttons they were told are held (InputDefs.h),
  /// then the server hides the window, stops its direct access and takes back its
  /// exclusive screen.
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
  // Routes a pointer move (`over` false: the pointer left the window) at `where`, window
  // coordinates, telling each receiver its own transit.
  void RoutePointer(BPoint where, bool over);
  // Calls the move hook of a mouse target (NULL: the window) at `where`, window
  // coordinates.
  void MoveHookOf(BView* target, BPoint where, uint32 transit);
  // For a view's default MouseMoved passing a move of the platform's to `receiver` (NULL:
  // the window): sets *transit to the receiver's own, or returns false when the receiver
  // gets this move through another of its views. Outside such a move it changes nothing.
  bool PointerTransitOf(BView* receiver, uint32* transit) const;
  // A point of the content area (window coordinates) as the window's mouse hooks see it.
  BPoint MousePoint(BPoint window_point) const;
  // The window stops receiving input (`lost`: the server's kInputLost... bits): the hooks
  // get the releases of what they were told is held, marked synthetic, and the pointer is
  // forgotten without telling them.
  void ReleaseHeldInput(uint32 lost, bigtime_t when);
  // Dispatches an input message the window makes itself, marked synthetic, as the
  // current message (a game controller's to MessageReceived()).
  void DispatchOwnInput(uint32 what, const fk::server::InputFields& fields);
  // Makes the keys and modifiers the window's thread knows what GetKeyboardState() tells.
  void PublishKeyboard();
  // Notes what a game controller's message tells the window is held, before its
  // MessageReceived() sees it; false for a release of a button it was not told is down,
  // which it does not see.
  bool NoteControllerInput(const BMessage& message);
  // A view leaves the window: it stops being the focus or a mouse target.
  void ForgetView(BView* view);
  // Reports the oldest frame not yet presented, with its fate filled in.
  void FrameDone(frame_record& record);
  // Reports the frames closed and never presented as dropped.
  void DropUnpresentedFrames();
  State* fState;
};
