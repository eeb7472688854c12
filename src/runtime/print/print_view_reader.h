// What the print view reads: the print file of a print-view record (its
// reader's report, or a kept print file of the user's own), and the lines
// of one of its pages as the view numbers them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "compiled/call_args.h"
#include "core/record_layout.h"
#include "runtime/print/print_manager.h"

namespace vorn {

struct ProcessControl;

// The print-view record argument 1 passes (print_view.h), or null.
uint8_t* pv_view_record(std::span<const CallArg> args);

// The file argument 2 passes: an open file of the caller whose records
// hold a record of the layout. None otherwise; records too short are
// reported as the module's internal error, naming the file as what.
struct DisplayFile {
  arb* access = nullptr;
  uint16_t record_length = 0;
};
DisplayFile pv_file_argument(pcb* process, std::span<const CallArg> args, const RecordLayout& layout,
                             const char* what, const char* module);

// The print request of the report a process writes into, or null.
pm_req* pv_print_request_of(const ProcessControl* process);

// One line as the reader gives it, with room for what it may hold.
struct ReaderLine {
  std::array<char, kPrintLineChars> text{};
  std::array<uint32_t, kPrintLineChars> attributes{};
  pm_line line;
  ReaderLine() {
    line.text = text.data();
    line.attributes = attributes.data();
  }
  ReaderLine(const ReaderLine&) = delete;
  ReaderLine& operator=(const ReaderLine&) = delete;
  bool page_start() const { return line.control == kPrintNewPage; }
  // The line's number on its page after the line numbered previous: a line
  // per line feed before it, at least one.
  uint16_t number_after(uint16_t previous) const;
};

// The print request the print-view record's reader names, or, with no
// reader, the print file of the user's own that the record names (opened
// for the reader's life). Empty: nothing to read.
class PrintViewReader {
 public:
  explicit PrintViewReader(const uint8_t* record);
  ~PrintViewReader();
  PrintViewReader(const PrintViewReader&) = delete;
  PrintViewReader& operator=(const PrintViewReader&) = delete;
  pm_req* get() const { return req_; }

 private:
  pm_req* req_ = nullptr;
  pm_req own_{};
};

// Calls each(number, line) for every display line of the page, numbered
// from 1; line is null for the blank lines that extra line feeds make. The
// lines given.
using PageLineVisitor = std::function<void(uint16_t number, const ReaderLine* line)>;
// *found (when given) says whether the page is there at all: a page of no
// lines is there, and gives 0.
uint16_t pv_each_page_line(pm_req* req, uint32_t page, const PageLineVisitor& each, bool* found = nullptr);

}  // namespace vorn
