// The FORM and PRINTER system files ("0SA"): where a report's page size
// and its printer's settings come from. Their keys are the engine's (key 0
// the 10-character id, key 1 the 80-character description,
// core/system_files.h); the rest of each record is laid out here, for the
// report start that reads them and the seed tool that writes them.
//
// FORM (252 bytes):
//   0    10   form id (key 0)
//   10   80   description, handed to the print request as the form id
//   90   10   form name
//   100  100  form control text
//   200  u16  page length (lines; 0: the default 60)
//   202  u16  page width (columns; 0: the default 80)
//   204  1    "1": a new page at the report's start
//   205  1    "1": a new page at the report's end
//   206  46   reserved (blanks)
//
// PRINTER (328 bytes):
//   0    10   printer id (key 0)
//   10   80   description, handed to the print request as the printer id
//   90   10   printer name
//   100  30   queue
//   130  100  printer control text
//   230  u8   option byte
//   231  97   reserved (blanks)
#pragma once

#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kFormFields[] = {
    {"form_id", 0, 10, FieldKind::text},         {"description", 10, 80, FieldKind::text},
    {"form_name", 90, 10, FieldKind::text},      {"control", 100, 100, FieldKind::text},
    {"page_length", 200, 2, FieldKind::uint_le}, {"page_width", 202, 2, FieldKind::uint_le},
    {"new_page_at_start", 204, 1, FieldKind::text}, {"new_page_at_end", 205, 1, FieldKind::text},
    {"reserved", 206, 46, FieldKind::text},
};
inline constexpr RecordLayout kForm{"FORM", 252, kFormFields};
static_assert(kForm.valid());

inline constexpr FieldLayout kPrinterFields[] = {
    {"printer_id", 0, 10, FieldKind::text},  {"description", 10, 80, FieldKind::text},
    {"printer_name", 90, 10, FieldKind::text}, {"queue", 100, 30, FieldKind::text},
    {"control", 130, 100, FieldKind::text},  {"option", 230, 1, FieldKind::uint_le},
    {"reserved", 231, 97, FieldKind::text},
};
inline constexpr RecordLayout kPrinter{"PRINTER", 328, kPrinterFields};
static_assert(kPrinter.valid());

}  // namespace vorn
