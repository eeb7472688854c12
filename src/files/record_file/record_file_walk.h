// The walk over every record of a data file in file order (conversion,
// index building). Included by record_file_internal.h.
#pragma once

#include <vector>

namespace vorn::recfile {

template <typename Visit>
uint16_t walk_records(const brf_file* f, int64_t end, bool with_data, Visit visit) {
  std::vector<uint8_t> data;
  for (int64_t seek = kHeaderBlock; seek < end;) {
    RecordHead head;
    if (read_head(f, seek, &head) != kBrfOk || head.length == 0 ||
        seek + kRecordOverhead + head.length > end)
      return damaged(f, __LINE__, "walk_records", seek);
    if (with_data) {
      data.resize(head.length + kTrailerLen);
      if (read_at(f, seek + kRecordHeaderLen, data.data(), head.length + kTrailerLen) != kBrfOk ||
          get_u32(data.data(), head.length) != head.length)
        return damaged(f, __LINE__, "walk_records", seek);
    }
    if (uint16_t st = visit(seek, head, data.data())) return st;
    seek += kRecordOverhead + head.length;
  }
  return kBrfOk;
}

}  // namespace vorn::recfile
