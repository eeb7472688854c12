// Memory files: the record operations. Storing and reading a record's bytes
// (variable-length records keep their trailing default bytes out of the
// stored length), reads by record address, by exact key and in key order,
// starts, and writes, deletes and rewrites that keep every key index and
// every stream's position right.
#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/keys/key_compare.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"

namespace vorn {

namespace {

uint8_t default_byte(const mfb* file, uint32_t offset) { return file->initial ? file->initial[offset] : 0; }

// Fills bytes [from, to) of a record image with the default record's bytes
// (zeros without one), a block at a time: loading a process's sub-files
// stores every record through here.
void fill_default(const mfb* file, uint8_t* data, uint32_t from, uint32_t to) {
  if (from >= to) return;
  if (file->initial) std::memmove(data + from, file->initial + from, to - from);
  else std::memset(data + from, 0, to - from);
}

// The lengths a write or rewrite of the arb's record stores: logical (what a
// read gives back) and stored (without trailing default bytes).
struct IncomingLengths {
  uint16_t logical;
  uint16_t stored;
  uint16_t available;  // bytes the caller's buffer supplies
};

IncomingLengths incoming_lengths(const mfb* file, const arb* access) {
  const uint16_t buffer = access->buffer_size ? access->buffer_size : file->record_length;
  if (file->fixed_length)
    return {file->record_length, file->record_length, std::min(buffer, file->record_length)};
  if (access->record_length) {
    const uint16_t length = std::min(access->record_length, file->record_length);
    return {length, length, std::min(length, buffer)};
  }
  const uint16_t length = std::min(buffer, file->record_length);
  uint16_t stored = length;
  while (stored > file->min_stored_length && access->record[stored - 1] == default_byte(file, stored - 1u)) --stored;
  return {length, stored, length};
}

RecordSlot* slot_of(mfb* file, const MemoryPosition& pos) {
  return pos.block ? entry_at(pos) : slot_at(file, pos.index);
}

bool fail(arb* access, uint32_t status) {
  access->status = status;
  return false;
}

// The stream block a record operation works on, with the arb's status
// cleared; null (status 200480, internal error) when the stream has none.
mpb* begin_operation(arb* access, STRM* stream, const char* operation) {
  mpb* block = stream_block(stream);
  access->status = block ? 0 : kFmNoStream;
  if (!block) sys_err("MM", __LINE__, "%s() - missing strm", operation);
  return block;
}

// Whether a change keeps the key's index up; a current index that need not
// be kept (0x4000, no stream on it, not always maintained) goes stale.
bool keep_up(MemoryKey* key, uint16_t mode) {
  if (key->flags & kKeyFlagStale) return false;
  if (key_is_maintained(key, mode)) return true;
  key->flags |= kKeyFlagStale;
  return false;
}

// A delete or rewrite needs a hold on a live record, which no other stream
// changed since a shared hold began; else the hold goes and 200580.
bool hold_is_valid(arb* access, mpb* stream) {
  if (stream->hold != kHoldNone && stream->held && stream->held->record_id && !shared_copy_changed(stream)) return true;
  release_hold(stream);
  return fail(access, kFmNotHeld);
}

// Ends a sequential read: the stream is no longer positioned.
bool end_of_file(arb* access, mpb* stream, bool release) {
  mm_set_pos(stream, kPosNone, {}, stream->key_number);
  if (release) release_hold(stream);
  return fail(access, kFmNotFound);
}

// The first record after pos in a file without keys (empty slots, left by
// deletes, are passed over), or from the start with from_start.
bool next_keyless(const mfb* file, MemoryPosition* pos, bool from_start) {
  for (uint32_t i = from_start ? 0 : pos->index + 1; i < file->slots_handed_out; ++i) {
    const RecordSlot* slot = slot_at(file, i);
    if (slot && slot->record_id) {
      *pos = {nullptr, i};
      return true;
    }
  }
  return false;
}

// Reads the record at pos into the arb, holds it when asked; the stream
// stands on it (state 7 when the hold was refused).
bool read_at(arb* access, mpb* stream, MemoryPosition pos) {
  mfb* file = stream->mpb_mfb;
  mm_set_pos(stream, kPosOn, pos, stream->key_number);
  RecordSlot* slot = slot_of(file, pos);
  get_rec(file, stream, slot, access);
  if (access->status) return false;
  if ((access->mode & arb_mode::kHold) && !mm_hold(access, stream, slot)) {
    stream->state = kPosHoldFailed;
    return false;
  }
  return true;
}

bool locate_length_ok(const mfb* file, const arb* access) {
  const uint16_t length = file->fixed_length ? access->buffer_size : access->record_length;
  const uint16_t needed = file->fixed_length ? file->record_length : file->min_stored_length;
  if (!access->record || (length && length < needed) || (!file->fixed_length && length == 0 && needed)) {
    sys_err("MM", __LINE__, "mm_write() - record too short");
    return false;
  }
  return true;
}

// The caller's record of a write or rewrite: there, and (variable-length)
// long enough to hold every key segment, which is read from it.
bool record_covers_keys(const mfb* file, const arb* access, const char* what) {
  if (!access->record) {
    sys_err("MM", __LINE__, "%s() - no record", what);
    return false;
  }
  if (!file->fixed_length && incoming_lengths(file, access).available < file->min_stored_length) {
    sys_err("MM", __LINE__, "%s() - record too short", what);
    return false;
  }
  return true;
}

}  // namespace

void set_record_position(arb* access, mpb* stream, const RecordSlot* slot) {
  put_u32(stream->record_position, 0, slot->record_id);
  put_u32(stream->record_position, 4, slot->slot_index);
  access->position = stream->record_position;
  access->position_length = sizeof stream->record_position;
}

uint16_t logical_record(const mfb* file, const RecordSlot* slot, uint8_t* out) {
  std::memcpy(out, slot->data, slot->logical_length);
  return slot->logical_length;
}

bool put_rec(mfb* file, RecordSlot* slot, arb* access) {
  const IncomingLengths lengths = incoming_lengths(file, access);
  const uint16_t copied = std::min(lengths.stored, lengths.available);
  if (slot->data && !slot->owns_data && lengths.logical <= slot->capacity) {
    // A caller's buffer taken over in locate mode keeps serving as the record.
    std::memmove(slot->data, access->record, copied);
    fill_default(file, slot->data, copied, slot->capacity);
  } else {
    if (!slot->data || !slot->owns_data || lengths.logical > slot->capacity) {
      // One record image per record, taken once: the record keeps its
      // address whatever later rewrites store. Only in a file of exact
      // images (whose records are written once) does a rewrite that
      // lengthens a record move it.
      uint16_t capacity = 0;
      uint8_t* data = take_record_image(file, lengths.logical, &capacity);
      if (!data) return false;
      std::memmove(data, access->record, copied);
      if (slot->data && slot->owns_data) give_back_record_image(file, slot->data);
      slot->data = data;
      slot->owns_data = 1;
      slot->capacity = capacity;
    } else {
      std::memmove(slot->data, access->record, copied);
    }
    fill_default(file, slot->data, copied, slot->capacity);
  }
  slot->logical_length = lengths.logical;
  slot->stored_length = lengths.stored;
  return true;
}

void get_rec(mfb* file, mpb* stream, RecordSlot* slot, arb* access) {
  if (!slot || !slot->record_id) {
    sys_err("MM", __LINE__, "get_rec() - index is messed up");
    access->status = kFmNotFound;
    return;
  }
  set_record_position(access, stream, slot);
  const uint16_t length = slot->logical_length;
  if (access->mode & arb_mode::kLocate) {
    access->record = slot->data;
    access->buffer_size = length;
  } else if (access->record) {
    std::memcpy(access->record, slot->data, std::min(length, access->buffer_size));
  }
  access->record_length = length;
}

void mm_set_rec(arb* access, uint8_t* record, uint16_t length) {
  access->record = record;
  access->record_length = length;
}

bool mm_start(arb* access, STRM* strm) {
  mpb* stream = begin_operation(access, strm, "mm_start");
  if (!stream) return false;
  mfb* file = stream->mpb_mfb;
  const uint16_t mode = access->mode;
  if (mode & arb_mode::kFirst) {
    mm_set_pos(stream, kPosFirst, {}, access->key_number);
    return true;
  }
  MemoryPosition pos;
  if (get_pos(access, stream, &pos)) {
    mm_set_pos(stream, kPosBefore, pos, access->key_number);
    return true;
  }
  MemoryKey* key = file->key_count ? key_of(file, access->key_number) : nullptr;
  const bool searchable = key && !(mode & arb_mode::kByAddress) &&
                          ((mode & arb_mode::kKeyFromBuffer) ? access->key != nullptr : access->record != nullptr);
  if (searchable && !(mode & arb_mode::kStartMustFind)) {
    // Nothing there yet: the key is kept and looked for again at the next
    // read-next, so a record written meanwhile is found.
    uint8_t saved[255];
    uint16_t length = key->key_length;
    if (mode & arb_mode::kKeyFromBuffer) {
      length = std::min<uint16_t>(access->key_length, key->key_length);
      std::memcpy(saved, access->key, length);
    } else {
      if (access->partial_key_end)
        length = static_cast<uint16_t>(std::min<uint32_t>(
            key->key_length, fm_key_pos(access->record, access->partial_key_end,
                                        static_cast<uint8_t>(key->segment_count), key->segments)));
      CompareBlock block;
      block.first = saved;
      block.second = access->record;
      block.first_is_key = 1;
      block.partial_length = length < key->key_length ? static_cast<uint8_t>(length) : 0;
      block.segment_count = static_cast<uint8_t>(key->segment_count);
      block.segments = key->segments;
      fm_xfer_segs(&block);
    }
    mm_set_pos(stream, (mode & arb_mode::kGreater) ? kPosSeekGreater : kPosSeekAtLeast, {}, access->key_number);
    mm_set_saved_key(stream, saved, length);
    return true;
  }
  mm_set_pos(stream, kPosNone, {}, access->key_number);
  return !(mode & arb_mode::kStartMustFind);
}

bool mm_rdnxt(arb* access, STRM* strm) {
  mpb* stream = begin_operation(access, strm, "mm_rdnxt");
  if (!stream) return false;
  mfb* file = stream->mpb_mfb;
  const bool keyless = file->key_count == 0;
  const bool holds_asked = (access->mode & arb_mode::kHold) != 0;
  MemoryPosition pos = stream->position();
  auto advance = [&]() -> bool {
    if (keyless) return next_keyless(file, &pos, false);
    return mm_next_pos(file, &pos) && entry_at(pos);
  };
  switch (stream->state) {
    case kPosNone:
      release_hold(stream);
      return fail(access, kFmNotPositioned);
    case kPosFirst: {
      if (keyless) {
        if (!next_keyless(file, &pos, true)) return end_of_file(access, stream, holds_asked);
        break;
      }
      MemoryKey* key = key_of(file, stream->key_number);
      if (!key) return end_of_file(access, stream, true);
      if (key->flags & kKeyFlagStale) mm_build_index(file, key);
      if (key->entry_count == 0) return end_of_file(access, stream, true);
      pos = {static_cast<mib*>(key->blocks.first), 0};
      break;
    }
    case kPosBefore:
    case kPosRemoved: {
      // A record number a keyless start found may have been deleted since.
      const RecordSlot* slot = slot_of(file, pos);
      if ((!slot || !slot->record_id) && !(keyless && next_keyless(file, &pos, false)))
        return end_of_file(access, stream, !keyless || holds_asked);
      break;
    }
    case kPosOn:
      if (!advance()) return end_of_file(access, stream, !keyless || holds_asked);
      if (!keyless) prefetch_entries_ahead(pos);
      break;
    case kPosSeekGreater:
    case kPosSeekAtLeast: {
      MemoryKey* key = key_of(file, stream->key_number);
      const SearchKey search{stream->saved_key, true, key && stream->saved_key_length < key->key_length,
                             static_cast<uint8_t>(stream->saved_key_length)};
      if (!key) return end_of_file(access, stream, true);
      if (key->flags & kKeyFlagStale) mm_build_index(file, key);
      if (!search_key(file, key, search, stream->state == kPosSeekGreater, &pos)) return end_of_file(access, stream, true);
      stream->saved_key_length = 0;
      break;
    }
    case kPosHoldFailed:
      stream->state = kPosOn;
      if (!(holds_asked && !(access->mode & arb_mode::kSkipHeld)) && !advance())
        return end_of_file(access, stream, !keyless || holds_asked);
      break;
    default:
      sys_err("MM", __LINE__, "mm_rdnxt() - bad position state %d", stream->state);
      return fail(access, kFmNotPositioned);
  }
  return read_at(access, stream, pos);
}

bool mm_read(arb* access, STRM* strm) {
  mpb* stream = begin_operation(access, strm, "mm_read");
  if (!stream) return false;
  mfb* file = stream->mpb_mfb;
  const uint16_t mode = access->mode;
  if (mode & arb_mode::kByAddress) {
    // The stream's own position stays where it is.
    RecordSlot* slot = nullptr;
    if (access->position && access->position_length >= sizeof(mpb::record_position)) {
      const uint32_t id = get_u32(access->position, 0);
      slot = slot_at(file, get_u32(access->position, 4));
      if (slot && (id == 0 || slot->record_id != id)) slot = nullptr;
    }
    if (!slot) {
      release_hold(stream);
      return fail(access, kFmKeyNotFound);
    }
    get_rec(file, stream, slot, access);
    return !(mode & arb_mode::kHold) || mm_hold(access, stream, slot);
  }
  if (mode & arb_mode::kKeyEqual) {
    MemoryPosition pos;
    if (!get_pos(access, stream, &pos)) {
      mm_set_pos(stream, kPosNone, {}, access->key_number);
      release_hold(stream);
      return false;
    }
    if (stream->on_key && stream->key_number != access->key_number) mm_leave_key(stream);
    stream->key_number = access->key_number;
    return read_at(access, stream, pos);
  }
  if (!mm_start(access, strm)) return false;
  // A start that left the stream unpositioned reports what it did not find.
  if (stream->state == kPosNone && access->status) return false;
  return mm_rdnxt(access, strm);
}

bool mm_write(arb* access, STRM* strm) {
  mpb* stream = begin_operation(access, strm, "mm_write");
  if (!stream) return false;
  mfb* file = stream->mpb_mfb;
  const uint16_t mode = access->mode;
  release_hold(stream);
  if (mode & arb_mode::kLocate ? !locate_length_ok(file, access) : !record_covers_keys(file, access, "mm_write"))
    return fail(access, kFmNotFound);
  // Where the record goes in each key, found before anything changes, so
  // that a duplicate in any key leaves the file as it was.
  enum Place : uint8_t { kSkip, kAtEnd, kAt };
  Place how[256];
  // Set only for the keys the file has: MemoryPosition's initialisers
  // would clear all 256 (4 KB) on every write.
  struct EntryPlace {
    mib* block;
    uint32_t index;
  } places[256];
  for (uint8_t k = 0; k < file->key_count; ++k) {
    MemoryKey* key = &file->keys[k];
    how[k] = kSkip;
    if (!keep_up(key, mode)) continue;
    const SearchKey search = with_prefix(key, {access->record, false, false, 0});
    MemoryPosition place;
    bool found = search_key(file, key, search, false, &place);
    if (found && entry_has_key(file, key, search, place)) {
      if (!(key->flags & kKeyFlagDuplicates)) return fail(access, kFmDuplicateKey);
      found = search_key(file, key, search, true, &place);
    }
    how[k] = found ? kAt : kAtEnd;
    places[k] = {place.block, place.index};
  }
  RecordSlot* slot = take_slot(file);
  if (!slot) return fail(access, kFmNotFound);
  slot->record_id = file->next_record_id++;
  if (mode & arb_mode::kLocate) {
    const IncomingLengths lengths = incoming_lengths(file, access);
    slot->data = access->record;
    slot->owns_data = 0;
    slot->logical_length = slot->stored_length = file->fixed_length ? file->record_length : lengths.logical;
    slot->capacity = slot->logical_length;
  } else {
    put_rec(file, slot, access);
  }
  set_record_position(access, stream, slot);
  for (uint8_t k = 0; k < file->key_count; ++k) {
    MemoryKey* key = &file->keys[k];
    if (how[k] == kAt) mm_ins_entry(file, key, {places[k].block, places[k].index}, slot);
    else if (how[k] == kAtEnd) mm_add_entry(file, key, slot);
  }
  ++file->record_count;
  return true;
}

bool mm_del(arb* access, STRM* strm) {
  mpb* stream = begin_operation(access, strm, "mm_del");
  if (!stream) return false;
  mfb* file = stream->mpb_mfb;
  if (!hold_is_valid(access, stream)) return false;
  RecordSlot* slot = stream->held;
  release_holds_of(file, slot);
  for (uint8_t k = 0; k < file->key_count; ++k) {
    MemoryKey* key = &file->keys[k];
    if (!keep_up(key, access->mode)) continue;
    MemoryPosition pos;
    if (!find_slot_entry(file, key, slot, stream, &pos)) {
      sys_err("MM", __LINE__, "mm_del() - can't locate dup pos");
      return fail(access, kFmNotFound);
    }
    mm_del_entry(file, key, pos);
  }
  --file->record_count;
  // In locate mode the caller may still look at the record it read: its
  // bytes stay until the data pool goes.
  free_slot(file, slot, !(access->mode & arb_mode::kLocate));
  return true;
}

bool mm_rewrite(arb* access, STRM* strm) {
  mpb* stream = begin_operation(access, strm, "mm_rewrite");
  if (!stream) return false;
  mfb* file = stream->mpb_mfb;
  if (stream->hold == kHoldNone) return fail(access, kFmNotHeld);
  RecordSlot* slot = stream->held;
  if (!slot || !slot->record_id) {
    sys_err("MM", __LINE__, "mm_rewrite() - index is messed up");
    release_hold(stream);
    return fail(access, kFmNotHeld);
  }
  set_record_position(access, stream, slot);
  if (!hold_is_valid(access, stream)) return false;
  release_hold(stream);
  if (!record_covers_keys(file, access, "mm_rewrite")) return fail(access, kFmNotFound);
  const IncomingLengths lengths = incoming_lengths(file, access);
  // A rewrite that changes nothing is done: the record is compared where it
  // lies, not copied first into a zero-filled buffer of the record length.
  const uint16_t current_length = slot->logical_length;
  if (lengths.logical == current_length && lengths.available == lengths.logical &&
      (current_length == 0 || std::memcmp(slot->data, access->record, current_length) == 0))
    return true;

  // Keys whose value changes; a duplicate refuses the rewrite before
  // anything has changed.
  uint8_t changed[256];
  int changed_count = 0;
  const SearchKey new_key{access->record, false, false, 0};
  for (uint8_t k = 0; k < file->key_count; ++k) {
    MemoryKey* key = &file->keys[k];
    if (!keep_up(key, access->mode)) continue;
    if (compare_records(key, slot->data, access->record) == 0) continue;
    MemoryPosition place;
    const SearchKey search = with_prefix(key, new_key);
    if (!(key->flags & kKeyFlagDuplicates) && search_key(file, key, search, false, &place) &&
        entry_has_key(file, key, search, place))
      return fail(access, kFmDuplicateKey);
    changed[changed_count++] = k;
  }
  save_shared_copies(stream, slot);
  for (int i = changed_count - 1; i >= 0; --i) {
    MemoryKey* key = &file->keys[changed[i]];
    MemoryPosition old_pos;
    if (!find_slot_entry(file, key, slot, stream, &old_pos)) {
      sys_err("MM", __LINE__, "mm_rewrite() - can't locate dup pos");
      return fail(access, kFmNotFound);
    }
    mm_move_entry(file, key, old_pos, slot, new_key);
  }
  put_rec(file, slot, access);
  return true;
}

}  // namespace vorn
