// A chain of three code blocks built by hand, byte by byte, without the
// instruction table: the decoder, the disassembler and the reference check
// are tried on it (tests/compiled), and the allocator places its
// instructions again (tests/compiler).
#pragma once

#include <cstdint>
#include <vector>

#include "compiled/code_blocks.h"
#include "core/bytes.h"

namespace vorn::test {

using Block = std::vector<uint8_t>;

inline Block empty_block() { return Block(kCodeBlockSize, 0); }

// Raw writers: the hand-built bytes do not go through the instruction table.
inline void raw(Block& b, uint16_t off, uint16_t opcode) { put_u16(b.data(), off, opcode); }
inline void raw_continuation(Block& b, uint16_t off, uint16_t next) {
  raw(b, off, 464);
  put_u16(b.data(), off + 4, next);
  put_u16(b.data(), off + 6, 0);
}

// Three blocks: block 1 full to 2016 exactly, block 2 closed early because
// a 16-byte instruction does not fit at 2008, block 3 the end of the code.
struct HandBuilt {
  std::vector<Block> blocks;
  uint16_t end = 0;
};

inline HandBuilt hand_built() {
  HandBuilt h;
  Block b1 = empty_block();
  raw(b1, 0, 50);  // abort: message 101910, data address 0
  put_u32(b1.data(), 4, 101910);
  raw(b1, 12, 80);  // branch to 0002:0016 under mask 0x2AB
  put_u16(b1.data(), 16, 2);
  put_u16(b1.data(), 18, 16);
  put_u32(b1.data(), 20, 0x2AB);
  uint16_t off = 24;
  for (; off < 2008; off += 4) raw(b1, off, 22);  // END
  raw(b1, 2008, 54);                               // constant into register 2: ctl byte 12
  put_u32(b1.data(), 2012, 65012);
  raw_continuation(b1, 2016, 2);
  Block b2 = empty_block();
  raw(b2, 0, 78);  // binary occurrence: ira 7, element 10, maximum 99, register 3
  put_u32(b2.data(), 4, 7);
  put_u32(b2.data(), 8, 10);
  put_u16(b2.data(), 12, 99);
  put_u8(b2.data(), 14, 3);
  raw(b2, 16, 94);  // 6 bytes, placed at 8
  put_u8(b2.data(), 20, 4);
  put_u8(b2.data(), 21, 1);
  raw(b2, 24, 188);
  put_u8(b2.data(), 28, 2);
  put_u16(b2.data(), 30, 500);
  for (off = 32; off < 2008; off += 4) raw(b2, off, 10);
  raw_continuation(b2, 2008, 3);
  Block b3 = empty_block();
  raw(b3, 0, 70);  // occurrence load into register 2: ira 64999, element 30, occurrence 5
  put_u32(b3.data(), 4, 64999);
  put_u32(b3.data(), 8, 30);
  put_u16(b3.data(), 12, 5);
  raw(b3, 16, 186);
  put_u8(b3.data(), 20, 4);
  raw(b3, 24, 42);
  h.blocks = {b1, b2, b3};
  h.end = 28;
  return h;
}

inline std::vector<CodeBlockView> views(const std::vector<Block>& blocks) {
  std::vector<CodeBlockView> v;
  for (const Block& b : blocks) v.emplace_back(b);
  return v;
}

}  // namespace vorn::test
