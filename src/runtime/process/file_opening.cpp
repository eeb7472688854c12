#include "runtime/process/file_opening.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_relocate.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "interpreter/file_control_area.h"
#include "runtime/process/file_error.h"
#include "runtime/process/level_breaks.h"
#include "runtime/process/process_data.h"
#include "runtime/process/runtime_environment.h"
#include "runtime/process/runtime_start.h"

namespace vorn {


namespace {

constexpr uint32_t kMsgCannotOpen = 300270;
constexpr char kProcessPool[] = " PIPOOL    ";
constexpr uint8_t kFullAccess = 15;
constexpr uint8_t kNoKey = 0xFF;

using CfiRec = std::array<uint8_t, kCfi.size>;

uint32_t cfi_u32(const CfiRec& cfi, std::string_view field) { return get_u32(cfi.data(), kCfi.field(field).offset); }
uint8_t storage_kind(const CfiRec& cfi) { return cfi[cfi_fdb_field("kind").offset]; }
// The code does not open, create or test the file itself: the process
// cannot run without it.
bool required(const CfiRec& cfi) { return cfi_u32(cfi, "start_open_check") != 0; }

bool owned_by(const fdb& fd, std::string_view appl) { return std::string_view(fd.appl, 3) == appl; }
// The system's own files keep the database of their description, as the
// file statements leave it (interpreter/file_management_instructions.cpp).
bool system_owner(const fdb& fd) {
  return owned_by(fd, "0SU") || owned_by(fd, "0SA") || owned_by(fd, "0DB") || owned_by(fd, "0LA");
}

// The file's description from its compiled record, with the key array the
// loader relocated for it.
fdb description_of(ProcessControl& p, const CfiRec& cfi) {
  fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(cfi.data(), kFdbImageSize));
  fd.keys = pl_file_keys(&p, get_u16(cfi.data(), kCfi.field("file_no").offset));
  fd.arb = nullptr;
  fd.status = 0;
  return fd;
}

// A design file of "0AD" describes the application being worked on; any
// other file of an application lies in the process's current database,
// except a memory work file and a file named through its handle word.
void complete_description(const ProcessControl& p, fdb& fd) {
  if (owned_by(fd, "0AD")) {
    if (const uint8_t* area = system_area(p, sysarea::kDatabase, sysarea::kWorkVer + 2)) {
      std::memcpy(fd.targ_appl, area + sysarea::kWorkAppl, 3);
      std::memcpy(fd.targ_ver, area + sysarea::kWorkVer, 2);
    } else {
      std::memcpy(fd.targ_appl, p.application, 3);
      std::memcpy(fd.targ_ver, p.version, 2);
    }
  } else if (!system_owner(fd)) {
    if (fd.kind == kMemoryFile || (fd.options & fm_option::kOwnerLevel)) std::memset(fd.db, ' ', 3);
    else std::memcpy(fd.db, current_database(p), 3);
  }
}

}  // namespace

fdb pi_file_description(ProcessControl& p, const uint8_t* cfi) {
  CfiRec record;
  std::memcpy(record.data(), cfi, record.size());
  fdb fd = description_of(p, record);
  complete_description(p, fd);
  return fd;
}

