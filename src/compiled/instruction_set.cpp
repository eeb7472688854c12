/*
 * Answers questions about opcodes and stored instruction bytes from two constant sources, the
 * layout table and the family ranges below. An index from opcode pair to table row is built at
 * compile time, so finding a layout is one array read. A caller first gets the layout for an
 * opcode, then passes it with the instruction's bytes to the size and operand functions. Those do
 * no bounds checks, so the bytes must be known to be readable beforehand.
 */
#include "compiled/instruction_set.h"

#include <array>

namespace vorn {

namespace {

// Opcode slots by family; every slot not named here keeps the
// missing-instruction handler.
struct FamilyRange {
  uint16_t first;
  uint16_t last;
  OpcodeFamily family;
};
// Both ends are inclusive and no two ranges overlap, so their order doesn't affect a lookup.
constexpr FamilyRange kFamilyRanges[] = {
    {0, 27, OpcodeFamily::control},      {30, 47, OpcodeFamily::control},     {50, 85, OpcodeFamily::utility},
    {94, 95, OpcodeFamily::utility},     {110, 111, OpcodeFamily::utility},   {114, 125, OpcodeFamily::utility},
    {128, 129, OpcodeFamily::utility},   {132, 139, OpcodeFamily::utility},   {142, 189, OpcodeFamily::utility},
    {200, 231, OpcodeFamily::dates},     {250, 253, OpcodeFamily::fields},    {272, 273, OpcodeFamily::fields},
    {276, 279, OpcodeFamily::fields},    {300, 301, OpcodeFamily::fields},    {380, 381, OpcodeFamily::fields},
    {406, 407, OpcodeFamily::fields},    {410, 411, OpcodeFamily::fields},    {414, 419, OpcodeFamily::fields},
    {422, 425, OpcodeFamily::fields},    {450, 455, OpcodeFamily::marks},     {460, 471, OpcodeFamily::marks},
    {498, 513, OpcodeFamily::tests},     {516, 517, OpcodeFamily::tests},     {550, 581, OpcodeFamily::files},
    {600, 649, OpcodeFamily::images},    {700, 715, OpcodeFamily::arithmetic}, {720, 741, OpcodeFamily::arithmetic},
    {750, 755, OpcodeFamily::cnv},
    {716, 719, OpcodeFamily::arithmetic},  // the binary CALCs, this engine's own (instruction_set.h)
    {742, 743, OpcodeFamily::arithmetic},  // the binary CALC of a deeper tree, the same
    {518, 529, OpcodeFamily::tests},  // the binary tests naming their fields, this engine's own
};

// Has 391 entries, so that the last slot, 780, falls on index 390; -1 marks a pair without a
// layout.
constexpr std::array<int16_t, kOpcodeSlots / 2 + 1> index_by_pair() {
  std::array<int16_t, kOpcodeSlots / 2 + 1> index{};
  for (auto& i : index) i = -1;
  for (size_t i = 0; i < kInstructionLayouts.size(); ++i)
    index[kInstructionLayouts[i].opcode / 2] = static_cast<int16_t>(i);
  return index;
}
constexpr auto kLayoutIndex = index_by_pair();

// Every instruction of the table lies in a slot of its own family.
constexpr bool families_agree() {
  for (const InstructionLayout& l : kInstructionLayouts) {
    // Testing opcode + 1 against the end puts the odd member in the range too: 742 needs a range
    // reaching 743.
    bool found = false;
    for (const FamilyRange& r : kFamilyRanges)
      if (l.opcode >= r.first && l.opcode + 1 <= r.last) found = found || r.family == l.family;
    if (!found) return false;
  }
  return true;
}
static_assert(families_agree(), "an instruction lies outside its family's opcode slots");

}  // namespace

const InstructionLayout* instruction_layout(uint16_t opcode) {
  // Must come before the index is read: 782 / 2 is 391, one past its end.
  if (opcode >= kOpcodeSlots) return nullptr;
  // Halving brings both members of a pair to one row: 50 and 51 both give 25.
  const int16_t i = kLayoutIndex[opcode / 2];
  return i < 0 ? nullptr : &kInstructionLayouts[static_cast<size_t>(i)];
}

// A family doesn't imply a layout: 178 lies in a utility range, yet instruction_layout returns
// null for it.
OpcodeFamily opcode_family(uint16_t opcode) {
  for (const FamilyRange& r : kFamilyRanges)
    if (opcode >= r.first && opcode <= r.last) return r.family;
  return OpcodeFamily::none;
}

std::string_view family_name(OpcodeFamily family) {
  switch (family) {
    case OpcodeFamily::control: return "control";
    case OpcodeFamily::utility: return "utility";
    case OpcodeFamily::dates: return "dates";
    case OpcodeFamily::fields: return "fields";
    case OpcodeFamily::marks: return "marks";
    case OpcodeFamily::tests: return "tests";
    case OpcodeFamily::files: return "files";
    case OpcodeFamily::images: return "images";
    case OpcodeFamily::arithmetic: return "arithmetic";
    case OpcodeFamily::cnv: return "cnv";
    case OpcodeFamily::none: break;
  }
  return "none";
}

std::string opcode_name(uint16_t opcode) {
  const InstructionLayout* l = instruction_layout(opcode);
  if (!l) return {};
  std::string name(l->name);
  if (opcode % 2) name += '\'';
  return name;
}

uint16_t text_length(const InstructionLayout& layout, const uint8_t* p) {
  const OperandLayout* text = layout.text();
  return text ? get_u16(p, text->offset - 2u) : 0;
}

uint32_t tail_length(const InstructionLayout& layout, const uint8_t* p) {
  const OperandLayout* tail = layout.tail();
  if (!tail) return 0;
  // With three segments, beg_at has 3 in the byte at 11, giving a tail of 24 bytes and an
  // instruction of 36.
  if (tail->kind == OperandKind::segments) return get_u8(p, tail->offset - 1u) * kKeySegmentBytes;
  return get_u16(p, tail->offset - 2u);
}

uint32_t instruction_size(const InstructionLayout& layout, const uint8_t* p) {
  // A text's closing 0 is already in the fixed size: text_to_alpha with a 5-character mask takes
  // 13 + 5 = 18 bytes, placed at 20.
  return layout.size + tail_length(layout, p);
}

uint32_t read_operand(const uint8_t* inst, const OperandLayout& o) {
  // Text and segments have operand width 0, so they are answered before the switch, which would
  // return 0 for them.
  if (o.kind == OperandKind::text) return get_u16(inst, o.offset - 2u);
  if (o.kind == OperandKind::segments) return get_u8(inst, o.offset - 1u);
  switch (operand_width(o.kind)) {
    case 1: return get_u8(inst, o.offset);
    case 2: return get_u16(inst, o.offset);
    case 4: return get_u32(inst, o.offset);
    default: return 0;
  }
}

// Values are cut to the operand's width without an error: 300 written to a u8 is stored as 44.
// Texts, segments and fixed-width byte operands are left unchanged.
void write_operand(uint8_t* inst, const OperandLayout& o, uint32_t value) {
  switch (operand_width(o.kind)) {
    case 1: put_u8(inst, o.offset, static_cast<uint8_t>(value)); break;
    case 2: put_u16(inst, o.offset, static_cast<uint16_t>(value)); break;
    case 4: put_u32(inst, o.offset, value); break;
    default: break;
  }
}

}  // namespace vorn
