// The query data of a Query process: the selection conditions and the sort
// keys that the process runtime runs its query with.
//
// Each SELECT record of the process is a condition {field, operator, value}
// where the value is a field or a constant; it is checked (the field and a
// value field must exist, a constant must convert into the field's stored
// form unless it is blank or the quoted blank '" "', the operator must be
// 1 to 7 or 255, the two flags "1", "0" or blank) and written as a query
// selection ("QL", kCqsel). Each SORT record whose frame exists is checked
// the same way and written as a query sort key ("QO", kCqsort). The query
// also refers to the system's query files QPARM, QSLCT, QSORT and QTAG of
// "0LA", which every query opens for all access.
#pragma once

#include <cstdint>
#include <span>

#include "compiler/context/compile_context.h"

namespace vorn {

// A flag of a selection or sort that is not "1", "0" or blank.
constexpr uint32_t kMsgBadQueryFlag = 102310;
// A selection operator other than 1 to 7 or 255.
constexpr uint32_t kMsgBadQueryOperator = 102490;

// The query step of the build (Query processes). True when every selection
// and sort record passed its checks.
bool pc_qry(pc& p);

// Checks one flag byte; a bad one adds kMsgBadQueryFlag of kind `kind`
// against the design record.
bool pc_chk_flag(pc& p, uint8_t value, uint16_t kind, std::span<const uint8_t> record);

// Checks a selection operator; a bad one adds kMsgBadQueryOperator.
bool pc_chk_opt(pc& p, uint8_t value, uint16_t kind, std::span<const uint8_t> record);

}  // namespace vorn
