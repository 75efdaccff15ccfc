// Kernel threads on POSIX threads.
//
// Every thread has a record in the registry while it lives: spawned ones from
// spawn_thread() on, others (main, threads started by a library) from their first
// find_thread(NULL). A record leaves the registry when its thread ends, so
// find_thread(name) no longer finds it and wait_for_thread() on its id fails at once;
// threads already waiting hold the record and are woken with the exit value.
// Priorities are recorded only: changing real scheduling needs privileges.

#include <OS.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "private/KernelInternal.h"
#include "private/Seam.h"

namespace {

struct ThreadRecord {
  thread_id id = -1;
  bool spawned = false;
  thread_func function = nullptr;
  void* data = nullptr;
  // Guarded by the registry mutex.
  char name[B_OS_NAME_LENGTH] = {};
  int32 priority = B_NORMAL_PRIORITY;
  // Guarded by `mutex`.
  std::mutex mutex;
  std::condition_variable changed;
  bool resumed = false;
  bool ended = false;
  std::atomic<int32> waits{0};  // kernel waits the thread is in (see MarkWaiting)
  status_t exit_value = B_OK;
};

struct Registry {
  std::mutex mutex;  // guards everything below and the records' names and priorities
  std::unordered_map<thread_id, std::shared_ptr<ThreadRecord>> live;
  thread_id next_id = 1;
  int64 spawn_calls = 0;
  int32 live_spawned = 0;
};

// Never destroyed: threads may still end while the process exits.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

void set_host_name(const char* name) {
  char host_name[16];  // the host keeps 15 bytes: the rest is cut off on purpose
  const size_t length = strnlen(name, sizeof host_name - 1);
  memcpy(host_name, name, length);
  host_name[length] = '\0';
  pthread_setname_np(pthread_self(), host_name);
}

// Ends the record when its thread ends, however it ends (return or exit_thread()).
struct Self {
  std::shared_ptr<ThreadRecord> record;
  ~Self();
};

thread_local Self tSelf;
thread_local ThreadRecord* tSelfRaw = nullptr;  // tSelf.record, without the TLS wrapper call

Self::~Self() {
  tSelfRaw = nullptr;
  if (record == nullptr) return;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(record->id);
    if (record->spawned) r.live_spawned--;
  }
  std::lock_guard<std::mutex> lock(record->mutex);
  record->ended = true;
  record->changed.notify_all();
}

// Gives a thread that spawn_thread() did not create (main, a library's thread) its record.
ThreadRecord* adopt_current_thread() {
  auto record = std::make_shared<ThreadRecord>();
  char host_name[16] = {};
  if (pthread_getname_np(pthread_self(), host_name, sizeof host_name) != 0) host_name[0] = '\0';
  copy_kernel_name(record->name, host_name);
  record->resumed = true;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    record->id = r.next_id++;
    r.live.emplace(record->id, record);
  }
  tSelf.record = record;
  tSelfRaw = record.get();
  return record.get();
}

void* thread_entry(void* argument) {
  std::unique_ptr<std::shared_ptr<ThreadRecord>> handed(
      static_cast<std::shared_ptr<ThreadRecord>*>(argument));
  ThreadRecord* record = handed->get();
  tSelf.record = std::move(*handed);
  tSelfRaw = record;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    set_host_name(record->name);
  }
  {
    std::unique_lock<std::mutex> lock(record->mutex);
    record->changed.wait(lock, [&] { return record->resumed; });
  }
  status_t result = record->function(record->data);
  std::lock_guard<std::mutex> lock(record->mutex);
  record->exit_value = result;
  return nullptr;
}

std::shared_ptr<ThreadRecord> find_record(thread_id id) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.live.find(id);
  return found == r.live.end() ? nullptr : found->second;
}

int32 clamp_priority(int32 priority) {
  if (priority < B_IDLE_PRIORITY) return B_IDLE_PRIORITY;
  if (priority > B_REAL_TIME_PRIORITY) return B_REAL_TIME_PRIORITY;
  return priority;
}

}  // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data) {
  Registry& r = registry();
  std::shared_ptr<ThreadRecord> record;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.spawn_calls++;
    if (status_t fault = fk::kernel::InjectedFault(kernel_control::Call::SpawnThread))
      return fault;
    if (function == nullptr) return B_BAD_VALUE;
    if (r.next_id == INT32_MAX) return B_NO_MORE_THREADS;
    try {
      record = std::make_shared<ThreadRecord>();
      record->id = r.next_id++;
      record->spawned = true;
      record->function = function;
      record->data = data;
      record->priority = clamp_priority(priority);
      copy_kernel_name(record->name, name != nullptr ? name : "unnamed thread");
      r.live.emplace(record->id, record);
    } catch (const std::bad_alloc&) {
      return B_NO_MEMORY;
    }
    r.live_spawned++;
  }

  // The kernel's own allocations use the throwing new, so a test's injected failure of
  // the non-throwing one only ever hits the caller's allocations.
  std::shared_ptr<ThreadRecord>* handed = nullptr;
  try {
    handed = new std::shared_ptr<ThreadRecord>(record);
  } catch (const std::bad_alloc&) {
  }
  int error = ENOMEM;
  if (handed != nullptr) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    error = fk::kernel::system_calls().pthread_create(&handle, &attributes, thread_entry, handed);
    pthread_attr_destroy(&attributes);
    if (error != 0) delete handed;
  }
  if (error != 0) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(record->id);
    r.live_spawned--;
    return error == EAGAIN ? B_NO_MORE_THREADS : B_NO_MEMORY;
  }
  return record->id;
}

