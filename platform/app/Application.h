// BApplication: the one application object of the process.
//
// The constructor sets be_app and be_app_messenger. There is one per process at a time:
// a second one reports B_NOT_ALLOWED from InitCheck() (and on stderr) and is inert; once
// the first is destroyed a new one may be made. Run() runs the message loop on the
// calling thread, after ReadyToRun() (the B_READY_TO_RUN message), and returns when the
// application quits: a B_QUIT_REQUESTED whose QuitRequested() agrees, or Quit(), ends
// the loop; Run() then quits every window still open (waiting for each window's thread)
// and returns. Further B_QUIT_REQUESTED messages are ignored; a Quit() before Run() makes
// Run() return at once. Quit() never deletes the application and never waits.
//
// The destructor quits any window still open and waits until every window thread has
// ended; be_app becomes NULL and be_app_messenger invalid (sending to it fails with
// B_BAD_PORT_ID).
#pragma once

#include <Looper.h>
#include <Messenger.h>

class BWindow;

class BApplication : public BLooper {
public:
  explicit BApplication(const char* signature);
  BApplication(const char* signature, status_t* error);
  virtual ~BApplication();

  status_t InitCheck() const;

  virtual thread_id Run();
  virtual void Quit();
  virtual bool QuitRequested();
  virtual void ReadyToRun();
  virtual void MessageReceived(BMessage* message);
  virtual void DispatchMessage(BMessage* message, BHandler* handler);

  int32 CountWindows() const;
  BWindow* WindowAt(int32 index) const;
  bool IsLaunching() const;

private:
  status_t fInitStatus;
  bool fLaunching;   // until ReadyToRun() has returned
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
