// The driver of the process build (pc_bld) and the recovery level it runs
// in (run_at_new_level).
#include "compiler/process_build/primary_file.h"
#include "compiler/process_build/process_build.h"

#include <cstring>
#include <algorithm>
#include <span>

#include "compiler/process_build/child_selections.h"
#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/file_statements.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build/query_build.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/process_blocks.h"
#include "core/recovery_levels.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

constexpr uint16_t kProcessScope = 31;    // process type and name
constexpr uint16_t kStatementScope = 36;  // and frame class 0, frame number 0

uint8_t proc_type(const pc& p) { return p.dproc[kProcess.field("proc_type").offset]; }

constexpr uint8_t kFrameTypes[] = {1, 2, 3, 4, 5, 7, 8, 9, 10};
constexpr uint8_t kImageTypes[] = {1, 2, 3, 7, 8, 9, 10};

bool type_in(uint8_t type, std::span<const uint8_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Opens the design files the process type needs; each but STMT is attached
// with the process's scope. A file that cannot be opened is passed by (its
// step then finds no records).
void open_design_files(pc& p) {
  const uint8_t type = proc_type(p);
  std::vector<DesignSlot> slots;
  if (type_in(type, kFrameTypes)) slots.push_back(DesignSlot::frame);
  if (type_in(type, kImageTypes))
    for (DesignSlot s : {DesignSlot::image, DesignSlot::chr, DesignSlot::row, DesignSlot::item}) slots.push_back(s);
  if (type == kProcQuery) slots.push_back(DesignSlot::sort);
  slots.push_back(DesignSlot::child);
  slots.push_back(DesignSlot::select);
  for (DesignSlot s : slots)
    if (pc_open_dsn(p, s) && !pc_attach_dsn(p, s, kProcessScope))
      err_report(p.design[static_cast<size_t>(s)]->access->status, "bad design file attach", "PCBLD", __LINE__);
  pc_open_dsn(p, DesignSlot::stmt);
}

// The system files and fields every compiled process refers to; what is
// missing of them is no fault of the process.
void system_references(pc& p) {
  std::array<uint8_t, kCap.size> cap{};
  if (!pc_ap(p, "0LA", cap)) return;
  static constexpr const char* kFiles[] = {"PDF0    ", "PDF2    ", "PDF3    ", "PDF4    ",
                                           "PDF5    ", "PDF6    ", "PDF7    "};
  std::array<uint8_t, kCfi.size> cfi{};
  for (const char* name : kFiles) pc_fi(p, cap, name, cfi);
  static constexpr const char* kFields[] = {"DEFAULT MODE          ", "USER ID               ",
                                            "PROCESS CODE          "};
  celem e;
  for (const char* name : kFields) pc_fld(p, "0LA", name, 1, e);
  p.status = 0;
}

bool design_steps(pc& p) {
  const uint8_t type = proc_type(p);
  bool ok = true;
  if (type_in(type, kFrameTypes)) ok &= pc_frm(p);
  if (type_in(type, kImageTypes)) {
    ok &= pc_img(p);
  }
  ok &= pc_chld(p);
  ok &= pc_bld_slct(p);
  if (type == kProcQuery) ok &= pc_qry(p);
  return ok;
}

void clear_event_points(pc& p) {
  const FieldLayout eps = kEmControl.field("event_points");
  for (uint32_t i = 0; i < 11; ++i) put_u32(p.em.data(), eps.at(i).offset, code_ref(kNoCode, 0));
}

// The process's own statements (event points 1 to 11 and the others the
// process holds). False when one failed.
bool statement_step(pc& p) {
  auto& stmt = p.design[static_cast<size_t>(DesignSlot::stmt)];
  if (!stmt) return true;
  arb* scoped = pc_attach_dsn(p, DesignSlot::stmt, kStatementScope);
  if (!scoped) {
    sys_err("PCBLD", __LINE__, "bad dstmt attach");
    return false;
  }
  bool ok = true;
  sc& ctx = p.stmt;
  ctx.stmt_file = scoped;
  if (sc_read_first(ctx, stmt->scope_key.data(), stmt->scope_length)) {
    if (!ctx.code_file) sc_code_start(ctx, p.sub_file_level);
    ok = sc_cmpl(ctx, false);
    if (ok) {
      const FieldLayout eps = kEmControl.field("event_points");
      for (uint32_t ep = 1; ep <= 11; ++ep)
        put_u32(p.em.data(), eps.at(ep - 1).offset, code_ref(ctx.entries[ep].block, ctx.entries[ep].offset));
    }
  }
  ctx.stmt_file = nullptr;
  pc_detach_dsn(p, DesignSlot::stmt);
  return ok;
}

void finish_failed(pc& p) {
  if (p.force) pc_mk_surfaces(p);
  pc_load_dlf(p);
  em_set_count(p, "status", kMsgBuildFailed);
  level_jump(kMsgBuildFailed);
}

void finish_built(pc& p) {
  pc_read_arr(p.fi_file);
  pc_read_arr(p.fl_file);
  pc_read_arr(p.li_file);
  pc_read_arr(p.stmt.code_file);
  if (!p.stmt.code_file) p.stmt.block_mem = nullptr;
  pc_load_dlf(p);
  // What a step left there (a design file the process does without) is no
  // failure of the built process.
  em_set_count(p, "status", 0);
}

}  // namespace

ShowCompileErrors pc_show_compile_errors = nullptr;

void pc_mk_surfaces(pc& p) {
  if (pc_show_compile_errors) pc_show_compile_errors(p);
}

void pc_bld(pc& p) {
  if (!p.dproc) {
    sys_err("PCBLD", __LINE__, "NULL dproc pointer");
    level_jump(kMsgBuildFailed);
  }
  pc_drop_cmpl_errs(p);
  pc_create_work_fis(p);
  pc_fill_control(p);
  std::array<uint8_t, kCap.size> cap{};
  pc_ap(p, std::string_view(p.application, 3), cap);
  open_design_files(p);
  system_references(p);
  bool failed = !pc_primary_file_step(p);
  failed |= !design_steps(p);
  clear_event_points(p);
  failed |= !statement_step(p);
  // Every owner's statements are compiled: a BEG READ still waiting for
  // its END READ has no exit.
  failed |= !sc_end_read_loops(p.stmt);
  if (failed) finish_failed(p);
  finish_built(p);
}

bool run_at_new_level(pc& p) {
  if (p.sub_file_level == 0) p.sub_file_level = ctl.cur_level;
  const uint32_t result = protected_call([&] {
    p.level = ctl.cur_level;
    pc_bld(p);
  });
  // The design files were opened at the build's level, which is gone.
  for (auto& f : p.design) f.reset();
  p.element_files.clear();
  p.file_files.clear();
  p.appl_file.reset();
  if (result == kJumpNormal) return true;
  em_set_count(p, "status", result);
  pc_drop_sub_files(p);
  return false;
}

}  // namespace vorn
