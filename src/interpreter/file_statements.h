// What the file instructions share: the compiled file record of a file,
// its control area, the record-security filter, the lock rule and the
// report of a failed file statement.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/event_points.h"
#include "core/process_blocks.h"
#include "interpreter/file_control_area.h"
#include "interpreter/register_block.h"

namespace vorn {

struct kdb;

// Statuses the file instructions raise or meet.
constexpr uint32_t kMsgFileNotOpen = 300300;
constexpr uint32_t kMsgNoReadLoop = 300380;
constexpr uint32_t kMsgFileMissing = 300310;
constexpr uint32_t kMsgFileBusy = 200660;
constexpr uint32_t kMsgFileBusyPrompt = 300290;

// On-error modes of a file statement.
constexpr uint8_t kOnErrorWarning = 1;
constexpr uint8_t kOnErrorError = 2;
constexpr uint8_t kOnErrorCancel = 3;

using CfiRecord = std::array<uint8_t, kCfi.size>;

// The compiled file record of file_no of the process, kept by the compiled
// process until its files are linked again (kCfi.size bytes): null when the
// process has none of that number.
const uint8_t* pi_cfi_lookup(const pcb* process, uint16_t file_no);
// The record asked for last is answered here, in the caller: a READ in a
// loop asks for the same one at every turn.
inline const uint8_t* pi_cfi(const pcb* process, uint16_t file_no) {
  const EM* em = process ? process->em : nullptr;
  if (em && em->last_kept && em->kept_from == em->file_records && em->last_kept->file_no == file_no)
    return em->last_kept->bytes.get();
  return pi_cfi_lookup(process, file_no);
}
// The same record copied into out: false when the process has none.
bool pi_get_cfi(const pcb* process, uint16_t file_no, CfiRecord& out);

// Where the file statements find the fdb's fields in a compiled file
// record: constants, worked out once from the layout. A lookup by name at
// each call compares the layout's names and cost every READ a string search.
constexpr uint32_t kOrgOffset = cfi_fdb_field("org").offset;
constexpr uint32_t kRecordLengthOffset = cfi_fdb_field("rec_len").offset;
constexpr uint32_t kVariableLengthOffset = cfi_fdb_field("var_len").offset;

// The control area an instruction's file reference names, with the file's
// compiled record (read in place: kept by the compiled process, or the
// caller's own copy); a reference or record that names nothing is an
// internal error that leaves the level.
struct FileRef {
  FileControl area;
  const uint8_t* cfi;
  uint8_t organisation() const { return cfi[kOrgOffset]; }
  uint16_t record_length() const { return get_u16(cfi, kRecordLengthOffset); }
  bool variable_length() const { return cfi[kVariableLengthOffset] == 1; }
  // The record length to write from the record area: the file's own, or 0
  // for a variable-length file, whose stored length the file manager
  // works out from the record.
  uint16_t write_length() const { return variable_length() ? 0 : record_length(); }
  const uint8_t* description() const { return cfi; }
};
FileRef file_ref(ep_ctx& ctx, ii_blk& blk, uint32_t ira);
// A data area the instruction names (the loop area); internal error when none.
uint8_t* named_area(ep_ctx& ctx, ii_blk& blk, uint32_t ira);

// The main access block of the file; ii_raise 300300 when it is not open.
arb* open_access(ep_ctx& ctx, ii_blk& blk, const FileRef& file);

// True when the record just read may be shown to the user: the file has no
// security field, the process no profile, the field is blank, or its class
// is granted. A class outside the profile's map is not granted.
bool record_visible(const pcb* process, const FileRef& file, const arb* access);

// The record area as it was before a read that the security filter
// applies to. A refused record must not stay there for the code to show:
// put back, the area holds again what it held before the read, as after
// a read that found no record. Nothing is copied when nothing is filtered.
class RecordAreaCopy {
 public:
  RecordAreaCopy(const pcb* process, const FileRef& file, const arb* access);
  void put_back(arb* access) const;

 private:
  std::vector<uint8_t> bytes_;
};

// Statuses of a record held elsewhere: with a TIMEOUT target the read goes
// there.
bool lock_status(uint32_t status);
// The wait limit of a record call: the TIMEOUT value, -1 (none) waiting for
// ever.
inline uint32_t wait_limit(const ii_blk& blk) { return static_cast<uint32_t>(blk.timeout_value); }

// The report of a failed file statement: condition false at width, the
// status into the process's file-status word, then by the on-error mode a
// warning, an error, or the message window after which the level is left
// as after a cancel (code 3). description names the file in the window.
void file_failure(ep_ctx& ctx, ii_blk& blk, uint32_t width, uint32_t status, uint8_t on_error,
                  const uint8_t* description);
// The condition of a file statement: true, or the failure report.
void file_outcome(ep_ctx& ctx, ii_blk& blk, bool ok, uint32_t width, uint32_t status, uint8_t on_error,
                  const uint8_t* description);

// The code position of the instruction at ip (none when it lies in no block).
CodePosition position_of(const ep_ctx& ctx, const uint8_t* ip);

}  // namespace vorn
