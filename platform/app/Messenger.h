// BMessenger: a handle that sends messages to a handler in a looper, from any thread.
// It stays safe to use after its target is gone: sending then fails with B_BAD_PORT_ID.
#pragma once

#include <Message.h>

class BHandler;
class BLooper;

class BMessenger {
public:
  BMessenger();
  BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
  BMessenger(const BMessenger& other);
  BMessenger& operator=(const BMessenger& other);
  ~BMessenger();

  bool IsValid() const;
  // Asynchronous: the message is queued for the target; no reply is awaited.
  status_t SendMessage(uint32 what, BHandler* reply_to = NULL) const;
  status_t SendMessage(BMessage* message, BHandler* reply_to = NULL) const;

  BLooper* Target(BHandler** handler) const;

private:
  friend class BApplication;
  int32 fLooperToken;   // looper registry token, never reused
  BHandler* fHandler;
};
