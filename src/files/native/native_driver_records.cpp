// The native driver's record slots: read, read-next, start, write, rewrite,
// delete and release, with each stream's hold and the lock conflicts between
// streams.
//
// A stream holds the record it last read with mode 0x40: the record file
// locks it for the stream's access, and the stream keeps its record number
// and image. Within one process every stream of a file shares the file's
// descriptor, so locks only keep other running copies out; a lock that
// fails is first looked for among this file's streams (taken over, or
// refused with 0x1000), else another process holds it (200530).
#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/keys/key_compare.h"
#include "files/native/native_driver_internal.h"

namespace vorn {

void RecordImage::grow_to(size_t size) {
  if (size <= size_) return;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  if (size_) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  size_ = size;
}

namespace {

using namespace arb_mode;

constexpr uint16_t kReposition = 0x8000;  // internal: a read by address that repositions
constexpr uint16_t kHoldBits = kHold | kShareable;

uint8_t key_buffer[256];  // key arguments gathered from records

const pfb* physical_of(const u_strm* s) { return s->stream->file->physical; }
bool keyed(const u_strm* s) { return physical_of(s)->organisation == kOrganisationKeyed && s->access->index; }

// True for status 0; else false with the status mapped into the arb.
bool answer(arb* a, uint16_t brf_status) {
  if (brf_status == kBrfOk) {
    a->status = 0;
    return true;
  }
  u_map_status(a, brf_status);
  return false;
}

// The stream's block when its file is open for it; else the status says why.
u_strm* ready(arb* a, STRM* stream) {
  u_strm* s = block_of(stream);
  if (s && s->entry && s->access) return s;
  a->status = s && s->entry && !s->entry->file ? kFmFileNotFound : kFmOtherError;
  if (a->status == kFmOtherError) sys_err(kUnixio, __LINE__, "record call on a stream without native file");
  return nullptr;
}

void drop_hold(u_strm* s) {
  if (s->access->flags & kBrfLocked) brf_unlock_rec(s->access);
  s->hold_type = kNoHold;
}

// Prepares the stream and its access for one call.
bool set_stream_info(arb* a, u_strm* s, bool reading) {
  brf_access* acc = s->access;
  const size_t needed = std::max<size_t>(a->buffer_size, physical_of(s)->record_length);
  if (needed > s->held.size()) s->held.grow_to(needed);
  if (a->mode & kKeyFromBuffer) {
    s->key = a->key;
    s->key_length = a->key_length;
  } else {
    s->key = a->record;
    s->key_length = a->buffer_size;
  }
  if (a->mode & kLocate) {
    if (needed > s->internal.size()) s->internal.resize(needed);
    a->record = s->internal.data();
    a->buffer_size = static_cast<uint16_t>(std::min<size_t>(s->internal.size(), 0xFFFF));
  }
  s->record = a->record;
  s->record_length = reading ? a->buffer_size : a->record_length;
  if (!reading) set_position(a, s, acc->cur_recno);

  if (a->mode & kByAddress) {
    if (a->position_length != 4 || !a->position) {
      sys_err(kUnixio, __LINE__, "set_stream_info() - invalid record length");
      a->status = kFmOtherError;
      return false;
    }
    acc->cur_recno = static_cast<int32_t>(get_u32(a->position, 0));
    brf_slct_key(acc, -1);
  } else if (keyed(s)) {
    const int16_t index = s->entry->index_numbers[a->key_number];
    if (index >= 0) {
      // Every read-next of a scan names the index already selected.
      if (acc->index->index != index) brf_slct_key(acc, index);
    } else if (reading) {
      a->status = kFmNoSuchKey;
      return false;
    }
  } else if (a->mode & kFirst) {
    acc->cur_recno = 0;
    a->record_address = 1;
  } else if (a->mode & kGreater) {
    acc->cur_recno = static_cast<int32_t>(a->record_address++);
  } else {
    acc->cur_recno = static_cast<int32_t>(a->record_address) - 1;
  }
  if (a->lock_wait == 0xFFFFFFFFu) acc->flags |= kBrfWait;
  else acc->flags &= ~kBrfWait;
  if (a->mode & kHold) acc->flags |= kBrfLockNext;
  else acc->flags &= ~kBrfLockNext;
  return true;
}

// The key argument: the key buffer, or the key gathered from the record
// (cut at the partial-key field when one is named).
void u_key_arg(const arb* a, const u_strm* s, const uint8_t** key, int* length) {
  FileKey file_key;
  const bool known = find_file_key(physical_of(s)->key_section, a->key_number, file_key);
  const int full = known ? file_key.description->key_len : 0;
  if (a->mode & kKeyFromBuffer) {
    *key = s->key;
    *length = s->key_length ? s->key_length : full;
    return;
  }
  *key = key_buffer;
  *length = full;
  if (!known) return;
  const KeyPartList& parts = *file_key.parts;
  const CompareBlock b = compare_block(key_buffer, true, s->key, false, 0, parts.parts, parts.count);
  fm_xfer_segs(&b);
  if (a->partial_key_end) {
    const uint32_t at = fm_key_pos(s->key, a->partial_key_end, static_cast<uint8_t>(parts.count), parts.parts);
    if (at < static_cast<uint32_t>(full)) *length = static_cast<int>(at);
  }
}

int search_op(uint16_t mode) { return (mode & kKeyEqual) ? kBrfOpEqual : (mode & kGreater) ? kBrfOpGreater : kBrfOpGreaterEqual; }

// Reads the record the mode names into buffer.
uint16_t read_as_asked(arb* a, u_strm* s, uint8_t* buffer, uint32_t size, uint32_t* length) {
  brf_access* acc = s->access;
  if (a->mode & kByAddress) return brf_read(acc, buffer, size, length);
  if (a->mode & kFirst) return brf_read_first(acc, buffer, size, length);
  if (keyed(s)) {
    const uint8_t* key = nullptr;
    int key_length = 0;
    u_key_arg(a, s, &key, &key_length);
    return brf_read_key(acc, search_op(a->mode), key, key_length, buffer, size, length);
  }
  return brf_read(acc, buffer, size, length);
}

void u_copy_out(arb* a, u_strm* s, uint32_t length) {
  a->record_length = static_cast<uint16_t>(length);
  a->record_address = static_cast<uint32_t>(s->access->cur_recno);
  set_position(a, s, s->access->cur_recno);
}

void u_save_hold(uint16_t type, u_strm* s, uint32_t length) {
  if (type == 0) {
    s->hold_type = kNoHold;
    return;
  }
  if (type != kHold && type != kHoldBits) {
    sys_err(kUnixio, __LINE__, "save_hold() - invalid hold type");
    return;
  }
  s->hold_type = type == kHold ? kHoldPlain : kHoldSecond;
  s->held_recno = s->access->cur_recno;
  s->held_length = std::min<uint32_t>(length, static_cast<uint32_t>(s->held.size()));
  std::memcpy(s->held.data(), s->record, s->held_length);
}

bool read_record(arb* a, u_strm* s);

// A record lock failed: a stream of this file holding it gives it up
// (unless 0x1000), and the record is read again for this stream.
bool u_lock_wait(arb* a, u_strm* s) {
  brf_access* acc = s->access;
  u_strm* holder = nullptr;
  for (u_strm* other : s->entry->streams)
    if (other != s && other->access && (other->access->flags & kBrfLocked) && other->access->locked_seek == acc->last_seek)
      holder = other;
  if (!holder) {
    a->status = kFmLocked;
    return false;
  }
  if (a->mode & kRefuseHeld) {
    a->status = kFmHeldByOther;
    return false;
  }
  drop_hold(holder);
  const uint16_t mode = a->mode;
  uint8_t* position = a->position;
  const uint16_t position_length = a->position_length;
  uint8_t recno[4];
  put_u32(recno, 0, static_cast<uint32_t>(acc->last_recno));
  a->mode = static_cast<uint16_t>((mode | kByAddress) & ~(kKeyFromBuffer | kFirst | kKeyEqual | kGreater));
  a->position = recno;
  a->position_length = 4;
  const bool ok = read_record(a, s);
  a->mode = mode;
  if (a->position == recno) {
    a->position = position;
    a->position_length = position_length;
  }
  return ok;
}

// The body of u_read.
bool read_record(arb* a, u_strm* s) {
  brf_access* acc = s->access;
  const uint16_t mode = a->mode;
  brf_position saved;
  const bool by_address = mode & kByAddress;
  if (by_address && acc->index) brf_save_pos(acc->index, &saved);
  bool ok = set_stream_info(a, s, true);
  if (ok) {
    drop_hold(s);
    uint32_t length = 0;
    const uint16_t st = read_as_asked(a, s, s->record, s->record_length, &length);
    if (st == kBrfOk) {
      u_copy_out(a, s, length);
      if (mode & kHold) u_save_hold(mode & kHoldBits, s, length);
      if (!by_address || (mode & kReposition)) s->read_state = kPositioned;
      a->status = 0;
    } else if (st == kBrfLockFailed) {
      ok = u_lock_wait(a, s);
      if (!ok && (a->status == kFmHeldByOther || a->status == kFmLocked)) {
        u_copy_out(a, s, length);
        s->read_state = kPositioned;
      } else if (!ok) {
        s->read_state = kNoPosition;
      }
    } else {
      ok = false;
      if (u_map_status(a, st) == kFmNotFound) a->status = kFmKeyNotFound;
      if (a->status == kFmKeyNotFound && !by_address) s->read_state = kNoPosition;
    }
  }
  if (by_address && acc->index) brf_restore_pos(acc->index, saved);
  return ok;
}

// Reads the record of number recno again for read-next (mode 0x8001, the
// caller's hold bits kept); the arb's mode comes back afterwards.
bool reread(arb* a, u_strm* s, int32_t recno) {
  const uint16_t mode = a->mode;
  uint8_t* position = a->position;
  uint8_t at[4];
  put_u32(at, 0, static_cast<uint32_t>(recno));
  a->mode = static_cast<uint16_t>((mode & ~(kKeyFromBuffer | kFirst | kKeyEqual | kGreater)) | kByAddress | kReposition);
  a->position = at;
  a->position_length = 4;
  const bool ok = read_record(a, s);
  a->mode = mode;
  if (a->position == at) a->position = position;
  return ok;
}

// Whether the record just read is the one the start found.
bool same_as_start(const arb* a, const u_strm* s) {
  const uint32_t n = std::min<uint32_t>(a->record_length, s->held_length);
  return std::memcmp(a->record, s->held.data(), n) == 0;
}

// The record a rewrite or delete works on, read again without index: the
// record whose lock the stream holds (which must still be the record the
// lock was taken for), else the record of the held number.
uint16_t read_held_again(u_strm* s) {
  brf_access* acc = s->access;
  acc->flags &= ~kBrfLockNext;
  brf_slct_key(acc, -1);
  uint32_t length = 0;
  uint16_t st;
  if (acc->flags & kBrfLocked) {
    st = brf_read_held(acc, s->held.data(), static_cast<uint32_t>(s->held.size()), &length);
  } else {
    acc->cur_recno = s->held_recno;
    st = brf_read(acc, s->held.data(), static_cast<uint32_t>(s->held.size()), &length);
  }
  if (st == kBrfOk) s->held_length = length;
  return st;
}

// Runs change with the hold bits cleared from the mode and the index
// position kept, both restored afterwards.
template <typename Change>
bool on_held_record(arb* a, u_strm* s, Change change) {
  brf_access* acc = s->access;
  brf_position saved;
  if (acc->index) brf_save_pos(acc->index, &saved);
  const uint16_t mode = a->mode;
  a->mode &= static_cast<uint16_t>(~kHoldBits);
  bool ok = set_stream_info(a, s, false);
  if (ok) {
    const uint16_t st = read_held_again(s);
    ok = st == kBrfOk;
    if (!ok) u_map_status(a, st);
    else ok = change();
  }
  a->mode = mode;
  if (acc->index) brf_restore_pos(acc->index, saved);
  return ok;
}

}  // namespace

bool u_read(arb* a, STRM* stream) {
  u_strm* s = ready(a, stream);
  if (!s) return false;
  ++s->entry->reads;
  return read_record(a, s);
}

bool u_rdnxt(arb* a, STRM* stream) {
  u_strm* s = ready(a, stream);
  if (!s) return false;
  ++s->entry->rdnxts;
  brf_access* acc = s->access;
  if (!set_stream_info(a, s, true)) return false;
  drop_hold(s);
  if (s->read_state == kNoPosition) {
    a->status = kFmNotPositioned;
    return false;
  }
  const uint16_t mode = a->mode;
  for (;;) {
    if (s->read_state == kStartDone) {
      if (s->start_recno < 0) {
        a->status = kFmNotFound;
        s->read_state = kNoPosition;
        return false;
      }
      const bool ok = reread(a, s, s->start_recno);
      const uint32_t st = a->status;
      if (ok || st == kFmHeldByOther || st == kFmLocked) {
        if (same_as_start(a, s)) {
          s->read_state = ok ? kPositioned : kStartDone;
          return ok;
        }
        drop_hold(s);
        s->read_state = kPositioned;
        continue;
      }
      if (st == kFmKeyNotFound) {
        s->read_state = kPositioned;
        continue;
      }
      if (st != kFmNotFound) sys_err(kUnixio, __LINE__, "u_rdnxt() - bad reread status");
      s->read_state = kNoPosition;
      return false;
    }
    if (mode & kHold) acc->flags |= kBrfLockNext;
    uint32_t length = 0;
    const uint16_t st = brf_read_next(acc, s->record, s->record_length, &length);
    if (st == kBrfOk) {
      u_copy_out(a, s, length);
      if (mode & kHold) u_save_hold(mode & kHoldBits, s, length);
      a->status = 0;
      return true;
    }
    if (st == kBrfLockFailed) {
      if (u_lock_wait(a, s)) return true;
      if (a->status == kFmHeldByOther || a->status == kFmLocked) {
        u_copy_out(a, s, length);
        return false;
      }
      if (a->status == kFmKeyNotFound) continue;
      s->read_state = kNoPosition;
      return false;
    }
    u_map_status(a, st);
    // Past a damaged record (reported) the stream stays where it was: the
    // next read-next goes on with the record after it.
    if (st != kBrfDamaged) s->read_state = kNoPosition;
    return false;
  }
}

bool u_start(arb* a, STRM* stream) {
  u_strm* s = ready(a, stream);
  if (!s) return false;
  ++s->entry->starts;
  brf_access* acc = s->access;
  if (!set_stream_info(a, s, true)) return false;
  acc->flags &= ~kBrfLockNext;
  uint32_t length = 0;
  uint16_t st = read_as_asked(a, s, s->held.data(), static_cast<uint32_t>(s->held.size()), &length);
  if (st == kBrfLockFailed) st = kBrfOk;
  // Damage met on the way to the first record is reported: a file whose
  // first record cannot be read is not an empty file.
  if (st == kBrfDamaged || st == kBrfBadIndex) {
    s->read_state = kNoPosition;
    u_map_status(a, st);
    return false;
  }
  s->held_length = st == kBrfOk ? length : 0;
  s->start_recno = st == kBrfOk ? acc->cur_recno : -1;
  s->read_state = kStartDone;
  a->status = 0;
  if (!(a->mode & kStartMustFind) || st == kBrfOk) return true;
  s->read_state = kNoPosition;
  u_map_status(a, st);
  return false;
}

bool u_write(arb* a, STRM* stream) {
  u_strm* s = ready(a, stream);
  if (!s) return false;
  ++s->entry->writes;
  drop_hold(s);
  if (!set_stream_info(a, s, false)) return false;
  const uint16_t st = brf_add(s->access, s->record, s->record_length);
  set_position(a, s, s->access->cur_recno);
  return answer(a, st);
}

bool u_write_all(arb* a, const RecordBatch& records, size_t* failed) {
  *failed = SIZE_MAX;
  STRM* stream = a->owner ? a->owner->current : nullptr;
  if (!stream || stream->vector != &u_vector) {
    a->status = kFmNoStream;
    return false;
  }
  u_strm* s = ready(a, stream);
  if (!s) return false;
  s->entry->writes += records.size();
  drop_hold(s);
  const uint16_t st = brf_add_all(s->access, records, failed);
  set_position(a, s, s->access->cur_recno);
  return answer(a, st);
}

KeyWalk u_walk_key(arb* a, uint16_t key_number, const KeyEntriesVisit& visit) {
  STRM* stream = a->owner ? a->owner->current : nullptr;
  if (!stream || stream->vector != &u_vector) return KeyWalk::kNotOffered;
  u_strm* s = ready(a, stream);
  if (!s) return KeyWalk::kFailed;
  // Only a key whose index the open defined (define_indexes) is walked.
  const PfbKeys& keys = physical_of(s)->key_section;
  if (!keyed(s) || key_number >= keys.key_table_size || keys.key_table[key_number] >= keys.key_count ||
      s->entry->key_count != keys.key_count)
    return KeyWalk::kNotOffered;
  const int index = s->entry->index_numbers[key_number];
  bool stopped = false;
  const uint16_t st = brf_walk_index_runs(s->access, index, [&](const IndexEntries& run) {
    // The positions as set_position leaves them in the arb: each record
    // number's bytes as this machine holds a u32, which the run's numbers
    // are, one after another.
    KeyEntries entries;
    entries.keys = run.keys;
    entries.key_stride = static_cast<uint32_t>(run.key_stride);
    entries.key_length = static_cast<uint32_t>(run.key_length);
    entries.positions = reinterpret_cast<const uint8_t*>(run.recnos);
    entries.position_length = sizeof *run.recnos;
    entries.count = static_cast<uint32_t>(run.count);
    if (visit(entries)) return uint16_t{kBrfOk};
    stopped = true;
    return uint16_t{kBrfEnd};
  });
  if (stopped) return KeyWalk::kStopped;
  if (st == kBrfNoIndex) return KeyWalk::kNotOffered;
  if (st != kBrfOk) {
    u_map_status(a, st);
    return KeyWalk::kFailed;
  }
  return KeyWalk::kDone;
}

bool u_rewrite(arb* a, STRM* stream) {
  u_strm* s = ready(a, stream);
  if (!s) return false;
  ++s->entry->rewrites;
  if (s->hold_type == kNoHold) {
    a->status = kFmNotHeld;
    return false;
  }
  return on_held_record(a, s, [&] {
    const uint16_t st = brf_rewrite(s->access, s->record, s->record_length);
    s->hold_type = kNoHold;
    return answer(a, st);
  });
}

bool u_delete(arb* a, STRM* stream) {
  u_strm* s = ready(a, stream);
  if (!s) return false;
  if (!(s->access->flags & kBrfLocked)) {
    a->status = kFmNotHeld;
    return false;
  }
  const bool ok = on_held_record(a, s, [&] {
    const uint16_t st = brf_delete(s->access, s->held.data());
    s->hold_type = kNoHold;
    return answer(a, st);
  });
  if (s->access->index) s->access->index->cur_slot = -1;
  return ok;
}

bool u_release(arb* a, STRM* stream) {
  u_strm* s = block_of(stream);
  if (s && s->access) drop_hold(s);
  a->status = 0;
  return true;
}

}  // namespace vorn
