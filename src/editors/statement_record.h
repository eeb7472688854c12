// The STMT record (`dstmt`) as the editors and the statement readers use
// it, the parameter block `se_parm` of the statement editor, the stamp line
// and `se_init`.
//
// The record's bytes are laid out by kStmt (core/design_records.h): a
// 48-byte event-point prefix shared by the statements of one event point,
// the statement number, the audit stamps, five condition columns, the u16
// verb code (core/statement_verbs.h) and the 64-byte operand area, laid out
// per verb by the statement layouts (statement_layouts.h). A field operand
// in the operand area is 30 bytes: i16 appearance value, i16 appearance
// kind (0 a number, 1 two characters in the value word, 3 all occurrences,
// other values none), the application id (3, blank for a constant) and the
// field name or constant text (23).
//
// The stamp line of an event point is a record with verb 86 and statement
// number 0 whose first 50 operand bytes hold the process's stamp text;
// every reader of statements passes it by (`is_stamp_line`).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/design_records.h"
#include "core/record_layout.h"
#include "core/statement_verbs.h"

namespace vorn {

constexpr size_t kStmtLen = kStmt.size;
constexpr size_t kStmtCondOffset = kStmt.field("cond").offset;
constexpr size_t kStmtVerbOffset = kStmt.field("verb").offset;
constexpr size_t kStmtOperandOffset = kStmt.field("operands").offset;
constexpr size_t kStmtNumberOffset = kStmt.field("stmt_no").offset;
static_assert(kStmtLen == 152 && kStmtOperandOffset == 88 && kStmtVerbOffset == 84 && kStmtCondOffset == 78);

// Appearance kinds of a field operand.
namespace appearance_kind {
constexpr int16_t kNumber = 0;
constexpr int16_t kCode = 1;   // two characters in the value word
constexpr int16_t kNone = 2;   // what the editor stores for no appearance; any other value reads so too
constexpr int16_t kAll = 3;    // every occurrence (written by the PORT import)
}  // namespace appearance_kind

// One statement record: 152 bytes, read and written through kStmt.
struct dstmt {
  std::array<uint8_t, kStmtLen> bytes{};

  uint16_t verb() const;
  void set_verb(uint16_t code);
  uint32_t number() const;
  void set_number(uint32_t n);
  char* cond() { return reinterpret_cast<char*>(bytes.data() + kStmtCondOffset); }
  const char* cond() const { return reinterpret_cast<const char*>(bytes.data() + kStmtCondOffset); }
  uint8_t* operands() { return bytes.data() + kStmtOperandOffset; }
  const uint8_t* operands() const { return bytes.data() + kStmtOperandOffset; }
  bool is_comment() const { return cond()[0] == 'C'; }
};

// A statement as the editor makes a new one: prefix zero, blanks in every
// text field and in the reserved word, no audit stamps (-1), verb kVerbNone.
dstmt blank_statement();

// True for the stamp line of an event point (verb 86, number 0).
bool is_stamp_line(const dstmt& s);

// The appearance {value, kind} of the field operand at `offset` of an
// operand area.
struct num3 {
  int16_t value = 0;
  int16_t kind = appearance_kind::kNone;
  bool operator==(const num3&) const = default;
};
num3 get_num3(const uint8_t* operands, uint16_t offset);
void put_num3(uint8_t* operands, uint16_t offset, num3 v);

// `se_parm`: the 64 bytes a design process hands to the statement editor
// (and that an external copy exchanges through "ILFEPASS").
inline constexpr FieldLayout kSeParmFields[] = {
    {"appl", 0, 3, FieldKind::text},
    {"ver", 3, 2, FieldKind::text},
    {"proc_name", 5, 30, FieldKind::text},        // key bytes 1-30
    {"proc_type", 35, 1, FieldKind::uint_le},     // key byte 0
    {"frame_part1", 36, 1, FieldKind::uint_le},   // key byte 31
    {"padding_37", 37, 3, FieldKind::bytes},
    {"frame_part2", 40, 4, FieldKind::uint_le},   // key 32
    {"owner_part1", 44, 1, FieldKind::uint_le},   // key 36
    {"owner_part2", 45, 1, FieldKind::uint_le},   // key 37
    {"padding_46", 46, 2, FieldKind::bytes},
    {"owner_part4", 48, 4, FieldKind::uint_le},   // key 40
    {"event_point", 52, 1, FieldKind::uint_le},   // key 44
    {"changed", 53, 1, FieldKind::uint_le},       // out: 1 when the statements were changed
    {"mode", 54, 1, FieldKind::uint_le},          // in: 1 = the statements live in "MSTMT"
    {"status", 55, 1, FieldKind::uint_le},        // out: set-up status, 0 when the editor ran
    {"cursor_stmt", 56, 4, FieldKind::uint_le},   // in: statement number x100 to place under the cursor
    {"message_no", 60, 4, FieldKind::uint_le},    // in: message to show with the first screen
};
inline constexpr RecordLayout kSeParm{"SE_PARM", 64, kSeParmFields};
static_assert(kSeParm.valid());

// The editor's key template for the event point a `se_parm` names: the
// event-point prefix filled from it (item or child part 3 stays blank),
// statement number 0, verb kVerbNone.
dstmt stmt_key_template(const uint8_t* se_parm);

// The editors' pool, named in the 11 characters of a pool name.
inline constexpr char kSePoolName[] = " SEPOOL    ";
static_assert(sizeof kSePoolName == 12);

// Called once at start-up: creates the editors' pool for the whole run and
// clears the scan context.
void se_init();

// The scan context the SCAN popups and the run-time scan routines share:
// byte 0 a flag, then the edited application and version, the kind and the
// picked name.
constexpr size_t kScanContextLen = 48;
extern uint8_t se_scan_context[kScanContextLen];

}  // namespace vorn
