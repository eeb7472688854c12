// The protection of a PCF record: the compiled process names the record's
// protect-flag field (a one-character logic field, EM stamp_140: "1"
// protects) and its protect-value field (a number, EM stamp_148 with its
// data type and length: a value that is not zero protects). A protected
// record's key fields stay closed in change mode (item_states.h) and the
// record is not deleted (pi_del), both only under database control byte 2.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// True when the record is protected. A protect-value field of another type
// than binary (length 1, 2 or 4) or packed decimal is an internal error
// with `unexpected` as its text, and protects nothing.
bool pcf_record_protected(const ProcessControl& p, const uint8_t* record, const char* unexpected);

}  // namespace vorn
