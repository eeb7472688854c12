// Builders of the design records a process is made of (PROCESS, FRAME,
// IMAGE, ROW, ITEM, CHR, CHILD, SELECT, SORT, STMT) and of the dictionary
// records it reads (ELEMENT, FILE, TOKEN, APPL), and writers that put them into
// design files on a temporary data root or into memory work files.
//
// Every record is made through its layout table: text fields start blank,
// the other fields zero, and each builder fills the key of its record and
// the few fields a test nearly always wants. A test then sets whatever else
// it needs by field name:
//
//   const FrameRef frame{2, "ORDER ENTRY", 1, 1};
//   write_design_file("TST", "01", fd_item,
//                     {design_item(frame, 1, 3, 10, "TST", "CUSTOMER NAME").set("priority", 2)});
//   LayoutRecord s = design_stmt(StmtKey{frame}.at_event_point(21), 100, kVerbSet, "T    ");
//   s.field_operand(0, {"TST", "AMOUNT"}).constant_operand(30, "12.50");
//
// The compiler, interpreter and loader tests build their fixtures here, so
// a layout learns a new field in one place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_description.h"
#include "core/system_files.h"
#include "core/record_layout.h"
#include "files/driver_interface/file_blocks.h"
#include "support/test_env.h"

namespace vorn::test {

// One record laid out by a table.
class LayoutRecord {
 public:
  // Text fields blank, every other byte zero; `size` shortens or lengthens
  // the record (variable-length records), 0 for the layout's size.
  explicit LayoutRecord(const RecordLayout& layout, size_t size = 0);
  // The record over bytes made elsewhere.
  LayoutRecord(const RecordLayout& layout, std::vector<uint8_t> bytes);

  LayoutRecord& set(std::string_view field, uint64_t value);
  LayoutRecord& set(std::string_view field, uint32_t index, uint64_t value);  // element of an array field
  LayoutRecord& text(std::string_view field, std::string_view value);
  LayoutRecord& text(std::string_view field, uint32_t index, std::string_view value);
  // Bytes copied in at a field (a block nested in the record); at most the
  // field's span.
  LayoutRecord& place(std::string_view field, std::span<const uint8_t> bytes);
  // One byte of a field, for single-character switches ('1', '0').
  LayoutRecord& byte(std::string_view field, char c);

  uint64_t get(std::string_view field) const;
  int64_t get_signed(std::string_view field) const;
  std::string_view text_of(std::string_view field) const;

  // A field operand (30 bytes) or a constant operand at `offset` of a
  // statement's operand area.
  struct FieldOperand {
    std::string appl;
    std::string name;
    int16_t occurs = 0;
    int16_t occurs_kind = 2;  // 0 a number, 1 two characters, 2 none, 3 all
  };
  LayoutRecord& field_operand(uint32_t offset, const FieldOperand& operand);
  LayoutRecord& constant_operand(uint32_t offset, std::string_view text);

  const RecordLayout& layout() const { return *layout_; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  const FieldLayout& field(std::string_view name) const;
  const RecordLayout* layout_;
  std::vector<uint8_t> bytes_;
};

// ---- process designs ----

// The head of the key of every record of a frame: process type and name,
// frame class and frame number (0 and 0 for the process's own records).
struct FrameRef {
  uint8_t proc_type = 0;
  std::string proc_name{};
  uint8_t frame_class = 0;
  uint32_t frame_no = 0;
};

LayoutRecord design_process(uint8_t type, std::string_view name);
// Frame kind 1, at row and column 1, of 24 rows and 80 columns.
LayoutRecord design_frame(const FrameRef& frame);
// At row and column 1 of the frame, of 32767 rows and columns (to the
// frame's edge), cursors unset.
LayoutRecord design_image(const FrameRef& frame, uint8_t image_no);
// One line of an image's text: a record as long as its text needs.
LayoutRecord design_row(const FrameRef& frame, uint8_t image_no, uint32_t row, std::string_view text);
// A field shown at row and column of an image, its size derived.
LayoutRecord design_item(const FrameRef& frame, uint8_t image_no, uint32_t row, uint32_t col, std::string_view appl,
                         std::string_view field);
LayoutRecord design_chr(const FrameRef& frame, uint8_t image_no, uint32_t row, uint32_t col, uint32_t rows,
                        uint32_t cols);
// A child of a frame (image 0) or an image, on option character `option`.
LayoutRecord design_child(const FrameRef& frame, uint8_t image_no, uint8_t option, uint32_t child_no,
                          uint8_t child_type, std::string_view child_appl, std::string_view child_proc);
// Value `seq` passed to that child: the destination field and its source.
LayoutRecord design_select(const FrameRef& frame, uint8_t image_no, uint8_t option, uint32_t child_no, uint32_t seq,
                           std::string_view field_appl, std::string_view field, std::string_view source_appl,
                           std::string_view source);
LayoutRecord design_sort(const FrameRef& frame, uint32_t seq, std::string_view field_appl, std::string_view field);

// The key of a statement up to its number: the owner (process, frame, and
// image, option and child number when the owner is an image, item or
// child) and the event point.
struct StmtKey {
  FrameRef frame;
  uint8_t image_no = 0;
  uint8_t option = 0;
  std::string option_chars{};
  uint32_t child_no = 0;
  uint8_t event_point = 0;

