// The user's keyboard and mouse, from the scan-out or display_control: the window
// manager's share (a click activates and raises, a drag on a tab moves, the close box
// closes) and the messages to windows (InputDefs.h). Everything here runs on the server
// thread. A window that stops receiving input gives back what it holds (its keys, its
// press, the pointer) and is told so; the window pointers of the input state are
// cleared when a window detaches.
#include <InputDefs.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "server/private/Server.h"

namespace fk::server {
namespace {

using fk::scanout::InputEvent;

constexpr int32 kClickSlop = 4;   // pixels a second click may be away from the first

// The modifier bits a key holds down, or toggles for a lock.
struct ModifierKey {
  int32 key;
  // For a key with two sides, both its general and its side bit. key_input() strips the general
  // ones and lets with_general_bits() rebuild them.
  uint32 bits;
  bool lock;
};
constexpr ModifierKey kModifierKeys[] = {
    {B_KEY_LEFT_SHIFT, B_SHIFT_KEY | B_LEFT_SHIFT_KEY, false},
    {B_KEY_RIGHT_SHIFT, B_SHIFT_KEY | B_RIGHT_SHIFT_KEY, false},
    {B_KEY_LEFT_CONTROL, B_CONTROL_KEY | B_LEFT_CONTROL_KEY, false},
    {B_KEY_RIGHT_CONTROL, B_CONTROL_KEY | B_RIGHT_CONTROL_KEY, false},
    {B_KEY_LEFT_ALT, B_COMMAND_KEY | B_LEFT_COMMAND_KEY, false},
    {B_KEY_RIGHT_ALT, B_COMMAND_KEY | B_RIGHT_COMMAND_KEY, false},
    {B_KEY_LEFT_LOGO, B_OPTION_KEY | B_LEFT_OPTION_KEY, false},
    {B_KEY_RIGHT_LOGO, B_OPTION_KEY | B_RIGHT_OPTION_KEY, false},
    {B_KEY_MENU, B_MENU_KEY, false},
    {B_KEY_CAPS_LOCK, B_CAPS_LOCK, true},
    {B_KEY_NUM_LOCK, B_NUM_LOCK, true},
    {B_KEY_SCROLL_LOCK, B_SCROLL_LOCK, true},
};

// Null means the key is no modifier, and key_input() then leaves the modifier state as it was.
const ModifierKey* modifier_key(int32 key) {
  for (const ModifierKey& m : kModifierKeys)
    if (m.key == key) return &m;
  return nullptr;
}

// The general bits that stay down while either side's key is.
uint32 with_general_bits(uint32 modifiers) {
  // General bits in the argument are dropped and rebuilt from the side bits. With both Shift keys
  // down, releasing the left one leaves B_RIGHT_SHIFT_KEY, so B_SHIFT_KEY stays set; clearing the
  // general bit directly would lose it.
  uint32 locks = modifiers & (B_CAPS_LOCK | B_NUM_LOCK | B_SCROLL_LOCK);
  uint32 sides = modifiers & 0xff00u;
  uint32 general = 0;
  if (sides & (B_LEFT_SHIFT_KEY | B_RIGHT_SHIFT_KEY)) general |= B_SHIFT_KEY;
  if (sides & (B_LEFT_COMMAND_KEY | B_RIGHT_COMMAND_KEY)) general |= B_COMMAND_KEY;
  if (sides & (B_LEFT_CONTROL_KEY | B_RIGHT_CONTROL_KEY)) general |= B_CONTROL_KEY;
  if (sides & (B_LEFT_OPTION_KEY | B_RIGHT_OPTION_KEY)) general |= B_OPTION_KEY;
  // The menu key has no left and right pair to derive it from, so its bit is copied through.
  return sides | locks | general | (modifiers & B_MENU_KEY);
}

// What a key types on a US layout with these modifiers: a character, a control byte, or
// nothing ("").
const char* us_bytes(int32 key, uint32 modifiers, char out[2]) {
  // Shift, Caps Lock and Num Lock are the modifiers that count here; Control+C still gives "c".
  // The result points into `out` unless it is the empty literal, so the caller must keep `out`
  // alive while it uses the bytes.
  bool shift = modifiers & B_SHIFT_KEY;
  auto one = [&](int c) {
    out[0] = char(c);
    out[1] = '\0';
    return out;
  };
  // Letters, row by row, as the codes run.
  static constexpr struct {
    // Each row needs its key codes to be consecutive and in the order of the string: B_KEY_Q + 2
    // picks 'e'.
    int32 first;
    const char* keys;
  } kLetterRows[] = {{B_KEY_Q, "qwertyuiop"}, {B_KEY_A, "asdfghjkl"}, {B_KEY_Z, "zxcvbnm"}};
  for (const auto& row : kLetterRows) {
    int32 count = int32(std::strlen(row.keys));
    if (key >= row.first && key < row.first + count) {
      // Shift and Caps Lock cancel each other: either one alone gives a capital, both together a
      // small letter.
      bool upper = shift != bool(modifiers & B_CAPS_LOCK);
      char c = row.keys[key - row.first];
      return one(upper ? c - 'a' + 'A' : c);
    }
  }
  // The keys with a character and a shifted one.
  static constexpr struct {
    int32 key;
    char plain;
    char shifted;
  } kPairs[] = {
      {B_KEY_GRAVE, '`', '~'},       {B_KEY_1, '1', '!'},        {B_KEY_2, '2', '@'},
      {B_KEY_3, '3', '#'},           {B_KEY_4, '4', '$'},        {B_KEY_5, '5', '%'},
      {B_KEY_6, '6', '^'},           {B_KEY_7, '7', '&'},        {B_KEY_8, '8', '*'},
      {B_KEY_9, '9', '('},           {B_KEY_0, '0', ')'},        {B_KEY_MINUS, '-', '_'},
      {B_KEY_EQUALS, '=', '+'},      {B_KEY_LEFT_BRACKET, '[', '{'},
      {B_KEY_RIGHT_BRACKET, ']', '}'}, {B_KEY_BACKSLASH, '\\', '|'},
      {B_KEY_SEMICOLON, ';', ':'},   {B_KEY_APOSTROPHE, '\'', '"'},
      {B_KEY_COMMA, ',', '<'},       {B_KEY_PERIOD, '.', '>'},   {B_KEY_SLASH, '/', '?'},
      {B_KEY_NON_US_BACKSLASH, '<', '>'}, {B_KEY_SPACE, ' ', ' '},
  };
  // Caps Lock has no say here: with it on and Shift up, B_KEY_1 still types '1'.
  for (const auto& pair : kPairs)
    if (pair.key == key) return one(shift ? pair.shifted : pair.plain);
  // The keypad: digits with Num Lock, the navigation keys without.
  static constexpr struct {
    int32 key;
    char digit;
    uint8 navigation;
  } kPad[] = {
      {B_KEY_PAD_0, '0', B_INSERT},   {B_KEY_PAD_1, '1', B_END},      {B_KEY_PAD_2, '2', B_DOWN_ARROW},
      {B_KEY_PAD_3, '3', B_PAGE_DOWN}, {B_KEY_PAD_4, '4', B_LEFT_ARROW}, {B_KEY_PAD_5, '5', 0},
      {B_KEY_PAD_6, '6', B_RIGHT_ARROW}, {B_KEY_PAD_7, '7', B_HOME},  {B_KEY_PAD_8, '8', B_UP_ARROW},
      {B_KEY_PAD_9, '9', B_PAGE_UP},  {B_KEY_PAD_PERIOD, '.', B_DELETE},
  };
  for (const auto& pad : kPad) {
    // Num Lock alone decides and Shift is not looked at. Keypad 7 gives '7' with the lock and
    // B_HOME without it; keypad 5 has no navigation byte and then types nothing.
    if (pad.key != key) continue;
    if (modifiers & B_NUM_LOCK) return one(pad.digit);
    return pad.navigation ? one(pad.navigation) : "";
  }
  switch (key) {
    case B_KEY_PAD_DIVIDE: return one('/');
    case B_KEY_PAD_MULTIPLY: return one('*');
    case B_KEY_PAD_MINUS: return one('-');
    case B_KEY_PAD_PLUS: return one('+');
    case B_KEY_PAD_EQUALS: return one('=');
    case B_KEY_PAD_ENTER:
    case B_KEY_RETURN: return one(B_RETURN);
    case B_KEY_ESCAPE: return one(B_ESCAPE);
    case B_KEY_TAB: return one(B_TAB);
    case B_KEY_BACKSPACE: return one(B_BACKSPACE);
    case B_KEY_INSERT: return one(B_INSERT);
    case B_KEY_DELETE: return one(B_DELETE);
    case B_KEY_HOME: return one(B_HOME);
    case B_KEY_END: return one(B_END);
    case B_KEY_PAGE_UP: return one(B_PAGE_UP);
    case B_KEY_PAGE_DOWN: return one(B_PAGE_DOWN);
    case B_KEY_LEFT_ARROW: return one(B_LEFT_ARROW);
    case B_KEY_RIGHT_ARROW: return one(B_RIGHT_ARROW);
    case B_KEY_UP_ARROW: return one(B_UP_ARROW);
    case B_KEY_DOWN_ARROW: return one(B_DOWN_ARROW);
    default: break;
  }
  // These keys share one byte, so a receiver has to look at the message's key field to tell them
  // apart.
  if ((key >= B_KEY_F1 && key <= B_KEY_PAUSE) || (key >= B_KEY_F13 && key <= B_KEY_F15))
    return one(B_FUNCTION_KEY);
  return "";
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
int32 utf8_length(uint8 lead) {
  // 0xc0 and 0xc1 could only begin overlong forms and 0xf5 upwards lies beyond Unicode, so they
  // count as stray, as do the continuation bytes 0x80 to 0xbf. Thus 0xc3 gives 2, 0xe2 gives 3,
  // 0xf0 gives 4 and 0xf5 gives 1.
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
  if (lead >= 0xc2) return 2;
  return 1;
}

// Whether `text` holds one whole, valid UTF-8 character (no control byte but those a key
// types is refused: text comes from a keyboard).
bool one_character(const std::string& text) {
  // The length announced by the first byte must be the whole string: "ab" fails since 'a'
  // announces 1 and the size is 2. The bytes 0xc3 0xa9 pass, as 0xc3 announces 2 and 0xa9 has the
  // continuation pattern.
  if (text.empty() || text.size() > 4) return false;
  int32 length = utf8_length(uint8(text[0]));
  if (size_t(length) != text.size()) return false;
  // utf8_length() also answers 1 for stray bytes, so this test is what separates ASCII from them.
  if (length == 1) return uint8(text[0]) < 0x80;
  for (size_t i = 1; i < text.size(); ++i)
    if ((uint8(text[i]) & 0xc0) != 0x80) return false;
  return true;
}

}  // namespace

// ---- Entry points. ----

status_t Server::user_input(const InputEvent& event) {
  status_t result = B_OK;
  run([&] {
    switch (event.kind) {
      case InputEvent::kKey: key_input(event); break;
      case InputEvent::kText: text_input(event); break;
      case InputEvent::kPointer: pointer_input(event); break;
      case InputEvent::kMotion: relative_pointer_input(event.x, event.y, event.when); break;
      case InputEvent::kButton:
        if (event.button != B_PRIMARY_MOUSE_BUTTON && event.button != B_SECONDARY_MOUSE_BUTTON &&
            event.button != B_TERTIARY_MOUSE_BUTTON) {
          result = B_BAD_VALUE;
          return;
        }
        button_input(event);
        break;
      case InputEvent::kWheel: wheel_input(event); break;
    }
  });
  return result;
}

// For callers with no use for the status: an event with a bad button is dropped without a word.
void Server::input(const InputEvent& event) { user_input(event); }

// An atomic read without fMutex. Relaxed order gives the latest bits but promises nothing about
// other input state read beside them.
uint32 Server::input_modifiers() { return fModifiers.load(std::memory_order_relaxed); }

status_t Server::host_focus_lost() {
  run([&] {
    release_held_input();
    user_deactivate_all();
  });
  return B_OK;
}

void Server::release_held_input() {
  // The host reports no release of what is down now.
  for (int32& repeat : fInput.repeats) repeat = -1;
  fInput.buttons = 0;
  fModifiers.store(fModifiers.load(std::memory_order_relaxed) &
                       (B_CAPS_LOCK | B_NUM_LOCK | B_SCROLL_LOCK),
                   std::memory_order_relaxed);
  for (WindowRecord* holder : fInput.key_holders) {
    if (holder) take_input_from(holder, kInputLostKeys);
  }
  WindowRecord* controller_holder = nullptr;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    controller_holder = fControllerHolder;
  }
  if (controller_holder) take_input_from(controller_holder, kInputLostKeys);
  if (fInput.capture) take_input_from(fInput.capture, kInputLostButtons);
  fInput.drag = nullptr;
  fInput.close_pressed = nullptr;
}

// ---- Where input goes. ----

HitResult Server::hit_test(int32 x, int32 y) {
  std::lock_guard<std::mutex> lock(fMutex);
  HitResult hit;
  if (fInput.locked) {
    // The lock holds the pointer in its window's content.
    hit.record = fInput.locked;
    hit.part = HitPart::kContent;
    return hit;
  }
  if (fExclusive) {
    // The exclusive screen is all there is.
    hit.record = fExclusive;
    hit.part = HitPart::kContent;
    return hit;
  }
  if (fHostWindows) {
    // Each window is a window of the host: the host says which one the pointer is over.
    hit.record = fInput.over;
    hit.part = fInput.over ? HitPart::kContent : HitPart::kDesktop;
    return hit;
  }
  for (WindowRecord* record : fWindows) {
    if (record->visible.Contains(x, y)) {
      hit.part = HitPart::kContent;
    } else if (record->decor_visible.Contains(x, y)) {
      clipping_rect box = record->close_box_rect();
      clipping_rect tab = record->tab_rect();
      auto inside = [&](const clipping_rect& r) {
        return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
      };
      hit.part = inside(box) ? HitPart::kCloseBox : inside(tab) ? HitPart::kTab : HitPart::kBorder;
    } else {
      continue;
    }
    hit.record = record;
    return hit;
  }
  return hit;
}

WindowRecord* Server::content_at(int32 x, int32 y) {
  // Over a tab, border or close box the answer is null, so moving there counts as leaving the
  // window.
  HitResult hit = hit_test(x, y);
  return hit.part == HitPart::kContent ? hit.record : nullptr;
}

WindowRecord* Server::key_target_locked() const { return fExclusive ? fExclusive : fActive; }

WindowRecord* Server::key_target() {
  std::lock_guard<std::mutex> lock(fMutex);
  return key_target_locked();
}

BPoint Server::content_point(WindowRecord* record) const {
  return BPoint(
      float(int64(fInput.x) - record->committed_frame.left - record->mouse_origin_x),
      float(int64(fInput.y) - record->committed_frame.top - record->mouse_origin_y));
}

void Server::set_mouse_origin(WindowRecord* record, int32 x, int32 y) {
  run([&] {
    std::lock_guard<std::mutex> lock(fMutex);
    record->mouse_origin_x = x;
    record->mouse_origin_y = y;
  });
}

bool Server::takes_input_locked(const WindowRecord* record) const {
  return !record->detached && record->shown && !record->minimized &&
         record->on_workspace(fWorkspace) && (!fExclusive || record == fExclusive);
}

void Server::deliver(WindowRecord* record, uint32 what, InputFields fields, bool merge) {
  if (!record) return;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (!takes_input_locked(record)) return;
    fields.where = content_point(record);
  }
  fields.modifiers = fModifiers.load(std::memory_order_relaxed);
  record->post_input(what, fields, merge);
}

