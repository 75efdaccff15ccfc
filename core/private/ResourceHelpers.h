// Kernel-resource helpers. Each makes one kernel call and, when it fails, writes one
// diagnostic line on the standard error stream before handing the failure back:
//   <prefix><code in lowercase hex, no leading zeros>, translating as "<strerror text>"
#pragma once

#include <OS.h>

sem_id kreate_sem(int32 count, const char* name);
port_id kreate_port(int32 capacity, const char* name);
// Page memory in an area of its own named "os_malloc_pages", zero-filled; NULL on failure.
void* os_malloc(size_t size);
// Frees memory from os_malloc(); NULL does nothing, and a pointer that lies in no area
// only writes its line.
void os_free(void* address);