  StmtKey at_event_point(uint8_t ep) const {
    StmtKey k = *this;
    k.event_point = ep;
    return k;
  }
};
// A statement line as the editor stores a new one (no audit stamps, blank
// operands), with its number, verb and condition columns.
LayoutRecord design_stmt(const StmtKey& key, uint32_t stmt_no, uint16_t verb, std::string_view cond = "");

// ---- dictionary ----

// A compiled element of an alphanumeric type (1 and others) or a number
// (type 5, `length` digits), of no file. Element number, area code and
// identity are `serial` (0: the next of a counter, 1 on from the start of
// each test on a fresh root: restart_design_serials), so that elements made
// one after the other never share a unique key.
LayoutRecord design_element(std::string_view name, uint8_t type = 1, uint16_t length = 30, uint32_t serial = 0);
// A file of organisation `org` (1 sequential, 2 relative, 3 keyed); its
// record and control areas are unique in the same way.
LayoutRecord design_file(std::string_view name, uint8_t org, uint32_t serial = 0);
// Starts the counter of design_element and design_file at 1 again, for a
// test on a fresh data root (DesignRootTest does it). The serials a test
// gives then are the same whether it runs alone or after others, so a test
// that also picks serials of its own cannot meet the counter's only in some
// orders.
void restart_design_serials();
LayoutRecord design_token(std::string_view domain, uint32_t token_no, std::string_view text);
// The APPL record of an application and version (system application
// "0SA"): no dictionary stamp yet (both words -1).
LayoutRecord design_appl(std::string_view appl, std::string_view ver);
// The directory entry (SYSDIR) of a native file: database (blank for a
// design file), owner, version (blank for a data file) and name; the
// stored structure unknown (both stamp words -1).
LayoutRecord design_sysdir(std::string_view db, std::string_view appl, std::string_view ver, std::string_view name);

// ---- writing ----

// A test on a temporary data root with the engine and its file manager
// started on it (native driver behind it), as the design-file writers need.
class DesignRootTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // The engine's hooks SetUp installed go back: the next test may start the
  // pools afresh without a file manager, and a level it leaves must not
  // reach the file scopes this test's pools held.
  void TearDown() override;
  TempDataRoot root;
  CapturedReports reports;
};

// A design-file description: fd_process, fd_frame, ..., fd_image, fd_sort.
using DesignFileFn = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);

// Creates the design file of the application and version (replacing one
// that exists) on the running engine's data root and writes the records.
// The file manager must be running on the data root.
::testing::AssertionResult write_design_file(std::string_view appl, std::string_view ver, DesignFileFn describe,
                                             const std::vector<LayoutRecord>& records);

// The records of that design file in the order of its key 0 (each as long
// as it was written); a failed assertion when it cannot be read.
::testing::AssertionResult read_design_file(std::string_view appl, std::string_view ver, DesignFileFn describe,
                                            std::vector<std::vector<uint8_t>>& records);

// A system file (fd_appl, fd_user, ...): the records are added to the file
// when it exists (a seeded root's APPL file keeps its records), else the
// file is created with them.
using SystemFileFn = bool (*)(fdb&, KeyArray, SegArray);
::testing::AssertionResult add_system_records(SystemFileFn describe, const std::vector<LayoutRecord>& records);
::testing::AssertionResult read_system_file(SystemFileFn describe, std::vector<std::vector<uint8_t>>& records);

// A memory work file created at a level from a description, kept open.
struct OpenWorkFile {
  OpenWorkFile() = default;
  OpenWorkFile(const OpenWorkFile&) = delete;  // the access block points into it
  OpenWorkFile& operator=(const OpenWorkFile&) = delete;
  fdb fd{};
  kdb keys[8]{};
  key_seg segs[16]{};
  arb* access = nullptr;
};
using WorkFileFn = SystemFileFn;
// Creates the memory file `describe` gives (fd_pc_stmt, em_fd_fi, ...) at
// `level` and writes the records into it; `file.access` is left open.
::testing::AssertionResult fill_work_file(OpenWorkFile& file, WorkFileFn describe, uint32_t level,
                                          const std::vector<LayoutRecord>& records);

// A memory file for one level of a two-level message log (24-byte first
// level, 556-byte second level records, keyed as dictionary/message_log.h
// says), created open at the system level.
arb* message_log_file(uint16_t record_length, bool second_level);

}  // namespace vorn::test
