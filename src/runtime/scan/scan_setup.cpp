// RT_SCAN_SETUP: from the field the user scans to a list ready to be read.
// The steps in order: the file (scan_choice.h), what the scan type makes of
// it, the access path, the run-time block and the control file, the columns
// (scan_columns.cpp), the list's own access block, the key value it starts
// at (scan_key_prompt.cpp) and the tag file.
//
// What this set-up settles where a scan would otherwise go wrong: a control
// or tag file that cannot be made ends the set-up (byte 201 = 255, nothing
// of the scan left, result 1) instead of leaving a scan whose list would
// write through a missing file; a stopped key-value prompt removes every
// work file of the scan, not only the run-time block.
#include "runtime/scan/scan_setup.h"

#include <cstring>

#include "compiled/em_files.h"
#include "compiler/loader/compiled_process.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/front/record_wrappers.h"
#include "interpreter/file_management.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/internal_functions.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/process/system_areas.h"
#include "files/status/file_status.h"
#include "runtime/files/primary_file_access.h"
#include "runtime/scan/scan_call.h"
#include "runtime/scan/scan_choice.h"
#include "runtime/scan/scan_chosen_record.h"
#include "runtime/scan/scan_list.h"
#include "runtime/scan/scan_setup_work.h"
#include "runtime/scan/scan_target.h"
#include "runtime/scan/scan_work_files.h"

