// The file statements on whole files: CREATE, SCRATCH, OPEN, CLOSE, IF
// EXIST and SCAN (opcodes 570-581).
//
// Each works on a copy of the file's description from its compiled record,
// completed with the process's current database, application and version,
// or with the one-shot NEXT DATABASE, NEXT APPLICATION and NEXT VERSION the
// code set (iifi_resolve_ap), and hands it to the file manager.
//
// The PIF scan file, one per process made by its first SCAN, and the
// compiled process's scan requests ("EM"/"SB") are described in
// file_management.h and compiled/em_files.h.
#include <cstring>
#include <string_view>

#include "compiled/compiled_records.h"
#include "compiled/em_files.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "core/process_blocks.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "core/text_utils.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "interpreter/file_management.h"
#include "interpreter/file_statements.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/mini_screen.h"
#include "interpreter/operand_access.h"

namespace vorn {

namespace {

constexpr uint32_t kHandleBit = fm_option::kOwnerLevel;
constexpr uint32_t kCreateParameter = fm_option::kKeepOpen | fm_option::kJoinGroup;
constexpr uint32_t kOpenParameter = fm_option::kJoinGroup;
constexpr uint16_t kCloseAll = arb_mode::kCloseAll;
constexpr uint16_t kCloseMine = arb_mode::kCloseLogical;

bool blank(const char* p, size_t n) { return ut_all_chr(p, ' ', static_cast<int>(n)); }

// The one-shot value when it is set (then cleared), else the current one.
template <size_t N>
void take_next(char (&next)[N], const char (&current)[N], char (&out)[N]) {
  if (blank(next, N)) {
    std::memcpy(out, current, N);
    return;
  }
  std::memcpy(out, next, N);
  std::memset(next, ' ', N);
}

std::string_view owner(const fdb& fd) { return {fd.appl, 3}; }

bool system_owner(const fdb& fd) {
  const std::string_view a = owner(fd);
  return a == "0SU" || a == "0SA" || a == "0DB" || a == "0LA";
}

// The working description of a file: its compiled description with the
// file's native keys.
fdb working_description(ep_ctx& ctx, ii_blk& blk, const FileRef& file) {
  fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(file.cfi, kFdbImageSize));
  fd.keys = process_seams.file_keys ? process_seams.file_keys(ctx.process, file.area.file_number()) : nullptr;
  if (fd.key_count && !fd.keys) ii_fail(ctx, blk, __LINE__, "the file's key array is not loaded");
  return fd;
}

// The working description completed for a statement, with the control
// area's handle word; the parameter bits it adds.
uint32_t completed(ep_ctx& ctx, const FileRef& file, fdb& fd) {
  iifi_resolve_ap(ctx.process, fd);
  if (!(fd.options & kHandleBit)) return 0;
  fd.first_word = file.area.handle_word();
  return kHandleBit;
}

// The size hint of a new file: its SYSDIR entry's, 0 without one.
uint32_t size_hint(const fdb& fd) {
  SysFileDesc sysdir;
  fd_sysdir(sysdir.fd, KeyArray(sysdir.keys), SegArray(sysdir.segs));
  if (!fm_open(sysdir.fd, ctl.sys_level, fm_option::kNoDirectory, 15, 15)) return 0;
  const bool design = owner(fd) == "0AD";
  const bool own_version = owner(fd) == "0LA";
  uint8_t key[16];
  std::memcpy(key, fd.db, 3);
  std::memcpy(key + 3, design ? fd.targ_appl : fd.appl, 3);
  std::memcpy(key + 6, design ? fd.targ_ver : own_version ? fd.ver : "  ", 2);
  std::memcpy(key + 8, fd.name, 8);
  std::array<uint8_t, kSysdir.size> entry{};
  const bool found = read_by_key(sysdir.fd.arb, 0, key, sizeof key, entry.data(), kSysdir.size);
  fm_close_or_report(sysdir.fd.arb, 0, "II", __LINE__);
  return found ? get_u32(entry.data(), kSysdir.field("size_hint").offset) : 0;
}

// The file is open: its access block becomes the main one and reads into
// the file's record area.
void opened(ep_ctx& ctx, ii_blk& blk, FileRef& file, arb* access) {
  file.area.set_main(access);
  const uint32_t record_ref = get_u32(file.cfi, kCfi.field("record_ref").offset);
  uint8_t* record = slot_content(ctx, record_ref);
  if (!record) ii_fail(ctx, blk, __LINE__, "the file's record area is not there");
  access->record = record;
  access->buffer_size = file.record_length();
}

// A file in use elsewhere (200660): without a TIMEOUT value the user is
// asked whether to wait no longer (CANCEL leaves the level as a cancel);
// then the code goes on at the TIMEOUT target, or after the instruction.
void file_busy(ep_ctx& ctx, ii_blk& blk, uint32_t width, const FileRef& file, uint32_t size) {
  ii_cond_set(blk, 2, width);
  if (ctx.process) ctx.process->file_status = kMsgFileBusy;
  if (blk.timeout_value == -1 && mini_scr(ctx, kMsgFileBusyPrompt, file.description())) {
    if (ctx.process) ctx.process->option_code = kOptCancel;
    ii_leave(ctx, blk, kLeaveExitSubprocess);
  }
  if (blk.timeout_target) blk.ip = blk.timeout_target;
  else advance(blk, size);
}

// The outcome of CREATE and OPEN.
void open_outcome(ep_ctx& ctx, ii_blk& blk, FileRef& file, fdb& fd, bool ok, uint32_t width, uint8_t on_error,
                  uint32_t size) {
  if (ok) {
    opened(ctx, blk, file, fd.arb);
    ii_cond_set(blk, 1, width);
    return advance(blk, size);
  }
  if (fd.status == kMsgFileBusy) return file_busy(ctx, blk, width, file, size);
  advance(blk, size);
  file_failure(ctx, blk, width, fd.status, on_error, file.description());
}

uint8_t access_byte(uint8_t option) { return option == '1' ? 15 : 1; }

// The identification of the old copy of a file under restructure: the
// current record of the "0LA" file "OLDPATH ".
void old_copy_identity(ep_ctx& ctx, ii_blk& blk, uint32_t path_file, fdb& fd) {
  uint8_t* area = path_file ? slot_content(ctx, path_file) : nullptr;
  arb* path = area ? FileControl(area).main() : nullptr;
  if (!path || !path->record || path->buffer_size < kFdbIdentitySize)
    ii_fail(ctx, blk, __LINE__, "the old copy's path file is not open");
  std::array<uint8_t, kFdbImageSize> image{};
  encode_fdb(fd, image);
  std::memcpy(image.data(), path->record, kFdbIdentitySize);
  kdb* keys = fd.keys;
  fd = decode_fdb(image);
  fd.keys = keys;
}

// The process's PIF scan file and the compiled process's scan requests,
// made on first use; null after a reported failure.
arb* scan_work_file(arb*& slot, bool (*describe)(fdb&, KeyArray, SegArray)) {
  if (slot) return slot;
  WorkFileDesc d;
  describe(d.fd, KeyArray(d.keys), SegArray(d.segs));
  d.fd.first_word = ctl.sys_level;  // the level its name belongs to
  if (!fm_create(d.fd, ctl.sys_level, 0, fm_option::kTemporary | fm_option::kKeepOpen | kHandleBit, 15, 15)) {
    err_report(d.fd.status, "pif file create failed", "IIFI", __LINE__);
    return nullptr;
  }
  return slot = d.fd.arb;
}

// Records the file in the process's PIF scan file, once.
bool record_scanned_file(arb* pif, const FileRef& file, const fdb& fd) {
  uint8_t key[2];
  put_u16(key, 0, file.area.file_number());
  std::array<uint8_t, kPifScan.size> rec{};
  if (read_by_key(pif, 0, key, sizeof key, rec.data(), kPifScan.size)) return true;
  rec.fill(0);
  put_u16(rec.data(), kPifScan.field("file_no").offset, file.area.file_number());
  std::memcpy(rec.data() + kPifScan.field("control_area").offset, file.area.bytes(), kFileControlSize);
  fd_identity(fd, std::span<uint8_t, kFdbIdentitySize>(rec.data() + kPifScan.field("identity").offset,
                                                       kFdbIdentitySize));
  if (write_from(pif, rec.data(), kPifScan.size)) return true;
  err_report(pif->status, "Bad write ", "IIFI", __LINE__);
  return false;
}

}  // namespace

