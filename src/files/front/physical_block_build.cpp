// Building a physical file block from a file description: the block's head
// and, right after it in the same allocation, its key section
// (files/keys/key_structures.h).
#include <cstring>
#include <new>

#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"

namespace vorn {

namespace {
// The key section starts at the first place after the head where a kdb may lie.
constexpr size_t kHeadSize = (sizeof(pfb) + alignof(kdb) - 1) / alignof(kdb) * alignof(kdb);
}  // namespace

pfb* fm_bld_struct(fdb& fd) {
  const size_t section = key_section_size(fd);
  auto* raw = static_cast<uint8_t*>(front_alloc(kHeadSize + section));
  if (!raw) {
    fd.status = kFmNoDriver;
    return nullptr;
  }
  auto* physical = new (raw) pfb{};
  physical->record_length = fd.rec_len;
  physical->variable_length = fd.var_len;
  physical->exact_images = fd.exact_images;
  physical->record_variant = fd.variant;
  physical->kind = fd.kind;
  physical->organisation = fd.org;
  std::memcpy(physical->structure_stamp, fd.stamp, 8);
  physical->owner_level = (fd.options & fm_option::kOwnerLevel) ? fd.first_word : 0;
  if (const uint32_t status = fm_bld_key_section(fd, raw + kHeadSize, section, front.pool, physical->key_section)) {
    front_free(raw);
    fd.status = status;
    return nullptr;
  }
  return physical;
}

void free_key_section(pfb* physical) { fm_free_key_parts(physical->key_section); }

}  // namespace vorn
