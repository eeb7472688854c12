/*
 * Lets callers that hold an arb use the key routines that work on a KeyAccess. A view is filled
 * from the arb, its owner and the current stream, then passed to the routine of the same name;
 * three of the wrappers afterwards copy the view back into the arb and stream.
 */
#include "files/front/access_keys.h"

#include "files/driver_interface/file_blocks.h"

namespace vorn {

// Accepts a null arb, owner, stream or physical file; the view fields that depend on it keep their
// defaults.
KeyAccess key_access_of(const arb* access) {
  KeyAccess view;
  const sarb* slave = access ? access->owner : nullptr;
  const STRM* stream = slave ? slave->current : nullptr;
  if (stream && stream->file && stream->file->physical) {
    view.file_keys = &stream->file->physical->key_section;
    view.stream_state = stream->state;
    view.start_key_number = stream->key_number;
  }
  if (slave) view.scopes = slave->scopes;
  if (!access) return view;
  view.record = access->record;
  view.key_length = access->key_length;
  view.key = access->key;
  view.key_number = access->key_number;
  view.partial_key_end = access->partial_key_end;
  view.mode = access->mode;
  view.status = access->status;
  return view;
}

// Only the key pointer, key length, status and stream state go back; a change to another view
// field is lost. The arb must not be null.
void copy_back(const KeyAccess& view, arb* access) {
  access->key = view.key;
  access->key_length = view.key_length;
  access->status = view.status;
  if (STRM* stream = access->owner ? access->owner->current : nullptr) stream->state = view.stream_state;
}

uint16_t full_key_length(const arb* access, uint8_t key_number) {
  const KeyAccess view = key_access_of(access);
  FileKey key;
  // Without file keys, or with an unknown key number, the length is 0.
  if (!view.file_keys || !find_file_key(*view.file_keys, key_number, key)) return 0;
  return key.description->key_len;
}

// The view is a temporary and is not copied back, so the arb's own fields stay as they were.
int32_t fm_key_cmp(arb* access) { return fm_key_cmp(key_access_of(access)); }

uint32_t fm_cmprs(arb* access) { return fm_cmprs(key_access_of(access)); }

void fm_uncmprs(arb* access) { fm_uncmprs(key_access_of(access)); }

uint8_t verify_pos_req(arb* access, fscb* scope) {
  KeyAccess view = key_access_of(access);
  // The KeyAccess argument selects the other overload, so this does not recurse. The copy back
  // follows whatever the verdict is.
  const uint8_t verdict = verify_pos_req(view, scope);
  copy_back(view, access);
  return verdict;
}

uint8_t chk_pos(arb* access, uint8_t read_next) {
  KeyAccess view = key_access_of(access);
  const uint8_t verdict = chk_pos(view, read_next);
  copy_back(view, access);
  return verdict;
}

uint32_t bld_range_key(arb* access, fscb* scope, RangeKey& result, uint8_t key_number) {
  KeyAccess view = key_access_of(access);
  const uint32_t length = bld_range_key(view, scope, result, key_number);
  copy_back(view, access);
  return length;
}

}  // namespace vorn
