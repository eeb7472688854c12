// The date statements: SET DATE (verb 70), DATE ADD (23), DATE BTW (24),
// SET DAY (71) and SET MNTH (72), compiled into the date instructions of
// interpreter/date_instructions.cpp through the builders of
// instructions/date_builders.h.
//
// Operand areas of the statement record (offsets in the record):
//   88   operand 1: the date (SET DATE, DATE ADD, the first of DATE BTW) or
//        the alpha destination (SET DAY, SET MNTH)
//   118  operand 2: the amount of DATE ADD (a field or a constant), the
//        second date of DATE BTW, the date SET DAY and SET MNTH name
//   148  one character: the unit of DATE ADD and DATE BTW, an element
//        number "1" hundredths ... "8" centuries; "S" for the 3-character
//        name of SET DAY and SET MNTH
//
// DATE BTW writes its result to the field "DATE BTW RESULT" of "0LA" (8
// bytes packed, in the process's system area), which the compile loads
// into operand register 3 ahead of the instruction.
#pragma once

#include <cstdint>

#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

constexpr uint32_t kMsgSetDateRefused = 101700;
constexpr uint32_t kMsgDateAddRefused = 101200;
constexpr uint32_t kMsgDateBtwRefused = 101210;
constexpr uint32_t kMsgSetDayRefused = 101710;
constexpr uint32_t kMsgSetMonthRefused = 101720;
constexpr uint32_t kMsgNotADate = 102380;
constexpr uint32_t kMsgMonthSourceNotADate = 102390;
constexpr uint32_t kMsgDateRange = 102410;
constexpr uint32_t kMsgAmountNotNumeric = 102930;

bool cmpl_set_date(sc& ctx);
bool cmpl_date_add(sc& ctx);
bool cmpl_date_btw(sc& ctx);
bool cmpl_set_day(sc& ctx);
bool cmpl_set_mnth(sc& ctx);

}  // namespace vorn
