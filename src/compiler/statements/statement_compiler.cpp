/*
 * Turns a stream of statement records into code, one group of like statements at a time.
 * sc_read_first loads the first record, and sc_cmpl then works one record ahead: ctx.stmt and
 * ctx.have_stmt hold the statement that comes next. For a group, sc_cmpl opens a TOC record,
 * cmpl_ep sends the statements through the verb table, and the TOC record is closed with the range
 * of traps written meanwhile. Condition columns are compared with ctx.cond from statement to
 * statement, and a change goes through the branch builder. Nested runs share this context, so they
 * leave the group's ending to the outer run.
 */
#include "compiler/statements/statement_compiler.h"

#include <cstring>

#include "compiled/debug_records.h"
#include "compiler/context/compile_errors.h"
#include "compiler/statements/condition_branches.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/statement_verbs.h"
#include "editors/statement_record.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr char kBlankCond[5] = {' ', ' ', ' ', ' ', ' '};
constexpr uint32_t kEventPointOffset = kStmt.field("event_point").offset;
constexpr uint8_t kLibraryKind = 6;  // owner kind of a library subroutine's statements
constexpr uint8_t kAlternateImageEvents[] = {21, 25};
// finish_toc writes kTocRecord.size bytes straight out of ctx.toc, so the two sizes must agree.
static_assert(sizeof(sc::toc) == kTocRecord.size);

uint16_t verb_of(const uint8_t* s) { return get_u16(s, kStmtVerbOffset); }
uint32_t number_of(const uint8_t* s) { return get_u32(s, kStmtNumberOffset); }
bool stamp_line(const std::array<uint8_t, kStmt.size>& s) {
  dstmt d;
  d.bytes = s;
  return is_stamp_line(d);
}

// Same group: bytes 0-30, 32-37, 40-43 and 44 equal.
bool same_group(const uint8_t* a, const uint8_t* b) {
  // Byte 31 and bytes 38-39 are left out, so statements that differ only there stay in one group.
  return std::memcmp(a, b, 31) == 0 && std::memcmp(a + 32, b + 32, 6) == 0 && std::memcmp(a + 40, b + 40, 5) == 0;
}

// Reads the next statement into ctx.stmt; false at the end of the
// statements (an internal error when the read failed otherwise).
bool read_next(sc& ctx, const char* who) {
  uint16_t length = 0;
  ctx.have_stmt = ctx.stmt_file && read_next_into(ctx.stmt_file, ctx.stmt.data(), kStmt.size, &length);
  // Status kFmNotFound is the normal end of the statements and is not logged; any other status is,
  // though the caller gets false either way.
  if (!ctx.have_stmt && ctx.stmt_file && ctx.stmt_file->status != kFmNotFound)
    sys_err("SC", __LINE__, "%s - dstmt read failed (status %u)", who, ctx.stmt_file->status);
  return ctx.have_stmt;
}

void put_position(uint8_t* rec, size_t off, CodePosition at) {
  put_u16(rec, off, at.block);
  put_u16(rec, off + 2, at.offset);
}

void write_trap(sc& ctx, CodePosition at) {
  pc& p = *ctx.process;
  if (!ctx.toc_open || !p.trap_file) return;
  uint8_t rec[kTrapRecord.size] = {};
  // Without a position the field keeps the zeros of the initialiser.
  if (!at.none()) put_position(rec, kTrapRecord.field("position").offset, at);
  put_u32(rec, kTrapRecord.field("stmt_no").offset, number_of(ctx.stmt.data()));
  put_u16(rec, kTrapRecord.field("event_point").offset, ctx.toc[kTocRecord.field("event_point").offset]);
  put_u8(rec, kTrapRecord.field("sequence").offset, ctx.toc[kTocRecord.field("sequence").offset]);
  if (!write_from(p.trap_file, rec, sizeof rec)) {
    sys_err("SC", __LINE__, "Trap write failed (status %u)", p.trap_file->status);
    return;
  }
  // Counted only after a successful write, so the count is also the index of the next trap, which
  // start_toc and finish_toc use for the group's range.
  em_set_count(p, "trap_count", em_count(p, "trap_count") + 1);
}

