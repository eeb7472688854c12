// What the steps of a scan's set-up share (scan_setup.cpp, the columns,
// the key-value prompt and the token scan): the processes, the records and
// the files one RT_SCAN_SETUP works with. Private to the scan's folder.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/design_records.h"
#include "interpreter/file_statements.h"
#include "runtime/process/process_control.h"
#include "runtime/scan/scan_blocks.h"
#include "runtime/scan/scan_record.h"

namespace vorn {

constexpr const char* kScanModule = "RTSCAN";

using ElementRecord = std::array<uint8_t, kElement.size>;

struct ScanSetup {
  ProcessControl* caller = nullptr;
  ProcessControl* target = nullptr;
  const uint8_t* item = nullptr;     // the target's current compiled item; null none
  uint8_t* scan = nullptr;           // the scan record
  arb* entry = nullptr;              // the ENTRY file
  ScanFieldMemory* memory = nullptr;
  ScanRuntime* rt = nullptr;
  CfiRecord cfi{};                   // the scanned file's compiled record
  bool has_cfi = false;
  uint8_t path = 0;                  // the access path (key number)
  uint8_t lookup_key = 0;            // a lookup scan's: the key the lookup reads by
  arb* elements = nullptr;           // the ELEMENT file of the scanned file's application
  const uint8_t* null_image = nullptr;  // the scanned file's null record image
  std::vector<uint8_t> key_buffer;   // where the list starts

  uint8_t type() const { return scan[scan_at::kType]; }
  void set_state(uint8_t state) const { scan[scan_at::kState] = state; }
  uint16_t file_no() const { return get_u16(cfi.data(), kCfi.field("file_no").offset); }
  uint8_t organisation() const { return cfi[cfi_fdb_field("org").offset]; }
  bool keyless() const { return organisation() == kOrgSingle || organisation() == kOrgPlain; }
  uint16_t record_length() const { return get_u16(cfi.data(), cfi_fdb_field("rec_len").offset); }
  std::string_view file_name() const {
    return {reinterpret_cast<const char*>(cfi.data()) + cfi_fdb_field("name").offset, 8};
  }
  std::string_view application() const {
    return {reinterpret_cast<const char*>(cfi.data()) + cfi_fdb_field("appl").offset, 3};
  }
  std::string_view version() const {
    return {reinterpret_cast<const char*>(cfi.data()) + cfi_fdb_field("ver").offset, 2};
  }
  // The scanned file's current record: its own block's record buffer.
  const uint8_t* current_record() const;
};

// ---- the design and work files the steps read ----
// The ELEMENT file of an application and version at the family level;
// null after the open failed (its identification dumped).
arb* scan_open_elements(std::string_view appl, std::string_view ver);
void scan_close(arb* file, const char* failure_text);
// An element by ELEMENT key 2 (file name, element number).
bool scan_read_element(arb* elements, std::string_view file_name, uint32_t elem_no, ElementRecord& out);
// The ENTRY record, held for a rewrite; and its rewrite.
bool scan_read_entry(arb* entry, uint8_t* out, const char* failure_text);
bool scan_rewrite_entry(arb* entry, const uint8_t* record);
// A control record of the scan by the field's offset.
bool scan_read_control(arb* control, uint16_t offset, uint8_t* out);

// A memory work file of the scan at the family level (size 0, kept open,
// access and share 15); null after a reported failure.
arb* scan_create_work_file(fdb& fd, const char* failure_text);

// ---- the steps ----
// Undoes a set-up that does not end in a scan: the control and tag files
// removed, the list block detached, a file set-up opened closed, the null
// image's uses given back, the run-time block freed and offset 240
// cleared.
void scan_undo(ScanSetup& s);
// Lays out the list's columns: headings, underline, control records, the
// key list and its total length; prepares the prompt's ENTRY fields.
void scan_build_columns(ScanSetup& s);
// Asks for the key value the list starts at ("SCAN KEY VALUE"); false when
// the user stopped it (the scan is then undone, byte 201 = 254).
bool scan_ask_key_value(ScanSetup& s);

}  // namespace vorn
