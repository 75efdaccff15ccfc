// Allocation fault injection for tests.
//
// Every test binary links a replacement of the global non-throwing operator new and
// operator new[] (the std::nothrow forms the frameworks use). It counts every call and,
// when armed, makes one chosen call return NULL:
//
//   alloc_fault::fail_nth(3);     // the 3rd non-throwing new from now returns NULL
//   ...construct something...
//   alloc_fault::clear();
//
// A sweep over every allocation of an operation:
//
//   int64 before = alloc_fault::count();
//   run();                                   // once, to count
//   int64 calls = alloc_fault::count() - before;
//   for (int64 k = 1; k <= calls; k++) { alloc_fault::fail_nth(k); run(); ... }
//
// Calls from every thread are counted unless `which` is ThisThread: then only the
// arming thread's calls count towards k (other threads may allocate meanwhile).
#pragma once

#include <cstdint>

namespace alloc_fault {

enum class Threads { Any, ThisThread };

// Arms: the nth (1 = the next) non-throwing new from now returns NULL, once.
// A new call replaces an armed one.
void fail_nth(int64_t nth, Threads which = Threads::Any);
// Disarms.
void clear();
// Non-throwing new calls made so far in this process (all threads).
int64_t count();
// Non-throwing new calls made so far by the calling thread.
int64_t count_this_thread();
// How many NULL results the injection has produced so far.
int64_t failures();

}  // namespace alloc_fault