void Server::forget_input(WindowRecord* record) {
  for (WindowRecord** held : {&fInput.pointer_in, &fInput.over, &fInput.capture, &fInput.drag,
                              &fInput.close_pressed, &fInput.click_window}) {
    if (*held == record) *held = nullptr;
  }
  for (WindowRecord*& holder : fInput.key_holders) {
    if (holder == record) holder = nullptr;
  }
  if (fInput.locked == record) end_pointer_lock();
  std::lock_guard<std::mutex> lock(fMutex);
  if (fControllerHolder == record) fControllerHolder = nullptr;
}

void Server::take_input_from(WindowRecord* record, uint32 lost) {
  if (lost & kInputLostKeys) {
    for (WindowRecord*& holder : fInput.key_holders) {
      if (holder == record) holder = nullptr;
    }
  }
  if ((lost & kInputLostButtons) && fInput.capture == record) fInput.capture = nullptr;
  if (lost & kInputLostPointer) {
    if (fInput.pointer_in == record) fInput.pointer_in = nullptr;
    if (fInput.drag == record) fInput.drag = nullptr;
    if (fInput.close_pressed == record) fInput.close_pressed = nullptr;
  }
  std::lock_guard<std::mutex> lock(fMutex);
  if ((lost & kInputLostKeys) && fControllerHolder == record) fControllerHolder = nullptr;
  if (record->detached) return;
  InputFields fields;
  fields.when = system_time();
  fields.lost = lost;
  record->post_input(kInputLostMessage, fields, false);
}

