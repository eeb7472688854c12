// SCAN in the statement editor: the field under the cursor filled from a
// list. Keywords and area types come from popups of the editor's own; the
// applications, fields, files and processes of a dictionary from the
// system process "SCAN" of "0LA", which the editor runs at a level of its
// own and which answers through the scan context (se_scan_context).
//
// Scan context bytes: 0 the flag (1 while the editor's SCAN runs), 1-3 the
// application scanned, 4-5 its version, 6 the kind of list (1 applications,
// 2 fields, 3 files, 4 processes), 7-36 the picked name; then the editor's
// two surfaces as 32-bit surface ids (37-40, 41-44).
//
// The editing commands (change, insert) call se_scan and copy the picked
// name into the line.
#pragma once

#include <cstdint>
#include <string>

#include "editors/statement/editor_state.h"

namespace vorn {

namespace scan_kind {
constexpr uint8_t kApplications = 1, kFields = 2, kFiles = 3, kProcesses = 4;
}
constexpr size_t kScanFlag = 0, kScanAppl = 1, kScanVer = 4, kScanKind = 6, kScanName = 7, kScanNameLen = 30,
                 kScanSurfaces = 37;

// The seven area types, 14 characters each.
extern const char* const kSeAreaTypes[7];

// What a scan picked: the name (as long as its field) and, from se_scan,
// 1 for a keyword or the picked field's column offset + 1; 0 for nothing.
struct ScanPick {
  uint8_t at = 0;
  std::string name;
};

// The keyword popup: the verb code picked, -1 for none.
int scan_for_opc(StatementEditor& e);
// The area popup (passing: all seven types, else the first four): the type
// index picked, -1 for none.
int scan_for_area(StatementEditor& e, bool passing);

// The field of a statement's layout under a display column: its field type
// (0 none), its column offset + 1 and the application id shown in the
// nearest application-id field before it (from the line as shown).
struct FieldUnderCursor {
  uint16_t type = 0;
  uint8_t column = 0;
  std::string appl;
};
FieldUnderCursor get_xme_type(const dstmt& stmt, const std::string& line, int column);

// `se_scan`: detail 0 in the keyword entry of an insert, 1 in CHANGE mode
// and in operand entry. line is the cursor row's line as shown.
ScanPick se_scan(StatementEditor& e, int detail, const std::string& line);

}  // namespace vorn
