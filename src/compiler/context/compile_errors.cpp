/*
 * Writes compile errors to the compile-error file and clears those of an earlier compile. Both
 * paths share fill_key, which puts the process's identity at the front of a record: adding
 * completes the record with sequence, message and a copy of the design record, while dropping uses
 * the same bytes to find the process's records. The running count in the context supplies the
 * sequence numbers, so dropping must come before the first error is added.
 */
#include "compiler/context/compile_errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/error_report.h"
#include "editors/display_line.h"
#include "files/driver_interface/record_calls.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr uint8_t kOutputProcess = 3;  // statements of Output processes show bold

// pc_drop_cmpl_errs passes a buffer of just the process key's length, so this may write only
// fields within that key. Without a PROCESS record the name is blank and the type byte keeps the
// zero the caller put there.
void fill_key(const pc& p, uint8_t* rec) {
  std::memcpy(rec + kCmplErr.field("application").offset, p.application, 3);
  std::memcpy(rec + kCmplErr.field("version").offset, p.version, 2);
  if (!p.dproc) {
    std::memset(rec + kCmplErr.field("proc_name").offset, ' ', kCmplErr.field("proc_name").length);
    return;
  }
  put_u8(rec, kCmplErr.field("proc_type").offset, p.dproc[kProcess.field("proc_type").offset]);
  std::memcpy(rec + kCmplErr.field("proc_name").offset, p.dproc + kProcess.field("proc_name").offset,
              kCmplErr.field("proc_name").length);
}

// The statement's display line, cut to 79 characters and a blank.
void fill_statement_line(const pc& p, std::span<const uint8_t> record, uint8_t* rec) {
  dstmt stmt;
  std::memcpy(stmt.bytes.data(), record.data(), std::min(record.size(), stmt.bytes.size()));
  const bool bold = p.dproc && p.dproc[kProcess.field("proc_type").offset] == kOutputProcess;
  const std::string line = se_stmt_text(stmt, bold);
  const FieldLayout& f = kCmplErr.field("line");
  // The caller has blanked the field, so a shorter line stays padded.
  std::memcpy(rec + f.offset, line.data(), std::min<size_t>(line.size(), f.length - 1));
}

}  // namespace

uint16_t cmpl_err_record_length(uint16_t kind) {
  // Kind is the index, and entry 0 makes kind 0 invalid: kind 7 gives 152, while kind 10 lies past
  // the end and gives 0.
  static constexpr uint16_t kLengths[] = {0, 440, 976, 228, 188, 204, 64, 152, 144, 108};
  return kind < std::size(kLengths) ? kLengths[kind] : 0;
}

void pc_add_cmpl_err(pc& p, uint16_t kind, std::span<const uint8_t> record, uint32_t message,
                     std::string_view name) {
  const uint16_t length = cmpl_err_record_length(kind);
  if (length == 0) {
    sys_err("PC", __LINE__, "pc_add_cmpl_err() - unexpected case switch");
    return;
  }
  std::vector<uint8_t> rec(kCmplErr.size, 0);
  const FieldLayout& name_field = kCmplErr.field("name");
  const FieldLayout& line_field = kCmplErr.field("line");
  std::memset(rec.data() + name_field.offset, ' ', name_field.length);
  std::memset(rec.data() + line_field.offset, ' ', line_field.length);
  // Counted before the write, so the first error has sequence 1 and the count shows a fault even
  // when its record cannot be stored.
  ++p.error_count;
  fill_key(p, rec.data());
  put_u32(rec.data(), kCmplErr.field("sequence").offset, p.error_count);
  put_u32(rec.data(), kCmplErr.field("message").offset, message);
  put_u16(rec.data(), kCmplErr.field("kind").offset, kind);
  put_u8(rec.data(), kCmplErr.field("star").offset, '*');
  if (!name.empty())
    std::memcpy(rec.data() + name_field.offset, name.data(), std::min<size_t>(name.size(), name_field.length));
  put_u16(rec.data(), kCmplErr.field("record_length").offset, length);
  std::memcpy(rec.data() + kCmplErr.field("record").offset, record.data(), std::min<size_t>(record.size(), length));
  if (kind == static_cast<uint16_t>(CmplErrKind::statement)) fill_statement_line(p, record, rec.data());
  arb* file = cmpl_err_file();
  if (!file) sys_err("PC", __LINE__, "can't add CMPL_ERR: no compile-error file");
  else if (!write_from(file, rec.data(), static_cast<uint16_t>(rec.size())))
    err_report(file->status, "can't add CMPL_ERR", "PC", __LINE__);
}

void pc_drop_cmpl_errs(pc& p) {
  p.error_count = 0;
  arb* file = cmpl_err_file();
  if (!file) return;
  uint8_t key[kCmplErrProcessKeyLength] = {};
  fill_key(p, key);
  std::vector<uint8_t> rec(kCmplErr.size);
  uint16_t length = 0;
  // Each delete starts the scan afresh: the records of one process are few.
  while (start_at(file, 0, key, sizeof key) &&
         read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length, arb_mode::kHold)) {
    // The scan starts at the process's key, so the first record with another key ends it. That
    // record was read with a hold, which is given up before leaving.
    if (std::memcmp(rec.data(), key, sizeof key) != 0) {
      release_held(file);
      break;
    }
    file->mode = 0;
    if (!record_calls.del(file)) {
      err_report(file->status, "can't remove CMPL_ERR", "PC", __LINE__);
      // Going on would start at the same record again and could loop without end.
      break;
    }
  }
}

}  // namespace vorn
