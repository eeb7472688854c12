/*
 * Shows one page of a print file in a display file and searches the print file for a text, working
 * from a print-view record that carries the state from one call to the next. Setup points the
 * record at the parent's report, or at a print file named in it, and so comes before the first
 * page or search. Populate and scan each build a PrintViewReader from the record for the length of
 * the call and write their results back into it. A scan that finds its text fills the display the
 * same way populate does, so record and display then agree on the page.
 */
#include "runtime/print/print_view.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "interpreter/internal_functions.h"
#include "interpreter/parameter_records.h"
#include "runtime/print/print_manager.h"
#include "runtime/print/print_view_lines.h"
#include "runtime/print/print_view_reader.h"
#include "runtime/process/process_control.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RTPRT";

size_t at(const char* field) { return kPrintView.field(field).offset; }

// The display file of argument 2: records that hold a display line.
DisplayFile display_file(pcb* process, std::span<const CallArg> args) {
  return pv_file_argument(process, args, kPrintDisplayLine, "display", kModule);
}

// Writes one display line: its number, its text blank-padded, its words.
void write_display_line(const DisplayFile& display, uint16_t number, const ReaderLine* from) {
  // Starting from zeros gives a blank line, and the characters past the end of a short line,
  // attribute words of 0.
  std::vector<uint8_t> record(display.record_length, 0);
  const auto text = kPrintDisplayLine.field("text");
  const auto words = kPrintDisplayLine.field("attributes");
  put_u16(record.data(), 0, number);
  std::memset(record.data() + text.offset, ' ', text.length);
  if (from) {
    const size_t length = std::min<size_t>(from->line.length, kPrintLineChars);
    std::memcpy(record.data() + text.offset, from->text.data(), length);
    // A line of 10 characters fills the words at offsets 260 to 296, one for each character
    // copied.
    for (size_t i = 0; i < length; ++i) put_u32(record.data(), words.offset + 4 * i, from->attributes[i]);
  }
  // A failed write is reported here and the page goes on with its next line.
  if (!write_from(display.access, record.data(), display.record_length)) {
    err_report(display.access->status, "Bad prt write ", kModule, __LINE__);
  }
}

// Fills the display with the record's page; the lines written.
uint16_t show_page(uint8_t* record, const DisplayFile& display) {
  // The old lines and the old count go before the reader is tried, so without a reader the display
  // is empty and not left with the page shown before.
  if (!fm_del_all(display.access)) err_report(display.access->status, "Bad del all ", kModule, __LINE__);
  put_u16(record, at("lines"), 0);
  // The request may belong to this object, which closes it on return, so req must not be kept
  // beyond this function.
  const PrintViewReader reader(record);
  pm_req* req = reader.get();
  if (!req) return 0;
  const uint16_t number = pv_each_page_line(req, get_u32(record, at("page")), [&](uint16_t n, const ReaderLine* line) {
    write_display_line(display, n, line);
  });
  put_u16(record, at("lines"), number);
  return number;
}

// Whether needle stands in text at position, a blank and an underscore
// counting as equal.
bool matches_at(std::string_view text, size_t position, std::string_view needle) {
  // A needle that would run past the end never matches: 5 characters in a text of 10 fit at
  // position 5 at the latest.
  if (position + needle.size() > text.size()) return false;
  for (size_t i = 0; i < needle.size(); ++i) {
    char a = text[position + i], b = needle[i];
    // Both sides are changed, so NET_PAY finds "NET PAY" and the other way round; upper and lower
    // case stay different.
    if (a == '_') a = ' ';
    if (b == '_') b = ' ';
    if (a != b) return false;
  }
  return true;
}

// Where a search stands: the current line, its number on its page, the page.
struct SearchPlace {
  ReaderLine current;
  uint16_t number = 0;
  uint32_t page = 0;
};

// Reads the next text line, passing over a page start (which begins the
// count again on the new page). False at the end of the file.
bool next_text_line(pm_req* req, SearchPlace* place) {
  if (!pm_read_next(req, &place->current.line)) return false;
  if (place->current.page_start()) {
    place->number = 0;
    // The read has already moved the request on to the new page, so its page number is the one to
    // take.
    place->page = req->pages;
    if (!pm_read_next(req, &place->current.line)) return false;
  }
  place->number = place->current.number_after(place->number);
  return true;
}

// The result points into the record and is no copy. One character is left even when the field is
// all blanks, so the needle is never empty; a single blank then matches the first blank or
// underscore.
std::string_view search_text(const uint8_t* record) {
  std::string_view needle(reinterpret_cast<const char*>(record) + at("search"), kPrintView.field("search").length);
  while (needle.size() > 1 && needle.back() == ' ') needle.remove_suffix(1);
  return needle;
}

}  // namespace

