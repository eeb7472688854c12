// The list of a scan and its end. Once RT_SCAN_SETUP (scan_setup.h) has
// prepared a scan, the SCAN processes of "0LA" call RT_POPULATE_SCAN for
// each page of the list, and RT_SCAN_CLEANUP when the user has picked a
// line (or marked lines, in a query's scan) or left the list: it reads the
// chosen record again, hands its value to the target process and removes
// every work file of the scan.
//
// Both are internal functions called with a leading comma: the calling
// process, then the scan record and the display file (the list lines).
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/record_layout.h"
#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

// A line of the list: the first 86 bytes of a display-file record; what
// follows belongs to the SCAN processes.
inline constexpr FieldLayout kScanListLineFields[] = {
    {"line_no", 0, 2, FieldKind::uint_le},  // 1, 2, ... over the whole scan
    {"mark", 4, 1, FieldKind::text},        // "0" as written; marked lines carry another character
    {"text", 5, 80, FieldKind::text},       // each column's value at its column
};
inline constexpr RecordLayout kScanListLine{"scan list line", 86, kScanListLineFields};
static_assert(kScanListLine.valid());

// A query tag ("QTAG") for a marked line; the record's identity follows
// from offset 40 (its primary-key value, or its position for a file of
// organisation 1 or 2).
inline constexpr FieldLayout kScanQueryTagFields[] = {
    {"query_appl", 0, 3, FieldKind::text},
    {"query_name", 3, 30, FieldKind::text},
    {"blanks", 33, 3, FieldKind::text},
    {"sequence", 36, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kScanQueryTag{"query tag", 40, kScanQueryTagFields};
static_assert(kScanQueryTag.valid());

constexpr uint8_t kTokenLinesPerCall = 20;

// RT_POPULATE_SCAN (process, scan record, display file) -> 1: writes the
// next page of lines (scan-record byte 324 of them) into the display file;
// at the end of the file byte 201 becomes 1.
uint32_t RT_POPULATE_SCAN(pcb* process, std::span<const CallArg> args);

// RT_SCAN_CLEANUP (process, scan record, display file) -> 1: hands the
// chosen line's value to the target and removes the scan's work files.
uint32_t RT_SCAN_CLEANUP(pcb* process, std::span<const CallArg> args);

// The list step of a token scan: up to 20 tokens per call.
void rt_scan_fill_dspl(ProcessControl& caller, uint8_t* scan, arb* display);

// The end of a query's scan: a query tag for each marked line.
void rt_scan_qtag(ProcessControl& target, uint8_t* scan, arb* display);

// Installs RT_POPULATE_SCAN and RT_SCAN_CLEANUP among the internal
// functions.
void register_scan_list_functions();

}  // namespace vorn
