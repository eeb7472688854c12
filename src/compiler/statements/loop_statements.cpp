// BEG LOOP and END LOOP (control_statements.h).
//
// The loop counter is the field of "0LA" named by the loop variable's two
// characters, in operand register 1: a binary (type 5) or a scaled value
// (type 12: 8 bytes packed decimal and a scale byte). Start, limit and step
// go into registers 2, 3 and 4 in the counter's form. The 28-byte private
// area of the counter (data-list type 6) is the loop record the run-time
// keeps limit, step and the body's address in.
//
// The open loops are kept by loop letter and counter kind: an END LOOP
// closes every open BEG LOOP of its letter and kind, so a second BEG LOOP I
// before the END LOOP I exits to the same place.
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "compiler/context/compile_context.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/statements/condition_branches.h"
#include "compiler/statements/control_statements.h"
#include "compiler/context/data_references.h"
#include "compiler/instructions/fused_instructions.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"

namespace vorn {

namespace {

constexpr size_t kLoopVariable = 88;
constexpr size_t kStart = 92;  // then limit at 96, step at 100
constexpr uint8_t kTypeBinary = 5;
constexpr uint8_t kTypeScaled = 12;
constexpr uint16_t kOccNumber = 0;
constexpr uint8_t kRegCounter = 1;

// A field operand naming the "0LA" field of two characters, occurrence 1.
std::array<uint8_t, kFieldOperandSize> system_operand(const uint8_t* two_chars) {
  std::array<uint8_t, kFieldOperandSize> o;
  o.fill(' ');
  put_u16(o.data(), 0, 1);
  put_u16(o.data(), 2, kOccNumber);
  std::memcpy(o.data() + 4, "0LA", 3);
  std::memcpy(o.data() + 7, two_chars, 2);
  return o;
}

struct Counter {
  celem element;
  uint32_t loop_record = 0;
  int letter = 0;
  bool binary() const { return element.type() == kTypeBinary; }
};

// Steps shared by BEG LOOP and END LOOP: the counter into register 1 and its
// loop record. False with ctx.message set.
bool parse_counter(sc& ctx, Counter& c) {
  const uint8_t* variable = ctx.stmt.data() + kLoopVariable;
  if (variable[0] < 'A' || variable[0] > 'Z') return false;
  c.letter = variable[0] - 'A';
  const auto operand = system_operand(variable);
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, c.element, kRegCounter, kind, kOpndNoConstant)) return false;
  // The run-time forms of a counter are these two only.
  if (c.element.type() != kTypeBinary && c.element.type() != kTypeScaled) return false;
  if (!c.binary() && !sc_emit(ctx, inst::set_opnd_len{.reg = kRegCounter, .length = static_cast<uint8_t>(c.element.length())}))
    return false;
  pc& p = *ctx.process;
  c.loop_record = pc_get_ira(p, "0LA", c.element.num("area_code"), kDlfPrivate28, c.element.num("offset"));
  return c.loop_record != 0;
}

// Start, limit or step into register reg, in the counter's form.
bool cmpl_loop_opnd(sc& ctx, const uint8_t* count, uint8_t reg, const celem& counter) {
  celem e = counter;
  const uint8_t length = static_cast<uint8_t>(counter.length());
  if (get_u16(count, 2) == kOccNumber) {
    const std::string text = std::to_string(static_cast<int16_t>(get_u16(count, 0)));
    // The number is stored in the counter's own form, with its own scale (0).
    if (!sc_cmpl_cnst(ctx, text, e, true) || !bld_cnst(&ctx, e.address(), reg)) return false;
    return counter.type() == kTypeBinary || sc_emit(ctx, inst::set_opnd_len{.reg = reg, .length = length});
  }
  const auto operand = system_operand(count);
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, e, reg, kind, 2)) return false;
  if (e.type() == counter.type())
    return counter.type() == kTypeBinary || sc_emit(ctx, inst::set_opnd_len{.reg = reg, .length = length});
  if (e.type() != kTypeBinary && e.type() != kTypeScaled) return false;
  return sc_emit(ctx, inst::loop_cnv{.reg = reg,
                                     .counter_type = counter.type(),
                                     .operand_type = e.type(),
                                     .operand_length = static_cast<uint8_t>(e.length())});
}

LoopSlot& slot_of(sc& ctx, const Counter& c) { return ctx.branches.loops[c.binary() ? 1 : 0][c.letter]; }

}  // namespace

bool cmpl_beg_loop(sc& ctx) {
  ctx.message = kMsgBegLoop;
  Counter c;
  if (!parse_counter(ctx, c)) return sc_report(ctx, kMsgBegLoop);
  for (uint8_t reg = 2; reg <= 4; ++reg)
    if (!cmpl_loop_opnd(ctx, ctx.stmt.data() + kStart + 4 * (reg - 2), reg, c.element)) return sc_report(ctx, kMsgBegLoop);
  CodePosition at;
  const bool placed = c.binary() ? sc_emit(ctx, inst::beg_loop_bin{.exit = {0, 0}, .loop = c.loop_record}, &at)
                                 : sc_emit(ctx, inst::beg_loop_pd{.exit = {0, 0}, .loop = c.loop_record}, &at);
  if (!placed) return sc_report(ctx, kMsgBegLoop);
  LoopSlot& slot = slot_of(ctx, c);
  slot.exits.push_back(field_of(at, 4));
  slot.statement = ctx.stmt;
  return true;
}

bool cmpl_end_loop(sc& ctx) {
  ctx.message = kMsgEndLoop;
  Counter c;
  const CodePosition start = ctx.position();
  if (!parse_counter(ctx, c)) return sc_report(ctx, kMsgEndLoop);
  if (c.binary()) sc_drop_counter_load(ctx, start);
  LoopSlot& slot = slot_of(ctx, c);
  if (!slot.open()) return sc_report(ctx, kMsgNoOpenLoop);
  const bool placed = c.binary() ? sc_emit(ctx, inst::end_loop_bin{.loop = c.loop_record})
                                 : sc_emit(ctx, inst::end_loop_pd{.loop = c.loop_record});
  if (!placed) return sc_report(ctx, kMsgEndLoop);
  for (CodePosition exit : slot.exits) sc_put_target(ctx, exit, ctx.position());
  slot.exits.clear();
  return true;
}

}  // namespace vorn
