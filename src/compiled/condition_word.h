// The condition word and the instruction step, as the compiler's fused
// instructions and the interpreter's register block share them.
//
// The word's layout (five 2-bit levels, one per condition column) is
// described with the register block (interpreter/register_block.h).
#pragma once

#include <cstdint>

namespace vorn {

// The interpreter's register block, as far as these helpers use it.
struct ii_regs {
  const uint8_t* ip = nullptr;  // instruction pointer
  uint32_t cond = 0;            // condition word
};
// Advances the instruction pointer by length rounded up to a multiple of 4.
inline ii_regs* ii_skip_instr(uint16_t length, ii_regs* regs) {
  regs->ip += (length + 3u) & ~3u;
  return regs;
}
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

}  // namespace vorn
