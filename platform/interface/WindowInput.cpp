// BWindow's side of the user's input: which view (or the window itself) a message from
// the server goes to, the transit each receiver of a move is told, the hold of a
// pressed button, and the releases of what the hooks were told is held once the window
// stops receiving input or closes.
#include <GameController.h>
#include <InputDefs.h>

#include <algorithm>
#include <cstring>

#include <View.h>
#include <Window.h>

#include "app/private/LooperQueue.h"
#include "interface/private/InterfacePrivate.h"

using fk::interface::pixel_of;
using fk::interface::WindowInput;
using fk::server::kInputLostButtons;
using fk::server::kInputLostKeys;
using fk::server::kInputLostMessage;
using fk::server::kInputLostPointer;
using fk::server::kPointerLeftMessage;
using fk::server::Server;

namespace {

constexpr uint32 kLockBits = B_CAPS_LOCK | B_NUM_LOCK | B_SCROLL_LOCK;

// The message of each code carries the fields InputDefs.h lists for it.
BMessage input_message(uint32 what, const fk::server::InputFields& f) {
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
    case kInputLostMessage:
      message.AddInt32("lost", int32(f.lost));
      break;
    case B_CONTROLLER_BUTTON_DOWN:
    case B_CONTROLLER_BUTTON_UP:
      message.AddInt32("controller", f.controller);
      message.AddInt32("button", f.control);
      message.AddInt32("buttons", int32(f.controller_buttons));
      break;
    case B_CONTROLLER_AXIS_MOVED:
      message.AddInt32("controller", f.controller);
      message.AddInt32("axis", f.control);
      message.AddFloat("value", f.value);
      break;
    default:   // the pointer's messages
      message.AddPoint("where", f.where);
      message.AddInt32("buttons", int32(f.buttons));
      if (what == B_MOUSE_DOWN) message.AddInt32("clicks", f.clicks);
      message.AddInt32("modifiers", int32(f.modifiers));
      if (what == B_MOUSE_MOVED) {
        message.AddFloat("delta_x", f.delta_x);
        message.AddFloat("delta_y", f.delta_y);
      }
      break;
  }
  return message;
}

// Merging in the window's queue: a move replaces a waiting move past wheel turns, and a
// wheel turn a waiting turn past moves, each adding the motion it replaces to its own
// (so no motion of a locked pointer is lost). Nothing else is passed: a press,
// a key or any other message keeps the moves before it, so that whatever acts at the
// pointer's position sees the position it had.
bool is_wheel(uint32 what) { return what == B_MOUSE_WHEEL_CHANGED; }
bool is_move(uint32 what) { return what == B_MOUSE_MOVED; }

// The motion of a waiting move or wheel turn is added into the newer one that takes
// its place.
void add_motion(const BMessage& waiting, BMessage& posted) {
  fk::server::InputFields sum;
  int32 buttons = 0;
  int32 modifiers = 0;
  float waiting_x = 0;
  float waiting_y = 0;
  posted.FindInt64("when", &sum.when);
  posted.FindPoint("where", &sum.where);
  posted.FindInt32("buttons", &buttons);
  posted.FindInt32("modifiers", &modifiers);
  posted.FindFloat("delta_x", &sum.delta_x);
  posted.FindFloat("delta_y", &sum.delta_y);
  waiting.FindFloat("delta_x", &waiting_x);
  waiting.FindFloat("delta_y", &waiting_y);
  sum.buttons = uint32(buttons);
  sum.modifiers = uint32(modifiers);
  sum.delta_x += waiting_x;
  sum.delta_y += waiting_y;
  posted = input_message(posted.what, sum);
}

// An axis of a controller replaces its own waiting position past the other axes'.
bool is_axis(uint32 what) { return what == B_CONTROLLER_AXIS_MOVED; }
bool same_axis(const BMessage& waiting, const BMessage& posted) {
  int32 waiting_controller = 0, waiting_axis = 0, posted_controller = 0, posted_axis = 0;
  waiting.FindInt32("controller", &waiting_controller);
  waiting.FindInt32("axis", &waiting_axis);
  posted.FindInt32("controller", &posted_controller);
  posted.FindInt32("axis", &posted_axis);
  return waiting_controller == posted_controller && waiting_axis == posted_axis;
}

