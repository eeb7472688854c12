// Utility instructions that load the operand registers: abort, occurrences,
// operand lengths and the sum and scan areas. The constant and area loads
// and the statement branch are in inline_handlers.h.
#include <cstring>

#include "conversions/packed_conversions.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

// Raised through ii_raise for values found in the data at run time; the handlers here return right
// after it without advancing.
constexpr uint32_t kBadOccurrence = 102710;
constexpr uint32_t kLengthTooSmall = 300370;
constexpr uint32_t kLengthTooLarge = 300360;

// Occurrences count from 1: with an element length of 20, occurrence 3 gives area + 40. Occurrence
// 0 is refused ahead of the subtraction, which is unsigned and would wrap to 4294967295. An area
// with no address leaves the register null.
template <typename Inst>
void load_occurrence(ep_ctx& ctx, ii_blk& blk, int reg) {
  const Inst i = operands_of<Inst>(blk);
  uint8_t* area = slot_content(ctx, i.area);
  if (i.occurrence == 0) ii_fail(ctx, blk, __LINE__, "occurrence 0 of a field");
  blk.opnd[reg] = area ? area + (uint32_t{i.occurrence} - 1) * i.element_length : nullptr;
  advance(blk, Inst::kSize);
}

// An occurrence field's value moves a register to that occurrence. Any
// value below 1 is refused, not only 0: a negative occurrence would point
// the register in front of its area.
template <typename Inst>
void apply_occurrence(ep_ctx& ctx, ii_blk& blk, int32_t occurrence, const char* handler) {
  const Inst i = operands_of<Inst>(blk);
  const int reg = register_index(i.reg, handler, __LINE__);
  // A register number that names no register skips the instruction and changes nothing.
  if (reg < 0) return advance(blk, Inst::kSize);
  // A maximum of 0 means that no upper limit is set.
  if (occurrence < 1 || (i.maximum && occurrence > i.maximum)) {
    ii_raise(blk, ctx, kBadOccurrence);
    return;
  }
  // The offset is added to what the register holds, so it must already point at occurrence 1:
  // occurrence 4 of 10-byte elements moves it by 30. Running this twice would move it twice.
  blk.opnd[reg] += static_cast<uint32_t>(occurrence - 1) * i.element_length;
  advance(blk, Inst::kSize);
}

// The length of a register from a field's integer value.
template <typename Inst>
void length_from(ep_ctx& ctx, ii_blk& blk, int reg, int32_t value) {
  const Inst i = operands_of<Inst>(blk);
  // A negative value is refused whatever the minimum is, so the cast below never sees one.
  if (value < 0 || value < i.minimum) {
    ii_raise(blk, ctx, kLengthTooSmall);
    return;
  }
  if (i.maximum && value > i.maximum) {
    ii_raise(blk, ctx, kLengthTooLarge);
    return;
  }
  // With a maximum of 0 a value such as 70000 gets this far. The cast alone would turn it into
  // 4464, so it is held at 65535.
  blk.len[reg] = static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value);
  advance(blk, Inst::kSize);
}

// A 9-byte scaled value's integer value, rounded and held to 32 bits.
int32_t scaled_integer(const uint8_t* field) {
  pd9 v;
  std::memcpy(&v, field, sizeof v);
  return pd_to_int_sat(v);
}

// The instruction is decoded here for the field and again in length_from for the limits. That
// works because the block is advanced only at the end of length_from.
template <typename Inst>
void length_from_packed(ep_ctx& ctx, ii_blk& blk, int reg) {
  const uint8_t* field = slot_content(ctx, operands_of<Inst>(blk).area);
  if (!field) ii_fail(ctx, blk, __LINE__, "inst_len_pd() - no field");
  length_from<Inst>(ctx, blk, reg, scaled_integer(field));
}

template <typename Inst>
void length_from_binary(ep_ctx& ctx, ii_blk& blk, int reg) {
  const uint8_t* field = slot_content(ctx, operands_of<Inst>(blk).area);
  if (!field) ii_fail(ctx, blk, __LINE__, "inst_len_bin() - no field");
  // A stored value of 0x80000000 or more turns negative here and is refused as too small.
  length_from<Inst>(ctx, blk, reg, static_cast<int32_t>(get_u32(field, 0)));
}

}  // namespace

void abort(ep_ctx& ctx, ii_blk& blk) { ii_raise(blk, ctx, operands_of<inst::abort>(blk).message); }

// The names count registers from 1, the index passed on from 0.
void ld_occ_1(ep_ctx& ctx, ii_blk& blk) { load_occurrence<inst::ld_occ_1>(ctx, blk, 0); }
void ld_occ_2(ep_ctx& ctx, ii_blk& blk) { load_occurrence<inst::ld_occ_2>(ctx, blk, 1); }
void ld_occ_3(ep_ctx& ctx, ii_blk& blk) { load_occurrence<inst::ld_occ_3>(ctx, blk, 2); }
void ld_occ_4(ep_ctx& ctx, ii_blk& blk) { load_occurrence<inst::ld_occ_4>(ctx, blk, 3); }

