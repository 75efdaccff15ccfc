// Ports: FIFO queues of fixed capacity built on two semaphores, one counting free
// places and one counting queued messages. A writer takes a free place, copies its
// message in under the port's mutex and releases a queued message; a reader does the
// reverse. A hand-off therefore costs at most the one futex wake of the semaphore the
// other side sleeps on. Message buffers are kept and reused, so steady traffic does not
// allocate.
//
// Ports are type-stable objects in a SlotTable; every field is guarded by the port's
// own mutex, and every operation checks under it that the port still carries the id.

#include <OS.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "private/KernelInternal.h"
#include "private/SlotTable.h"

namespace {

using fk::kernel::SlotTable;

struct Message {
  int32 code = 0;
  size_t size = 0;
  std::vector<uint8> data;  // capacity kept between messages
};

struct Port {
  std::mutex mutex;  // guards every field below
  port_id id = 0;    // 0 while the slot is free
  sem_id free_places = -1;
  sem_id queued_messages = -1;
  std::vector<Message> queue;  // ring of `capacity` messages
  size_t head = 0;
  size_t queued = 0;
  bool counted = false;
  char name[B_OS_NAME_LENGTH] = {};
};

struct PortTable {
  SlotTable<Port> slots;
  int64 calls = 0;  // create_port calls, under slots.Mutex()
  int32 live = 0;   // public ports alive, under slots.Mutex()
};

// Never destroyed: threads may still use ports while the process exits.
PortTable& table() {
  static PortTable* instance = new PortTable;
  return *instance;
}

// The semaphore a writer (`for_writer`) or reader waits on, or -1 when `id` is gone.
sem_id port_semaphore(Port& port, port_id id, bool for_writer) {
  std::lock_guard<std::mutex> lock(port.mutex);
  if (port.id != id) return -1;
  return for_writer ? port.free_places : port.queued_messages;
}

status_t wait_on(sem_id sem, uint32 flags, bigtime_t timeout) {
  status_t result = acquire_sem_etc(sem, 1, flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT),
                                    timeout);
  return result == B_BAD_SEM_ID ? B_BAD_PORT_ID : result;
}

port_id create_message_port(int32 capacity, const char* name, bool counted) {
  PortTable& t = table();
  std::lock_guard<std::mutex> table_lock(t.slots.Mutex());
  if (counted) {
    t.calls++;
    if (status_t fault = fk::kernel::InjectedFault(kernel_control::Call::CreatePort))
      return fault;
  }
  if (capacity < 1 || capacity > B_MAX_PORT_COUNT) return B_BAD_VALUE;
  std::vector<Message> queue;
  try {
    queue.resize(size_t(capacity));
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  sem_id free_places = create_platform_sem(capacity, "port free places");
  if (free_places < 0) return free_places == B_NO_MORE_SEMS ? B_NO_MORE_PORTS : free_places;
  sem_id queued_messages = create_platform_sem(0, "port queued messages");
  if (queued_messages < 0) {
    delete_sem(free_places);
    return queued_messages == B_NO_MORE_SEMS ? B_NO_MORE_PORTS : queued_messages;
  }
  Port* port = nullptr;
  port_id id = t.slots.AllocateLocked(&port, B_NO_MORE_PORTS);
  if (id < 0) {
    delete_sem(free_places);
    delete_sem(queued_messages);
    return id;
  }
  std::lock_guard<std::mutex> lock(port->mutex);
  port->free_places = free_places;
  port->queued_messages = queued_messages;
  port->queue.swap(queue);
  port->head = 0;
  port->queued = 0;
  port->counted = counted;
  copy_kernel_name(port->name, name != nullptr ? name : "unnamed port");
  port->id = id;
  if (counted) t.live++;
  return id;
}

}  // namespace

port_id create_port(int32 capacity, const char* name) {
  return create_message_port(capacity, name, true);
}

port_id create_platform_port(int32 capacity, const char* name) {
  return create_message_port(capacity, name, false);
}

status_t delete_port(port_id id) {
  PortTable& t = table();
  Port* port = t.slots.Lookup(id);
  if (port == nullptr) return B_BAD_PORT_ID;
  sem_id free_places, queued_messages;
  bool counted;
  std::vector<Message> queue;
  {
    std::lock_guard<std::mutex> lock(port->mutex);
    if (port->id != id) return B_BAD_PORT_ID;
    port->id = 0;
    free_places = port->free_places;
    queued_messages = port->queued_messages;
    counted = port->counted;
    port->free_places = port->queued_messages = -1;
    port->queue.swap(queue);  // freed below, outside the lock
    port->queued = 0;
  }
  // Blocked readers and writers wake with B_BAD_SEM_ID, which they report as
  // B_BAD_PORT_ID.
  delete_sem(free_places);
  delete_sem(queued_messages);
  std::lock_guard<std::mutex> table_lock(t.slots.Mutex());
  if (counted) t.live--;
  t.slots.ReleaseLocked(id);
  return B_OK;
}