const fk::LooperQueue::MergeRule kMoveMerge{is_wheel, add_motion};
const fk::LooperQueue::MergeRule kWheelMerge{is_move, add_motion};
const fk::LooperQueue::MergeRule kAxisMerge{is_axis, nullptr, same_axis};

bool holds(const std::vector<BView*>& views, const BView* view) {
  return std::find(views.begin(), views.end(), view) != views.end();
}

// Whether `view` is `target` or holds it (a target of NULL, the window, holds no view).
bool is_or_holds(const BView* view, const BView* target) {
  for (const BView* up = target; up; up = up->Parent()) {
    if (up == view) return true;
  }
  return false;
}

void forget(std::vector<BView*>& views, const BView* view) {
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

uint32 transit_of(bool was_inside, bool is_inside) {
  if (is_inside) return was_inside ? B_INSIDE_VIEW : B_ENTERED_VIEW;
  return was_inside ? B_EXITED_VIEW : B_OUTSIDE_VIEW;
}

}  // namespace

namespace fk::server {

bool WindowRecord::post_input(uint32 what, const InputFields& fields, bool merge) {
  const fk::LooperQueue::MergeRule* rule = nullptr;
  if (merge) {
    rule = what == B_MOUSE_WHEEL_CHANGED    ? &kWheelMerge
           : what == B_CONTROLLER_AXIS_MOVED ? &kAxisMerge
                                             : &kMoveMerge;
  }
  fk::QueueRef queue = fk::looper_registry::find(fk::LooperQueue::TokenOf(window));
  return queue && queue->Post(input_message(what, fields), nullptr, rule) == B_OK;
}

}  // namespace fk::server

void BWindow::KeyDown(const char*, int32) {}
void BWindow::KeyUp(const char*, int32) {}
void BWindow::ModifiersChanged(uint32) {}
void BWindow::MouseDown(BPoint) {}
void BWindow::MouseUp(BPoint) {}
void BWindow::MouseMoved(BPoint, uint32) {}
void BWindow::MouseWheelChanged(float, float) {}

BView* BWindow::CurrentFocus() const { return fState->input.focus; }

BView* BWindow::FindView(BPoint where) const {
  const std::vector<BView*>& children = fState->children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (BView* hit = (*it)->ViewAt(where)) return hit;
  }
  return nullptr;
}

void BWindow::SetMouseOrigin(BPoint origin) {
  fState->input.mouse_origin = BPoint(float(pixel_of(origin.x)), float(pixel_of(origin.y)));
  Server::instance().set_mouse_origin(fState->record, pixel_of(origin.x), pixel_of(origin.y));
}

BPoint BWindow::MousePoint(BPoint window_point) const {
  return window_point - fState->input.mouse_origin;
}

void BWindow::ForgetView(BView* view) {
  WindowInput& in = fState->input;
  if (in.focus == view) in.focus = nullptr;
  forget(in.pointer_inside, view);
  forget(in.move.before, view);
  forget(in.move.after, view);
  // The rest of a press the view held goes to the window.
  if (in.pressed == view) in.pressed = nullptr;
}

bool BWindow::PointerTransitOf(BView* receiver, uint32* transit) const {
  const WindowInput& in = fState->input;
  if (!in.moving) return true;
  const WindowInput::Move& move = in.move;
  bool is_inside = receiver ? holds(move.after, receiver) : move.after_in_window;
  if (move.exiting && is_inside) return false;
  bool was_inside = receiver ? holds(move.before, receiver) : move.before_in_window;
  *transit = transit_of(was_inside, is_inside);
  return true;
}

void BWindow::MoveHookOf(BView* target, BPoint where, uint32 transit) {
  if (target) {
    target->MouseMoved(where - target->OriginInWindow(), transit);
  } else {
    MouseMoved(MousePoint(where), transit);
  }
}

