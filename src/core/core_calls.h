// Small routines the whole system uses: data-type class tests, block
// initialisers, value descriptors, the interpreter's step and condition
// helpers, allocation helpers, statement copies and the conditional trace.
//
// Blocks are filled at the byte offsets their owners store them with; the
// 36-byte characteristic blocks and element records are byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversions/date_internal.h"
#include "core/design_records.h"
#include "core/lists.h"
#include "core/pool_memory.h"
#include "core/process_blocks.h"

namespace vorn {

// ---- data-type classes
bool dt_is_alpha(uint8_t type);    // 1, 2, 13
bool dt_is_class3(uint8_t type);   // dates: 3, 4, 6, 7, 9, 10, 15
bool dt_is_type11(uint8_t type);   // logic: 11
bool dt_is_numeric(uint8_t type);  // 5, 8, 12

// ---- block initialisers
constexpr size_t kBlock36Size = 36;
// Zeroes a 36-byte block and sets its fourth u32 (the count) to 1.
void mc_zero_blk36(uint8_t* block);
void mc_fill_blanks(void* area, size_t n);
// Sets the third and ninth u32 of a 36-byte block to a and the fifth to b.
void mc_init_blk3(uint8_t* block, uint32_t a, uint32_t b);

// ---- value descriptors (the date value descriptor's shape)
// {length, address, type 15}.
void mc_desc15(date_desc* desc, void* address, uint16_t length);
// An 8-byte binary date and time value at address: {length 8, address,
// highest element 8, lowest 1, type 7, not Julian}, read into desc->date.
bool mc_date_desc(date_desc* desc, void* address);

// ---- compiled and dictionary records
// For a record with an old name (application 3 at 8, name 30 at 14) and a new
// one (3 at 936, 30 at 939): false when the new name starts with a blank,
// else whether either part differs.
bool mc_name_changed(const uint8_t* record);
// An ELEMENT record image of class class_word with the defaults of an
// alphanumeric element, or of a numeric element of length digits.
void mc_init_delem(uint8_t* element, uint16_t class_word);
void mc_init_delem_num(uint8_t* element, uint16_t class_word, uint8_t length);

// Significant digits of a packed value of length bytes: 2 x length - 1, less
// two for each leading zero byte and one more when the first non-zero byte
// is below 0x10.
void pd_digits(const uint8_t* value, uint16_t length, uint16_t* out);

// ---- the interpreter's register block, as far as these helpers use it
struct ii_regs {
  const uint8_t* ip = nullptr;  // instruction pointer
  uint32_t cond = 0;            // condition word
};
// Advances the instruction pointer by length rounded up to a multiple of 4.
ii_regs* ii_skip_instr(uint16_t length, ii_regs* regs);
// p = 0: nothing. p = 1: bit 0 becomes the value's low bit. Otherwise bits p
// and up stay, bits p-2 and p-1 take the 2-bit value, lower bits become 1.
// Bits 24-31 are cleared whenever the word changes. Inline: every test
// instruction stores its result through it.
inline uint32_t cond_word_set(uint32_t cond, uint32_t value, uint32_t p) {
  uint64_t word = cond;
  if (p == 1) {
    // Only bit 0 lies below the position: it takes the value's low bit.
    word = (word & ~uint64_t{1}) | (value & 1u);
  } else {
    const uint64_t below = (uint64_t{1} << p) - 1;  // bits 0 .. p-1
    word = (word & ~below) | (uint64_t{value & 3u} << (p - 2)) | ((uint64_t{1} << (p - 2)) - 1);
  }
  return static_cast<uint32_t>(word) & 0x00FFFFFFu;
}
// The bits cond_word_set(word, value, p) keeps of word: it is
// (word & cond_word_kept(p)) | cond_word_set(0, value, p) for p from 1.
inline uint32_t cond_word_kept(uint32_t p) {
  return static_cast<uint32_t>(~((uint64_t{1} << p) - 1)) & 0x00FFFFFFu;
}
// The outcomes a test's relation code holds for: bit 0 less, bit 1
// equal, bit 2 greater. Codes 0 and 7 hold for none, and so does a code
// outside 0-7 (a damaged one).
inline uint8_t relation_holds_for(uint8_t relation) {
  static constexpr uint8_t kHoldsFor[8] = {0, 0b010, 0b110, 0b100, 0b011, 0b001, 0b101, 0};
  return relation > 7 ? 0 : kHoldsFor[relation];
}
inline void ii_set_cond(uint32_t value, uint32_t p, ii_regs* regs) {
  if (p != 0) regs->cond = cond_word_set(regs->cond, value, p);
}

// ---- allocation
// count x size bytes, size rounded up to even.
void* mm_alloc_arr(Pool* pool, uint32_t size, uint32_t count);
struct mem_desc {
  uint16_t length = 0;
  void* address = nullptr;
};
void* mm_alloc_desc(Pool* pool, mem_desc* desc, uint16_t n);
// Blocks of the general pool " <LEIOMAH> " of the system level, which
// outlive every process level.
void* mm_alloc_gen(uint32_t n);
void mm_free_gen(void* block);

// ---- statement copies in the editor's pool " SEPOOL    "
constexpr size_t kStmtCopySize = kStmt.size;  // a STMT record
struct StmtCopy {
  ListLink link;
  uint8_t* record = nullptr;  // kStmtCopySize bytes
};
// Appends a copy of the 152-byte record to list; false when no memory.
bool ut_add_copy(StmtCopy** out, const uint8_t* record, ListAnchor* list);
void ut_del_copy(StmtCopy* node, ListAnchor* list);

// ---- the event trace: the run-time installs rt_trace while a trace is on.
struct TraceHooks {
  uint32_t (*rt_trace)(uint32_t word, uint32_t a, uint32_t b, const pcb* process, uint32_t data) = nullptr;
};
extern TraceHooks trace_hooks;
// rt_trace with the code as its trace code word (high half 0), unless no trace is on
// or the process belongs to a system application; its result, else 0.
uint32_t rt_trace_if(uint16_t code, uint32_t a, uint32_t b, const pcb* process, uint32_t word);

}  // namespace vorn
