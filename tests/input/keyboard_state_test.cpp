// The keyboard's state a client reads from any thread: the keys and modifiers as the
// window's own messages told them, from the moment each hook is called, the platform's
// releases included, and nothing its thread has not handled yet.
#include <gtest/gtest.h>

#include <DisplayControl.h>
#include <InputDefs.h>
#include <OS.h>
#include <Window.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "framework_fixture.h"
#include "input_probe.h"
#include "test_support.h"

namespace {

using framework_fixture::quit_window;
using framework_fixture::RunningApplication;
using framework_fixture::WindowDrain;
using framework_fixture::with_window_locked;
using namespace input_test;
using test_support::wait_until;

constexpr uint32 kLeftShift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;

// A window whose key hooks note what its keyboard state said while they ran.
class KeyStateWindow : public InputProbe<BWindow> {
public:
  KeyStateWindow(InputLog& log, const char* name, BRect frame)
      : InputProbe<BWindow>(log, name, frame, name, B_TITLED_WINDOW, B_NOT_RESIZABLE) {}
  void KeyDown(const char* bytes, int32 length) override {
    Note();
    InputProbe<BWindow>::KeyDown(bytes, length);
  }
  void KeyUp(const char* bytes, int32 length) override {
    Note();
    InputProbe<BWindow>::KeyUp(bytes, length);
  }
  struct Seen {
    int32 key;
    bool down;             // the hook's key, as the state said in the hook
    uint32 modifiers;
  };
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fSeen;
  }

private:
  void Note() {
    int32 key = -1;
    CurrentMessage()->FindInt32("key", &key);
    keyboard_state state;
    GetKeyboardState(&state);
    std::lock_guard<std::mutex> lock(fMutex);
    fSeen.push_back({key, state.IsKeyDown(key), state.modifiers});
  }
  std::mutex fMutex;
  std::vector<Seen> fSeen;
};

void drain(BWindow* window) {
  WindowDrain marker(window);
  ASSERT_TRUE(marker.Drain());
}

TEST(KeyboardState, FollowsTheMessagesTheWindowHandledNotTheServer) {
  RunningApplication app;
  InputLog log;
  auto* w = new KeyStateWindow(log, "w", BRect(100, 100, 399, 299));
  w->Show();
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == w; }));
  keyboard_state state;
  w->GetKeyboardState(&state);
  EXPECT_EQ(state.modifiers, 0u);
  for (uint8 byte : state.keys) EXPECT_EQ(byte, 0);

  // While the window's thread is held, the server knows of the keys and the window not.
  with_window_locked(w, [&] {
    ASSERT_EQ(display_control::press_key(B_KEY_LEFT_SHIFT), B_OK);
    ASSERT_EQ(display_control::press_key(B_KEY_W), B_OK);
    ASSERT_EQ(display_control::press_key(B_KEY_SPACE), B_OK);
    EXPECT_EQ(display_control::modifiers() & kLeftShift, kLeftShift);
    EXPECT_FALSE(w->IsKeyDown(B_KEY_W));
    EXPECT_EQ(w->Modifiers(), 0u);
  });
  drain(w);
  EXPECT_TRUE(w->IsKeyDown(B_KEY_W));
  EXPECT_TRUE(w->IsKeyDown(B_KEY_SPACE));
  EXPECT_TRUE(w->IsKeyDown(B_KEY_LEFT_SHIFT));
  EXPECT_FALSE(w->IsKeyDown(B_KEY_A));
  EXPECT_FALSE(w->IsKeyDown(-1));
  EXPECT_FALSE(w->IsKeyDown(1000));
  EXPECT_EQ(w->Modifiers(), kLeftShift);

  ASSERT_EQ(display_control::release_key(B_KEY_SPACE), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_CAPS_LOCK), B_OK);
  ASSERT_EQ(display_control::release_key(B_KEY_CAPS_LOCK), B_OK);
  drain(w);
  EXPECT_FALSE(w->IsKeyDown(B_KEY_SPACE));
  EXPECT_FALSE(w->IsKeyDown(B_KEY_CAPS_LOCK));
  EXPECT_EQ(w->Modifiers(), kLeftShift | B_CAPS_LOCK);

  // Each hook found its own key as the message said, with the modifiers it carried.
  std::vector<KeyStateWindow::Seen> seen = w->seen();
  ASSERT_EQ(seen.size(), 6u) << log.Text();
  const KeyStateWindow::Seen expected[] = {
      {B_KEY_LEFT_SHIFT, true, kLeftShift}, {B_KEY_W, true, kLeftShift},
      {B_KEY_SPACE, true, kLeftShift},      {B_KEY_SPACE, false, kLeftShift},
      {B_KEY_CAPS_LOCK, true, kLeftShift | B_CAPS_LOCK},
      {B_KEY_CAPS_LOCK, false, kLeftShift | B_CAPS_LOCK},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].key, expected[i].key);
    EXPECT_EQ(seen[i].down, expected[i].down);
    EXPECT_EQ(seen[i].modifiers, expected[i].modifiers);
  }

  // The window stops receiving the keyboard: its releases count, the locks stay.
  ASSERT_EQ(display_control::deactivate_all(), B_OK);
  drain(w);
  w->GetKeyboardState(&state);
  for (uint8 byte : state.keys) EXPECT_EQ(byte, 0);
  EXPECT_EQ(state.modifiers, uint32(B_CAPS_LOCK));
  EXPECT_TRUE(display_control::modifiers() & B_SHIFT_KEY);   // the user still holds it
  quit_window(w);
}