void BWindow::RoutePointer(BPoint where, bool over) {
  WindowInput& in = fState->input;
  WindowInput::Move& move = in.move;
  // Where the pointer is now. A move comes while it is over the content area, or
  // anywhere while the window holds a press, whose target and its parents are the only
  // receivers then.
  BRect bounds = Bounds();
  bool in_window = over && (!in.pressing || (where.x >= bounds.left && where.x <= bounds.right &&
                                             where.y >= bounds.top && where.y <= bounds.bottom));
  move.after.clear();
  if (in_window) {
    for (BView* view = FindView(where); view; view = view->Parent()) {
      if (in.pressing && !is_or_holds(view, in.pressed)) continue;
      move.after.push_back(view);
    }
  }
  move.after_in_window = in_window;
  move.before = in.pointer_inside;
  move.before_in_window = in.in_window;
  move.exiting = false;
  // From here on the hooks know the pointer where it is now.
  in.pointer_inside = move.after;
  in.in_window = in_window;
  in.where = where;

  in.moving = true;
  uint32 transit = B_INSIDE_VIEW;
  if (in.pressing) {
    PointerTransitOf(in.pressed, &transit);
    MoveHookOf(in.pressed, where, transit);
  } else {
    // The target it was over is told it left, unless it still holds the pointer, and
    // the one it is over now that it entered or moved inside; each passes the move to
    // its parent with the parent's own transit.
    BView* was_over = move.before.empty() ? nullptr : move.before.front();
    BView* now_over = move.after.empty() ? nullptr : move.after.front();
    if (move.before_in_window && (!in_window || was_over != now_over)) {
      move.exiting = true;
      if (PointerTransitOf(was_over, &transit)) MoveHookOf(was_over, where, transit);
      move.exiting = false;
      // The exit's hooks may have removed views: the move forgot them.
      now_over = move.after.empty() ? nullptr : move.after.front();
    }
    if (in_window) {
      PointerTransitOf(now_over, &transit);
      MoveHookOf(now_over, where, transit);
    }
  }
  in.moving = false;
}

status_t BWindow::LockPointer(bool resume) {
  return Server::instance().lock_pointer(fState->record, resume);
}

void BWindow::UnlockPointer() { Server::instance().unlock_pointer(fState->record); }

bool BWindow::IsPointerLocked() const { return Server::instance().is_pointer_locked(fState->record); }

status_t BWindow::WarpPointer(BPoint where) {
  return Server::instance().warp_pointer(fState->record, pixel_of(where.x), pixel_of(where.y));
}

void BWindow::SetCursorHidden(bool hidden) { Server::instance().set_cursor_hidden(fState->record, hidden); }

bool BWindow::IsCursorHidden() const { return Server::instance().is_cursor_hidden(fState->record); }

void BWindow::PublishKeyboard() {
  const WindowInput& in = fState->input;
  keyboard_state state;
  state.modifiers = in.modifiers;
  for (int32 key = 0; key <= B_KEY_LAST; ++key) {
    if (in.keys_down.test(size_t(key))) state.keys[key >> 3] |= uint8(1u << (key & 7));
  }
  std::lock_guard<std::mutex> lock(fState->keyboard_mutex);
  fState->keyboard = state;
}

void BWindow::GetKeyboardState(keyboard_state* state) const {
  if (!state) return;
  std::lock_guard<std::mutex> lock(fState->keyboard_mutex);
  *state = fState->keyboard;
}

bool BWindow::IsKeyDown(int32 key) const {
  keyboard_state state;
  GetKeyboardState(&state);
  return state.IsKeyDown(key);
}

uint32 BWindow::Modifiers() const {
  keyboard_state state;
  GetKeyboardState(&state);
  return state.modifiers;
}

void BWindow::DispatchOwnInput(uint32 what, const fk::server::InputFields& fields) {
  BMessage message = input_message(what, fields);
  message.AddBool(B_SYNTHETIC_INPUT_FIELD, true);
  fk::LooperQueue* queue = fk::LooperQueue::Of(this);
  BMessage* dispatched = queue ? queue->current : nullptr;
  if (queue) queue->current = &message;
  // A game controller's message reaches MessageReceived() as the platform's own do.
  if (message.what == B_CONTROLLER_BUTTON_UP || message.what == B_CONTROLLER_AXIS_MOVED) {
    DispatchMessage(&message, this);
  } else {
    DispatchInput(&message);
  }
  if (queue) queue->current = dispatched;
}

