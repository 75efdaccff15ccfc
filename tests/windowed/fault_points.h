// Aiming a fault at one particular call: count what the steps before it do, then fail
// the next one. Counting runs the steps once, on this thread.
#pragma once

#include <KernelControl.h>

#include <functional>

#include "alloc_fault.h"

// Non-throwing `new` calls that `steps` makes on the calling thread.
inline int64 nothrow_news_of(const std::function<void()>& steps) {
  const int64 before = alloc_fault::count_this_thread();
  steps();
  return alloc_fault::count_this_thread() - before;
}

// Calls of a kernel service that `steps` makes.
inline int64 kernel_calls_of(kernel_control::Call call, const std::function<void()>& steps) {
  const int64 before = kernel_control::call_count(call);
  steps();
  return kernel_control::call_count(call) - before;
}

// Fails the nth non-throwing `new` of this thread from now, for one scope.
class FailingNew {
public:
  explicit FailingNew(int64 nth) { alloc_fault::fail_nth(nth, alloc_fault::Threads::ThisThread); }
  ~FailingNew() { alloc_fault::clear(); }
  FailingNew(const FailingNew&) = delete;
  FailingNew& operator=(const FailingNew&) = delete;
};

// Fails the nth call of a kernel service from now, for one scope.
class FailingKernelCall {
public:
  FailingKernelCall(kernel_control::Call call, int64 nth, status_t code) {
    kernel_control::inject_fault(call, static_cast<int32>(nth), code);
  }
  ~FailingKernelCall() { kernel_control::clear_faults(); }
  FailingKernelCall(const FailingKernelCall&) = delete;
  FailingKernelCall& operator=(const FailingKernelCall&) = delete;
};
