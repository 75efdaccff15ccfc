// What input tests look at: every input hook a window or view receives, recorded with
// the fields of the message it came in (CurrentMessage()).
//
//   InputLog log;
//   auto* w = new InputProbe<BWindow>(log, "w", BRect(...), "title", B_TITLED_WINDOW, 0);
//   w->AddChild(new ProbeView(log, "v", BRect(...)));
//   display_control::press_key(B_KEY_A);
//   ASSERT_TRUE(log.WaitCount(1));
//   InputRecord r = log.at(0);   // r.who == "w", r.hook == kKeyDown, r.bytes == "a"
#pragma once

#include <gtest/gtest.h>

#include <InputDefs.h>
#include <View.h>
#include <Window.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "test_support.h"

namespace input_test {

enum Hook {
  kKeyDown, kKeyUp, kModifiersChanged, kMouseDown, kMouseUp, kMouseMoved, kWheel, kActivated
};

inline const char* hook_name(Hook hook) {
  static const char* const names[] = {"KeyDown", "KeyUp", "ModifiersChanged", "MouseDown",
                                      "MouseUp", "MouseMoved", "MouseWheelChanged",
                                      "WindowActivated"};
  return names[hook];
}

// One hook call: who got it, the hook's parameters and the message's fields.
struct InputRecord {
  std::string who;
  Hook hook = kKeyDown;
  uint32 what = 0;           // the current message's code
  std::string bytes;         // KeyDown/KeyUp parameter
  BPoint where;              // mouse hooks' parameter (receiver's coordinates)
  uint32 transit = 0;        // MouseMoved parameter
  float delta_x = 0;         // MouseWheelChanged parameters
  float delta_y = 0;
  uint32 modifiers_arg = 0;  // ModifiersChanged parameter
  bool active = false;       // WindowActivated parameter
  // Fields; -1 when absent.
  int64 when = -1;
  int32 key = -1;
  int32 modifiers = -1;
  int32 old_modifiers = -1;
  int32 repeat = -1;
  int32 buttons = -1;
  int32 clicks = -1;
  std::string field_bytes;
  BPoint field_where{-1e9f, -1e9f};
  bool synthetic = false;    // B_SYNTHETIC_INPUT_FIELD: a release the platform made
  float field_delta_x = NAN; // a move's motion ("delta_x", "delta_y")
  float field_delta_y = NAN;
};

inline std::ostream& operator<<(std::ostream& os, const InputRecord& r) {
  return os << r.who << "." << hook_name(r.hook) << "(where " << r.where.x << "," << r.where.y
            << " transit " << r.transit << " bytes \"" << r.bytes << "\" key " << r.key
            << " modifiers 0x" << std::hex << r.modifiers << std::dec << " buttons "
            << r.buttons << " clicks " << r.clicks << (r.synthetic ? " synthetic" : "") << ")";
}

class InputLog {
public:
  void Add(InputRecord record) {
    std::lock_guard<std::mutex> lock(fMutex);
    fRecords.push_back(std::move(record));
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRecords.size();
  }
  bool WaitCount(size_t n, double seconds = test_support::kDefaultWaitSeconds) const {
    return test_support::wait_until([&] { return Count() >= n; }, seconds);
  }
  InputRecord at(size_t i) const {
    std::lock_guard<std::mutex> lock(fMutex);
    return i < fRecords.size() ? fRecords[i] : InputRecord{};
  }
  std::vector<InputRecord> All() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRecords;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    fRecords.clear();
  }
  // What happened, one record a line, for failure messages.
  std::string Text() const {
    std::string text;
    for (const InputRecord& r : All()) {
      std::ostringstream line;
      line << r << "\n";
      text += line.str();
    }
    return text;
  }

private:
  mutable std::mutex fMutex;
  std::vector<InputRecord> fRecords;
};

