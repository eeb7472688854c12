// Past a damaged record: where the sound records go on. Only reads that met
// damage come here; the normal paths never do.
#include <algorithm>
#include <vector>

#include "files/record_file/record_file_internal.h"

namespace vorn {

namespace recfile {

namespace {

// Bytes of the file looked at in one read while searching byte by byte.
constexpr uint32_t kWindow = 64 * 1024;

// Whether the header bytes at seek could start a record: the cheap test of
// the search, before the record's trailer is read.
bool plausible_head(const uint8_t* head, int64_t seek, int64_t end, uint32_t fixed) {
  if (record_head_fault(head, seek, end, fixed) != RecordHeadFault::none) return false;
  if (!(get_u8(head, kRecFlags) & kRecDeleted)) return true;
  // A deleted record's seek field chains the deleted records: 0 or a seek
  // among the records.
  const uint32_t chained = get_u32(head, kRecSeek);
  return chained == 0 || (chained >= kHeaderBlock && chained < end);
}

// A record at seek whose header holds together and whose trailer repeats
// its length; *next gets the seek after it.
bool whole_record_at(const brf_file* f, int64_t seek, int64_t end, uint32_t fixed, int64_t* next) {
  uint8_t head[kRecordHeaderLen];
  if (read_at(f, seek, head, sizeof head) != kBrfOk || !plausible_head(head, seek, end, fixed)) return false;
  const uint16_t length = get_u16(head, kRecLength);
  uint8_t trailer[kTrailerLen];
  if (read_at(f, seek + kRecordHeaderLen + length, trailer, sizeof trailer) != kBrfOk ||
      get_u32(trailer, 0) != length)
    return false;
  *next = seek + kRecordOverhead + length;
  return true;
}

// A record to go on from: whole, and followed by another whole record or by
// the end of the records, so that bytes of a record's data that happen to
// look like a header are not taken for one.
bool resumes_at(const brf_file* f, int64_t seek, int64_t end, uint32_t fixed) {
  int64_t next = 0, after = 0;
  if (!whole_record_at(f, seek, end, fixed, &next)) return false;
  return next == end || whole_record_at(f, next, end, fixed, &after);
}

// Variable-length records may begin at any byte: the bytes are read a
// window at a time and each position tried.
int64_t search_bytes(const brf_file* f, int64_t from, int64_t end) {
  std::vector<uint8_t> window;
  for (int64_t base = from; base + kRecordOverhead <= end; base += kWindow) {
    const int64_t bytes = std::min<int64_t>(kWindow + kRecordHeaderLen, end - base);
    window.resize(static_cast<size_t>(bytes));
    if (read_at(f, base, window.data(), static_cast<uint32_t>(bytes)) != kBrfOk) return end;
    const int64_t last = std::min<int64_t>(kWindow - 1, bytes - kRecordHeaderLen);
    for (int64_t i = 0; i <= last; ++i) {
      if (!plausible_head(window.data() + i, base + i, end, 0)) continue;
      if (resumes_at(f, base + i, end, 0)) return base + i;
    }
  }
  return end;
}

}  // namespace

}  // namespace recfile

using namespace recfile;

int64_t brf_next_sound_record(const brf_file* f, int64_t seek) {
  const int64_t end = f->header.end_of_file;
  if (f->bare || seek >= end) return std::max<int64_t>(seek, end);
  // A damaged header may claim more records than the file holds: the search
  // ends where the file's bytes do, and finding nothing is the end.
  int64_t limit = end;
  if (const int64_t bytes = file_size(f); bytes >= 0) limit = std::min(end, bytes);
  const int64_t from = std::max<int64_t>(seek + 1, kHeaderBlock);
  const uint32_t fixed = fixed_length(f);
  if (fixed == 0) {
    const int64_t found = search_bytes(f, from, limit);
    return found >= limit ? end : found;
  }
  // Records and free-record blocks of a fixed-length file fill whole record
  // places: only the start of a place can begin one.
  const int64_t place = fixed + kRecordOverhead;
  for (int64_t at = kHeaderBlock + (from - kHeaderBlock + place - 1) / place * place; at < limit; at += place)
    if (resumes_at(f, at, limit, fixed)) return at;
  return end;
}

}  // namespace vorn
