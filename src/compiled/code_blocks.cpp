/*
 * Turns the stored blocks of compiled code into a flat list of instructions, and turns one
 * instruction back into bytes or into a printable line. The walk finds the layout for each opcode
 * and checks an ordinary instruction against the block's limit before it reads the operands. Each
 * decoded instruction carries its layout along, and encoding and printing follow it, so operands
 * and names must stay in layout order.
 */
#include "compiled/code_blocks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/process_blocks.h"

namespace vorn {

namespace {

std::string fault(CodePosition at, const char* what) { return "code block fault at " + position_text(at) + ": " + what; }

DecodedInstruction decode_one(const uint8_t* p, CodePosition at, const InstructionLayout* layout) {
  DecodedInstruction d;
  d.at = at;
  d.opcode = get_u16(p, 0);
  d.flags = get_u8(p, 2);
  d.layout = layout;
  for (const OperandLayout& o : layout->operands) {
    d.operands.push_back(read_operand(p, o));
    // A fixed-width field fills a slot in both lists: operands keeps one entry per layout operand,
    // while names holds only these fields and needs its own counter when read back.
    if (is_fixed_chars(o.kind)) d.names.emplace_back(reinterpret_cast<const char*>(p + o.offset), operand_width(o.kind));
  }
  if (const OperandLayout* tail = layout->tail())
    d.text.assign(reinterpret_cast<const char*>(p + tail->offset), tail_length(*layout, p));
  return d;
}

// Key segments as "[offset:length ...]".
std::string segments_text(const std::string& bytes) {
  std::string out = "[";
  // A remainder shorter than a whole segment is dropped, so the reads stay inside the string.
  for (size_t i = 0; i + kKeySegmentBytes <= bytes.size(); i += kKeySegmentBytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data() + i);
    if (i) out += ' ';
    out += std::to_string(get_u16(s, 2)) + ':' + std::to_string(get_u16(s, 4));
  }
  return out + ']';
}

}  // namespace

std::string operand_text(const OperandLayout& o, uint32_t v) {
  char buf[48];
  switch (o.kind) {
    case OperandKind::code:
      // The block is in the low half and the offset in the high half: 0x00100002 gives
      // "0002:0016".
      return position_text({static_cast<uint16_t>(v & 0xFFFF), static_cast<uint16_t>(v >> 16)});
    case OperandKind::data:
      if (v >= kCtlReferenceBase) std::snprintf(buf, sizeof buf, "ctl+%u", v - kCtlReferenceBase);
      else std::snprintf(buf, sizeof buf, "cn#%u", v);
      return buf;
    case OperandKind::ira: std::snprintf(buf, sizeof buf, "ira#%u", v); return buf;
    case OperandKind::ira_or_none:
      if (v == 0) return "none";
      std::snprintf(buf, sizeof buf, "ira#%u", v);
      return buf;
    default: return std::to_string(v);
  }
}

std::string position_text(CodePosition p) {
  if (p.none()) return "none";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u:%04u", p.block, p.offset);
  return buf;
}

