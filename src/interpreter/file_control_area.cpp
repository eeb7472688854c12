/*
 * Stores handles, not pointers, in the area's bytes, so an object that is gone reads as null when
 * looked up.
 */
#include "interpreter/file_control_area.h"

#include <cstring>

#include "core/control_block.h"
#include "core/object_handles.h"
#include "core/pool_memory.h"

namespace vorn {

void FileControl::set_main(arb* access) {
  // Must come first: it releases the old handle and zeroes the word filled next.
  clear_main();
  put_u32(a_, file_control::kMain, access ? oh_register(HandleKind::access_block, access, open_level()) : 0);
}

void FileControl::clear_main() {
  // Needs the word still intact, as main_handle() reads it.
  oh_release(main_handle());
  put_u32(a_, file_control::kMain, 0);
  clear_held();
}

// The key buffers belong to the process's pool and live as long as it.
uint8_t* FileControl::key_buffer(size_t slot) {
  if (auto* b = oh_get<uint8_t>(get_u32(a_, slot), HandleKind::key_buffer)) return b;
  auto* b = static_cast<uint8_t*>(mm_alloc(mm_get_pool(" PIPOOL    ", ctl.family_level), kKeyBufferSize));
  // The slot stays unchanged, so a later call tries again.
  if (!b) return nullptr;
  std::memset(b, 0, kKeyBufferSize);
  put_u32(a_, slot, oh_register(HandleKind::key_buffer, b, ctl.family_level));
  return b;
}

arb* LoopArea::access() const { return oh_get<arb>(access_handle(), HandleKind::access_block); }

}  // namespace vorn
