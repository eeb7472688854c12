// EM and DBG files.
//
// EM file (binding): a disk file of directory kind 3 ("Em") owned by the
// process's application and version, named by pl_gen_nam of the process's
// name stamp; keyless, variable-length records of at most 32767 bytes, in
// this order:
//   1  the control block, 1340 bytes (compiled/compiled_records.h, kEmControl),
//      status 0 and every access-block, pointer, pool and use-count slot 0;
//      after its DBG file was written the table-of-contents and trap counts
//      (1304, 1308) hold all ones.
//   2  the 21 sub-files in the order "AP", "FI", "FL", "LI", code ("IN"),
//      "FR", "IM", "CR", "CL", "IT", "CN", "CV", "KD", "SD", "DL", "PK",
//      "QL", "QO", "SR", "CT", "SC", each as a memory-file save stream
//      (files/memory/memory_file_save.cpp): a 4-byte record count (0 for a
//      sub-file the process does not have), then the records in key order.
//   3  the data-list table: entries 0 to n (n = control block 1128), 28
//      bytes each (kDlf).
//   4  the image lines: for each "IM" record in key order, as many records
//      as the image has lines (cimg u32 at 20), each of the image's line
//      length (cimg u32 at 24).
//
// DBG file (binding): same name and owner, directory kind 4 ("Dbg"):
//   a 16-byte header {u32 name stamp day, u32 name stamp time, u32
//   table-of-contents count, u32 trap count}, then the 12-byte
//   table-of-contents records, then the 12-byte trap records
//   (compiled/debug_records.h).
//
// Everything read from an EM file is checked before use: record lengths,
// record counts against the records there, the data-list count, image line
// counts and lengths. The code and the references the sub-files hold are
// checked by relocation (em_relocate.h). A file that fails is removed, so
// that the next run compiles the process afresh.
#include "compiler/loader/em_file.h"

#include <cstring>

#include "compiled/debug_records.h"
#include "compiled/em_files.h"
#include "compiler/loader/em_verify.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_services.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/memory/memory_file_driver.h"
#include "files/front/record_access.h"
#include "files/driver_interface/record_calls.h"

