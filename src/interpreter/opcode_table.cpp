/*
 * Fills ii_optab, the table that maps an opcode to its handler. The instruction list is expanded
 * into kHandlers at compile time, and installing a family copies its handler pairs from there into
 * the table. ii_clear_optab has to run before the installs, since it overwrites every slot.
 */
#include "interpreter/opcode_table.h"

#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn {

std::array<Handler, kOpcodeSlots> ii_optab;

namespace {

struct HandlerEntry {
  uint16_t opcode;  // the even member
  OpcodeFamily family;
  Handler even;
  Handler odd;
};

// Operand entries expand to nothing, so the list yields handler rows only.
#define VORN_ENTRY_OPERAND(...)
#define VORN_HANDLER_ENTRY(name, op, fam, ...) \
  HandlerEntry{op, OpcodeFamily::fam, even_member<&handlers::name, op>(), &handlers::name},
constexpr HandlerEntry kHandlers[] = {VORN_INSTRUCTIONS(VORN_HANDLER_ENTRY, VORN_ENTRY_OPERAND)};
#undef VORN_HANDLER_ENTRY
#undef VORN_ENTRY_OPERAND

// The order of the modules' registration at start-up. Their opcode ranges
// do not overlap, so the order shows nowhere, but it is kept.
constexpr OpcodeFamily kInstallOrder[] = {
    OpcodeFamily::files, OpcodeFamily::images,  OpcodeFamily::tests,   OpcodeFamily::arithmetic,
    OpcodeFamily::cnv,   OpcodeFamily::marks,   OpcodeFamily::control, OpcodeFamily::utility,
    OpcodeFamily::dates, OpcodeFamily::fields,
};

}  // namespace

void ii_clear_optab() { ii_optab.fill(&ii_missing_op); }

void ii_install_family(OpcodeFamily family) {
  for (const HandlerEntry& e : kHandlers) {
    if (e.family != family) continue;
    ii_optab[e.opcode] = e.even;
    // Opcode 26 fills slots 26 and 27; the test keeps a pair at the table's end from writing past
    // it.
    if (e.opcode + 1 < kOpcodeSlots) ii_optab[e.opcode + 1] = e.odd;
  }
}

void ii_install_all_families() {
  for (OpcodeFamily f : kInstallOrder) ii_install_family(f);
}

// Relies on an earlier ii_clear_optab: a slot nobody filled is null, differs from ii_missing_op
// and would be listed as registered.
std::vector<uint16_t> ii_registered_opcodes() {
  std::vector<uint16_t> out;
  for (uint16_t op = 0; op < kOpcodeSlots; ++op)
    if (ii_optab[op] != &ii_missing_op) out.push_back(op);
  return out;
}

}  // namespace vorn
