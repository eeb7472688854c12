// Index files and accesses: open, close, the header, index selection, the
// whole-file lock and the root of an index.
#include <cstring>
#include <new>

#include "core/error_report.h"
#include "files/btree/btree_internal.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/descriptors/record_locks.h"
#include "files/status/sys_error_text.h"

namespace vorn {

namespace btree {

namespace {

// Changes memory only. The zeroed header has no index and no free page, its end-of-file seek of
// 1536 puts the first appended page right behind the header block, and kVersionNew is what
// bt_header_is_new looks for and valid_header refuses.
void make_new_header(bt_file* f) {
  std::memset(f->header, 0, sizeof f->header);
  put_u16(f->header, kHdrVersion, kVersionNew);
  put_u32(f->header, kHdrEndOfFile, kHeaderBlock);
  put_u16(f->header, kHdrPageSize, kPageSize);
  f->header_buf.age = 0;
}

// The key an index definition describes is whole: its segments and the key
// length they add up to.
bool valid_key_shape(const uint8_t* def) {
  const int segments = get_u8(def, kDefSegmentCount);
  // Checked before the loop because the count comes from the file: from segment 16 on,
  // segment_offset() points past the 72-byte definition.
  if (segments < 1 || segments > kMaxSegments) return false;
  int sum = 0;
  for (int i = 0; i < segments; ++i) sum += get_u8(def, segment_offset(i) + kSegLength);
  const int key_length = get_u16(def, kDefKeyLength);
  return key_length == sum && key_length >= 1 && key_length <= kMaxKeyLen;
}

// With an end-of-file seek of 5632 (1536 + 2 x 2048) a root at 1536 or 3584 passes; 5632 itself
// fails, as no whole page fits there.
bool valid_index_def(const uint8_t* def, uint32_t eof) {
  return valid_key_shape(def) && is_page_seek(get_u32(def, kDefRoot), eof);
}

// Every field the layer relies on is checked before it is used.
bool valid_header(const uint8_t* h) {
  const uint32_t eof = get_u32(h, kHdrEndOfFile);
  const uint32_t free_list = get_u32(h, kHdrFreeList);
  const int count = get_u8(h, kHdrIndexCount);
  if (get_u16(h, kHdrVersion) != kVersion || get_u16(h, kHdrPageSize) != kPageSize) return false;
  // The subtraction is unsigned, so an eof below 1536 must be refused before it could wrap. The
  // bound on count keeps the loop below inside the 16 definitions.
  if (count > kMaxIndexes || eof < kHeaderBlock || (eof - kHeaderBlock) % kPageSize != 0) return false;
  if (free_list != 0 && !is_page_seek(free_list, eof)) return false;
  for (int i = 0; i < count; ++i)
    if (!valid_index_def(h + index_def_offset(i), eof)) return false;
  return true;
}

enum class HeaderState { valid, empty, damaged };

// Reads the header; an empty file or a damaged header leaves a new header in
// memory.
HeaderState read_header(bt_access* a) {
  bt_file* f = a->file;
  const uint16_t st = biread(a, f->header_buf, 0);
  if (st == kBtOk && valid_header(f->header)) return HeaderState::valid;
  FileInfo info;
  // Only a short read of a file of size 0 means empty. A file cut off inside its header, or a read
  // that failed otherwise, counts as damaged.
  const bool empty = st == kBtShortRead && fd_info(f->slot, &info) == 0 && info.size == 0;
  make_new_header(f);
  return empty ? HeaderState::empty : HeaderState::damaged;
}

uint16_t open_status(OsError err) {
  switch (err.kind) {
    case OsErrorKind::no_such_file: return kBtNoFile;
    case OsErrorKind::access_denied:
    case OsErrorKind::read_only_disk: return kBtDenied;
    case OsErrorKind::too_many_files: return kBtTooManyFiles;
    case OsErrorKind::no_space: return kBtNoSpace;
    default: break;
  }
  return kBtOpenError;
}

// The length of the key's segments when all of them are byte segments in
// ascending order and fit the key; 0 otherwise.
int plain_length(const uint8_t* def, int segments, int key_length) {
  if (segments <= 0 || segments > kMaxSegments) return 0;
  int length = 0;
  for (int i = 0; i < segments; ++i) {
    const uint8_t type = get_u8(def, segment_offset(i) + kSegType);
    // One such segment rules out comparing the whole key as bytes: a 2-byte binary 256 is stored
    // as 00 01 and 1 as 01 00, so bytes would put 256 first. With 0, compare_keys goes segment by
    // segment.
    if ((type & kCmpKindMask) != kCmpBytes || (type & kCmpDescending)) return 0;
    length += get_u8(def, segment_offset(i) + kSegLength);
  }
  return length <= key_length ? length : 0;
}

}  // namespace

bool index_shape(const bt_file* file, int index, IndexShape* shape) {
  if (!file || index < 0 || index >= get_u8(file->header, kHdrIndexCount)) return false;
  const uint8_t* def = file->header + index_def_offset(index);
  shape->index = index;
  // Points into the file's header, not at a copy: set_root and a later header read show through
  // it, and it must not outlive the file.
  shape->def = def;
  shape->key_length = get_u16(def, kDefKeyLength);
  shape->max_keys = max_keys(shape->key_length);
  shape->segments = get_u8(def, kDefSegmentCount);
  shape->plain_length = plain_length(def, shape->segments, shape->key_length);
  return true;
}

uint16_t damaged(bt_access* a, int line, const char* what, uint32_t seek) {
  // An access without the lock may meet a page that another process is still writing, so apparent
  // damage is answered but not reported.
  if (a->lock_free) return kBtDamaged;
  sys_err("BT.C", line, "%s() - damaged index file %s at seek %u", what, fd_slot_path(a->file->slot), seek);
  return kBtDamaged;
}

// An empty file is no error here: its new header has index count 0, so load_index then answers
// kBtNoIndex.
uint16_t load_header(bt_access* a) {
  switch (read_header(a)) {
    case HeaderState::valid:
    case HeaderState::empty: return kBtOk;
    case HeaderState::damaged: break;
  }
  sys_err("BT.C", __LINE__, "load_header() - index file %s has no valid header", fd_slot_path(a->file->slot));
  return kBtDamaged;
}

uint16_t load_index(bt_access* a, IndexShape* shape) {
  if (uint16_t st = load_header(a)) return st;
  return index_shape(a->file, a->index, shape) ? kBtOk : kBtNoIndex;
}

uint16_t begin_operation(bt_access* a, IndexShape* shape) {
  if (!(a->flags & kBtInUse)) return kBtNotInUse;
  return load_index(a, shape);
}

// Changes the header in memory only; write_header has to follow for the file to get the new root.
void set_root(bt_access* a, const IndexShape& s, uint32_t root) {
  put_u32(a->file->header, index_def_offset(s.index) + kDefRoot, root);
}

// Climbs parent pointers from the recorded root to the page whose parent is 0. If the definition
// says 1536 and that page names 5632 as its parent, whose own parent is 0, the answer is 5632.
uint16_t find_root(bt_access* a, const IndexShape& s, uint32_t* root) {
  const uint32_t recorded = get_u32(s.def, kDefRoot);
  uint32_t seek = recorded;
  for (int depth = 0;; ++depth) {
    // The depth limit ends the climb when damaged parent pointers form a circle.
    if (depth > kMaxDepth || !valid_page_seek(a, seek)) return damaged(a, __LINE__, "find_root", seek);
    uint8_t head[kPageHeaderLen];
    bt_buffer d{head, kPageHeaderLen, -1, 0, kBufPageHeader};
    // The seek lies below the header's end-of-file seek, so a short read means the file is shorter
    // than its header claims: damage. Other errors go back unchanged.
    if (uint16_t st = biread(a, d, seek)) return st == kBtShortRead ? damaged(a, __LINE__, "find_root", seek) : st;
    const uint32_t parent = get_u32(head, kPageParent);
    if (parent == 0) break;
    seek = parent;
  }
  *root = seek;
  // Only an access in the middle of a change writes the correction back; a reader uses the root it
  // found and leaves the file alone.
  if (seek != recorded && a->in_change) {
    set_root(a, s, seek);
    return write_header(a);
  }
  return kBtOk;
}

// lock_ is declared before status_, so the lock is taken before load_index reads the header. The
// shape is usable only when status() is kBtOk.
LockedOperation::LockedOperation(bt_access* a, IndexShape* shape)
    : lock_(a), status_(kBtOk) {
  if (!(a->flags & kBtInUse)) status_ = kBtNotInUse;
  else if (!lock_.held()) status_ = kBtLockFailed;
  else status_ = load_index(a, shape);
}

// held_ depends on locked_, which is declared, and so initialized, first. For a lock-free access
// held() is true though no lock was taken: it means the operation may go on.
FileLock::FileLock(bt_access* a)
    : a_(a), locked_(!a->lock_free), held_(!locked_ || lock_position(a->file->slot, 0, true, true)) {}
FileLock::~FileLock() {
  if (held_ && locked_) lock_position(a_->file->slot, 0, false, false);
}

}  // namespace btree

using namespace btree;

// Null means the open or an allocation failed. An empty file or a damaged header also sets
// kBtNoFile, but returns an open file with a new header in memory, which bt_renew_header can
// write.
bt_file* bt_open(uint16_t* status, const char* path, int flags) {
  const OpenMode access = (flags & kBtReadOnly) ? OpenMode::read
                          : (flags & kBtCreate)   ? OpenMode::read_write | OpenMode::create
                                                  : OpenMode::read_write;
  const int slot = fd_open(path, access, (flags & kBtPrivate) ? 0640 : 0666);
  if (slot < 0) {
    // Fetched at once, before another system call can replace the error.
    const OsError err = last_os_error();
    *status = open_status(err);
    if (*status == kBtOpenError) {
      err_format("bt_open() - %s: %s", path, os_error_text(err));
      record_system_error_text(errbuf, err.number);
    }
    return nullptr;
  }
  bt_file* f = new (std::nothrow) bt_file;
  // read_header works through an access, so a temporary one is made. It is freed before returning,
  // or its count would make bt_close refuse the file.
  bt_access* a = f ? baccess(status, f, 0) : nullptr;
  if (!a) {
    delete f;
    fd_close(slot);
    *status = kBtNoMemory;
    return nullptr;
  }
  f->slot = slot;
  f->header_buf = bt_buffer{f->header, kHeaderUsed, 0, 0, kBufHeader};
  switch (read_header(a)) {
    case HeaderState::valid: *status = kBtOk; break;
    case HeaderState::empty: *status = kBtNoFile; break;
    case HeaderState::damaged:
      sys_err("BT.C", __LINE__, "bt_open() - index file %s has no valid header", path);
      *status = kBtNoFile;
      break;
  }
  bt_free_access(a);
  return f;
}

bool bt_close(bt_file* file) {
  // Accesses keep a pointer to the file, so it stays open until the last one is freed.
  if (!file || file->access_count > 0) return false;
  fd_close(file->slot);
  delete file;
  return true;
}

uint16_t bt_renew_header(bt_access* access) {
  if (!(access->flags & kBtInUse)) return finish(access, kBtNotInUse);
  // A valid header, with its indexes, is left as it is; otherwise read_header has just put a new
  // header in memory, and that is written.
  if (read_header(access) == HeaderState::valid) return finish(access, kBtOk);
  return finish(access, write_header(access));
}

bool bt_header_is_new(const bt_file* file) { return get_u16(file->header, kHdrVersion) == kVersionNew; }

bt_keydef bt_definition(const uint8_t* def) {
  bt_keydef k;
  k.segment_count = get_u8(def, kDefSegmentCount);
  for (int s = 0; s < k.segment_count && s < kMaxSegments; ++s) {
    const uint8_t* seg = def + segment_offset(s);
    k.segments[s] = bt_segment{get_u8(seg, kSegType), get_u8(seg, kSegLength), get_u16(seg, kSegOffset)};
  }
  return k;
}

bool bt_stored_definitions(const bt_file* file, std::vector<bt_keydef>* defs) {
  defs->clear();
  uint8_t stored[kHeaderUsed];
  const uint8_t* header = file->header;
  if (bt_header_is_new(file)) {
    // The open kept a new header in memory; the definitions may still stand
    // in the file behind a damaged root, free list or end-of-file seek.
    const ByteCount got = fd_pread(file->slot, stored, sizeof stored, 0);
    if (got < static_cast<ByteCount>(kHdrIndexDefs)) return false;
    const int count = get_u8(stored, kHdrIndexCount);
    // The read must reach the end of the last definition counted: three indexes need 16 + 3 x 72 =
    // 232 bytes.
    if (count > kMaxIndexes || got < static_cast<ByteCount>(index_def_offset(count))) return false;
    header = stored;
  }
  for (int i = 0; i < get_u8(header, kHdrIndexCount); ++i) {
    const uint8_t* def = header + index_def_offset(i);
    // Only the key shape is tested, since a bad root seek must not hide the definitions. On false,
    // defs may already hold the earlier ones.
    if (!valid_key_shape(def)) return false;
    defs->push_back(bt_definition(def));
  }
  return true;
}

bt_access* baccess(uint16_t* status, bt_file* file, uint16_t caller_word) {
  bt_access* a = new (std::nothrow) bt_access;
  if (!a) {
    *status = kBtNoMemory;
    return nullptr;
  }
  a->file = file;
  // Only the low byte of the caller's word gets into the flags.
  a->flags = static_cast<uint16_t>(kBtInUse | (caller_word & 0xFF));
  a->page_buf = bt_buffer{a->page, kPageSize, -1, 0, kBufPage};
  ++file->access_count;
  *status = kBtOk;
  return a;
}

int bt_free_access(bt_access* access) {
  if (!access || !(access->flags & kBtInUse)) return -1;
  access->flags = 0;
  --access->file->access_count;
  delete access;
  return 0;
}

uint16_t bt_slct_key(bt_access* access, int index) {
  // A position is a place in one index, so it is dropped when another is selected; selecting the
  // same index again keeps it. The index number is not checked here but in load_index.
  if (index != access->pos_index) {
    access->cur_slot = -1;
    access->cur_rec = -1;
  }
  access->index = index;
  access->pos_index = index;
  return finish(access, kBtOk);
}

}  // namespace vorn
