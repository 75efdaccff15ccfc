// BWindow's side of the user's input: which view (or the window itself) a message from
// the server goes to, the transit of each move, and the hold of a pressed button.
#include <InputDefs.h>

#include <cstring>

#include <View.h>
#include <Window.h>

#include "app/private/LooperQueue.h"
#include "interface/private/InterfacePrivate.h"

using fk::server::kPointerLeftMessage;

namespace fk::server {

// The message of each code carries the fields InputDefs.h lists for it.
bool WindowRecord::post_input(uint32 what, const InputFields& f, bool merge) {
  BMessage message(what);
  message.AddInt64("when", f.when);
  switch (what) {
    case B_KEY_DOWN:
    case B_KEY_UP:
      message.AddInt32("key", f.key);
      message.AddInt32("modifiers", int32(f.modifiers));
      message.AddString("bytes", f.bytes);
      if (what == B_KEY_DOWN) message.AddInt32("repeat", f.repeat);
      break;
    case B_MODIFIERS_CHANGED:
      message.AddInt32("modifiers", int32(f.modifiers));
      message.AddInt32("old_modifiers", int32(f.old_modifiers));
      break;
    case B_MOUSE_WHEEL_CHANGED:
      message.AddPoint("where", f.where);
      message.AddFloat("delta_x", f.delta_x);
      message.AddFloat("delta_y", f.delta_y);
      message.AddInt32("modifiers", int32(f.modifiers));
      break;
    default:   // the pointer's messages
      message.AddPoint("where", f.where);
      message.AddInt32("buttons", int32(f.buttons));
      if (what == B_MOUSE_DOWN) message.AddInt32("clicks", f.clicks);
      message.AddInt32("modifiers", int32(f.modifiers));
      break;
  }
  // Straight to the queue, which merges a move with the one still waiting.
  fk::QueueRef queue = fk::looper_registry::find(fk::LooperQueue::TokenOf(window));
  return queue && queue->Post(message, nullptr, merge) == B_OK;
}

}  // namespace fk::server

void BWindow::KeyDown(const char*, int32) {}
void BWindow::KeyUp(const char*, int32) {}
void BWindow::ModifiersChanged(uint32) {}
void BWindow::MouseDown(BPoint) {}
void BWindow::MouseUp(BPoint) {}
void BWindow::MouseMoved(BPoint, uint32) {}
void BWindow::MouseWheelChanged(float, float) {}

BView* BWindow::CurrentFocus() const { return fState->focus; }

BView* BWindow::FindView(BPoint where) const {
  const std::vector<BView*>& children = fState->children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (BView* hit = (*it)->ViewAt(where)) return hit;
  }
  return nullptr;
}

void BWindow::ForgetView(BView* view) {
  State& s = *fState;
  if (s.focus == view) s.focus = nullptr;
  if (s.hover == view) s.hovering = false;
  // The rest of a press the view held goes to the window.
  if (s.pressed == view) s.pressed = nullptr;
}

void BWindow::DispatchInput(BMessage* message) {
  State& s = *fState;
  BPoint where;
  message->FindPoint("where", &where);

  // The hooks of a target, with the position in its coordinates.
  auto at = [&](BView* view) { return view ? where - view->OriginInWindow() : where; };
  auto contains = [&](BView* view) {
    if (view) return view->ViewAt(where) != nullptr;
    BRect bounds = Bounds();
    return where.x >= bounds.left && where.x <= bounds.right && where.y >= bounds.top &&
           where.y <= bounds.bottom;
  };
  auto moved = [&](BView* view, uint32 transit) {
    if (view) {
      view->MouseMoved(at(view), transit);
    } else {
      MouseMoved(where, transit);
    }
  };

  switch (message->what) {
    case B_KEY_DOWN:
    case B_KEY_UP: {
      const char* bytes = "";
      message->FindString("bytes", &bytes);
      int32 length = int32(std::strlen(bytes));
      BView* focus = s.focus;
      if (message->what == B_KEY_DOWN) {
        focus ? focus->KeyDown(bytes, length) : KeyDown(bytes, length);
      } else {
        focus ? focus->KeyUp(bytes, length) : KeyUp(bytes, length);
      }
      return;
    }
    case B_MODIFIERS_CHANGED: {
      int32 modifiers = 0;
      message->FindInt32("modifiers", &modifiers);
      s.focus ? s.focus->ModifiersChanged(uint32(modifiers)) : ModifiersChanged(uint32(modifiers));
      return;
    }
    case kPointerLeftMessage:
      // Seen by the hooks as the move it is.
      message->what = B_MOUSE_MOVED;
      if (s.hovering && !s.pressing) moved(s.hover, B_EXITED_VIEW);
      s.hovering = false;
      return;
    case B_MOUSE_MOVED: {
      if (s.pressing) {
        bool inside = contains(s.pressed);
        uint32 transit = inside ? (s.pressed_inside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
                                : (s.pressed_inside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
        s.pressed_inside = inside;
        moved(s.pressed, transit);
        return;
      }
      BView* view = FindView(where);
      if (s.hovering && view == s.hover) {
        moved(view, B_INSIDE_VIEW);
        return;
      }
      if (s.hovering) moved(s.hover, B_EXITED_VIEW);
      // The exit's hook may have removed views: look again.
      view = FindView(where);
      s.hover = view;
      s.hovering = true;
      moved(view, B_ENTERED_VIEW);
      return;
    }
    case B_MOUSE_DOWN: {
      if (!s.pressing) {
        s.pressing = true;
        s.pressed = FindView(where);
        s.pressed_inside = true;
      }
      BView* view = s.pressed;
      view ? view->MouseDown(at(view)) : MouseDown(where);
      return;
    }
    case B_MOUSE_UP: {
      int32 buttons = 0;
      message->FindInt32("buttons", &buttons);
      BView* view = s.pressing ? s.pressed : FindView(where);
      if (s.pressing && buttons == 0) {
        // The pointer is over the pressed target still, or the next move enters anew.
        s.pressing = false;
        s.hover = s.pressed;
        s.hovering = s.pressed_inside;
      }
      view ? view->MouseUp(at(view)) : MouseUp(where);
      return;
    }
    case B_MOUSE_WHEEL_CHANGED: {
      float dx = 0;
      float dy = 0;
      message->FindFloat("delta_x", &dx);
      message->FindFloat("delta_y", &dy);
      BView* view = s.pressing ? s.pressed : FindView(where);
      view ? view->MouseWheelChanged(dx, dy) : MouseWheelChanged(dx, dy);
      return;
    }
    default:
      return;
  }
}
