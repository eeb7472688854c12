// Data references of the build: how the build finds the applications,
// files and fields a process names and turns them into application records
// ("AP"), file records ("FI", file_references.cpp), work-field records
// ("FL"), data-list entries ("EM"/"LF") with their reference numbers
// (`ira`), and constants ("CN").
//
// The build never fixes addresses. Each distinct piece of a data area gets a
// data-list entry (compiled/compiled_records.h, kDlf), keyed by {class, application,
// area number, type, offset}; two requests with the same key get the same
// entry and reference number, a new key the next number (from 1). Entry
// types: 0 the shared area itself (a field occurrence, a whole work-field
// array, a file's record), 1 a file's 44-byte control area, 2-4 private
// copies of an area of the same length, 5 a private 16-byte area, 6 a
// private 28-byte area.
//
// An area code is class x 1000000 + area number (area number 0 is never
// valid). Each entry carries two class bytes from three dictionary bytes a
// (file), b (area-class column) and c (area-class row): T1[c], and
// T1[a] | 1 << b for a and b from 1 to 3 (0 otherwise), T1 = {0, 0x10,
// 0x20, 0x40}. A dictionary byte outside 0-3 gives class byte 0.
//
// A lookup that fails for a reason of the design (no APPL record, no
// ELEMENT file, field not found, occurrence out of range, a constant that
// does not convert) leaves its message number in pc::status and answers
// false; the callers turn it into a compile error. A broken work file is an
// internal error of module "PC".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/context/compile_context.h"
#include "compiler/instructions/compiled_element.h"

namespace vorn {

// Messages a failed lookup leaves in pc::status.
constexpr uint32_t kMsgNoApplication = 101910;
constexpr uint32_t kMsgNoElementFile = 102070;
constexpr uint32_t kMsgFieldNotFound = 102080;
constexpr uint32_t kMsgOccurrenceRange = 100930;
constexpr uint32_t kMsgBadNullValue = 100460;
constexpr uint32_t kMsgBadInitialValue = 100380;
constexpr uint32_t kMsgNoFileFile = 102090;
constexpr uint32_t kMsgFileNotFound = 102100;

// Data-list entry types.
constexpr uint8_t kDlfShared = 0;
constexpr uint8_t kDlfControl = 1;
constexpr uint8_t kDlfCopy2 = 2;
constexpr uint8_t kDlfCopy3 = 3;
constexpr uint8_t kDlfCopy4 = 4;
constexpr uint8_t kDlfPrivate16 = 5;
constexpr uint8_t kDlfPrivate28 = 6;

// The two class bytes of dictionary bytes a, b, c.
uint8_t dlf_class_byte_1(uint8_t c);
uint8_t dlf_class_byte_2(uint8_t a, uint8_t b);

// The application record of appl (3 characters), added on first use; false
// (status 101910) for an application without APPL record that is not a
// system one.
bool pc_ap(pc& p, std::string_view appl, std::array<uint8_t, kCap.size>& out);

// The file record ("FI", kCfi) of file name8 of the application whose
// record is cap, built on first use with its record-area and control-area
// data-list entries. False with pc::status set when the dictionary lacks
// the file, its FILE or ELEMENT file, or when the record cannot be
// compiled (kMsgNotCompilable): a class byte outside its table. Its keys
// are written to the key and segment arrays ("KD", "SD").
bool pc_fi(pc& p, const std::array<uint8_t, kCap.size>& cap, std::string_view name8,
           std::array<uint8_t, kCfi.size>& out);

// Writes a changed file record back into "FI" (keyed by its application
// and file name); false after an internal error.
bool pc_rewrite_cfi(pc& p, const std::array<uint8_t, kCfi.size>& cfi);

// True when the three class bytes of a data-list entry (file byte a,
// column b, row c) index the class tables: 0 to 3, or 0xFF (-1).
bool dlf_class_bytes_ok(uint8_t a, uint8_t b, uint8_t c);

// Looks a field up: its element, its work-field or file record, its
// data-list entries; out receives the compiled element with the
// occurrence's reference. Occurrence 0 counts as 1.
bool pc_fld(pc& p, std::string_view appl, std::string_view name22, uint16_t occurrence, celem& out);

// The token record ("CT") of a binary field with a token domain; nothing
// for other fields. A domain already there is no fault.
void add_token_domain(pc& p, std::string_view appl, const celem& e);

// The work-field record of a field, built on first use; its null and
// initial values become constants.
bool pc_wrk(pc& p, std::string_view appl, celem& e);

// Stores a constant and answers its data address (its record number in
// "CN"), or 0 after an internal error: none can be written, or the
// constants would reach the addresses of ctl's fields (65000).
uint32_t pc_put_cnst(pc& p, std::span<const uint8_t> value);
// The data address of a value that lies in ctl's fixed prefix.
uint32_t pc_ctl_cnst(uint32_t ctl_offset);

// The reference number of a data-list entry (28 bytes, kDlf), the entry
// added when its key is new; 0 after an internal error.
uint32_t pc_put_dlf(pc& p, std::span<uint8_t, kDlf.size> entry);

// A data-list entry to add: area code, type, offset, length, the owner
// byte (21: 1 a file's record area, 2 a work field, 0 otherwise) and the
// class bytes.
struct DlfRequest {
  uint32_t area_code = 0;
  uint8_t type = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  uint8_t owner = 0;
  uint8_t class1 = 0;
  uint8_t class2 = 0;
};
// pc_put_dlf of the entry the request describes.
uint32_t pc_add_dlf(pc& p, std::string_view appl, const DlfRequest& r);

// What the build has added since a mark: the data-list entries, the
// highest area numbers they raised in the application's record, and the
// file counter. A step that fails after it added some of them (a file
// record that cannot be written) takes them away again, so that a failed
// lookup leaves nothing that refers to it. Key and segment arrays written
// meanwhile stay: their files keep records by number and cannot take one
// back, and nothing refers to them.
struct BuildMark {
  uint32_t data_list = 0, files = 0;
  char appl[3] = {};
  std::array<uint8_t, kCap.size> cap{};
  bool have_cap = false;
};
BuildMark pc_mark(pc& p, std::string_view appl);
void pc_undo_to(pc& p, const BuildMark& mark);

// The reference number of a piece of a data area: the area's entry of type
// `type` at `offset`. Types 0, 2, 3 and 4 need the area's type-0 entry at
// offset 0 (made by pc_fld); 5 and 6 are private areas. 0 after an internal
// error.
uint32_t pc_get_ira(pc& p, std::string_view appl, uint32_t area_code, uint8_t type, uint32_t offset);

}  // namespace vorn
