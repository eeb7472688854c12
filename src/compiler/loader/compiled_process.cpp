/*
 * Turns the result of a process build into a compiled process that owns its files, and takes such
 * a process apart again. pc_build_em runs the build in a context of its own and hands it to
 * adopt_build, which copies the control block, moves the open sub-files across by their two-letter
 * names and lays out the data list by reference number. close_sub_files is the way back, and the
 * destructor ends in it. Both directions finish with link_files, because the EM base holds copies
 * of pointers kept in the sub-file array.
 */
#include "compiler/loader/compiled_process.h"

#include <cassert>
#include <cstring>

#include "compiled/em_files.h"
#include "compiler/context/compile_context.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

// Gives fd_work2024 the signature the sub-file table needs; the key and segment arrays passed in
// stay untouched.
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
// Checks the number only: a new sub-file needs its own place in the list above, and one listed
// twice in place of another would still compile.
static_assert(std::size(kCloseOrder) == kSubFileCount);

// Takes the slot by reference and empties it even when the close fails, so a second call on the
// same slot does nothing.
void remove_file(arb*& slot, const char* what) {
  if (!slot) return;
  if (!fm_close(slot, arb_mode::kRemoveFile)) sys_err("PL", __LINE__, "bad EM subfile scratch (%s)", what);
  slot = nullptr;
}

}  // namespace

// Rows must stand in the order of the SubFile enumerators, because sub_file_info indexes by
// enumerator value: IM has the value 6 and so must be the seventh row.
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

const SubFileInfo& sub_file_info(SubFile which) {
  const SubFileInfo& info = kSubFiles[static_cast<size_t>(which)];
  assert(info.which == which);
  return info;
}

CompiledProcess::~CompiledProcess() { close_sub_files(*this); }

// Must run again after any change to the sub-file slots; until then the base still shows the
// previous files.
void CompiledProcess::link_files() {
  control = block.data();
  data_file = sub(SubFile::CN);
  code_file = sub(SubFile::IN);
  file_records = sub(SubFile::FI);
  forget_file_records();  // a record read from the files linked before is not these files'
}

std::string_view CompiledProcess::text(std::string_view field) const { return field_text(block.data(), kEmControl.field(field)); }

void CompiledProcess::set_u32(ControlField field, uint32_t value) { put_u32(block.data(), field.layout.offset, value); }

// An unchecked downcast: em must be the base of a CompiledProcess, not a plain EM. Null stays
// null.
CompiledProcess* compiled_of(EM* em) { return static_cast<CompiledProcess*>(em); }

// Searches by number and appends an entry when none matches. Appending can move the vector's
// elements, so a reference returned earlier must not be held across a call that may add a file.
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
    // Each pointer is tested by itself, so an image with only one of its two access blocks
    // attached is released too.
    if (image.items) fm_detach_or_report(image.items, "PL", __LINE__);
    if (image.characters) fm_detach_or_report(image.characters, "PL", __LINE__);
  }
  for (RelocatedFile& file : t.files) {
    if (file.initial_image && !fm_uncache(file.initial_image)) sys_err("PL", __LINE__, "fm_uncache() failed");
    if (file.null_image && !fm_uncache(file.null_image)) sys_err("PL", __LINE__, "fm_uncache() failed");
  }
  // Fresh values also set done back to false. The tables the runtime sees are reset together with
  // the side tables they are drawn from.
  em.reloc = RelocatedTables{};
  em.tables = LoadedTables{};
}

void close_sub_files(CompiledProcess& em) {
  close_relocation(em);
  // Passing data() as a C string works because the names in kSubFiles are views of whole string
  // literals, which end in a zero byte.
  for (SubFile which : kCloseOrder) remove_file(em.sub(which), sub_file_info(which).name.data());
  remove_file(em.toc_file, "TC");
  remove_file(em.trap_file, "TR");
  remove_file(em.scan_requests, "SB");
  em.data_list.clear();
  em.image_lines.clear();
  // The slots are null by now, so this clears the base's file pointers instead of leaving them on
  // closed files.
  em.link_files();
}

