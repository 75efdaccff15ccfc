#include <Application.h>

#include <AppDefs.h>
#include <Window.h>

#include <atomic>
#include <mutex>

#include "private/AppPrivate.h"
#include "private/LooperQueue.h"
#include "server/private/Controllers.h"

BApplication* be_app = NULL;
BMessenger be_app_messenger;

namespace {

// Guards be_app: one application object per process at a time.
std::mutex& app_mutex() {
  static std::mutex* instance = new std::mutex;
  return *instance;
}

}  // namespace

BApplication::BApplication(const char* signature) : BApplication(signature, NULL) {}

BApplication::BApplication(const char* /*signature*/, status_t* error)
    : BLooper("application"), fInitStatus(B_OK), fLaunching(true) {
  fk::LooperQueue* queue = fk::LooperQueue::Of(this);
  fInitStatus = queue != NULL ? queue->InitCheck() : B_NO_MEMORY;
  if (fInitStatus == B_OK) {
    std::lock_guard guard(app_mutex());
    if (be_app != NULL) {
      fInitStatus = B_NOT_ALLOWED;
      fk::app::report("BApplication: an application object already exists in this process; "
                      "this one cannot be used");
    } else {
      be_app = this;
      be_app_messenger = BMessenger(this);
    }
  }
  if (fInitStatus != B_OK && queue != NULL)
    queue->Close();
  // Told of the game controllers plugged in already, then of each change.
  if (fInitStatus == B_OK)
    fk::server::ControllerHub::instance().set_application(BMessenger(this));
  if (error != NULL)
    *error = fInitStatus;
}

BApplication::~BApplication() {
  fk::LooperQueue* queue = fk::LooperQueue::Of(this);
  if (queue != NULL)
    queue->Close();
  bool isTheApplication;
  {
    std::lock_guard guard(app_mutex());
    isTheApplication = be_app == this;
  }
  if (!isTheApplication)
    return;
  if (queue != NULL)
    queue->UnlockAll();   // a window thread may want the application's lock meanwhile
  fk::app::quit_windows();
  fk::app::wait_for_window_threads();
  std::lock_guard guard(app_mutex());
  be_app_messenger = BMessenger();
  be_app = NULL;
}

status_t BApplication::InitCheck() const {
  return fInitStatus;
}

thread_id BApplication::Run() {
  if (fInitStatus != B_OK)
    return fInitStatus;
  fk::LooperQueue* queue = fk::LooperQueue::Of(this);
  thread_id self = find_thread(NULL);
  queue->lock.Lock();
  queue->thread.store(self);
  if (!queue->IsClosed()) {
    BMessage ready(B_READY_TO_RUN);
    queue->current = &ready;
    DispatchMessage(&ready, this);
    queue->current = NULL;
    fk::run_message_loop(this, queue);
  }
  // The windows are quit without the application's lock: their threads may want it
  // while they finish.
  queue->UnlockAll();
  fk::app::quit_windows();
  return self;
}

void BApplication::Quit() {
  // From the application's thread the loop ends after the current message; from any
  // other thread (or before Run()) the loop is woken and ends at once.
  fk::LooperQueue* queue = fk::LooperQueue::Of(this);
  if (queue != NULL)
    queue->CloseAndWake();
}

bool BApplication::QuitRequested() {
  return true;
}

void BApplication::ReadyToRun() {}

void BApplication::MessageReceived(BMessage* message) {
  BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
  if (message->what == B_READY_TO_RUN && handler == this) {
    ReadyToRun();
    std::atomic_ref<bool>(fLaunching).store(false, std::memory_order_release);
    return;
  }
  BLooper::DispatchMessage(message, handler);
}

int32 BApplication::CountWindows() const {
  return fk::app::count_windows();
}

BWindow* BApplication::WindowAt(int32 index) const {
  return static_cast<BWindow*>(fk::app::window_at(index));
}

bool BApplication::IsLaunching() const {
  return std::atomic_ref<bool>(const_cast<bool&>(fLaunching)).load(std::memory_order_acquire);
}