// Prepares the TOC record of the group whose first statement is in ctx.stmt.
void start_toc(sc& ctx, uint8_t event_point) {
  pc& p = *ctx.process;
  // A kEventPointR group gets no TOC record, and no traps either, because write_trap tests
  // toc_open.
  ctx.toc_open = event_point != kEventPointR;
  if (!ctx.toc_open) return;
  uint8_t* r = ctx.toc.data();
  ctx.toc.fill(0);
  put_u8(r, kTocRecord.field("sequence").offset, ctx.toc_sequence++);
  // With 12 traps already written, a group that writes three gets first_trap 12 here and last_trap
  // 14 in finish_toc.
  put_u32(r, kTocRecord.field("first_trap").offset, em_count(p, "trap_count"));
  uint8_t toc_event = event_point;
  auto owner = static_cast<uint16_t>(p.owner_number);
  // The statements of a library subroutine copied in by a COPY name the
  // innermost COPY's library.
  if (ctx.stmt[0] == kLibraryKind && ctx.copy_library) {
    // write_trap copies the event point from the TOC record, so the traps of these statements
    // carry kEventPointCopied too.
    toc_event = kEventPointCopied;
    owner = static_cast<uint16_t>(get_u32(ctx.copy_library, kClib.field("serial").offset));
  }
  put_u8(r, kTocRecord.field("event_point").offset, toc_event);
  put_u16(r, kTocRecord.field("owner").offset, owner);
  em_set_count(p, "toc_count", em_count(p, "toc_count") + 1);
}

void finish_toc(sc& ctx) {
  pc& p = *ctx.process;
  if (!ctx.toc_open) return;
  ctx.toc_open = false;
  if (!p.toc_file) return;
  put_u32(ctx.toc.data(), kTocRecord.field("last_trap").offset, em_count(p, "trap_count") - 1);
  if (!write_from(p.toc_file, ctx.toc.data(), kTocRecord.size))
    sys_err("SC", __LINE__, "TOC write failed (status %u)", p.toc_file->status);
}

// A change of the condition columns to cols before the statement in
// ctx.stmt. The same columns as text only bind the labels waiting for a
// position; other columns go through the branch builder, even when their
// mask is the same.
bool change_condition(sc& ctx, const char cols[5]) {
  if (std::memcmp(cols, ctx.cond, 5) == 0) {
    CodePosition here = kNoPosition;
    sc_flush_labels(ctx, here);
    // Blank first column means no condition at all; 10 is what sc_cond_width gives for five
    // blanks.
    if (cols[0] == ' ') ctx.cond_width = 10;
    return true;
  }
  if (!bld_branch(ctx, cols)) return false;
  // Taken over only once the branch is built, so after a failure ctx.cond still names the old
  // columns.
  std::memcpy(ctx.cond, cols, 5);
  return true;
}

// The statement's own columns with the base condition of a COPY in front
// (as many of its non-blank columns as fit).
void apply_base_condition(sc& ctx, char* cols) {
  if (std::memcmp(ctx.base_cond, kBlankCond, 5) == 0) return;
  char merged[5];
  std::memcpy(merged, kBlankCond, 5);
  int n = 0;
  // Base "T" with own "F" gives "TF"; a base that fills all five columns leaves no room for the
  // statement's own.
  for (int i = 0; i < 5 && ctx.base_cond[i] != ' '; ++i) merged[n++] = ctx.base_cond[i];
  for (int i = 0; i < 5 && n < 5; ++i)
    if (cols[i] != ' ') merged[n++] = cols[i];
  std::memcpy(cols, merged, 5);
}

void compile_statement(sc& ctx, bool nested) {
  uint8_t* s = ctx.stmt.data();
  char* cols = reinterpret_cast<char*>(s + kStmtCondOffset);
  char own[5];
  // The merged columns are written into ctx.stmt for the verb's compile function, and the
  // statement's own are put back at the end, so that cmpl_ep keeps the record with its own
  // columns.
  std::memcpy(own, cols, 5);
  apply_base_condition(ctx, cols);
  const uint16_t verb = verb_of(s);
  const bool no_code = verb == kVerbLabel || verb == kVerbComment || verb == kVerbComment2;
  bool ok = no_code || change_condition(ctx, cols);
  // Written after the condition change, so the trap points behind any branch just emitted. Labels
  // and comments produce no code and get a trap without position.
  write_trap(ctx, no_code ? kNoPosition : ctx.position());
  if (nested) s[kEventPointOffset] = ctx.copy_event_point;
  if (ok) {
    ctx.message = 0;
    if (verb >= kVerbCount) sc_error(ctx, kMsgNotCompilable);
    // The range test must come before the table lookup, which the verb indexes.
    ok = verb < kVerbCount && verb_compiler(verb)(ctx);
  }
  if (!ok) ctx.failed = true;
  std::memcpy(cols, own, 5);
}

