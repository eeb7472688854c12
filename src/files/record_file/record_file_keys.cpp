// Index upkeep: the keys of a record in every index on add, rewrite and
// delete, each change put back when a later index refuses; null keys; new
// indexes filled from the records already in the file.
#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "files/record_file/record_file_internal.h"
#include "files/descriptors/record_locks.h"

namespace vorn {

namespace recfile {

namespace {

using keyfile::index_def_offset;
using keyfile::segment_offset;

const uint8_t* index_def(const brf_file* f, int index) { return f->index->header + index_def_offset(index); }
int segment_count(const brf_file* f, int index) { return get_u8(index_def(f, index), keyfile::kDefSegmentCount); }
int key_length(const brf_file* f, int index) { return get_u16(index_def(f, index), keyfile::kDefKeyLength); }

// The end of the furthest key segment of every index: the record bytes the
// index layer reads.
uint32_t key_extent(const brf_file* f) {
  uint32_t extent = 0;
  for (int i = 0; i < index_count(f); ++i)
    for (int s = 0; s < segment_count(f, i); ++s) {
      const uint8_t* seg = index_def(f, i) + segment_offset(s);
      extent = std::max<uint32_t>(extent, get_u16(seg, keyfile::kSegOffset) + get_u8(seg, keyfile::kSegLength));
    }
  return extent;
}

// Keeps the index access's selected index and position across the walks
// over every index.
class PositionKeeper {
 public:
  explicit PositionKeeper(bt_access* bt) : bt_(bt) { brf_save_pos(bt, &saved_); }
  ~PositionKeeper() { brf_restore_pos(bt_, saved_); }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  bt_access* bt_;
  brf_position saved_;
};

// The indexes in the order keys are inserted and removed: every index other
// than the selected one in number order, then the selected one.
std::vector<int> key_order(const brf_file* f, int selected) {
  std::vector<int> order;
  for (int i = 0; i < index_count(f); ++i)
    if (i != selected) order.push_back(i);
  if (selected >= 0 && selected < index_count(f)) order.push_back(selected);
  return order;
}

uint16_t add_one(bt_access* bt, int index, const uint8_t* record, uint32_t seek) {
  bt->index = index;
  const uint16_t st = bt_add(bt, record, seek);
  return st == kBrfNewIndex ? kBrfOk : st;
}

uint16_t del_one(bt_access* bt, int index, const uint8_t* record, uint32_t seek) {
  bt->index = index;
  return bt_del(bt, record, seek);
}

bool keys_equal(const brf_file* f, int index, const uint8_t* a, const uint8_t* b) {
  uint8_t ka[256] = {}, kb[256] = {};
  bt_mkkey(f->index, index, a, kBtWholeRecord, ka, false);
  bt_mkkey(f->index, index, b, kBtWholeRecord, kb, false);
  return bkeycmp(f->index, index, ka, kb, segment_count(f, index)) == 0;
}

// What upd_keys did to one index, so that it can be undone.
enum class KeyChange { none, removed, inserted, replaced };

void undo_change(bt_access* bt, int index, KeyChange change, const uint8_t* old_record, const uint8_t* new_record,
                 uint32_t old_seek, uint32_t new_seek) {
  if (change == KeyChange::inserted || change == KeyChange::replaced) del_one(bt, index, new_record, new_seek);
  if (change == KeyChange::removed || change == KeyChange::replaced) add_one(bt, index, old_record, old_seek);
}

// Moves index's key from old to new under one hold of the index file's
// lock: the new key first, then the old one goes; a key that only changes
// its seek (keys are unique) goes first and comes back at its new seek.
uint16_t replace_key(brf_access* a, int index, const uint8_t* old_record, const uint8_t* new_record,
                     uint32_t old_seek, uint32_t new_seek, bool same_key) {
  const int slot = a->file->index->slot;
  if (!lock_position(slot, 0, true, true)) return kBrfLockFailed;
  bt_access* bt = a->index;
  uint16_t st;
  if (same_key) {
    st = del_one(bt, index, old_record, old_seek);
    if (st == kBrfOk && (st = add_one(bt, index, new_record, new_seek)) != kBrfOk)
      add_one(bt, index, old_record, old_seek);
  } else {
    st = add_one(bt, index, new_record, new_seek);
    if (st == kBrfOk && (st = del_one(bt, index, old_record, old_seek)) != kBrfOk)
      del_one(bt, index, new_record, new_seek);
  }
  lock_position(slot, 0, false, false);
  return st;
}

}  // namespace

int index_count(const brf_file* f) { return f->index ? get_u8(f->index->header, keyfile::kHdrIndexCount) : 0; }

KeySource::KeySource(const brf_file* f, const uint8_t* record, uint32_t length) : p_(record) {
  const uint32_t extent = f->index ? key_extent(f) : 0;
  if (length >= extent) return;
  copy_.assign(extent, 0);
  std::memcpy(copy_.data(), record, length);
  p_ = copy_.data();
}

bool key_is_null(const brf_file* f, int index, const uint8_t* record) {
  const std::vector<uint8_t>& null_key = f->null_keys[index];
  if (null_key.empty()) return false;
  uint8_t key[256] = {};
  bt_mkkey(f->index, index, record, kBtWholeRecord, key, false);
  return std::memcmp(key, null_key.data(), std::min<size_t>(null_key.size(), sizeof key)) == 0;
}

bool record_has_key(const brf_file* f, int index, const uint8_t* data, uint32_t length, const uint8_t* key) {
  return index >= 0 && index < index_count(f) && bt_record_has_key(f->index, index, data, length, key);
}

uint16_t add_keys(brf_access* a, const uint8_t* record, uint32_t seek) {
  if (!a->index) return kBrfOk;
  const PositionKeeper keep(a->index);
  std::vector<int> done;
  for (int i : key_order(a->file, a->index->index)) {
    if (key_is_null(a->file, i, record)) continue;
    const uint16_t st = add_one(a->index, i, record, seek);
    if (st != kBrfOk) {
      for (auto it = done.rbegin(); it != done.rend(); ++it) del_one(a->index, *it, record, seek);
      return st;
    }
    done.push_back(i);
  }
  return kBrfOk;
}

uint16_t del_keys(brf_access* a, const uint8_t* record, uint32_t seek) {
  if (!a->index) return kBrfOk;
  const int selected = a->index->index;
  uint16_t st = kBrfOk;
  int failed = -1;
  {
    const PositionKeeper keep(a->index);
    std::vector<int> done;
    for (int i : key_order(a->file, selected)) {
      if (key_is_null(a->file, i, record)) continue;
      st = del_one(a->index, i, record, seek);
      if (st != kBrfOk) {
        // The record stays live: every index it left takes its key back.
        for (auto it = done.rbegin(); it != done.rend(); ++it) add_one(a->index, *it, record, seek);
        failed = i;
        break;
      }
      done.push_back(i);
    }
  }
  if (failed >= 0) sys_err("BRF.C", __LINE__, failed == selected ? "key delete failed." : "key delete failed");
  return st;
}

uint16_t upd_keys(brf_access* a, const uint8_t* old_record, const uint8_t* new_record, uint32_t old_seek,
                  uint32_t new_seek) {
  if (!a->index) return kBrfOk;
  const PositionKeeper keep(a->index);
  const brf_file* f = a->file;
  // Only the indexes that changed: a rewrite that keeps every key (the
  // usual one) allocates nothing.
  std::vector<std::pair<int, KeyChange>> done;
  for (int i = 0; i < index_count(f); ++i) {
    // A key whose bytes the rewrite left alone stays as it is, null or not:
    // nothing to build or compare (the usual rewrite changes other fields).
    if (old_seek == new_seek && bt_same_key_bytes(f->index, i, old_record, new_record)) continue;
    const bool old_null = key_is_null(f, i, old_record);
    const bool new_null = key_is_null(f, i, new_record);
    KeyChange change = KeyChange::none;
    uint16_t st = kBrfOk;
    if (!old_null && new_null) {
      st = del_one(a->index, i, old_record, old_seek);
      change = KeyChange::removed;
    } else if (!old_null) {
      const bool same_key = keys_equal(f, i, old_record, new_record);
      if (old_seek != new_seek || !same_key) {
        st = replace_key(a, i, old_record, new_record, old_seek, new_seek, same_key);
        change = KeyChange::replaced;
      }
    } else if (!new_null) {
      st = add_one(a->index, i, new_record, new_seek);
      change = KeyChange::inserted;
    }
    if (st != kBrfOk) {
      for (auto it = done.rbegin(); it != done.rend(); ++it)
        undo_change(a->index, it->first, it->second, old_record, new_record, old_seek, new_seek);
      return st;
    }
    if (change != KeyChange::none) done.emplace_back(i, change);
  }
  return kBrfOk;
}

}  // namespace recfile

using namespace recfile;

namespace {

uint16_t add_key(brf_access* access, bt_keydef* keydef, bool create, bool save, const uint8_t* null_record,
                 uint32_t null_length);
uint16_t fill_new_index(brf_access* access, int index);

}  // namespace

bool brf_key_is_null(const brf_file* file, int index, const uint8_t* record, uint32_t length) {
  if (index < 0 || index >= index_count(file) || file->null_keys[index].empty()) return false;
  const KeySource source(file, record, length);
  return key_is_null(file, index, source.bytes());
}

// A new index and its filling are one change.
uint16_t brf_add_key(brf_access* access, bt_keydef* keydef, bool create, bool save, const uint8_t* null_record,
                     uint32_t null_length) {
  if (!access->index) return finish(access, kBrfNoIndex);
  if (!create) {
    // Only finding the index writes nothing: the read lock will do, and a
    // file open only for reading can take no other.
    const IndexReadLock lock(access);
    if (!lock.held()) return finish(access, kBrfLockFailed);
    return finish(access, add_key(access, keydef, false, save, null_record, null_length));
  }
  Change change(access);
  if (!change.held()) return finish(access, kBrfLockFailed);
  const uint16_t st = add_key(access, keydef, create, save, null_record, null_length);
  return finish(access, change.end(st, st == kBrfOk || st == kBrfNewIndex || st == kBrfDuplicate));
}

namespace {

uint16_t add_key(brf_access* access, bt_keydef* keydef, bool create, bool save, const uint8_t* null_record,
                 uint32_t null_length) {
  brf_file* f = access->file;
  const uint16_t found = bt_add_keydef(access->index, keydef, create);
  if (found != kBrfOk && found != kBrfNewIndex) return found;
  const int index = keydef->number;
  f->null_keys[index].clear();
  if (save && null_record) {
    // Set before a new index is filled, so that it leaves such records out
    // from the start, as every later add, rewrite and delete will.
    const KeySource source(f, null_record, null_length);
    f->null_keys[index].assign(static_cast<size_t>(key_length(f, index)), 0);
    uint8_t key[256] = {};
    bt_mkkey(f->index, index, source.bytes(), kBtWholeRecord, key, false);
    std::memcpy(f->null_keys[index].data(), key, f->null_keys[index].size());
  }
  return found == kBrfOk ? kBrfOk : fill_new_index(access, index);
}

}  // namespace

namespace recfile {

uint16_t add_index_leaving_out(brf_access* access, bt_keydef* keydef, const std::vector<uint8_t>& null_key) {
  const uint16_t found = bt_add_keydef(access->index, keydef, true);
  if (found != kBrfOk && found != kBrfNewIndex) return found;
  access->file->null_keys[keydef->number] = null_key;
  return found == kBrfOk ? kBrfOk : fill_new_index(access, keydef->number);
}

}  // namespace recfile

namespace {

// A new index: every live record of the file goes in, but for those of its
// null key.
uint16_t fill_new_index(brf_access* access, int index) {
  brf_file* f = access->file;
  if (f->bare) return kBrfNewIndex;
  brf_read_hdr(f);
  const PositionKeeper keep(access->index);
  uint16_t result = kBrfNewIndex;
  const uint16_t walked = walk_records(f, f->header.end_of_file, true,
                                       [&](int64_t seek, const RecordHead& head, const uint8_t* data) -> uint16_t {
                                         if (head.flags != 0) return kBrfOk;
                                         const KeySource source(f, data, head.length);
                                         if (key_is_null(f, index, source.bytes())) return kBrfOk;
                                         if (add_one(access->index, index, source.bytes(),
                                                     static_cast<uint32_t>(seek)) != kBrfOk)
                                           result = kBrfDuplicate;
                                         return kBrfOk;
                                       });
  return walked != kBrfOk ? walked : result;
}

}  // namespace

}  // namespace vorn
