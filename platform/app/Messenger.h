/// \file
/// BMessenger: a handle that sends messages to a handler in a looper, from any thread.
/// It stays safe to use after its target is gone: sending then fails with B_BAD_PORT_ID.
#pragma once

#include <Message.h>

class BHandler;
class BLooper;

/// The address of a handler in a looper, kept by the looper's token rather than by
/// pointer.
class BMessenger {
public:
  BMessenger();   ///< a messenger with no target: IsValid() is false
  /// Targets `handler` in its looper, or `looper` itself when `handler` is NULL.
  /// *result (when not NULL) receives B_OK, B_BAD_HANDLER for a handler of no looper,
  /// B_MISMATCHED_VALUES when `looper` is not the handler's, B_BAD_VALUE when both are
  /// NULL. Called by any thread, while the handler belongs to its looper.
  BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
  BMessenger(const BMessenger& other);              ///< the same target; any thread
  BMessenger& operator=(const BMessenger& other);   ///< takes other's target; any thread
  ~BMessenger();   ///< nothing to release: the target is not owned

  /// Whether the target looper exists and is not quitting. Callable from any thread.
  bool IsValid() const;
  /// Queues a message with this code for the target; no reply is awaited, `reply_to` is
  /// not used. B_BAD_PORT_ID once the looper is quitting or gone, B_BAD_HANDLER when the
  /// handler has left it. Callable from any thread.
  status_t SendMessage(uint32 what, BHandler* reply_to = NULL) const;
  /// Queues a copy of `message` for the target, as above; B_BAD_VALUE for NULL.
  status_t SendMessage(BMessage* message, BHandler* reply_to = NULL) const;

  /// The target looper, and in *handler (when not NULL) the target handler (NULL for
  /// the looper itself); NULL for both once the looper is gone. Any thread.
  BLooper* Target(BHandler** handler) const;

private:
  friend class BApplication;
  int32 fLooperToken;   // looper registry token, never reused
  BHandler* fHandler;
};
