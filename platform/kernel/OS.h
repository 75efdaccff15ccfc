/// \file
/// Kernel services: semaphores, ports, areas, threads and time.
///
/// Every object is named by a positive 32-bit id that is never reused while the process
/// lives, so a call with a stale or unknown id fails cleanly (B_BAD_*_ID) and touches
/// nothing. All calls are safe from any thread.
#pragma once

#include <cstring>  // strerror(): the platform's text for every error code

#include "SupportDefs.h"

typedef int32 sem_id;      ///< a semaphore's id, or an error code where one is returned
typedef int32 port_id;     ///< a port's id, or an error code where one is returned
typedef int32 area_id;     ///< an area's id, or an error code where one is returned
typedef int32 thread_id;   ///< a thread's id, or an error code where one is returned
typedef int32 team_id;     ///< a team's id: always 1, the process

/// Bytes of an object's name, the terminating NUL included.
#define B_OS_NAME_LENGTH 32
/// The size of a page: areas are made of whole pages.
#define B_PAGE_SIZE 4096
/// A timeout that never passes.
#define B_INFINITE_TIMEOUT INT64_MAX

// ---- Semaphores ----
// A counting semaphore. It lives from create_sem() until delete_sem() (or the end of the
// process). acquire_sem() blocks while the count is too small; release_sem() never
// blocks. delete_sem() wakes every waiter at once, and they return B_BAD_SEM_ID. The
// uncontended acquire/release path is a few atomic operations in user space; a thread
// only enters the kernel (one futex call) when it has to sleep or wake a sleeper.
// A blocked thread reports B_THREAD_WAITING in get_thread_info(). get_sem_count() gives
// the count, or, while it is 0, minus the number of threads waiting.

/// Flags of the _etc calls.
enum {
  B_CAN_INTERRUPT = 0x01,      ///< accepted; no wait is ever interrupted
  B_DO_NOT_RESCHEDULE = 0x02,  ///< accepted; a release never yields the processor anyway
  B_CHECK_PERMISSION = 0x04,   ///< accepted and ignored
  B_TIMEOUT = 0x08,            ///< as B_RELATIVE_TIMEOUT
  B_RELATIVE_TIMEOUT = 0x08,   ///< `timeout` is microseconds from now
  B_ABSOLUTE_TIMEOUT = 0x10,   ///< `timeout` is a system_time() to wait until (that clock)
};

/// What get_sem_info() reports of a semaphore.
typedef struct sem_info {
  sem_id sem;                    ///< the semaphore's id
  team_id team;                  ///< always 1
  char name[B_OS_NAME_LENGTH];   ///< the name given at creation
  int32 count;                   ///< as get_sem_count()
  thread_id latest_holder;       ///< not tracked: -1
} sem_info;

/// A semaphore with `count` units (B_BAD_VALUE below 0) and a copy of `name`;
/// B_NO_MORE_SEMS when the table is full.
sem_id create_sem(int32 count, const char* name);
/// Deletes the semaphore; every waiter wakes and returns B_BAD_SEM_ID.
status_t delete_sem(sem_id sem);
/// Takes one unit, waiting as long as it takes.
status_t acquire_sem(sem_id sem);
/// Takes `count` units (B_BAD_VALUE below 1). flags: B_RELATIVE_TIMEOUT or
/// B_ABSOLUTE_TIMEOUT with timeout in microseconds (B_TIMED_OUT when it passes; a
/// relative timeout of 0 polls and gives B_WOULD_BLOCK); without them it waits as long
/// as it takes. Waiters are served in arrival order. While a test runs the virtual clock
/// (DisplayControl.h), an absolute timeout is a moment of that clock, as system_time()
/// reads it: the wait ends when the clock is advanced to it (and, should the clock be
/// stopped first, after what was left of it on the host's clock); a relative timeout is
/// always microseconds of the host's clock.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
/// Gives one unit back, waking the first waiter it satisfies.
status_t release_sem(sem_id sem);
/// Gives `count` units back (B_BAD_VALUE below 1 or past INT32_MAX in all). flags:
/// B_DO_NOT_RESCHEDULE is accepted; a release never yields the processor to the woken
/// thread.
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
/// The count now, or, while it is 0, minus the number of threads waiting.
status_t get_sem_count(sem_id sem, int32* count);
/// Fills *info for the semaphore.
status_t get_sem_info(sem_id sem, sem_info* info);

