// BHandler: an object that receives messages on its looper's thread.
#pragma once

#include <Message.h>

class BLooper;

class BHandler {
public:
  explicit BHandler(const char* name = NULL);
  virtual ~BHandler();

  // Called on the looper's thread, with the looper locked.
  virtual void MessageReceived(BMessage* message);

  BLooper* Looper() const;
  const char* Name() const;
  void SetName(const char* name);

  BHandler(const BHandler&) = delete;
  BHandler& operator=(const BHandler&) = delete;

private:
  friend class BLooper;
  char* fName;
  BLooper* fLooper;
};