namespace {

// Moves ownership: the source is emptied so that only one side closes the file. The target is
// overwritten without a close and so has to be empty beforehand.
void take(arb*& from, arb*& to) {
  to = from;
  from = nullptr;
}

// Places a data-list entry at its reference number; false for a reference
// outside 1..n.
bool place_entry(const uint8_t* entry, uint32_t n, std::vector<uint8_t>& out) {
  // The entry's own reference decides its place, not the order of reading: with 28-byte entries,
  // reference 3 lands at byte 84.
  const uint32_t ira = get_u32(entry, kDlf.field("ira").offset);
  if (ira == 0 || ira > n) return sys_err("PL", __LINE__, "data list entry %u beyond its count %u", ira, n), false;
  std::memcpy(out.data() + size_t{ira} * kDlf.size, entry, kDlf.size);
  return true;
}

// The data list as a table indexed by reference number: from the open data
// list ("EM"/"LF", keyed by the entry's identity), or from the table the
// build made of it (in that key order, entries carrying their references).
bool data_list_table(const pc& p, uint32_t n, std::vector<uint8_t>& out) {
  // One slot more than the count, since references start at 1; slot 0 stays all zero. Two entries
  // therefore take 84 bytes.
  out.assign((size_t{n} + 1) * kDlf.size, 0);
  if (n == 0) return true;
  uint32_t seen = 0;
  if (p.dlf_file) {
    if (!start_at(p.dlf_file, 0, nullptr, 0)) return sys_err("PL", __LINE__, "data list start failed"), false;
    std::array<uint8_t, kDlf.size> entry{};
    uint16_t length = 0;
    for (; read_next_into(p.dlf_file, entry.data(), kDlf.size, &length); ++seen)
      if (!place_entry(entry.data(), n, out)) return false;
  } else {
    // Stops at n or at the last whole entry, so a table that is too short shows up in the count
    // check below.
    for (; seen < n && (seen + 1) * kDlf.size <= p.data_list.size(); ++seen)
      if (!place_entry(p.data_list.data() + seen * kDlf.size, n, out)) return false;
  }
  if (seen != n) return sys_err("PL", __LINE__, "data list holds %u entries, %u counted", seen, n), false;
  return true;
}

}  // namespace

// The control block comes first, because the data-list count used further down is read from it.
// When this returns false, em keeps what it has already taken and closes it later.
bool adopt_build(pc& p, CompiledProcess& em) {
  std::memcpy(em.block.data(), p.em.data(), kEmControlSize);
  // The copied block may still carry the build's run-time slot values; they are set to 0 before
  // anything else uses the block.
  em.block = stored_control(em);
  for (const SubFileRef& f : pc_sub_files(p))
    for (const SubFileInfo& info : kSubFiles)
      if (info.name == f.name) take(*f.slot, em.sub(info.which));
  take(p.stmt.code_file, em.sub(SubFile::IN));
  // Cleared along with the code file, so the build context keeps no block pointer into a file that
  // has changed owner.
  p.stmt.block_mem = nullptr;
  take(p.toc_file, em.toc_file);
  take(p.trap_file, em.trap_file);
  em.image_lines = std::move(p.image_lines);
  em.link_files();
  const bool ok = data_list_table(p, em.data_list_count(), em.data_list);
  // Only after the table is made, which may read from this file; it is removed whether or not that
  // succeeded.
  if (p.dlf_file) fm_close_or_report(p.dlf_file, arb_mode::kRemoveFile, "PL", __LINE__);
  p.dlf_file = nullptr;
  return ok;
}

bool pc_build_em(const uint8_t* dproc, pcb& process, CompiledProcess& em, bool force) {
  pc p;
  std::memcpy(p.application, process.request + kInvocReq.field("application").offset, 3);
  std::memcpy(p.version, process.request + kInvocReq.field("version").offset, 2);
  p.dproc = dproc;
  p.process = &process;
  p.force = force;
  // The compiled process outlives whoever asked for it: the cache keeps it.
  p.sub_file_level = ctl.sys_level;
  const bool built = run_at_new_level(p);
  // Copied before the result is tested, so a failed build leaves its reason in em.
  em.status = em_count(p, "status");
  if (!built) return false;
  if (adopt_build(p, em)) return true;
  // Drops only what the context still holds; files already moved have empty slots here and belong
  // to em.
  pc_drop_sub_files(p);
  em.status = kMsgBuildFailed;
  return false;
}

// Works on a copy and leaves em unchanged. Each slot is cleared as four bytes, so a field added to
// kRunSlots must be that wide; sub-file slots follow from kSubFiles without a list of their own.
std::array<uint8_t, kEmControlSize> stored_control(const CompiledProcess& em) {
  std::array<uint8_t, kEmControlSize> out = em.block;
  for (std::string_view field : kRunSlots) put_u32(out.data(), kEmControl.field(field).offset, 0);
  for (const SubFileInfo& info : kSubFiles) put_u32(out.data(), kEmControl.field(info.slot_field).offset, 0);
  return out;
}

}  // namespace vorn
