// BLooper: a thread of its own with a FIFO message queue.
//
// Run() spawns the thread. PostMessage() may be called from any thread; messages are
// dispatched in posting order to their target handler's MessageReceived (the looper
// itself when no handler is named), with the looper locked. The lock is recursive.
// Quit() from the looper's thread ends the loop after the current message and deletes
// the looper on its own thread; from another thread (holding the lock) it asks the
// looper to quit and waits for its thread to end. A looper that was never run is
// deleted at once on the caller's thread. Messages still queued when a looper quits are
// discarded. Posting to a looper that is quitting, or that is being destroyed, fails with
// B_BAD_VALUE; it never blocks and never crashes. (A BMessenger stays safe after the
// looper is gone.) Likewise Lock() from another thread fails once the looper is quitting,
// at once, also for a thread that was already waiting for the lock: the looper's thread
// keeps the lock while it tears the looper down, and the teardown may wait for that
// thread to end.
//
// The queue is unbounded: posting never waits for the looper. `port_capacity` is
// accepted for compatibility only.
#pragma once

#include <Handler.h>
#include <OS.h>

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

namespace fk { struct LooperQueue; }

class BLooper : public BHandler {
public:
  explicit BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
                   int32 port_capacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
  virtual ~BLooper();

  status_t PostMessage(uint32 what);
  status_t PostMessage(BMessage* message);
  status_t PostMessage(uint32 what, BHandler* handler, BHandler* reply_to = NULL);
  status_t PostMessage(BMessage* message, BHandler* handler, BHandler* reply_to = NULL);

  virtual void DispatchMessage(BMessage* message, BHandler* handler);
  virtual void MessageReceived(BMessage* message);
  virtual bool QuitRequested();

  virtual thread_id Run();
  virtual void Quit();

  bool Lock();
  status_t LockWithTimeout(bigtime_t timeout);
  void Unlock();
  bool IsLocked() const;    // by the calling thread
  thread_id LockingThread() const;

  thread_id Thread() const;

  void AddHandler(BHandler* handler);
  bool RemoveHandler(BHandler* handler);
  int32 CountHandlers() const;

  BMessage* CurrentMessage() const;

protected:
  // Called on the looper's thread, with the looper locked, before the first message and
  // after the loop ends (before the object is deleted). Both are called even when the
  // looper is asked to quit before its thread got going. BWindow uses them to connect to
  // and detach from the server.
  virtual void LoopStarted();
  virtual void LoopEnded();

private:
  friend struct fk::LooperQueue;
  static int32 LoopEntry(void* queue);
  void Loop(fk::LooperQueue* queue);

  fk::LooperQueue* fQueue;  // shared with threads that found the looper by its token
  int32 fToken;             // registry token; never reused
};