void occ_pd(ep_ctx& ctx, ii_blk& blk) {
  const uint8_t* field = slot_content(ctx, operands_of<inst::occ_pd>(blk).occurrence_field);
  if (!field) ii_fail(ctx, blk, __LINE__, "inst_occ_pd() - no occurrence field");
  // The integer part: the fraction is dropped, not rounded.
  std::memcpy(blk.work[0], field, sizeof(pd9));
  // Byte 8 is the scale. The work is done on a copy, so the field keeps its value but work
  // register 1 is overwritten. A field holding 2.7 gives occurrence 2 here, while the packed
  // length loads would make it 3.
  pd_round(blk.work[0], 8, -static_cast<int>(blk.work[0][8]));
  const __int128 v = pd_to_int128(blk.work[0], 8);
  // Clamped before narrowing, since 4294967297 would otherwise become a valid-looking 1. Negative
  // values become 0, which apply_occurrence refuses.
  const int32_t occurrence = v > INT32_MAX ? INT32_MAX : v < 0 ? 0 : static_cast<int32_t>(v);
  apply_occurrence<inst::occ_pd>(ctx, blk, occurrence, "inst_occ_pd");
}

void occ_bin(ep_ctx& ctx, ii_blk& blk) {
  const uint8_t* field = slot_content(ctx, operands_of<inst::occ_bin>(blk).occurrence_field);
  if (!field) ii_fail(ctx, blk, __LINE__, "inst_occ_bin() - no occurrence field");
  apply_occurrence<inst::occ_bin>(ctx, blk, static_cast<int32_t>(get_u32(field, 0)), "inst_occ_bin");
}


// The length is a constant of the instruction and is stored without the limit tests of
// length_from.
void set_len_1(ep_ctx&, ii_blk& blk) { blk.len[0] = operands_of<inst::set_len_1>(blk).value, advance(blk, 6); }
void set_len_2(ep_ctx&, ii_blk& blk) { blk.len[1] = operands_of<inst::set_len_2>(blk).value, advance(blk, 6); }
void set_len_3(ep_ctx&, ii_blk& blk) { blk.len[2] = operands_of<inst::set_len_3>(blk).value, advance(blk, 6); }
void set_len_4(ep_ctx&, ii_blk& blk) { blk.len[3] = operands_of<inst::set_len_4>(blk).value, advance(blk, 6); }

void len_pd_1(ep_ctx& ctx, ii_blk& blk) { length_from_packed<inst::len_pd_1>(ctx, blk, 0); }
void len_pd_2(ep_ctx& ctx, ii_blk& blk) { length_from_packed<inst::len_pd_2>(ctx, blk, 1); }
void len_pd_3(ep_ctx& ctx, ii_blk& blk) { length_from_packed<inst::len_pd_3>(ctx, blk, 2); }
void len_pd_4(ep_ctx& ctx, ii_blk& blk) { length_from_packed<inst::len_pd_4>(ctx, blk, 3); }
void len_bin_1(ep_ctx& ctx, ii_blk& blk) { length_from_binary<inst::len_bin_1>(ctx, blk, 0); }
void len_bin_2(ep_ctx& ctx, ii_blk& blk) { length_from_binary<inst::len_bin_2>(ctx, blk, 1); }
void len_bin_3(ep_ctx& ctx, ii_blk& blk) { length_from_binary<inst::len_bin_3>(ctx, blk, 2); }
void len_bin_4(ep_ctx& ctx, ii_blk& blk) { length_from_binary<inst::len_bin_4>(ctx, blk, 3); }

// The process's sum table entry, its accumulator at the current level
// break, and the scan facility's current record: areas the process runtime
// keeps.
void ib_184(ep_ctx& ctx, ii_blk& blk) {
  const inst::ib_184 i = operands_of<inst::ib_184>(blk);
  const int reg = register_index(i.reg, "inst_ira_sum", __LINE__);
  if (reg < 0) return advance(blk, inst::ib_184::kSize);
  // A seam that is not set ends in the same failure as an entry that is not found.
  uint8_t* entry = process_seams.sum_entry ? process_seams.sum_entry(ctx.process, i.value) : nullptr;
  if (!entry) ii_fail(ctx, blk, __LINE__, "inst_ira_sum() - the process has no such sum entry");
  blk.opnd[reg] = entry;
  advance(blk, inst::ib_184::kSize);
}

// The register must already hold a sum entry, as ib_184 leaves it. The accumulator's address
// replaces it, so the entry has to be loaded again before another lookup.
void ib_186(ep_ctx& ctx, ii_blk& blk) {
  const int reg = register_index(operands_of<inst::ib_186>(blk).reg, "inst_ira_bucket", __LINE__);
  if (reg < 0) return advance(blk, inst::ib_186::kSize);
  uint8_t* bucket =
      process_seams.sum_accumulator && blk.opnd[reg] ? process_seams.sum_accumulator(ctx.process, blk.opnd[reg]) : nullptr;
  if (!bucket) ii_fail(ctx, blk, __LINE__, "inst_ira_bucket() - the sum entry has no accumulator");
  blk.opnd[reg] = bucket;
  advance(blk, inst::ib_186::kSize);
}

void ib_188(ep_ctx& ctx, ii_blk& blk) {
  const inst::ib_188 i = operands_of<inst::ib_188>(blk);
  const int reg = register_index(i.reg, "inst_ira_scan", __LINE__);
  if (reg < 0) return advance(blk, inst::ib_188::kSize);
  uint8_t* record = process_seams.scan_record ? process_seams.scan_record(ctx.process) : nullptr;
  if (!record) ii_fail(ctx, blk, __LINE__, "inst_ira_scan() - the process has no scan record");
  // Here the value is a byte offset into the record, where ib_184 uses its value to choose the
  // entry.
  blk.opnd[reg] = record + i.value;
  advance(blk, inst::ib_188::kSize);
}

}  // namespace vorn::handlers
