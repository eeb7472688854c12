// The statements of one frame, image or child (or the generated statements
// of an item): the design's STMT file attached with a scope on that owner's
// key, compiled, and the entries of the owner's event points handed back.
#include <cstring>
#include <vector>

#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build/process_build.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/process_blocks.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"
#include "files/keys/record_scopes.h"

namespace vorn {

namespace {

// The fields that owner_scope fills add up to this: 31 + 1 + 4 + 1 + 1 + 2 + 4 = 44 bytes.
constexpr uint16_t kOwnerKeyLength = 44;  // up to the event-point byte
constexpr uint16_t kEventPointAt = kStmt.field("event_point").offset;

}  // namespace

// Leaves high_length alone, and pc_cmpl_owner takes a zero there to mean a prefix scope: every
// event point of the owner falls inside it.
OwnerScope owner_scope(const pc& p, uint8_t frame_class, uint32_t frame_no, uint8_t image_no, uint8_t option,
                       uint32_t child_no) {
  OwnerScope s;
  uint8_t* k = s.low.data();
  std::memcpy(k, p.dproc, 31);  // process type and name
  k[kStmt.field("frame_part1").offset] = frame_class;
  put_u32(k, kStmt.field("frame_part2").offset, frame_no);
  k[kStmt.field("owner_part1").offset] = image_no;
  k[kStmt.field("owner_part2").offset] = option;
  std::memcpy(k + kStmt.field("owner_part3").offset, "  ", 2);
  put_u32(k, kStmt.field("owner_part4").offset, child_no);
  s.low_length = kOwnerKeyLength;
  return s;
}

// Narrows an owner's scope to a span of event points. Both bounds share the 44 owner bytes and
// differ only in the event-point byte, so low must be copied to high before either byte is set.
OwnerScope owner_scope_between(OwnerScope scope, uint8_t from, uint8_t to) {
  scope.high = scope.low;
  scope.low[kEventPointAt] = from;
  scope.high[kEventPointAt] = to;
  scope.low_length = scope.high_length = kEventPointAt + 1;
  return scope;
}

// An owner without statements is a success: the result is true and every entry stays kNoCode. In
// that case, and when the compile fails, uses_alternate is not written, so the caller sets it
// beforehand.
bool pc_cmpl_file(pc& p, arb* file, const uint8_t* low, uint16_t low_length, uint32_t owner, uint8_t first,
                  uint8_t count, uint32_t* entries, bool* uses_alternate) {
  for (uint8_t i = 0; i < count; ++i) entries[i] = code_ref(kNoCode, 0);
  sc& ctx = p.stmt;
  arb* const outer = ctx.stmt_file;
  const uint32_t outer_owner = p.owner_number;
  // The caller's file is put back on success and failure alike, because pc_cmpl_owner detaches
  // this one as soon as the call returns.
  ctx.stmt_file = file;
  bool ok = true;
  if (sc_read_first(ctx, low, low_length)) {
    // Reached only once a statement has been read, so an owner without any starts no code file.
    if (!ctx.code_file) sc_code_start(ctx, p.sub_file_level);
    p.owner_number = owner;
    // Each owner's compile answers for its own statements.
    ctx.failed = false;
    ok = sc_cmpl(ctx, false);
    if (ok) {
      for (uint8_t i = 0; i < count; ++i) {
        // The context indexes entries by event point, the caller's array from zero: with first 3
        // and count 2, entries 3 and 4 land in slots 0 and 1.
        const CodePosition at = ctx.entries[first + i];
        entries[i] = code_ref(at.block, at.offset);
      }
      if (uses_alternate) *uses_alternate = (ctx.flags & kScUsesAlternateImage) != 0;
    }
  }
  // The process's own statements, compiled last, belong to no owner.
  ctx.stmt_file = outer;
  p.owner_number = outer_owner;
  return ok;
}

bool pc_cmpl_owner(pc& p, const OwnerScope& scope, uint32_t owner, uint8_t first, uint8_t count, uint32_t* entries,
                   bool* uses_alternate) {
  // Set here as well, since the early returns below never reach pc_cmpl_file.
  for (uint8_t i = 0; i < count; ++i) entries[i] = code_ref(kNoCode, 0);
  if (uses_alternate) *uses_alternate = false;
  const auto& stmt = p.design[static_cast<size_t>(DesignSlot::stmt)];
  // A design without an open STMT file has nothing to compile, which is no error.
  if (!stmt || !stmt->access) return true;
  scb range;
  range.type = kScbKeyRange;
  range.key_number = 0;
  range.low = scope.low.data();
  range.low_length = scope.low_length;
  if (scope.high_length) {
    range.high = scope.high.data();
    range.high_length = scope.high_length;
  } else {
    range.flags = kRangePrefix;
  }
  AttachRequest request;
  request.scopes = &range;
  arb* scoped = fm_attach(stmt->access, &request, p.level);
  if (!scoped) {
    sys_err("PCBLD", __LINE__, "bad dstmt attach");
    return false;
  }
  const bool ok = pc_cmpl_file(p, scoped, scope.low.data(), scope.low_length, owner, first, count, entries,
                               uses_alternate);
  // Detached whether or not the compile succeeded; the result was kept first.
  fm_detach_or_report(scoped, "PC", __LINE__);
  return ok;
}

// The record is read with a hold before it is rewritten. The bytes read are discarded: the
// caller's record replaces them whole.
bool pc_rewrite(arb* file, uint8_t key_number, const uint8_t* key, uint16_t key_length, const uint8_t* record,
                uint16_t size, const char* failure) {
  std::vector<uint8_t> held(size);
  if (read_by_key(file, key_number, key, key_length, held.data(), size, arb_mode::kHold) &&
      rewrite_from(file, record, size))
    return true;
  err_report(file->status, failure, "PC", __LINE__);
  return false;
}

// The key is taken from the record itself, four bytes at key_offset, so that field must already be
// filled in.
bool pc_rewrite_by_id(arb* file, const uint8_t* record, uint16_t size, uint16_t key_offset, const char* failure) {
  return pc_rewrite(file, 0, record + key_offset, 4, record, size, failure);
}

}  // namespace vorn