bool decode_code(std::span<const CodeBlockView> blocks, uint16_t end, std::vector<DecodedInstruction>& out,
                 std::string& error) {
  out.clear();
  // Block numbers are 16 bits wide and 65535 stands for no position, so the count must stay below
  // it.
  if (blocks.empty() || blocks.size() >= 0xFFFF) {
    error = "code block fault: " + std::to_string(blocks.size()) + " blocks";
    return false;
  }
  if (end > kCodeBlockUsable || end % 4) {
    error = "code block fault: the code ends at offset " + std::to_string(end) + " of its last block";
    return false;
  }
  for (size_t b = 0; b < blocks.size(); ++b) {
    const CodeBlockView block = blocks[b];
    const auto number = static_cast<uint16_t>(b + 1);
    if (block.size() != kCodeBlockSize) {
      error = fault({number, 0}, ("the block is " + std::to_string(block.size()) + " bytes, not 2024").c_str());
      return false;
    }
    const bool last = b + 1 == blocks.size();
    uint32_t offset = 0;
    for (;;) {
      const CodePosition at{number, static_cast<uint16_t>(offset)};
      // Tested before anything is read, so an end of 0 gives a last block without instructions.
      // Other blocks can be left only through a continuation.
      if (last && offset == end) break;
      const uint8_t* p = block.data() + offset;
      const uint16_t opcode = get_u16(p, 0);
      const InstructionLayout* layout = instruction_layout(opcode);
      if (!layout) {
        error = fault(at, ("bad opcode " + std::to_string(opcode)).c_str());
        return false;
      }
      if (layout->opcode == kOpContinuation) {
        DecodedInstruction d = decode_one(p, at, layout);
        if (last) {
          error = fault(at, "broken continuation: there is no next block");
          return false;
        }
        const CodePosition next{static_cast<uint16_t>(d.operands[0] & 0xFFFF), static_cast<uint16_t>(d.operands[0] >> 16)};
        // Only the start of the following block is accepted, so the walk moves strictly forward:
        // block 1 must name 0002:0000, stored as the value 2.
        if (next != CodePosition{static_cast<uint16_t>(number + 1), 0}) {
          error = fault(at, ("broken continuation: it names " + position_text(next) + ", not the next block's start")
                                .c_str());
          return false;
        }
        out.push_back(std::move(d));
        break;
      }
      // Continuations are handled above because one may start at 2016 and fill the last 8 bytes,
      // beyond this limit.
      const uint32_t limit = last ? end : kCodeBlockUsable;
      // The fixed part first: a text's length lies inside it.
      const uint32_t size = offset + layout->placed_size() > limit ? layout->placed_size() : placed_size_at(*layout, p);
      // If the fixed part alone does not fit, its size already fails here and the text length is
      // never read. At offset 2008, 12 bytes would reach 2020 and be refused.
      if (offset + size > limit) {
        error = fault(at, ("instruction " + std::string(layout->name) + " of " + std::to_string(size) +
                           " bytes runs past the end of the code")
                              .c_str());
        return false;
      }
      out.push_back(decode_one(p, at, layout));
      offset += size;
    }
  }
  return true;
}

void encode_instruction(uint8_t* p, const DecodedInstruction& d) {
  // The caller must provide placed_size() bytes at p. Clearing them first leaves the gaps and the
  // rounding at the end zero.
  std::memset(p, 0, d.placed_size());
  put_u16(p, 0, d.opcode);
  put_u8(p, 2, d.flags);
  size_t name = 0;
  for (size_t i = 0; i < d.layout->operands.size() && i < d.operands.size(); ++i) {
    const OperandLayout& o = d.layout->operands[i];
    write_operand(p, o, d.operands[i]);
    if (is_fixed_chars(o.kind) && name < d.names.size()) {
      const std::string& n = d.names[name++];
      // Copied after write_operand so that the name's bytes stand; a name longer than its field is
      // cut before it can reach the next operand.
      std::memcpy(p + o.offset, n.data(), std::min<size_t>(operand_width(o.kind), n.size()));
    }
  }
  // A text goes through put_operand, while any other tail, such as key segments, is copied as raw
  // bytes.
  if (const OperandLayout* text = d.layout->text()) put_operand(p, text->offset, std::string_view(d.text));
  else if (const OperandLayout* tail = d.layout->tail()) std::memcpy(p + tail->offset, d.text.data(), d.text.size());
}

namespace {

// A descriptor or conversion block is shown by its size; the debugger has
// its own views of what they hold.
std::string bytes_text(const DecodedInstruction& d, size_t name) {
  return "<" + std::to_string(name < d.names.size() ? d.names[name].size() : 0) + " bytes>";
}

}  // namespace

std::string disassemble(const DecodedInstruction& d) {
  std::string line = position_text(d.at) + "  " + opcode_name(d.opcode);
  if (d.flags) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " [0x%02x]", d.flags);
    line += buf;
  }
  // Must step once for every fixed-width field, blocks shown only by size included, or later names
  // would print under the wrong operand.
  size_t name = 0;
  for (size_t i = 0; i < d.layout->operands.size() && i < d.operands.size(); ++i) {
    const OperandLayout& o = d.layout->operands[i];
    line += ' ';
    line += o.name;
    line += '=';
    if (o.kind == OperandKind::text) line += '"' + d.text + '"';
    else if (o.kind == OperandKind::segments) line += segments_text(d.text);
    else if (o.kind == OperandKind::date_desc || o.kind == OperandKind::cnv_block) line += bytes_text(d, name++);
    else if (is_fixed_chars(o.kind)) line += '"' + (name < d.names.size() ? d.names[name++] : std::string()) + '"';
    else line += operand_text(o, d.operands[i]);
  }
  return line;
}

std::string disassemble(const std::vector<DecodedInstruction>& code) {
  std::string text;
  for (const DecodedInstruction& d : code) text += disassemble(d) + '\n';
  return text;
}

}  // namespace vorn