void Server::reconcile_input() {
  std::vector<std::pair<WindowRecord*, uint32>> losses;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    auto lose = [&](WindowRecord* record, uint32 lost) {
      for (auto& [known, bits] : losses) {
        if (known == record) {
          bits |= lost;
          return;
        }
      }
      losses.emplace_back(record, lost);
    };
    WindowRecord* keys_to = key_target_locked();
    for (WindowRecord* holder : fInput.key_holders) {
      if (holder && holder != keys_to) lose(holder, kInputLostKeys);
    }
    // The game controllers go where the keys go.
    if (fControllerHolder && fControllerHolder != keys_to) lose(fControllerHolder, kInputLostKeys);
    for (WindowRecord* held : {fInput.capture, fInput.pointer_in, fInput.drag,
                               fInput.close_pressed}) {
      if (held && !takes_input_locked(held)) lose(held, kInputLostButtons | kInputLostPointer);
    }
  }
  for (auto& [record, lost] : losses) take_input_from(record, lost);
  reconcile_pointer_lock();
}

// ---- Keys. ----

void Server::key_input(const InputEvent& event) {
  int32 key = event.key >= 0 && event.key <= B_KEY_LAST ? event.key : B_KEY_UNKNOWN;
  int32 repeat = 0;
  // A known key's repeats and release go where its press went, if it still holds it.
  WindowRecord* target = key_target();
  if (key != B_KEY_UNKNOWN) {
    int32& held = fInput.repeats[key];
    WindowRecord*& holder = fInput.key_holders[key];
    if (event.down) {
      repeat = held = held + 1;   // -1 (up) gives 0: a press
      if (repeat == 0) holder = target;
      target = holder;
    } else if (held < 0) {
      return;   // a release of a key that is not down
    } else {
      held = -1;
      target = holder;
      holder = nullptr;
    }
  }
  uint32 old_modifiers = fModifiers.load(std::memory_order_relaxed);
  uint32 modifiers = old_modifiers;
  if (const ModifierKey* m = modifier_key(key)) {
    // The side's bit is kept; the general one follows from both sides'.
    uint32 own = m->bits & ~uint32(B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY);
    if (m->lock) {
      if (event.down && repeat == 0) modifiers ^= own;
    } else if (event.down) {
      modifiers |= own;
    } else {
      modifiers &= ~own;
    }
    modifiers = with_general_bits(modifiers);
  }
  fModifiers.store(modifiers, std::memory_order_relaxed);

  char table[2];
  InputFields fields;
  fields.when = event.when;
  fields.key = key;
  fields.repeat = event.down ? repeat : 0;
  if (key == B_KEY_UNKNOWN) {
    fields.bytes = "";
  } else if (one_character(event.text)) {
    fields.bytes = event.text.c_str();
  } else {
    fields.bytes = us_bytes(key, modifiers, table);
  }
  deliver(target, event.down ? B_KEY_DOWN : B_KEY_UP, fields);
  if (modifiers != old_modifiers) {
    InputFields changed;
    changed.when = event.when;
    changed.old_modifiers = old_modifiers;
    deliver(key_target(), B_MODIFIERS_CHANGED, changed);
  }
}