status_t write_port(port_id id, int32 code, const void* buffer, size_t buffer_size) {
  return write_port_etc(id, code, buffer, buffer_size, 0, 0);
}

status_t write_port_etc(port_id id, int32 code, const void* buffer, size_t buffer_size,
                        uint32 flags, bigtime_t timeout) {
  Port* port = table().slots.Lookup(id);
  if (port == nullptr) return B_BAD_PORT_ID;
  if (buffer_size > B_MAX_PORT_MESSAGE_SIZE || (buffer == nullptr && buffer_size > 0))
    return B_BAD_VALUE;
  sem_id free_places = port_semaphore(*port, id, true);
  if (free_places < 0) return B_BAD_PORT_ID;
  if (status_t result = wait_on(free_places, flags, timeout); result != B_OK) return result;

  sem_id queued_messages;
  {
    std::lock_guard<std::mutex> lock(port->mutex);
    if (port->id != id) return B_BAD_PORT_ID;
    Message& message = port->queue[(port->head + port->queued) % port->queue.size()];
    try {
      message.data.resize(buffer_size);
    } catch (const std::bad_alloc&) {
      release_sem(free_places);
      return B_NO_MEMORY;
    }
    if (buffer_size > 0) memcpy(message.data.data(), buffer, buffer_size);
    message.code = code;
    message.size = buffer_size;
    port->queued++;
    queued_messages = port->queued_messages;
  }
  release_sem(queued_messages);
  return B_OK;
}

ssize_t read_port(port_id id, int32* code, void* buffer, size_t buffer_size) {
  return read_port_etc(id, code, buffer, buffer_size, 0, 0);
}

ssize_t read_port_etc(port_id id, int32* code, void* buffer, size_t buffer_size, uint32 flags,
                      bigtime_t timeout) {
  Port* port = table().slots.Lookup(id);
  if (port == nullptr) return B_BAD_PORT_ID;
  if (buffer == nullptr && buffer_size > 0) return B_BAD_VALUE;
  sem_id queued_messages = port_semaphore(*port, id, false);
  if (queued_messages < 0) return B_BAD_PORT_ID;
  if (status_t result = wait_on(queued_messages, flags, timeout); result != B_OK) return result;

  sem_id free_places;
  size_t copied;
  {
    std::lock_guard<std::mutex> lock(port->mutex);
    if (port->id != id) return B_BAD_PORT_ID;
    Message& message = port->queue[port->head];
    copied = std::min(message.size, buffer_size);
    if (copied > 0) memcpy(buffer, message.data.data(), copied);
    if (code != nullptr) *code = message.code;
    port->head = (port->head + 1) % port->queue.size();
    port->queued--;
    free_places = port->free_places;
  }
  release_sem(free_places);
  return ssize_t(copied);
}

ssize_t port_buffer_size(port_id id) {
  Port* port = table().slots.Lookup(id);
  if (port == nullptr) return B_BAD_PORT_ID;
  sem_id queued_messages = port_semaphore(*port, id, false);
  if (queued_messages < 0) return B_BAD_PORT_ID;
  // Waits for a message, looks at its size and leaves it queued.
  if (status_t result = wait_on(queued_messages, 0, 0); result != B_OK) return result;
  ssize_t size;
  {
    std::lock_guard<std::mutex> lock(port->mutex);
    if (port->id != id) return B_BAD_PORT_ID;
    size = ssize_t(port->queue[port->head].size);
  }
  release_sem(queued_messages);
  return size;
}

ssize_t port_count(port_id id) {
  Port* port = table().slots.Lookup(id);
  if (port == nullptr) return B_BAD_PORT_ID;
  std::lock_guard<std::mutex> lock(port->mutex);
  if (port->id != id) return B_BAD_PORT_ID;
  return ssize_t(port->queued);
}

port_id find_port(const char* name) {
  if (name == nullptr) return B_BAD_VALUE;
  PortTable& t = table();
  port_id found = B_NAME_NOT_FOUND;
  std::lock_guard<std::mutex> table_lock(t.slots.Mutex());
  t.slots.ForEachLocked([&](Port& port) {
    if (found >= 0) return;
    std::lock_guard<std::mutex> lock(port.mutex);
    if (port.id != 0 && strncmp(port.name, name, B_OS_NAME_LENGTH - 1) == 0) found = port.id;
  });
  return found;
}

namespace fk::kernel {

int64 PortCalls() {
  std::lock_guard<std::mutex> lock(table().slots.Mutex());
  return table().calls;
}

int32 LivePorts() {
  std::lock_guard<std::mutex> lock(table().slots.Mutex());
  return table().live;
}

}  // namespace fk::kernel
