// Reading records: by the current record number or index key, first, next
// in key or file order, by key; record locks; index positions; preload.
#include <algorithm>
#include <cstring>
#include <new>

#include "files/descriptors/descriptor_cache.h"
#include "files/record_file/record_file_internal.h"
#include "files/descriptors/record_locks.h"
#include "files/record_file/rollback_journal.h"
#include "platform/clock.h"

namespace vorn {

namespace recfile {

namespace {

// One process-wide buffer for a record's data and trailer (one thread).
std::vector<uint8_t>& scratch(size_t bytes) {
  static std::vector<uint8_t> buffer;
  if (buffer.size() < bytes) buffer.resize(bytes);
  return buffer;
}

void remember(brf_access* a, uint32_t recno, int64_t seek) {
  a->cur_recno = static_cast<int32_t>(recno);
  a->last_recno = static_cast<int32_t>(recno);
  a->last_seek = seek;
}

// The record of a bare file at seek.
uint16_t read_bare(brf_access* a, int64_t seek, uint8_t* buffer, uint32_t size, uint32_t* length) {
  brf_file* f = a->file;
  const uint32_t len = f->record_length;
  std::vector<uint8_t>& data = scratch(len);
  if (const uint16_t st = read_at(f, seek, data.data(), len)) {
    if (st == kBrfDamaged && seek + len > file_size(f)) return kBrfNotFound;
    return st == kBrfDamaged ? damaged(f, __LINE__, "brf_read", seek) : st;
  }
  *length = std::min(size, len);
  std::memcpy(buffer, data.data(), *length);
  remember(a, static_cast<uint32_t>(seek / len), seek);
  return kBrfOk;
}

// The record with headers at seek; 16 for a deleted or not yet live one.
// A fixed-length record is read with its header and trailer in one read.
uint16_t read_with_head(brf_access* a, int64_t seek, uint8_t* buffer, uint32_t size, uint32_t* length,
                        const uint8_t* key) {
  brf_file* f = a->file;
  const uint32_t fixed = fixed_length(f);
  std::vector<uint8_t>& whole = scratch(kRecordOverhead + (fixed ? fixed : 0));
  RecordHead head;
  const bool at_once = fixed && read_at(f, seek, whole.data(), kRecordOverhead + fixed) == kBrfOk;
  if (at_once) head = unpack_head(whole.data());
  else if (read_head(f, seek, &head) != kBrfOk) return damaged(f, __LINE__, "brf_read", seek);
  if (head.flags & (kRecDeleted | kRecNotLive)) return kBrfDeleted;
  if (head.length == 0 || (fixed && head.length != fixed)) return damaged(f, __LINE__, "brf_read", seek);
  const uint32_t bytes = head.length + kTrailerLen;
  const uint8_t* data = whole.data() + kRecordHeaderLen;
  if (!at_once) {
    std::vector<uint8_t>& rest = scratch(bytes);
    if (read_at(f, seek + kRecordHeaderLen, rest.data(), bytes) != kBrfOk) return damaged(f, __LINE__, "brf_read", seek);
    data = rest.data();
  }
  if (get_u32(data, head.length) != head.length) return damaged(f, __LINE__, "brf_read", seek);
  if (key && !record_has_key(f, a->index->pos_index, data, head.length, key)) return kBrfDeleted;
  *length = std::min<uint32_t>(size, head.length);
  std::memcpy(buffer, data, *length);
  remember(a, head.recno, seek);
  a->last_age = head.age;
  return kBrfOk;
}

// The seek of the record after the one at seek (512 for none).
uint16_t next_seek(brf_access* a, int64_t seek, int64_t* next) {
  if (seek < kHeaderBlock) {
    *next = kHeaderBlock;
    return kBrfOk;
  }
  RecordHead head;
  if (read_head(a->file, seek, &head) != kBrfOk || head.length == 0)
    return damaged(a->file, __LINE__, "brf_read_next", seek);
  *next = seek + kRecordOverhead + head.length;
  return kBrfOk;
}

// A damaged record met in file order: reported, and the next read-next
// goes on at the next sound record, so that one damaged record does not
// cost the rest of the file.
uint16_t skip_damaged(brf_access* a, int64_t seek, bool reported = false) {
  a->resume_seek = brf_next_sound_record(a->file, seek);
  return reported ? kBrfDamaged : damaged(a->file, __LINE__, "brf_read_next", seek);
}

// File order: the live record after the last one read.
uint16_t read_next_in_file(brf_access* a, uint8_t* buffer, uint32_t size, uint32_t* length) {
  brf_file* f = a->file;
  if (f->bare) {
    const int64_t at = static_cast<int64_t>(a->last_recno + 1) * f->record_length;
    const uint16_t st = read_record_at(a, at, buffer, size, length);
    return st == kBrfNotFound ? kBrfEnd : st;
  }
  int64_t seek = a->resume_seek;
  a->resume_seek = -1;
  if (seek < 0)
    if (uint16_t st = next_seek(a, a->last_seek, &seek)) return st;
  for (;;) {
    if (seek >= f->header.end_of_file) {
      brf_read_hdr(f);  // another copy may have added records
      if (seek >= f->header.end_of_file) return kBrfEnd;
    }
    RecordHead head;
    if (read_head(f, seek, &head) != kBrfOk || head.length == 0 ||
        seek + kRecordOverhead + head.length > f->header.end_of_file)
      return skip_damaged(a, seek);
    // Deleted records, free-record blocks and adds not yet complete are no records.
    if (!(head.flags & (kRecDeleted | kRecNotLive))) {
      const uint16_t st = read_record_at(a, seek, buffer, size, length);
      if (st == kBrfDamaged) return skip_damaged(a, seek, true);
      if (st != kBrfDeleted) return st;
    }
    seek += kRecordOverhead + head.length;
  }
}

// What a read without lock changes in the access, kept to be put back
// when the read does not stand.
class UnlockedRead {
 public:
  explicit UnlockedRead(brf_access* a)
      : a_(a), recno_(a->cur_recno), last_recno_(a->last_recno), last_seek_(a->last_seek), last_age_(a->last_age) {
    brf_save_pos(a->index, &position_);
    a->index->lock_free = true;
    a->file->reading_unlocked = true;
  }
  ~UnlockedRead() {
    a_->index->lock_free = false;
    a_->file->reading_unlocked = false;
  }
  UnlockedRead(const UnlockedRead&) = delete;
  UnlockedRead& operator=(const UnlockedRead&) = delete;

