// Kernel services: semaphores, ports, areas, threads and time.
//
// Every object is named by a positive 32-bit id that is never reused while the process
// lives, so a call with a stale or unknown id fails cleanly (B_BAD_*_ID) and touches
// nothing. All calls are safe from any thread.
#pragma once

#include <cstring>  // strerror(): the platform's text for every error code

#include "SupportDefs.h"

typedef int32 sem_id;
typedef int32 port_id;
typedef int32 area_id;
typedef int32 thread_id;
typedef int32 team_id;

#define B_OS_NAME_LENGTH 32
#define B_PAGE_SIZE 4096
#define B_INFINITE_TIMEOUT INT64_MAX

// ---- Semaphores ----
// A counting semaphore. It lives from create_sem() until delete_sem() (or the end of the
// process). acquire_sem() blocks while the count is too small; release_sem() never
// blocks. delete_sem() wakes every waiter at once, and they return B_BAD_SEM_ID. The
// uncontended acquire/release path is a few atomic operations in user space; a thread
// only enters the kernel (one futex call) when it has to sleep or wake a sleeper.
// A blocked thread reports B_THREAD_WAITING in get_thread_info(). get_sem_count() gives
// the count, or, while it is 0, minus the number of threads waiting.

enum {
  B_CAN_INTERRUPT = 0x01,
  B_DO_NOT_RESCHEDULE = 0x02,
  B_CHECK_PERMISSION = 0x04,
  B_TIMEOUT = 0x08,
  B_RELATIVE_TIMEOUT = 0x08,
  B_ABSOLUTE_TIMEOUT = 0x10,
};

typedef struct sem_info {
  sem_id sem;
  team_id team;
  char name[B_OS_NAME_LENGTH];
  int32 count;
  thread_id latest_holder;
} sem_info;

sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// flags: B_RELATIVE_TIMEOUT or B_ABSOLUTE_TIMEOUT with timeout in microseconds
// (B_TIMED_OUT when it passes; a timeout of 0 polls and gives B_WOULD_BLOCK).
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
// flags: B_DO_NOT_RESCHEDULE wakes a waiter without yielding the processor to it.
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* count);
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

#define B_MAX_PORT_COUNT 4096
#define B_MAX_PORT_MESSAGE_SIZE 65536

port_id create_port(int32 capacity, const char* name);
status_t delete_port(port_id port);
status_t write_port(port_id port, int32 code, const void* buffer, size_t buffer_size);
status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t buffer_size,
                        uint32 flags, bigtime_t timeout);
// Returns the size of the message's data (0 or more) or an error.
ssize_t read_port(port_id port, int32* code, void* buffer, size_t buffer_size);
ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t buffer_size,
                      uint32 flags, bigtime_t timeout);
ssize_t port_buffer_size(port_id port);
ssize_t port_count(port_id port);
port_id find_port(const char* name);

// ---- Areas ----
// Page-granular, zero-filled mappings that live from create_area() until delete_area().
// Sizes must be a non-zero multiple of B_PAGE_SIZE (else B_BAD_VALUE). area_for() finds
// the area that holds any address inside it (B_ERROR for an address in no area, NULL
// included); delete_area() unmaps it. Nothing here blocks.

enum {
  B_ANY_ADDRESS = 1,
  B_EXACT_ADDRESS = 2,
  B_BASE_ADDRESS = 3,
  B_ANY_KERNEL_ADDRESS = 4,
};
enum {
  B_NO_LOCK = 0,
  B_LAZY_LOCK = 1,
  B_FULL_LOCK = 2,
  B_CONTIGUOUS = 3,
};
enum {
  B_READ_AREA = 1,
  B_WRITE_AREA = 2,
};

typedef struct area_info {
  area_id area;
  char name[B_OS_NAME_LENGTH];
  size_t size;
  uint32 lock;
  uint32 protection;
  void* address;
} area_info;

area_id create_area(const char* name, void** start_address, uint32 address_spec, size_t size,
                    uint32 lock, uint32 protection);
area_id area_for(void* address);
status_t delete_area(area_id area);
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

typedef int32 (*thread_func)(void* data);

enum {
  B_IDLE_PRIORITY = 0,
  B_LOWEST_ACTIVE_PRIORITY = 1,
  B_LOW_PRIORITY = 5,
  B_NORMAL_PRIORITY = 10,
  B_DISPLAY_PRIORITY = 15,
  B_URGENT_DISPLAY_PRIORITY = 20,
  B_REAL_TIME_DISPLAY_PRIORITY = 100,
  B_URGENT_PRIORITY = 110,
  B_REAL_TIME_PRIORITY = 120,
};

typedef enum {
  B_THREAD_RUNNING = 1,
  B_THREAD_READY,
  B_THREAD_RECEIVING,
  B_THREAD_ASLEEP,
  B_THREAD_SUSPENDED,
  B_THREAD_WAITING,
} thread_state;

typedef struct thread_info {
  thread_id thread;
  team_id team;
  char name[B_OS_NAME_LENGTH];
  thread_state state;
  int32 priority;
} thread_info;

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
status_t wait_for_thread(thread_id thread, status_t* exit_value);
thread_id find_thread(const char* name);
status_t rename_thread(thread_id thread, const char* name);
status_t set_thread_priority(thread_id thread, int32 priority);
status_t get_thread_info(thread_id thread, thread_info* info);
void exit_thread(status_t status);

// ---- Time ----
// snooze() and snooze_until() block the caller; nothing wakes them early.
#define B_SYSTEM_TIMEBASE 0
bigtime_t system_time();        // monotonic microseconds
status_t snooze(bigtime_t microseconds);
// `time` on the system_time() clock; timebase B_SYSTEM_TIMEBASE.
status_t snooze_until(bigtime_t time, int timebase);
