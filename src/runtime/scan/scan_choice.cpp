// Which file a scan reads, and by which key. The candidates and the keys
// are written into the ENTRY record for "SCAN SELECT FILE" and "SELECT
// ACCESS PATH", which give the user's choice back in the same record.
#include "runtime/scan/scan_choice.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "conversions/conversion_block.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "interpreter/file_management.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/process/message_files.h"
#include "runtime/scan/scan_blocks.h"
#include "runtime/scan/scan_record.h"
#include "runtime/scan/scan_setup_work.h"
#include "runtime/scan/scan_target.h"

namespace vorn {

namespace {

constexpr uint8_t kReadOnly = 1, kFullShare = 15;
constexpr size_t kFileTitle = kFile.field("title").offset;              // the entry text
constexpr size_t kFileDescription = kFile.field("description").offset;  // scan-record offset 11
constexpr size_t kTitleWidth = 30;
constexpr uint32_t kMsgScanNotPossible = 300590;

// One file the field may be scanned in.
struct Candidate {
  std::string application, version, name;
  uint8_t type = 0;
};

std::string_view fdb_text(const uint8_t* cfi, std::string_view field) {
  const FieldLayout f = cfi_fdb_field(field);
  return {reinterpret_cast<const char*>(cfi) + f.offset, f.length};
}

Candidate candidate_of(const uint8_t* cfi, uint8_t type) {
  return {std::string(fdb_text(cfi, "appl")), std::string(fdb_text(cfi, "ver")), std::string(fdb_text(cfi, "name")),
          type};
}

// The FILE record of a candidate, from the FILE file of its application
// and version; false after a failed open (its identification dumped).
bool read_file_record(const Candidate& c, std::array<uint8_t, kFile.size>& out, bool* opened) {
  out.fill(' ');
  SysFileDesc d;
  *opened = fd_file(d.fd, KeyArray(d.keys), SegArray(d.segs), c.application, c.version) &&
            fm_open(d.fd, ctl.family_level, 0, kReadOnly, kFullShare);
  if (!*opened) {
    fm_dump_fi(false, d.fd, "Bad FILE file open ");
    return false;
  }
  std::array<uint8_t, 8> key{};
  std::memset(key.data(), ' ', key.size());
  std::memcpy(key.data(), c.name.data(), std::min(c.name.size(), key.size()));
  const bool found = read_by_key(d.fd.arb, 0, key.data(), uint16_t(key.size()), out.data(), uint16_t(out.size()));
  if (!found) err_report(d.fd.arb->status, "Bad file read ", kScanModule, __LINE__);
  scan_close(d.fd.arb, "Bad close ");
  return found;
}

// The compiled file record of the file a file control area names.
bool cfi_of_area(const ProcessControl& p, uint32_t area_index, CfiRecord& cfi) {
  uint8_t* area = p.area(area_index);
  return area && pi_get_cfi(&p, FileControl(area).file_number(), cfi);
}

bool primary_cfi(const ProcessControl& p, CfiRecord& cfi) { return p.pcf_slot && cfi_of_area(p, p.pcf_slot, cfi); }

// b) The item is a field of the primary key: in select mode of the key the
// primary file is read by, in add mode of any key.
bool item_in_primary_key(ProcessControl& p, const uint8_t* item, uint8_t mode) {
  const uint16_t field = get_u16(item, kCitm.field("primary_fld_no").offset);
  if (field == 0 || (mode != input_mode::kSelect && mode != input_mode::kAdd)) return false;
  CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  arb* segments = em ? em->sub(SubFile::PK) : nullptr;
  if (!segments) return false;
  if (!start_at(segments, 0, nullptr, 0)) {
    err_report(segments->status, "bad pcf_key start", kScanModule, __LINE__);
    return false;
  }
  const uint8_t key = p.pcf_access ? p.pcf_access->key_number : 0;
  std::array<uint8_t, kPkSeg.size> seg{};
  uint16_t length = 0;
  while (read_next_into(segments, seg.data(), uint16_t(seg.size()), &length)) {
    if (get_u16(seg.data(), kPkSeg.field("fld_no").offset) != field) continue;
    if (mode == input_mode::kAdd || get_u16(seg.data(), kPkSeg.field("key_no").offset) == key) return true;
  }
  return false;
}

// c) The file of the item's lookup.
bool lookup_cfi(const ProcessControl& p, const uint8_t* item, CfiRecord& cfi) {
  const uint16_t number = get_u16(item, kCitm.field("lookup_no").offset);
  if (number == 0) return false;
  if (number >= p.tables.lookups.size() || p.tables.lookups[number].record.empty()) {
    err_report(kFmKeyNotFound, "Bad cdlu ", kScanModule, __LINE__);
    return false;
  }
  return cfi_of_area(p, get_u32(p.tables.lookups[number].record.data(), kCdlu.field("control_ref").offset), cfi);
}

// d) The files the target's SCAN statements named, in file-number order.
std::vector<Candidate> statement_files(const ProcessControl& p) {
  std::vector<Candidate> files;
  if (!p.scan_file) return files;
  std::array<uint8_t, kPifScan.size> record{};
  uint16_t length = 0;
  if (!start_at(p.scan_file, 0, nullptr, 0)) return files;
  while (read_next_into(p.scan_file, record.data(), uint16_t(record.size()), &length)) {
    CfiRecord cfi;
    if (!pi_get_cfi(&p, get_u16(record.data(), kPifScan.field("file_no").offset), cfi)) continue;
    // The identification the SCAN statement completed names the file.
    std::memcpy(cfi.data(), record.data() + kPifScan.field("identity").offset, kPifScan.field("identity").length);
    files.push_back(candidate_of(cfi.data(), scan_type::kStatement));
  }
  return files;
}

// e) A field of a token domain: the alpha item's conversion block holds a
// token group.
bool token_field(const uint8_t* item) {
  cnv block;
  if (!cnv_load(block, item + kCitm.field("cnv_head").offset)) return false;
  return cnv_type_is_alpha(block.data_type) && block.alpha.token_handle != 0;
}

std::vector<Candidate> candidates(ProcessControl& target, const uint8_t* item) {
  std::vector<Candidate> list;
  const uint8_t mode = current_mode(target);
  CfiRecord cfi;
  if (!item) {
    if ((mode == input_mode::kAdd || mode == input_mode::kSelect) && primary_cfi(target, cfi))
      list.push_back(candidate_of(cfi.data(), scan_type::kPrimary));
  } else {
    if (item_in_primary_key(target, item, mode) && primary_cfi(target, cfi))
      list.push_back(candidate_of(cfi.data(), scan_type::kPrimary));
    if (lookup_cfi(target, item, cfi)) list.push_back(candidate_of(cfi.data(), scan_type::kLookup));
  }
  for (Candidate& c : statement_files(target)) list.push_back(std::move(c));
  if (item && token_field(item)) list.push_back({"0AD", "00", "TOKEN   ", scan_type::kToken});
  return list;
}

void put_text(uint8_t* at, std::string_view text, size_t width) {
  std::memset(at, ' ', width);
  std::memcpy(at, text.data(), std::min(text.size(), width));
}

// A process that a Query process invoked offers the query as an access
// path too.
bool invoked_for_query(const ProcessControl& p) { return p.parent && p.parent->proc_type() == kProcQuery; }

// The answer of a choice process: 37 leaves the level, 4 stops the choice.
bool chose(uint32_t answer) {
  if (answer == result::kAbort) level_jump(result::kAbort);
  return answer != result::kStop;
}

}  // namespace

bool rt_scan_file(ProcessControl& target, uint8_t* scan, arb* entry) {
  if (target.proc_type() == kProcQuery) {
    scan[scan_at::kType] = scan_type::kQuery;
    return true;
  }
  if (editor_scan_request().active) {
    scan[scan_at::kType] = scan_type::kEditor;
    return true;
  }
  const uint8_t* item = scan_current_item(target);
  ScanFieldMemory* memory = rt_scan_alloc(&target, item);
  std::array<uint8_t, kEntryRecord.size> record{};
  if (!scan_read_entry(entry, record.data(), "Bad entry read ")) return false;
  std::memset(record.data() + entry_at::kFileTypes, 0, kEntryTexts);
  std::memcpy(record.data() + entry_at::kVersion, target.ver().data(), 2);
  std::memset(record.data() + entry_at::kTexts, ' ', entry_at::kTextsEnd - entry_at::kTexts);
  // At most as many candidates as the ENTRY record has places for.
  std::vector<Candidate> files = candidates(target, item);
  if (files.size() > kEntryTexts) files.resize(kEntryTexts);
  for (size_t n = 0; n < files.size(); ++n) {
    std::array<uint8_t, kFile.size> file{};
    bool opened = false;
    if (!read_file_record(files[n], file, &opened) && !opened) {
      release_held(entry);
      return false;
    }
    put_text(record.data() + entry_at::kTexts + n * kEntryTextWidth,
             {reinterpret_cast<const char*>(file.data()) + kFileTitle, kTitleWidth}, kEntryTextWidth);
    record[entry_at::kFileTypes + n] = files[n].type;
    if (files[n].type == scan_type::kLookup || files[n].type == scan_type::kStatement)
      std::memcpy(scan + scan_at::kFileText, file.data() + kFileDescription, kTitleWidth);
  }
  uint8_t choice = 1;
  if (files.empty()) {
    // No file supplies the field: the screen says so, as it does where the
    // mode refuses a scan before it starts.
    release_held(entry);
    scan[scan_at::kType] = scan_type::kNone;
    queue_message(target, kMsgScanNotPossible);
    return true;
  }
  if (files.size() > 1) {
    if (memory && memory->file_choice != kScanNoChoice) {
      choice = memory->file_choice;
      record[entry_at::kChosenFile] = choice;
      scan_rewrite_entry(entry, record.data());
    } else {
      scan_rewrite_entry(entry, record.data());
      if (!chose(scan_run_prompt(target, "SCAN SELECT FILE"))) return false;
      if (!scan_read_entry(entry, record.data(), "Bad entry read ")) return false;
      release_held(entry);
      choice = record[entry_at::kChosenFile];
      if (memory) {
        memory->file_choice = choice;
        memory->access_path = kScanNoChoice;
      }
    }
  } else {
    release_held(entry);
  }
  // No entry, or one beyond the list (a remembered choice from a longer
  // list): nothing is scanned.
  if (choice == 0 || choice > files.size()) {
    scan[scan_at::kType] = scan_type::kNone;
    return true;
  }
  const uint8_t type = record[entry_at::kFileTypes + choice - 1];
  scan[scan_at::kType] = type;
  if (type == scan_type::kNone) return false;
  std::memcpy(scan + scan_at::kEntryText, record.data() + entry_at::kTexts + (choice - 1) * kEntryTextWidth,
              kEntryTextWidth);
  return true;
}

bool rt_scan_path(ProcessControl& target, uint8_t* scan, arb* entry, const uint8_t* cfi, uint8_t* path) {
  ScanFieldMemory* memory = rt_scan_alloc(&target, scan_current_item(target));
  if (memory && memory->access_path != kScanNoChoice) {
    *path = memory->access_path;
    return true;
  }
  if (cfi[cfi_fdb_field("key_count").offset] <= 1) return true;
  const uint8_t type = scan[scan_at::kType];
  if (type == scan_type::kPrimary) {
    sys_err(kScanModule, __LINE__, "bad scan type");
    return true;
  }
  const Candidate file = candidate_of(cfi, type);
  std::array<uint8_t, kFile.size> file_record{};
  bool opened = false;
  if (!read_file_record(file, file_record, &opened) && !opened) return false;
  arb* elements = scan_open_elements(file.application, file.version);
  if (!elements) return false;
  std::array<uint8_t, kEntryRecord.size> record{};
  if (!scan_read_entry(entry, record.data(), "can't read ENTRY")) {
    scan_close(elements, "Bad close ");
    return false;
  }
  std::memset(record.data() + entry_at::kTexts, ' ', entry_at::kTextsEnd - entry_at::kTexts);
  const uint8_t keys = file_record[kFile.field("key_count").offset];
  size_t n = 0;
  for (uint8_t k = 0; k < keys && k < kEntryPathKeys; ++k) {
    ElementRecord element{};
    const uint32_t number = get_u32(file_record.data(), kFile.field("key_elements").at(k).offset);
    if (!scan_read_element(elements, file.name, number, element)) {
      err_report(elements->status, "bad read delem file", kScanModule, __LINE__);
      continue;
    }
    const std::string_view label(reinterpret_cast<const char*>(element.data()) + kElement.field("label").offset, 30);
    if (label.find_first_not_of(' ') == std::string_view::npos) break;
    if (k != 0 && element[kElement.field("option_char").offset] != '1') continue;
    put_text(record.data() + entry_at::kTexts + n * kEntryTextWidth, label, kEntryTextWidth);
    record[entry_at::kPathKeys + n] = element[kElement.field("key_no").offset];
    ++n;
  }
  scan_close(elements, "Bad close ");
  if (n == 1) {
    release_held(entry);
    if (memory) memory->access_path = 0;
    *path = 0;
    return true;
  }
  // "Query" goes after the last path, where a text has room: with 17 paths
  // its place would be the key numbers'.
  if (invoked_for_query(target) && n < kEntryPathKeys)
    put_text(record.data() + entry_at::kTexts + n * kEntryTextWidth, "Query", kEntryTextWidth);
  std::memcpy(record.data() + entry_at::kVersion, file.version.data(), 2);
  record[entry_at::kChosenPath] = 0;
  if (!scan_rewrite_entry(entry, record.data())) return true;
  if (!chose(scan_run_prompt(target, "SELECT ACCESS PATH", scan_type::is_editor(type)))) return false;
  if (!scan_read_entry(entry, record.data(), "can't read ENTRY")) return true;
  release_held(entry);
  // "Query" (no key number) or no entry keep the access path as it was.
  const uint8_t chosen = record[entry_at::kChosenPath];
  if (chosen == 0 || chosen > n) return true;
  *path = record[entry_at::kPathKeys + chosen - 1];
  if (memory) memory->access_path = *path;
  return true;
}

}  // namespace vorn
