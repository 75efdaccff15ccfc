/// \file
/// BHandler: an object that receives messages on its looper's thread.
#pragma once

#include <Message.h>

class BLooper;

/// A message target; BLooper::AddHandler() gives it to a looper.
class BHandler {
public:
  /// A handler of no looper, with a copy of `name` (none for NULL). Any thread.
  explicit BHandler(const char* name = NULL);
  /// Leaves its looper first, so that no message queued for it is delivered. Called
  /// with its looper locked, or on the looper's thread, when it has one.
  virtual ~BHandler();

  /// Hook: handles one message; does nothing here. Called on the looper's thread, with
  /// the looper locked.
  virtual void MessageReceived(BMessage* message);

  /// The looper the handler belongs to, or NULL. Callable from any thread.
  BLooper* Looper() const;
  /// The handler's name, or NULL; it belongs to the handler. Any thread, while no
  /// SetName() runs.
  const char* Name() const;
  /// Replaces the name with a copy of `name` (none for NULL or when memory runs out).
  /// Called by the handler's owner, with its looper locked.
  void SetName(const char* name);

  BHandler(const BHandler&) = delete;             ///< not copyable
  BHandler& operator=(const BHandler&) = delete;  ///< not copyable

private:
  friend class BLooper;
  char* fName;
  BLooper* fLooper;
};