namespace vorn {

namespace {

constexpr uint8_t kReadOnly = 1, kFullShare = 15;
// The open parameter of a system owner's file: a file of the run, no
// directory entry and no structure checks.
constexpr uint32_t kSystemOwnerOpen = 0x880;
constexpr uint32_t kSegFileCfiKey = 0;  // "FI" key 0: application and file name

// What the scan type settles besides the compiled file record: the scanned file's
// block and whether set-up opened it.
struct ScannedFile {
  arb* block = nullptr;
  bool owned = false;
  std::vector<uint8_t> record;
};

bool add_or_select(const ProcessControl& target) {
  const uint8_t mode = current_mode(target);
  return mode == input_mode::kAdd || mode == input_mode::kSelect;
}

uint32_t open_parameter(const fdb& fd) {
  const std::string_view owner(fd.appl, 3);
  return owner == "0SU" || owner == "0SA" || owner == "0DB" || owner == "0LA" ? kSystemOwnerOpen : 0;
}

// Opens the file fd describes at the family level for the list (types 4
// and 17-20), with a record buffer of its own.
bool open_scanned(fdb& fd, uint16_t record_length, ScannedFile& out) {
  if (!fm_open(fd, ctl.family_level, open_parameter(fd), kReadOnly, kFullShare)) return false;
  out.block = fd.arb;
  out.owned = true;
  out.record.assign(record_length, 0);
  out.block->record = out.record.data();
  out.block->buffer_size = record_length;
  return true;
}

// Types 1 and 5: the target's primary file, read by the key its block
// reads by.
bool primary_file(ScanSetup& s, ScannedFile& f) {
  const PcfFile pcf(*s.target);
  if (!pcf.found || !s.target->pcf_access) return false;
  s.cfi = pcf.cfi;
  s.has_cfi = true;
  f.block = s.target->pcf_access;
  s.path = f.block->key_number;
  return true;
}

// Type 2: the file of the current item's lookup.
bool lookup_file(ScanSetup& s, ScannedFile& f) {
  const bool updatable = get_u32(s.item, kCitm.field("attributes").offset) & 1;
  if (!updatable && !add_or_select(*s.target)) return false;
  // The lookup as the target's run-time tables hold it.
  const uint16_t number = get_u16(s.item, kCitm.field("lookup_no").offset);
  const auto& lookups = s.target->tables.lookups;
  if (number == 0 || number >= lookups.size() || lookups[number].record.size() < kCdlu.size) {
    err_report(kFmKeyNotFound, "Bad cdlu ", kScanModule, __LINE__);
    return false;
  }
  const uint8_t* cdlu = lookups[number].record.data();
  uint8_t* area = s.target->area(get_u32(cdlu, kCdlu.field("control_ref").offset));
  if (!area) return false;
  const FileControl control(area);
  if (!pi_get_cfi(s.target, control.file_number(), s.cfi)) return false;
  s.has_cfi = true;
  f.block = control.main();
  s.lookup_key = static_cast<uint8_t>(get_u16(cdlu, kCdlu.field("key_no").offset));
  s.path = s.lookup_key;
  return f.block != nullptr;
}

// Type 4: the file of the first record of the target's PIF scan file, under
// the identification the SCAN statement completed.
bool statement_file(ScanSetup& s, ScannedFile& f) {
  std::array<uint8_t, kPifScan.size> pif{};
  uint16_t length = 0;
  if (!s.target->scan_file || !start_at(s.target->scan_file, 0, nullptr, 0) ||
      !read_next_into(s.target->scan_file, pif.data(), kPifScan.size, &length)) {
    err_report(s.target->scan_file ? s.target->scan_file->status : 0, "Bad scan read ", kScanModule, __LINE__);
    return false;
  }
  const uint16_t file_no = get_u16(pif.data(), kPifScan.field("file_no").offset);
  if (!pi_get_cfi(s.target, file_no, s.cfi)) return false;
  s.has_cfi = true;
  std::memcpy(s.cfi.data(), pif.data() + kPifScan.field("identity").offset, kFdbIdentitySize);
  fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(s.cfi.data(), kFdbImageSize));
  fd.keys = process_seams.file_keys ? process_seams.file_keys(s.target, file_no) : nullptr;
  return open_scanned(fd, s.record_length(), f);
}

// Types 16-20: the design or system file the statement editor asks for.
bool editor_file(ScanSetup& s, ScannedFile& f) {
  const EditorScanRequest& request = editor_scan_request();
  const std::string_view appl(request.application.data(), 3), ver(request.version.data(), 2);
  SysFileDesc d;
  KeyArray kd(d.keys);
  SegArray sd(d.segs);
  switch (request.kind) {
    case editor_scan_kind::kApplications: s.scan[scan_at::kType] = scan_type::kEditorAppl; fd_appl(d.fd, kd, sd); break;
    case editor_scan_kind::kFields: s.scan[scan_at::kType] = scan_type::kEditorField; fd_field(d.fd, kd, sd, appl, ver); break;
    case editor_scan_kind::kRecords: s.scan[scan_at::kType] = scan_type::kEditorRecord; fd_record(d.fd, kd, sd, appl, ver); break;
    case editor_scan_kind::kProcesses: s.scan[scan_at::kType] = scan_type::kEditorProcess; fd_process(d.fd, kd, sd, appl, ver); break;
    default: return false;
  }
  CompiledProcess* em = s.target->em ? compiled_of(s.target->em) : nullptr;
  arb* files = em ? em->sub(SubFile::FI) : nullptr;
  std::array<uint8_t, kCfi.size> key_record{};
  std::memcpy(key_record.data() + cfi_fdb_field("appl").offset, d.fd.appl, 3);
  std::memcpy(key_record.data() + cfi_fdb_field("name").offset, d.fd.name, 8);
  if (!files || !read_by_record_key(files, kSegFileCfiKey, key_record.data(), kCfi.size)) {
    err_report(files ? files->status : 0, "Bad cfi read ", kScanModule, __LINE__);
    return false;
  }
  s.cfi = key_record;
  s.has_cfi = true;
  return open_scanned(d.fd, d.fd.rec_len, f);
}

// The compiled file record and the scanned file's block of the
// chosen type; false when there is no scan.
bool scanned_file(ScanSetup& s, ScannedFile& f) {
  switch (s.type()) {
    case scan_type::kPrimary: return add_or_select(*s.target) && primary_file(s, f);
    case scan_type::kQuery: return primary_file(s, f);
    case scan_type::kLookup: return s.item && lookup_file(s, f);
    case scan_type::kToken: return s.item != nullptr;
    case scan_type::kStatement: return statement_file(s, f);
    case scan_type::kEditor: return editor_file(s, f);
    default: return false;
  }
}

bool needs_path_choice(uint8_t type) {
  return type == scan_type::kLookup || type == scan_type::kStatement || scan_type::is_editor(type);
}
bool may_prompt(uint8_t type) {
  return type == scan_type::kLookup || type == scan_type::kStatement || type == scan_type::kQuery ||
         scan_type::is_editor(type);
}

void close_owned(ScannedFile& f) {
  if (f.owned && f.block) scan_close(f.block, "Bad close ");
  f.block = nullptr;
  f.owned = false;
}

// The run-time block, its headings and underline.
bool start_runtime(ScanSetup& s, ScannedFile& f) {
  s.rt = scan_runtime_new(*s.caller);
  if (!s.rt) return false;
  put_u32(s.scan, scan_at::kRuntime, s.rt->handle);
  std::memset(s.scan + scan_at::kHeading1, ' ', kScanLineWidth);
  std::memset(s.scan + scan_at::kHeading2, ' ', kScanLineWidth);
  std::memset(s.scan + scan_at::kUnderline, '=', kScanLineWidth);
  s.rt->type = s.type();
  s.rt->access_path = s.path;
  s.rt->file = f.block;
  s.rt->owns_file = f.owned;
  s.rt->record = std::move(f.record);
  if (s.rt->owns_file && s.rt->file) s.rt->file->record = s.rt->record.data();
  f = ScannedFile{};
  const int32_t security = static_cast<int32_t>(get_u32(s.cfi.data(), kCfi.field("offset_172").offset));
  s.rt->security_offset = s.has_cfi && security >= 0 ? static_cast<uint16_t>(security) : kScanNoSecurity;
  s.rt->key_length = 0;
  return true;
}

// The control file.
bool create_control_file(ScanSetup& s) {
  WorkFileDesc d;
  fd_scanctl(d.fd, KeyArray(d.keys), SegArray(d.segs));
  s.rt->control = scan_create_work_file(d.fd, "Can't creaet scan ctl file ");
  return s.rt->control != nullptr;
}

// Where the value a lookup scan hands back lies in the record: the
// element of the lookup's key, whichever path the list reads by.
void lookup_value(ScanSetup& s) {
  CompiledProcess* em = compiled_of(s.target->em);
  arb* scans = em ? em->sub(SubFile::SC) : nullptr;
  std::array<uint8_t, kScanRec.size> rec{};
  put_u16(rec.data(), kScanRec.field("file_no").offset, s.file_no());
  rec[kScanRec.field("key_no").offset] = s.lookup_key;
  if (!scans || !read_by_record_key(scans, 1, rec.data(), kScanRec.size)) {
    err_report(scans ? scans->status : 0, "Bad scan read ", kScanModule, __LINE__);
    return;
  }
  ElementRecord element;
  if (!scan_read_element(s.elements, s.file_name(), get_u32(rec.data(), kScanRec.field("elem_seq").offset),
                         element)) {
    err_report(s.elements->status, "Bad element read ", kScanModule, __LINE__);
    return;
  }
  s.rt->value_offset = get_u16(element.data(), kElement.field("offset").offset);
  s.rt->value_length = get_u16(element.data(), kElement.field("length").offset);
}

// The list's own access block on the scanned file.
bool attach_list(ScanSetup& s) {
  if (!s.rt->file) return false;
  const bool primary = s.type() == scan_type::kPrimary || s.type() == scan_type::kQuery;
  AttachRequest request;
  request.scopes = primary ? s.target->pcf_scope.first : nullptr;
  s.rt->list = fm_attach(s.rt->file, &request, ctl.family_level);
  if (!s.rt->list) err_report(s.rt->file->status, "Bad scan attach ", kScanModule, __LINE__);
  return s.rt->list != nullptr;
}

// The list starts at the first record at or after the key buffer.
void position_list(ScanSetup& s) {
  uint8_t* record = s.rt->list->record;
  fm_setkey(s.rt->list, s.path, s.key_buffer.data());
  s.rt->list->mode = 0;
  if (!fm_start(s.rt->list) && s.rt->list->status != kFmNotFound)
    err_report(s.rt->list->status, "Bad scan start ", kScanModule, __LINE__);
  s.rt->list->record = record;
}

// The tag file, for positions of the list block.
bool create_tag_file(ScanSetup& s) {
  WorkFileDesc d;
  const uint16_t position_length =
      s.rt->list->position_length ? s.rt->list->position_length : s.rt->file->position_length;
  fd_scantag(d.fd, KeyArray(d.keys), SegArray(d.segs), position_length);
  s.rt->tags = scan_create_work_file(d.fd, "Bad scan tag create ");
  return s.rt->tags != nullptr;
}

uint32_t no_scan(ScanSetup& s) {
  s.set_state(scan_state::kNone);
  return 1;
}

}  // namespace

