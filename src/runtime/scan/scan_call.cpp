#include "runtime/scan/scan_call.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/error_report.h"
#include "core/text_utils.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "files/status/file_status.h"
#include "interpreter/file_control_area.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/parameter_records.h"
#include "runtime/scan/scan_list.h"
#include "runtime/scan/scan_record.h"
#include "runtime/scan/scan_work_files.h"

namespace vorn {

namespace {
constexpr size_t kSecurityCodeWidth = 4;
}  // namespace

ScanCall::ScanCall(pcb* process, std::span<const CallArg> args, bool display_needed)
    : display_needed_(display_needed) {
  caller_ = as_process(process);
  if (!caller_ || args.size() < 2) {
    err_report(kFmOtherError, "scan call without its scan record and display file", "RTSCAN", __LINE__);
    caller_ = nullptr;
    return;
  }
  if (!args[0].address || args[0].length < kScanRecord.size) {
    err_report(kFmRecordLength, "scan record too short", "RTSCAN", __LINE__);
    return;
  }
  scan_ = args[0].address;
  arb* display = scan_file_argument(process, args[1]);
  if (!display || !display->record) {
    if (display_needed) err_report(kFmFileNotFound, "scan display file not open", "RTSCAN", __LINE__);
    return;
  }
  // Every line is written through the display file's buffer: one too short
  // for a list line would be overrun.
  if (display->buffer_size < kScanListLine.size) {
    if (display_needed) err_report(kFmRecordLength, "scan display record too short", "RTSCAN", __LINE__);
    return;
  }
  display_ = display;
}

arb* scan_file_argument(pcb* process, const CallArg& arg) {
  if (process_seams.file_access) return process_seams.file_access(process, arg.address);
  // A file passed by PASS ... FILE comes as its file control area, which
  // names the open access block; any other argument names no file.
  if (arg.cls != kPifFile || !arg.address) return nullptr;
  return FileControl(arg.address).main();
}

bool scan_record_granted(const pcb* holder, const ScanRuntime& rt, const uint8_t* record, uint16_t length) {
  if (rt.security_offset == kScanNoSecurity || !holder || !holder->security_map) return true;
  if (size_t{rt.security_offset} + kSecurityCodeWidth > length) return false;
  const int code = ut_atoi4(reinterpret_cast<const char*>(record + rt.security_offset));
  if (code < 0) return true;
  const uint32_t byte = static_cast<uint32_t>(code) / 8;
  return byte < holder->security_map_size && ((holder->security_map[byte] >> (code % 8)) & 1);
}

bool scan_read_tag(arb* tags, uint16_t line, std::vector<uint8_t>& position) {
  // A tag holds the line number and the position bytes, of which the
  // file manager gives at most 255.
  std::vector<uint8_t> tag(kScanTagLineSize + 255);
  uint8_t key[kScanTagLineSize];
  put_u16(key, 0, line);
  if (!read_by_key(tags, 0, key, sizeof key, tag.data(), static_cast<uint16_t>(tag.size()))) return false;
  const size_t length = std::clamp<size_t>(tags->record_length, kScanTagLineSize, tag.size());
  position.assign(tag.begin() + scantag_at::kPosition, tag.begin() + static_cast<ptrdiff_t>(length));
  return true;
}

const uint8_t* scan_record_at(arb* list, std::vector<uint8_t>& position) {
  list->position = position.data();
  list->position_length = static_cast<uint16_t>(position.size());
  return fm_read_rec(list, arb_mode::kByAddress);
}

}  // namespace vorn