uint32_t RT_PRINT_SETUP(pcb* process, std::span<const CallArg> args) {
  uint8_t* record = pv_view_record(args);
  if (!record) return 0;
  // Cleared first, so that the reader built below for a parent without a report goes by the
  // record's name.
  put_u32(record, at("reader"), 0);
  const ProcessControl* caller = as_process(process);
  ProcessControl* parent = caller ? caller->parent : nullptr;
  // An Action process makes no report: there is nothing of it to view.
  pm_req* req = parent && parent->proc_type() != kProcAction ? pv_print_request_of(parent) : nullptr;
  if (!req) {
    // No report: a print file of the user's own that the record names is
    // shown from its first page.
    const PrintViewReader own(record);
    // The page is set only when the named file could be opened; otherwise it stays as the caller
    // left it.
    if (own.get()) put_u32(record, at("page"), 1);
    return 1;
  }
  // The record keeps the serial and no pointer; each later call looks up the process and its print
  // request again.
  put_u32(record, at("reader"), parent->serial);
  // Page and name are taken before the close and reopen below, while the request still stands
  // where the report had got to.
  put_u32(record, at("page"), req->pages);
  std::memcpy(record + at("name"), req->name, sizeof req->name);
  if (!pm_close(req)) err_report(req->error, "Bad prnt close ", kModule, __LINE__);
  if (!pm_open(req)) err_report(req->error, "Bad prnt open", kModule, __LINE__);
  return 1;
}

uint32_t RT_POPULATE_PRINT(pcb* process, std::span<const CallArg> args) {
  uint8_t* record = pv_view_record(args);
  const DisplayFile display = display_file(process, args);
  if (!record || !display.access) return 0;
  show_page(record, display);
  // A page without lines also gives 1; the record's line count tells the difference.
  return 1;
}

uint32_t RT_SCAN_PRINT(pcb* process, std::span<const CallArg> args) {
  uint8_t* record = pv_view_record(args);
  const DisplayFile display = display_file(process, args);
  if (!record || !display.access) return 0;
  // Cleared before the first way out, so an earlier hit is not taken for a result of this call.
  put_u16(record, at("found_line"), 0);
  put_u16(record, at("found_column"), 0);
  if (record[at("no_search")] == '1') return 0;
  const PrintViewReader reader(record);
  pm_req* req = reader.get();
  if (!req) return 0;
  const std::string_view needle = search_text(record);
  SearchPlace place;
  place.page = get_u32(record, at("page"));
  req->pages = place.page;
  req->line = 0;
  // The count stays 0 unless a hit calls show_page. Page, start line and start position are also
  // left alone when nothing is found.
  put_u16(record, at("lines"), 0);
  if (place.page == 0 || !pm_goto_page(req, &place.current.line)) return 0;
  // The jump may stop at the page start itself, which holds no text, so one more read fetches the
  // first line.
  if (place.current.page_start()) {
    if (!pm_read_next(req, &place.current.line)) return 0;
    if (place.current.page_start()) return 0;  // an empty page
  }
  place.number = place.current.number_after(0);
  const uint16_t start_line = get_u16(record, at("start_line"));
  while (place.number < start_line) {
    if (!next_text_line(req, &place)) return 0;
  }
  size_t from = get_u16(record, at("start_position"));
  for (;;) {
    // The line is laid on a full row of blanks, so places past its end compare as blanks.
    std::string text(kPrintLineChars, ' ');
    std::memcpy(text.data(), place.current.text.data(), std::min<size_t>(place.current.line.length, kPrintLineChars));
    for (size_t position = from; position < text.size(); ++position) {
      if (!matches_at(text, position, needle)) continue;
      put_u16(record, at("found_line"), place.number);
      // A hit at position 4 gives column 5. Passed back as the 0-based start position, 5 resumes
      // just after the first character of that hit.
      put_u16(record, at("found_column"), static_cast<uint16_t>(position + 1));
      // Stored before show_page, which takes the page from the record. On a parent's report
      // show_page also moves the request this scan reads, so the scan must end here.
      put_u32(record, at("page"), place.page);
      show_page(record, display);
      return 1;
    }
    // The start position counts for the first line searched only; later lines are searched from
    // their beginning.
    from = 0;
    if (!next_text_line(req, &place)) return 0;
  }
}

void register_print_view_functions() {
  ii_set_internal_function("RT_PRINT_SETUP", RT_PRINT_SETUP);
  ii_set_internal_function("RT_POPULATE_PRINT", RT_POPULATE_PRINT);
  // Takes the same print-view record but fills a lines file, with its code kept apart from the
  // other three.
  ii_set_internal_function("RT_PRINT_LINES", RT_PRINT_LINES);
  ii_set_internal_function("RT_SCAN_PRINT", RT_SCAN_PRINT);
}

}  // namespace vorn
