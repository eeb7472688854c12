// The records through which the debugger finds a compiled process's
// statements in its code: one table-of-contents record per compiled group
// of statements ("DB"/"TC") and one trap record per statement, comments
// included ("DB"/"TR"), both written in compile order by the statement
// compiler. All integers little-endian.
//
// TOC record, 12 bytes:
//   0  u8   event point of the group; 'Q' for the statements of a copied
//           library subroutine
//   1  u8   sequence number of the group within the process compile
//   2  u16  owner number (frame, image or child; for 'Q' the library's serial)
//   4  u32  index of the group's first trap record
//   8  u32  index of the group's last trap record
//
// Trap record, 12 bytes:
//   0  u32  code position {u16 block, u16 offset} of the statement's first
//           instruction; 0 for a comment, "*", "**" and LABEL
//   4  u32  statement number x 100
//   8  u16  event point, from the group's TOC record
//   10 u8   sequence number of the group's TOC record
//   11 u8   spare, 0
//
// Statements of event point 'R' get neither.
#pragma once

#include <cstdint>

#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kTocRecordFields[] = {
    {"event_point", 0, 1, FieldKind::uint_le},
    {"sequence", 1, 1, FieldKind::uint_le},
    {"owner", 2, 2, FieldKind::uint_le},
    {"first_trap", 4, 4, FieldKind::uint_le},
    {"last_trap", 8, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kTocRecord{"toc", 12, kTocRecordFields};
static_assert(kTocRecord.valid());

inline constexpr FieldLayout kTrapRecordFields[] = {
    {"position", 0, 4, FieldKind::uint_le},
    {"stmt_no", 4, 4, FieldKind::uint_le},
    {"event_point", 8, 2, FieldKind::uint_le},
    {"sequence", 10, 1, FieldKind::uint_le},
    {"spare", 11, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kTrapRecord{"trap", 12, kTrapRecordFields};
static_assert(kTrapRecord.valid());

// The event point of the groups that get no TOC or trap records.
constexpr uint8_t kEventPointR = 'R';
// The TOC event point of copied library statements.
constexpr uint8_t kEventPointCopied = 'Q';

}  // namespace vorn
