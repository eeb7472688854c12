// Memory files: holds. A stream holds at most one record. Another stream of
// the process may take a held record over: a plain holder loses its hold, a
// shareable holder keeps a shared hold, whose later delete or rewrite is
// refused when the record changed meanwhile (checked against a copy saved
// when the first other change was made).
#include <cstring>
#include <vector>

#include "files/status/file_status.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"

namespace vorn {

namespace {
mpb* next_holder(mpb* stream) { return static_cast<mpb*>(stream->hold_link.next); }

void drop_saved_copy(mpb* stream) {
  if (stream->saved_copy) mm_free(stream->saved_copy);
  stream->saved_copy = nullptr;
  stream->saved_copy_length = 0;
}
}  // namespace

void release_hold(mpb* stream) {
  if (stream->hold != kHoldNone) ut_remove_from_lst(stream, &stream->hold_link, &stream->mpb_mfb->holds);
  stream->hold = kHoldNone;
  stream->held = nullptr;
  drop_saved_copy(stream);
}

bool mm_hold(arb* access, mpb* stream, RecordSlot* slot) {
  mfb* file = stream->mpb_mfb;
  for (mpb* other = static_cast<mpb*>(file->holds.first); other;) {
    mpb* next = next_holder(other);
    if (other != stream && other->held == slot) {
      if (access->mode & arb_mode::kRefuseHeld) {
        release_hold(stream);
        access->status = kFmHeldByOther;
        return false;
      }
      if (other->hold == kHoldShareable) other->hold = kHoldShared;
      else if (other->hold == kHoldPlain) release_hold(other);
    }
    other = next;
  }
  drop_saved_copy(stream);
  if (stream->hold == kHoldNone) ut_add_to_lst(stream, &stream->hold_link, &file->holds);
  stream->held = slot;
  const uint16_t both = arb_mode::kHold | arb_mode::kShareable;
  stream->hold = (access->mode & both) == both ? kHoldShareable : kHoldPlain;
  return true;
}

// Other shared holders of the slot that have no copy yet keep the record as
// it is now, so that their own later change can see it was changed.
void save_shared_copies(mpb* changer, RecordSlot* slot) {
  mfb* file = changer->mpb_mfb;
  for (mpb* other = static_cast<mpb*>(file->holds.first); other; other = next_holder(other)) {
    if (other == changer || other->held != slot || other->hold != kHoldShared || other->saved_copy) continue;
    std::vector<uint8_t> current(file->record_length + 1u);
    const uint16_t length = logical_record(file, slot, current.data());
    other->saved_copy = static_cast<uint8_t*>(mm_alloc(mm_system_pool(), length + 1u));
    std::memcpy(other->saved_copy, current.data(), length);
    other->saved_copy_length = length;
  }
}

bool shared_copy_changed(const mpb* stream) {
  if (stream->hold != kHoldShared || !stream->saved_copy) return false;
  const mfb* file = stream->mpb_mfb;
  std::vector<uint8_t> current(file->record_length + 1u);
  const uint16_t length = logical_record(file, stream->held, current.data());
  return length != stream->saved_copy_length || std::memcmp(current.data(), stream->saved_copy, length) != 0;
}

// Every stream that holds the slot lets it go (the record is being deleted).
void release_holds_of(mfb* file, RecordSlot* slot) {
  for (mpb* other = static_cast<mpb*>(file->holds.first); other;) {
    mpb* next = next_holder(other);
    if (other->held == slot) release_hold(other);
    other = next;
  }
}

bool mm_release(arb* access, STRM* stream) {
  mpb* block = stream_block(stream);
  if (!block || block->hold == kHoldNone) {
    access->status = kFmNotHeld;
    return false;
  }
  release_hold(block);
  return true;
}

}  // namespace vorn
