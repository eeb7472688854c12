// The register block of one event-point run (ii_blk) and the condition word.
//
// Every instruction handler takes the event-point context and the register
// block. The block lives on the executor's stack for one ii_exec call; its
// fields start as the table in ii_exec sets them.
//
// Condition word: five 2-bit levels, one per condition column of a
// statement. Level 1 lies in bits 8-9, level 2 in 6-7, ..., level 5 in 0-1;
// a level holds 1 (true), 2 (false) or 3 (undefined), so 1023 is "all
// undefined". A test at width w = 2 x (6 - level) stores its result in bits
// w-2 and w-1 and makes every deeper level undefined (ii_set_cond). A
// statement's condition pattern is a mask of the same layout (T 01, F 10,
// blank 11); it matches when (word | mask) == mask.
#pragma once

#include <cstdint>

#include "compiled/condition_word.h"
#include "core/event_points.h"
#include "core/lists.h"

namespace vorn {

constexpr uint32_t kConditionStart = 1023;
constexpr uint8_t kStopAfterThis = 0x01;
constexpr int kOperandRegisters = 4;
constexpr int kWorkRegisterSize = 32;
constexpr int kCalcStackDepth = 30;

// One GOSUB: where RETURN goes back to and the condition word it restores.
struct GosubFrame {
  ListLink link;
  uint8_t* return_to = nullptr;
  uint32_t condition = 0;
};

// A word to clear when the code ends (a file hold, a lock the code took).
struct PendingEntry {
  ListLink link;
  uint32_t* word = nullptr;
};

// One entry of the arithmetic instructions' calculation stack
// (interpreter/calc_values.h): a 32-bit integer (type 5) in the first four
// bytes of value, or a 16-byte packed decimal (types 8 and 12), with its
// scale; the field it was loaded from, for the store.
struct CalcEntry {
  uint8_t* address = nullptr;
  uint8_t type = 0;
  uint8_t scale = 0;
  uint8_t is_unsigned = 0;  // a binary value read as an unsigned 32-bit field
  uint16_t length = 0;
  uint8_t value[16] = {};
};

struct ii_blk {
  uint32_t marker = 1;
  uint32_t cond = kConditionStart;
  ListAnchor gosub;                  // GosubFrame stack, last = innermost
  uint8_t* ip = nullptr;             // the instruction to run next
  uint8_t* opnd[kOperandRegisters] = {};
  uint16_t len[kOperandRegisters] = {};
  // One per operand register, for converted values: a 16-byte packed value,
  // a 9-byte scaled value (8 bytes packed and a scale byte), a 32-bit
  // integer in the first word, or a text.
  alignas(8) uint8_t work[kOperandRegisters][kWorkRegisterSize] = {};
  uint8_t stop = 0;
  ListAnchor pending;                // PendingEntry list
  uint8_t* timeout_target = nullptr;
  int32_t timeout_value = -1;
  int16_t calc_count = 0;
  CalcEntry calc[kCalcStackDepth];
  uint8_t* overflow_resume = nullptr;
  // The data-list slots of the run's process (operand_access.h), taken
  // from its loaded tables when the run starts (take_run_slots): the table
  // stays the process's while its code runs, since that code lives in the
  // same tables. What a slot holds may change, so the hot handlers read
  // the slot itself on every use, but not the chain of loads to the table.
  uint8_t* const* slots = nullptr;
  uint32_t slot_count = 0;
  // What the hot jumps and END LOOP looked up last, for the next time
  // (inline_handlers.h): the code block jumped into and its address, and
  // a loop record by its reference, both from the run's tables. The next
  // instruction's address then follows from the instruction and these,
  // not from a chain of loads through the tables.
  struct {
    uint32_t block = 0x10000;  // no code block number: nothing cached yet
    uint8_t* base = nullptr;
  } jump_cache;
  struct {
    uint32_t ira = 0;
    uint8_t* record = nullptr;
  } loop_cache;
};

// Every handler: does its work, then advances the instruction pointer,
// jumps, sets the stop flag or leaves the level.
using Handler = void (*)(ep_ctx& ctx, ii_blk& blk);

// Stores result r (1 true, 2 false) at width w (0 stores nothing).
inline void ii_cond_set(ii_blk& blk, uint32_t r, uint32_t w) {
  if (w != 0) blk.cond = cond_word_set(blk.cond, r, w);
}
inline uint32_t condition_width_of_level(int level) { return level >= 1 && level <= 5 ? 2u * (6 - level) : 0; }
inline bool condition_matches(uint32_t word, uint32_t mask) { return (word | mask) == mask; }

inline void advance(ii_blk& blk, uint32_t size) { blk.ip += (size + 3u) & ~3u; }

}  // namespace vorn
