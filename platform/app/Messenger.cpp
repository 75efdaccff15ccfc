#include <Messenger.h>

#include <Looper.h>

#include <atomic>

#include "private/LooperQueue.h"

// The fields are read and written through atomic references: be_app_messenger is read
// by every window thread while the application object that owns it comes and goes.
namespace {

int32 load_token(const int32& token) {
  return std::atomic_ref<int32>(const_cast<int32&>(token)).load(std::memory_order_acquire);
}

BHandler* load_handler(BHandler* const& handler) {
  return std::atomic_ref<BHandler*>(const_cast<BHandler*&>(handler))
      .load(std::memory_order_acquire);
}

}  // namespace

BMessenger::BMessenger() : fLooperToken(0), fHandler(NULL) {}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
    : fLooperToken(0), fHandler(NULL) {
  status_t status = B_OK;
  if (handler != NULL) {
    BLooper* owner = handler->Looper();
    if (owner == NULL) {
      status = B_BAD_HANDLER;
    } else if (looper != NULL && looper != owner) {
      status = B_MISMATCHED_VALUES;
    } else {
      fLooperToken = fk::LooperQueue::TokenOf(owner);
      // A looper given as the handler is the looper itself as the target.
      if (handler != owner)
        fHandler = const_cast<BHandler*>(handler);
    }
  } else if (looper != NULL) {
    fLooperToken = fk::LooperQueue::TokenOf(looper);
  } else {
    status = B_BAD_VALUE;
  }
  if (status == B_OK && fLooperToken == 0)
    status = B_NO_MEMORY;   // the looper could not allocate its queue
  if (result != NULL)
    *result = status;
}

BMessenger::BMessenger(const BMessenger& other)
    : fLooperToken(load_token(other.fLooperToken)), fHandler(load_handler(other.fHandler)) {}

BMessenger& BMessenger::operator=(const BMessenger& other) {
  if (this != &other) {
    int32 token = load_token(other.fLooperToken);
    BHandler* handler = load_handler(other.fHandler);
    std::atomic_ref<BHandler*>(fHandler).store(handler, std::memory_order_release);
    std::atomic_ref<int32>(fLooperToken).store(token, std::memory_order_release);
  }
  return *this;
}

BMessenger::~BMessenger() = default;

bool BMessenger::IsValid() const {
  fk::QueueRef queue = fk::looper_registry::find(load_token(fLooperToken));
  return queue && !queue->IsClosed();
}

status_t BMessenger::SendMessage(uint32 what, BHandler* reply_to) const {
  BMessage message(what);
  return SendMessage(&message, reply_to);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* /*reply_to*/) const {
  if (message == NULL)
    return B_BAD_VALUE;
  fk::QueueRef queue = fk::looper_registry::find(load_token(fLooperToken));
  if (!queue)
    return B_BAD_PORT_ID;
  switch (status_t status = queue->Post(*message, load_handler(fHandler))) {
    case B_BAD_VALUE:
      return B_BAD_PORT_ID;   // the looper is quitting
    case B_MISMATCHED_VALUES:
      return B_BAD_HANDLER;   // the handler has left the looper
    default:
      return status;
  }
}

BLooper* BMessenger::Target(BHandler** handler) const {
  fk::QueueRef queue = fk::looper_registry::find(load_token(fLooperToken));
  bool alive = queue && !queue->dead.load(std::memory_order_acquire);
  if (handler != NULL)
    *handler = alive ? load_handler(fHandler) : NULL;
  return alive ? queue->looper : NULL;
}