namespace {

// The access block reads into this process's record area of the file.
void give_record_area(ProcessControl& p, const CfiRec& cfi, arb* access) {
  access->record = p.area(cfi_u32(cfi, "record_ref"));
  access->buffer_size = get_u16(cfi.data(), cfi_fdb_field("rec_len").offset);
}

uint32_t create_level(const ProcessControl& p, uint32_t slot_index, const FileControl& slot) {
  const uint32_t level = slot_index < p.create_levels.size() ? p.create_levels[slot_index] : 0;
  return level ? level : slot.open_level();
}

// Opens (state 1) or creates and opens (state 2) the file of a slot. A
// failure that the process cannot run with ends it; any other leaves the
// file closed for the code to see.
void open_slot(ProcessControl& p, const CfiRec& cfi, uint32_t slot_index, FileControl slot) {
  fdb fd = description_of(p, cfi);
  fd.options |= fm_option::kRunEventProcess;
  complete_description(p, fd);
  if (runtime_switches().access_all_files) fd.access = kFullAccess;
  if (fd.access == 0) return;
  if (slot.open_state() == FileControl::kToCreate) {
    fd.options |= fm_option::kJoinGroup;
    // A file of its class's owner is named at the owner's level, so that
    // the processes sharing the class (and the query driver, which opens
    // the query files by that level) find the same file, and it goes when
    // that level is left.
    if ((fd.options & fm_option::kOwnerLevel) && fd.first_word == 0) fd.first_word = create_level(p, slot_index, slot);
    if (!fm_create(fd, create_level(p, slot_index, slot), fd.size_hint, fd.options, fd.access, fd.share))
      pi_file_err(p, fd, kMsgCannotOpen, fd.status);
    fd.arb = nullptr;
    if (!fm_open(fd, slot.open_level(), fd.options, fd.access, fd.share))
      pi_file_err(p, fd, kMsgCannotOpen, fd.status);
  } else {
    fd.options |= fm_option::kJoinGroup | fm_option::kDeferredOpen;
    if (!fm_open(fd, slot.open_level(), fd.options, fd.access, fd.share)) {
      if (required(cfi)) pi_file_err(p, fd, kMsgCannotOpen, fd.status);
      return;
    }
  }
  slot.set_main(fd.arb);
  slot.set_open_state(FileControl::kOpen);
  give_record_area(p, cfi, fd.arb);
}

// The compiled process's primary file: the file whose name and record area
// the control block names.
bool is_primary(const CompiledProcess& em, const CfiRec& cfi) {
  const std::string_view name = em.text("primary_file");
  if (name == "        " || em.text("primary_appl") == "   ") return false;
  return std::memcmp(cfi.data() + cfi_fdb_field("name").offset, name.data(), name.size()) == 0 &&
         cfi_u32(cfi, "record_area") == em.u32("primary_area");
}

// An Input process keeps two copies of the PCF's record.
void make_pcf_buffers(ProcessControl& p, const CfiRec& cfi) {
  if (p.proc_type() != kProcInput || p.pcf_buffers[0]) return;
  const uint16_t length = get_u16(cfi.data(), cfi_fdb_field("rec_len").offset);
  Pool* pool = mm_get_pool(kProcessPool, ctl.family_level);
  for (uint8_t*& buffer : p.pcf_buffers) {
    buffer = static_cast<uint8_t*>(mm_alloc(pool, std::max<uint16_t>(length, 1)));
    if (!buffer) sys_err("PIEXEC", __LINE__, "invoc_proc() - no memory for the PCF record buffers");
  }
}

void open_one(ProcessControl& p, const CompiledProcess& em, const CfiRec& cfi, CfiRec& pcf) {
  const uint32_t slot_index = cfi_u32(cfi, "control_ref");
  uint8_t* area = p.area(slot_index);
  if (!area) return;
  FileControl slot(area);
  if (storage_kind(cfi) != 0) {
    if (slot.open_state() == FileControl::kOpen) {
      if (arb* access = slot.main()) give_record_area(p, cfi, access);
    } else {
      open_slot(p, cfi, slot_index, slot);
    }
  }
  if (is_primary(em, cfi)) {
    p.pcf_slot = slot_index;
    pcf = cfi;
    make_pcf_buffers(p, cfi);
  }
}

// The key the PCF is read by: the request's, else the compiled one.
uint8_t pcf_key(const ProcessControl& p, const CompiledProcess& em) {
  const uint8_t asked = p.request[kInvocReq.field("pcf_key").offset];
  if (asked != kNoKey) return asked;
  const uint8_t compiled = em.block[kEmControl.field("start_item_key").offset];
  return compiled == kNoKey ? 0 : compiled;
}

bool uses_breaks(uint8_t type) { return type == kProcOutput || type == kProcUpdate || type == kProcAction; }

// The PCF's own access block, positioned at its first record.
void attach_primary(ProcessControl& p, const CompiledProcess& em, const CfiRec& cfi) {
  FileControl slot(p.area(p.pcf_slot));
  arb* main = slot.main();
  if (storage_kind(cfi) == 0 || !main) return;
  scb* scopes = runtime_services_in_use().open_query_files(p, p.pcf_scope.first);
  AttachRequest request;
  request.scopes = scopes;
  arb* access = fm_attach(main, &request, ctl.surface_level);
  if (!access) pi_file_err(p, description_of(p, cfi), kMsgCannotOpen, main->status);
  p.pcf_access = access;
  give_record_area(p, cfi, access);
  access->key_number = pcf_key(p, em);
  access->mode = arb_mode::kFirst;
  if (!fm_start(access) && required(cfi)) pi_file_err(p, description_of(p, cfi), kMsgCannotOpen, access->status);
  if (!uses_breaks(p.proc_type())) return;
  if (p.request[kInvocReq.field("sort_name").offset] != ' ') pi_bld_breaks(&p);
  else p.breaks.clear();
}

}  // namespace

void pi_open_files(ProcessControl& p) {
  CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  if (!em || !em->file_records) return;
  arb* files = em->file_records;
  if (!start_at(files, 0, nullptr, 0)) {
    err_report(files->status, "invoc_proc() - cfi start failed", "PIEXEC", __LINE__);
    return;
  }
  p.pcf_slot = 0;
  p.pcf_access = nullptr;
  CfiRec cfi{}, pcf{};
  uint16_t length = 0;
  // The list is read whole first: an open may run other code (the file's
  // event process) before the next record would be read.
  std::vector<CfiRec> list;
  while (read_next_into(files, cfi.data(), kCfi.size, &length)) list.push_back(cfi);
  if (files->status != kFmNotFound)
    err_report(files->status, "invoc_proc() - cfi read failed", "PIEXEC", __LINE__);
  for (const CfiRec& record : list) open_one(p, *em, record, pcf);
  if (p.pcf_slot) attach_primary(p, *em, pcf);
}

uint8_t* pcf_record_area(ProcessControl& p, uint16_t* length) {
  CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  if (!em || !em->file_records || !start_at(em->file_records, 0, nullptr, 0)) return nullptr;
  CfiRec cfi{};
  uint16_t read = 0;
  while (read_next_into(em->file_records, cfi.data(), kCfi.size, &read)) {
    if (!is_primary(*em, cfi)) continue;
    *length = get_u16(cfi.data(), cfi_fdb_field("rec_len").offset);
    return p.area(cfi_u32(cfi, "record_ref"));
  }
  return nullptr;
}

}  // namespace vorn
