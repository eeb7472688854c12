/*
 * Moves the result of a build into a CompiledProcess and later takes it apart again. adopt_build
 * copies the control block, takes the file handles out of the build context and checks the size of
 * the data-list table; close_sub_files undoes relocation first and then removes the files. Both go
 * by the kSubFiles table, which ties a sub-file's enum value to its name, its control-block slot
 * and its describing function. The members control, data_file and code_file only mirror others, so
 * link_files must run after a change to the slots they copy.
 */
#include "compiler/compiled_process.h"

#include <cassert>
#include <cstring>

#include "compiler/compile_context.h"
#include "compiler/process_build.h"
#include "compiler/em_files.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/file_manager.h"
#include "files/record_access.h"

namespace vorn {

namespace {

// Fits fd_work2024, which takes no key or segment arrays, to the signature the table needs.
bool describe_code_file(fdb& fd, KeyArray, SegArray) { return fd_work2024(fd); }

// The slots of the control block that hold run-time values in memory (open
// files, tables, pools, the use count): stored as 0.
constexpr std::string_view kRunSlots[] = {
    "status",   "area_table_ref", "rc_file",  "data_list_ref", "sb_file",  "use_count",
    "toc_file", "trap_file",      "pool_ref", "pool_level",
};

// The order in which a compiled process lets go of its sub-files.
constexpr SubFile kCloseOrder[] = {SubFile::AP, SubFile::FI, SubFile::FL, SubFile::LI, SubFile::IN,
                                   SubFile::FR, SubFile::CR, SubFile::CL, SubFile::IT, SubFile::CN,
                                   SubFile::CV, SubFile::KD, SubFile::SD, SubFile::DL, SubFile::CT,
                                   SubFile::SR, SubFile::PK, SubFile::QL, SubFile::QO, SubFile::SC,
                                   SubFile::IM};
// Catches an entry left out or added, but not one listed twice in place of another.
static_assert(std::size(kCloseOrder) == kSubFileCount);

void remove_file(arb*& slot, const char* what) {
  // An empty slot is skipped and a closed one becomes null, so closing again does nothing. The
  // slot is emptied even when fm_close fails; the failure is only reported.
  if (!slot) return;
  if (!fm_close(slot, arb_mode::kRemoveFile)) sys_err("PL", __LINE__, "bad EM subfile scratch (%s)", what);
  slot = nullptr;
}

}  // namespace

// The entries must stand in the order of SubFile's values, because sub_file_info uses the value as
// the index. A new sub-file also needs its place in kCloseOrder.
const std::array<SubFileInfo, kSubFileCount> kSubFiles{{
    {SubFile::AP, "AP", "ap_file", em_fd_ap}, {SubFile::FI, "FI", "fi_file", em_fd_fi},
    {SubFile::FL, "FL", "fl_file", em_fd_fl}, {SubFile::LI, "LI", "li_file", em_fd_li},
    {SubFile::IN, "IN", "code_file", describe_code_file}, {SubFile::FR, "FR", "fr_file", em_fd_fr},
    {SubFile::IM, "IM", "im_file", em_fd_im}, {SubFile::CR, "CR", "cr_file", em_fd_cr},
    {SubFile::CL, "CL", "cl_file", em_fd_cl}, {SubFile::IT, "IT", "it_file", em_fd_it},
    {SubFile::CN, "CN", "cn_file", em_fd_cn}, {SubFile::CV, "CV", "cv_file", em_fd_cv},
    {SubFile::KD, "KD", "kd_file", em_fd_kd}, {SubFile::SD, "SD", "sd_file", em_fd_sd},
    {SubFile::DL, "DL", "dl_file", em_fd_dl}, {SubFile::PK, "PK", "pk_file", em_fd_pk},
    {SubFile::QL, "QL", "ql_file", em_fd_ql}, {SubFile::QO, "QO", "qo_file", em_fd_qo},
    {SubFile::SR, "SR", "sr_file", em_fd_sr}, {SubFile::CT, "CT", "ct_file", em_fd_ct},
    {SubFile::SC, "SC", "sc_file", em_fd_sc},
}};

const SubFileInfo* sub_file_named(std::string_view name) {
  for (const SubFileInfo& info : kSubFiles)
    if (info.name == name) return &info;
  return nullptr;
}

const SubFileInfo& sub_file_info(SubFile which) {
  const SubFileInfo& info = kSubFiles[static_cast<size_t>(which)];
  assert(info.which == which);
  return info;
}

CompiledProcess::~CompiledProcess() { close_sub_files(*this); }

void CompiledProcess::link_files() {
  control = block.data();
  data_file = sub(SubFile::CN);
  code_file = sub(SubFile::IN);
}

uint32_t CompiledProcess::u32(std::string_view field) const {
  return get_u32(block.data(), kEmControl.field(field).offset);
}

// The layout's length decides between a two-byte and a four-byte read, where u32 reads four bytes
// whatever the field.
uint32_t CompiledProcess::count(std::string_view field) const {
  const FieldLayout& f = kEmControl.field(field);
  return f.length == 2 ? get_u16(block.data(), f.offset) : get_u32(block.data(), f.offset);
}

std::string_view CompiledProcess::text(std::string_view field) const { return field_text(block.data(), kEmControl.field(field)); }

void CompiledProcess::set_u32(std::string_view field, uint32_t value) {
  put_u32(block.data(), kEmControl.field(field).offset, value);
}

CompiledProcess* compiled_of(EM* em) { return static_cast<CompiledProcess*>(em); }

RelocatedFile& relocated_file(RelocatedTables& t, uint16_t file_no) {
  for (RelocatedFile& f : t.files)
    if (f.file_no == file_no) return f;
  RelocatedFile& f = t.files.emplace_back();
  f.file_no = file_no;
  return f;
}

void close_relocation(CompiledProcess& em) {
  RelocatedTables& t = em.reloc;
  // What relocation attached or borrowed goes first: the attached access
  // blocks hang on "IT" and "CR", the images are the file manager's.
  for (RelocatedImage& image : t.images) {
    if (image.items) fm_detach(image.items);
    if (image.characters) fm_detach(image.characters);
  }
  for (RelocatedFile& file : t.files) {
    if (file.initial_image && !fm_uncache(file.initial_image)) sys_err("PL", __LINE__, "fm_uncache() failed");
    if (file.null_image && !fm_uncache(file.null_image)) sys_err("PL", __LINE__, "fm_uncache() failed");
  }
  // Fresh tables keep no pointer to a detached or uncached block, so a second call finds nothing
  // to release.
  em.reloc = RelocatedTables{};
  em.tables = LoadedTables{};
}

void close_sub_files(CompiledProcess& em) {
  close_relocation(em);
  for (SubFile which : kCloseOrder) remove_file(em.sub(which), sub_file_info(which).name.data());
  remove_file(em.toc_file, "TC");
  remove_file(em.trap_file, "TR");
  em.data_list.clear();
  em.image_lines.clear();
  // The slots are null by now, so this also clears data_file and code_file, which would otherwise
  // still point to closed files.
  em.link_files();
}

namespace {

void take(arb*& from, arb*& to) {
  to = from;
  from = nullptr;
}

}  // namespace

bool adopt_build(pc& p, CompiledProcess& em) {
  std::memcpy(em.block.data(), p.em.data(), kEmControlSize);
  // The block just copied may carry run-time values of the build; its stored form has those slots
  // at 0.
  em.block = stored_control(em);
  // Handles are moved, not shared, so that one owner is left to close each file. take does not
  // close what its target held, so em must come in with empty slots. A name that is neither TC, TR
  // nor in kSubFiles stays with the build.
  for (const SubFileRef& ref : pc_sub_files(p)) {
    if (ref.name == "TC") take(*ref.slot, em.toc_file);
    else if (ref.name == "TR") take(*ref.slot, em.trap_file);
    else if (const SubFileInfo* info = sub_file_named(ref.name)) take(*ref.slot, em.sub(info->which));
  }
  take(p.stmt.code_file, em.sub(SubFile::IN));
  p.stmt.block_mem = nullptr;
  em.link_files();
  // A build that ran to its end made the table; one of the compiler's
  // own steps alone leaves the data list for it to be made here.
  if (p.data_list.empty()) pc_load_dlf(p);
  em.data_list = std::move(p.data_list);
  p.data_list.clear();
  // The table holds one entry more than the count, so a count of 3 needs the bytes of 4 entries.
  // On a mismatch em already owns the files, and its destructor removes them.
  if (em.data_list.size() != (size_t{em.data_list_count()} + 1) * kDlf.size) {
    sys_err("PL", __LINE__, "data-list table of %zu bytes for %u entries", em.data_list.size(), em.data_list_count());
    return false;
  }
  return true;
}

std::array<uint8_t, kEmControlSize> stored_control(const CompiledProcess& em) {
  // The zeroes go into a copy, so a process in use keeps its live values.
  std::array<uint8_t, kEmControlSize> out = em.block;
  for (std::string_view field : kRunSlots) put_u32(out.data(), kEmControl.field(field).offset, 0);
  for (const SubFileInfo& info : kSubFiles) put_u32(out.data(), kEmControl.field(info.slot_field).offset, 0);
  return out;
}

}  // namespace vorn
