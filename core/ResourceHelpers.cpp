// Kernel-resource helpers and their diagnostic line.

#include "private/ResourceHelpers.h"

#include <charconv>
#include <cstring>
#include <iostream>

namespace {

// <prefix><code as 32-bit lowercase hex>, translating as "<platform text>"
void write_failure_line(const char* prefix, status_t code) {
  char digits[9];
  auto converted = std::to_chars(digits, digits + sizeof digits, static_cast<uint32>(code), 16);
  *converted.ptr = '\0';
  std::cerr << prefix << digits << ", translating as \"" << strerror(code) << "\"" << std::endl;
}

// The largest size whose rounding up to whole pages still fits in 32 bits.
constexpr size_t kLargestPageRoundable = 0xFFFFF000u;

}  // namespace

sem_id kreate_sem(int32 count, const char* name) {
  sem_id id = create_sem(count, name);
  if (id < 0) write_failure_line("kreate_sem(): failure at create_sem(), error code 0x", id);
  return id;
}

port_id kreate_port(int32 capacity, const char* name) {
  port_id id = create_port(capacity, name);
  if (id < 0) write_failure_line("kreate_port(): failure at create_port(), error code 0x", id);
  return id;
}

void* os_malloc(size_t size) {
  static const char* const kPrefix = "os_malloc(): failure at create_area(), error code 0x";
  // Rounding a larger size would wrap around to a tiny area: refuse it as out of memory.
  if (size > kLargestPageRoundable) {
    write_failure_line(kPrefix, B_NO_MEMORY);
    return NULL;
  }
  size_t rounded = (size + (B_PAGE_SIZE - 1)) & ~size_t(B_PAGE_SIZE - 1);
  void* address = NULL;
  area_id area = create_area("os_malloc_pages", &address, B_ANY_ADDRESS, rounded, B_NO_LOCK,
                             B_READ_AREA | B_WRITE_AREA);
  if (area < 0) {
    write_failure_line(kPrefix, area);
    return NULL;
  }
  return address;
}

void os_free(void* address) {
  // Freeing nothing is no failure, as with free(NULL): a framework whose construction
  // stopped before its buffer existed frees it all the same.
  if (address == NULL)
    return;
  area_id area = area_for(address);
  if (area < 0) {
    write_failure_line("os_free(): failure at area_for(), error code 0x", area);
    return;
  }
  delete_area(area);
}
