// BWindow: a looper with a place on the screen. The server keeps the window's screen
// state (WindowRecord); this side keeps the views, the pending update and the state the
// window's thread has been told.
#include <Window.h>

#include <AppDefs.h>
#include <GameController.h>
#include <View.h>

#include <algorithm>

#include "app/private/AppPrivate.h"
#include "interface/private/InterfacePrivate.h"

using fk::interface::kStateMessage;
using fk::interface::kUpdateMessage;
using fk::interface::pixel_of;
using fk::server::Server;

// ---- The bridge from the server (WindowRecord) to the window's side. ----

void BWindow::State::invalidate(const fk::gfx::Region& area, BWindow* window) {
  if (!area.IsEmpty()) add_to_update(area, window);
}

void BWindow::State::invalidate(clipping_rect area, BWindow* window) {
  if (!fk::interface::is_empty(area)) add_to_update(area, window);
}

template <typename Area>
void BWindow::State::add_to_update(const Area& area, BWindow* window) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(update_mutex);
    dirty.Include(area);
    if (!update_posted) {
      update_posted = true;
      post = true;
    }
  }
  if (post && window->PostMessage(kUpdateMessage) != B_OK) {
    // Not posted (no memory for it, or the window is going): the next change tries again
    // instead of waiting for good on an update that will never come.
    std::lock_guard<std::mutex> lock(update_mutex);
    update_posted = false;
  }
}

namespace fk::server {

void WindowRecord::expose(const fk::gfx::Region& window_area) {
  window->fState->invalidate(window_area, window);
}

bool WindowRecord::post_state(bool active, bool minimized) {
  BMessage message(kStateMessage);
  message.AddBool("active", active);
  message.AddBool("minimized", minimized);
  return window->PostMessage(&message) == B_OK;
}

void WindowRecord::post_moved(BPoint where) {
  BMessage message(B_WINDOW_MOVED);
  message.AddFloat("x", where.x);
  message.AddFloat("y", where.y);
  window->PostMessage(&message);
}

void WindowRecord::post_screen_changed(BRect frame, color_space space) {
  BMessage message(B_SCREEN_CHANGED);
  message.AddFloat("left", frame.left);
  message.AddFloat("top", frame.top);
  message.AddFloat("right", frame.right);
  message.AddFloat("bottom", frame.bottom);
  message.AddInt32("space", space);
  window->PostMessage(&message);
}

void WindowRecord::post_quit_requested() { window->PostMessage(B_QUIT_REQUESTED); }

void WindowRecord::post_workspace_activated(int32 workspace, bool active) {
  BMessage message(B_WORKSPACE_ACTIVATED);
  message.AddInt32("workspace", workspace);
  message.AddBool("active", active);
  window->PostMessage(&message);
}

}  // namespace fk::server

// ---- BWindow. ----

namespace {

bool on_thread_of(const BWindow* window) {
  thread_id thread = window->Thread();
  return thread >= 0 && thread == find_thread(NULL);
}

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags,
                 uint32 workspace)
    : BLooper(title), fState(new State) {
  fState->title = title ? title : "";
  fState->type = type;
  fState->flags = flags;
  fState->workspaces = workspace;
  fk::app::register_window(this);
  fState->record = Server::instance().attach(this, frame, title, type, flags, workspace);
  fState->view_bounds = Bounds();
}

BWindow::~BWindow() {
  DropUnpresentedFrames();
  Server::instance().detach(fState->record);
  std::vector<BView*> children;
  children.swap(fState->children);
  for (BView* child : children) {
    child->DetachTree();
    child->fState->parent = nullptr;
    delete child;
  }
  fk::app::unregister_window(this);
  delete fState->record;
  delete fState;
}

void BWindow::Show() {
  bool first = false;
  bool shown = false;
  {
    std::lock_guard<std::mutex> lock(fState->show_mutex);
    if (!fState->ran) {
      fState->ran = true;
      first = true;
    }
    shown = --fState->hide_level == 0;
  }
  if (first && Run() < 0) {
    // No thread to run the window (none could be spawned): it stays hidden, as it was,
    // and a later Show() tries again. Shown, it would take the screen or direct access
    // with nothing to answer its messages or its close box.
    std::lock_guard<std::mutex> lock(fState->show_mutex);
    fState->ran = false;
    fState->hide_level++;
    return;
  }
  if (shown) Server::instance().show(fState->record);
}

