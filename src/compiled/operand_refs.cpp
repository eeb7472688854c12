/*
 * Checks a decoded instruction's operands in order against the counts the loaded process gives,
 * and stops at the first reference outside them with a text naming position, opcode and operand.
 */
#include "compiled/operand_refs.h"

#include "core/control_block.h"
#include "core/process_blocks.h"

namespace vorn {

namespace {

const char* reference_fault(OperandKind kind, uint32_t v, const ReferenceBounds& b) {
  switch (kind) {
    case OperandKind::code: {
      // The low half is the block, the high half the offset: 0x00080002 is byte 8 of block 2.
      // 65535 is tested before the range, which could otherwise turn it down as too high a block.
      const uint16_t block = static_cast<uint16_t>(v & 0xFFFF);
      const uint16_t offset = static_cast<uint16_t>(v >> 16);
      if (block == 0xFFFF) return nullptr;
      if (block == 0 || block > b.code_blocks) return "names no code block";
      if (offset >= kCodeBlockSize || offset % 4) return "names no instruction's offset";
      return nullptr;
    }
    case OperandKind::data:
      // The subtraction cannot wrap, since v is at least the base here.
      if (v >= kCtlReferenceBase) return v - kCtlReferenceBase < kCtlPrefixSize ? nullptr : "lies outside ctl's fixed prefix";
      return v <= b.constants ? nullptr : "names no constant";
    case OperandKind::ira: return v >= 1 && v <= b.data_list ? nullptr : "names no data-list entry";
    case OperandKind::ira_or_none: return v <= b.data_list ? nullptr : "names no data-list entry";
    default: return nullptr;
  }
}

}  // namespace

bool check_references(const DecodedInstruction& d, const ReferenceBounds& bounds, std::string& error) {
  for (size_t i = 0; i < d.layout->operands.size() && i < d.operands.size(); ++i) {
    const OperandLayout& o = d.layout->operands[i];
    if (const char* fault = reference_fault(o.kind, d.operands[i], bounds)) {
      error = "reference fault at " + position_text(d.at) + ": " + opcode_name(d.opcode) + " " + std::string(o.name) +
              "=" + operand_text(o, d.operands[i]) + " " + fault;
      return false;
    }
  }
  return true;
}

}  // namespace vorn
