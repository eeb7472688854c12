// Operand references at run time, and the resolver of even opcodes.
//
// Stored references stay as the compiler wrote them (compiled/operand_refs.h).
// The even member of an instruction pair checks its references once against
// the loaded process's tables and rewrites only its opcode to the odd
// member; the odd member translates each reference on every run:
//   code {block, offset}  -> tables.code_blocks[block - 1] + offset
//   data below 65000      -> tables.constants[address] (0: none)
//   data from 65000       -> byte (address - 65000) of ctl
//   ira                   -> the current content of tables.slots[ira]
#pragma once

#include <cstdint>
#include <string_view>

#include "compiled/code_blocks.h"
#include "compiled/instruction_set.h"
#include "core/control_block.h"
#include "core/event_points.h"
#include "core/process_blocks.h"
#include "interpreter/register_block.h"

namespace vorn {

// Inline: every operand load goes through them.
inline const LoadedTables* tables_of(const ep_ctx& ctx) {
  return ctx.process && ctx.process->em ? &ctx.process->em->tables : nullptr;
}

// Translations of checked references (null for a data address 0, for a
// code position of no block, and for anything the tables do not hold).
inline uint8_t* code_address(const ep_ctx& ctx, CodePosition at) {
  const LoadedTables* t = tables_of(ctx);
  if (!t || at.none() || at.block == 0 || at.block > t->code_block_count || at.offset >= kCodeBlockSize)
    return nullptr;
  uint8_t* block = t->code_blocks[at.block - 1];
  return block ? block + at.offset : nullptr;
}

inline uint8_t* data_address(const ep_ctx& ctx, uint32_t address) {
  if (address >= kCtlReferenceBase) {
    const uint32_t offset = address - kCtlReferenceBase;
    return offset < kCtlPrefixSize ? reinterpret_cast<uint8_t*>(&ctl) + offset : nullptr;
  }
  const LoadedTables* t = tables_of(ctx);
  if (address == 0 || !t || address > t->constant_count) return nullptr;
  return t->constants[address];
}

// Through tables known to be there: reference 0 wraps to the largest
// number, which no table reaches.
inline uint8_t* slot_in(const LoadedTables& t, uint32_t ira) { return ira - 1u < t.slot_count ? t.slots[ira] : nullptr; }
inline uint8_t* slot_content(const ep_ctx& ctx, uint32_t ira) {
  const LoadedTables* t = tables_of(ctx);
  return t ? slot_in(*t, ira) : nullptr;
}

// The run's copy of the slot table (ii_blk::slots), and a slot through it:
// the same answer as slot_content for the run's process.
inline void take_run_slots(const ep_ctx& ctx, ii_blk& blk) {
  const LoadedTables* t = tables_of(ctx);
  blk.slots = t ? t->slots : nullptr;
  blk.slot_count = t && t->slots ? t->slot_count : 0;
}
inline uint8_t* run_slot(const ii_blk& blk, uint32_t ira) {
  return ira - 1u < blk.slot_count ? blk.slots[ira] : nullptr;
}

// Checks every reference of the instruction at the instruction pointer; on
// a fault reports it (module "II") and answers false.
bool references_sound(const ep_ctx& ctx, const uint8_t* instruction);

// Checks the instruction's references, turns it into its odd member and
// runs that; a damaged reference is an internal error that leaves the level
// as a run-time error does.
void resolve_then_run(ep_ctx& ctx, ii_blk& blk, Handler odd);

template <Handler Odd>
void resolve_and_run(ep_ctx& ctx, ii_blk& blk) {
  resolve_then_run(ctx, blk, Odd);
}

// Decodes the instruction at the instruction pointer.
template <typename Inst>
Inst operands_of(const ii_blk& blk) {
  Inst v;
  decode(blk.ip, v);
  return v;
}

// Continues at a checked code position; a position that names no code (a
// continuation or branch of damaged code) is an internal error that leaves
// the level as a run-time error does.
[[noreturn]] void ii_fail_jump(ep_ctx& ctx, ii_blk& blk);
inline void jump_to(ep_ctx& ctx, ii_blk& blk, CodePosition target) {
  uint8_t* address = code_address(ctx, target);
  if (!address) [[unlikely]]
    ii_fail_jump(ctx, blk);
  blk.ip = address;
}

// An internal error the handler cannot go on from: reported (module "II"),
// then the level is left as after a run-time error.
[[noreturn]] void ii_fail(ep_ctx& ctx, ii_blk& blk, int line, const char* text);

// The version of the process's application, under which its TOKEN file is
// kept; system applications use "00" whatever is given.
std::string_view process_version(const ep_ctx& ctx);

// Operand register n (1-4) as an index, or -1 (reported with the handler's
// name) for any other number.
int register_index(uint8_t reg, const char* handler, int line);

}  // namespace vorn