status_t resume_thread(thread_id id) {
  std::shared_ptr<ThreadRecord> record = find_record(id);
  if (record == nullptr) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> lock(record->mutex);
  if (record->resumed) return B_BAD_THREAD_STATE;
  record->resumed = true;
  record->changed.notify_all();
  return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exit_value) {
  std::shared_ptr<ThreadRecord> record = find_record(id);
  if (record == nullptr) return B_BAD_THREAD_ID;
  if (record.get() == tSelfRaw) return B_NOT_ALLOWED;  // would wait forever
  fk::kernel::MarkWaiting(true);
  std::unique_lock<std::mutex> lock(record->mutex);
  // A thread that was never started would never end: waiting starts it.
  if (!record->resumed) {
    record->resumed = true;
    record->changed.notify_all();
  }
  record->changed.wait(lock, [&] { return record->ended; });
  if (exit_value != nullptr) *exit_value = record->exit_value;
  lock.unlock();
  fk::kernel::MarkWaiting(false);
  return B_OK;
}

thread_id find_thread(const char* name) {
  if (name == nullptr) {
    ThreadRecord* self = tSelfRaw;
    if (self == nullptr) self = adopt_current_thread();
    return self->id;
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  thread_id found = B_NAME_NOT_FOUND;
  for (const auto& [id, record] : r.live) {
    if (strncmp(record->name, name, B_OS_NAME_LENGTH - 1) == 0 && (found < 0 || id < found))
      found = id;
  }
  return found;
}

status_t rename_thread(thread_id id, const char* name) {
  if (name == nullptr) return B_BAD_VALUE;
  std::shared_ptr<ThreadRecord> record = find_record(id);
  if (record == nullptr) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> lock(registry().mutex);
  copy_kernel_name(record->name, name);
  // The host name can only be set safely from the thread itself.
  if (record.get() == tSelfRaw) set_host_name(record->name);
  return B_OK;
}

status_t set_thread_priority(thread_id id, int32 priority) {
  std::shared_ptr<ThreadRecord> record = find_record(id);
  if (record == nullptr) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> lock(registry().mutex);
  int32 previous = record->priority;
  record->priority = clamp_priority(priority);
  return previous;
}

status_t get_thread_info(thread_id id, thread_info* info) {
  if (info == nullptr) return B_BAD_VALUE;
  std::shared_ptr<ThreadRecord> record = find_record(id);
  if (record == nullptr) return B_BAD_THREAD_ID;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    memcpy(info->name, record->name, sizeof info->name);
    info->priority = record->priority;
  }
  info->thread = id;
  info->team = 1;
  std::lock_guard<std::mutex> lock(record->mutex);
  if (!record->resumed)
    info->state = B_THREAD_SUSPENDED;
  else if (record->waits.load(std::memory_order_relaxed) > 0)
    info->state = B_THREAD_WAITING;
  else
    info->state = B_THREAD_RUNNING;
  return B_OK;
}

status_t get_next_thread_info(team_id team, int32* cookie, thread_info* info) {
  if ((team != 0 && team != 1) || cookie == nullptr || info == nullptr) return B_BAD_VALUE;
  for (;;) {
    thread_id next = -1;
    {
      Registry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      for (const auto& entry : r.live) {
        const thread_id id = entry.first;
        if (id > *cookie && (next < 0 || id < next)) next = id;
      }
    }
    if (next < 0) return B_BAD_VALUE;
    *cookie = next;
    // A thread that ended meanwhile is passed over.
    if (get_thread_info(next, info) == B_OK) return B_OK;
  }
}

void exit_thread(status_t status) {
  ThreadRecord* self = tSelfRaw;
  if (self == nullptr) self = adopt_current_thread();
  {
    std::lock_guard<std::mutex> lock(self->mutex);
    self->exit_value = status;
  }
  // Ends the host thread; the thread-local Self ends the record on the way out.
  pthread_exit(nullptr);
}

namespace fk::kernel {

void MarkWaiting(bool waiting) {
  ThreadRecord* self = tSelfRaw;
  if (self == nullptr) self = adopt_current_thread();
  self->waits.fetch_add(waiting ? 1 : -1, std::memory_order_relaxed);
}

int64 SpawnCalls() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().spawn_calls;
}

int32 LiveThreads() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().live_spawned;
}

}  // namespace fk::kernel
