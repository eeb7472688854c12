// PASS: queues a parameter for the next CALL, RUN or process invocation.
//
//   PASS   field operand at 88 (application at 92, element name at 95);
//          class at 118; "1" at 119 passes by reference
//
// The instruction (26) carries the 32-byte parameter record the run time
// queues (interpreter/parameter_records.h), with the data-list reference of
// the value's area in its slot field:
//   class 1, 5, 7   a field: its occurrence, or the area's copy of type 3
//                   (class 5) or 2 (class 7)
//   class 2         a file: its 44-byte control area (length of its record)
//   class 3, 4, 6   a file's record area, or its copy of type 3 or 2
// A constant is always passed as a copy, by-reference character or not.
// It has no area of its own a slot could name, so the PASS first copies
// it into a private 28-byte area of the process (a data-list entry of type
// 6 of no application, numbered by the constant) and names that area.
#include <cstring>
#include <span>
#include <string_view>

#include "compiler/context/compile_context.h"
#include "compiler/statements/control_statements.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/context/data_references.h"
#include "compiler/instructions/move_builders.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "core/record_initialisers.h"
#include "core/file_description.h"

namespace vorn {

namespace {

constexpr size_t kOperand = 88;
constexpr size_t kClass = 118;
constexpr size_t kByReference = 119;
constexpr uint16_t kWorkClass = 22;
constexpr uint32_t kOpndByValue = 2;
constexpr uint8_t kRegConstant = 2;  // the copy moves from register 2 to 1
constexpr uint16_t kConstantAreaLength = 28;
constexpr std::string_view kNoApplication = "   ";

bool operand_is_constant(std::span<const uint8_t> operand) {
  return std::memcmp(operand.data() + 4, kNoApplication.data(), 3) == 0;
}

// The data-list type of the area a class names.
uint8_t area_type(uint8_t cls) {
  switch (cls) {
    case 5:
    case 4: return kDlfCopy3;
    case 7:
    case 6: return kDlfCopy2;
    default: return kDlfShared;
  }
}

bool emit_pass(sc& ctx, inst::pass& i) {
  if (!bld_ld_addr(&ctx, i.slot, 1)) return sc_report(ctx, kMsgPass);
  return sc_emit(ctx, i) || sc_report(ctx, kMsgPass);
}

bool pass_constant(sc& ctx, inst::pass& i, std::span<const uint8_t> operand) {
  celem e;
  mc_init_delem(e.data(), kWorkClass);
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, e, kRegConstant, kind, kOpndByValue)) return sc_report(ctx, kMsgPass);
  if (e.length() == 0 || e.length() > kConstantAreaLength) return sc_report(ctx, kMsgPass);
  i.slot = pc_get_ira(*ctx.process, kNoApplication, e.address(), kDlfPrivate28, 0);
  if (i.slot == 0) return sc_report(ctx, kMsgPass);
  if (!bld_ld_addr(&ctx, i.slot, 1) || !bld_mov_alp(&ctx, e.length())) return sc_report(ctx, kMsgPass);
  i.by_reference = 0;
  i.element_offset = 0;
  i.data_type = e.type();
  i.length = e.length();
  return emit_pass(ctx, i);
}

bool pass_value(sc& ctx, inst::pass& i, std::span<const uint8_t> operand) {
  if (operand_is_constant(operand)) return pass_constant(ctx, i, operand);
  celem e;
  mc_init_delem(e.data(), kWorkClass);
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, e, 0, kind, i.by_reference ? kOpndNoConstant : kOpndByValue)) {
    // A field of an application the compile does not know passes nothing.
    if (ctx.message == kMsgNoApplication) return true;
    return sc_report(ctx, kMsgPass);
  }
  pc& p = *ctx.process;
  const std::string_view appl(reinterpret_cast<const char*>(operand.data()) + 4, 3);
  i.slot = i.cls == 1 ? e.address() : pc_get_ira(p, appl, e.num("area_code"), area_type(i.cls), e.num("offset"));
  if (i.slot == 0) return sc_report(ctx, kMsgPass);
  i.element_offset = e.num("offset") + e.occ_offset();
  i.data_type = e.type();
  i.length = e.length();
  return emit_pass(ctx, i);
}

bool pass_file(sc& ctx, inst::pass& i, std::span<const uint8_t> operand) {
  pc& p = *ctx.process;
  const std::string_view appl(reinterpret_cast<const char*>(operand.data()) + 4, 3);
  const std::string_view name8(reinterpret_cast<const char*>(operand.data()) + 7, 8);
  std::array<uint8_t, kCap.size> cap{};
  // An unknown application raises the statement's message at run time.
  if (!pc_ap(p, appl, cap)) return bld_abort(&ctx, kMsgPass) || sc_report(ctx, kMsgPass);
  std::array<uint8_t, kCfi.size> cfi{};
  if (!pc_fi(p, cap, name8, cfi)) return sc_report(ctx, kMsgPass);
  const uint32_t record_area = get_u32(cfi.data(), kCfi.field("record_area").offset);
  i.slot = i.cls == 2 ? get_u32(cfi.data(), kCfi.field("control_ref").offset)
                      : pc_get_ira(p, appl, record_area, area_type(i.cls), 0);
  if (i.slot == 0) return sc_report(ctx, kMsgPass);
  i.length = get_u16(cfi.data(), kFdbImage.field("rec_len").offset);
  i.element_offset = 0;
  i.data_type = 0;
  return emit_pass(ctx, i);
}

}  // namespace

bool cmpl_pass(sc& ctx) {
  ctx.message = kMsgPass;
  const std::span<const uint8_t> operand(ctx.stmt.data() + kOperand, ctx.stmt.size() - kOperand);
  inst::pass i;
  i.cls = ctx.stmt[kClass];
  i.by_reference = ctx.stmt[kByReference] == '1' ? 1 : 0;
  std::memcpy(i.application.data(), operand.data() + 4, 3);
  switch (i.cls) {
    case 1:
    case 5:
    case 7: return pass_value(ctx, i, operand);
    case 2:
    case 3:
    case 4:
    case 6: return pass_file(ctx, i, operand);
    default: return sc_report(ctx, kMsgPass);
  }
}

}  // namespace vorn