namespace vorn {

std::function<void()> em_open_wait = [] { ss_sleep(2); };

namespace {

constexpr uint16_t kEmRecordMax = 32767;
constexpr uint16_t kDbgHeaderSize = 16;
// The open and create of EM and DBG files: no directory entry, no stored
// structure; a create keeps the file open and builds no STRUCT file.
constexpr uint32_t kEmOpenOptions = fm_option::kPreload | fm_option::kSystemOwn;
constexpr uint32_t kEmCreateOptions = fm_option::kKeepOpen | fm_option::kSystemOwn | fm_option::kNoStructFile;
constexpr uint16_t kCloseWritten = arb_mode::kCloseAll;

void describe_compiled_file(fdb& fd, std::string_view appl, std::string_view ver, uint32_t day, uint32_t time,
                            uint8_t dir_kind, uint16_t rec_len) {
  fd_init(fd, kDiskFile, rec_len, 1, nullptr, 0);
  const std::array<char, 8> name = pl_gen_nam(day, time);
  const std::string_view file_name(name.data(), name.size());
  // The file manager places and checks a file of "0AD" by its target
  // application: a design process's compiled files are the design
  // application's own.
  if (appl == "0AD") fd_name(fd, appl, ver, file_name, dir_kind);
  else fd_name_db(fd, "", appl, ver, file_name, dir_kind);
}

bool write_record(arb* file, const uint8_t* record, uint16_t length) { return write_from(file, record, length); }

// The next record of the file in locate mode, or null; a record of another
// length than wanted (any length up to wanted when exact is false) is a
// damaged file.
const uint8_t* next_record(arb* file, uint16_t wanted, bool exact, uint32_t& status, const char* what) {
  const uint8_t* record = record_calls.read_next_rec(file, 0);
  if (!record) {
    status = file->status ? file->status : kFmNotFound;
    sys_err("PL", __LINE__, "EM file: %s cannot be read (status %u)", what, status);
    return nullptr;
  }
  if (exact ? file->record_length != wanted : file->record_length > wanted) {
    status = kFmNotFound;
    sys_err("PL", __LINE__, "EM file: %s is %u bytes, %u expected", what, file->record_length, wanted);
    return nullptr;
  }
  return record;
}

// ---- saving

bool save_sub_file(arb* file, arb* sub, CompiledProcess& em) {
  if (mm_save_fi(file, sub)) return true;
  sys_err("PL", __LINE__, "EM SAVE FAILED");
  em.status = file->status;
  return false;
}

uint32_t record_count(arb* file) {
  uint32_t n = 0;
  if (!file || !start_at(file, 0, nullptr, 0)) return 0;
  uint8_t record[12];
  uint16_t length = 0;
  while (read_next_into(file, record, sizeof record, &length)) ++n;
  return n;
}

bool copy_debug_records(arb* from, arb* to, const char* start_what, const char* write_what) {
  if (!from) return true;
  if (!start_at(from, 0, nullptr, 0)) {
    sys_err("PL", __LINE__, "%s", start_what);
    return false;
  }
  uint8_t record[12];
  uint16_t length = 0;
  while (read_next_into(from, record, sizeof record, &length)) {
    if (!write_record(to, record, sizeof record)) {
      sys_err("PL", __LINE__, "%s", write_what);
      return false;
    }
  }
  return true;
}

// The DBG file of a fresh compile. A DBG file that cannot be replaced ends
// the save early, with nothing in the EM file (which then fails its first
// read and is rebuilt).
enum class DbgWrite { written, skipped, failed };
DbgWrite write_dbg_file(CompiledProcess& em) {
  fdb fd;
  describe_dbg_file(fd, em.text("application"), em.text("version"), em.u32("name_stamp"),
                    get_u32(em.block.data(), kEmControl.field("name_stamp").offset + 4));
  fd.rec_len = kDbgHeaderSize;
  if (!fm_scratch(fd, 0) && fd.status != kFmFileNotFound) return DbgWrite::skipped;
  if (!fm_create(fd, ctl.sys_level, 0, kEmCreateOptions, 2, 0)) return DbgWrite::skipped;
  arb* dbg = fd.arb;
  const uint32_t tocs = record_count(em.toc_file), traps = record_count(em.trap_file);
  uint8_t header[kDbgHeaderSize];
  std::memcpy(header, em.block.data() + kEmControl.field("name_stamp").offset, 8);
  put_u32(header, 8, tocs);
  put_u32(header, 12, traps);
  bool ok = write_record(dbg, header, sizeof header);
  if (!ok) sys_err("PL", __LINE__, "pl_put() - DBG header write");
  ok = ok && copy_debug_records(em.toc_file, dbg, "pl_put() - DBG TOC start", "pl_put() - DBG TOC write");
  ok = ok && copy_debug_records(em.trap_file, dbg, "DBG Trap start", "pl_put() - DBG Trap write");
  if (!fm_close(dbg, kCloseWritten)) {
    sys_err("PL", __LINE__, "pl_put() - DBG close");
    ok = false;
  }
  if (em.toc_file && !fm_close(em.toc_file, arb_mode::kRemoveFile)) sys_err("PL", __LINE__, "pl_put() - TOC close");
  if (em.trap_file && !fm_close(em.trap_file, arb_mode::kRemoveFile)) sys_err("PL", __LINE__, "pl_put() - TRAP close");
  em.toc_file = em.trap_file = nullptr;
  // The counts went down to all ones as the records were written.
  em.set_u32("toc_count", 0xFFFFFFFF);
  em.set_u32("trap_count", 0xFFFFFFFF);
  return ok ? DbgWrite::written : DbgWrite::failed;
}

bool write_image_lines(arb* file, CompiledProcess& em) {
  arb* im = em.sub(SubFile::IM);
  if (!im) return true;
  if (!start_at(im, 0, nullptr, 0)) {
    sys_err("PL", __LINE__, "CIMG start failed");
    em.status = im->status;
    return false;
  }
  std::array<uint8_t, kCimg.size> record{};
  uint16_t length = 0;
  size_t index = 0;
  while (read_next_into(im, record.data(), kCimg.size, &length)) {
    const uint32_t count = get_u32(record.data(), kCimg.field("rows").offset);
    const uint32_t width = get_u32(record.data(), kCimg.field("columns").offset);
    const std::vector<uint8_t>* lines = index < em.image_lines.size() ? &em.image_lines[index] : nullptr;
    ++index;
    if (count == 0) continue;
    if (!lines || lines->size() != size_t{count} * width) {
      sys_err("PL", __LINE__, "CIMG write failed: image lines missing");
      em.status = kFmNotFound;
      return false;
    }
    for (uint32_t l = 0; l < count; ++l) {
      if (!write_record(file, lines->data() + size_t{l} * width, static_cast<uint16_t>(width))) {
        sys_err("PL", __LINE__, "CIMG write failed");
        em.status = file->status;
        return false;
      }
    }
  }
  if (im->status != kFmNotFound) {
    sys_err("PL", __LINE__, "pl_put() - CIMG rdnxt failed");
    em.status = im->status;
    return false;
  }
  return true;
}

// ---- loading

bool load_sub_file(arb* file, CompiledProcess& em, SubFile which, uint32_t& status) {
  const SubFileInfo& info = sub_file_info(which);
  fdb fd;
  std::array<kdb, kMaxWorkKeys> keys{};
  std::array<key_seg, kMaxWorkSegs> segs{};
  if (!info.describe(fd, keys, segs)) {
    status = kFmNotFound;
    return false;
  }
  MemoryFileLoad load = fm_memory_load(fd, ctl.sys_level);
  if (!mm_load_fi(load, file)) {
    status = load.status ? load.status : kFmNotFound;
    sys_err("PL", __LINE__, "EM file: sub-file %.2s cannot be loaded (status %u)", info.name.data(), status);
    return false;
  }
  em.sub(which) = load.result;
  return true;
}

bool load_sub_files(arb* file, CompiledProcess& em, size_t first, size_t last, uint32_t& status) {
  for (size_t i = first; i < last; ++i)
    if (!load_sub_file(file, em, kSubFiles[i].which, status)) return false;
  return true;
}

// The largest data list a sound build makes: every entry is a distinct
// piece of an area, and references are counted in 32 bits; a count beyond
// this is damage, whatever records follow.
constexpr uint32_t kMaxDataList = 1u << 24;

bool read_data_list(arb* file, CompiledProcess& em, uint32_t& status) {
  const uint32_t n = em.data_list_count();
  if (n >= kMaxDataList) {
    status = kFmNotFound;
    sys_err("PL", __LINE__, "EM file: data-list count %u out of range", n);
    return false;
  }
  em.data_list.clear();
  for (uint32_t i = 0; i <= n; ++i) {
    const uint8_t* entry = next_record(file, kDlf.size, true, status, "a data-list entry");
    if (!entry) {
      sys_err("PL", __LINE__, "bad dlf read");
      return false;
    }
    em.data_list.insert(em.data_list.end(), entry, entry + kDlf.size);
  }
  return true;
}

bool read_image_lines(arb* file, CompiledProcess& em, uint32_t& status) {
  em.image_lines.clear();
  arb* im = em.sub(SubFile::IM);
  if (!im) return true;
  if (!start_at(im, 0, nullptr, 0)) {
    status = im->status;
    sys_err("PL", __LINE__, "CIMG start failed");
    return false;
  }
  std::array<uint8_t, kCimg.size> record{};
  uint16_t length = 0;
  while (read_next_into(im, record.data(), kCimg.size, &length)) {
    const uint32_t count = get_u32(record.data(), kCimg.field("rows").offset);
    const uint32_t width = get_u32(record.data(), kCimg.field("columns").offset);
    std::vector<uint8_t>& lines = em.image_lines.emplace_back();
    if (count && (width == 0 || width > kEmRecordMax)) {
      status = kFmNotFound;
      sys_err("PL", __LINE__, "EM file: image line length %u out of range", width);
      return false;
    }
    // The lines grow as they are read, so a damaged count runs out of
    // records instead of memory.
    for (uint32_t l = 0; l < count; ++l) {
      const uint8_t* line = next_record(file, static_cast<uint16_t>(width), true, status, "an image line");
      if (!line) return false;
      lines.insert(lines.end(), line, line + width);
    }
  }
  if (im->status != kFmNotFound) {
    status = im->status;
    sys_err("PL", __LINE__, "CIMG rdnxt failed");
    return false;
  }
  return true;
}

bool at_start(arb* file) {
  file->mode = arb_mode::kFirst;
  return record_calls.start(file);
}

// The identity of the control block read against the process asked for.
bool same_process(const CompiledProcess& em, const uint8_t* request) {
  return em.text("application") == field_text(request, kInvocReq.field("application")) &&
         em.text("version") == field_text(request, kInvocReq.field("version")) &&
         em.block[kEmControl.field("proc_type").offset] == request[kInvocReq.field("proc_type").offset] &&
         em.text("name") == field_text(request, kInvocReq.field("name"));
}

void set_result(pcb& p, uint32_t status) { put_u32(p.request, kInvocReq.field("proc_result").offset, status); }

}  // namespace

std::array<char, 8> pl_gen_nam(uint32_t day, uint32_t time) {
  std::array<char, 8> name{};
  const uint32_t d = day % 36500;
  name[0] = kEmNameAlphabet[d % 31];
  name[1] = kEmNameAlphabet[(d / 31) % 31];
  uint32_t t = time + (d / 961) * 8640000u;
  for (size_t i = 2; i < 8; ++i) {
    name[i] = kEmNameAlphabet[t % 31];
    t /= 31;
  }
  return name;
}

void describe_em_file(fdb& fd, std::string_view appl, std::string_view ver, uint32_t day, uint32_t time) {
  describe_compiled_file(fd, appl, ver, day, time, kDirEm, kEmRecordMax);
}

void describe_dbg_file(fdb& fd, std::string_view appl, std::string_view ver, uint32_t day, uint32_t time) {
  describe_compiled_file(fd, appl, ver, day, time, kDirDbg, kDbgHeaderSize);
}

void describe_em_file(fdb& fd, const CompiledProcess& em) {
  const uint32_t stamp = kEmControl.field("name_stamp").offset;
  describe_em_file(fd, em.text("application"), em.text("version"), get_u32(em.block.data(), stamp),
                   get_u32(em.block.data(), stamp + 4));
}

bool pl_put_dbg(CompiledProcess& em) { return write_dbg_file(em) == DbgWrite::written; }

bool pl_put_em(arb* file, CompiledProcess& em) {
  // A re-save of a loaded process leaves its DBG file as it is: the
  // records it holds are no longer in memory.
  const bool fresh = em.toc_file || em.trap_file;
  if (em.status != kEmStatusResave && fresh) {
    const DbgWrite dbg = write_dbg_file(em);
    if (dbg != DbgWrite::written) return dbg == DbgWrite::skipped;
  }
  em.status = 0;
  const std::array<uint8_t, kEmControlSize> control = stored_control(em);
  if (!write_record(file, control.data(), kEmControlSize)) {
    sys_err("PL", __LINE__, "EM header write failed");
    em.status = file->status;
    return false;
  }
  for (const SubFileInfo& info : kSubFiles)
    if (!save_sub_file(file, em.sub(info.which), em)) return false;
  // A table shorter than its count (a build that made none) is written as
  // zero entries: the file always holds n + 1 of them.
  const size_t entries = size_t{em.data_list_count()} + 1;
  std::vector<uint8_t> zero(kDlf.size, 0);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* entry = (i + 1) * kDlf.size <= em.data_list.size() ? em.data_list.data() + i * kDlf.size : zero.data();
    if (!write_record(file, entry, kDlf.size)) {
      sys_err("PL", __LINE__, "bad dlf write");
      em.status = file->status;
      return false;
    }
  }
  return write_image_lines(file, em);
}

