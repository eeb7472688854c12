// Code blocks of a compiled process, and their decoder and disassembler.
//
// The code of one compiled process lives in its code file: a memory work
// file of module "IN" with fixed 2024-byte keyless records (fd_work2024).
// A record's address is its block number; blocks are numbered from 1.
//
// A block is filled from offset 0. An instruction fits when its placed size
// plus the used bytes stays below 2017, so ordinary instructions take at
// most the first 2016 bytes and the last 8 stay free for the continuation
// instruction (464, resolved 465):
//
//   offset 0  u16  464
//   offset 2  u8   0, u8 0
//   offset 4  u16  next block number (this block + 1)
//   offset 6  u16  offset in that block: 0
//
// Every block but the last ends with a continuation instruction; in the
// next block the instruction that did not fit stands at offset 0. The free
// tail of a block (behind the continuation, or behind the last instruction
// of the last block) is never read. The stored form does not say where the
// code of the last block ends: whoever walks the blocks is told (the
// compiler's used count).
//
// decode_code walks a chain of blocks and refuses, with the block and
// offset in its text, an opcode the instruction table does not know, an
// instruction that runs past the block's usable bytes and a continuation
// that does not name offset 0 of the next block (or has no next block). It
// reads nothing outside the bytes it is given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compiled/instruction_set.h"

namespace vorn {

constexpr uint16_t kCodeBlockSize = 2024;
constexpr uint16_t kCodeBlockUsable = 2016;  // ordinary instructions end at or before this offset
constexpr uint16_t kOpContinuation = inst::continuation::kOpcode;

struct DecodedInstruction {
  CodePosition at;
  uint16_t opcode = 0;
  uint8_t flags = 0;
  const InstructionLayout* layout = nullptr;
  std::vector<uint32_t> operands;  // by the layout's operand order (a text as its length)
  std::string text;                // the trailing text of an instruction that has one
  std::vector<std::string> names;  // its fixed-width names (chars3, chars30), in layout order
  // Bytes the instruction takes, its text included, and its placed size.
  uint32_t size() const { return layout->size + static_cast<uint32_t>(text.size()); }
  uint32_t placed_size() const { return round_up4(size()); }
};

using CodeBlockView = std::span<const uint8_t>;

// Decodes the blocks (blocks[0] is block 1), the last one up to end. On a
// fault answers false with error set and out holding what came before it.
bool decode_code(std::span<const CodeBlockView> blocks, uint16_t end, std::vector<DecodedInstruction>& out,
                 std::string& error);

// Writes a decoded instruction back through its layout: opcode, flag byte,
// operands, text; every other byte of its placed size 0.
void encode_instruction(uint8_t* p, const DecodedInstruction& d);

// One line per instruction: "0001:0000  abort  message=101910 data=cn#0".
std::string disassemble(const DecodedInstruction& d);
std::string disassemble(const std::vector<DecodedInstruction>& code);

// An operand's value as the disassembler shows it: "0002:0016", "cn#3",
// "ctl+12", "ira#7", or the number.
std::string operand_text(const OperandLayout& o, uint32_t value);

// "0001:0020", or "none" for block 65535.
std::string position_text(CodePosition p);

}  // namespace vorn