// A BEG LOOP without its END LOOP: reported against the BEG LOOP, and its
// exits keep an undefined target.
void report_open_loops(sc& ctx) {
  for (auto& kind : ctx.branches.loops)
    for (LoopSlot& slot : kind) {
      if (!slot.open()) continue;
      pc_add_cmpl_err(*ctx.process, static_cast<uint16_t>(CmplErrKind::statement), slot.statement, kMsgLoopNotClosed);
      for (CodePosition exit : slot.exits) sc_put_target(ctx, exit, kUndefinedTarget);
      slot.exits.clear();
      ctx.failed = true;
    }
}

// Errors at the end of a group name its last statement.
void end_group(sc& ctx, const std::array<uint8_t, kStmt.size>& last) {
  // ctx.stmt already holds the lookahead statement; it is set aside while errors are reported
  // against the last one, and put back for the next group.
  const std::array<uint8_t, kStmt.size> next = ctx.stmt;
  ctx.stmt = last;
  // Going back to blank columns ends the open conditions before the end_event instruction is
  // emitted.
  const bool ok = bld_branch(ctx, kBlankCond);
  if (ok) {
    std::memcpy(ctx.cond, kBlankCond, 5);
    if (!sc_emit(ctx, inst::end_event{})) {
      sc_error(ctx, kMsgEndNotEmitted);
      ctx.failed = true;
    }
  } else {
    ctx.failed = true;
  }
  if (!sc_cmpl_ext_labels(ctx)) ctx.failed = true;
  report_open_loops(ctx);
  ctx.stmt = next;
}

// Passes over the statements of a group that cannot be compiled.
bool skip_group(sc& ctx) {
  const std::array<uint8_t, kStmt.size> first = ctx.stmt;
  // On true, ctx.stmt holds the first statement of the next group, ready for the loop in sc_cmpl.
  while (read_next(ctx, "sc_cmpl()"))
    if (!same_group(first.data(), ctx.stmt.data())) return true;
  return false;
}

}  // namespace

// Compiles a statement built in memory as if it had been read, then restores the current one. It
// writes no trap, applies no COPY base condition and does not set ctx.failed; the caller must act
// on false. ctx.cond stays at the generated statement's columns.
bool sc_cmpl_generated(sc& ctx, const std::array<uint8_t, kStmt.size>& stmt, VerbCompiler compile) {
  const std::array<uint8_t, kStmt.size> current = ctx.stmt;
  ctx.stmt = stmt;
  bool ok = change_condition(ctx, reinterpret_cast<const char*>(ctx.stmt.data() + kStmtCondOffset));
  if (ok) {
    ctx.message = 0;
    ok = compile(ctx);
  }
  ctx.stmt = current;
  return ok;
}

bool sc_read_first(sc& ctx, const uint8_t* prefix, uint16_t prefix_length) {
  // Cleared first, so that sc_cmpl finds nothing to compile if positioning fails.
  ctx.have_stmt = false;
  if (!ctx.stmt_file) {
    sys_err("SC", __LINE__, "No statement file");
    return false;
  }
  if (!start_at(ctx.stmt_file, 0, prefix, prefix_length)) return false;
  return read_next(ctx, "sc_cmpl()");
}

// Only records the error; marking the compile as failed is left to the caller.
void sc_error(sc& ctx, uint32_t message) {
  if (!ctx.process) {
    sys_err("SC", __LINE__, "sc_error() - no process compile");
    return;
  }
  pc_add_cmpl_err(*ctx.process, static_cast<uint16_t>(CmplErrKind::statement), ctx.stmt, message);
}

bool cmpl_comment(sc& ctx) {
  // These columns match no text of blanks and T, F, 1 or 0, so the next such statement goes
  // through the branch builder instead of the equal-columns shortcut.
  std::memcpy(ctx.cond, "?????", 5);
  return true;
}