bool BWindow::NoteControllerInput(const BMessage& message) {
  int32 controller = 0;
  message.FindInt32("controller", &controller);
  std::vector<WindowInput::HeldControls>& all = fState->input.controls;
  auto held = std::find_if(all.begin(), all.end(), [&](const WindowInput::HeldControls& c) {
    return c.controller == controller;
  });
  if (held == all.end()) held = all.insert(all.end(), WindowInput::HeldControls{controller});
  int32 control = 0;
  if (message.what == B_CONTROLLER_AXIS_MOVED) {
    float value = 0;
    message.FindInt32("axis", &control);
    message.FindFloat("value", &value);
    const uint32 bit = control >= 0 && control < B_CONTROLLER_AXIS_COUNT ? 1u << control : 0;
    held->axes = value != 0 ? held->axes | bit : held->axes & ~bit;
  } else {
    message.FindInt32("button", &control);
    const uint32 bit = control >= 0 && control < B_CONTROLLER_BUTTON_COUNT ? 1u << control : 0;
    // A release reaches only a window that got the press (and has not let go of it).
    const bool pressed = held->buttons & bit;
    held->buttons = message.what == B_CONTROLLER_BUTTON_DOWN ? held->buttons | bit
                                                             : held->buttons & ~bit;
    if (message.what == B_CONTROLLER_BUTTON_UP && !pressed) {
      if (held->buttons == 0 && held->axes == 0) all.erase(held);
      return false;
    }
  }
  if (held->buttons == 0 && held->axes == 0) all.erase(held);
  return true;
}

void BWindow::ReleaseHeldInput(uint32 lost, bigtime_t when) {
  WindowInput& in = fState->input;
  fk::server::InputFields fields;
  fields.when = when;
  if ((lost & kInputLostKeys) && in.keys_down.any()) {
    // The modifier keys are released with the rest; the locks stay as they are.
    fields.old_modifiers = in.modifiers;
    fields.modifiers = in.modifiers & kLockBits;
    for (int32 key = 0; key <= B_KEY_LAST; ++key) {
      if (!in.keys_down.test(size_t(key))) continue;
      fields.key = key;
      fields.bytes = in.key_bytes[key];
      DispatchOwnInput(B_KEY_UP, fields);
    }
    if (fields.modifiers != fields.old_modifiers) DispatchOwnInput(B_MODIFIERS_CHANGED, fields);
  }
  if (lost & kInputLostButtons) {
    // One release a button, lowest first, as the user's would come; the last ends the
    // press.
    fields.where = MousePoint(in.where);
    fields.modifiers = in.modifiers;
    fields.buttons = in.pressed_buttons != 0 ? in.pressed_buttons : B_PRIMARY_MOUSE_BUTTON;
    while (in.pressing && fields.buttons != 0) {
      fields.buttons &= fields.buttons - 1;
      DispatchOwnInput(B_MOUSE_UP, fields);
    }
  }
  if (lost & kInputLostKeys) {
    // The game controllers go with the keys: each held button released, each axis back
    // at rest (NoteControllerInput() follows each).
    const std::vector<WindowInput::HeldControls> held = in.controls;
    for (const WindowInput::HeldControls& controls : held) {
      fk::server::InputFields control;
      control.when = when;
      control.controller = controls.controller;
      control.controller_buttons = controls.buttons;
      for (int32 button = 0; button < B_CONTROLLER_BUTTON_COUNT; ++button) {
        if (!(controls.buttons & (1u << button))) continue;
        control.control = button;
        control.controller_buttons &= ~(1u << button);
        DispatchOwnInput(B_CONTROLLER_BUTTON_UP, control);
      }
      for (int32 axis = 0; axis < B_CONTROLLER_AXIS_COUNT; ++axis) {
        if (!(controls.axes & (1u << axis))) continue;
        control.control = axis;
        control.value = 0;
        DispatchOwnInput(B_CONTROLLER_AXIS_MOVED, control);
      }
    }
  }
  if (lost & kInputLostPointer) {
    // Told nothing: the next move over the window enters it anew.
    in.pointer_inside.clear();
    in.in_window = false;
  }
}