// A create that could not write the new file (a full disk) fails the save;
// what it made is removed again. Any other refusal (no right to the
// folder, a file another run holds) saves nothing and is no failure: the
// process runs compiled, and the next run compiles it again.
bool create_failed(fdb& fd, CompiledProcess& em) {
  if (fd.status != kFmWriteFailed) return true;
  sys_err("PL", __LINE__, "pl_put() - EM create failed (status %u)", fd.status);
  em.status = fd.status;
  fdb made;
  describe_em_file(made, em);
  // Best effort: a leftover that cannot be removed holds no record, and the
  // loader removes a file it cannot read.
  (void)fm_scratch(made, 0);
  return false;
}

bool pl_put(CompiledProcess& em) {
  fdb fd;
  describe_em_file(fd, em);
  if (!fm_scratch(fd, 0) && fd.status != kFmFileNotFound) return true;
  if (!fm_create(fd, ctl.sys_level, 8, kEmCreateOptions, 2, 0)) return create_failed(fd, em);
  const bool written = pl_put_em(fd.arb, em);
  // A file not written whole goes: the next run would load it as compiled.
  if (!fm_close(fd.arb, written ? kCloseWritten : kCloseWritten | arb_mode::kRemoveFile)) {
    sys_err("PL", __LINE__, "em_arb close failed");
    em.status = fd.status ? fd.status : kFmWriteFailed;
    return false;
  }
  return written;
}

