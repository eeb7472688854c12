// The list of a scan: each call of RT_POPULATE_SCAN reads the next records
// of the scanned file through the list block and writes one line per record
// into the caller's display file, with a tag record that keeps where the
// line's record is, so that the clean-up can read the chosen one again.
#include "runtime/scan/scan_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "conversions/conversion_area.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/text_utils.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/front/record_wrappers.h"
#include "files/status/file_status.h"
#include "interpreter/internal_functions.h"
#include "runtime/scan/scan_blocks.h"
#include "runtime/scan/scan_call.h"
#include "runtime/scan/scan_record.h"
#include "runtime/scan/scan_work_files.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RTSCAN";
constexpr size_t kLineText = kScanListLine.field("text").offset;
constexpr size_t kLineMark = kScanListLine.field("mark").offset;
constexpr size_t kTokenText = 28;  // TOKEN: the token's 30-character text
constexpr size_t kTokenTextLength = 30;

// A fresh list line: the next number of the scan, mark "0", 80 blanks.
void start_line(uint8_t* line, uint8_t* scan) {
  const uint16_t number = static_cast<uint16_t>(get_u16(scan, scan_at::kLastLine) + 1);
  put_u16(scan, scan_at::kLastLine, number);
  put_u16(line, 0, number);
  line[kLineMark] = '0';
  std::memset(line + kLineText, ' ', kScanLineWidth);
}

// Whether the list has used every line number its 16 bits hold. It ends
// there, as at the end of the file: a further number would start again at
// 0 and 1, and those lines exist already.
bool numbers_used_up(const uint8_t* scan) { return get_u16(scan, scan_at::kLastLine) == 0xFFFF; }

// Most damaged records in a row a list passes over before it takes the
// failures for the end of the file (a driver that cannot go on).
constexpr int kDamagedInARow = 64;

// The next record of the scanned file, or null at its end. A record the
// driver found damaged (its system-error line names the file and the
// place) is passed over: one damaged record does not end the list.
const uint8_t* next_listed_record(arb* list) {
  for (int failures = 0; failures < kDamagedInARow; ++failures) {
    if (const uint8_t* record = fm_rdnxt_rec(list, 0)) return record;
    if (list->status != kFmOtherError) return nullptr;
  }
  return nullptr;
}

// The position of the record the list block read last. The driver may
// keep it in a place that its next call on any file overwrites, so it is
// copied at once.
std::vector<uint8_t> position_read(const arb* list) {
  return list->position ? std::vector<uint8_t>(list->position, list->position + list->position_length)
                        : std::vector<uint8_t>{};
}

// Writes the tag record of a line: its number, then the position of its
// record.
void write_tag(ScanRuntime& rt, uint16_t number, const std::vector<uint8_t>& position) {
  std::vector<uint8_t> tag(kScanTagLineSize + position.size(), 0);
  put_u16(tag.data(), scantag_at::kLine, number);
  std::copy(position.begin(), position.end(), tag.begin() + scantag_at::kPosition);
  rt.tags->record = tag.data();
  rt.tags->record_length = static_cast<uint16_t>(tag.size());
  if (!fm_write(rt.tags)) err_report(rt.tags->status, "Bad write ", kModule, __LINE__);
  rt.tags->record = nullptr;
}

// Writes the display file's record as it stands in its buffer.
void write_line(arb* display) {
  display->record_length = static_cast<uint16_t>(std::max<size_t>(display->buffer_size, kScanListLine.size));
  if (!fm_write(display)) err_report(display->status, "Bad scan dspl write ", kModule, __LINE__);
}

// Puts each column's value of the record into the line, in the order of
// the scan control file (its key: the field's offset). A column that would
// run past the 80th character is cut there.
void fill_columns(ScanRuntime& rt, const uint8_t* record, uint16_t record_length, uint8_t* line) {
  if (!rt.control || !start_at(rt.control, 0, nullptr, 0)) return;
  while (const uint8_t* control = fm_rdnxt_rec(rt.control, 0)) {
    const uint16_t offset = get_u16(control, scanctl_at::kOffset);
    const uint16_t column = get_u16(control, scanctl_at::kColumn);
    const uint16_t length = get_u16(control, scanctl_at::kLength);
    if (column >= kScanLineWidth || size_t{offset} + length > record_length) continue;
    cnv block;
    if (!cnv_load(block, control + scanctl_at::kCnv)) {
      err_report(block.status, "Bad scan ctl conversion ", kModule, __LINE__);
      continue;
    }
    std::vector<char> shown(std::max<size_t>(block.display_size, 1), ' ');
    block.value = const_cast<uint8_t*>(record + offset);
    // The field's null value, which shows blank: its place in the file's
    // shared null record image.
    if (!rt.null_images.empty() && rt.null_images.front())
      block.null_value = const_cast<uint8_t*>(rt.null_images.front() + offset);
    block.value_indirect = 0;
    block.address_mode = kCnvAddressDirect;
    block.display = shown.data();
    block.change = 0;
    cv_to_ext(block);
    const size_t width = std::min<size_t>(block.display_size, kScanLineWidth - column);
    std::memcpy(line + kLineText + column, shown.data(), width);
  }
}

