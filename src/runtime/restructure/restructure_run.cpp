#include "runtime/restructure/restructure_run.h"

#include "runtime/restructure/structure_copies.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "compiler/loader/process_loader.h"
#include "core/bytes.h"
#include "core/cancel_hold.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "dictionary/dictionary_context.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/restructure/new_definition.h"
#include "dictionary/restructure/restructure_context.h"
#include "dictionary/restructure/restructure_elements.h"
#include "dictionary/restructure/restructure_process.h"
#include "files/front/file_close.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "platform/environment.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_control.h"
#include "runtime/frames/service_requests.h"
#include "runtime/frames/service_work_files.h"

namespace vorn {

namespace {

constexpr const char* kModule = "DB";
constexpr std::string_view kProcessName = "RESTRUCTURE                   ";
constexpr size_t kEntryStatus = 884, kEntryFileStatus = 888;
constexpr uint16_t kStructRecordLength = 1016;
constexpr uint16_t kCloseAll = 0x400;
constexpr uint16_t kCloseRemove = arb_mode::kRemoveFile | kCloseAll;
constexpr uint8_t kKeepCopy = 0, kDropCopy = 1;
constexpr uint32_t kJoinGroupBit = 0x200;

// ---- APPL rows of the pseudo-applications

void put_appl_row(arb* appl, std::string_view id) {
  std::array<uint8_t, kAppl.size> row{}, found{};
  std::memset(row.data(), ' ', 4);
  std::memcpy(row.data() + 4, id.data(), 3);
  std::memcpy(row.data() + 7, "00", 2);
  std::memset(row.data() + 188, ' ', 60);
  put_stamp_now(row.data(), 296);
  found = row;
  const bool exists = read_by_record_key(appl, 0, found.data(), kAppl.size, arb_mode::kHold);
  const bool ok = exists ? rewrite_from(appl, row.data(), kAppl.size) : write_from(appl, row.data(), kAppl.size);
  if (!ok && appl->status != kFmDuplicateKey) err_report(appl->status, "Bad write ", kModule, __LINE__);
}

void write_appl_rows() {
  SysFileDesc d;
  fd_appl(d.fd, KeyArray(d.keys), SegArray(d.segs));
  if (!fm_open(d.fd, ctl.family_level, fm_option::kSystemOwn, 15, 15) || !d.fd.arb)
    return err_report(d.fd.status, "Bad appl file open ", kModule, __LINE__);
  put_appl_row(d.fd.arb, "0DO");
  put_appl_row(d.fd.arb, "0DN");
  fm_close_or_report(d.fd.arb, 0, kModule, __LINE__);
}

// ---- the SYSDIR entries of the file and of its new copy

class Directory {
 public:
  explicit Directory(const FileIdent& id) : id_(id) {
    fd_sysdir(d_.fd, KeyArray(d_.keys), SegArray(d_.segs));
    if (!fm_open(d_.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15) || !d_.fd.arb) {
      err_report(d_.fd.status, "open failed", kModule, __LINE__);
      d_.fd.arb = nullptr;
    }
  }
  ~Directory() {
    if (d_.fd.arb) fm_close_or_report(d_.fd.arb, 0, kModule, __LINE__);
  }

  // A run that stopped half-way: the file's flag back from the "0DN" entry,
  // which is deleted.
  void recover() {
    std::array<uint8_t, kSysdir.size> copy{}, entry{};
    if (!read(new_copy(), copy.data(), true)) return;
    if (read(own(), entry.data(), true)) {
      entry[kFlag] = copy[kFlag];
      if (!rewrite_from(d_.fd.arb, entry.data(), kSysdir.size)) err_report(d_.fd.arb->status, "can't restore sysdir", kModule, __LINE__);
    }
    if (read(new_copy(), copy.data(), true)) remove_held();
  }

