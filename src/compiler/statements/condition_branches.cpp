// Condition masks, the branch builder and the resolution of pending
// branches (condition_branches.h).
#include <cstring>

#include "compiler/statements/condition_branches.h"
#include "compiled/code_blocks.h"
#include "compiler/instructions/fused_instructions.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/file_manager.h"
#include "files/front/record_wrappers.h"

namespace vorn {

namespace {

constexpr uint16_t kTargetOffset = 4;

// Places a 12-byte branch at the current position and pushes it on the
// pending list; its target field stays 0 until it is resolved.
bool place_branch(sc& ctx, bool conditional, uint16_t mask, CodePosition& at) {
  const bool placed = conditional ? sc_emit(ctx, inst::branch{.target = {0, 0}, .mask = mask}, &at)
                                  : sc_emit(ctx, inst::jump{.target = {0, 0}, .mask = mask}, &at);
  if (!placed) {
    sc_error(ctx, kMsgEndNotEmitted);
    return false;
  }
  if (conditional) sc_fuse_branch(ctx, at);
  ctx.branches.pending.push_back({at, mask, conditional});
  return true;
}

// Whether a pending branch is resolved at a statement of mask n: a test
// that failed lands where states it did not accept may run; a jump over
// statements lands where the state it left is accepted again.
bool resolved_here(const PendingBranch& b, uint16_t n) {
  return b.conditional ? !mask_contained(n, b.mask) : mask_contained(sc_mask_merge(b.mask, n), n);
}

}  // namespace

CodePosition field_of(CodePosition at, uint16_t operand_offset) {
  return {at.block, static_cast<uint16_t>(at.offset + operand_offset)};
}

void sc_put_target(sc& ctx, CodePosition field_at, CodePosition target) {
  uint8_t* block = field_at.block == ctx.block ? ctx.block_mem : fm_read_addr(ctx.code_file, field_at.block);
  if (!block || field_at.offset + 4u > kCodeBlockUsable) {
    sys_err("SC", __LINE__, "branch target field %u:%u outside the code", field_at.block, field_at.offset);
    return;
  }
  put_u16(block, field_at.offset, target.block);
  put_u16(block, field_at.offset + 2u, target.offset);
}

uint16_t sc_mask_merge(uint16_t p, uint16_t n) {
  uint16_t merged = 0;
  for (int shift = 8; shift >= 0; shift -= 2) {
    const uint16_t column = (p >> shift) & 3u;
    merged = static_cast<uint16_t>(merged | (column == 3 ? n & (3u << shift) : column << shift));
  }
  return merged;
}

uint16_t sc_parse_cond(sc& ctx, const char cols[5]) {
  ctx.cond_width = sc_cond_width(cols);
  return sc_cond_mask(cols);
}

bool bld_branch(sc& ctx, const char cols[5]) {
  const uint16_t p = sc_parse_cond(ctx, ctx.cond);
  const uint16_t n = sc_parse_cond(ctx, cols);
  if (mask_contained(p, n)) return sc_fix_branches(ctx, n, kNoPosition, BranchKind::none);
  // When the old and the new columns cannot both hold, the old statements
  // jump over the new ones; otherwise the new ones test their columns.
  const bool conditional = mask_contained(sc_mask_merge(p, n), n);
  CodePosition at;
  if (!place_branch(ctx, conditional, conditional ? n : p, at)) return false;
  return sc_fix_branches(ctx, n, at, conditional ? BranchKind::conditional : BranchKind::unconditional);
}

bool sc_fix_branches(sc& ctx, uint16_t n, CodePosition at, BranchKind kind) {
  std::vector<PendingBranch>& pending = ctx.branches.pending;
  // The branch just emitted is the head; it waits for a later statement.
  size_t end = pending.size() - (kind == BranchKind::none || pending.empty() ? 0 : 1);
  CodePosition target = at.none() ? ctx.position() : at;
  std::vector<CodePosition> resolved;
  if (n == kMaskNothingTested) {
    for (size_t i = 0; i < end; ++i) sc_put_target(ctx, field_of(pending[i].at, kTargetOffset), ctx.position());
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end));
  } else {
    // In list order: from the most recent to the oldest.
    for (size_t i = end; i-- > 0;) {
      if (!resolved_here(pending[i], n)) continue;
      // A failed test must land on a test of the new columns, not past it.
      if (pending[i].conditional && kind != BranchKind::conditional) {
        CodePosition test;
        if (!place_branch(ctx, true, n, test)) return false;
        target = test;
        kind = BranchKind::conditional;
      }
      resolved.push_back(pending[i].at);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (CodePosition b : resolved) sc_put_target(ctx, field_of(b, kTargetOffset), target);
  }
  if (!ctx.branches.pending_definitions.empty()) sc_flush_labels(ctx, target);
  return true;
}

}  // namespace vorn
