/*
 * Checks its arguments, fills one instruction struct and hands it to sc_emit, which finds room in
 * the current block and encodes it. The helpers at the top hold the null check, the choice among
 * the four register variants and the shared occurrence path; the builders below supply the field
 * values. A refused argument ends the call before the allocator is reached, so the current block
 * stays as it was.
 */
#include "compiler/instructions/core_builders.h"

#include "core/error_report.h"

namespace vorn {

namespace {

// Has to run before ctx is dereferenced. The line number it reports is its own, the same for every
// caller, so prefix is what tells builders apart in the message.
bool context_ok(const sc* ctx, const char* prefix = "") {
  if (ctx) return true;
  sys_err("IB", __LINE__, "%sNULL sc pointer", prefix);
  return false;
}

// The instruction of a family of four, one per operand register.
template <typename R1, typename R2, typename R3, typename R4, typename Fill>
bool emit_for_register(sc& ctx, uint8_t reg, Fill fill) {
  // The register is carried by the choice of type, not by a field: for reg 3, fill receives an
  // empty R3, sets its operands, and that is placed. Other numbers answer false here without a
  // report.
  switch (reg) {
    case 1: return sc_emit(ctx, fill(R1{}));
    case 2: return sc_emit(ctx, fill(R2{}));
    case 3: return sc_emit(ctx, fill(R3{}));
    case 4: return sc_emit(ctx, fill(R4{}));
    default: return false;
  }
}

// One instruction type serves all registers here, so reg is stored as a field. An element length
// of 0 is refused before anything is placed.
template <typename Occ>
bool occurrence_field(sc* ctx, uint32_t ira, uint8_t reg, uint32_t element_length, uint16_t maximum) {
  if (!context_ok(ctx) || !sc_check_register(reg, "IB", __LINE__)) return false;
  if (element_length == 0) {
    sys_err("IB", __LINE__, "bad field length");
    return false;
  }
  return sc_emit(*ctx, Occ{.occurrence_field = ira, .element_length = element_length, .maximum = maximum, .reg = reg});
}

}  // namespace

bool bld_abort(sc* ctx, uint32_t message) {
  if (!context_ok(ctx, "bld_abort() - ")) return false;
  return sc_emit(*ctx, inst::abort{.message = message, .data = 0});
}

bool bld_cnst(sc* ctx, uint32_t data_address, uint8_t reg) {
  if (!context_ok(ctx, "bld_cnst() - ") || !sc_check_register(reg, "IB", __LINE__)) return false;
  // The lambda takes its instruction by value as auto, so one body fills whichever of the four
  // types reg selects.
  return emit_for_register<inst::cnst_1, inst::cnst_2, inst::cnst_3, inst::cnst_4>(*ctx, reg, [&](auto i) {
    i.data = data_address;
    return i;
  });
}

bool bld_ld_addr(sc* ctx, uint32_t ira, uint8_t reg) {
  if (!context_ok(ctx) || !sc_check_register(reg, "IB", __LINE__)) return false;
  return emit_for_register<inst::ld_addr_1, inst::ld_addr_2, inst::ld_addr_3, inst::ld_addr_4>(*ctx, reg, [&](auto i) {
    i.area = ira;
    return i;
  });
}

// Occurrences count from 1, so 0 is refused. Area, element length and occurrence go into the
// instruction as given; no offset is worked out here.
bool bld_ld_occ(sc* ctx, uint32_t ira, uint32_t element_length, uint16_t occurrence, uint8_t reg) {
  if (!context_ok(ctx) || !sc_check_register(reg, "IB", __LINE__)) return false;
  if (occurrence == 0) {
    sys_err("IB", __LINE__, "bad occurrence number");
    return false;
  }
  if (element_length == 0) {
    sys_err("IB", __LINE__, "bad length");
    return false;
  }
  return emit_for_register<inst::ld_occ_1, inst::ld_occ_2, inst::ld_occ_3, inst::ld_occ_4>(*ctx, reg, [&](auto i) {
    i.area = ira;
    i.element_length = element_length;
    i.occurrence = occurrence;
    return i;
  });
}

bool bld_occ_bin(sc* ctx, uint32_t ira, uint8_t reg, uint32_t element_length, uint16_t maximum) {
  return occurrence_field<inst::occ_bin>(ctx, ira, reg, element_length, maximum);
}

bool bld_occ_pd(sc* ctx, uint32_t ira, uint8_t reg, uint32_t element_length, uint16_t maximum) {
  return occurrence_field<inst::occ_pd>(ctx, ira, reg, element_length, maximum);
}

bool bld_ib_184(sc* ctx, uint16_t value, uint8_t reg) {
  if (!context_ok(ctx) || !sc_check_register(reg, "IB", __LINE__)) return false;
  return sc_emit(*ctx, inst::ib_184{.value = value, .reg = reg});
}

bool bld_ib_186(sc* ctx, uint8_t reg) {
  if (!context_ok(ctx) || !sc_check_register(reg, "IB", __LINE__)) return false;
  return sc_emit(*ctx, inst::ib_186{.reg = reg});
}

bool bld_ib_188(sc* ctx, uint16_t value, uint8_t reg) {
  if (!context_ok(ctx) || !sc_check_register(reg, "IB", __LINE__)) return false;
  return sc_emit(*ctx, inst::ib_188{.reg = reg, .value = value});
}

// Names no register, so the context is the one thing to check.
bool bld_ib_94(sc* ctx, uint8_t length, bool is_signed) {
  if (!context_ok(ctx)) return false;
  return sc_emit(*ctx, inst::ib_94{.length = length, .is_signed = static_cast<uint8_t>(is_signed ? 1 : 0)});
}

}  // namespace vorn
