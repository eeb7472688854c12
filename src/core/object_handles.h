// Handles: the 32-bit words by which ILF data areas and stored records name
// objects that live in memory (access blocks, key buffers).
//
// A data area keeps 4-byte words, so it can hold no 64-bit pointer; it holds
// a handle instead. A handle is a slot number (low 20 bits) and the slot's
// generation (high 12 bits): a handle whose object was released no longer
// matches its slot, so a stale word is answered with null instead of a freed
// object. Each handle belongs to a recovery level and is released with it,
// in step with the files and pools of that level. 0 is never a handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// process: a process control block of the process runtime, named by the
// parent word of an invocation request. scan_block: a scan's run-time
// block, named by the scan record; scan_record: the record a scan hands to
// the SCAN statements (runtime/scan/). stream: a text stream ILF code
// opened by RT_OPEN_STREAM.
enum class HandleKind : uint8_t { none, access_block, key_buffer, process, scan_block, scan_record, stream };

// A new handle for object at level; 0 when the table is full (reported).
// A handle with a parent is released with it: an access block attached to
// another does not outlive the one it hangs on.
uint32_t oh_register(HandleKind kind, void* object, uint32_t level, uint32_t parent = 0);

// The table the handles index, declared here so that a lookup is answered
// inline: every file statement looks up its access block by handle.
namespace handle_table {
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
struct Slot {
  void* object = nullptr;
  uint32_t level = 0;
  uint32_t parent = 0;
  uint16_t generation = 1;
  HandleKind kind = HandleKind::none;
};
// Slot n of handle index n + 1; built before any other static object
// (constant-initialised), so it outlives every user.
extern constinit std::vector<Slot> slots;
// The slot a live handle names; null for 0, an index past the table, a
// released slot or an older generation.
inline Slot* slot_of(uint32_t handle) {
  const uint32_t index = handle & kIndexMask;
  if (index == 0 || index > slots.size()) return nullptr;
  Slot& s = slots[index - 1];
  if (s.kind == HandleKind::none || s.generation != (handle >> kIndexBits)) return nullptr;
  return &s;
}
}  // namespace handle_table

// The object a handle names, or null for 0, a released handle or one of
// another kind.
inline void* oh_lookup(uint32_t handle, HandleKind kind) {
  const handle_table::Slot* s = handle_table::slot_of(handle);
  return s && s->kind == kind ? s->object : nullptr;
}
template <typename T>
T* oh_get(uint32_t handle, HandleKind kind) {
  return static_cast<T*>(oh_lookup(handle, kind));
}
// Forgets a handle and its children (0 and stale handles are ignored).
void oh_release(uint32_t handle);
// Forgets every handle registered at level or above (the level's release).
void oh_release_level(uint32_t level);
// Handles in use, for tests.
size_t oh_count();

}  // namespace vorn
