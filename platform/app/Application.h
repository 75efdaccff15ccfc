/// \file
/// BApplication: the one application object of the process.
///
/// The constructor sets be_app and be_app_messenger. There is one per process at a time:
/// a second one reports B_NOT_ALLOWED from InitCheck() (and on stderr) and is inert; once
/// the first is destroyed a new one may be made. Run() runs the message loop on the
/// calling thread, after ReadyToRun() (the B_READY_TO_RUN message), and returns when the
/// application quits: a B_QUIT_REQUESTED whose QuitRequested() agrees, or Quit(), ends
/// the loop; Run() then quits every window still open (waiting for each window's thread)
/// and returns. Further B_QUIT_REQUESTED messages are ignored; a Quit() before Run()
/// makes Run() return at once. Quit() never deletes the application and never waits.
///
/// The destructor quits any window still open and waits until every window thread has
/// ended; be_app becomes NULL and be_app_messenger invalid (sending to it fails with
/// B_BAD_PORT_ID).
#pragma once

#include <Looper.h>
#include <Messenger.h>

class BWindow;

/// The process's application object: a looper whose loop runs on the thread that calls
/// Run(), usually main().
class BApplication : public BLooper {
public:
  /// Makes this the application (be_app) unless one exists already; the signature is
  /// not used. Called by any thread, usually main().
  explicit BApplication(const char* signature);
  /// The same; *error (when not NULL) receives InitCheck()'s result.
  BApplication(const char* signature, status_t* error);
  /// Quits the windows still open and waits for their threads; then be_app is NULL.
  /// Called by the thread that made the application.
  virtual ~BApplication();

  /// B_OK, B_NOT_ALLOWED when another application object exists, or the reason the
  /// message queue could not be made. Callable from any thread.
  status_t InitCheck() const;

  /// Runs the message loop on the calling thread until the application quits, then
  /// quits the windows still open; returns the thread's id, or InitCheck()'s error at
  /// once. Called once, by the thread that made the application.
  virtual thread_id Run();
  /// Ends the loop: after the current message on the application's thread, at once
  /// from another thread or before Run(). Never deletes the application nor waits.
  /// Callable from any thread.
  virtual void Quit();
  /// Hook: whether a B_QUIT_REQUESTED may end the application; true here. Called on the
  /// application's thread, with the application locked.
  virtual bool QuitRequested();
  /// Hook: called once on the application's thread before the first other message;
  /// does nothing here.
  virtual void ReadyToRun();
  /// As BLooper::MessageReceived(). Called on the application's thread, locked.
  virtual void MessageReceived(BMessage* message);
  /// Calls ReadyToRun() for B_READY_TO_RUN and leaves the rest to BLooper. Called on
  /// the application's thread, locked.
  virtual void DispatchMessage(BMessage* message, BHandler* handler);

  /// How many windows exist in the process. Callable from any thread.
  int32 CountWindows() const;
  /// The window at `index` in order of creation, or NULL when out of range; it may be
  /// gone by the time it is used unless the caller knows otherwise. Callable from any
  /// thread.
  BWindow* WindowAt(int32 index) const;
  /// True until ReadyToRun() has returned. Callable from any thread.
  bool IsLaunching() const;

private:
  status_t fInitStatus;
  bool fLaunching;   // until ReadyToRun() has returned
};

/// The application object, or NULL while there is none. Read from any thread.
extern BApplication* be_app;
/// A messenger to be_app; invalid while there is no application. Usable from any thread.
extern BMessenger be_app_messenger;