  // The read did not stand: the access as it was, and nothing it read kept
  // as current (a page or header may have been copied while it was written).
  void put_back() {
    a_->stood_number = 0;
    brf_restore_pos(a_->index, position_);
    a_->index->page_buf.age = 0;
    a_->file->index->header_buf.age = 0;
    a_->cur_recno = recno_;
    a_->last_recno = last_recno_;
    a_->last_seek = last_seek_;
    a_->last_age = last_age_;
  }

 private:
  brf_access* a_;
  brf_position position_;
  int32_t recno_, last_recno_;
  int64_t last_seek_;
  uint8_t last_age_;
};

// One look through the index without any lock: the key is found and its
// record read (seek: the record the key named). True when it stands: the
// journal's change number was even before and the same after, so no change
// of any process was under way meanwhile; status is then the answer.
template <typename Position>
bool read_in_window(brf_access* a, uint8_t* buffer, uint32_t size, uint32_t* length, Position position,
                    uint64_t* number, int64_t* seek, uint16_t* status) {
  if (!journal_read_begin(a->file->journal, number)) return false;
  bt_access* bt = a->index;
  uint16_t st = position(0);
  if (st == kBrfOk) {
    uint8_t key[256];
    std::memcpy(key, bt->cur_key, sizeof key);
    *seek = bt->cur_rec;
    st = read_record_at(a, *seek, buffer, size, length, key);
  }
  *status = st;
  return (st == kBrfOk || st == kBrfEnd || st == kBrfNotFound) && journal_read_valid(a->file->journal, *number);
}

// How often a read that took its hold looks again when a change came
// between its look and the hold.
constexpr int kLooksAfterHold = 2;

// A read through the index that takes no lock (read_in_window). One that
// overlapped a change (or found the journal hot, or found the index naming
// a record that is not there) does not stand: false, the access as it was,
// and the caller reads under the lock. A read that holds its record takes
// the record's lock (without waiting) once its look stood, outside the
// stretch the number must cover, so that other processes' changes do not
// overtake a read while it is in the kernel; the record held is the one
// the key named when the number still has not moved, or when a look taken
// with the hold held finds the key naming it still. A hold that must be
// waited for is left to the read under the lock.
template <typename Position>
bool read_without_lock(brf_access* a, uint8_t* buffer, uint32_t size, uint32_t* length, Position position,
                       uint16_t* status) {
  const uint32_t flags = a->flags;
  if (flags & kBrfLocked) return false;
  UnlockedRead read(a);
  a->flags &= ~(kBrfWait | kBrfLockNext);
  uint64_t number = 0;
  int64_t seek = -1;
  uint16_t st = kBrfOk;
  bool stands = read_in_window(a, buffer, size, length, position, &number, &seek, &st);
  if (stands && st == kBrfOk && (flags & kBrfLockNext)) {
    a->flags |= kBrfLockNext;
    if (brf_lock_rec(a, seek) == kBrfOk) {
      for (int look = 0; stands && !journal_read_valid(a->file->journal, number); ++look) {
        int64_t held_seek = -1;
        read.put_back();
        stands = look < kLooksAfterHold && journal_wait_quiet(a->file->journal) &&
                 read_in_window(a, buffer, size, length, position, &number, &held_seek, &st) && st == kBrfOk &&
                 held_seek == seek;
      }
      if (stands) a->locked_age = a->last_age;
    } else {
      // A busy hold not to be waited for answers 20 with the record read.
      st = kBrfLockFailed;
      stands = !(flags & kBrfWait);
      a->flags = flags;
    }
  } else if (stands) {
    a->flags = flags;
  }
  if (stands) {
    *status = st;
    a->stood_number = number;
    return true;
  }
  if (a->flags & kBrfLocked) brf_unlock_rec(a);
  a->flags = flags;
  read.put_back();
  *length = 0;
  return false;
}

// How often a read that met a change of another process is tried again
// without the lock before it queues for the index lock. A change is a few
// stores and a lock; waiting for the lock costs the reader two system calls
// and, while the writer holds it, a sleep and a wake-up.
constexpr int kUnlockedTries = 4;

// The read without the lock, tried again while the reason it did not stand
// may pass: another process's change. Between tries the reader watches for
// the change to end, and gives the processor to others when it does not. A
// read that holds records, or a file without journal, goes to the lock at
// once.
template <typename Position>
bool read_without_lock_retried(brf_access* a, uint8_t* buffer, uint32_t size, uint32_t* length, Position position,
                               uint16_t* status) {
  if ((a->flags & kBrfLocked) || !a->file->journal) return false;
  for (int t = 0; t < kUnlockedTries; ++t) {
    if (t > 0 && !journal_wait_quiet(a->file->journal)) yield_processor();
    if (read_without_lock(a, buffer, size, length, position, status)) return true;
  }
  return false;
}

// Most rounds of a read through an index: each round that does not end
// finds the record its key named gone or changed after a wait for its hold.
constexpr int kMaxRounds = 1000;

// A read through the index: under the index file's lock (no change is half
// done meanwhile) position() puts the access on a key (round 0: as the
// caller asked; later rounds: again, after the record went), and the
// record that key names is read and, when asked, held, when its lock is
// free. A hold that must be waited for is waited for outside the index
// lock, so that its holder can finish; once granted, the record is read
// again under the index lock and must still carry the key, else the lock is
// given up and the key sought again.
template <typename Position>
uint16_t read_through_index(brf_access* a, uint8_t* buffer, uint32_t size, uint32_t* length, Position position) {
  bt_access* bt = a->index;
  uint16_t st = kBrfLockFailed;
  if (read_without_lock_retried(a, buffer, size, length, position, &st)) return st;
  for (int round = 0; round < kMaxRounds; ++round) {
    const uint32_t wait = a->flags & kBrfWait;
    int64_t seek = -1;
    uint8_t key[256];
    {
      const IndexReadLock lock(a);
      if (!lock.held()) return kBrfLockFailed;
      if ((st = position(round)) != kBrfOk) return st;
      seek = bt->cur_rec;
      std::memcpy(key, bt->cur_key, sizeof key);
      const bool had_lock = a->flags & kBrfLocked;
      a->flags &= ~kBrfWait;
      st = read_record_at(a, seek, buffer, size, length, key);
      if (had_lock || !(a->flags & kBrfLocked)) a->flags |= wait;
      if (st == kBrfDeleted) continue;  // a stale position: sought again
      if (st != kBrfLockFailed || !wait) return st;
    }
    if (!lock_position(a->file->slot, static_cast<uint64_t>(seek), true, true)) return kBrfLockFailed;
    a->flags = (a->flags | kBrfLocked) & ~(kBrfLockNext | kBrfWait);
    a->locked_seek = seek;
    {
      const IndexReadLock lock(a);
      st = lock.held() ? read_record_at(a, seek, buffer, size, length, key) : kBrfLockFailed;
    }
    if (st == kBrfOk) {
      a->locked_age = a->last_age;
      return kBrfOk;
    }
    brf_unlock_rec(a);
    a->flags |= kBrfLockNext | wait;
    if (st != kBrfDeleted) return st;
  }
  // The index keeps naming a record that is not there.
  return st == kBrfDeleted ? damaged(a->file, __LINE__, "brf_read", bt->cur_rec) : st;
}

// The key of the access's position sought again: the same key (at its
// record's seek now), or, with greater, the next key when it has gone.
uint16_t seek_key_again(bt_access* bt, bool greater) {
  if (bt->cur_rec < 0) return greater ? kBrfEnd : kBrfNotFound;
  uint8_t key[256];
  std::memcpy(key, bt->cur_key, sizeof key);
  const uint16_t st = bt_find_rec(bt, greater ? kBtOpGreaterEqual : kBtOpEqual, key, keyfile::kMaxKeyLen, true);
  return greater && st == kBrfNotFound ? kBrfEnd : st;
}

// Carries the position of another index over to the selected one: the
// record of the old position is read, and its key in the selected index
// sought (under the index lock, which the caller holds).
uint16_t resync(brf_access* a) {
  bt_access* bt = a->index;
  if (bt->cur_rec < 0) return kBrfEnd;
  const uint32_t flags = a->flags;
  a->flags &= ~kBrfLockNext;
  std::vector<uint8_t> record(kMaxRecordLen);
  uint32_t length = 0;
  const uint16_t st = read_record_at(a, bt->cur_rec, record.data(), kMaxRecordLen, &length);
  a->flags = flags;
  if (st != kBrfOk) return st;
  const KeySource source(a->file, record.data(), length);
  return bt_find_rec(bt, kBtOpEqual, source.bytes(), kBtWholeRecord, false);
}

}  // namespace

uint16_t read_record_at(brf_access* a, int64_t seek, uint8_t* buffer, uint32_t size, uint32_t* length,
                        const uint8_t* key) {
  *length = 0;
  const bool had_lock = a->flags & kBrfLocked;
  const uint16_t lock_status = brf_lock_rec(a, seek);
  const uint16_t st = a->file->bare ? read_bare(a, seek, buffer, size, length)
                                    : read_with_head(a, seek, buffer, size, length, key);
  if (st != kBrfOk) {
    if (!had_lock) brf_unlock_rec(a);
    return st;
  }
  if (!had_lock && (a->flags & kBrfLocked)) a->locked_age = a->last_age;
  return lock_status;
}

}  // namespace recfile

using namespace recfile;

uint16_t brf_read(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length) {
  *length = 0;
  if (!access->preload.empty()) return finish(access, brf_read_cached(access, buffer, size, length));
  bt_access* bt = access->index;
  if (bt && bt->index >= 0) {
    if (bt->cur_rec < 0) return finish(access, kBrfNotFound);
    // The current key's record; once it went, the key sought again.
    return finish(access, read_through_index(access, buffer, size, length, [&](int round) {
                    return round == 0 ? uint16_t{kBrfOk} : seek_key_again(bt, false);
                  }));
  }
  if (access->cur_recno < 0) return finish(access, kBrfEnd);
  int64_t seek = -1;
  if (uint16_t st = brf_rec_seek(access, access->cur_recno, &seek)) return finish(access, st);
  return finish(access, read_record_at(access, seek, buffer, size, length));
}

uint16_t brf_read_first(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length) {
  *length = 0;
  if (!access->preload.empty()) {
    access->preload_cursor = kHeaderBlock;
    access->cur_recno = 0;
    return finish(access, kBrfOk);
  }
  if (access->index && access->index->index >= 0)
    return finish(access, read_through_index(access, buffer, size, length,
                                             [&](int) { return bt_first(access->index); }));
  access->last_recno = -1;
  access->last_seek = -1;
  access->resume_seek = -1;
  return finish(access, read_next_in_file(access, buffer, size, length));
}

namespace {

// Records read in key order lie anywhere in the data file: the one a few
// keys on is asked into the processor's caches while this one is read, so
// that a scan does not wait for memory at every record.
constexpr int kReadAhead = 3;
// The cache lines of the record at seek are asked for: its first two and
// the one its trailer ends in (a record of up to 112 bytes of data spans
// three lines unless it starts near a line's start; one of variable length
// is taken as that long). Never a system call, never a fault.
[[gnu::always_inline]] inline void read_ahead(const brf_file* f, const MappedView& data, int64_t seek) {
  constexpr uint32_t kLine = 64;
  const uint32_t fixed = fixed_length(f);
  const uint32_t bytes = kRecordOverhead + (fixed ? fixed : 2 * kLine);
  if (seek <= 0 || !data.holds(static_cast<uint64_t>(seek), std::max(bytes, 2 * kLine))) return;
  const uint8_t* record = data.base + seek;
  __builtin_prefetch(record);
  __builtin_prefetch(record + kLine);
  __builtin_prefetch(record + bytes - 1);
}

// After a step of the full read-next: the record kReadAhead keys on.
void read_ahead(brf_access* a) {
  bt_leaf_step step;
  if (bt_peek_next_on_leaf(a->index, kReadAhead - 1, &step))
    read_ahead(a->file, fd_mapped_view(a->file->slot), step.ahead);
}

// The record with headers at the step's seek, read in place from the data
// file's mapping into buffer, for a caller that checks afterwards that no
// process wrote meanwhile (the bytes may be torn until then, so every length
// is checked before it is used). False when the record does not lie in the
// view, is deleted or not yet live, looks damaged or does not carry the
// step's key. Runs under the caller's fault guard: nothing here to undo.
bool copy_record_in_place(const brf_file* f, const MappedView& data, const bt_leaf_step& step, uint8_t* buffer,
                          uint32_t size, RecordHead* head) {
  const int64_t seek = step.record;
  if (seek < kHeaderBlock || !data.holds(static_cast<uint64_t>(seek), kRecordHeaderLen)) return false;
  uint8_t bytes[kRecordHeaderLen];
  std::memcpy(bytes, data.base + seek, sizeof bytes);
  *head = unpack_head(bytes);
  const uint32_t fixed = fixed_length(f);
  if ((head->flags & (kRecDeleted | kRecNotLive)) || head->length == 0 || (fixed && head->length != fixed) ||
      !data.holds(static_cast<uint64_t>(seek), kRecordOverhead + head->length))
    return false;
  const uint8_t* record = data.base + seek + kRecordHeaderLen;
  if (get_u32(record, head->length) != head->length || !bt_step_record_has_key(step, record, head->length))
    return false;
  std::memcpy(buffer, record, std::min<uint32_t>(size, head->length));
  return true;
}

// Read-next's short step, for a read that holds nothing: while the
// journal's change number is the one of this access's last read without
// lock that stood, no process has written the files since, so the index
// page that read buffered is current and its next key names a live record;
// no page is read again. The record is copied straight out of the data
// file's mapping, and the number must be the same after it, all under one
// fault guard. False, the access as it was, when any of that fails: the
// full step follows.
bool read_next_on_leaf(brf_access* a, uint8_t* buffer, uint32_t size, uint32_t* length) {
  const brf_file* f = a->file;
  if (a->stood_number == 0 || (a->flags & (kBrfLockNext | kBrfLocked)) || f->bare) return false;
  bt_access* bt = a->index;
  bt_leaf_step step;
  if (!bt_peek_next_on_leaf(bt, kReadAhead, &step)) return false;
  const MappedView data = fd_mapped_view(f->slot);
  if (!data.holds(static_cast<uint64_t>(std::max<int64_t>(step.record, 0)), kRecordOverhead)) return false;
  read_ahead(f, data, step.ahead);
  RecordHead head;
  auto copy = [&] { return copy_record_in_place(f, data, step, buffer, size, &head); };
  if (!journal_read_unchanged(f->journal, a->stood_number, copy)) return false;
  bt_take_leaf_step(bt, step);
  remember(a, head.recno, step.record);
  a->last_age = head.age;
  *length = std::min<uint32_t>(size, head.length);
  return true;
}

}  // namespace

uint16_t brf_read_next(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length) {
  *length = 0;
  if (!access->preload.empty()) {
    uint16_t st;
    do st = brf_read_cached(access, buffer, size, length);
    while (st == kBrfDeleted);
    return finish(access, st);
  }
  bt_access* bt = access->index;
  if (!bt || bt->index < 0) return finish(access, read_next_in_file(access, buffer, size, length));
  if (read_next_on_leaf(access, buffer, size, length)) return finish(access, kBrfOk);
  // Key order from the last key returned; a key whose record went while
  // its hold was waited for is sought again (or the next one after it).
  return finish(access, read_through_index(access, buffer, size, length, [&](int round) -> uint16_t {
                  if (round > 0) return seek_key_again(bt, true);
                  if (bt->pos_index != bt->index)
                    if (uint16_t st = resync(access)) return st;
                  const uint16_t st = bt_next(bt);
                  if (st == kBtOk) read_ahead(access);
                  return st;
                }));
}

uint16_t brf_read_key(brf_access* access, int op, const uint8_t* key, int key_length, uint8_t* buffer,
                      uint32_t size, uint32_t* length) {
  *length = 0;
  bt_access* bt = access->index;
  if (!bt || bt->index < 0) return finish(access, kBrfNoIndex);
  if (access->packed) {
    // A packed key is at most 255 bytes; the rest reads as zeros.
    uint8_t packed[keyfile::kMaxKeyLen + 1] = {};
    const int n = std::clamp(key_length, 0, keyfile::kMaxKeyLen);
    std::memcpy(packed, key, static_cast<size_t>(n));
    return finish(access, read_through_index(access, buffer, size, length,
                                             [&](int) { return bt_find_rec(bt, op, packed, n, true); }));
  }
  const KeySource source(access->file, key, static_cast<uint32_t>(std::max(key_length, 0)));
  return finish(access, read_through_index(access, buffer, size, length, [&](int) {
                  return bt_find_rec(bt, op, source.bytes(), key_length, false);
                }));
}

uint16_t brf_read_held(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length) {
  *length = 0;
  if (!(access->flags & kBrfLocked)) return finish(access, kBrfNotFound);
  const uint32_t flags = access->flags;
  access->flags &= ~kBrfLockNext;
  const uint16_t st = read_record_at(access, access->locked_seek, buffer, size, length);
  access->flags = flags;
  if (st != kBrfOk) return finish(access, st);
  if (!access->file->bare && access->last_age != access->locked_age) return finish(access, kBrfDeleted);
  return finish(access, kBrfOk);
}

uint16_t brf_lock_rec(brf_access* access, int64_t seek) {
  if (!(access->flags & kBrfLockNext)) return kBrfOk;
  if (access->flags & kBrfLocked) return kBrfHoldsLock;
  if (!lock_position(access->file->slot, static_cast<uint64_t>(seek), access->flags & kBrfWait, true))
    return kBrfLockFailed;
  access->flags = (access->flags | kBrfLocked) & ~(kBrfLockNext | kBrfWait);
  access->locked_seek = seek;
  return kBrfOk;
}

void brf_unlock_rec(brf_access* access) {
  if (access->flags & kBrfLocked) {
    lock_position(access->file->slot, static_cast<uint64_t>(access->locked_seek), false, false);
    access->flags &= ~kBrfLocked;
  }
  access->locked_seek = -1;
}

void brf_save_pos(const bt_access* index, brf_position* saved) {
  saved->index = index->index;
  saved->pos_index = index->pos_index;
  saved->pos_state = index->pos_state;
  saved->page = index->cur_page;
  saved->slot = index->cur_slot;
  saved->record = index->cur_rec;
  std::memcpy(saved->key, index->cur_key, sizeof saved->key);
}

void brf_restore_pos(bt_access* index, const brf_position& saved) {
  index->index = saved.index;
  index->pos_index = saved.pos_index;
  index->pos_state = saved.pos_state;
  index->cur_page = saved.page;
  index->cur_slot = saved.slot;
  index->cur_rec = saved.record;
  std::memcpy(index->cur_key, saved.key, sizeof saved.key);
}

// The selected index changes, the position stays with the index it belongs
// to: the next read-next carries it over (resync).
uint16_t brf_slct_key(brf_access* access, int index) {
  if (!access->index) return finish(access, index < 0 ? kBrfOk : kBrfNoIndex);
  if (index >= index_count(access->file)) return finish(access, kBrfNoIndex);
  access->index->index = index < 0 ? -1 : index;
  return finish(access, kBrfOk);
}

void brf_preload(brf_access* access) {
  brf_file* f = access->file;
  if (f->index || f->bare) return;
  const int64_t size = file_size(f);
  if (size <= static_cast<int64_t>(kHeaderBlock) || static_cast<uint64_t>(size) > preload_limit()) return;
  try {
    access->preload.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    access->preload.clear();
    return;
  }
  if (read_at(f, 0, access->preload.data(), static_cast<uint32_t>(size)) != kBrfOk) {
    std::vector<uint8_t>().swap(access->preload);
    return;
  }
  access->preload_cursor = kHeaderBlock;
}

uint16_t brf_read_cached(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length) {
  *length = 0;
  const std::vector<uint8_t>& image = access->preload;
  const uint64_t at = access->preload_cursor;
  if (at + kRecordHeaderLen > image.size()) return kBrfEnd;
  const RecordHead head = unpack_head(image.data() + at);
  if (head.length == 0 || at + kRecordOverhead + head.length > image.size() ||
      get_u32(image.data(), at + kRecordHeaderLen + head.length) != head.length) {
    // The next read goes on at the next sound record (or ends).
    const int64_t resume = brf_next_sound_record(access->file, static_cast<int64_t>(at));
    const int64_t size_of_image = static_cast<int64_t>(image.size());
    access->preload_cursor = static_cast<uint32_t>(resume > static_cast<int64_t>(at) ? std::min(resume, size_of_image)
                                                                                     : size_of_image);
    return damaged(access->file, __LINE__, "brf_read_cached", static_cast<int64_t>(at));
  }
  access->preload_cursor = static_cast<uint32_t>(at + kRecordOverhead + head.length);
  if (head.flags & (kRecDeleted | kRecNotLive)) return kBrfDeleted;
  *length = std::min<uint32_t>(size, head.length);
  std::memcpy(buffer, image.data() + at + kRecordHeaderLen, *length);
  access->cur_recno = static_cast<int32_t>(head.recno);
  access->last_recno = access->cur_recno;
  access->last_seek = static_cast<int64_t>(at);
  return kBrfOk;
}

}  // namespace vorn