inline InputRecord record_of(const char* who, Hook hook, const BMessage* m) {
  InputRecord r;
  r.who = who ? who : "";
  r.hook = hook;
  if (!m) return r;
  r.what = m->what;
  m->FindInt64("when", &r.when);
  m->FindInt32("key", &r.key);
  m->FindInt32("modifiers", &r.modifiers);
  m->FindInt32("old_modifiers", &r.old_modifiers);
  m->FindInt32("repeat", &r.repeat);
  m->FindInt32("buttons", &r.buttons);
  m->FindInt32("clicks", &r.clicks);
  const char* bytes = nullptr;
  if (m->FindString("bytes", &bytes) == B_OK) r.field_bytes = bytes;
  m->FindPoint("where", &r.field_where);
  m->FindBool(B_SYNTHETIC_INPUT_FIELD, &r.synthetic);
  m->FindFloat("delta_x", &r.field_delta_x);
  m->FindFloat("delta_y", &r.field_delta_y);
  return r;
}

// The hooks of a window or view class, recorded in `log` under `name`, then passed to
// the base class so that its own behaviour (a view passing on to its parent) remains.
template <class Base>
class InputProbe : public Base {
public:
  template <typename... Args>
  InputProbe(InputLog& log, const char* name, Args&&... args)
      : Base(std::forward<Args>(args)...), fLog(log), fName(name) {}

  void KeyDown(const char* bytes, int32 numBytes) override {
    InputRecord r = Record(kKeyDown);
    r.bytes.assign(bytes, size_t(numBytes));
    fLog.Add(r);
    Base::KeyDown(bytes, numBytes);
  }
  void KeyUp(const char* bytes, int32 numBytes) override {
    InputRecord r = Record(kKeyUp);
    r.bytes.assign(bytes, size_t(numBytes));
    fLog.Add(r);
    Base::KeyUp(bytes, numBytes);
  }
  void ModifiersChanged(uint32 modifiers) override {
    InputRecord r = Record(kModifiersChanged);
    r.modifiers_arg = modifiers;
    fLog.Add(r);
    Base::ModifiersChanged(modifiers);
  }
  void MouseDown(BPoint where) override {
    InputRecord r = Record(kMouseDown);
    r.where = where;
    fLog.Add(r);
    if (on_mouse_down) on_mouse_down();
    Base::MouseDown(where);
  }
  void MouseUp(BPoint where) override {
    InputRecord r = Record(kMouseUp);
    r.where = where;
    fLog.Add(r);
    Base::MouseUp(where);
  }
  void MouseMoved(BPoint where, uint32 transit) override {
    InputRecord r = Record(kMouseMoved);
    r.where = where;
    r.transit = transit;
    fLog.Add(r);
    Base::MouseMoved(where, transit);
  }
  void MouseWheelChanged(float dx, float dy) override {
    InputRecord r = Record(kWheel);
    r.delta_x = dx;
    r.delta_y = dy;
    fLog.Add(r);
    Base::MouseWheelChanged(dx, dy);
  }

  void WindowActivated(bool active) override {
    InputRecord r;
    r.who = fName;
    r.hook = kActivated;
    r.active = active;
    fLog.Add(r);
    Base::WindowActivated(active);
  }

  // Runs inside MouseDown, on the window's thread (a test may block it there).
  std::function<void()> on_mouse_down;

private:
  InputRecord Record(Hook hook) {
    const BMessage* message = nullptr;
    if constexpr (std::is_base_of_v<BWindow, Base>) {
      message = this->CurrentMessage();
    } else {
      message = this->Window() ? this->Window()->CurrentMessage() : nullptr;
    }
    return record_of(fName.c_str(), hook, message);
  }

  InputLog& fLog;
  std::string fName;
};

// A plain view that draws nothing, recorded.
class ProbeView : public InputProbe<BView> {
public:
  ProbeView(InputLog& log, const char* name, BRect frame)
      : InputProbe<BView>(log, name, frame, name, B_FOLLOW_NONE, 0) {}
};

// The records of one receiver, or of one hook.
inline std::vector<InputRecord> of(const std::vector<InputRecord>& all, const std::string& who) {
  std::vector<InputRecord> picked;
  for (const InputRecord& r : all)
    if (r.who == who) picked.push_back(r);
  return picked;
}
inline std::vector<InputRecord> of(const std::vector<InputRecord>& all, Hook hook) {
  std::vector<InputRecord> picked;
  for (const InputRecord& r : all)
    if (r.hook == hook) picked.push_back(r);
  return picked;
}

}  // namespace input_test
