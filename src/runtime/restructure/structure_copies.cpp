/*
 * Handles a STRUCT file as a whole list of fixed-length records held in memory, never changing one
 * record in place. struct_of turns a data file's description into the one that the reader and
 * writer open. Writing removes the old file before creating the new one, so the caller's list is
 * then the only copy of the contents. renew_struct_file builds such a list from the dictionary and
 * sends it through the same writer.
 */
#include "runtime/restructure/structure_copies.h"

#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/restructure/restructure_context.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr uint16_t kStructRecordLength = 1016;
constexpr const char* kModule = "DB";
constexpr uint16_t kCloseAll = 0x400;

}  // namespace

// The description of a STRUCT file of fd: its identity in the STRUCT
// directory, records of 1016 bytes without keys.
fdb struct_of(const fdb& fd) {
  std::array<uint8_t, kFdbIdentitySize> id{};
  fd_identity(fd, id);
  fdb st = fdb_template();
  name_data_file(st, id, kDirStruct);
  st.keys = nullptr;
  st.key_count = 0;
  st.rec_len = kStructRecordLength;
  st.kind = kDiskFile;
  st.org = kOrgPlain;
  // Of the data file's options only kNoDirectory carries over; the others do not apply to the
  // STRUCT file.
  st.options = fd.options & fm_option::kNoDirectory;
  return st;
}

std::optional<std::vector<std::vector<uint8_t>>> read_struct_file(fdb st) {
  if (!fm_open(st, ctl.surface_level, fm_option::kNoDirectory, 1, 15) || !st.arb) return std::nullopt;
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> record(kStructRecordLength);
  uint16_t length = 0;
  if (start_at(st.arb, 0, nullptr, 0))
    while (read_next_into(st.arb, record.data(), kStructRecordLength, &length)) records.push_back(record);
  fm_close_or_report(st.arb, kCloseAll, kModule, __LINE__);
  return records;
}

// Writes a STRUCT file back as it was read.
bool write_struct_file(fdb st, const std::vector<std::vector<uint8_t>>& records) {
  const uint32_t options = fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoStructFile |
                           fm_option::kNoDirectory;
  // The removal works on a copy, so st reaches fm_create as the caller described it. Its result is
  // dropped: creation is tried whatever it returns.
  fdb gone = st;
  (void)fm_scratch(gone, options);
  if (!fm_create(st, ctl.surface_level, 0, options, 15, 15) || !st.arb) return false;
  bool ok = true;
  // The write stands before "&& ok" so that the remaining records are still written after one
  // fails. Each record must hold at least 1016 bytes, since that many are read from it.
  for (const auto& r : records) ok = write_from(st.arb, r.data(), kStructRecordLength) && ok;
  // Closing comes first in the test, so the file is closed even after a failed write.
  return fm_close(st.arb, 0) && ok;
}


bool renew_struct_file(RestructureContext& ctx) {
  const auto initial = read_all(ctx.at(Slot::initial), 0, ctx.ident.name_bytes(), 8, kInitial.size);
  const auto elements = read_all(ctx.at(Slot::element), 2, ctx.ident.name_bytes(), 8, kElement.size);
  StructRecords records;
  records.emplace_back(kStructRecordLength, 0);
  // The header holds the counts that divide the list: with 3 INITIAL records and 20 elements it
  // holds 3 and 20, the elements start at index 5, and 25 records are written.
  put_u32(records[0].data(), 0, static_cast<uint32_t>(initial.size()));
  put_u32(records[0].data(), 4, static_cast<uint32_t>(elements.size()));
  records.emplace_back(ctx.file_record.begin(), ctx.file_record.end());
  for (const auto& list : {&initial, &elements}) records.insert(records.end(), list->begin(), list->end());
  // Brings every record to the length the writer reads, filling shorter ones with zeros.
  for (auto& r : records) r.resize(kStructRecordLength, 0);
  fdb data = fdb_template();
  name_data_file(data, ctx.ident.bytes(), kDirData);
  if (write_struct_file(struct_of(data), records)) return true;
  sys_err(kModule, __LINE__, "Bad STRUCT write ");
  return false;
}

}  // namespace vorn