// ---- Ports ----
// A FIFO queue of at most `capacity` messages, each a 32-bit code and up to
// B_MAX_PORT_MESSAGE_SIZE bytes. A port lives from create_port() until delete_port().
// write_port() blocks while the queue is full, read_port() while it is empty (the _etc
// forms take B_RELATIVE_TIMEOUT / B_ABSOLUTE_TIMEOUT like acquire_sem_etc()).
// delete_port() wakes blocked readers and writers; they return B_BAD_PORT_ID, and the
// messages still queued are dropped. A read into a smaller buffer gets the message's
// first bytes and returns how many it got. port_buffer_size() blocks like read_port()
// but leaves the message queued. B_MAX_PORT_COUNT is the largest capacity.

/// The largest capacity of a port.
#define B_MAX_PORT_COUNT 4096
/// The largest message a port carries, in bytes.
#define B_MAX_PORT_MESSAGE_SIZE 65536

/// A port of `capacity` messages (1 to B_MAX_PORT_COUNT, else B_BAD_VALUE) and a copy
/// of `name`; B_NO_MORE_PORTS when the table is full.
port_id create_port(int32 capacity, const char* name);
/// Deletes the port and the messages it holds; blocked readers and writers wake and
/// return B_BAD_PORT_ID.
status_t delete_port(port_id port);
/// Queues a copy of `buffer` with `code`, waiting for a free place as long as it takes;
/// B_BAD_VALUE beyond B_MAX_PORT_MESSAGE_SIZE bytes or for NULL with a size.
status_t write_port(port_id port, int32 code, const void* buffer, size_t buffer_size);
/// write_port() with a timeout, as acquire_sem_etc().
status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t buffer_size,
                        uint32 flags, bigtime_t timeout);
/// Takes the oldest message, waiting for one as long as it takes; *code (when not NULL)
/// receives its code. Returns how many of its bytes were copied (0 or more) or an error.
ssize_t read_port(port_id port, int32* code, void* buffer, size_t buffer_size);
/// read_port() with a timeout, as acquire_sem_etc().
ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t buffer_size,
                      uint32 flags, bigtime_t timeout);
/// The size of the oldest message's data, waiting for one as read_port() does; the
/// message stays queued.
ssize_t port_buffer_size(port_id port);
/// How many messages are queued now.
ssize_t port_count(port_id port);
/// A port of that name (B_NAME_NOT_FOUND when none, B_BAD_VALUE for NULL).
port_id find_port(const char* name);

// ---- Areas ----
// Page-granular, zero-filled mappings that live from create_area() until delete_area().
// Sizes must be a non-zero multiple of B_PAGE_SIZE (else B_BAD_VALUE). area_for() finds
// the area that holds any address inside it (B_ERROR for an address in no area, NULL
// included); delete_area() unmaps it. Nothing here blocks.

/// Where create_area() places an area.
enum {
  B_ANY_ADDRESS = 1,         ///< wherever the host chooses
  B_EXACT_ADDRESS = 2,       ///< at *start_address exactly, else B_BAD_VALUE
  B_BASE_ADDRESS = 3,        ///< near *start_address if the host can
  B_ANY_KERNEL_ADDRESS = 4,  ///< as B_ANY_ADDRESS
};
/// How an area's pages are held in memory: recorded and reported only.
enum {
  B_NO_LOCK = 0,      ///< pages may be swapped
  B_LAZY_LOCK = 1,    ///< pages are locked once touched
  B_FULL_LOCK = 2,    ///< pages are locked from the start
  B_CONTIGUOUS = 3,   ///< physically contiguous, locked pages
};
/// Access to an area's pages.
enum {
  B_READ_AREA = 1,    ///< may be read
  B_WRITE_AREA = 2,   ///< may be written
};

/// What get_area_info() reports of an area.
typedef struct area_info {
  area_id area;                  ///< the area's id
  char name[B_OS_NAME_LENGTH];   ///< the name given at creation
  size_t size;                   ///< in bytes, whole pages
  uint32 lock;                   ///< B_NO_LOCK...
  uint32 protection;             ///< B_READ_AREA and B_WRITE_AREA
  void* address;                 ///< the first byte
} area_info;

/// Maps `size` bytes of zeros (a non-zero multiple of B_PAGE_SIZE) where `address_spec`
/// says and stores the start in *start_address; B_BAD_VALUE for a bad argument,
/// B_NO_MEMORY when the host cannot map it.
area_id create_area(const char* name, void** start_address, uint32 address_spec, size_t size,
                    uint32 lock, uint32 protection);
/// The area holding `address`, or B_ERROR.
area_id area_for(void* address);
/// Unmaps the area.
status_t delete_area(area_id area);
/// Fills *info for the area.
status_t get_area_info(area_id area, area_info* info);

