// Areas: page-granular anonymous mappings, zero-filled by the host. A table keyed by
// start address finds the area holding any address; ids come from a counter that never
// repeats.

#include <OS.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unordered_map>

#include "private/KernelInternal.h"
#include "private/Seam.h"

namespace {

// One live mapping. `start` and `size` describe exactly what was mapped, and delete_area() hands
// the same pair back to munmap().
struct Area {
  area_id id;
  uintptr_t start;
  size_t size;
  uint32 lock;
  uint32 protection;
  char name[B_OS_NAME_LENGTH];
};

// Both maps change together under the mutex, so each id in `start_of` has its entry in `by_start`.
// Lookups by id rely on that and don't check the second step.
struct AreaTable {
  std::mutex mutex;  // guards everything below
  std::map<uintptr_t, Area> by_start;
  std::unordered_map<area_id, uintptr_t> start_of;
  area_id next_id = 1;
  int64 calls = 0;
};

// Never destroyed: threads may still use areas while the process exits.
AreaTable& table() {
  static AreaTable* instance = new AreaTable;
  return *instance;
}

// Bits other than read and write are ignored; with neither set the pages are mapped but any access
// faults.
int host_protection(uint32 protection) {
  int result = PROT_NONE;
  if (protection & B_READ_AREA) result |= PROT_READ;
  if (protection & B_WRITE_AREA) result |= PROT_WRITE;
  return result;
}

}  // namespace

// Reserves an id under the lock, maps without it, then locks again to register the area. A failure
// after the id is taken uses that id up, and `*start_address` is written only on success.
area_id create_area(const char* name, void** start_address, uint32 address_spec, size_t size,
                    uint32 lock, uint32 protection) {
  AreaTable& t = table();
  area_id id;
  {
    std::lock_guard<std::mutex> guard(t.mutex);
    // Counted before any check, so failed calls count too.
    t.calls++;
    if (status_t fault = fk::kernel::InjectedFault(kernel_control::Call::CreateArea))
      return fault;
    if (start_address == nullptr || size == 0 || size % B_PAGE_SIZE != 0) return B_BAD_VALUE;
    if (lock > B_CONTIGUOUS) return B_BAD_VALUE;
    // Stops before the increment could overflow; INT32_MAX itself is never handed out.
    if (t.next_id == INT32_MAX) return B_NO_MORE_AREAS;
    id = t.next_id++;
  }

  void* hint = nullptr;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  switch (address_spec) {
    case B_ANY_ADDRESS:
    case B_ANY_KERNEL_ADDRESS:
      break;
    case B_BASE_ADDRESS:
      hint = *start_address;
      break;
    case B_EXACT_ADDRESS:
      hint = *start_address;
      // Makes the host fail when the range is already occupied, where plain MAP_FIXED would
      // silently replace what is there.
      flags |= MAP_FIXED_NOREPLACE;
      break;
    default:
      return B_BAD_VALUE;
  }
  void* address =
      fk::kernel::system_calls().mmap(hint, size, host_protection(protection), flags, -1, 0);
  if (address == MAP_FAILED) return address_spec == B_EXACT_ADDRESS ? B_BAD_VALUE : B_NO_MEMORY;
  // Kernels that don't know MAP_FIXED_NOREPLACE take the address as a mere hint and may map
  // elsewhere.
  if (address_spec == B_EXACT_ADDRESS && address != hint) {
    fk::kernel::system_calls().munmap(address, size);
    return B_BAD_VALUE;
  }

  Area area;
  area.id = id;
  area.start = reinterpret_cast<uintptr_t>(address);
  area.size = size;
  area.lock = lock;
  area.protection = protection;
  copy_kernel_name(area.name, name);
  try {
    std::lock_guard<std::mutex> guard(t.mutex);
    t.start_of.emplace(id, area.start);
    try {
      t.by_start.emplace(area.start, area);
    } catch (...) {
      // Takes the first entry back, so that no id is left pointing at a start with no area.
      t.start_of.erase(id);
      throw;
    }
  } catch (const std::bad_alloc&) {
    fk::kernel::system_calls().munmap(address, size);
    return B_NO_MEMORY;
  }
  *start_address = address;
  return id;
}

area_id area_for(void* address) {
  AreaTable& t = table();
  uintptr_t where = reinterpret_cast<uintptr_t>(address);
  std::lock_guard<std::mutex> guard(t.mutex);
  // The first area starting above the address; the one before it is the only candidate. With start
  // 0x10000 and size 0x2000, 0x11fff is inside (offset 0x1fff) and 0x12000 is not.
  auto after = t.by_start.upper_bound(where);
  if (after == t.by_start.begin()) return B_ERROR;
  const Area& area = std::prev(after)->second;
  if (where - area.start >= area.size) return B_ERROR;
  return area.id;
}

status_t delete_area(area_id id) {
  AreaTable& t = table();
  uintptr_t start;
  size_t size;
  {
    std::lock_guard<std::mutex> guard(t.mutex);
    auto found = t.start_of.find(id);
    if (found == t.start_of.end()) return B_BAD_AREA_ID;
    start = found->second;
    auto area = t.by_start.find(start);
    size = area->second.size;
    t.by_start.erase(area);
    t.start_of.erase(found);
  }
  // Unmapped only after the entries are gone: the other way round, a concurrent create_area()
  // could be given this address while the old entry still held its key.
  fk::kernel::system_calls().munmap(reinterpret_cast<void*>(start), size);
  return B_OK;
}

status_t get_area_info(area_id id, area_info* info) {
  if (info == nullptr) return B_BAD_VALUE;
  AreaTable& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto found = t.start_of.find(id);
  if (found == t.start_of.end()) return B_BAD_AREA_ID;
  const Area& area = t.by_start.at(found->second);
  info->area = area.id;
  memcpy(info->name, area.name, sizeof info->name);
  info->size = area.size;
  info->lock = area.lock;
  info->protection = area.protection;
  info->address = reinterpret_cast<void*>(area.start);
  return B_OK;
}

namespace fk::kernel {

int64 AreaCalls() {
  std::lock_guard<std::mutex> guard(table().mutex);
  return table().calls;
}

int32 LiveAreas() {
  std::lock_guard<std::mutex> guard(table().mutex);
  return int32(table().start_of.size());
}

}  // namespace fk::kernel
