// ii_init, ii_exec and the interpreter's run-time error and leave paths.
#include <array>
#include <cstdlib>

#include "core/control_block.h"
#include "core/event_trace.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "core/pool_memory.h"
#include "core/recovery_levels.h"
#include "core/system_services.h"
#include "interpreter/calc_values.h"
#include "interpreter/engine_functions.h"
#include "interpreter/error_display.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/internal_functions.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/opcode_table.h"
#include "interpreter/operand_access.h"
#include "interpreter/pending_items.h"
#include "platform/environment.h"

namespace vorn {

uint32_t dbg_state = 0;
DebuggerSeams debugger_seams;
ProcessSeams process_seams;

namespace {

constexpr uint16_t kTraceStartKind = 3078;
constexpr uint32_t kTraceStartNumber = 600300;
constexpr uint16_t kTraceEndKind = 2310;
constexpr uint32_t kTraceEndNumber = 602500;

uint32_t run(ep_ctx* ctx) { return ii_exec(ctx); }

// Where each opcode's handler stands in run_code's jump table: 0 for the
// missing instruction, then the even and the odd member of each
// instruction of the table, in its order.
constexpr std::array<uint16_t, kOpcodeSlots> dispatch_slots() {
  std::array<uint16_t, kOpcodeSlots> slots{};
  for (size_t k = 0; k < kInstructionLayouts.size(); ++k) {
    const uint16_t opcode = kInstructionLayouts[k].opcode;
    slots[opcode] = static_cast<uint16_t>(1 + 2 * k);
    if (opcode + 1 < kOpcodeSlots) slots[opcode + 1] = static_cast<uint16_t>(2 + 2 * k);
  }
  return slots;
}

// Runs the code from the instruction pointer until a handler sets the stop
// flag (or leaves the level), or only the instruction there when
// one_instruction is set. The handlers are the instruction table's (the
// even member through the resolver when the instruction has references)
// called directly: the small handlers defined inline
// (inline_handlers.h) are compiled in, and each handler is followed by
// its own jump to the next instruction's, which the processor predicts
// better than one jump shared by all. An instruction without references
// runs as its even member for ever, so both members share one label; one
// with references resolves once and then runs as its odd member.
//
// Before every instruction: the stop flag, then the debugger's hook when a
// debugger is on. After a handler called out of line both are tested at
// once and handled apart (checked_next), so that the way from one
// instruction to the next makes no call and the compiler can keep the
// instruction pointer a handler has just set in a register. The odd member
// of a hot handler (handlers::kTrustedNext) neither sets the stop flag nor
// calls anything that turns the debugger on, and only the debugger's own
// seams and handlers called out of line change dbg_state (no signal
// handler does): after it the next instruction's label comes from
// `labels`, the plain table while no debugger runs and, while one does, a
// table whose every entry leads to checked_next and its hook (also used
// when the hook itself asked to stop). `labels` is chosen again at
// checked_next, which every change of dbg_state passes before a hot
// handler runs.
void run_code(ep_ctx& ctx, ii_blk& blk, bool one_instruction) {
  static constexpr std::array<uint16_t, kOpcodeSlots> kSlots = dispatch_slots();
#define VORN_DISPATCH_OPERAND(...)
#define VORN_DISPATCH_TARGETS(name, op, ...) has_references(op) ? &&even_##name : &&odd_##name, &&odd_##name,
  static void* const kTargets[] = {&&missing, VORN_INSTRUCTIONS(VORN_DISPATCH_TARGETS, VORN_DISPATCH_OPERAND)};
#undef VORN_DISPATCH_TARGETS
  // The label of each opcode, in one table: one load fewer per dispatch.
  // The entry past the last opcode is the label of every opcode beyond.
  static const std::array<void*, kOpcodeSlots + 1> kByOpcode = [](void* const* targets) {
    std::array<void*, kOpcodeSlots + 1> labels{};
    for (size_t opcode = 0; opcode < kOpcodeSlots; ++opcode) labels[opcode] = targets[kSlots[opcode]];
    labels[kOpcodeSlots] = targets[0];
    return labels;
  }(kTargets);
  // While a debugger runs: every instruction after a hot handler goes
  // through the hook first.
  static const std::array<void*, kOpcodeSlots + 1> kHooked = [](void* hooked) {
    std::array<void*, kOpcodeSlots + 1> labels{};
    labels.fill(hooked);
    return labels;
  }(&&checked_next);

#define VORN_DISPATCH_BY(table)                                                \
  do {                                                                         \
    const uint16_t opcode = get_u16(ip, 0);                                    \
    goto* (opcode < kOpcodeSlots ? (table)[opcode] : (table)[kOpcodeSlots]);   \
  } while (0)
#define VORN_NEXT_INSTRUCTION                                                  \
  do {                                                                         \
    if ((blk.stop & kStopAfterThis) | dbg_state) [[unlikely]]                  \
      goto checked_next;                                                       \
    VORN_DISPATCH_BY(kByOpcode);                                               \
  } while (0)
#define VORN_NEXT_AFTER(handler)                                               \
  do {                                                                         \
    if constexpr (handlers::kTrustedNext<handler>)                             \
      VORN_DISPATCH_BY(labels);                                                \
    else                                                                       \
      VORN_NEXT_INSTRUCTION;                                                   \
  } while (0)

  // The instruction pointer, in blk.ip whenever something else may read it:
  // around the checks and the calls here, inside the handlers (run_at).
  uint8_t* ip = blk.ip;
  const void* const* labels = kByOpcode.data();
checked_next:
  blk.ip = ip;
  if (blk.stop & kStopAfterThis) return;
  if (dbg_state && debugger_seams.before_instruction) debugger_seams.before_instruction(ctx, blk);
  ip = blk.ip;
  if (one_instruction) blk.stop |= kStopAfterThis;
  // A hook may have asked to stop after this instruction: then the way on
  // from it goes through checked_next too, even with the debugger off.
  labels = (dbg_state || (blk.stop & kStopAfterThis)) ? kHooked.data() : kByOpcode.data();
  VORN_DISPATCH_BY(kByOpcode);
missing:
  ip = handlers::run_at<&ii_missing_op>(ctx, blk, ip);
  VORN_NEXT_INSTRUCTION;
#define VORN_DISPATCH_HANDLER(name, op, ...)                                         \
  even_##name:                                                                       \
  if constexpr (has_references(op)) ip = handlers::run_at<&resolve_and_run<&handlers::name>>(ctx, blk, ip); \
  VORN_NEXT_INSTRUCTION;                                                             \
  odd_##name:                                                                        \
  ip = handlers::run_at<&handlers::name>(ctx, blk, ip);                              \
  VORN_NEXT_AFTER(&handlers::name);
  VORN_INSTRUCTIONS(VORN_DISPATCH_HANDLER, VORN_DISPATCH_OPERAND)
#undef VORN_DISPATCH_HANDLER
#undef VORN_DISPATCH_OPERAND
#undef VORN_NEXT_AFTER
#undef VORN_NEXT_INSTRUCTION
#undef VORN_DISPATCH_BY
}

// GOSUB frames left when the code ends go back to the pool with the run,
// whichever way it ends.
struct GosubFrames {
  ii_blk& blk;
  ~GosubFrames() {
    while (auto* frame = static_cast<GosubFrame*>(blk.gosub.last)) {
      ut_remove_from_lst(frame, &frame->link, &blk.gosub);
      mm_free(frame);
    }
  }
};

// The process's code position resolved into an address; null (reported)
// when the process has no code there.
uint8_t* start_of_code(const ep_ctx& ctx) {
  const CodePosition at{code_ref_record(ctx.code_ref), code_ref_offset(ctx.code_ref)};
  uint8_t* code = code_address(ctx, at);
  if (!code) sys_err("II", __LINE__, "ii_exec() - event point %u has no code at %u:%u", ctx.event_point, at.block, at.offset);
  return code;
}

}  // namespace

Pool* ii_pool() { return mm_get_pool(" IIPOOL    ", ctl.sys_level); }

void ii_init() {
  ii_pool();
  ii_create_function_file();
  ii_install_engine_functions();
  ii_create_error_file();
  iimath_init();
  // Without VORN_DB_TRAPS, TRAP statements and break requests do nothing.
  ctl.traps_off = env_value(EnvVar::db_traps) ? 0 : 1;
  ii_install();
}

void ii_install() { event_point_hooks.ii_exec = run; }

uint32_t ii_exec(ep_ctx* ctx) {
  pcb* process = ctx->process;
  EM* em = process ? process->em : nullptr;
  if (debugger_seams.code_starts) debugger_seams.code_starts(*ctx);
  uint32_t traced = 0;
  if (ctx->event_point <= kLastTracedEventPoint)
    traced = rt_trace_if(kTraceStartKind, 0, kTraceStartNumber, process, ctx);

  uint8_t* code = start_of_code(*ctx);
  if (!code) return 0;
  ctx->code = code;
  ii_blk blk;
  blk.ip = code;
  take_run_slots(*ctx, blk);
  GosubFrames frames{blk};
  ctx->result = kConditionStart;
  if (ctx->event_point == kEndOfFrame) ii_flush_items(*ctx);
  if (em) em->event_point = ctx->event_point;
  if (dbg_state && debugger_seams.prepare) debugger_seams.prepare(process);
  ss_peek_msg();

  run_code(*ctx, blk, false);

  // The end record closes the scope the start record opened.
  if (traced) rt_trace_if(kTraceEndKind, traced, kTraceEndNumber, process, ctx);
  return 1;
}

void ii_run_one(ep_ctx& ctx, ii_blk& blk) {
  take_run_slots(ctx, blk);
  run_code(ctx, blk, true);
  blk.stop &= static_cast<uint8_t>(~kStopAfterThis);
}

void ii_missing_op(ep_ctx& ctx, ii_blk& blk) {
  sys_err("II", __LINE__, "Missing II function ");
  if (!screen_shown()) ii_leave(ctx, blk, kJumpCancel);
}

bool ii_raise(ii_blk& blk, ep_ctx& ctx, uint32_t message) {
  if (message == kRunError && blk.overflow_resume) {
    blk.ip = blk.overflow_resume;
    return false;
  }
  uint16_t answer = kErrorStopNotShown;
  if (debugger_seams.error_stop) answer = debugger_seams.error_stop(ctx, blk, message);
  if (answer == kErrorStopNotShown) {
    // No debugger showed the message: the system-error reporter shows it,
    // and its CANCEL counts as the debugger's.
    answer = 0;
    try {
      err_report(message, "run-time error", "II", __LINE__);
    } catch (const LevelJump&) {
      answer = kOptCancel;
    }
  }
  ii_clear_items(ctx, blk);
  if (answer == kOptCancel) {
    if (ctx.process) ctx.process->option_code = kOptCancel;
    level_jump(kLeaveCancelled);
  }
  level_jump(kRunError);
}

void ii_clear_items(ep_ctx& ctx, ii_blk& blk) {
  if (debugger_seams.forget_statements && ctx.process) debugger_seams.forget_statements(ctx.process);
  while (auto* entry = static_cast<PendingEntry*>(blk.pending.first)) {
    if (entry->word) *entry->word = 0;
    ut_remove_from_lst(entry, &entry->link, &blk.pending);
    mm_free(entry);
  }
}

void ii_leave(ep_ctx& ctx, ii_blk& blk, uint32_t code) {
  ii_clear_items(ctx, blk);
  level_jump(code);
}

void ii_end_code(ep_ctx& ctx, ii_blk& blk) {
  ctx.result = blk.cond;
  ii_clear_items(ctx, blk);
  blk.stop |= kStopAfterThis;
}

void ii_add_pending(ii_blk& blk, uint32_t* word) {
  auto* entry = static_cast<PendingEntry*>(mm_alloc(ii_pool(), sizeof(PendingEntry)));
  *entry = PendingEntry{};
  entry->word = word;
  ut_add_to_lst(entry, &entry->link, &blk.pending);
}

}  // namespace vorn
