// A table of type-stable kernel objects addressed by id.
//
// Objects live in chunks that are allocated on first use and never freed, so a pointer
// looked up from any id, even a stale one, always points at a live object of type T;
// the object itself tells whether it still carries that id. An id is
// (generation << 16) | slot: lookup is an array index, and since a slot's generation
// only grows, no id is ever handed out twice. A slot whose generation is used up is
// retired.
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include <SupportDefs.h>

namespace fk::kernel {

template <typename T>
class SlotTable {
public:
  static constexpr uint32 kSlotBits = 16;
  static constexpr uint32 kSlotCount = 1u << kSlotBits;
  static constexpr uint32 kChunkSlots = 1024;
  static constexpr uint32 kChunkCount = kSlotCount / kChunkSlots;
  static constexpr uint32 kMaxGeneration = 0x7FFF;  // keeps every id positive

  SlotTable() = default;
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  // The object in the slot that `id` names, or NULL when no such slot was ever used.
  // Lock-free; the caller checks the id stored in the object.
  T* Lookup(int32 id) const {
    if (id <= 0) return nullptr;
    uint32 index = uint32(id) & (kSlotCount - 1);
    T* chunk = fChunks[index / kChunkSlots].load(std::memory_order_acquire);
    return chunk != nullptr ? &chunk[index % kChunkSlots] : nullptr;
  }

  // Guards allocation, release and whatever the owner keeps per slot.
  std::mutex& Mutex() { return fMutex; }

  // With Mutex() held: a new id and its object, or a negative error (`exhausted` when
  // every slot is taken or retired, B_NO_MEMORY when a chunk cannot be allocated).
  int32 AllocateLocked(T** object, status_t exhausted) {
    uint32 index;
    if (!fFree.empty()) {
      index = fFree.back();
      fFree.pop_back();
    } else {
      if (fUsed == kSlotCount) return exhausted;
      index = fUsed;
      std::atomic<T*>& chunk = fChunks[index / kChunkSlots];
      if (chunk.load(std::memory_order_relaxed) == nullptr) {
        // The throwing new: tests that fail the non-throwing one aim at the caller's
        // allocations, not the kernel's.
        T* fresh;
        try {
          fresh = new T[kChunkSlots];
        } catch (const std::bad_alloc&) {
          return B_NO_MEMORY;
        }
        chunk.store(fresh, std::memory_order_release);
      }
      if (fGeneration.size() <= index) {
        try {
          fGeneration.resize(index + 1, 0);
        } catch (const std::bad_alloc&) {
          return B_NO_MEMORY;
        }
      }
      fUsed++;
    }
    uint32 generation = ++fGeneration[index];
    *object = Lookup(int32((generation << kSlotBits) | index));
    return int32((generation << kSlotBits) | index);
  }

  // With Mutex() held: gives the slot of `id` back for a later id.
  void ReleaseLocked(int32 id) {
    uint32 index = uint32(id) & (kSlotCount - 1);
    if (fGeneration[index] >= kMaxGeneration) return;  // retired for good
    try {
      fFree.push_back(index);
    } catch (const std::bad_alloc&) {
      // The slot is lost; ids stay unique.
    }
  }

  // With Mutex() held: calls f(object) for every slot that was ever used.
  template <typename F>
  void ForEachLocked(F&& f) {
    for (uint32 index = 0; index < fUsed; index++)
      f(*Lookup(int32((1u << kSlotBits) | index)));
  }

private:
  std::atomic<T*> fChunks[kChunkCount] = {};
  std::mutex fMutex;
  uint32 fUsed = 0;
  std::vector<uint32> fFree;
  std::vector<uint16> fGeneration;
};

}  // namespace fk::kernel
