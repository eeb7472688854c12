// The compile functions of the control statements and their instruction
// builders: GOTO, GOSUB, LABEL and RETURN, END, END PROC, EXIT and LOGOUT,
// OVERFLOW, TIMEOUT and TRAP, the loops (loop_statements.cpp), RUN, CALL
// and PRINT (invocation_statements.cpp), and the marks other statements
// emit.
//
// Statement operands (offsets in the statement record):
//   GOTO, LABEL, OVERFLOW  label name (30) at 88
//   GOSUB                  application (3) at 88, label name (30) at 91
//   LOGOUT                 "1" at 88 ends the program
//   TIMEOUT                label name (30) at 88, the value (field operand) at 118
//   PRINT                  text operand at 88, three count operands at 118, 122, 126
//   BEG LOOP               loop variable (2) at 88, start, limit, step (count
//                          operands) at 92, 96, 100
//   END LOOP               loop variable (2) at 88
//
// Each compile function stores its verb's message number first and reports
// it when its builder fails. END, LABEL, RETURN and COPY report nothing when
// the message word held kMsgGenerated on entry: the label pass generated
// the statement and reports for it.
#pragma once

#include <cstdint>

#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

constexpr uint32_t kMsgProcessVerb = 100890;      // an invocation this process may not make
constexpr uint32_t kMsgBadInvocationType = 100895;
constexpr uint32_t kMsgBegLoop = 101010;
constexpr uint32_t kMsgCall = 101070;
constexpr uint32_t kMsgCopy = 101180;
constexpr uint32_t kMsgEnd = 101260;
constexpr uint32_t kMsgEndLoop = 101280;
constexpr uint32_t kMsgEndProc = 101290;
constexpr uint32_t kMsgExit = 101320;
constexpr uint32_t kMsgGosub = 101350;
constexpr uint32_t kMsgGoto = 101360;
constexpr uint32_t kMsgLabel = 101410;
constexpr uint32_t kMsgLogout = 101420;
constexpr uint32_t kMsgOverflow = 101540;
constexpr uint32_t kMsgPass = 101550;
constexpr uint32_t kMsgPrint = 101570;
constexpr uint32_t kMsgReturn = 101630;
constexpr uint32_t kMsgRun = 101650;
constexpr uint32_t kMsgTimeout = 101770;
constexpr uint32_t kMsgTrap = 101800;
constexpr uint32_t kMsgNoOpenLoop = 102910;  // END LOOP without a BEG LOOP of its letter
constexpr uint32_t kMsgBadOptionChar = 102620;  // an option character other than "1", "0" or blank
constexpr uint32_t kMsgBadOption = 102630;      // a disposition or option above 3

// Stores message as the statement's and reports it; false.
bool sc_report(sc& ctx, uint32_t message);

// The END instruction: 22 for the END statement, 10 for the END appended
// to an event point.
enum class EndKind : uint8_t { statement, event_point };
bool bld_end(sc& ctx, EndKind kind);

bool cmpl_end(sc& ctx);
bool cmpl_end_proc(sc& ctx);
bool cmpl_exit(sc& ctx);
bool cmpl_logout(sc& ctx);
bool cmpl_goto(sc& ctx);
bool cmpl_gosub(sc& ctx);
bool cmpl_label(sc& ctx);
bool cmpl_return(sc& ctx);
bool cmpl_overflow(sc& ctx);
bool cmpl_timeout(sc& ctx);
bool cmpl_trap(sc& ctx);
bool cmpl_print(sc& ctx);
bool cmpl_run(sc& ctx);
bool cmpl_call(sc& ctx);
bool cmpl_proc(sc& ctx);
bool cmpl_copy(sc& ctx);
bool cmpl_pass(sc& ctx);
// The option checks of the process verbs, RUN and CALL (reported).
bool sc_check_options(sc& ctx, uint8_t option_char, uint8_t option);
bool cmpl_beg_loop(sc& ctx);
bool cmpl_end_loop(sc& ctx);

// The query-expression compile's selective jump (38): taken when the
// level-1 result equals the selector 1; *target_at receives the position
// of its target field, which the caller fills.
bool bld_jmp_sel(sc& ctx, CodePosition* target_at);

}  // namespace vorn