bool pif_def_file(fdb& fd, KeyArray kd, SegArray sd) {
  static constexpr WorkSeg kSegs[] = {{0, 8, 1, 0, 2, kSegBinary}};
  return describe_work_file({"pif_def_file", "PI", "SC", kPifScan.size, false, kSegs, kPifScan}, fd, kd, sd);
}

void iifi_resolve_ap(pcb* process, fdb& fd) {
  pcb none;
  pcb& p = process ? *process : none;
  if (owner(fd) == "0AD") {
    take_next(p.next_application, p.application, fd.targ_appl);
    take_next(p.next_version, p.version, fd.targ_ver);
    if (mc_is_sys_ap({fd.targ_appl, 3})) std::memcpy(fd.targ_ver, "00", 2);
  } else if (!system_owner(fd)) {
    if ((fd.options & kHandleBit) || fd.kind == kMemoryFile) std::memset(fd.db, ' ', 3);
    else take_next(p.next_database, p.database, fd.db);
  }
  if (!blank(fd.targ_appl, 3) && blank(fd.targ_ver, 2)) std::memcpy(fd.targ_ver, "00", 2);
  if (fd.kind == kMemoryFile) std::memset(fd.db, ' ', 3);
}

}  // namespace vorn

namespace vorn::handlers {

void create_file(ep_ctx& ctx, ii_blk& blk) {
  const inst::create_file i = operands_of<inst::create_file>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  fdb fd = working_description(ctx, blk, file);
  uint32_t parameter = kCreateParameter | completed(ctx, file, fd);
  if (system_owner(fd)) parameter |= fm_option::kTemporary;
  const uint32_t hint = size_hint(fd);
  fd.arb = file.area.main();
  const uint8_t access = access_byte(i.access_option);
  const bool ok = fm_create(fd, file.area.open_level(), hint, parameter, access, access);
  open_outcome(ctx, blk, file, fd, ok, i.width, i.on_error, inst::create_file::kSize);
}

void open_file(ep_ctx& ctx, ii_blk& blk) {
  const inst::open_file i = operands_of<inst::open_file>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  fdb fd = working_description(ctx, blk, file);
  const uint32_t stamp[2] = {fd.stamp[0], fd.stamp[1]};
  fd.stamp[0] = fd.stamp[1] = 0xFFFFFFFFu;
  uint32_t parameter = kOpenParameter;
  if (owner(fd) == "0DO") {
    old_copy_identity(ctx, blk, i.path_file, fd);
    fd.stamp[0] = stamp[0];
    fd.stamp[1] = stamp[1];
    if (fd.options & kHandleBit) {
      fd.first_word = file.area.handle_word();
      parameter |= kHandleBit;
    }
  } else {
    parameter |= completed(ctx, file, fd);
  }
  if (system_owner(fd)) parameter |= fm_option::kTemporary;
  fd.arb = file.area.main();
  const uint8_t access = access_byte(i.access_option);
  const bool ok = fm_open(fd, file.area.open_level(), parameter, access, access);
  open_outcome(ctx, blk, file, fd, ok, i.width, i.on_error, inst::open_file::kSize);
}

// CLOSE forgets the file's access blocks: a record statement on the file
// before the next OPEN or CREATE finds it not open.
void close_file(ep_ctx& ctx, ii_blk& blk) {
  const inst::close_file i = operands_of<inst::close_file>(blk);
  FileControl area(named_area(ctx, blk, i.file));
  if (arb* access = area.main()) fm_close_or_report(access, i.close_option == '1' ? kCloseAll : kCloseMine, "II", __LINE__);
  area.clear_main();
  area.set_start_length(0);
  area.set_end_length(0);
  area.set_active_end_length(0);
  advance(blk, inst::close_file::kSize);
}

void scratch_file(ep_ctx& ctx, ii_blk& blk) {
  const inst::scratch_file i = operands_of<inst::scratch_file>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  if (arb* access = file.area.main()) fm_close_or_report(access, kCloseAll, "II", __LINE__);
  file.area.clear_main();
  fdb fd = working_description(ctx, blk, file);
  completed(ctx, file, fd);
  const bool ok = fm_scratch(fd, fd.options) || fd.status == kFmFileNotFound;
  advance(blk, inst::scratch_file::kSize);
  file_outcome(ctx, blk, ok, i.width, fd.status, i.on_error, file.description());
}

void if_exist(ep_ctx& ctx, ii_blk& blk) {
  const inst::if_exist i = operands_of<inst::if_exist>(blk);
  bool ok = false;
  uint32_t status = kFmNoApplication;
  const uint8_t* description = nullptr;
  if (!i.unknown_file) {
    FileRef file = file_ref(ctx, blk, i.file);
    fdb fd = working_description(ctx, blk, file);
    completed(ctx, file, fd);
    ok = fm_locate(fd);
    status = kMsgFileMissing;
    description = file.description();
  }
  advance(blk, inst::if_exist::kSize);
  static const uint8_t kNoFile[kFdbImageSize] = {};
  file_outcome(ctx, blk, ok, i.width, status, i.on_error, description ? description : kNoFile);
}

// SCAN records the file and the position of its option block for the scan
// facility and goes on after the block: the block runs when the user has
// chosen a record.
void scan(ep_ctx& ctx, ii_blk& blk) {
  const inst::scan i = operands_of<inst::scan>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  pcb* process = ctx.process;
  arb* pif = process ? scan_work_file(process->scan_file, pif_def_file) : nullptr;
  arb* requests = pif && process->em ? scan_work_file(process->em->scan_requests, em_fd_sb) : nullptr;
  if (requests) {
    fdb fd = working_description(ctx, blk, file);
    completed(ctx, file, fd);
    record_scanned_file(pif, file, fd);
    uint8_t position[kScanRequest.size];
    put_u32(position, 0, i.option_block);
    if (!write_from(requests, position, sizeof position))
      err_report(requests->status, "Bad scan bud write ", "IIFI", __LINE__);
  }
  jump_to(ctx, blk, i.continue_at);
}

}  // namespace vorn::handlers
