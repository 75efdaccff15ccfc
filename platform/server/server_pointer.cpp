// The pointer for games: the lock that holds the pointer in a window and reports the
// mouse's motion alone (mouse look), the warp, and the cursor hidden over a window.
//
// Only the window the keys go to may have the lock. After every change of the screen
// (reconcile_input) the lock ends where its window no longer gets the keys or input at
// all (deactivated, minimized, hidden, closed, another workspace, the host's focus
// gone), and begins again in the window the keys now go to if it asked to resume.
// Everything but the requests' entry points runs on the server thread. The scan-out is
// told each change (tell_scanout_pointer), so that a host holds, warps and hides its own
// pointer as the server does.
#include <InputDefs.h>
#include <OS.h>

#include <algorithm>

#include "server/private/Server.h"

namespace fk::server {

// ---- Requests (any thread). ----

status_t Server::lock_pointer(WindowRecord* record, bool resume) {
  status_t result = B_OK;
  run([&] {
    bool now = false;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (record->detached) {
        result = B_NOT_ALLOWED;
        return;
      }
      record->pointer_lock_resumes = resume;
      now = key_target_locked() == record && takes_input_locked(record);
    }
    if (now) {
      if (fInput.locked != record) begin_pointer_lock(record, system_time());
    } else if (!resume) {
      result = B_NOT_ALLOWED;
    }
  });
  return result;
}

void Server::unlock_pointer(WindowRecord* record) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      record->pointer_lock_resumes = false;
    }
    if (fInput.locked == record) end_pointer_lock();
  });
}

bool Server::is_pointer_locked(WindowRecord* record) {
  std::lock_guard<std::mutex> lock(fMutex);
  return record->pointer_locked;
}

status_t Server::warp_pointer(WindowRecord* record, int32 x, int32 y) {
  status_t result = B_OK;
  run([&] {
    int32 screen_x = 0;
    int32 screen_y = 0;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (key_target_locked() != record || !takes_input_locked(record)) {
        result = B_NOT_ALLOWED;
        return;
      }
      // Content coordinates as the window's mouse messages count them, kept inside.
      const clipping_rect& frame = record->committed_frame;
      screen_x = int32(std::clamp(int64(frame.left) + record->mouse_origin_x + x,
                                  int64(frame.left), int64(frame.right)));
      screen_y = int32(std::clamp(int64(frame.top) + record->mouse_origin_y + y,
                                  int64(frame.top), int64(frame.bottom)));
    }
    // A host window's content holds the pointer now.
    if (fHostWindows) fInput.over = record;
    if (fInput.locked) {
      // Held somewhere else from now on; the motion goes on being reported alone.
      fInput.x = screen_x;
      fInput.y = screen_y;
    } else {
      move_pointer_to(screen_x, screen_y, system_time(), true);
    }
    warp_host_pointer(record);
  });
  return result;
}

void Server::set_cursor_hidden(WindowRecord* record, bool hidden) {
  run([&] {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      record->cursor_hidden = hidden;
    }
    tell_scanout_pointer();
  });
}

bool Server::is_cursor_hidden(WindowRecord* record) {
  std::lock_guard<std::mutex> lock(fMutex);
  return record->cursor_hidden;
}

bool Server::cursor_visible() {
  bool visible = true;
  run([&] { visible = !cursor_hidden_now(); });
  return visible;
}

status_t Server::user_pointer_by(int32 dx, int32 dy) {
  run([&] { relative_pointer_input(dx, dy, system_time()); });
  return B_OK;
}

void Server::pointer_position(int32* x, int32* y) {
  run([&] {
    if (x) *x = fInput.x;
    if (y) *y = fInput.y;
  });
}

// ---- On the server thread. ----

void Server::relative_pointer_input(int32 dx, int32 dy, bigtime_t when) {
  WindowRecord* locked = fInput.locked;
  if (!locked) {
    // A pointer that is not locked moves by the motion, kept on the screen.
    auto moved = [](int32 at, int32 by) {
      return int32(std::clamp(int64(at) + by, int64(INT32_MIN), int64(INT32_MAX)));
    };
    int32 x = moved(fInput.x, dx);
    int32 y = moved(fInput.y, dy);
    {
      std::lock_guard<std::mutex> lock(fMutex);
      x = std::clamp(x, int32(0), fMode.width - 1);
      y = std::clamp(y, int32(0), fMode.height - 1);
    }
    move_pointer_to(x, y, when, false);
    return;
  }
  if (dx == 0 && dy == 0) return;
  InputFields fields;
  fields.when = when;
  fields.buttons = fInput.buttons;
  fields.delta_x = float(dx);
  fields.delta_y = float(dy);
  deliver(locked, B_MOUSE_MOVED, fields, true);
}

void Server::begin_pointer_lock(WindowRecord* record, bigtime_t when) {
  // The pointer is held where it is when that is over the window's content, else it is
  // brought to the content's centre first.
  bool over = false;
  int32 centre_x = 0;
  int32 centre_y = 0;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    over = record->visible.Contains(fInput.x, fInput.y);
    const clipping_rect& frame = record->committed_frame;
    centre_x = frame.left + (frame.right - frame.left) / 2;
    centre_y = frame.top + (frame.bottom - frame.top) / 2;
  }
  if (fHostWindows) fInput.over = record;
  if (!over) move_pointer_to(centre_x, centre_y, when, true);
  warp_host_pointer(record);
  fInput.locked = record;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    record->pointer_locked = true;
  }
  tell_scanout_pointer();
}

void Server::end_pointer_lock() {
  WindowRecord* record = fInput.locked;
  if (!record) return;
  // The host lets go of its pointer where the lock held it.
  warp_host_pointer(record);
  fInput.locked = nullptr;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    record->pointer_locked = false;
  }
  tell_scanout_pointer();
}

bool Server::cursor_hidden_now() {
  if (fInput.locked) return true;
  WindowRecord* over = content_at(fInput.x, fInput.y);
  std::lock_guard<std::mutex> lock(fMutex);
  return over && over->cursor_hidden;
}

void Server::tell_scanout_pointer() {
  fk::scanout::PointerWish wish;
  wish.locked = fInput.locked ? fInput.locked->window : nullptr;
  wish.cursor_hidden = cursor_hidden_now();
  if (!fScanout || wish == fToldPointer) return;
  fToldPointer = wish;
  fScanout->set_pointer(wish);
}

void Server::warp_host_pointer(WindowRecord* record) {
  if (!fScanout) return;
  int32 x = 0;
  int32 y = 0;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    x = int32(int64(fInput.x) - record->committed_frame.left);
    y = int32(int64(fInput.y) - record->committed_frame.top);
  }
  fScanout->warp_pointer(record->window, x, y, fInput.x, fInput.y);
}

void Server::reconcile_pointer_lock() {
  WindowRecord* resumes = nullptr;
  bool keep = false;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    WindowRecord* keys_to = key_target_locked();
    keep = fInput.locked && fInput.locked == keys_to && takes_input_locked(keys_to);
    if (!fInput.locked || !keep) {
      if (keys_to && keys_to->pointer_lock_resumes && takes_input_locked(keys_to))
        resumes = keys_to;
    }
  }
  if (fInput.locked && !keep) end_pointer_lock();
  if (resumes) begin_pointer_lock(resumes, system_time());
  tell_scanout_pointer();   // what is under the pointer may have changed
}

}  // namespace fk::server
