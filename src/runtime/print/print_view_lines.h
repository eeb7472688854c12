// The preview's lines file filled as it is read: RT_PRINT_LINES binds the
// "PRINT ON SCREEN" process's lines file (PRTLINES: a running line number,
// binary key, then the line's first 80 characters) to the print file its
// print-view record names. The file starts empty; a read, start or read
// next that reaches past the lines it holds first appends the print file's
// next pages, numbered on from the last line, until the line asked for is
// there, a page has no lines, or the file ends. A preview thus costs what
// the user looks at, not the whole print file.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kPrintViewLineFields[] = {
    {"number", 0, 4, FieldKind::uint_le},
    {"text", 4, 80, FieldKind::text},
};
inline constexpr RecordLayout kPrintViewLine{"PRINT VIEW LINE", 84, kPrintViewLineFields};
static_assert(kPrintViewLine.valid());

// RT_PRINT_LINES (print-view record, lines file): empties the lines file
// and binds it to the record's print file from page 1. 1; 0 when an
// argument is missing.
uint32_t RT_PRINT_LINES(pcb* process, std::span<const CallArg> args);

}  // namespace vorn
