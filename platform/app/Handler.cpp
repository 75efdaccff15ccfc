#include <Handler.h>

#include <Looper.h>

#include <atomic>
#include <cstring>
#include <new>

BHandler::BHandler(const char* name) : fName(NULL), fLooper(NULL) {
  SetName(name);
}

BHandler::~BHandler() {
  // A handler deleted while it still belongs to a looper leaves it, so that no message
  // queued for it is ever delivered to freed memory.
  BLooper* looper = Looper();
  if (looper != NULL && looper != this)
    looper->RemoveHandler(this);
  delete[] fName;
}

void BHandler::MessageReceived(BMessage* /*message*/) {}

BLooper* BHandler::Looper() const {
  return std::atomic_ref<BLooper*>(const_cast<BLooper*&>(fLooper)).load(std::memory_order_acquire);
}

const char* BHandler::Name() const {
  return fName;
}

void BHandler::SetName(const char* name) {
  char* copy = NULL;
  if (name != NULL) {
    size_t length = std::strlen(name);
    copy = new (std::nothrow) char[length + 1];
    if (copy != NULL)
      std::memcpy(copy, name, length + 1);
  }
  delete[] fName;
  fName = copy;
}
