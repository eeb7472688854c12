// The common parts of the record operations
// (files/front/record_ops_internal.h).
#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/record_ops_internal.h"

namespace vorn {

void fill_short_record(arb* access, const pfb* physical) {
  if ((access->mode & arb_mode::kLocate) || !access->record) return;
  const uint16_t limit = std::min(physical->record_length, access->buffer_size);
  if (access->record_length >= limit) return;
  uint8_t* from = access->record + access->record_length;
  const size_t n = limit - access->record_length;
  // Without an image the bytes would keep whatever the buffer held before
  // (the previous record): they read as zeros, which is also what the
  // trimming of a file without image takes off.
  if (physical->record_image)
    std::memcpy(from, physical->record_image + access->record_length, n);
  else
    std::memset(from, 0, n);
}

fscb* positioning_scope(const arb* access) {
  fscb* first = access->owner ? access->owner->scopes : nullptr;
  if (!first) return nullptr;
  if (first->type == kFscbConstFields) return first;
  if (first->type == kFscbKeyRange && first->range.key_number == access->key_number) return first;
  return nullptr;
}

WorkBlock::~WorkBlock() {
  if (data_) front_free(data_);
}

bool WorkBlock::allocate(uint32_t n, const char* routine) {
  if (data_) front_free(data_);
  data_ = static_cast<uint8_t*>(front_alloc(std::max<uint32_t>(n, 1)));
  length_ = 0;
  if (!data_) sys_err("FMREC", __LINE__, "%s() - no work block", routine);
  return data_ != nullptr;
}

bool copy_position(arb* access, WorkBlock& copy, const char* routine) {
  if (!copy.allocate(access->position_length, routine)) return false;
  if (access->position && access->position_length) std::memcpy(copy.data(), access->position, access->position_length);
  copy.set_length(access->position ? access->position_length : 0);
  return true;
}

bool same_position(const arb* access, const WorkBlock& copy) {
  if (!access->position) return copy.length() == 0;
  return access->position_length == copy.length() &&
         std::memcmp(access->position, copy.data(), copy.length()) == 0;
}

}  // namespace vorn