  // The file's entry with its flag at "0" while the run lasts, and the
  // entry of the new copy: the file's entry as it was, under "0DN".
  void mark() {
    std::array<uint8_t, kSysdir.size> entry{}, copy{};
    if (!read(own(), entry.data(), true)) return;
    kept_ = entry;
    entry[kFlag] = '0';
    if (!rewrite_from(d_.fd.arb, entry.data(), kSysdir.size)) err_report(d_.fd.arb->status, "can't update sysdir", kModule, __LINE__);
    copy = *kept_;
    std::memcpy(copy.data() + 3, "0DN", 3);
    const bool exists = read(new_copy(), entry.data(), true);
    if (!(exists ? rewrite_from(d_.fd.arb, copy.data(), kSysdir.size) : write_from(d_.fd.arb, copy.data(), kSysdir.size)))
      err_report(d_.fd.arb->status, "can't update sysdir", kModule, __LINE__);
  }

  void restore() {
    std::array<uint8_t, kSysdir.size> entry{};
    if (!kept_) return;
    if (read(own(), entry.data(), true) && !rewrite_from(d_.fd.arb, kept_->data(), kSysdir.size))
      err_report(d_.fd.arb->status, "can't restore sysdir", kModule, __LINE__);
    if (read(new_copy(), entry.data(), true)) remove_held();
  }

 private:
  static constexpr size_t kFlag = 567;
  using Key = std::array<uint8_t, 16>;
  Key key_of(std::string_view appl) const {
    Key k;
    std::memcpy(k.data(), id_.database().data(), 3);
    std::memcpy(k.data() + 3, appl.data(), 3);
    std::memcpy(k.data() + 6, "  ", 2);
    std::memcpy(k.data() + 8, id_.name().data(), 8);
    return k;
  }
  Key own() const { return key_of(id_.owner()); }
  Key new_copy() const { return key_of("0DN"); }
  bool read(const Key& key, uint8_t* out, bool hold) {
    return d_.fd.arb && read_by_key(d_.fd.arb, 0, key.data(), key.size(), out, kSysdir.size, hold ? arb_mode::kHold : 0);
  }
  void remove_held() {
    if (uint32_t s = dd_delete_held(d_.fd.arb)) err_report(s, "can't delete sysdir", kModule, __LINE__);
  }

  const FileIdent& id_;
  SysFileDesc d_;
  std::optional<std::array<uint8_t, kSysdir.size>> kept_;
};

// ---- the memory design files of the generated process

class DesignFiles {
 public:
  ~DesignFiles() {
    static constexpr const char* kFailures[] = {"can't clear dproc", "can't clear dfrm", "can't clear dstmt"};
    for (size_t i = 0; i < files_.size(); ++i)
      if (files_[i].fd.arb && !fm_close(files_[i].fd.arb, kCloseRemove)) sys_err(kModule, __LINE__, "%s", kFailures[i]);
  }
  bool create() {
    static constexpr DesignFileBuilder kBuilders[] = {fd_process, fd_frame, fd_stmt};
    static constexpr const char* kFailures[] = {"Memory process file create ", "Memory process file create ",
                                                "Memory statement file create "};
    const uint32_t options = fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoDirectory;
    for (size_t i = 0; i < files_.size(); ++i) {
      fdb& fd = files_[i].fd;
      kBuilders[i](fd, KeyArray(files_[i].keys), SegArray(files_[i].segs), "0DB", "00");
      fd.kind = kMemoryFile;
      fdb stale = fd;
      (void)fm_scratch(stale, options);
      if (!fm_create(fd, ctl.surface_level, 0, options, 15, 15) || !fd.arb) {
        err_report(fd.status, kFailures[i], kModule, __LINE__);
        fd.arb = nullptr;
        return false;
      }
    }
    return true;
  }
  bool write(const RestructureDesign& d) {
    bool ok = write_one(0, d.process.data(), d.process.size(), "Bad process write ") &&
              write_one(1, d.frame.data(), d.frame.size(), "Bad frame write ");
    for (const StmtRecord& s : d.statements) ok = write_one(2, s.data(), s.size(), "Bad stmt write ") && ok;
    return ok;
  }

