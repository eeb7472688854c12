/*
 * Lends work memory from one fixed table. A request scans from the first slot, takes the first
 * free one and enlarges its memory if need be; the caller then holds only the bare pointer.
 * Release finds the slot by comparing that pointer.
 */
#include "net/buffer_pool.h"

#include <memory>

#include "session/startup.h"
#include "net/wire_trace.h"

namespace vorn {

namespace {

struct BufferSlot {
  size_t size = 0;
  std::unique_ptr<uint8_t[]> memory;
  bool in_use = false;
};

BufferSlot* slots() {
  static BufferSlot pool[kBufferSlots];
  return pool;
}

}  // namespace

// Frees the slots' memory too, so a pointer still lent out dangles afterwards.
void tmnet_pool_reset() {
  for (int i = 0; i < kBufferSlots; ++i) slots()[i] = BufferSlot{};
}

uint8_t* alloc_buffer(size_t size) {
  for (int i = 0; i < kBufferSlots; ++i) {
    BufferSlot& slot = slots()[i];
    if (slot.in_use) continue;
    // A free slot of 100 bytes serves a request for 40 as it stands, old contents included; a
    // request for 200 replaces it with zeroed memory.
    if (slot.size < size || !slot.memory) {
      // At least one byte, so that even an empty request has memory to name.
      slot.memory = std::make_unique<uint8_t[]>(size ? size : 1);
      slot.size = size;
    }
    slot.in_use = true;
    return slot.memory.get();
  }
  tmnet_log(kTraceErrors, "alloc_buffer: exceeded buffer limit of %d", kBufferSlots);
  throw ProgramEnd(1);
}

void free_buffer(const uint8_t* memory) {
  for (int i = 0; i < kBufferSlots; ++i) {
    BufferSlot& slot = slots()[i];
    if (slot.memory.get() == memory && slot.in_use) {
      slot.in_use = false;
      return;
    }
  }
  tmnet_log(kTraceErrors, "free_buffer: can't find buffer to free");
  throw ProgramEnd(1);
}

int tmnet_buffers_in_use() {
  int n = 0;
  for (int i = 0; i < kBufferSlots; ++i) n += slots()[i].in_use ? 1 : 0;
  return n;
}

}  // namespace vorn
