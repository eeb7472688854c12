/*
 * Prepares the storage a build works on: memory work files in the context's slots, design files
 * opened on demand, and counters read and written in the control block through its layout.
 * pc_open_work_files records the level and the process's identity first and then creates one file
 * after another with pc_create_fi.
 */
#include "compiler/context/compile_context.h"

#include <cstring>

#include "compiled/em_files.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/file_manager.h"

namespace vorn {

namespace {

void put_text(uint8_t* rec, const FieldLayout& f, const void* text) { std::memcpy(rec + f.offset, text, f.length); }

}  // namespace

bool pc_create_fi(arb*& slot, WorkFileFn describe, const char* failure, uint32_t level) {
  // A filled slot counts as success, so a repeated call creates only what is still lacking.
  if (slot) return true;
  fdb fd;
  std::array<kdb, kMaxWorkKeys> keys{};
  std::array<key_seg, kMaxWorkSegs> segs{};
  if (!describe(fd, keys, segs)) return false;
  if (!fm_create(fd, level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15)) {
    if (failure) err_report(fd.status, failure, "PC", __LINE__);
    return false;
  }
  slot = fd.arb;
  return true;
}

uint32_t em_count(const pc& p, std::string_view field) {
  const FieldLayout& f = kEmControl.field(field);
  return f.length == 2 ? get_u16(p.em.data(), f.offset) : get_u32(p.em.data(), f.offset);
}

void em_set_count(pc& p, std::string_view field, uint32_t value) {
  const FieldLayout& f = kEmControl.field(field);
  // A two-byte counter keeps the low 16 bits: 70000 would be stored as 4464, so its values must
  // stay within 65535.
  if (f.length == 2) put_u16(p.em.data(), f.offset, static_cast<uint16_t>(value));
  else put_u32(p.em.data(), f.offset, value);
}

bool pc_open_work_files(pc& p, uint32_t level) {
  p.level = level;
  uint8_t* em = p.em.data();
  put_u8(em, kEmControl.field("format_version").offset, kEmFormatVersion);
  put_text(em, kEmControl.field("application"), p.application);
  put_text(em, kEmControl.field("version"), p.version);
  // Without a PROCESS record the type and name in the block stay as they were.
  if (p.dproc) {
    put_u8(em, kEmControl.field("proc_type").offset, p.dproc[kProcess.field("proc_type").offset]);
    put_text(em, kEmControl.field("name"), p.dproc + kProcess.field("proc_name").offset);
  }
  // The chain stops at the first failure; files created before it stay in their slots.
  return pc_create_fi(p.dlf_file, em_fd_lf, "dlf file create failed", level) &&
         pc_create_fi(p.ap_file, em_fd_ap, "cap file create failed", level) &&
         pc_create_fi(p.fi_file, em_fd_fi, "cfi file create failed", level) &&
         pc_create_fi(p.kd_file, em_fd_kd, "kdbs file create failed", level) &&
         pc_create_fi(p.sd_file, em_fd_sd, "sdbs file create failed", level) &&
         pc_create_fi(p.fl_file, em_fd_fl, "cfld file create failed", level) &&
         pc_create_fi(p.cn_file, em_fd_cn, "cnst file create failed", level) &&
         pc_create_fi(p.ct_file, em_fd_ct, "token file create failed", level) &&
         pc_create_fi(p.toc_file, fd_dbg_toc, "TOC file create failed", level) &&
         pc_create_fi(p.trap_file, fd_dbg_trap, "trap file create failed", level);
}

// The system's and the design files are opened without structure checks,
// as the dictionary compile opens them: the system applications'
// dictionaries do not describe them yet.
arb* pc_design_file(pc& p, std::vector<std::unique_ptr<OpenDesignFile>>& open, DesignFileFn describe,
                    std::string_view appl, std::string_view ver) {
  // The match is on the three application characters alone; ver matters only to the call that
  // opens the file.
  for (const auto& f : open)
    if (std::string_view(f->appl, 3) == appl) return f->access;
  // Held by pointer so that the description keeps its address when the list grows. It joins the
  // list only once open, so after a failure the next call tries again.
  auto f = std::make_unique<OpenDesignFile>();
  std::memcpy(f->appl, appl.data(), 3);
  if (!describe(f->desc.fd, KeyArray(f->desc.keys), SegArray(f->desc.segs), appl, ver)) return nullptr;
  if (!fm_open(f->desc.fd, p.level, fm_option::kSystemOwn, 1, 15)) return nullptr;
  f->access = f->desc.fd.arb;
  open.push_back(std::move(f));
  return open.back()->access;
}

}  // namespace vorn
