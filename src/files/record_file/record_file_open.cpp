// Data files and accesses: start-up, open, numbered creates, close, the
// header block, plain reads and writes, record headers and the whole-file
// lock.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/error_report.h"
#include "core/system_services.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/descriptors/record_locks.h"
#include "files/record_file/record_file_internal.h"
#include "files/record_file/rollback_journal.h"
#include "files/status/sys_error_text.h"
#include "platform/environment.h"
#include "platform/file_io.h"

namespace vorn {

namespace recfile {

namespace {

// No limit holds until brf_init runs, and each call of brf_init sets the value afresh.
uint64_t preload_max = std::numeric_limits<uint64_t>::max();

// Most numbered names a create tries before it gives up.
constexpr int kMaxNumberedTries = 100000;

// Kinds with a status of their own return quietly, because callers act on them:
// brf_create_numbered goes on to the next name at kBrfExists, and brf_open_to_read tries again at
// kBrfDenied. Only an unlisted kind leaves a message and ends as kBrfOpenError.
uint16_t open_status(OsError err, const std::string& path) {
  switch (err.kind) {
    case OsErrorKind::no_such_file: return kBrfNoFile;
    case OsErrorKind::would_block: return kBrfUnavailable;
    case OsErrorKind::access_denied:
    case OsErrorKind::read_only_disk: return kBrfDenied;
    case OsErrorKind::too_many_files: return kBrfTooManyFiles;
    case OsErrorKind::no_space: return kBrfNoSpace;
    case OsErrorKind::exists: return kBrfExists;
    default: break;
  }
  err_format("brf_open() - %s: %s", path.c_str(), os_error_text(err));
  record_system_error_text(errbuf, err.number);
  return kBrfOpenError;
}

void pack_header(const brf_header& h, uint8_t* bytes) {
  // Flag bits outside kHdrFlagsWritten are dropped here, so bits read from disk do not survive a
  // rewrite unless the mask has them.
  put_u16(bytes, kHdrFlags, h.flags & kHdrFlagsWritten);
  put_u16(bytes, kHdrVersion, h.version);
  put_u32(bytes, kHdrRecordLength, h.record_length);
  put_u32(bytes, kHdrFreeList, h.free_list);
  put_u32(bytes, kHdrEndOfFile, h.end_of_file);
}

brf_header unpack_header(const uint8_t* bytes) {
  brf_header h;
  h.flags = get_u16(bytes, kHdrFlags);
  // The version bytes count only when kHdrFlagCurrent is set; without it the header is taken as
  // kVersionZero whatever they hold.
  h.version = (h.flags & kHdrFlagCurrent) ? get_u16(bytes, kHdrVersion) : kVersionZero;
  h.record_length = get_u32(bytes, kHdrRecordLength);
  h.free_list = get_u32(bytes, kHdrFreeList);
  h.end_of_file = get_u32(bytes, kHdrEndOfFile);
  return h;
}

// The fields every operation relies on, checked before use. A record
// length above the largest record is damage in every version: it would size
// buffers and reads. The older versions' other fields are rebuilt by their
// conversion.
bool sound_header(const brf_header& h) {
  if (h.record_length > kMaxRecordLen) return false;
  if (h.version != kVersion) return true;
  if (h.end_of_file < kHeaderBlock) return false;
  // A free list of 0 means there is none. Any other value must point between the header block and
  // the end of the file, so a file with no records (end_of_file equal to kHeaderBlock) can have no
  // free list.
  if (h.free_list != 0 && (h.free_list < kHeaderBlock || h.free_list >= h.end_of_file)) return false;
  // Flag and length must agree, as brf_init_hdr sets them together: a length of 80 without the
  // fixed flag is refused, and so is the flag with length 0.
  return ((h.flags & kHdrFlagFixed) != 0) == (h.record_length != 0);
}

int creation_mode(int flags) { return (flags & kBrfPrivate) ? 0640 : 0666; }

// Takes over slot and index: every failure closes both, so a caller must not close them again. On
// success *status is left alone and the caller sets it.
brf_file* make_file(uint16_t* status, const std::string& path, int slot, bt_file* index, int flags,
                    uint32_t record_length) {
  brf_file* f = new (std::nothrow) brf_file;
  if (!f) {
    fd_close(slot);
    if (index) bt_close(index);
    *status = kBrfNoMemory;
    return nullptr;
  }
  f->slot = slot;
  f->index = index;
  // A bare file needs both the flag and a record length. Without a length the file has a header
  // block even when it has no index.
  f->bare = (flags & kBrfNoIndexFile) && record_length > 0;
  f->read_only = (flags & kBrfReadOnly) != 0;
  f->record_length = record_length;
  std::snprintf(f->path, sizeof f->path, "%s", path.c_str());
  // The journal first: a change a dead writer left is put back before the
  // header is read.
  if (const uint16_t st = open_journal(f, creation_mode(flags), !(flags & kBrfReads))) {
    *status = st == kBrfOpenError ? open_status(last_os_error(), path + ".jnl") : st;
    // The status is worked out before these closes, since closing a file may change the last
    // system error.
    journal_close(f->journal);
    fd_close(slot);
    if (index) bt_close(index);
    delete f;
    return nullptr;
  }
  // A damaged header, or a record length other than the caller's (the
  // file's description), fails the open: every later read and write would
  // be sized from it. An empty file has no header yet.
  uint16_t st = brf_read_hdr(f);
  // A caller passing 0 accepts whatever length the header holds; otherwise the two must match, so
  // 100 against a header of 80 is refused. Bare and new files have no stored length to compare.
  if (st == kBrfOk && !f->bare && f->header.version != kVersionNew && record_length != 0 &&
      f->header.record_length != record_length) {
    sys_err("BRF.C", __LINE__, "brf_open() - %s.dat holds records of length %u, not %u", f->path,
            static_cast<unsigned>(f->header.record_length), static_cast<unsigned>(record_length));
    st = kBrfWrongFormat;
  }
  // brf_read_hdr answers kBrfDamaged for a file too short to hold a header as well as for an
  // unsound one. The version kVersionNew marks the first case, which is let through as a new file.
  if (st != kBrfOk && f->header.version != kVersionNew) {
    journal_close(f->journal);
    fd_close(slot);
    if (index) bt_close(index);
    delete f;
    *status = st;
    return nullptr;
  }
  return f;
}

// Both files made new, each claimed exclusively: 2 when either exists.
brf_file* open_exclusive(uint16_t* status, const std::string& path, int flags, uint32_t record_length) {
  const std::string dat = path + ".dat";
  const std::string key = path + ".key";
  // The exclusive create fails when the name exists, so of two programs trying the same name only
  // one gets past this line.
  const int slot = fd_open(dat.c_str(), OpenMode::read_write | OpenMode::create | OpenMode::exclusive, creation_mode(flags));
  if (slot < 0) {
    *status = open_status(last_os_error(), dat);
    return nullptr;
  }
  bt_file* index = nullptr;
  if (!(flags & kBrfNoIndexFile)) {
    // The key file is claimed in the same way, then closed and opened again by name through
    // bt_open, which takes no exclusive flag here.
    const int key_slot = fd_open(key.c_str(), OpenMode::read_write | OpenMode::create | OpenMode::exclusive, creation_mode(flags));
    uint16_t st = key_slot < 0 ? open_status(last_os_error(), key) : kBrfOk;
    if (key_slot >= 0) {
      fd_close(key_slot);
      index = bt_open(&st, key.c_str(), 0);
      // Removed only when this call made it. If the exclusive create failed, the key file belongs
      // to someone else and stays; the data file made above goes in either case.
      if (!index) remove_file(key.c_str());
    }
    if (!index) {
      fd_close(slot);
      remove_file(dat.c_str());
      *status = st;
      return nullptr;
    }
  }
  brf_file* f = make_file(status, path, slot, index, flags, record_length);
  if (f) *status = kBrfNoFile;  // created
  return f;
}

}  // namespace

uint64_t preload_limit() { return preload_max; }

uint16_t read_at(const brf_file* f, int64_t seek, uint8_t* buffer, uint32_t length) {
  if (seek < 0) return kBrfSeekFailed;
  return fd_pread(f->slot, buffer, length, seek) == static_cast<ByteCount>(length) ? kBrfOk : kBrfDamaged;
}

uint16_t write_at(const brf_file* f, int64_t seek, const uint8_t* buffer, uint32_t length) {
  if (seek < 0) return kBrfSeekFailed;
  // A short write need not set a system error. Without this an old out-of-space error could be
  // taken for the cause of this failure.
  clear_last_os_error();
  if (fd_pwrite(f->slot, buffer, length, seek) == static_cast<ByteCount>(length)) return kBrfOk;
  return is_out_of_space(last_os_error()) ? kBrfNoSpace : kBrfWriteFailed;
}

int64_t file_size(const brf_file* f) {
  FileInfo info;
  if (fd_info(f->slot, &info) != 0) return -1;
  return info.size;
}

uint16_t damaged(const brf_file* f, int line, const char* what, int64_t seek) {
  // A reader without the lock may meet a change half done, so it gets the status but no report is
  // written.
  if (f->reading_unlocked) return kBrfDamaged;
  sys_err("BRF.C", line, "%s() - damaged record in %s.dat at seek %" PRId64, what, f->path, seek);
  return kBrfDamaged;
}

void pack_head(const RecordHead& head, uint8_t* bytes) {
  put_u8(bytes, kRecFlags, head.flags);
  put_u8(bytes, kRecAge, head.age);
  put_u16(bytes, kRecLength, head.length);
  put_u32(bytes, kRecSeek, head.seek);
  put_u32(bytes, kRecNumber, head.recno);
}

RecordHead unpack_head(const uint8_t* bytes) {
  RecordHead h;
  h.flags = get_u8(bytes, kRecFlags);
  h.age = get_u8(bytes, kRecAge);
  h.length = get_u16(bytes, kRecLength);
  h.seek = get_u32(bytes, kRecSeek);
  h.recno = get_u32(bytes, kRecNumber);
  return h;
}

uint16_t read_head(const brf_file* f, int64_t seek, RecordHead* head) {
  uint8_t bytes[kRecordHeaderLen];
  if (uint16_t st = read_at(f, seek, bytes, sizeof bytes)) return st;
  *head = unpack_head(bytes);
  return kBrfOk;
}

uint16_t write_head(const brf_file* f, int64_t seek, const RecordHead& head) {
  uint8_t bytes[kRecordHeaderLen];
  pack_head(head, bytes);
  return write_at(f, seek, bytes, sizeof bytes);
}

// For an operation about to change the file, a file too short for a header is no failure:
// brf_read_hdr has already put a fresh header in memory.
uint16_t load_header(brf_file* f) {
  const uint16_t st = brf_read_hdr(f);
  if (st == kBrfOk || f->header.version == kVersionNew) return kBrfOk;
  return st;
}

}  // namespace recfile

using namespace recfile;

void brf_init() {
  const char* text = env_value(EnvVar::preload_max);
  if (text) {
    uint64_t value = 0;
    // Reading stops at the first character that is no digit: "64M" gives 64, and text that starts
    // with no digit gives 0.
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
      // Checks that value * 10 + 9 still fits: 1844674407370955160 may take another digit,
      // anything larger may not. A longer number keeps the digits read so far.
      if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) break;
      value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    preload_max = value;
  } else {
    preload_max = std::numeric_limits<uint64_t>::max();
  }
  bt_init();
}