// Each character becomes a key down of no key of its own.
void Server::text_input(const InputEvent& event) {
  WindowRecord* target = key_target();
  const std::string& text = event.text;
  for (size_t at = 0; at < text.size();) {
    // The minimum stops at the end of a cut-off sequence: a last byte 0xc3 announces 2 but yields
    // one byte, which one_character() refuses. The length is at least 1, so the loop advances
    // whatever the bytes are.
    size_t length = std::min(size_t(utf8_length(uint8(text[at]))), text.size() - at);
    std::string character = text.substr(at, length);
    at += length;
    if (!one_character(character)) continue;   // not UTF-8: dropped, never passed on
    InputFields fields;
    fields.when = event.when;
    fields.key = B_KEY_UNKNOWN;
    fields.bytes = character.c_str();
    deliver(target, B_KEY_DOWN, fields);
  }
}

// ---- The mouse. ----

void Server::pointer_enters(WindowRecord* now_in, bigtime_t when) {
  if (fInput.pointer_in == now_in) return;
  // A window that stopped taking input has been told already (reconcile_input).
  InputFields fields;
  fields.when = when;
  fields.buttons = fInput.buttons;
  deliver(fInput.pointer_in, kPointerLeftMessage, fields);
  fInput.pointer_in = now_in;
}