void scan_undo(ScanSetup& s) {
  ScanRuntime* rt = s.rt ? s.rt : scan_runtime_of(s.scan);
  if (rt) {
    if (rt->control && !fm_close(rt->control, arb_mode::kRemoveFile))
      err_report(rt->control->status, "Bad scan ctl close ", kScanModule, __LINE__);
    if (rt->tags && !fm_close(rt->tags, arb_mode::kRemoveFile))
      err_report(rt->tags->status, "Bad scan tag close ", kScanModule, __LINE__);
    if (rt->list && !fm_detach(rt->list)) err_report(rt->list->status, "Bad scan detach ", kScanModule, __LINE__);
    if (rt->owns_file) scan_close(rt->file, "Bad close ");
    for (const uint8_t* image : rt->null_images) fm_uncache(image);
  }
  scan_runtime_free(s.scan);
  s.rt = nullptr;
}

uint32_t rt_scan_setup(ProcessControl* caller, uint8_t* scan, arb* entry) {
  put_u32(scan, scan_at::kRuntime, 0);
  ScanSetup s;
  s.caller = caller;
  s.scan = scan;
  s.entry = entry;
  const ScanTarget target = scan_target_of(caller);
  s.target = target.process;
  s.item = target.item;
  if (!s.target) return no_scan(s);
  // The field's memory and the choices the caller asks to forget.
  s.memory = rt_scan_alloc(s.target, s.item);
  if (scan[scan_at::kNoPrompt] == '1') s.memory->no_prompt = 1;
  if (s.type() == scan_type::kForgetChoices) s.memory->file_choice = s.memory->access_path = kScanNoChoice;
  if (s.type() == scan_type::kForgetPath) s.memory->access_path = kScanNoChoice;
  // The file.
  if (!rt_scan_file(*s.target, scan, entry) || s.type() == scan_type::kNone) return no_scan(s);
  s.set_state(scan_state::kReady);
  // What the type scans, and by which key.
  ScannedFile file;
  if (!scanned_file(s, file)) {
    close_owned(file);
    return no_scan(s);
  }
  if (needs_path_choice(s.type()) && !rt_scan_path(*s.target, scan, entry, s.cfi.data(), &s.path)) {
    close_owned(file);
    return no_scan(s);
  }
  // The run-time block and the control file.
  if (!start_runtime(s, file)) {
    close_owned(file);
    return no_scan(s);
  }
  if (!create_control_file(s)) {
    scan_undo(s);
    return no_scan(s);
  }
  // A token scan lists the tokens of the field's domain.
  if (s.type() == scan_type::kToken) {
    // A token file that cannot be opened, attached or given its tag file
    // leaves no half scan behind: the list would read through nothing.
    rt_scan_tags(*s.target, scan, s.item);
    const ScanRuntime* rt = scan_runtime_of(scan);
    if (rt && rt->list && rt->tags) return 1;
    scan_undo(s);
    return no_scan(s);
  }
  // The scanned file's elements.
  std::memcpy(scan + scan_at::kApplication, s.application().data(), 3);
  std::memcpy(scan + scan_at::kFileName, s.file_name().data(), 8);
  std::memcpy(scan + scan_at::kVersion, s.version().data(), 2);
  s.elements = scan_open_elements(s.application(), s.version());
  if (!s.elements) return 0;
  // The value a lookup hands back, and the columns.
  if (s.type() == scan_type::kLookup) lookup_value(s);
  scan_build_columns(s);
  scan_close(s.elements, "Bad close ");
  s.elements = nullptr;
  // The list's block, positioned at the key to start at.
  if (!attach_list(s)) {
    scan_undo(s);
    return no_scan(s);
  }
  s.key_buffer.assign(s.record_length(), 0);
  const bool prompt = may_prompt(s.type()) && !s.keyless() && !s.memory->no_prompt;
  if (prompt) {
    if (!scan_ask_key_value(s)) return 1;
  } else if (const uint8_t* current = s.current_record()) {
    std::memcpy(s.key_buffer.data(), current, std::min<size_t>(s.key_buffer.size(), s.rt->file->buffer_size));
  }
  position_list(s);
  // The tag file, and a list not begun.
  if (!create_tag_file(s)) {
    scan_undo(s);
    return no_scan(s);
  }
  put_u16(scan, scan_at::kLastLine, 0);
  put_u16(scan, scan_at::kChosenLine, 0);
  return 1;
}

uint32_t RT_SCAN_SETUP(pcb* process, std::span<const CallArg> args) {
  ProcessControl* caller = as_process(process);
  if (!caller || args.size() < 2 || !args[0].address || args[0].length < kScanRecord.size) {
    // Nothing can be said in a record that is not there or too short.
    sys_err(kScanModule, __LINE__, "RT_SCAN_SETUP() - needs the calling process, a scan record of %u bytes and the ENTRY file",
            static_cast<unsigned>(kScanRecord.size));
    return 1;
  }
  arb* entry = scan_file_argument(process, args[1]);
  if (!entry) {
    args[0].address[scan_at::kState] = scan_state::kNone;
    put_u32(args[0].address, scan_at::kRuntime, 0);
    sys_err(kScanModule, __LINE__, "RT_SCAN_SETUP() - the ENTRY file is not open");
    return 1;
  }
  return rt_scan_setup(caller, args[0].address, entry);
}

void register_scan_functions() {
  ii_set_internal_function("RT_SCAN_SETUP", RT_SCAN_SETUP);
  register_scan_list_functions();
  process_seams.scan_record = scan_chosen_record;
}

}  // namespace vorn