// A null return means failure. With a file returned, *status is kBrfOk for one that was there and
// kBrfNoFile for one just created, so callers must test the pointer and not the status alone.
brf_file* brf_open(uint16_t* status, const char* path, int flags, uint32_t record_length) {
  if (flags & kBrfExclusive) return open_exclusive(status, path, flags, record_length);
  const std::string base = path;
  bt_file* index = nullptr;
  if (!(flags & kBrfNoIndexFile)) {
    uint16_t st = kBrfOk;
    index = bt_open(&st, (base + ".key").c_str(),
                    ((flags & kBrfCreate) ? kBtCreate : 0) | ((flags & kBrfPrivate) ? kBtPrivate : 0) |
                        ((flags & kBrfReadOnly) ? kBtReadOnly : 0));
    if (!index) {
      *status = st;
      return nullptr;
    }
  }
  const std::string dat = base + ".dat";
  uint16_t result = kBrfOk;
  int slot = fd_open(dat.c_str(), (flags & kBrfReadOnly) ? OpenMode::read : OpenMode::read_write, 0);
  // A missing data file is created only when there is no index or the index is new too. Beside an
  // index already in use the open fails, as an empty data file would leave its keys naming records
  // that do not exist.
  if (slot < 0 && last_os_error().kind == OsErrorKind::no_such_file && (flags & kBrfCreate) && !(flags & kBrfReadOnly) && (!index || bt_header_is_new(index))) {
    result = kBrfNoFile;  // the data file is created
    slot = fd_open(dat.c_str(), OpenMode::read_write | OpenMode::create, creation_mode(flags));
  }
  if (slot < 0) {
    *status = open_status(last_os_error(), dat);
    if (index) bt_close(index);
    return nullptr;
  }
  brf_file* f = make_file(status, base, slot, index, flags, record_length);
  if (f) *status = result;
  return f;
}