// Two bits a column, the first column highest: 1 true, 2 false, 3 either. "TF" and three blanks
// give 01 10 11 11 11, or 0x1BF; five blanks give 0x3FF.
uint16_t sc_cond_mask(const char cols[5]) {
  uint16_t mask = 0;
  for (int i = 0; i < 5; ++i) {
    const uint16_t bits = (cols[i] == 'T' || cols[i] == '1') ? 1 : (cols[i] == 'F' || cols[i] == '0') ? 2 : 3;
    mask = static_cast<uint16_t>(mask << 2 | bits);
  }
  return mask;
}

// Counts the mask bits from the first blank column on: "TF" and three blanks give 6, five filled
// columns give 0.
uint8_t sc_cond_width(const char cols[5]) {
  for (int i = 0; i < 5; ++i)
    if (cols[i] == ' ') return static_cast<uint8_t>(2 * (5 - i));
  return 0;
}

bool cmpl_ep(sc& ctx, bool nested) {
  if (!nested) {
    std::memcpy(ctx.cond, kBlankCond, 5);
    ctx.cond_width = 10;
  }
  // Copied before compiling, because a nested compile overwrites the event point in ctx.stmt,
  // which would upset the group comparison.
  const std::array<uint8_t, kStmt.size> first = ctx.stmt;
  std::array<uint8_t, kStmt.size> last = first;
  bool more = false;
  while (true) {
    // A C in the first condition column keeps the statement out of the code; it leaves only a trap
    // without position.
    if (ctx.stmt[kStmtCondOffset] == 'C') write_trap(ctx, kNoPosition);
    else compile_statement(ctx, nested);
    last = ctx.stmt;
    if (!read_next(ctx, "cmpl_ep()")) break;
    if (!same_group(first.data(), ctx.stmt.data())) {
      // A stamp line ahead of the next group is read past; if nothing follows it, there is no more
      // to compile.
      more = !stamp_line(ctx.stmt) || read_next(ctx, "cmpl_ep()");
      break;
    }
  }
  if (nested) return false;
  end_group(ctx, last);
  return more;
}

bool sc_cmpl(sc& ctx, bool nested) {
  if (!ctx.process) {
    sys_err("SC", __LINE__, "sc_cmpl() - no process compile");
    return false;
  }
  // A nested run starts with a clear flag so that its result speaks for itself alone; an earlier
  // failure is put back at the end.
  const bool failed_before = nested && ctx.failed;
  if (nested) ctx.failed = false;
  if (!ctx.code_file && !sc_code_start(ctx, ctl.sys_level)) return false;
  if (!nested) ctx.entries.fill(kNoPosition);
  uint32_t alternate_image = 0;
  bool more = ctx.have_stmt;
  while (more) {
    if (stamp_line(ctx.stmt) && !read_next(ctx, "sc_cmpl()")) break;
    const uint8_t event_point = ctx.stmt[kEventPointOffset];
    if (!nested) {
      // The event-point byte indexes the entry table: a group it cannot
      // name is refused as a whole.
      if (event_point >= kEventPointSlots) {
        sc_error(ctx, kMsgEndNotEmitted);
        ctx.failed = true;
        more = skip_group(ctx);
        continue;
      }
      ctx.entries[event_point] = ctx.position();
      std::memcpy(ctx.base_cond, kBlankCond, 5);
      // Cleared for each group, so the test after cmpl_ep sees only what this group set. The bit
      // is gathered from the groups of the listed events and stored in ctx.flags after the loop.
      ctx.flags &= ~kScUsesAlternateImage;
    }
    // Must come before cmpl_ep, since traps are written only while a TOC record is open.
    start_toc(ctx, event_point);
    more = cmpl_ep(ctx, nested);
    finish_toc(ctx);
    for (uint8_t ep : kAlternateImageEvents)
      if (!nested && event_point == ep) alternate_image |= ctx.flags & kScUsesAlternateImage;
    if (nested) break;
  }
  if (!nested) ctx.flags = (ctx.flags & ~kScUsesAlternateImage) | alternate_image;
  if (failed_before) ctx.failed = true;
  return !ctx.failed;
}

}  // namespace vorn