void BWindow::Hide() {
  bool hidden;
  {
    std::lock_guard<std::mutex> lock(fState->show_mutex);
    hidden = ++fState->hide_level == 1;
  }
  if (hidden) Server::instance().hide(fState->record);
}

bool BWindow::IsHidden() const {
  std::lock_guard<std::mutex> lock(fState->show_mutex);
  return fState->hide_level > 0;
}

void BWindow::Activate(bool active) { Server::instance().activate(fState->record, active); }

// On the window's own thread these report the state its hooks have been told, so that a
// hook sees a consistent sequence; elsewhere the server's current state.
bool BWindow::IsActive() const {
  if (on_thread_of(this)) return fState->thread_active;
  return Server::instance().is_active(fState->record);
}

void BWindow::Minimize(bool minimize) { Server::instance().minimize(fState->record, minimize); }

bool BWindow::IsMinimized() const {
  if (on_thread_of(this)) return fState->thread_minimized;
  return Server::instance().is_minimized(fState->record);
}

void BWindow::MoveTo(BPoint where) { MoveTo(where.x, where.y); }

void BWindow::MoveTo(float x, float y) {
  Server::instance().move_to(fState->record, pixel_of(x), pixel_of(y));
}

void BWindow::MoveBy(float dx, float dy) {
  BRect frame = Frame();
  MoveTo(frame.left + dx, frame.top + dy);
}

void BWindow::ResizeTo(float width, float height) {
  Server::instance().resize_to(fState->record, fk::server::pixel_extent(width),
                               fk::server::pixel_extent(height));
  ResizeViews();
}

void BWindow::ResizeViews() {
  if (!Lock()) return;
  BRect bounds = Bounds();
  float dw = bounds.Width() - fState->view_bounds.Width();
  float dh = bounds.Height() - fState->view_bounds.Height();
  fState->view_bounds = bounds;
  if (dw != 0 || dh != 0) {
    std::vector<BView*> children = fState->children;
    for (BView* child : children) child->FollowParent(dw, dh);
  }
  Unlock();
}

BRect BWindow::Frame() const {
  clipping_rect f = Server::instance().frame_of(fState->record);
  return BRect(f.left, f.top, f.right, f.bottom);
}

BRect BWindow::Bounds() const {
  clipping_rect f = Server::instance().frame_of(fState->record);
  return BRect(0, 0, static_cast<float>(int64(f.right) - f.left),
               static_cast<float>(int64(f.bottom) - f.top));
}

void BWindow::AddChild(BView* view, BView* before) {
  if (!view || view->fState->parent || view->fState->window) return;
  auto& children = fState->children;
  auto at = std::find(children.begin(), children.end(), before);
  children.insert(before ? at : children.end(), view);
  view->AttachTree(this);
}

bool BWindow::RemoveChild(BView* view) {
  if (!view) return false;
  auto& children = fState->children;
  auto at = std::find(children.begin(), children.end(), view);
  if (at == children.end()) return false;
  view->InvalidateWindowArea(view->Frame());
  children.erase(at);
  view->DetachTree();
  return true;
}

int32 BWindow::CountChildren() const { return static_cast<int32>(fState->children.size()); }

BView* BWindow::ChildAt(int32 index) const {
  if (index < 0 || index >= CountChildren()) return NULL;
  return fState->children[index];
}

void BWindow::Sync() { Server::instance().sync(); }

void BWindow::Flush() {}

void BWindow::UpdateIfNeeded() {
  if (!on_thread_of(this) && !IsLocked()) return;
  // The pending update is swapped into the window's update region, so neither side
  // allocates from one pass to the next; a pass started from inside a Draw takes a
  // region of its own.
  fk::gfx::Region nested;
  fk::gfx::Region& dirty = fState->update_region == nullptr ? fState->updating : nested;
  {
    std::lock_guard<std::mutex> lock(fState->update_mutex);
    std::swap(dirty, fState->dirty);
    fState->dirty.MakeEmpty();
    fState->update_posted = false;
  }
  if (dirty.IsEmpty()) return;
  const fk::gfx::Region* outer = fState->update_region;
  fState->update_region = &dirty;
  // Children may be added or removed by Draw: walk a copy.
  const fk::interface::ViewSnapshot children(fState->children);
  Server::instance().begin_update_pass();
  for (BView* child : children) child->DrawTree(dirty);
  Server::instance().end_update_pass();
  fState->update_region = outer;
}

