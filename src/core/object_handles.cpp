/*
 * Hands out slots of one shared table as handles and takes them back. Registration reuses the most
 * recently freed slot before it grows the table, and both release calls go through one recursive
 * routine that ends a handle and then its children. Indexes are 1-based: index i lives in slot i -
 * 1.
 */
#include "core/object_handles.h"

#include <vector>

#include "core/error_report.h"

namespace vorn {

constinit std::vector<handle_table::Slot> handle_table::slots;

namespace {

using handle_table::kIndexBits;
using handle_table::kIndexMask;
using handle_table::Slot;
using handle_table::slot_of;

constexpr uint32_t kGenerationMask = 0xFFFu;

std::vector<Slot>& slots() { return handle_table::slots; }
std::vector<uint32_t>& free_slots() {
  static std::vector<uint32_t> f;
  return f;
}

void release(uint32_t index) {
  Slot& s = slots()[index - 1];
  // Built before the generation moves on, since children hold this old value as their parent:
  // index 5 at generation 1 is 0x100005, its next handle 0x200005.
  const uint32_t handle = static_cast<uint32_t>(s.generation) << kIndexBits | index;
  s.object = nullptr;
  s.kind = HandleKind::none;
  s.parent = 0;
  // A generation never comes back as 0, so a handle is never 0.
  s.generation = static_cast<uint16_t>(s.generation % kGenerationMask + 1);
  free_slots().push_back(index);
  for (uint32_t i = 1; i <= slots().size(); ++i)
    if (slots()[i - 1].kind != HandleKind::none && slots()[i - 1].parent == handle) release(i);
}

}  // namespace

uint32_t oh_register(HandleKind kind, void* object, uint32_t level, uint32_t parent) {
  uint32_t index = 0;
  if (!free_slots().empty()) {
    index = free_slots().back();
    free_slots().pop_back();
  } else if (slots().size() < kIndexMask) {
    slots().emplace_back();
    index = static_cast<uint32_t>(slots().size());
  } else {
    sys_err("OH", __LINE__, "oh_register() - no free handle");
    return 0;
  }
  Slot& s = slots()[index - 1];
  s.object = object;
  s.level = level;
  s.parent = parent;
  s.kind = kind;
  return static_cast<uint32_t>(s.generation) << kIndexBits | index;
}

void oh_release(uint32_t handle) {
  if (slot_of(handle)) release(handle & kIndexMask);
}

void oh_release_level(uint32_t level) {
  for (uint32_t i = 1; i <= slots().size(); ++i) {
    const Slot& s = slots()[i - 1];
    // A child already released with its parent has kind none and is skipped; releasing it again
    // would put its index on the free list twice.
    if (s.kind != HandleKind::none && s.level >= level) release(i);
  }
}

size_t oh_count() { return slots().size() - free_slots().size(); }

}  // namespace vorn