// Serves a restart: the list block goes back to the first record listed,
// and every tag and every line of the display file goes. The line numbers
// go on from the last one given.
void restart_list(ScanRuntime& rt, arb* display) {
  arb* list = rt.list;
  std::vector<uint8_t> position = rt.restart;
  if (!scan_record_at(list, position)) {
    err_report(list->status, "Bad rec id read", kModule, __LINE__);
    return;
  }
  list->mode = arb_mode::kKeyEqual;
  fm_setkey(list, rt.access_path, list->record);
  if (!fm_start(list)) err_report(list->status, "Bad scan restart", kModule, __LINE__);
  if (rt.tags && !fm_del_all(rt.tags)) err_report(rt.tags->status, "Bad tag delete", kModule, __LINE__);
  if (!fm_del_all(display)) err_report(display->status, "Bad scan dspl delete", kModule, __LINE__);
}

// Before a scan's first line: the display file lives as long as the family
// of the list process, so lines of an earlier scan may still be there, and
// their numbers would refuse this scan's lines (which start at 1 again).
void clear_earlier_lines(arb* display, const uint8_t* scan) {
  if (get_u16(scan, scan_at::kLastLine) != 0) return;
  if (!fm_del_all(display) && !fm_absent(display->status))
    err_report(display->status, "Bad scan dspl delete", kModule, __LINE__);
}

// The first 86 bytes of the display buffer, given back as they were found.
class LineBufferGuard {
 public:
  explicit LineBufferGuard(arb* display)
      : display_(display), saved_(display->record, display->record + kScanListLine.size) {}
  ~LineBufferGuard() { std::memcpy(display_->record, saved_.data(), saved_.size()); }
  LineBufferGuard(const LineBufferGuard&) = delete;
  LineBufferGuard& operator=(const LineBufferGuard&) = delete;

 private:
  arb* display_;
  std::vector<uint8_t> saved_;
};

}  // namespace

void rt_scan_fill_dspl(ProcessControl& caller, uint8_t* scan, arb* display) {
  (void)caller;
  ScanRuntime* rt = scan_runtime_of(scan);
  if (!rt || !rt->list || !rt->tags) return;
  clear_earlier_lines(display, scan);
  // The list process asks for the next lines while it shows one of them
  // (its display file's current record): that record stays as it was.
  LineBufferGuard guard(display);
  for (uint8_t n = 0; n < kTokenLinesPerCall; ++n) {
    const uint8_t* token = numbers_used_up(scan) ? nullptr : fm_rdnxt_rec(rt->list, 0);
    if (!token) {
      scan[scan_at::kState] = scan_state::kExhausted;
      return;
    }
    const std::vector<uint8_t> position = position_read(rt->list);
    uint8_t* line = display->record;
    start_line(line, scan);
    if (rt->list->record_length >= kTokenText + kTokenTextLength)
      std::memcpy(line + kLineText, token + kTokenText, kTokenTextLength);
    const uint16_t number = get_u16(line, 0);
    write_line(display);
    write_tag(*rt, number, position);
  }
}

uint32_t RT_POPULATE_SCAN(pcb* process, std::span<const CallArg> args) {
  ScanCall call(process, args);
  if (!call.valid()) return 1;
  uint8_t* scan = call.scan();
  ScanRuntime* rt = scan_runtime_of(scan);
  if (!rt || !rt->list) return 1;
  if (rt->type == scan_type::kToken) {
    rt_scan_fill_dspl(*call.caller(), scan, call.display());
    return 1;
  }
  arb* display = call.display();
  if (!rt->tags) return 1;
  const bool restarting = scan[scan_at::kState] == scan_state::kRestart;
  if (restarting && !rt->restart.empty()) restart_list(*rt, display);
  else if (!restarting) clear_earlier_lines(display, scan);
  {
    LineBufferGuard guard(display);
    const ProcessControl* holder = call.caller()->parent;
    for (uint8_t m = 0; m < scan[scan_at::kLinesPerCall];) {
      const uint8_t* record = numbers_used_up(scan) ? nullptr : next_listed_record(rt->list);
      if (!record) {
        scan[scan_at::kState] = scan_state::kExhausted;
        return 1;
      }
      const uint16_t length = rt->list->record_length;
      if (!scan_record_granted(holder, *rt, record, length)) continue;
      const std::vector<uint8_t> position = position_read(rt->list);
      if (m == 0 && get_u16(scan, scan_at::kLastLine) == 0 && !restarting) rt->restart = position;
      ++m;
      uint8_t* line = display->record;
      start_line(line, scan);
      const uint16_t number = get_u16(line, 0);
      write_tag(*rt, number, position);
      fill_columns(*rt, record, length, line);
      write_line(display);
    }
  }
  if (restarting) scan[scan_at::kState] = scan_state::kReady;
  return 1;
}

void register_scan_list_functions() {
  ii_set_internal_function("RT_POPULATE_SCAN", RT_POPULATE_SCAN);
  ii_set_internal_function("RT_SCAN_CLEANUP", RT_SCAN_CLEANUP);
}

}  // namespace vorn
