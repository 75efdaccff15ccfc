// A buffer with an inaccessible page on each side, so that a read or write one byte
// outside it faults at once. The bytes sit against one guard page or the other: against
// the trailing one to catch overruns, against the leading one to catch underruns.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class GuardedBuffer {
public:
  enum class Against { END, START };

  GuardedBuffer(size_t size, Against against) : size_(size) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t inner = (size + page - 1) / page * page;
    mapping_size_ = inner + 2 * page;
    void* m = mmap(NULL, mapping_size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) abort();
    mapping_ = static_cast<uint8_t*>(m);
    if (mprotect(mapping_ + page, inner, PROT_READ | PROT_WRITE) != 0) abort();
    data_ = against == Against::START ? mapping_ + page : mapping_ + page + inner - size;
  }
  ~GuardedBuffer() { munmap(mapping_, mapping_size_); }

  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  size_t size() const { return size_; }

private:
  size_t size_;
  size_t mapping_size_;
  uint8_t* mapping_;
  uint8_t* data_;
};
