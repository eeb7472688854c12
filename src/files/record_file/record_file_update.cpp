// Changing records: add, rewrite (in place, padded, or moved to new space)
// and delete, each keeping every index in step. Each runs inside its
// caller's change, whose writer lock keeps every other writer out of both
// files (so the data file's own lock is not taken as well).
#include <algorithm>
#include <cstring>

#include "files/record_file/record_file_internal.h"
#include "files/descriptors/record_locks.h"

namespace vorn {

namespace recfile {

namespace {

void remember(brf_access* a, uint32_t recno, int64_t seek) {
  a->cur_recno = static_cast<int32_t>(recno);
  a->last_recno = static_cast<int32_t>(recno);
  a->last_seek = seek;
}

int64_t data_seek(const brf_file* f, int64_t seek) { return f->bare ? seek : seek + kRecordHeaderLen; }

// The caller's record (length bytes, never more) padded to size with the
// file's image, which reads give back as they would the trimmed bytes.
std::vector<uint8_t> padded_record(const brf_file* f, const uint8_t* record, uint32_t length, uint32_t size) {
  std::vector<uint8_t> image(size);
  std::memcpy(image.data(), record, std::min(length, size));
  for (uint32_t i = length; i < size; ++i) image[i] = i < f->pad_image.size() ? f->pad_image[i] : 0;
  return image;
}

// The seek of the record a rewrite or delete works on: the locked record
// when the access reads through an index, else its current record.
uint16_t target_seek(brf_access* a, int64_t* seek) {
  if (a->index && a->index->index >= 0) {
    *seek = (a->flags & kBrfLocked) ? a->locked_seek : a->last_seek;
    return *seek >= 0 ? kBrfOk : kBrfNotFound;
  }
  if (a->cur_recno < 0) return kBrfNotFound;
  if (a->cur_recno == a->last_recno && a->last_seek >= 0) {
    *seek = a->last_seek;
    return kBrfOk;
  }
  return brf_rec_seek(a, a->cur_recno, seek);
}

// The record at seek with its data: 16 when it is not live.
uint16_t read_live(brf_file* f, int64_t seek, RecordHead* head, std::vector<uint8_t>* data) {
  if (read_head(f, seek, head) != kBrfOk || head->length == 0) return damaged(f, __LINE__, "brf_rewrite", seek);
  if (head->flags & (kRecDeleted | kRecNotLive)) return kBrfDeleted;
  data->resize(head->length);
  if (read_at(f, seek + kRecordHeaderLen, data->data(), head->length) != kBrfOk)
    return damaged(f, __LINE__, "brf_rewrite", seek);
  return kBrfOk;
}

// A record grown past its stored length moves: new space is taken, the data written, every key follows to the new seek, the
// new record goes live and the old space is freed. The access's record
// lock and current record then name the new record. (A failure half way is
// put back by the change the caller ends.)
uint16_t move_record(brf_access* a, int64_t old_seek, const std::vector<uint8_t>& old_data, const uint8_t* record,
                     uint32_t length) {
  brf_file* f = a->file;
  RecordHead head;
  int64_t seek = 0;
  bool written = false;
  if (uint16_t st = alloc_rec(a, length, &head, &seek, true, false, record, &written)) return st;
  if (!written)
    if (uint16_t st = write_at(f, seek + kRecordHeaderLen, record, length)) return st;
  if (a->index) {
    const KeySource old_keys(f, old_data.data(), static_cast<uint32_t>(old_data.size()));
    const KeySource new_keys(f, record, length);
    const uint32_t from = static_cast<uint32_t>(old_seek), to = static_cast<uint32_t>(seek);
    if (uint16_t st = upd_keys(a, old_keys.bytes(), new_keys.bytes(), from, to)) return st;
  }
  head.flags &= static_cast<uint8_t>(~kRecNotLive);
  if (uint16_t st = write_head(f, seek, head)) return st;
  if ((a->flags & kBrfLocked) && lock_position(f->slot, static_cast<uint64_t>(seek), false, true)) {
    lock_position(f->slot, static_cast<uint64_t>(a->locked_seek), false, false);
    a->locked_seek = seek;
    a->locked_age = head.age;
  }
  remember(a, head.recno, seek);
  return free_rec(a, old_seek, false);
}

// A held record must still be the one its lock was taken for: a space
// freed and handed out again has another age.
bool hold_still_names(const brf_access* a, int64_t seek, const RecordHead& head) {
  return !(a->flags & kBrfLocked) || a->locked_seek != seek || head.age == a->locked_age;
}

uint16_t add(brf_access* access, const uint8_t* record, uint32_t length) {
  brf_file* f = access->file;
  RecordHead head;
  int64_t seek = 0;
  bool written = false;
  if (uint16_t st = alloc_rec(access, length, &head, &seek, true, false, record, &written)) return st;
  uint16_t st = written ? kBrfOk : write_at(f, data_seek(f, seek), record, length);
  if (st != kBrfOk) return st;
  const KeySource keys(f, record, length);
  if (uint16_t kst = add_keys(access, keys.bytes(), static_cast<uint32_t>(seek))) return kst;
  if (!f->bare) {
    head.flags &= static_cast<uint8_t>(~kRecNotLive);
    if ((st = write_head(f, seek, head)) != kBrfOk) return st;
  }
  remember(access, head.recno, seek);
  return kBrfOk;
}

// release: whether the hold ends with the call (it stays when the rewrite
// was refused before anything was tried, so that the caller may try again).
uint16_t rewrite(brf_access* access, const uint8_t* record, uint32_t length, bool* release) {
  brf_file* f = access->file;
  int64_t seek = 0;
  if (uint16_t st = target_seek(access, &seek)) return st;
  const uint32_t fixed = fixed_length(f);
  std::vector<uint8_t>& old_data = f->replaced;
  uint32_t stored = fixed;
  if (f->bare) {
    old_data.resize(fixed);
    if (read_at(f, seek, old_data.data(), fixed) != kBrfOk) return damaged(f, __LINE__, "brf_rewrite", seek);
  } else {
    RecordHead head;
    if (uint16_t st = read_live(f, seek, &head, &old_data)) return st;
    if (!hold_still_names(access, seek, head)) return kBrfDeleted;
    stored = head.length;
    if (fixed && stored != fixed) return damaged(f, __LINE__, "brf_rewrite", seek);
  }
  if (fixed) length = std::min(length, fixed);
  if (length > stored) {
    *release = true;
    return move_record(access, seek, old_data, record, length);
  }
  // Same length, or shorter: written in place, a shorter record padded to
  // the stored length.
  // A record of the stored length is written as the caller gave it.
  std::vector<uint8_t> padded;
  if (length < stored) padded = padded_record(f, record, length, stored);
  const uint8_t* image = length < stored ? padded.data() : record;
  if (access->index) {
    const KeySource old_keys(f, old_data.data(), stored);
    const KeySource new_keys(f, image, stored);
    const uint32_t at = static_cast<uint32_t>(seek);
    if (uint16_t st = upd_keys(access, old_keys.bytes(), new_keys.bytes(), at, at)) return st;
  }
  *release = true;
  return write_at(f, data_seek(f, seek), image, stored);
}

uint16_t erase(brf_access* access, const uint8_t* record, bool* release) {
  brf_file* f = access->file;
  const int64_t seek = (access->flags & kBrfLocked) ? access->locked_seek : access->last_seek;
  if (seek < static_cast<int64_t>(kHeaderBlock)) return kBrfNotFound;
  RecordHead head;
  if (read_head(f, seek, &head) != kBrfOk || head.length == 0) return damaged(f, __LINE__, "brf_delete", seek);
  *release = true;
  if ((head.flags & (kRecDeleted | kRecNotLive)) || !hold_still_names(access, seek, head)) return kBrfDeleted;
  const KeySource keys(f, record, head.length);
  if (uint16_t st = del_keys(access, keys.bytes(), static_cast<uint32_t>(seek))) return st;
  return free_rec(access, seek, false);
}

}  // namespace

}  // namespace recfile

using namespace recfile;

uint16_t brf_add(brf_access* access, const uint8_t* record, uint32_t length) {
  std::vector<uint8_t> padded;
  if (const uint32_t fixed = fixed_length(access->file)) {
    if (length < fixed) {
      padded = padded_record(access->file, record, length, fixed);
      record = padded.data();
    }
    length = fixed;
  }
  if (length == 0 || length > kMaxRecordLen) return finish(access, kBrfDamaged);
  Change change(access);
  if (!change.held()) return finish(access, kBrfLockFailed);
  return finish(access, change.end(add(access, record, length)));
}

uint16_t brf_rewrite(brf_access* access, const uint8_t* record, uint32_t length) {
  uint16_t st = kBrfLockFailed;
  bool release = false;
  {
    Change change(access);
    if (change.held()) st = change.end(rewrite(access, record, length, &release));
  }
  if (release) brf_unlock_rec(access);
  return finish(access, st);
}

uint16_t brf_delete(brf_access* access, const uint8_t* record) {
  if (access->file->bare) return finish(access, kBrfDamaged);
  uint16_t st = kBrfLockFailed;
  bool release = false;
  {
    Change change(access);
    if (change.held()) st = change.end(erase(access, record, &release));
  }
  if (release) brf_unlock_rec(access);
  return finish(access, st);
}

}  // namespace vorn
