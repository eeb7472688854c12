/*
 * Turns the arguments of the print view's routines into a checked record, a checked file and a
 * print request to read from. A reader borrows the request of the process the record names, or
 * else opens the named print file for its own lifetime. The page walk treats both alike and hands
 * the lines of one page, blank ones included, to a visitor.
 */
#include "runtime/print/print_view_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/error_report.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "interpreter/parameter_records.h"
#include "runtime/print/print_location.h"
#include "runtime/print/print_view.h"
#include "runtime/process/process_control.h"

namespace vorn {

namespace {

size_t at(const char* field) { return kPrintView.field(field).offset; }

}  // namespace

uint8_t* pv_view_record(std::span<const CallArg> args) {
  if (args.empty() || !args[0].address || args[0].length < kPrintView.size) return nullptr;
  return args[0].address;
}

DisplayFile pv_file_argument(pcb* process, std::span<const CallArg> args, const RecordLayout& layout,
                             const char* what, const char* module) {
  if (args.size() < 2 || args[1].cls != kPifFile || !args[1].address || args[1].length < kFileControlSize) return {};
  const FileControl area(args[1].address);
  CfiRecord cfi{};
  arb* access = area.main();
  if (!access || !pi_get_cfi(process, area.file_number(), cfi)) return {};
  const uint16_t length = get_u16(cfi.data(), cfi_fdb_field("rec_len").offset);
  // Lines are written as whole records, so a 1000-byte file is refused for a 1280-byte layout. A
  // longer record is accepted, and its own length is returned.
  if (length < layout.size) {
    sys_err(module, __LINE__, "print view - %s records of %u bytes cannot hold a line of %u", what, length,
            static_cast<unsigned>(layout.size));
    return {};
  }
  return {access, length};
}

pm_req* pv_print_request_of(const ProcessControl* process) {
  return process ? process->report_print : nullptr;
}

uint16_t ReaderLine::number_after(uint16_t previous) const {
  const uint32_t next = uint32_t{previous} + std::max<uint8_t>(line.count, 1);
  return static_cast<uint16_t>(std::min<uint32_t>(next, UINT16_MAX));
}

PrintViewReader::PrintViewReader(const uint8_t* record) {
  req_ = pv_print_request_of(pcb_of_serial(get_u32(record, at("reader"))));
  if (req_) return;
  const std::string_view name(reinterpret_cast<const char*>(record) + at("name"), kPrintNameLength);
  if (name.find_first_not_of(' ') == std::string_view::npos || print_file_path(name).empty()) return;
  pm_reset_request(&own_);
  std::memcpy(own_.name, name.data(), kPrintNameLength);
  std::memcpy(own_.glyph, "amw", 3);
  own_.glyph_length = 3;
  // The request is taken only once the open succeeds, so after a failure there is nothing to read
  // and nothing to close.
  if (pm_open(&own_)) req_ = &own_;
}

PrintViewReader::~PrintViewReader() {
  // A borrowed request belongs to its process and stays open.
  if (req_ == &own_) (void)pm_close(&own_);
}

uint16_t pv_each_page_line(pm_req* req, uint32_t page, const PageLineVisitor& each, bool* found) {
  req->pages = page;
  req->line = 0;
  ReaderLine current;
  uint16_t number = 0;
  const bool there = page != 0 && pm_goto_page(req, &current.line);
  // Tells a page that is missing from one that has no lines, as both return 0.
  if (found) *found = there;
  if (!there) return 0;
  // A page holds at most as many lines as the display numbers (a damaged
  // file's page may claim more).
  while (req->pages == page && number < UINT16_MAX) {
    if (!current.page_start()) {
      // Line feeds beyond the first are blank lines of their own.
      for (uint8_t blank = 1; blank < current.line.count && number < UINT16_MAX - 1; ++blank) each(++number, nullptr);
      each(++number, &current);
    }
    // Reading into the next page changes the request's page, which ends the loop.
    if (!pm_read_next(req, &current.line)) break;
  }
  return number;
}

}  // namespace vorn
