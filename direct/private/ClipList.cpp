/*
 * Keeps a heap copy of a rectangle list, resizing one block from one replacement to the next.
 * Pointer and count change together, ending as NULL and 0 when nothing is held. No lock is taken
 * on them, so callers must serialise access.
 */
#include "ClipList.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<clip_storage_resizer> test_resizer{NULL};

void* resize_storage(void* storage, size_t bytes) {
  const clip_storage_resizer resizer = test_resizer.load(std::memory_order_relaxed);
  return resizer != NULL ? resizer(storage, bytes) : realloc(storage, bytes);
}

}  // namespace

void replace_clip_list(clipping_rect*& list, uint32& list_count, const clipping_rect* source,
                       uint32 count) {
  // Handled apart because realloc() to size 0 may free the block and return NULL, and the failure
  // path would free it again.
  if (count == 0) {
    free_clip_list(list, list_count);
    return;
  }
  void* storage = resize_storage(list, size_t(count) * sizeof(clipping_rect));
  if (storage == NULL) {
    // realloc() left the old block alone: release it rather than keep a list that no
    // longer matches the window.
    free_clip_list(list, list_count);
    return;
  }
  list = static_cast<clipping_rect*>(storage);
  list_count = count;
  memcpy(list, source, size_t(count) * sizeof(clipping_rect));
}

void free_clip_list(clipping_rect*& list, uint32& list_count) {
  free(list);
  list = NULL;
  list_count = 0;
}

void set_clip_storage_resizer(clip_storage_resizer resizer) {
  test_resizer.store(resizer, std::memory_order_relaxed);
}