void Server::pointer_input(const InputEvent& event) {
  int32 x = event.x;
  int32 y = event.y;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fHostWindows && !fExclusive) {
      // A content pixel of the host window it is over, or over none: then it stays
      // where it was last seen.
      fInput.over = event.window ? find_record(event.window) : nullptr;
      if (WindowRecord* over = fInput.over) {
        const clipping_rect& f = over->committed_frame;
        x = int32(f.left + int64(std::clamp(x, int32(0), f.right - f.left)));
        y = int32(f.top + int64(std::clamp(y, int32(0), f.bottom - f.top)));
      } else {
        x = fInput.x;
        y = fInput.y;
      }
    } else {
      // The pointer stays on the displayed screen.
      x = std::clamp(x, int32(0), fMode.width - 1);
      y = std::clamp(y, int32(0), fMode.height - 1);
    }
  }
  move_pointer_to(x, y, event.when, false);
}

void Server::move_pointer_to(int32 x, int32 y, bigtime_t when, bool warp) {
  if (fInput.locked && !warp) {
    // The pointer stays where the lock holds it; the move is motion alone.
    relative_pointer_input(x - fInput.x, y - fInput.y, when);
    return;
  }
  // A warp moves the pointer without motion of the mouse.
  const int32 dx = warp ? 0 : x - fInput.x;
  const int32 dy = warp ? 0 : y - fInput.y;
  fInput.x = x;
  fInput.y = y;
  if (WindowRecord* drag = fInput.drag) {
    if (!(drag->flags & B_NOT_MOVABLE)) move_to(drag, x - fInput.drag_dx, y - fInput.drag_dy);
    return;
  }
  WindowRecord* target = fInput.capture;
  if (!target) {
    target = content_at(x, y);
    pointer_enters(target, when);
  }
  InputFields fields;
  fields.when = when;
  fields.buttons = fInput.buttons;
  fields.delta_x = float(dx);
  fields.delta_y = float(dy);
  deliver(target, B_MOUSE_MOVED, fields, true);
  tell_scanout_pointer();   // the cursor over what the pointer is over now
}

