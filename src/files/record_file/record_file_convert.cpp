// Upgrading data files of the older formats to the current one, and the
// first header of a new file.
#include "files/record_file/record_file_internal.h"

namespace vorn {

using namespace recfile;

namespace {

// Version 0 kept each record's length at offset 4 of its header: it moves
// to offset 2, and offset 4 takes the record's own seek, as in every live
// record of the current format (a deleted one's is set again when the free
// chains are rebuilt). The walk ends at the first header that cannot be
// read, which becomes the file's end.
uint16_t lengths_to_version_one(brf_file* f) {
  int64_t seek = kHeaderBlock;
  for (;;) {
    uint8_t head[kRecordHeaderLen];
    if (read_at(f, seek, head, sizeof head) != kBrfOk) break;
    const uint16_t length = get_u16(head, kRecLengthV0);
    if (length == 0) return damaged(f, __LINE__, "brf_convert", seek);
    put_u16(head, kRecLength, length);
    put_u32(head, kRecSeek, static_cast<uint32_t>(seek));
    if (uint16_t st = write_at(f, seek, head, sizeof head)) return st;
    seek += kRecordOverhead + length;
  }
  f->header.version = kVersionOne;
  f->header.flags |= kHdrFlagCurrent;
  f->header.end_of_file = static_cast<uint32_t>(seek);
  return brf_write_hdr(f);
}

uint16_t convert(brf_access* access);

}  // namespace

// The upgrade is one change: a kill half way leaves the old format.
uint16_t brf_convert(brf_access* access) {
  if (access->file->bare) return finish(access, kBrfOk);
  Change change(access);
  if (!change.held()) return finish(access, kBrfLockFailed);
  return finish(access, change.end(convert(access)));
}

namespace {

uint16_t convert(brf_access* access) {
  brf_file* f = access->file;
  brf_read_hdr(f);
  brf_header& h = f->header;
  if (h.version == kVersionNew) {
    brf_init_hdr(&h, f->record_length);
    return brf_write_hdr(f);
  }
  if (h.version == kVersion) return kBrfOk;
  if (h.version != kVersionZero && h.version != kVersionOne) return kBrfBadIndex;
  if (h.version == kVersionZero)
    if (uint16_t st = lengths_to_version_one(f)) return st;

  // The free-record blocks are rebuilt: every deleted record, and every old
  // block, is freed again onto new ones.
  const int64_t end = h.end_of_file;
  h.free_list = 0;
  if (uint16_t st = brf_write_hdr(f)) return st;
  const uint16_t walked = walk_records(f, end, false, [&](int64_t seek, const RecordHead& head, const uint8_t*) {
    return (head.flags & (kRecDeleted | kRecNotLive)) ? free_rec(access, seek, true) : uint16_t{kBrfOk};
  });
  if (walked != kBrfOk) return walked;
  h.version = kVersion;
  return brf_write_hdr(f);
}

}  // namespace

}  // namespace vorn
