// SCAN: the scan instruction (580) and its option block, the code the scan
// facility runs (as event point 46) when the user picks a record of the
// scanned file:
//
//   +0        IF "0LA" SCANOPT FI NAM = the scanned file's name
//   +1  T     SET receiving field from the scanned field (SCAN form: the
//             value in the scan facility's current record)
//   +2  T     DISPLAY the receiving field
//   +3        END
//
// The four statements carry the SCAN statement's owner bytes (0-36),
// event point 46 and the SCAN's statement number + 0 to + 3. The
// instruction jumps over the block when the SCAN runs; the block is
// compiled apart from the statements around it, so no branch of theirs
// lands in it and none of its own leaves it.
//
// DISPLAY is compiled by the image statements (image_statements.cpp).
#include <algorithm>
#include <cstring>

#include "compiler/context/compile_context.h"
#include "compiler/statements/condition_branches.h"
#include "compiler/statements/control_statements.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/field_statements.h"
#include "compiler/statements/file_statement_start.h"
#include "compiler/statements/file_statements.h"
#include "compiler/statements/operands.h"
#include "compiler/context/scan_records.h"
#include "compiler/statements/statement_compiler.h"
#include "compiler/statements/test_statements.h"
#include "core/bytes.h"
#include "editors/statement_record.h"

namespace vorn {

namespace {

using StmtRec = std::array<uint8_t, kStmt.size>;

constexpr size_t kReceivingField = 88;
constexpr size_t kScanField = 118;
constexpr size_t kOwnerBytes = 37;  // bytes 0-36 of the SCAN statement
constexpr size_t kRelationAt = 148;
constexpr size_t kDisplayOccurrenceAt = 118;
constexpr uint8_t kScanEventPoint = 46;
constexpr uint8_t kRelationEqual = 1;
constexpr uint8_t kReadBit = 1;
constexpr std::string_view kScanFileField = "SCANOPT FI NAM";

// A statement of the option block: the SCAN's owner bytes, event point 46,
// its line, columns and verb; operands blank.
StmtRec option_statement(const StmtRec& scan, uint32_t line_offset, const char* cols, uint16_t verb) {
  StmtRec r{};
  std::memcpy(r.data(), scan.data(), kOwnerBytes);
  std::memset(r.data() + kStmt.field("owner_part3").offset, ' ', 2);
  r[kStmt.field("event_point").offset] = kScanEventPoint;
  std::memset(r.data() + kStmt.field("blanks").offset, ' ', 3);
  put_u32(r.data(), kStmt.field("stmt_no").offset, get_u32(scan.data(), kStmt.field("stmt_no").offset) + line_offset);
  std::memcpy(r.data() + kStmtCondOffset, cols, 5);
  r[kStmtCondOffset + 5] = ' ';
  put_u16(r.data(), kStmtVerbOffset, verb);
  std::memset(r.data() + kStmtOperand1, ' ', kStmt.size - kStmtOperand1);
  return r;
}

// A field operand {occurrence 1, a number, application, name}.
void put_field_operand(StmtRec& r, size_t at, std::string_view appl, std::string_view name) {
  put_u16(r.data(), at, 1);
  put_u16(r.data(), at + 2, 0);
  std::memcpy(r.data() + at + 4, appl.data(), 3);
  std::memcpy(r.data() + at + 7, name.data(), std::min<size_t>(name.size(), 23));
}

// The condition state of the code around the option block, put aside
// while the block is compiled.
struct AroundBlock {
  std::vector<PendingBranch> pending;
  std::list<LabelNode> definitions;
  char cond[5];
  uint8_t width;

  explicit AroundBlock(sc& ctx)
      : pending(std::move(ctx.branches.pending)), definitions(std::move(ctx.branches.pending_definitions)),
        width(ctx.cond_width) {
    std::memcpy(cond, ctx.cond, 5);
    ctx.branches.pending.clear();
    ctx.branches.pending_definitions.clear();
    std::memcpy(ctx.cond, "     ", 5);
    ctx.cond_width = 10;
  }
  void restore(sc& ctx) {
    ctx.branches.pending = std::move(pending);
    ctx.branches.pending_definitions = std::move(definitions);
    std::memcpy(ctx.cond, cond, 5);
    ctx.cond_width = width;
  }
};

// The option block; false when one of its statements failed (each reports
// its own error).
bool cmpl_scan_opt(sc& ctx, const StatementFile& file) {
  const StmtRec scan = ctx.stmt;
  StmtRec test = option_statement(scan, 0, "     ", kVerbIf);
  put_field_operand(test, kStmtOperand1, "0LA", kScanFileField);
  std::memcpy(test.data() + kStmtOperand2 + 7, file.name, 8);
  test[kRelationAt] = kRelationEqual;

  StmtRec set = option_statement(scan, 1, "T    ", kVerbScan);
  std::memcpy(set.data() + kStmtOperand1, scan.data() + kReceivingField, kFieldOperandSize);
  std::memcpy(set.data() + kStmtOperand2, scan.data() + kScanField, kFieldOperandSize);

  StmtRec display = option_statement(scan, 2, "T    ", kVerbDisplay);
  std::memcpy(display.data() + kStmtOperand1, scan.data() + kReceivingField, kFieldOperandSize);
  std::memcpy(display.data() + kDisplayOccurrenceAt, scan.data() + kReceivingField, 4);

  const StmtRec end = option_statement(scan, 3, "     ", kVerbEnd);

  AroundBlock around(ctx);
  bool ok = sc_cmpl_generated(ctx, test, sc_tst_opnds);
  ok &= sc_cmpl_generated(ctx, set, cmpl_set);
  if (verb_built(kVerbDisplay)) ok &= sc_cmpl_generated(ctx, display, verb_compiler(kVerbDisplay));
  ok &= sc_cmpl_generated(ctx, end, cmpl_end);
  around.restore(ctx);
  return ok;
}

}  // namespace

bool cmpl_scan(sc& ctx) {
  ctx.message = kMsgScan;
  pc& p = *ctx.process;
  const std::span<const uint8_t> operand = sc_operand_at(ctx, kScanField);
  if (operand[4] == ' ' && operand[5] == ' ' && operand[6] == ' ') return sc_report(ctx, kMsgConstantRefused);
  celem field;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, field, 0, kind, 0)) {
    if (ctx.message != kMsgNoApplication) return sc_report(ctx, ctx.message ? ctx.message : kMsgScan);
    return bld_abort(&ctx, kMsgUnknownApplication) || sc_report(ctx, kMsgScan);
  }
  StatementFile f;
  const auto* appl = reinterpret_cast<const char*>(operand.data()) + 4;
  const FileStart start = sc_resolve_file(ctx, std::string_view(appl, 3), field.text("file_name"), f);
  if (start != FileStart::resolved) return start == FileStart::aborted;
  ctx.message = kMsgScan;
  f.add_access(kReadBit);
  pc_scan_cnst(p, f.cap, f.cfi, false);
  CodePosition continue_at;
  if (!bld_fi_580(ctx, f.target(), &continue_at)) return sc_report(ctx, ctx.message);
  f.clear_start_open_check();
  if (!f.save(p)) return sc_report(ctx, kMsgScan);
  const bool block = cmpl_scan_opt(ctx, f);
  sc_put_target(ctx, continue_at, ctx.position());
  return block;
}

}  // namespace vorn