const char* BWindow::Title() const { return fState->title.c_str(); }

void BWindow::SetTitle(const char* title) {
  fState->title = title ? title : "";
  SetName(fState->title.c_str());
  Server::instance().set_title(fState->record, fState->title.c_str());
  thread_id thread = Thread();
  if (thread >= 0) {
    char name[B_OS_NAME_LENGTH];
    fk::app::window_thread_name(fState->title.c_str(), name);
    rename_thread(thread, name);
  }
}

window_type BWindow::Type() const { return fState->type; }
uint32 BWindow::Flags() const { return fState->flags; }
uint32 BWindow::Workspaces() const { return fState->workspaces; }

bool BWindow::QuitRequested() { return true; }

void BWindow::Quit() {
  DropFramesNotShown();
  BLooper::Quit();
}

void BWindow::WindowActivated(bool) {}
void BWindow::FrameMoved(BPoint) {}
void BWindow::Minimized(bool) {}
void BWindow::WorkspaceActivated(int32, bool) {}
void BWindow::ScreenChanged(BRect, color_space) {}

void BWindow::MessageReceived(BMessage* message) { BLooper::MessageReceived(message); }

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
  if (handler == this) {
    switch (message->what) {
      case kUpdateMessage:
        UpdateIfNeeded();
        return;
      case kStateMessage: {
        bool active = false;
        bool minimized = false;
        message->FindBool("active", &active);
        message->FindBool("minimized", &minimized);
        // The minimized state first: the activation hooks already see it.
        bool minimized_changed = minimized != fState->thread_minimized;
        bool active_changed = active != fState->thread_active;
        fState->thread_minimized = minimized;
        fState->thread_active = active;
        if (minimized_changed) Minimized(minimized);
        if (active_changed) {
          WindowActivated(active);
          std::vector<BView*> children = fState->children;
          for (BView* child : children) child->SendWindowActivated(active);
        }
        return;
      }
      case B_WINDOW_MOVED: {
        float x = 0;
        float y = 0;
        message->FindFloat("x", &x);
        message->FindFloat("y", &y);
        FrameMoved(BPoint(x, y));
        return;
      }
      case B_WORKSPACE_ACTIVATED: {
        int32 workspace = 0;
        bool active = false;
        message->FindInt32("workspace", &workspace);
        message->FindBool("active", &active);
        WorkspaceActivated(workspace, active);
        return;
      }
      case B_SCREEN_CHANGED: {
        BRect frame;
        int32 space = 0;
        message->FindFloat("left", &frame.left);
        message->FindFloat("top", &frame.top);
        message->FindFloat("right", &frame.right);
        message->FindFloat("bottom", &frame.bottom);
        message->FindInt32("space", &space);
        ResizeViews();   // a full-screen window follows the mode
        ScreenChanged(frame, static_cast<color_space>(space));
        return;
      }
      case B_KEY_DOWN:
      case B_KEY_UP:
      case B_MODIFIERS_CHANGED:
      case B_MOUSE_DOWN:
      case B_MOUSE_UP:
      case B_MOUSE_MOVED:
      case B_MOUSE_WHEEL_CHANGED:
      case fk::server::kPointerLeftMessage:
      case fk::server::kInputLostMessage:
        DispatchInput(message);
        return;
      case B_CONTROLLER_BUTTON_DOWN:
      case B_CONTROLLER_BUTTON_UP:
      case B_CONTROLLER_AXIS_MOVED:
        if (!NoteControllerInput(*message)) return;
        break;   // on to MessageReceived()
      default:
        break;
    }
  }
  BLooper::DispatchMessage(message, handler);
}

void BWindow::LoopStarted() {}

// On the window's thread, before the window is deleted: its hooks get the releases of
// what they hold, and the server hides it, stops its direct access and takes back its
// exclusive screen now, while the object is whole.
void BWindow::LoopEnded() {
  ReleaseHeldInput(fk::server::kInputLostKeys | fk::server::kInputLostButtons |
                       fk::server::kInputLostPointer,
                   system_time());
  Server::instance().detach(fState->record);
}
