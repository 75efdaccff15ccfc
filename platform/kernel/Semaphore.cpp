// Counting semaphores: a table of type-stable objects, each a Gate (private/Gate.h) with
// a name. The id in the gate's word means a stale id can never touch the count of a
// later semaphore in the same slot; the gate does the counting, the waiting and the
// hand-off in arrival order.

#include <OS.h>

#include <cstring>

#include "private/Gate.h"
#include "private/KernelInternal.h"
#include "private/SlotTable.h"

namespace {

using fk::kernel::SlotTable;

struct alignas(64) Semaphore {
  fk::kernel::Gate gate;
  // Guarded by the table's mutex.
  bool counted = false;
  char name[B_OS_NAME_LENGTH] = {};
};

struct SemaphoreTable {
  SlotTable<Semaphore> slots;
  int64 calls = 0;           // create_sem calls, under slots.Mutex()
  int64 platform_calls = 0;  // create_platform_sem calls, under slots.Mutex()
  int32 live = 0;       // public semaphores alive, under slots.Mutex()
};

// Never destroyed: threads may still use semaphores while the process exits.
SemaphoreTable& table() {
  static SemaphoreTable* instance = new SemaphoreTable;
  return *instance;
}

sem_id create_semaphore(int32 count, const char* name, bool counted) {
  SemaphoreTable& t = table();
  std::lock_guard<std::mutex> lock(t.slots.Mutex());
  (counted ? t.calls : t.platform_calls)++;
  if (status_t fault = fk::kernel::InjectedFault(counted ? kernel_control::Call::CreateSem
                                                         : kernel_control::Call::CreatePlatformSem))
    return fault;
  if (count < 0) return B_BAD_VALUE;
  Semaphore* sem = nullptr;
  sem_id id = t.slots.AllocateLocked(&sem, B_NO_MORE_SEMS);
  if (id < 0) return id;
  copy_kernel_name(sem->name, name != nullptr ? name : "unnamed semaphore");
  sem->counted = counted;
  if (counted) t.live++;
  sem->gate.Open(id, count);
  return id;
}

}  // namespace

void copy_kernel_name(char (&target)[B_OS_NAME_LENGTH], const char* name) {
  if (name == nullptr) name = "";
  size_t length = strnlen(name, B_OS_NAME_LENGTH - 1);
  memcpy(target, name, length);
  target[length] = '\0';
}

sem_id create_sem(int32 count, const char* name) { return create_semaphore(count, name, true); }

sem_id create_platform_sem(int32 count, const char* name) {
  return create_semaphore(count, name, false);
}

status_t delete_sem(sem_id id) {
  SemaphoreTable& t = table();
  Semaphore* sem = t.slots.Lookup(id);
  // Every waiter is told, wakes and returns B_BAD_SEM_ID.
  if (sem == nullptr || !sem->gate.Close(id)) return B_BAD_SEM_ID;
  std::lock_guard<std::mutex> lock(t.slots.Mutex());
  if (sem->counted) t.live--;
  t.slots.ReleaseLocked(id);
  return B_OK;
}

status_t acquire_sem(sem_id id) { return acquire_sem_etc(id, 1, 0, 0); }

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  return sem->gate.Acquire(id, count, flags, timeout);
}

status_t release_sem(sem_id id) { return release_sem_etc(id, 1, 0); }

status_t release_sem_etc(sem_id id, int32 count, uint32 flags) {
  // The woken thread runs when the host schedules it; releasing never yields, with or
  // without B_DO_NOT_RESCHEDULE.
  (void)flags;
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  return sem->gate.Release(id, count);
}

status_t get_sem_count(sem_id id, int32* count) {
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  if (count == nullptr) return B_BAD_VALUE;
  return sem->gate.Count(id, count);
}

status_t get_sem_info(sem_id id, sem_info* info) {
  SemaphoreTable& t = table();
  Semaphore* sem = t.slots.Lookup(id);
  if (sem == nullptr) return B_BAD_SEM_ID;
  if (info == nullptr) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(t.slots.Mutex());
  int32 count;
  if (get_sem_count(id, &count) != B_OK) return B_BAD_SEM_ID;
  info->sem = id;
  info->team = 1;
  memcpy(info->name, sem->name, sizeof info->name);
  info->count = count;
  info->latest_holder = -1;
  return B_OK;
}

namespace fk::kernel {

int64 SemaphoreCalls() {
  std::lock_guard<std::mutex> lock(table().slots.Mutex());
  return table().calls;
}

int64 PlatformSemaphoreCalls() {
  std::lock_guard<std::mutex> lock(table().slots.Mutex());
  return table().platform_calls;
}

int32 LiveSemaphores() {
  std::lock_guard<std::mutex> lock(table().slots.Mutex());
  return table().live;
}

const std::atomic<uint32>* SemaphoreWakeWord(sem_id id) {
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr || !sem->gate.Carries(id)) return nullptr;
  return sem->gate.FirstWaiterWord();
}

int32 SemaphoreSleepers(sem_id id) {
  Semaphore* sem = table().slots.Lookup(id);
  if (sem == nullptr || !sem->gate.Carries(id)) return -1;
  return sem->gate.Sleepers();
}

}  // namespace fk::kernel