// ---- Threads ----
// spawn_thread() creates a suspended thread; resume_thread() starts it. A thread ends
// when its function returns or it calls exit_thread(); its id is then gone for good.
// wait_for_thread() blocks until the thread has ended and gives its exit value; a
// thread that was never resumed is started by it. For an id that has already ended or
// never existed it returns B_BAD_THREAD_ID at once (the exit value is not kept).
// find_thread(NULL) is the caller (any thread, also one the kernel did not spawn, has an
// id); find_thread(name) the oldest live thread of that name (a thread's name leaves the
// lookup when it ends). Names are cut to B_OS_NAME_LENGTH - 1 bytes. Priorities are
// recorded and reported; they do not change the host's scheduling.

/// A thread's function: runs on the new thread; what it returns is the exit value.
typedef int32 (*thread_func)(void* data);

/// Thread priorities, from lowest to highest; others are clamped to this range.
enum {
  B_IDLE_PRIORITY = 0,                 ///< the lowest
  B_LOWEST_ACTIVE_PRIORITY = 1,        ///< the lowest for a thread with work to do
  B_LOW_PRIORITY = 5,                  ///< background work
  B_NORMAL_PRIORITY = 10,              ///< the default: a looper's thread
  B_DISPLAY_PRIORITY = 15,             ///< the display server's and flipping threads
  B_URGENT_DISPLAY_PRIORITY = 20,      ///< display work that must not wait
  B_REAL_TIME_DISPLAY_PRIORITY = 100,  ///< display work on a deadline
  B_URGENT_PRIORITY = 110,             ///< time-critical work
  B_REAL_TIME_PRIORITY = 120,          ///< the highest
};

/// What a thread is doing, as get_thread_info() reports it.
typedef enum {
  B_THREAD_RUNNING = 1,   ///< started and not in a kernel wait
  B_THREAD_READY,         ///< not reported
  B_THREAD_RECEIVING,     ///< not reported
  B_THREAD_ASLEEP,        ///< not reported
  B_THREAD_SUSPENDED,     ///< spawned and not yet resumed
  B_THREAD_WAITING,       ///< blocked in a semaphore, port, lock or thread wait
} thread_state;

/// What get_thread_info() reports of a thread.
typedef struct thread_info {
  thread_id thread;              ///< the thread's id
  team_id team;                  ///< always 1
  char name[B_OS_NAME_LENGTH];   ///< the thread's name
  thread_state state;            ///< what it is doing
  int32 priority;                ///< as recorded
} thread_info;

/// A suspended thread that will run function(data), named `name`; B_BAD_VALUE for a
/// NULL function, B_NO_MORE_THREADS or B_NO_MEMORY when the host cannot make it.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
/// Starts a spawned thread; B_BAD_THREAD_STATE when it has been started already.
status_t resume_thread(thread_id thread);
/// Waits until the thread has ended and stores its exit value (when not NULL);
/// B_NOT_ALLOWED for the calling thread itself.
status_t wait_for_thread(thread_id thread, status_t* exit_value);
/// The caller's id for NULL, else the oldest live thread of that name
/// (B_NAME_NOT_FOUND when none).
thread_id find_thread(const char* name);
/// Renames the thread; the host's name follows when a thread renames itself.
status_t rename_thread(thread_id thread, const char* name);
/// Records a new priority and returns the previous one.
status_t set_thread_priority(thread_id thread, int32 priority);
/// Fills *info for the thread.
status_t get_thread_info(thread_id thread, thread_info* info);
/// Fills *info for the live thread of `team` (0 or 1: this process) with the lowest id
/// above *cookie and sets *cookie to that id; start with *cookie 0 to walk every thread
/// in the order they were made. B_BAD_VALUE when no thread is left, or for another team.
status_t get_next_thread_info(team_id team, int32* cookie, thread_info* info);
/// Ends the calling thread with `status` as its exit value; never returns.
void exit_thread(status_t status);

// ---- Time ----
// snooze() and snooze_until() block the caller; nothing wakes them early.
/// The system_time() clock, the one timebase of snooze_until().
#define B_SYSTEM_TIMEBASE 0
/// Monotonic microseconds since an arbitrary start; while a test runs the virtual clock
/// (DisplayControl.h), system_time() reads it and snooze()/snooze_until() sleep on it.
bigtime_t system_time();
/// Sleeps the caller for `microseconds` (none for 0 or less).
status_t snooze(bigtime_t microseconds);
/// Sleeps the caller until `time` on the system_time() clock; timebase
/// B_SYSTEM_TIMEBASE, else B_BAD_VALUE.
status_t snooze_until(bigtime_t time, int timebase);
