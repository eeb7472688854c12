#include "runtime/port/port_calls.h"

#include <algorithm>
#include <span>
#include <vector>

#include "dictionary/port/fixed_maps.h"
#include "dictionary/port/portable_translation.h"
#include "editors/statement_layouts.h"
#include "interpreter/internal_functions.h"
#include "runtime/process/call_arguments.h"

namespace vorn {

namespace {

// The PORT form of one operand field, by its field type: a 4-byte number
// or label is an operand reference, a code kept as a byte value a number,
// a Y/N flag a logic character, everything else the characters as stored.
port_field_spec operand_field(const layout_entry& e) {
  using namespace field_type;
  switch (e.type) {
    case kAppearance: case kAppearanceAt: case kRowColumn: case kLoopLabel: case kLoopNumber:
      if (e.stored == 4) return {4, 'R', 6};
      break;
    case kYesNo:
      if (e.stored == 1) return {1, 'L', 1};
      break;
    case kInvocation: case kDigitByte: case kDigitByte24: case kDigit: case kRelation: case kInEx: case kArea:
    case kAreaWide:
      if (e.stored == 1) return {1, 'U', 4};
      break;
    default:
      break;
  }
  return {e.stored, 'T', e.stored};
}

// The operand area of a verb as rows in offset order: the layout's fields,
// and the bytes no field shows (the hidden entry and any gap) as partial
// characters copied whole, so that the area comes back byte for byte.
std::vector<port_field_spec> operand_rows_of(uint16_t verb) {
  std::vector<layout_entry> fields;
  for (const layout_entry& e : se_layout_group(verb))
    if (e.type != field_type::kHidden) fields.push_back(e);
  std::sort(fields.begin(), fields.end(), [](const layout_entry& a, const layout_entry& b) { return a.offset < b.offset; });
  std::vector<port_field_spec> rows;
  uint16_t at = 0;
  for (const layout_entry& e : fields) {
    if (e.offset < at) continue;  // a second view of bytes already mapped
    if (e.offset > at) rows.push_back({static_cast<uint16_t>(e.offset - at), 'P', static_cast<uint16_t>(e.offset - at)});
    rows.push_back(operand_field(e));
    at = static_cast<uint16_t>(e.offset + e.stored);
  }
  if (at < kOperandAreaLen) rows.push_back({static_cast<uint16_t>(kOperandAreaLen - at), 'P', static_cast<uint16_t>(kOperandAreaLen - at)});
  return rows;
}

uint32_t call_mu_init(pcb*, std::span<const CallArg>) { return MU_INIT(); }

// MU_XLATE by CALL: the 29-byte request and the two levels of the message
// log, files of the caller.
uint32_t call_mu_xlate(pcb* caller, std::span<const CallArg> args) {
  if (!services::has_arg(args, 0, kPortRequestSize) || args.size() < 3) return 0;
  arb* first = services::arg_file(args[1]);
  arb* second = services::arg_file(args[2]);
  if (!first || !second) return 0;
  return MU_XLATE(caller, std::span<uint8_t, kPortRequestSize>(args[0].address, kPortRequestSize), first, second);
}

}  // namespace

void install_port_statement_maps() { set_operand_map_source(operand_rows_of); }

void register_port_functions() {
  install_port_statement_maps();
  ii_set_internal_function("MU_INIT", call_mu_init);
  ii_set_internal_function("MU_XLATE", call_mu_xlate);
}

}  // namespace vorn