// Each window has its own state: keys another window got the press of are not this
// one's, and the state of a window the keys left stays as its releases made it.
TEST(KeyboardState, IsEachWindowsOwn) {
  RunningApplication app;
  InputLog log;
  auto* first = new KeyStateWindow(log, "first", BRect(100, 100, 299, 299));
  auto* second = new KeyStateWindow(log, "second", BRect(400, 100, 599, 299));
  first->Show();
  second->Show();
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == second; }));
  ASSERT_EQ(display_control::press_key(B_KEY_D), B_OK);
  ASSERT_EQ(display_control::activate(first), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_A), B_OK);
  drain(first);
  drain(second);
  EXPECT_TRUE(first->IsKeyDown(B_KEY_A));
  EXPECT_FALSE(first->IsKeyDown(B_KEY_D));
  EXPECT_FALSE(second->IsKeyDown(B_KEY_D));   // released when the keys left it
  EXPECT_FALSE(second->IsKeyDown(B_KEY_A));

  // The mouse's messages carry the modifiers too: a window the pointer moves over learns
  // of a Shift pressed while another window had the keys, without the key.
  ASSERT_EQ(display_control::activate(second), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::move_pointer(150, 150), B_OK);
  drain(first);
  EXPECT_EQ(first->Modifiers() & kLeftShift, kLeftShift);
  EXPECT_EQ(first->Modifiers(), display_control::modifiers());
  EXPECT_FALSE(first->IsKeyDown(B_KEY_LEFT_SHIFT));
  ASSERT_EQ(display_control::release_key(B_KEY_LEFT_SHIFT), B_OK);
  quit_window(first);
  quit_window(second);
}

// The modifiers count from any message that carries them, not only from the window's own
// keys: a window activated while the user holds Shift learns of it from its first mouse
// move, and of its release from the B_MODIFIERS_CHANGED that follows.
TEST(KeyboardState, TheModifiersCountFromEveryMessageThatCarriesThem) {
  RunningApplication app;
  InputLog log;
  auto* first = new KeyStateWindow(log, "first", BRect(100, 100, 299, 299));
  auto* second = new KeyStateWindow(log, "second", BRect(400, 100, 599, 299));
  first->Show();
  second->Show();
  ASSERT_TRUE(wait_until([&] { return display_control::active_window() == second; }));
  ASSERT_EQ(display_control::activate(first), B_OK);
  ASSERT_EQ(display_control::press_key(B_KEY_LEFT_SHIFT), B_OK);
  ASSERT_EQ(display_control::activate(second), B_OK);
  drain(first);
  drain(second);
  EXPECT_EQ(second->Modifiers(), 0u) << "told of no modifier yet";
  const struct Step {
    const char* what;
    std::function<status_t()> act;
    uint32 modifiers;   // what the second window's state says once it handled it
  } steps[] = {
      {"a move over it", [] { return display_control::move_pointer(450, 150); }, kLeftShift},
      {"Shift released", [] { return display_control::release_key(B_KEY_LEFT_SHIFT); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(step.act(), B_OK);
    drain(second);
    EXPECT_EQ(second->Modifiers(), step.modifiers);
  }
  quit_window(first);
  quit_window(second);
}

}  // namespace