void BWindow::DispatchInput(BMessage* message) {
  WindowInput& in = fState->input;
  BPoint where;   // window coordinates
  if (message->FindPoint("where", &where) == B_OK) where += in.mouse_origin;
  int32 modifiers = 0;
  if (message->FindInt32("modifiers", &modifiers) == B_OK && uint32(modifiers) != in.modifiers) {
    in.modifiers = uint32(modifiers);
    PublishKeyboard();
  }

  auto at = [&](BView* view) { return view ? where - view->OriginInWindow() : MousePoint(where); };

  switch (message->what) {
    case B_KEY_DOWN:
    case B_KEY_UP: {
      const char* bytes = "";
      message->FindString("bytes", &bytes);
      int32 length = int32(std::strlen(bytes));
      int32 key = B_KEY_UNKNOWN;
      message->FindInt32("key", &key);
      if (key > B_KEY_UNKNOWN && key <= B_KEY_LAST) {
        // Text from an input method has no key of its own, and no release.
        if (message->what == B_KEY_DOWN) {
          in.keys_down.set(size_t(key));
          size_t kept = std::min(std::strlen(bytes), sizeof in.key_bytes[key] - 1);
          std::memcpy(in.key_bytes[key], bytes, kept);
          in.key_bytes[key][kept] = '\0';
        } else {
          in.keys_down.reset(size_t(key));
        }
        PublishKeyboard();
      }
      BView* focus = in.focus;
      if (message->what == B_KEY_DOWN) {
        focus ? focus->KeyDown(bytes, length) : KeyDown(bytes, length);
      } else {
        focus ? focus->KeyUp(bytes, length) : KeyUp(bytes, length);
      }
      return;
    }
    case B_MODIFIERS_CHANGED:
      in.focus ? in.focus->ModifiersChanged(uint32(modifiers)) : ModifiersChanged(uint32(modifiers));
      return;
    case kPointerLeftMessage:
      // Seen by the hooks as the move it is.
      message->what = B_MOUSE_MOVED;
      RoutePointer(where, false);
      return;
    case B_MOUSE_MOVED:
      RoutePointer(where, true);
      return;
    case B_MOUSE_DOWN: {
      if (!in.pressing) {
        in.pressing = true;
        in.pressed = FindView(where);
      }
      int32 buttons = 0;
      message->FindInt32("buttons", &buttons);
      in.pressed_buttons = uint32(buttons);
      BView* view = in.pressed;
      view ? view->MouseDown(at(view)) : MouseDown(at(nullptr));
      return;
    }
    case B_MOUSE_UP: {
      int32 buttons = 0;
      message->FindInt32("buttons", &buttons);
      BView* view = in.pressing ? in.pressed : FindView(where);
      if (in.pressing) {
        in.pressed_buttons = uint32(buttons);
        // The moves of the press kept what the pointer is inside of up to date.
        if (buttons == 0) in.pressing = false;
      }
      view ? view->MouseUp(at(view)) : MouseUp(at(nullptr));
      return;
    }
    case B_MOUSE_WHEEL_CHANGED: {
      float dx = 0;
      float dy = 0;
      message->FindFloat("delta_x", &dx);
      message->FindFloat("delta_y", &dy);
      BView* view = in.pressing ? in.pressed : FindView(where);
      view ? view->MouseWheelChanged(dx, dy) : MouseWheelChanged(dx, dy);
      return;
    }
    case kInputLostMessage: {
      int32 lost = 0;
      bigtime_t when = 0;
      message->FindInt32("lost", &lost);
      message->FindInt64("when", &when);
      ReleaseHeldInput(uint32(lost), when);
      return;
    }
    default:
      return;
  }
}
