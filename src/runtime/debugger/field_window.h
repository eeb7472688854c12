// The field window of the debugger screen: the fields a statement uses,
// with their values, and the entry of a field to look at (Inquire) or of
// new values.
//
// Which operands of a statement are fields, by verb:
//   3 4 16 18 20 23 24 38 52 66 69 71 72 74 78   operands 1 and 2
//   5 9 10 11 27 28 41 46 48 49 50 56 57 70 81    operand 1
//   77                                            the operand at byte 118
//   31 (END LOOP)                                 its loop counter, a field of "0LA"
// An operand with a blank application or name (a constant) is not shown.
//
// A value is shown in its display form, at most 80 columns: characters
// outside 0x20-0x7E of an alpha value show as "`", a value that cannot be
// found or converted as "?" characters.
#pragma once

#include <cstdint>
#include <string>

#include "editors/statement_record.h"
#include "runtime/debugger/debugger_screen_state.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The heading of the field window.
inline constexpr char kDbgFieldHeading[] = "Appl Field Name             Occ Field Value";

// Puts the fields of a statement record on the field lines (none for a
// verb without field operands); when editable, their value cells take
// entry in the next show.
void dbg_fields_of_statement(const ProcessControl& p, DbgScreen& s, const dstmt& stmt, bool editable);

// Puts one field on the first line (the second is emptied).
void dbg_field_on_first_line(const ProcessControl& p, DbgScreen& s, std::string_view application,
                             std::string_view name, uint32_t occurrence, bool editable);

// Empties both field lines.
void dbg_clear_fields(DbgScreen& s);

// Shows a field line's value again from the field (stored to display).
void cnv_fld_val(const ProcessControl& p, DbgFieldLine& line);
// Stores a field line's display text into the field (display to stored);
// false with nothing changed when the text does not convert.
bool cnv_fld_store(const ProcessControl& p, DbgFieldLine& line, uint32_t* status);

// Writes the field window: the heading, the two lines, their cells; with
// inquiry, the application, name and occurrence cells of the first line
// take entry.
bool dbg_write_fields(DbgScreen& s, bool inquiry);

}  // namespace vorn
