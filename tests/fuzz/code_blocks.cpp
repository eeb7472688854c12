// Code blocks of a compiled process: a chain of blocks decoded, checked and
// disassembled. Input: u16 end of the code in the last block, u8 number of
// blocks, then the blocks' bytes (2024 each; the last may come short). Each
// block lies in a buffer of its own size, so that a read past it is caught.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiled/code_blocks.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const uint16_t end = in.u16();
  const size_t count = in.byte() % 8 + 1;
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  std::vector<CodeBlockView> blocks;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view bytes = in.take(kCodeBlockSize);
    // A block given short stays short, for the decoder to refuse; an empty
    // one is all zeros.
    const size_t n = bytes.empty() ? kCodeBlockSize : bytes.size();
    buffers.push_back(std::make_unique<uint8_t[]>(n));
    std::memset(buffers.back().get(), 0, n);
    std::memcpy(buffers.back().get(), bytes.data(), bytes.size());
    blocks.emplace_back(buffers.back().get(), n);
  }
  std::vector<DecodedInstruction> code;
  std::string error;
  if (!decode_code(blocks, end, code, error)) return 0;
  // What decodes can be shown and written back; written back it decodes to
  // the same instructions.
  (void)disassemble(code);
  for (const DecodedInstruction& d : code) {
    std::vector<uint8_t> again(d.placed_size());
    encode_instruction(again.data(), d);
    if (get_u16(again.data(), 0) != d.opcode || get_u8(again.data(), 2) != d.flags) __builtin_trap();
    if (instruction_size(*d.layout, again.data()) != d.size()) __builtin_trap();
    for (size_t i = 0; i < d.operands.size(); ++i)
      if (read_operand(again.data(), d.layout->operands[i]) != d.operands[i]) __builtin_trap();
  }
  return 0;
}
