// The wire protocol's work buffers: 30 slots whose memory stays with the
// slot when it is released and is reused by the next request that fits, so
// that a long run of SHOW exchanges allocates nothing after the first few.
//
// Running out of slots, or releasing memory no slot holds, is a fault of the
// program: traced and the program ends with exit code 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

constexpr int kBufferSlots = 30;

// Empties every slot (network start-up).
void tmnet_pool_reset();

// The first free slot, its memory grown to size bytes when smaller.
uint8_t* alloc_buffer(size_t size);

// Releases the slot holding memory.
void free_buffer(const uint8_t* memory);

// Slots in use (tests).
int tmnet_buffers_in_use();

// A pool buffer for one scope.
class PoolBuffer {
 public:
  explicit PoolBuffer(size_t size) : memory_(alloc_buffer(size)) {}
  ~PoolBuffer() { free_buffer(memory_); }
  PoolBuffer(const PoolBuffer&) = delete;
  PoolBuffer& operator=(const PoolBuffer&) = delete;
  uint8_t* get() const { return memory_; }

 private:
  uint8_t* memory_;
};

}  // namespace vorn
