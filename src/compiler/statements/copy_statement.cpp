// COPY: compiles the statements of a library subroutine (process type 6 of
// an application's STMT design file) in place, as one nested group.
//
//   COPY   application (3) at 88, library subroutine name (30) at 91
//
// The copied statements run at the COPY's event point, under the COPY's
// condition columns put in front of their own (up to five columns in all).
// Their code stands between two marks: 460, which holds the position after
// the block (where a debugger's step over the COPY stops), and 462.
//
// The guard file "RC" holds one record per COPY in progress, keyed by the
// operand: a library that is being copied already copies itself, which is
// refused (101180), as is a COPY nested 50 deep. Each library copied gets a
// library record ("LI": application, name, serial number, the change stamp
// of its PROCESS record) that the loader compares to find a changed
// subroutine.
#include <cstring>
#include <span>
#include <string_view>

#include "compiler/context/compile_context.h"
#include "compiler/statements/condition_branches.h"
#include "compiler/statements/control_statements.h"
#include "compiler/context/data_references.h"
#include "compiled/em_files.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "editors/statement_record.h"

namespace vorn {

namespace {

constexpr size_t kOperands = 88;
constexpr size_t kNameLength = 30;
constexpr uint8_t kSubroutine = 6;
constexpr uint32_t kMaxCopyDepth = 50;
constexpr uint16_t kGuardKeyLength = 33;

struct CopyOperand {
  std::string_view application;  // 3
  std::string_view name;         // 30
};

CopyOperand operand_of(const sc& ctx) {
  const char* o = reinterpret_cast<const char*>(ctx.stmt.data() + kOperands);
  return {{o, 3}, {o + 3, kNameLength}};
}

// An application's design file, open at the current level for the COPY.
struct DesignFile {
  SysFileDesc desc{};
  arb* access = nullptr;
  DesignFile(DesignFileFn describe, std::string_view appl, std::string_view ver) {
    if (describe(desc.fd, KeyArray(desc.keys), SegArray(desc.segs), appl, ver) &&
        fm_open(desc.fd, ctl.cur_level, fm_option::kSystemOwn, 1, 15))
      access = desc.fd.arb;
  }
  ~DesignFile() {
    if (access && !fm_close(access, 0)) sys_err("SC", __LINE__, "can't close COPY stmt file");
  }
  DesignFile(const DesignFile&) = delete;
  DesignFile& operator=(const DesignFile&) = delete;
};

// The guard record of a COPY in progress; false (reported by the caller)
// when the library is being copied already.
bool enter_guard(sc& ctx, const CopyOperand& o, bool& internal_error) {
  pc& p = *ctx.process;
  internal_error = false;
  if (!pc_create_fi(p.rc_file, em_fd_rc, "can't create RECURSE file", p.level)) {
    internal_error = true;
    return false;
  }
  uint8_t record[kCopyGuard.size] = {};
  std::memcpy(record, o.application.data(), 3);
  std::memcpy(record + 3, o.name.data(), kNameLength);
  // Looked up first: the guard's key is not declared unique in every
  // driver, and a second record would hide the recursion.
  uint8_t found[kCopyGuard.size];
  if (read_by_key(p.rc_file, 0, record, kGuardKeyLength, found, sizeof found)) return false;
  if (write_from(p.rc_file, record, sizeof record)) return true;
  if (p.rc_file->status != kFmDuplicateKey) {
    sys_err("SC", __LINE__, "can't hold recurse block (status %u)", p.rc_file->status);
    internal_error = true;
  }
  return false;
}

void leave_guard(sc& ctx, const CopyOperand& o) {
  pc& p = *ctx.process;
  uint8_t key[kGuardKeyLength];
  std::memcpy(key, o.application.data(), 3);
  std::memcpy(key + 3, o.name.data(), kNameLength);
  uint8_t record[kCopyGuard.size];
  if (!read_by_key(p.rc_file, 0, key, sizeof key, record, sizeof record, arb_mode::kHold) || !fm_del(p.rc_file))
    sys_err("SC", __LINE__, "can't throw away recurse arb (status %u)", p.rc_file->status);
}

// The library record of the subroutine, written on its first COPY; its
// serial number names the library in the debugger's table of contents.
bool library_record(sc& ctx, const CopyOperand& o, const uint8_t* dproc, std::array<uint8_t, kClib.size>& out) {
  pc& p = *ctx.process;
  if (!pc_create_fi(p.li_file, em_fd_li, "clib file create failed", p.level)) return false;
  uint8_t key[kGuardKeyLength];
  std::memcpy(key, o.application.data(), 3);
  std::memcpy(key + 3, o.name.data(), kNameLength);
  if (read_by_key(p.li_file, 1, key, sizeof key, out.data(), static_cast<uint16_t>(out.size()))) return true;
  out.fill(0);
  std::memcpy(out.data(), key, sizeof key);
  put_u32(out.data(), kClib.field("serial").offset, ++ctx.branches.library_counter);
  const size_t stamp = kClib.field("stamp").offset;
  put_u32(out.data(), stamp, dproc ? get_u32(dproc, kProcess.field("mod_stamp").offset) : 0xFFFFFFFFu);
  put_u32(out.data(), stamp + 4, dproc ? get_u32(dproc, kProcess.field("mod_stamp").offset + 4) : 0);
  if (write_from(p.li_file, out.data(), static_cast<uint16_t>(out.size()))) return true;
  sys_err("SC", __LINE__, "clib write failed (status %u)", p.li_file->status);
  return false;
}

bool empty_block(sc& ctx) {
  CodePosition mark;
  if (!sc_emit(ctx, inst::copy_mark{.kind = kSubroutine}, &mark) || !sc_emit(ctx, inst::copy_end{})) return false;
  sc_put_target(ctx, field_of(mark, 4), ctx.position());
  return true;
}

// The copied statements between the marks, then the COPY's own columns
// again, as a change of condition in the group would give them.
bool ib_copy_block(sc& ctx, arb* statements, const CopyOperand& o, const uint8_t* library) {
  const std::array<uint8_t, kStmt.size> copy_statement = ctx.stmt;
  const char* cols = reinterpret_cast<const char*>(copy_statement.data() + kStmtCondOffset);
  arb* outer_file = ctx.stmt_file;
  const bool outer_have = ctx.have_stmt;
  char outer_base[5];
  std::memcpy(outer_base, ctx.base_cond, 5);
  const uint8_t* outer_library = ctx.copy_library;
  const uint8_t outer_event_point = ctx.copy_event_point;
  // The copied group has a table-of-contents record of its own.
  const std::array<uint8_t, 12> outer_toc = ctx.toc;
  const bool outer_toc_open = ctx.toc_open;

  CodePosition mark;
  if (!sc_emit(ctx, inst::copy_mark{.kind = kSubroutine}, &mark)) return false;
  // The COPY's columns, its base included, become the base of the copy.
  std::memcpy(ctx.base_cond, cols, 5);
  ctx.copy_event_point = copy_statement[kStmt.field("event_point").offset];
  ctx.copy_library = library;
  ctx.stmt_file = statements;
  uint8_t prefix[1 + kNameLength];
  prefix[0] = kSubroutine;
  std::memcpy(prefix + 1, o.name.data(), kNameLength);
  ++ctx.branches.copy_depth;
  bool ok = true;
  if (sc_read_first(ctx, prefix, sizeof prefix)) ok = sc_cmpl(ctx, true);
  --ctx.branches.copy_depth;

  ctx.stmt = copy_statement;
  ctx.stmt_file = outer_file;
  ctx.have_stmt = outer_have;
  std::memcpy(ctx.base_cond, outer_base, 5);
  ctx.copy_library = outer_library;
  ctx.copy_event_point = outer_event_point;
  ctx.toc = outer_toc;
  ctx.toc_open = outer_toc_open;
  if (std::memcmp(cols, ctx.cond, 5) == 0) {
    CodePosition here = kNoPosition;
    sc_flush_labels(ctx, here);
    if (cols[0] == ' ') ctx.cond_width = 10;
  } else if (bld_branch(ctx, cols)) {
    std::memcpy(ctx.cond, cols, 5);
  } else {
    ok = false;
  }
  CodePosition end;
  if (!sc_emit(ctx, inst::copy_end{}, &end)) return false;
  sc_put_target(ctx, field_of(mark, 4), ctx.position());
  return ok;
}

// What a COPY does once its guard record stands.
bool copy_clib(sc& ctx, const CopyOperand& o) {
  if (ctx.branches.copy_depth >= kMaxCopyDepth) return false;
  pc& p = *ctx.process;
  std::array<uint8_t, kCap.size> cap{};
  // A library of an application the compile does not know copies nothing.
  if (!pc_ap(p, o.application, cap)) return empty_block(ctx);
  const std::string_view ver(reinterpret_cast<const char*>(cap.data()) + kCap.field("version").offset, 2);
  std::array<uint8_t, kClib.size> library{};
  {
    DesignFile processes(fd_process, o.application, ver);
    if (!processes.access) return library_record(ctx, o, nullptr, library) && empty_block(ctx);
    uint8_t key[1 + kNameLength];
    key[0] = kSubroutine;
    std::memcpy(key + 1, o.name.data(), kNameLength);
    std::array<uint8_t, kProcess.size> dproc{};
    if (!read_by_key(processes.access, 0, key, sizeof key, dproc.data(), static_cast<uint16_t>(dproc.size())))
      return false;
    if (!library_record(ctx, o, dproc.data(), library)) return false;
  }
  DesignFile statements(fd_stmt, o.application, ver);
  if (!statements.access) return false;
  return ib_copy_block(ctx, statements.access, o, library.data());
}

}  // namespace

bool cmpl_copy(sc& ctx) {
  const bool generated = ctx.message == kMsgGenerated;
  ctx.message = kMsgCopy;
  const CopyOperand o = operand_of(ctx);
  bool internal_error = false;
  bool ok = enter_guard(ctx, o, internal_error);
  if (ok) {
    ok = copy_clib(ctx, o);
    leave_guard(ctx, o);
  }
  if (!ok && !generated && !internal_error) sc_error(ctx, kMsgCopy);
  return ok;
}

}  // namespace vorn
