// The user-id and date stamps of a PCF record written by pi_write and
// pi_rewrite. The compiled process names the stamp fields of its primary
// file (compiled_records.h): the created-by and changed-by user ids (3
// characters, at EM 136 and 140) and the created and changed dates (the
// date-stamp descriptors at EM 144 and 220: offset, data type, length and
// the field's compiled date mask). An add stamps all four, a rewrite only
// the changed-by and changed-date fields; an offset of -1 names no field.
//
// The clock and the user id are the runtime's services in use, so that a
// test can fix them.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

enum class StampKind { kAdd, kChange };

// The internal date (8 elements, century first) of a day number and the
// hundredths of that day, as the clock gives them; false when they are no
// date.
bool internal_date(uint32_t day, uint32_t hundredths, int8_t* date);

// Stamps the record (the PCF record area). A date that cannot be stored in
// its field is an internal error with `routine`'s "bad stamp date"; the
// field keeps its value.
void stamp_record(const ProcessControl& p, uint8_t* record, StampKind kind, const char* routine);

}  // namespace vorn
