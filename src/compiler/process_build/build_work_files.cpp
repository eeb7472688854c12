// The work files of a process build: the sub-files the compiled process
// keeps (created at the level the loader names, so they outlive the build)
// and the build's own data list and lookup files (at the build's level),
// and what the end of the build does with them: empty sub-files removed,
// the data list turned into the data-list table.
#include <cstring>
#include <initializer_list>

#include "compiled/em_files.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr size_t kMaxRecordLength = 32767;  // the longest record of any sub-file

bool type_in(uint8_t type, std::initializer_list<uint8_t> types) {
  for (uint8_t t : types)
    if (t == type) return true;
  return false;
}

// Closes and removes a work file and clears its slot; false (reported with
// `failure`) when the close fails.
bool scratch_work_file(arb*& slot, const char* failure) {
  if (!slot) return true;
  arb* file = slot;
  slot = nullptr;
  if (fm_close(file, arb_mode::kRemoveFile)) return true;
  if (failure) err_report(file->status, failure, "PC", __LINE__);
  return false;
}

void create_common(pc& p, uint32_t at) {
  pc_create_fi(p.ap_file, em_fd_ap, "cap file create failed", at);
  pc_create_fi(p.fi_file, em_fd_fi, "cfi file create failed", at);
  pc_create_fi(p.fl_file, em_fd_fl, "cfld file create failed", at);
  pc_create_fi(p.cn_file, em_fd_cn, "cnst file create failed", at);
  pc_create_fi(p.cl_file, em_fd_cl, "chld fi create failed", at);
  pc_create_fi(p.li_file, em_fd_li, "clib file create failed", at);
  pc_create_fi(p.kd_file, em_fd_kd, "kdbs file create failed", at);
  pc_create_fi(p.sd_file, em_fd_sd, "sdbs file create failed", at);
  pc_create_fi(p.pk_file, em_fd_pk, "pcf key file create failed", at);
  pc_create_fi(p.ct_file, em_fd_ct, "token file create failed", at);
  pc_create_fi(p.sc_file, em_fd_sc, "scan file create failed", at);
}

// Frames, images, items, lookups and characters: the screen and report
// processes.
void create_display(pc& p, uint8_t type, uint32_t at) {
  if (type_in(type, {1, 2, 3, 4, 5, 7, 8, 9, 10})) pc_create_fi(p.fr_file, em_fd_fr, "cfrm file create failed", at);
  if (!type_in(type, {1, 2, 3, 7, 8, 9, 10})) return;
  pc_create_fi(p.im_file, em_fd_im, "cimg file create failed", at);
  pc_create_fi(p.it_file, em_fd_it, "citm file create failed", at);
  pc_create_fi(p.dl_file, em_fd_dl, "cdlu file create failed", at);
  p.tdlu_count = 0;
  pc_create_fi(p.tdlu_file, fd_pc_tdlu, "tdlu file create failed", p.level);
  pc_create_fi(p.cr_file, em_fd_cr, "cchr file create failed", at);
}

}  // namespace

bool pc_init() {
  // Every description of the catalogue must be makeable: a fault here is a
  // fault of this build of the program, found at start-up.
  for (const WorkFileSpec& spec : kWorkFiles) {
    WorkFileDesc d{};
    if (!describe_work_file(spec, d.fd, KeyArray(d.keys), SegArray(d.segs))) return false;
  }
  return true;
}

bool pc_create_work_fis(pc& p) {
  uint8_t* em = p.em.data();
  put_text(em, kEmControl.field("primary_appl"), field_text(p.dproc, kProcess.field("primary_appl")));
  put_text(em, kEmControl.field("primary_file"), field_text(p.dproc, kProcess.field("primary_file")));
  const uint8_t type = p.dproc[kProcess.field("proc_type").offset];
  const uint32_t at = p.sub_file_level;
  scratch_work_file(p.dlf_file, "bad dlf close and scratch");
  pc_create_fi(p.dlf_file, em_fd_lf, "dlf file create failed", p.level);
  create_common(p, at);
  create_display(p, type, at);
  if (type == kProcQuery) {
    pc_create_fi(p.ql_file, em_fd_ql, "qslct fi create failed", at);
    pc_create_fi(p.qo_file, em_fd_qo, "qsort fi create failed", at);
  }
  if (type_in(type, {3, 4, 6, 7, 9})) {
    em_set_count(p, "sum_ref_count", 0);
    em[kEmControl.field("accumulating").offset] = 0;
    pc_create_fi(p.sr_file, em_fd_sr, "sum_ref  create failed", at);
  }
  em_set_count(p, "toc_count", 0);
  em_set_count(p, "trap_count", 0);
  pc_create_fi(p.toc_file, fd_dbg_toc, nullptr, at);
  pc_create_fi(p.trap_file, fd_dbg_trap, nullptr, at);
  return true;
}

std::vector<SubFileRef> pc_sub_files(pc& p) {
  return {{"AP", &p.ap_file}, {"FI", &p.fi_file}, {"FL", &p.fl_file}, {"IM", &p.im_file},
          {"FR", &p.fr_file}, {"CR", &p.cr_file}, {"CL", &p.cl_file}, {"IT", &p.it_file},
          {"CT", &p.ct_file}, {"LI", &p.li_file}, {"CN", &p.cn_file}, {"KD", &p.kd_file},
          {"SD", &p.sd_file}, {"DL", &p.dl_file}, {"QL", &p.ql_file}, {"QO", &p.qo_file},
          {"PK", &p.pk_file}, {"SR", &p.sr_file}, {"CV", &p.cv_file}, {"SC", &p.sc_file},
          {"TC", &p.toc_file}, {"TR", &p.trap_file}};
}

void pc_drop_sub_files(pc& p) {
  for (const SubFileRef& f : pc_sub_files(p)) scratch_work_file(*f.slot, nullptr);
  scratch_work_file(p.stmt.code_file, nullptr);
  p.stmt.block = 0;
  p.stmt.used = 0;
  p.stmt.block_mem = nullptr;
  scratch_work_file(p.dlf_file, nullptr);
  scratch_work_file(p.tdlu_file, nullptr);
  p.data_list.clear();
  p.image_lines.clear();
}

void pc_read_arr(arb*& slot) {
  if (!slot) return;
  std::vector<uint8_t> first(kMaxRecordLength);
  uint16_t length = 0;
  if (start_at(slot, 0, nullptr, 0) &&
      read_next_into(slot, first.data(), static_cast<uint16_t>(first.size()), &length))
    return;
  if (slot->status == kFmNotFound) scratch_work_file(slot, "bad close");
}

void pc_load_dlf(pc& p) {
  const uint32_t count = em_count(p, "data_list_count");
  p.data_list.assign(size_t{count + 1} * kDlf.size, 0);
  if (p.dlf_file) {
    if (start_at(p.dlf_file, 0, nullptr, 0)) {
      size_t entry = 0;
      uint16_t length = 0;
      // The table holds count + 1 entries; a data list longer than its
      // count would be a fault of the build, and is cut rather than overrun.
      while (entry <= count && read_next_into(p.dlf_file, p.data_list.data() + entry * kDlf.size,
                                              static_cast<uint16_t>(kDlf.size), &length))
        ++entry;
    } else if (p.dlf_file->status != kFmNotFound) {
      err_report(p.dlf_file->status, "bad DLF start", "PC", __LINE__);
    }
  }
  scratch_work_file(p.dlf_file, "bad dlf close and scratch");
  scratch_work_file(p.tdlu_file, "bad tdlu close and scratch");
}

}  // namespace vorn