brf_file* brf_open_to_read(uint16_t* status, const char* path, int flags, uint32_t record_length) {
  brf_file* f = brf_open(status, path, flags, record_length);
  // Only a denied open is tried again, this time read-only; the second try then creates no data
  // file.
  if (!f && *status == kBrfDenied) f = brf_open(status, path, flags | kBrfReadOnly, record_length);
  return f;
}

brf_file* brf_create_numbered(uint16_t* status, char* path, size_t path_size, int flags,
                              uint32_t record_length) {
  // The five bytes are a four-character extension and the terminator: a path of 20 characters
  // needs a buffer of at least 25.
  if (std::strlen(path) + 5 > path_size) {
    *status = kBrfOpenError;
    return nullptr;
  }
  for (int tries = 0; tries < kMaxNumberedTries; ++tries) {
    brf_file* f = brf_open(status, path, flags | kBrfCreate | kBrfExclusive, record_length);
    // Any status other than kBrfExists ends the search, since another number would not cure it.
    if (f || *status != kBrfExists) return f;
    // The name changes in the caller's buffer, which on success holds the name of the files made.
    ss_next_seq(path);
  }
  *status = kBrfOpenError;
  return nullptr;
}

bool brf_close(brf_file* file) {
  // False means nothing was closed: each access from brfaccess must first go through
  // brf_free_access, which lowers the count.
  if (!file || file->access_count > 0) return false;
  journal_close(file->journal);
  if (file->index) bt_close(file->index);
  fd_close(file->slot);
  delete file;
  return true;
}

