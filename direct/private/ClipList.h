// The clip list of a direct window: the visible parts of its content area, kept in heap
// storage from realloc() and released with free().
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

#include <cstddef>

// Makes `list` a copy of the `count` rectangles at `source`, reusing its storage. When
// storage cannot be had, the old list is released and the window is left with no
// rectangle (count 0, list NULL), so nothing is copied until a later replacement works.
void replace_clip_list(clipping_rect*& list, uint32& list_count, const clipping_rect* source,
                       uint32 count);

// Releases the storage; the list is then empty.
void free_clip_list(clipping_rect*& list, uint32& list_count);

// For tests: the storage is grown through `resizer` instead of realloc() from now on;
// NULL restores realloc().
using clip_storage_resizer = void* (*)(void* storage, size_t bytes);
void set_clip_storage_resizer(clip_storage_resizer resizer);