 private:
  bool write_one(size_t i, const uint8_t* rec, size_t n, const char* failure) {
    if (uint32_t s = dd_write(files_[i].fd.arb, rec, static_cast<uint16_t>(n))) return err_report(s, failure, kModule, __LINE__), false;
    return true;
  }
  std::array<SysFileDesc, 3> files_{};
};

// ---- the ENTRY record's restructure status

std::optional<std::array<uint8_t, 940>> read_entry() {
  std::array<uint8_t, 940> entry{};
  if (!read_single_record(WorkFile::entry, entry.data())) {
    sys_err(kModule, __LINE__, "Can't read ENTRY");
    return std::nullopt;
  }
  return entry;
}

// The status starts at 0, so that a process that never set it is not read
// as the outcome of an earlier run.
void clear_entry_status() {
  auto entry = read_entry();
  if (!entry) return;
  put_u32(entry->data(), kEntryStatus, 0);
  put_u32(entry->data(), kEntryFileStatus, 0);
  if (!write_single_record(WorkFile::entry, entry->data())) sys_err(kModule, __LINE__, "Can't write ENTRY");
}

RestructureOutcome outcome_of(uint32_t result) {
  RestructureOutcome o;
  const auto entry = read_entry();
  if (!entry) return {kMsgRestructFailed, 0};
  o.status = get_u32(entry->data(), kEntryStatus);
  o.file_status = get_u32(entry->data(), kEntryFileStatus);
  if (result == result::kStop) o.status = kMsgRestructStopped;
  else if (result != result::kEnd && result != result::kNormal) o.status = kMsgRestructFailed;
  // A process that ended without saying how is no success.
  if (o.status == 0) o.status = kMsgRestructFailed;
  return o;
}

uint32_t run_generated_process(pcb* caller) {
  Request r = request_from_template("0DB", "00", kProcAction, kProcessName, kInvocDetached);
  put_u32(r.data(), req::kParent, caller ? caller->handle : 0);
  put_u32(r.data(), req::kResult, 0);
  const uint32_t family = ctl.family_level, surface = ctl.surface_level;
  protected_call([&] { pi_exec(r.data()); });
  ctl.family_level = family;
  ctl.surface_level = surface;
  return get_u32(r.data(), req::kResult);
}

// The compiled process is made for this file only: the next restructure
// generates another under the same name.
void let_go_of_process() {
  if (CompiledProcess* em = pl_cached("0DB", "00", kProcAction, kProcessName))
    if (!pl_release(*em)) sys_err(kModule, __LINE__, "can't release the compiled restructure");
}

// ---- the replacement

// A test can make the STRUCT replacement fail, to see the old file kept.
bool replace_struct(fdb& old_st, fdb& copy_st) {
  if (const char* fail = env_text(EnvVar::fail_restruct_struct); fail && *fail == '1') {
    copy_st.status = kFmOtherError;
    return false;
  }
  return fm_replace_file(old_st, copy_st, kKeepCopy);
}

// The descriptions of the data file (as stored) and of its new copy.
struct Copies {
  NativeDescription old_file, new_copy;
};

bool describe_copies(const RestructureContext& ctx, Copies& c) {
  if (!bld_native_fdb(&c.old_file, ctx.ident.bytes(), kFromStructFile, nullptr, nullptr) ||
      !bld_native_fdb(&c.new_copy, ctx.ident.bytes(), kFromDictionary, nullptr, nullptr))
    return false;
  fdb& n = c.new_copy.fd;
  std::memcpy(n.appl, "0DN", 3);
  std::memcpy(n.ver, "00", 2);
  std::memset(n.db, ' ', 3);
  n.dir_kind = kDirNewdata;
  n.options |= fm_option::kNoDirectory;
  c.old_file.fd.options &= ~kJoinGroupBit;
  n.options &= ~kJoinGroupBit;
  return true;
}

// Drops the new copy and its stored structure; old and old_st name the
// data file and its STRUCT file, which stay as they are.
void drop_copy(fdb old, fdb copy) {
  fdb old_st = struct_of(old), copy_st = struct_of(copy);
  if (!fm_replace_file(old, copy, kDropCopy) && copy.status != kFmFileNotFound)
    err_report(copy.status, "Bad close ", kModule, __LINE__);
  if (!fm_replace_file(old_st, copy_st, kDropCopy) && copy_st.status != kFmFileNotFound)
    err_report(copy_st.status, "Bad close ", kModule, __LINE__);
}

// Puts the new copy in the file's place when the process converted every
// record; otherwise drops it. A failure of either replacement leaves the
// old file as it was and turns the outcome into a failure.
RestructureOutcome replace(const RestructureContext& ctx, RestructureOutcome outcome) {
  Copies c;
  if (!describe_copies(ctx, c)) {
    sys_err(kModule, __LINE__, "Bad compiled file read ");
    return {kMsgRestructFailed, c.old_file.fd.status};
  }
  if (outcome.status != kMsgRestructDone) {
    drop_copy(c.old_file.fd, c.new_copy.fd);
    return outcome;
  }
  fdb old_st = struct_of(c.old_file.fd), copy_st = struct_of(c.new_copy.fd);
  const auto saved = read_struct_file(old_st);
  if (!saved) {
    drop_copy(c.old_file.fd, c.new_copy.fd);
    return {kMsgRestructFailed, kFmFileNotFound};
  }
  if (!replace_struct(old_st, copy_st)) {
    err_report(copy_st.status ? copy_st.status : old_st.status, "Bad file copy", kModule, __LINE__);
    drop_copy(c.old_file.fd, c.new_copy.fd);
    return {kMsgRestructFailed, copy_st.status ? copy_st.status : old_st.status};
  }
  if (!fm_replace_file(c.old_file.fd, c.new_copy.fd, kKeepCopy)) {
    const uint32_t status = c.new_copy.fd.status ? c.new_copy.fd.status : c.old_file.fd.status;
    err_report(status, "Bad file copy", kModule, __LINE__);
    if (!write_struct_file(struct_of(c.old_file.fd), *saved)) sys_err(kModule, __LINE__, "Bad STRUCT restore");
    drop_copy(c.old_file.fd, c.new_copy.fd);
    return {kMsgRestructFailed, status};
  }
  return outcome;
}

}  // namespace

RestructureOutcome db_gen_restruct(RestructureContext& ctx, pcb* caller) {
  Directory directory(ctx.ident);
  directory.recover();
  DesignFiles design;
  if (!design.create()) return {kMsgRestructFailed, 0};
  RestructureSource source{ctx.ident.bytes()};
  source.new_elements = read_all(ctx.at(Slot::new_element), 0, nullptr, 0, kElement.size);
  const OldElements old(read_all(ctx.at(Slot::old_element), 0, nullptr, 0, kElement.size));
  source.old_elements = &old;
  source.old_organisation = ctx.old_file_record[kFile.field("org").offset];
  source.trap = env_is_set(EnvVar::trap_restruct);
  if (!design.write(db_gen_design(source))) return {kMsgRestructFailed, 0};
  // From the directory's mark to its restore the file is half-way between
  // its two definitions: a CANCEL in an error window meanwhile must not
  // leave it there. It is held until the copy has replaced the file or has
  // been dropped and the directory is as it was, then cancels the caller.
  // (The generated process runs a level deeper, where CANCEL stops it.)
  CancelHold hold;
  directory.mark();
  clear_entry_status();
  const uint32_t result = run_generated_process(caller);
  RestructureOutcome outcome = outcome_of(result);
  let_go_of_process();
  outcome = replace(ctx, outcome);
  directory.restore();
  hold.release();
  return outcome;
}

RestructureOutcome db_restruct_run(RestructureContext& ctx, pcb* caller) {
  write_appl_rows();
  if (!db_mem_files(ctx)) return {kMsgRestructFailed, 0};
  return db_gen_restruct(ctx, caller);
}

}  // namespace vorn