brf_access* brfaccess(uint16_t* status, brf_file* file, uint32_t caller_word) {
  brf_access* a = new (std::nothrow) brf_access;
  if (!a) {
    *status = kBrfNoMemory;
    return nullptr;
  }
  if (file->index) {
    uint16_t st = kBrfOk;
    // The index layer gets only the low 16 bits of the caller's word: 0x12345678 arrives as
    // 0x5678. The access itself keeps the whole word.
    a->index = baccess(&st, file->index, static_cast<uint16_t>(caller_word));
    if (!a->index) {
      delete a;
      *status = st;
      return nullptr;
    }
  }
  a->file = file;
  a->caller = caller_word;
  // Counted only once nothing can fail any more, so a failed call does not keep the file from
  // closing.
  ++file->access_count;
  *status = kBrfOk;
  return a;
}

void brf_free_access(brf_access* access) {
  if (!access) return;
  // The record lock goes first, while the access and its file are still whole.
  brf_unlock_rec(access);
  if (access->index) bt_free_access(access->index);
  --access->file->access_count;
  delete access;
}

void brf_init_hdr(brf_header* header, uint32_t record_length) {
  header->flags = static_cast<uint16_t>(kHdrFlagCurrent | (record_length ? kHdrFlagFixed : 0));
  header->version = kVersion;
  header->record_length = record_length;
  header->free_list = 0;
  header->end_of_file = kHeaderBlock;
}

uint16_t brf_read_hdr(brf_file* file) {
  if (file->bare) return kBrfOk;
  uint8_t bytes[kHeaderUsed];
  if (read_at(file, 0, bytes, sizeof bytes) != kBrfOk) {
    // The header in memory is made usable even though the answer is kBrfDamaged; nothing is
    // reported, and callers look at the version to tell a new file from damage.
    brf_init_hdr(&file->header, file->record_length);
    file->header.version = kVersionNew;
    return kBrfDamaged;
  }
  // The fields are replaced before they are checked, so after a failed check file->header holds
  // the unsound values.
  file->header = unpack_header(bytes);
  if (!sound_header(file->header)) return damaged(file, __LINE__, "brf_read_hdr", 0);
  return kBrfOk;
}

uint16_t brf_write_hdr(brf_file* file) {
  if (file->bare) return kBrfOk;
  // The whole block is written, zeros behind the fields, so that the first record can start at
  // kHeaderBlock.
  uint8_t block[kHeaderBlock] = {};
  pack_header(file->header, block);
  return write_at(file, 0, block, sizeof block);
}

void brf_set_pad_image(brf_file* file, const uint8_t* image, uint32_t length) {
  // The image is copied and replaces any earlier one; the caller's buffer need not outlive the
  // call.
  file->pad_image.assign(image, image + length);
}

}  // namespace vorn
