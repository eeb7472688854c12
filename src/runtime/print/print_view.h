// The print view: the routines by which the Input process "PRINT ON
// SCREEN" pages through its parent's print file and searches it, called by
// CALL with a leading comma (the caller's process first).
//
// Print-view record (argument 1 of each, passed by reference, 77 bytes,
// integers little-endian):
//    0  u32       page to show
//    4  u32       the reader: the serial of the process whose report's
//                 print request is read (0: none)
//    8  u16       display lines written for the page shown
//   10  char[8]   the print file's name
//   18  char[50]  search text; trailing blanks do not count
//   68  u16       line of the page where the text was found; 0 not found
//   70  u16       column (1-based) where it was found
//   72  u16       line of the page at which the search starts (0: the first)
//   74  u16       position (0-based) in that line at which it starts
//   76  char      "1": do not search
//
// Display line (a record of the display file, argument 2 of
// RT_POPULATE_PRINT and RT_SCAN_PRINT, at least 1280 bytes):
//    0  u16            line number within the page, from 1
//    2  char[255]      the line's text, blank-padded
//  257  3 bytes        zero
//  260  255 x u32      attribute word of each character (print_manager.h)
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kPrintViewFields[] = {
    {"page", 0, 4, FieldKind::uint_le},
    {"reader", 4, 4, FieldKind::uint_le},
    {"lines", 8, 2, FieldKind::uint_le},
    {"name", 10, 8, FieldKind::text},
    {"search", 18, 50, FieldKind::text},
    {"found_line", 68, 2, FieldKind::uint_le},
    {"found_column", 70, 2, FieldKind::uint_le},
    {"start_line", 72, 2, FieldKind::uint_le},
    {"start_position", 74, 2, FieldKind::uint_le},
    {"no_search", 76, 1, FieldKind::text},
};
inline constexpr RecordLayout kPrintView{"PRINT VIEW", 77, kPrintViewFields};
static_assert(kPrintView.valid());

inline constexpr FieldLayout kPrintDisplayLineFields[] = {
    {"line", 0, 2, FieldKind::uint_le},
    {"text", 2, 255, FieldKind::text},
    {"unused", 257, 3, FieldKind::bytes},
    {"attributes", 260, 4, FieldKind::uint_le, 255},
};
inline constexpr RecordLayout kPrintDisplayLine{"PRINT DISPLAY LINE", 1280, kPrintDisplayLineFields};
static_assert(kPrintDisplayLine.valid());

// RT_PRINT_SETUP (print-view record): names the print request of the
// parent's report as the reader, sets the page to its current page and the
// name, and reopens the file for reading. 1. A parent without a report (an
// Action process, or none) leaves the reader 0: the other two routines then
// read the print file of the user's own that the record's name names (a
// kept print file), from page 1, or nothing when it names none.
uint32_t RT_PRINT_SETUP(pcb* process, std::span<const CallArg> args);
// RT_POPULATE_PRINT (print-view record, display file): the display file
// holds the lines of the record's page. 1; the display stays empty when
// the page does not exist or there is no reader.
uint32_t RT_POPULATE_PRINT(pcb* process, std::span<const CallArg> args);
// RT_SCAN_PRINT (print-view record, display file): finds the search text
// from the start line and position on and shows its page. 1 found; 0 when
// no search is asked, nothing is found, or there is no reader.
uint32_t RT_SCAN_PRINT(pcb* process, std::span<const CallArg> args);

// Installs the three among the internal functions.
void register_print_view_functions();

}  // namespace vorn