void Server::button_input(const InputEvent& event) {
  const uint32 button = event.button;
  const int32 x = fInput.x;
  const int32 y = fInput.y;
  if (event.down) {
    if (fInput.buttons & button) return;   // already down
    // The first button of a chord picks the window and what the press does. Later ones go to the
    // captured window, if there is one.
    bool first = fInput.buttons == 0;
    fInput.buttons |= button;
    if (first) {
      HitResult hit = hit_test(x, y);
      if (!hit.record) {
        user_deactivate_all();
        return;
      }
      activate(hit.record, true);   // raises it too
      switch (hit.part) {
        case HitPart::kTab: {
          std::lock_guard<std::mutex> lock(fMutex);
          fInput.drag = hit.record;
          // Measured from the content frame, while the tab lies above it, so drag_dy is negative:
          // a press at y 90 with the frame top at 100 gives -10.
          fInput.drag_dx = x - hit.record->frame.left;
          fInput.drag_dy = y - hit.record->frame.top;
          return;
        }
        // Only noted here; the window is closed on release, and only if the pointer is still on
        // the same box.
        case HitPart::kCloseBox: fInput.close_pressed = hit.record; return;
        case HitPart::kContent:
          fInput.capture = hit.record;
          // The window may have come under a resting pointer, with no motion to say so.
          pointer_enters(hit.record, event.when);
          break;
        default: return;
      }
    }
    if (!fInput.capture) return;
    // Presses of one button close in time and place make a click sequence.
    bool again = fInput.click_window == fInput.capture && fInput.click_button == button &&
                 event.when - fInput.click_when <= B_DOUBLE_CLICK_TIME &&
                 std::abs(x - fInput.click_x) <= kClickSlop &&
                 std::abs(y - fInput.click_y) <= kClickSlop;
    fInput.clicks = again ? fInput.clicks + 1 : 1;
    fInput.click_window = fInput.capture;
    fInput.click_button = button;
    fInput.click_when = event.when;
    fInput.click_x = x;
    fInput.click_y = y;
    InputFields fields;
    fields.when = event.when;
    fields.buttons = fInput.buttons;
    fields.clicks = fInput.clicks;
    deliver(fInput.capture, B_MOUSE_DOWN, fields);
    return;
  }

  if (!(fInput.buttons & button)) return;   // not down
  fInput.buttons &= ~button;
  // Capture and drag last until the final button is up, so releasing one of two buttons just tells
  // the captured window.
  if (fInput.buttons != 0) {
    if (fInput.capture) {
      InputFields fields;
      fields.when = event.when;
      fields.buttons = fInput.buttons;
      deliver(fInput.capture, B_MOUSE_UP, fields);
    }
    return;
  }
  fInput.drag = nullptr;
  if (WindowRecord* pressed = fInput.close_pressed) {
    fInput.close_pressed = nullptr;
    HitResult hit = hit_test(x, y);
    // Tested anew at the release point, so sliding off the box before letting go cancels the
    // close.
    if (hit.record == pressed && hit.part == HitPart::kCloseBox) user_close(pressed->window);
  }
  if (WindowRecord* captured = fInput.capture) {
    fInput.capture = nullptr;
    InputFields fields;
    fields.when = event.when;
    deliver(captured, B_MOUSE_UP, fields);
  }
  // The pointer may be over another window now.
  WindowRecord* under = content_at(x, y);
  // The capture froze pointer_in, so the window now under the pointer may differ. It hears of the
  // pointer at once rather than at the next motion; over the desktop `under` is null and deliver()
  // does nothing.
  if (under != fInput.pointer_in) {
    pointer_enters(under, event.when);
    InputFields fields;
    fields.when = event.when;
    deliver(under, B_MOUSE_MOVED, fields, true);
  }
}

void Server::wheel_input(const InputEvent& event) {
  WindowRecord* target = fInput.capture ? fInput.capture : content_at(fInput.x, fInput.y);
  InputFields fields;
  fields.when = event.when;
  fields.buttons = fInput.buttons;
  fields.delta_x = event.delta_x;
  fields.delta_y = event.delta_y;
  deliver(target, B_MOUSE_WHEEL_CHANGED, fields, true);
}

}  // namespace fk::server
