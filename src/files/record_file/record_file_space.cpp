// Space in a data file: record numbers and their seeks, new space (a deleted
// record of the same length, or the end of the file) and freeing onto the
// free-record blocks.
#include <cstdlib>
#include <cstring>

#include "files/descriptors/descriptor_cache.h"
#include "files/record_file/record_file_internal.h"
#include "files/record_file/rollback_journal.h"

namespace vorn {

namespace recfile {

namespace {

// A walk from record to record further than this goes from the nearer end.
constexpr int32_t kShortWalk = 200;

// The part of a free-record block the layer reads and writes: its first
// 496 data bytes (the rest of a longer block stays zero).
struct FreeBlock {
  int64_t seek = 0;
  uint8_t data[kFreeBlock.size] = {};
  uint32_t next() const { return get_u32(data, kBlockNext); }
  void set_next(uint32_t seek_of_next) { put_u32(data, kBlockNext, seek_of_next); }
  uint32_t head(uint32_t slot) const { return get_u32(data, block_head_offset(slot)); }
  void set_head(uint32_t slot, uint32_t seek_of_head) { put_u32(data, block_head_offset(slot), seek_of_head); }
  uint16_t length(uint32_t slot) const { return get_u16(data, block_length_offset(slot)); }
  void set_length(uint32_t slot, uint16_t length) { put_u16(data, block_length_offset(slot), length); }
};

// Records are written before the header that counts them, so a header
// whose end of the records lies past the file's bytes is damage. Appending
// there would leave a hole as long as the damaged header says (gigabytes,
// which every later search past damage reads through). A new file's first
// record may come before its header block is on disk.
bool end_past_bytes(const brf_file* f, int64_t end) {
  if (end <= kHeaderBlock) return false;
  uint64_t size = 0;
  if (fd_exact_size(f->slot, &size) && size >= static_cast<uint64_t>(end)) return false;
  const int64_t bytes = file_size(f);
  return bytes >= 0 && bytes < end;
}

bool inside_records(const brf_file* f, int64_t seek) {
  return seek >= kHeaderBlock && seek + kRecordOverhead <= f->header.end_of_file;
}

uint16_t read_block(const brf_file* f, int64_t seek, FreeBlock* block) {
  RecordHead head;
  if (!inside_records(f, seek) || read_head(f, seek, &head) != kBrfOk || head.flags != kRecNotLive ||
      head.length < kFreeBlock.size || read_at(f, seek + kRecordHeaderLen, block->data, kFreeBlock.size) != kBrfOk)
    return damaged(f, __LINE__, "read_block", seek);
  block->seek = seek;
  return kBrfOk;
}

uint16_t write_block(const brf_file* f, const FreeBlock& block) {
  return write_at(f, block.seek + kRecordHeaderLen, block.data, kFreeBlock.size);
}

// Most blocks a chain can hold in a file of this size: more means a cycle.
uint32_t max_blocks(const brf_file* f) {
  return f->header.end_of_file / (kFreeBlock.size + kRecordOverhead) + 1;
}

// Takes the head of the first non-empty chain of length; *found false when
// there is none.
uint16_t take_free(brf_access* a, uint32_t length, RecordHead* head, int64_t* seek, bool* found) {
  brf_file* f = a->file;
  *found = false;
  FreeBlock block;
  uint32_t at = f->header.free_list;
  for (uint32_t n = 0; at != 0; ++n) {
    if (n > max_blocks(f)) return damaged(f, __LINE__, "brf_alloc_rec", at);
    if (uint16_t st = read_block(f, at, &block)) return st;
    for (uint32_t slot = 0; slot < kFreeSlots; ++slot) {
      if (block.length(slot) != length || block.head(slot) == 0) continue;
      const uint32_t rec = block.head(slot);
      RecordHead h;
      if (!inside_records(f, rec) || read_head(f, rec, &h) != kBrfOk || !(h.flags & kRecDeleted) ||
          h.length != length)
        return damaged(f, __LINE__, "brf_alloc_rec", rec);
      block.set_head(slot, h.seek);
      if (uint16_t st = write_block(f, block)) return st;
      h.flags = kRecNotLive;
      h.seek = rec;
      h.age = static_cast<uint8_t>(h.age + 1);
      if (uint16_t st = write_head(f, rec, h)) return st;
      *head = h;
      *seek = rec;
      *found = true;
      return kBrfOk;
    }
    at = block.next();
  }
  return kBrfOk;
}

// The record of number n by walking from a known record (from_seek with
// number from_recno) forward over headers or backward over trailers.
uint16_t walk_to(brf_access* a, int64_t from_seek, int32_t from_recno, int32_t n, int64_t* seek) {
  brf_file* f = a->file;
  int64_t at = from_seek;
  for (int32_t r = from_recno; r != n;) {
    if (r < n) {
      RecordHead h;
      if (read_head(f, at, &h) != kBrfOk || h.length == 0) return damaged(f, __LINE__, "brf_rec_seek", at);
      at += kRecordOverhead + h.length;
      if (at >= f->header.end_of_file) {
        brf_read_hdr(f);  // another copy may have added records meanwhile
        if (at >= f->header.end_of_file) return kBrfNotFound;
      }
      ++r;
    } else {
      uint8_t trailer[kTrailerLen];
      if (at - kTrailerLen < kHeaderBlock || read_at(f, at - kTrailerLen, trailer, sizeof trailer) != kBrfOk)
        return damaged(f, __LINE__, "brf_rec_seek", at);
      at -= kRecordOverhead + get_u32(trailer, 0);
      if (at < kHeaderBlock) return damaged(f, __LINE__, "brf_rec_seek", at);
      --r;
    }
  }
  *seek = at;
  return kBrfOk;
}

// The last record of a variable-length file: its seek and number; false
// when the file holds none.
bool last_record(brf_access* a, int64_t* seek, int32_t* recno, uint16_t* status) {
  brf_file* f = a->file;
  *status = kBrfOk;
  const int64_t end = f->header.end_of_file;
  if (end - static_cast<int64_t>(kTrailerLen) < kHeaderBlock) return false;
  uint8_t trailer[kTrailerLen];
  RecordHead h;
  if (read_at(f, end - kTrailerLen, trailer, sizeof trailer) != kBrfOk) {
    *status = damaged(f, __LINE__, "brf_next_recno", end);
    return false;
  }
  const int64_t at = end - kRecordOverhead - get_u32(trailer, 0);
  if (at < kHeaderBlock || read_head(f, at, &h) != kBrfOk || h.length != get_u32(trailer, 0)) {
    *status = damaged(f, __LINE__, "brf_next_recno", at);
    return false;
  }
  *seek = at;
  *recno = static_cast<int32_t>(h.recno);
  return true;
}

}  // namespace

uint16_t alloc_rec(brf_access* a, uint32_t length, RecordHead* head, int64_t* seek, bool reuse, bool header_held,
                   const uint8_t* data, bool* data_written) {
  brf_file* f = a->file;
  if (data_written) *data_written = false;
  if (!f->bare && !header_held)
    if (uint16_t st = load_header(f)) return st;
  if (reuse && !f->bare && f->header.free_list != 0) {
    bool found = false;
    if (uint16_t st = take_free(a, length, head, seek, &found)) return st;
    if (found) return kBrfOk;
  }
  uint32_t recno = 0;
  if (uint16_t st = brf_next_recno(a, &recno)) return st;
  if (f->bare) {
    *seek = static_cast<int64_t>(recno) * f->record_length;
    *head = RecordHead{0, 0, static_cast<uint16_t>(f->record_length), static_cast<uint32_t>(*seek), recno};
    return kBrfOk;
  }
  const uint32_t at = f->header.end_of_file;
  if (end_past_bytes(f, at)) return damaged(f, __LINE__, "brf_alloc_rec", at);
  *head = RecordHead{kRecNotLive, 0, static_cast<uint16_t>(length), at, recno};
  *seek = at;
  // Header, data (zeros when the caller writes them later) and trailer: one
  // write of the whole new record. The file header's write follows: its
  // original bytes go to the journal with the record's entries.
  if (!header_held) journal_will_write(f->journal, f->slot, 0, kHeaderBlock);
  std::vector<uint8_t> whole(kRecordOverhead + length, 0);
  pack_head(*head, whole.data());
  if (data) std::memcpy(whole.data() + kRecordHeaderLen, data, length);
  put_u32(whole.data(), kRecordHeaderLen + length, length);
  if (uint16_t st = write_at(f, at, whole.data(), static_cast<uint32_t>(whole.size()))) return st;
  if (data_written) *data_written = data != nullptr;
  f->header.end_of_file = at + kRecordOverhead + length;
  if (f->header.version == kVersionNew) f->header.version = kVersion;
  return header_held ? kBrfOk : brf_write_hdr(f);
}

uint16_t free_rec(brf_access* a, int64_t seek, bool header_held) {
  brf_file* f = a->file;
  if (f->bare) return kBrfDamaged;
  RecordHead rec;
  if (uint16_t st = read_head(f, seek, &rec)) return st;
  if (!header_held)
    if (uint16_t st = load_header(f)) return st;
  if (rec.length == 0 || !inside_records(f, seek)) return damaged(f, __LINE__, "brf_free_rec", seek);

  // The first slot collecting this length; else a free slot of the last block.
  FreeBlock block, last;
  bool have_last = false;
  int32_t slot = -1;
  uint32_t at = f->header.free_list;
  for (uint32_t n = 0; at != 0 && slot < 0; ++n) {
    if (n > max_blocks(f)) return damaged(f, __LINE__, "brf_free_rec", at);
    if (uint16_t st = read_block(f, at, &block)) return st;
    for (uint32_t s = 0; s < kFreeSlots && slot < 0; ++s)
      if (block.length(s) == rec.length) slot = static_cast<int32_t>(s);
    if (slot < 0) {
      last = block;
      have_last = true;
      at = block.next();
    }
  }
  if (slot < 0 && have_last && last.length(kFreeSlots - 1) == 0) {
    int32_t used = -1;
    for (uint32_t s = 0; s < kFreeSlots; ++s)
      if (last.length(s) != 0) used = static_cast<int32_t>(s);
    block = last;
    slot = used + 1;
  }
  if (slot < 0) {
    // A new block, appended and linked behind the last one.
    RecordHead bhead;
    int64_t bseek = 0;
    const uint32_t blen = free_block_length(fixed_length(f));
    const std::vector<uint8_t> zeros(blen, 0);
    bool written = false;
    if (uint16_t st = alloc_rec(a, blen, &bhead, &bseek, false, header_held, zeros.data(), &written)) return st;
    if (!written)
      if (uint16_t st = write_at(f, bseek + kRecordHeaderLen, zeros.data(), blen)) return st;
    if (have_last) {
      last.set_next(static_cast<uint32_t>(bseek));
      if (uint16_t st = write_block(f, last)) return st;
    } else {
      f->header.free_list = static_cast<uint32_t>(bseek);
      if (!header_held)
        if (uint16_t st = brf_write_hdr(f)) return st;
    }
    block = FreeBlock{};
    block.seek = bseek;
    slot = 0;
  }
  const uint32_t s = static_cast<uint32_t>(slot);
  rec.flags |= kRecDeleted;
  rec.seek = block.head(s);
  // The block's write follows the head's: journaled together.
  journal_will_write(f->journal, f->slot, static_cast<uint64_t>(block.seek) + kRecordHeaderLen, kFreeBlock.size);
  if (uint16_t st = write_head(f, seek, rec)) return st;
  block.set_head(s, static_cast<uint32_t>(seek));
  block.set_length(s, rec.length);
  return write_block(f, block);
}

}  // namespace recfile

using namespace recfile;

uint16_t brf_next_recno(brf_access* access, uint32_t* recno) {
  brf_file* f = access->file;
  const uint32_t fixed = fixed_length(f);
  if (f->bare) {
    const int64_t size = file_size(f);
    if (size < 0) return finish(access, kBrfSeekFailed);
    *recno = static_cast<uint32_t>(size / fixed);
    return kBrfOk;
  }
  if (fixed) {
    *recno = (f->header.end_of_file - kHeaderBlock) / (fixed + kRecordOverhead);
    return kBrfOk;
  }
  int64_t seek = 0;
  int32_t last = 0;
  uint16_t st = kBrfOk;
  *recno = last_record(access, &seek, &last, &st) ? static_cast<uint32_t>(last) + 1 : 0;
  return st;
}

uint16_t brf_rec_seek(brf_access* access, int32_t recno, int64_t* seek) {
  brf_file* f = access->file;
  if (recno < 0) return kBrfNotFound;
  const uint32_t fixed = fixed_length(f);
  if (f->bare) {
    *seek = static_cast<int64_t>(recno) * fixed;
    return *seek + fixed <= file_size(f) ? kBrfOk : kBrfNotFound;
  }
  if (fixed) {
    *seek = kHeaderBlock + static_cast<int64_t>(recno) * (fixed + kRecordOverhead);
    if (*seek + kRecordOverhead > f->header.end_of_file) {
      brf_read_hdr(f);
      if (*seek + kRecordOverhead > f->header.end_of_file) return kBrfNotFound;
    }
    return kBrfOk;
  }
  // Variable length: walk from the start, the last record read, or the end,
  // whichever is nearest.
  int64_t from_seek = kHeaderBlock;
  int32_t from = 0;
  if (access->last_recno >= 0 && access->last_seek >= kHeaderBlock &&
      std::abs(recno - access->last_recno) < recno) {
    from_seek = access->last_seek;
    from = access->last_recno;
  }
  if (recno - from > kShortWalk) {
    int64_t end_seek = 0;
    int32_t end = 0;
    uint16_t st = kBrfOk;
    if (!last_record(access, &end_seek, &end, &st)) return st ? st : kBrfNotFound;
    if (recno > end) {
      brf_read_hdr(f);
      if (!last_record(access, &end_seek, &end, &st) || recno > end) return st ? st : kBrfNotFound;
    }
    if (end - recno < recno - from) {
      from_seek = end_seek;
      from = end;
    }
  }
  if (from_seek >= f->header.end_of_file) return kBrfNotFound;
  return walk_to(access, from_seek, from, recno, seek);
}

}  // namespace vorn
