/// \file
/// BLooper: a thread of its own with a FIFO message queue.
///
/// Run() spawns the thread. PostMessage() may be called from any thread; messages are
/// dispatched in posting order to their target handler's MessageReceived (the looper
/// itself when no handler is named), with the looper locked. The lock is recursive.
/// Quit() from the looper's thread ends the loop after the current message and deletes
/// the looper on its own thread; from another thread (holding the lock) it asks the
/// looper to quit and waits for its thread to end. A looper that was never run is
/// deleted at once on the caller's thread. Messages still queued when a looper quits are
/// discarded. Posting to a looper that is quitting, or that is being destroyed, fails
/// with B_BAD_VALUE; it never blocks and never crashes. (A BMessenger stays safe after
/// the looper is gone.) Likewise Lock() from another thread fails once the looper is
/// quitting, at once, also for a thread that was already waiting for the lock: the
/// looper's thread keeps the lock while it tears the looper down, and the teardown may
/// wait for that thread to end.
///
/// The queue is unbounded: posting never waits for the looper. `port_capacity` is
/// accepted for compatibility only.
#pragma once

#include <Handler.h>
#include <OS.h>

/// The default `port_capacity` of BLooper; the queue has no limit.
#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

namespace fk { struct LooperQueue; }

/// A handler with a thread and a message queue of its own; it is its own first handler.
class BLooper : public BHandler {
public:
  /// A looper not yet running; its thread gets `name` and `priority` at Run(). Called by
  /// any thread.
  explicit BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
                   int32 port_capacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
  /// Discards the queue and lets its handlers go; later posts fail. Usually run by
  /// Quit(): on the looper's thread once it runs, on the caller's before.
  virtual ~BLooper();

  /// Posts a message with this code to the looper itself. Any thread.
  status_t PostMessage(uint32 what);
  /// Posts a copy of `message` to the looper itself. Any thread.
  status_t PostMessage(BMessage* message);
  /// Posts a message with this code to `handler` (the looper itself for NULL), which
  /// must belong to the looper, else B_MISMATCHED_VALUES; `reply_to` is not used. Any
  /// thread.
  status_t PostMessage(uint32 what, BHandler* handler, BHandler* reply_to = NULL);
  /// Posts a copy of `message` to `handler`, as above: B_BAD_VALUE for a NULL message or
  /// a looper that is quitting, B_NO_MEMORY when the queue cannot grow. Any thread.
  status_t PostMessage(BMessage* message, BHandler* handler, BHandler* reply_to = NULL);

  /// Hands one message to its handler: B_QUIT_REQUESTED for the looper calls
  /// QuitRequested() and then Quit(), the rest go to MessageReceived(). Called on the
  /// looper's thread, locked.
  virtual void DispatchMessage(BMessage* message, BHandler* handler);
  /// As BHandler::MessageReceived(). Called on the looper's thread, locked.
  virtual void MessageReceived(BMessage* message);
  /// Hook: whether a B_QUIT_REQUESTED may quit the looper; true here. Called on the
  /// looper's thread, locked.
  virtual bool QuitRequested();

  /// Spawns and starts the looper's thread and returns its id; B_ALREADY_RUNNING when it
  /// runs, B_BAD_VALUE once it is quitting. Called once, by any thread.
  virtual thread_id Run();
  /// Quits and deletes the looper (see above): called with the looper locked, by its own
  /// thread or another one.
  virtual void Quit();

  /// Locks the looper, recursively; false once it is gone, or for another thread than
  /// the looper's once it is quitting. Any thread.
  bool Lock();
  /// Lock() that gives up after `timeout` microseconds: B_OK, B_TIMED_OUT, B_WOULD_BLOCK
  /// for a timeout of 0 or less, B_BAD_VALUE once the looper is quitting or gone. Any
  /// thread.
  status_t LockWithTimeout(bigtime_t timeout);
  /// Undoes one Lock(); does nothing for a thread that does not hold the lock.
  void Unlock();
  bool IsLocked() const;    ///< whether the calling thread holds the lock
  /// The thread that holds the lock, a negative value when none does or the looper is
  /// gone. Any thread.
  thread_id LockingThread() const;

  /// The looper's thread, negative before Run() (B_ERROR once it is gone). Any thread.
  thread_id Thread() const;

  /// Adds `handler` to the looper, unless it belongs to another one. Called with the
  /// looper locked.
  void AddHandler(BHandler* handler);
  /// Takes `handler` (never the looper itself) out of the looper; messages still queued
  /// for it are dropped. False if it was not there. Called with the looper locked.
  bool RemoveHandler(BHandler* handler);
  /// How many handlers the looper has, itself included. Any thread.
  int32 CountHandlers() const;

  /// The message being dispatched, or NULL between messages. Called on the looper's
  /// thread.
  BMessage* CurrentMessage() const;

protected:
  /// Hook: called on the looper's thread, with the looper locked, before the first
  /// message; also when the looper is asked to quit before its thread got going.
  /// BWindow uses it to connect to the server. Does nothing here.
  virtual void LoopStarted();
  /// Hook: called on the looper's thread, with the looper locked, after the loop ends
  /// and before the object is deleted; also when the looper quit before its thread got
  /// going. BWindow uses it to detach from the server. Does nothing here.
  virtual void LoopEnded();

private:
  friend struct fk::LooperQueue;
  static int32 LoopEntry(void* queue);
  void Loop(fk::LooperQueue* queue);

  fk::LooperQueue* fQueue;  // shared with threads that found the looper by its token
  int32 fToken;             // registry token; never reused
};
