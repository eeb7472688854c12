// RUN, CALL and PRINT: statements whose operand is a text the run time
// hands on (a command, a routine name, a region's text); and the eleven
// process verbs (ACTION, INPUT, MENU, OUTPUT, QUERY, SUBR, UPDATE, JOB,
// INQUIRY, STATUS, DISP), which invoke another process.
//
//   RUN    command operand at 88; option character ("1", "0" or blank) at
//          118; failure disposition (0-3) at 119
//   CALL   routine-name operand at 88; keep-library byte at 118; option
//          character at 119; option (0-3) at 120
//   PRINT  text operand at 88; column, rows and columns as count operands
//          at 118, 122 and 126
//
// A constant command or name is described by a compiler work element of
// class 22 (an alphanumeric of 22 characters).
#include <cstring>
#include <span>

#include "compiler/context/compile_context.h"
#include "compiler/statements/control_statements.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "core/record_initialisers.h"
#include "core/statement_verbs.h"

namespace vorn {

namespace {

constexpr size_t kOperands = 88;
constexpr uint16_t kWorkClass = 22;
constexpr uint32_t kOpndByValue = 2;
constexpr uint8_t kStartOfFrame = 21;

// The text operand at 88 into operand register 1.
bool parse_text_operand(sc& ctx, celem& e, uint32_t flags) {
  mc_init_delem(e.data(), kWorkClass);
  const std::span<const uint8_t> operand(ctx.stmt.data() + kOperands, ctx.stmt.size() - kOperands);
  uint8_t kind = 0;
  return sc_parse_opnd(ctx, operand, e, 1, kind, flags);
}

// A failed operand: an unknown application is reported as itself, since
// its abort instruction is in the code already.
bool operand_failed(sc& ctx, uint32_t message) {
  return sc_report(ctx, ctx.message == kMsgNoApplication ? kMsgNoApplication : message);
}

}  // namespace

bool sc_check_options(sc& ctx, uint8_t option_char, uint8_t option) {
  if (option_char != '1' && option_char != '0' && option_char != ' ') return sc_report(ctx, kMsgBadOptionChar);
  if (option > 3) return sc_report(ctx, kMsgBadOption);
  return true;
}

bool cmpl_run(sc& ctx) {
  ctx.message = kMsgRun;
  const uint8_t option_char = ctx.stmt[118], disposition = ctx.stmt[119];
  if (!sc_check_options(ctx, option_char, disposition)) return false;
  celem e;
  if (!parse_text_operand(ctx, e, kOpndKeepElement | kOpndByValue)) return operand_failed(ctx, kMsgRun);
  const inst::run i{.width = ctx.cond_width,
                    .zero = 0,
                    .option_one = static_cast<uint8_t>(option_char == '1' ? 1 : 0),
                    .disposition = disposition,
                    .command_length = e.length()};
  return sc_emit(ctx, i) || sc_report(ctx, kMsgRun);
}

bool cmpl_call(sc& ctx) {
  ctx.message = kMsgCall;
  const uint8_t keep = ctx.stmt[118], option_char = ctx.stmt[119], option = ctx.stmt[120];
  if (!sc_check_options(ctx, option_char, option)) return false;
  celem e;
  if (!parse_text_operand(ctx, e, kOpndKeepElement | kOpndByValue)) return operand_failed(ctx, kMsgCall);
  const inst::call i{.width = ctx.cond_width,
                     .keep_library = keep,
                     .option_char = option_char,
                     .option = option,
                     .name_length = e.length()};
  return sc_emit(ctx, i) || sc_report(ctx, kMsgCall);
}

// Only the Start of Frame prints; anywhere else the statement leaves a mark
// that does nothing.
bool cmpl_print(sc& ctx) {
  ctx.message = kMsgPrint;
  if (ctx.stmt[kStmt.field("event_point").offset] != kStartOfFrame)
    return sc_emit(ctx, inst::nop{}) || sc_report(ctx, kMsgPrint);
  celem e;
  if (!parse_text_operand(ctx, e, kOpndByValue)) {
    // The code so far raises the unknown application at run time.
    if (ctx.message == kMsgNoApplication) return true;
    return sc_report(ctx, kMsgPrint);
  }
  for (uint8_t reg = 2; reg <= 4; ++reg)
    if (!sc_cmpl_occ(ctx, ctx.stmt.data() + 118 + 4 * (reg - 2), reg, 0, 0)) return sc_report(ctx, kMsgPrint);
  return sc_emit(ctx, inst::print{.text_length = e.length()}) || sc_report(ctx, kMsgPrint);
}

}  // namespace vorn

namespace vorn {

namespace {

// Process types by invocation verb.
uint8_t process_type_of(uint16_t verb) {
  switch (verb) {
    case kVerbMenu: return 1;
    case kVerbInput: return 2;
    case kVerbOutput: return 3;
    case kVerbAction: return 4;
    case kVerbQuery: return 5;
    case kVerbSubr: return 6;
    case kVerbUpdate: return 7;
    case kVerbJob: return 8;
    case kVerbInquiry: return 9;
    case kVerbStatus: return 10;
    case kVerbDisp: return 11;
    default: return 0;
  }
}

}  // namespace

// Operands: application (3) at 88, process name (30) at 91, invocation type
// at 121, chain character at 122, failure disposition at 123. A query
// process (and type 12) invokes no other process.
bool cmpl_proc(sc& ctx) {
  ctx.message = kMsgProcessVerb;
  pc& p = *ctx.process;
  const uint8_t own_type = p.em[kEmControl.field("proc_type").offset];
  if (own_type == 5 || own_type == 12) return sc_report(ctx, kMsgProcessVerb);
  const uint8_t invoc_type = ctx.stmt[121], chain = ctx.stmt[122], disposition = ctx.stmt[123];
  if (invoc_type > 2) return sc_report(ctx, kMsgBadInvocationType);
  if (!sc_check_options(ctx, chain, disposition)) return false;
  const size_t count_at = kEmControl.field("child_count").offset;
  const auto sequence = static_cast<uint16_t>(get_u16(p.em.data(), count_at) + 1);
  put_u16(p.em.data(), count_at, sequence);
  inst::invoke i{.width = ctx.cond_width,
                 .proc_type = process_type_of(get_u16(ctx.stmt.data(), kStmt.field("verb").offset)),
                 .invoc_type = invoc_type,
                 .chain = chain,
                 .disposition = disposition,
                 .sequence = sequence};
  std::memcpy(i.application.data(), ctx.stmt.data() + kOperands, 3);
  std::memcpy(i.name.data(), ctx.stmt.data() + kOperands + 3, 30);
  return sc_emit(ctx, i) || sc_report(ctx, kMsgProcessVerb);
}

}  // namespace vorn
