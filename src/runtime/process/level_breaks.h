// The level-break table of an Output, Update or Action process invoked
// with a saved sort (pi_bld_breaks): one 68-byte entry per sort field that
// breaks, in the sort's key order, read from the QSORT query file.
//
// Entry (ProcessControl::breaks):
//   0   3   application of the break field's element
//   3   22  element name of the break field
//   25  1   (not set: 0)
//   26  u16 occurrence of the sort field; 1 when the sort record gives 0
//   28  30  title: the element's label from ELEMENT; blank for the first
//           entry of the table
//   58  u8  1: new page at the start of a group (sort record byte 70 "1")
//   59  u8  1: subheading wanted (byte 71)
//   60  u8  1: subtotal wanted (byte 73)
//   61  u8  1 when byte 72 is "1"
//   62  u8  1: new page before the subtotal (byte 74)
//   63  5   (not set: 0)
// When the sort's first record is already a sort field (its sequence is not
// 0), a blank entry for the whole report comes first: blanks in
// application, name and title, occurrence 0, option bytes 0.
//
// The QSORT file (92-byte records, key {sort application, sort name,
// 3 bytes, u32 sequence}) is the query work file of the level that owns the
// process's query areas. When it does not exist the process has no breaks
// and no error.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

namespace level_break {
constexpr size_t kAppl = 0, kName = 3, kOccurrence = 26, kTitle = 28, kNewPage = 58, kSubheading = 59,
                 kSubtotal = 60, kByte61 = 61, kNewPageBeforeSubtotal = 62;
}  // namespace level_break

// QSORT record fields this table reads.
namespace qsort_record {
constexpr size_t kSize = 92;
constexpr size_t kSortAppl = 0, kSortName = 3, kSequence = 36, kFieldAppl = 40, kFieldName = 43,
                 kOccurrence = 66, kOptions = 70, kBreakFlag = 87;
}  // namespace qsort_record

void pi_bld_breaks(ProcessControl* p);

}  // namespace vorn
