// BApplication: the one application object of the process.
//
// The constructor sets be_app and be_app_messenger. Run() runs the message loop on the
// calling thread and returns when the application quits: a B_QUIT_REQUESTED whose
// QuitRequested() agrees quits every window still open (each on its own thread) and
// ends the loop. Further B_QUIT_REQUESTED messages are ignored.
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
  bool fRunning;
  bool fQuitting;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
