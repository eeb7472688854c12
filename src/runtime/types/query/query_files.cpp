// The query files a Query process holds open, and the records of one query
// in them.
#include "runtime/types/query/query_files.h"

#include <algorithm>
#include <cstring>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"

namespace vorn {

namespace {

// The end of the records (or none at all), as against a failure.
bool ended(const arb* file) { return file->status == kFmNotFound || file->status == kFmKeyNotFound; }

bool owned_by_query(const std::vector<uint8_t>& record, const QueryKey& key) {
  return record.size() >= key.size() && std::equal(key.begin(), key.end(), record.begin());
}

}  // namespace

QueryKey query_key(std::string_view application, std::string_view process) {
  QueryKey key;
  key.fill(' ');
  std::memcpy(key.data(), application.data(), std::min<size_t>(application.size(), 3));
  std::memcpy(key.data() + 3, process.data(), std::min<size_t>(process.size(), 30));
  return key;
}

QueryFileSet query_files_of(const ProcessControl& p) {
  QueryFileSet set;
  const uint16_t files = p.em && p.em->control ? get_u16(p.em->control, kEmControl.field("file_count").offset) : 0;
  const std::pair<const char*, arb**> wanted[] = {
      {"QPARM   ", &set.qparm}, {"QSLCT   ", &set.qslct}, {"QSORT   ", &set.qsort}, {"QTAG    ", &set.qtag}};
  CfiRecord cfi;
  for (uint16_t n = 1; n <= files; ++n) {
    if (!pi_get_cfi(&p, n, cfi)) continue;
    const char* fd = reinterpret_cast<const char*>(cfi.data());
    if (std::memcmp(fd + cfi_fdb_field("appl").offset, "0LA", 3) != 0) continue;
    for (const auto& [name, slot] : wanted) {
      if (std::memcmp(fd + cfi_fdb_field("name").offset, name, 8) != 0) continue;
      uint8_t* area = p.area(get_u32(cfi.data(), kCfi.field("control_ref").offset));
      if (area) *slot = FileControl(area).main();
    }
  }
  return set;
}

bool each_query_record(arb* file, const QueryKey& key, uint16_t size,
                       const std::function<void(const std::vector<uint8_t>&)>& each) {
  if (!start_at(file, 0, key.data(), static_cast<uint16_t>(key.size())))
    return ended(file);
  std::vector<uint8_t> record(size, 0);
  uint16_t length = 0;
  while (read_next_into(file, record.data(), size, &length)) {
    if (!owned_by_query(record, key)) return true;
    each(record);
    std::fill(record.begin(), record.end(), 0);
  }
  return ended(file);
}

std::vector<std::vector<uint8_t>> query_records(arb* file, const QueryKey& key, uint16_t size) {
  std::vector<std::vector<uint8_t>> records;
  if (file) each_query_record(file, key, size, [&](const std::vector<uint8_t>& r) { records.push_back(r); });
  return records;
}

// The records go by key: deleting while reading on would leave the read
// position on a record that is gone, so each delete starts from the query's
// first record again.
bool purge_query_records(arb* file, const QueryKey& key, uint16_t size) {
  std::vector<uint8_t> record(size, 0);
  for (;;) {
    if (!start_at(file, 0, key.data(), static_cast<uint16_t>(key.size())))
      return ended(file);
    uint16_t length = 0;
    if (!read_next_into(file, record.data(), size, &length, arb_mode::kHold))
      return ended(file);
    if (!owned_by_query(record, key)) {
      release_held(file);
      return true;
    }
    file->mode = 0;
    if (!fm_del(file)) return false;
  }
}

}  // namespace vorn
