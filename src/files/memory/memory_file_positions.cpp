// Memory files: where a stream stands. Positioning on a key (or on a record
// number in a file without keys), the position states of a stream, its link
// into the position list of its key, and what happens to a stream whose
// entry is removed under it.
#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/keys/key_compare.h"
#include "files/memory/memory_file.h"

namespace vorn {

namespace {

void join_key(mpb* stream) {
  MemoryKey* key = key_of(stream->mpb_mfb, stream->key_number);
  if (!key) return;
  ut_add_to_lst(stream, &stream->position_link, &key->positions);
  stream->on_key = 1;
}

// The search key an arb asks for; false (with an internal error) when the
// buffer it names is missing.
bool arb_search_key(const arb* access, const MemoryKey* key, SearchKey* out) {
  if (access->mode & arb_mode::kKeyFromBuffer) {
    if (!access->key) {
      sys_err("MM", __LINE__, "get_pos() - no key buffer");
      return false;
    }
    *out = {access->key, true, access->key_length < key->key_length,
            static_cast<uint8_t>(std::min<uint16_t>(access->key_length, key->key_length))};
    return true;
  }
  if (!access->record) {
    sys_err("MM", __LINE__, "get_pos() - no record buffer");
    return false;
  }
  *out = {access->record, false, false, 0};
  if (access->partial_key_end) {
    const uint32_t length = fm_key_pos(access->record, access->partial_key_end,
                                       static_cast<uint8_t>(key->segment_count), key->segments);
    if (length < key->key_length) {
      out->partial = true;
      out->length = static_cast<uint8_t>(length);
    }
  }
  return true;
}

// A keyed read of the record the stream stands on, or of the one after it
// (the same record again, or consecutive keys one after another), found at
// the stream's place without a search of the index. Only where that place
// says exactly what the search would: the stream stands on a live entry of
// this key (every change of the index moves it with its entry), the key
// allows no duplicates (an equal entry is the only one) and its prefix holds
// the whole key (equal prefixes are equal keys). Anything else searches.
bool found_near_stream(const mfb* file, const MemoryKey* key, const mpb* stream, uint8_t key_number,
                       const SearchKey& search, MemoryPosition* out) {
  if (!search.has_prefix || !key->prefix_is_key || (key->flags & kKeyFlagDuplicates)) return false;
  if (!stream->on_key || stream->key_number != key_number || stream->state != kPosOn) return false;
  MemoryPosition pos = stream->position();
  if (!entry_at(pos)) return false;
  if (mib_prefixes(pos.block)[pos.index] != search.prefix) {
    if (!mm_next_pos(file, &pos) || !entry_at(pos) || mib_prefixes(pos.block)[pos.index] != search.prefix)
      return false;
  }
  *out = pos;
  return true;
}

}  // namespace

bool get_pos(arb* access, mpb* stream, MemoryPosition* out) {
  mfb* file = stream->mpb_mfb;
  const uint16_t mode = access->mode;
  if (file->key_count == 0) {
    const uint32_t number = access->record_address ? access->record_address : 1;
    RecordSlot* slot = slot_at(file, number - 1);
    if (!slot || !slot->record_id) {
      access->status = kFmNotFound;
      return false;
    }
    *out = {nullptr, number - 1};
    return true;
  }
  if (mode & arb_mode::kByAddress) {
    sys_err("MM", __LINE__, "get_pos() - attempt to position via arb_rec_id_area");
    access->status = kFmKeyNotFound;
    return false;
  }
  MemoryKey* key = key_of(file, access->key_number);
  if (!key) {
    sys_err("MM", __LINE__, "get_pos() - no key number %u", access->key_number);
    access->status = kFmNotFound;
    return false;
  }
  if (key->flags & kKeyFlagStale) mm_build_index(file, key);
  if (key->entry_count == 0) {
    access->status = (mode & arb_mode::kKeyEqual) ? kFmKeyNotFound : kFmNotFound;
    return false;
  }
  SearchKey search;
  if (!arb_search_key(access, key, &search)) {
    access->status = kFmNotFound;
    return false;
  }
  search = with_prefix(key, search);
  const bool greater = (mode & arb_mode::kGreater) != 0;
  if (!greater && (mode & arb_mode::kKeyEqual) && found_near_stream(file, key, stream, access->key_number, search, out))
    return true;
  MemoryPosition found;
  if (!search_key(file, key, search, greater, &found)) {
    access->status = ((mode & arb_mode::kKeyEqual) && !search.partial) ? kFmKeyNotFound : kFmNotFound;
    return false;
  }
  *out = found;
  if (!greater && (mode & arb_mode::kKeyEqual) && !entry_has_key(file, key, search, found)) {
    access->status = kFmKeyNotFound;  // found is where the key would go
    return false;
  }
  return true;
}

void mm_leave_key(mpb* stream) {
  if (stream->on_key) {
    MemoryKey* key = key_of(stream->mpb_mfb, stream->key_number);
    if (key) ut_remove_from_lst(stream, &stream->position_link, &key->positions);
    stream->on_key = 0;
  }
  stream->saved_key_length = 0;
}

void mm_set_pos(mpb* stream, uint8_t state, MemoryPosition pos, uint8_t key_number) {
  if (state == kPosNone || state == kPosFirst) {
    mm_leave_key(stream);
    stream->state = state;
    if (state == kPosFirst) stream->key_number = key_number;
    return;
  }
  if (stream->on_key && stream->key_number != key_number) mm_leave_key(stream);
  stream->key_number = key_number;
  stream->state = state;
  stream->block = pos.block;
  stream->mpb_ndx = pos.index;
  if (stream->mpb_mfb->key_count == 0) return;
  if (!stream->on_key) join_key(stream);
  if ((state == kPosRemoved || state == kPosSeekGreater) && pos.block && entry_at(pos))
    save_record_key(key_of(stream->mpb_mfb, key_number), entry_at(pos), stream);
}

void mm_set_saved_key(mpb* stream, const uint8_t* key, uint16_t length) {
  stream->saved_key_length = std::min<uint16_t>(length, sizeof stream->saved_key);
  std::memmove(stream->saved_key, key, stream->saved_key_length);
}

void save_record_key(const MemoryKey* key, const RecordSlot* slot, mpb* stream) {
  CompareBlock block;
  block.first = stream->saved_key;
  block.second = slot->data;
  block.first_is_key = 1;
  block.segment_count = static_cast<uint8_t>(key->segment_count);
  block.segments = key->segments;
  fm_xfer_segs(&block);
  stream->saved_key_length = key->key_length;
}

// The entry the stream stands on is being removed (it is still in the index).
// The stream is left where its next read-next continues after the removed
// record: on an equal neighbour when the key has duplicates, else in state 4
// (the successor slides into the place) or 5 (look for a greater key). A
// stream in state 4 never read the removed record and keeps the key it saved.
void mm_fix_pos(mfb* file, MemoryKey* key, mpb* stream) {
  const MemoryPosition pos = stream->position();
  RecordSlot* removed = entry_at(pos);
  const bool last = is_last_entry(key, pos);
  const bool duplicates = (key->flags & kKeyFlagDuplicates) != 0;
  const bool was_removed_state = stream->state == kPosRemoved;
  auto go_seek_greater = [&] {
    if (!was_removed_state) save_record_key(key, removed, stream);
    stream->state = kPosSeekGreater;
  };
  if (last && !(key->entry_count > 1 && !was_removed_state && duplicates)) {
    go_seek_greater();
    return;
  }
  if (!was_removed_state && duplicates) {
    MemoryPosition next = pos;
    if (mm_next_pos(file, &next) && entry_at(next) && compare_records(key, removed->data, entry_at(next)->data) == 0) {
      stream->state = kPosBefore;  // the next equal entry slides into this place
      return;
    }
    MemoryPosition previous = pos;
    if (mm_prev_pos(file, &previous) && compare_records(key, removed->data, entry_at(previous)->data) == 0) {
      stream->state = kPosOn;
      stream->block = previous.block;
      stream->mpb_ndx = previous.index;
      return;
    }
    if (last) {
      go_seek_greater();
      return;
    }
  }
  if (!was_removed_state) save_record_key(key, removed, stream);
  stream->state = kPosRemoved;
}

}  // namespace vorn
