/*
 * Keeps the open editing sessions in a fixed table that owns them and hands out numbers in place
 * of pointers. Opening takes the first free slot and advances its generation; lookup and closing
 * both go through slot_of, which wants a live session and a matching generation. The first editor
 * in slot 0 gets handle 0x00010001.
 */
#include "editors/image/editor_registry.h"

#include <array>

#include "editors/image/image_session.h"

namespace vorn::image_editor {

namespace {

struct Slot {
  uint16_t generation = 0;
  std::unique_ptr<ImageSession> session;
};

std::array<Slot, kMaxDepth>& slots() {
  static std::array<Slot, kMaxDepth> s;
  return s;
}

// Handle: generation in the high 16 bits, slot + 1 in the low ones, so that
// 0 is never a handle.
uint32_t handle_of(size_t slot, uint16_t generation) { return uint32_t{generation} << 16 | uint32_t(slot + 1); }

Slot* slot_of(uint32_t handle) {
  const uint32_t index = (handle & 0xFFFF);
  if (index == 0 || index > slots().size()) return nullptr;
  Slot& s = slots()[index - 1];
  if (!s.session || s.generation != handle >> 16) return nullptr;
  return &s;
}

}  // namespace

uint32_t open_editor(std::unique_ptr<ImageSession> session) {
  for (size_t i = 0; i < slots().size(); ++i) {
    Slot& s = slots()[i];
    if (s.session) continue;
    // Closing leaves the generation in place, so this step is what makes the slot's previous
    // handle stop matching.
    s.generation = static_cast<uint16_t>(s.generation + 1 == 0 ? 1 : s.generation + 1);
    s.session = std::move(session);
    return handle_of(i, s.generation);
  }
  // The table is full: the session is still owned by the parameter and is destroyed on return.
  return 0;
}

ImageSession* find_editor(uint32_t handle) {
  Slot* s = slot_of(handle);
  return s ? s->session.get() : nullptr;
}

void close_editor(uint32_t handle) {
  if (Slot* s = slot_of(handle)) s->session.reset();
}

void close_all_editors() {
  for (Slot& s : slots()) s.session.reset();
}

int32_t open_editors() {
  int32_t n = 0;
  for (const Slot& s : slots()) n += s.session ? 1 : 0;
  return n;
}

}  // namespace vorn::image_editor