bool em_read_head(arb* file, CompiledProcess& em, uint32_t& status) {
  if (!at_start(file)) {
    status = file->status ? file->status : kFmNotFound;
    return false;
  }
  const uint8_t* control = next_record(file, kEmControlSize, true, status, "the control block");
  if (!control) return false;
  std::memcpy(em.block.data(), control, kEmControlSize);
  // What the stored block holds of the run that saved it means nothing now.
  em.block = stored_control(em);
  em.status = 0;
  em.use_count = 0;
  if (!load_sub_files(file, em, 0, 4, status)) return false;
  em.link_files();
  return true;
}

bool em_read_rest(arb* file, CompiledProcess& em, uint32_t& status) {
  const bool ok = load_sub_files(file, em, 4, kSubFileCount, status) && read_data_list(file, em, status) &&
                  read_image_lines(file, em, status);
  em.link_files();
  return ok;
}

EmLoad pl_load(const uint8_t* dproc, pcb& p, std::unique_ptr<CompiledProcess>& out) {
  out.reset();
  const uint8_t* request = p.request;
  const uint32_t stamp = kProcess.field("name_stamp").offset;
  fdb fd;
  describe_em_file(fd, field_text(request, kInvocReq.field("application")),
                   field_text(request, kInvocReq.field("version")), get_u32(dproc, stamp), get_u32(dproc, stamp + 4));
  bool opened = false;
  for (uint32_t attempt = 1; !(opened = fm_open(fd, ctl.sys_level, kEmOpenOptions, 1, 15)); ++attempt) {
    if (fd.status != kFmEndOfData) break;
    // Another run holds the file (in the middle of its save, perhaps). The
    // wait is bounded: after it the process is compiled here and not saved.
    if (attempt == kEmOpenTries) return EmLoad::busy;
    em_open_wait();
  }
  if (!opened) {
    set_result(p, fd.status);
    if (fd.status == kFmFileNotFound) return EmLoad::missing;
    sys_err("PL", __LINE__, "can't open EM (status %u)", fd.status);
    return EmLoad::failed;
  }
  arb* file = fd.arb;
  auto em = std::make_unique<CompiledProcess>();
  uint32_t status = 0;
  const auto drop_damaged = [&] {
    close_sub_files(*em);
    fm_close_or_report(file, arb_mode::kRemoveFile, "PL", __LINE__);
    set_result(p, status);
    return EmLoad::damaged;
  };
  if (!em_read_head(file, *em, status)) return drop_damaged();
  if (!em->sub(SubFile::AP)) {
    sys_err("PL", __LINE__, "CAP load failed");
    status = kFmNotFound;
    return drop_damaged();
  }
  if (!same_process(*em, request)) {
    // Another process of the application with the same name stamp saved
    // its code here: not ours, compile afresh (the save replaces it).
    close_sub_files(*em);
    fm_close_or_report(file, 0, "PL", __LINE__);
    return EmLoad::stale;
  }
  // The name stamp is the request's (a re-save names the same file).
  std::memcpy(em->block.data() + kEmControl.field("name_stamp").offset, dproc + stamp, 8);
  if (!verify_em(*em, request[kInvocReq.field("invoc_type").offset], dproc) && em->status != kEmStatusResave) {
    // Out of date: the file stays until the save of the fresh compile
    // replaces it.
    set_result(p, em->status);
    close_sub_files(*em);
    fm_close_or_report(file, 0, "PL", __LINE__);
    return EmLoad::stale;
  }
  em->use_count = 1;
  if (!em_read_rest(file, *em, status)) return drop_damaged();
  if (em->status == kEmStatusResave) {
    fm_close_or_report(file, arb_mode::kRemoveFile, "PL", __LINE__);
    if (!pl_put(*em)) {
      set_result(p, em->status);
      close_sub_files(*em);
      return EmLoad::failed;
    }
  } else {
    fm_close_or_report(file, 0, "PL", __LINE__);
  }
  out = std::move(em);
  return EmLoad::loaded;
}

bool em_scratch_file(const CompiledProcess& em) {
  fdb fd;
  describe_em_file(fd, em);
  return fm_scratch(fd, 0) || fd.status == kFmFileNotFound;
}

}  // namespace vorn
