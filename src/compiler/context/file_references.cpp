// The file records of the build ("FI"): a file's description as the
// compiled process opens it, its file number, its area codes and the
// references of its record area and its 44-byte control area.
//
// The keys of the file go to the key and segment arrays ("KD", "SD",
// file_keys.cpp), which the description refers to by number.
#include <cstring>

#include "compiler/context/data_references.h"
#include "compiler/context/file_keys.h"
#include "compiler/context/compile_errors.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "dictionary/area_codes.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr uint8_t kFileOwner = 1;          // dlf byte 21 of a file's record area
constexpr uint32_t kControlAreaLength = 44;

using FileRec = std::array<uint8_t, kFile.size>;
using CfiRec = std::array<uint8_t, kCfi.size>;

uint32_t at(const RecordLayout& l, std::string_view f) { return l.field(f).offset; }
uint8_t file_byte(const FileRec& f, std::string_view field) { return f[at(kFile, field)]; }
std::string_view file_text(const FileRec& f, std::string_view field) {
  return {reinterpret_cast<const char*>(f.data()) + at(kFile, field), kFile.field(field).length};
}

// A class limit as the dictionary compares it: a signed byte. The import
// of a system application leaves 255 there, that is -1, which the area
// class table and the class tables read as their row or column -1: class 0.
int class_limit(const FileRec& f, std::string_view field) { return static_cast<int8_t>(file_byte(f, field)); }

// The bytes of FILE that index the class tables and the area class table;
// a byte past them would read past the tables.
bool class_bytes_ok(const FileRec& f) {
  constexpr int kLastRow = 3, kLastColumn = 4;  // of area_class()
  return dlf_class_bytes_ok(file_byte(f, "file_byte"), file_byte(f, "class_col"), file_byte(f, "class_row")) &&
         class_limit(f, "class_row_limit") <= kLastRow && class_limit(f, "class_col_limit") <= kLastColumn;
}

// The file's name in its description, by the application that owns it.
void name_file(fdb& fd, std::string_view appl, std::string_view ver, std::string_view name) {
  const uint8_t dir = appl == "0DN" ? uint8_t{kDirNewdata} : uint8_t{kDirData};
  if (appl == "0AD") fd_name(fd, appl, ver, name, dir);
  else if (appl == "0SA") fd_name_sys(fd, name, dir);
  else if (appl == "0LA") fd_name_ap(fd, "00", name, dir);
  else fd_name_db(fd, "   ", appl, ver, name, dir);
}

void describe(const FileRec& f, std::string_view appl, std::string_view ver, FileKeys& keys, uint32_t keys_ref,
              CfiRec& out) {
  fdb fd;
  fd_init(fd, file_byte(f, "storage_kind"), get_u16(f.data(), at(kFile, "rec_len")),
          file_text(f, "var_len") == "1" ? 1 : 0, keys.keys.data(), static_cast<uint8_t>(keys.keys.size()));
  fd.org = file_byte(f, "org");
  fd.variant = static_cast<uint8_t>((file_text(f, "flag_20") == "1" ? 2 : 0) | (file_text(f, "flag_21") == "1" ? 4 : 0));
  fd.access = 0;
  fd.share = 15;
  if (file_text(f, "own_control_class") == "1") fd.options |= 1;
  fd.stamp[0] = get_u32(f.data(), at(kFile, "struct_stamp"));
  fd.stamp[1] = get_u32(f.data(), at(kFile, "struct_stamp") + 4);
  name_file(fd, appl, ver, file_text(f, "name"));
  encode_fdb(fd, std::span<uint8_t, kFdbImageSize>(out.data(), kFdbImageSize), FdbRefs{keys_ref, 0});
}

// The record offset of the element that a stamp-role word of FILE names;
// -1 for a word of 0 or an element not found.
int32_t role_offset(arb* elements, const FileRec& f, uint32_t role) {
  const uint32_t number = get_u32(f.data(), kFile.field("stamp_roles").at(role).offset);
  if (number == 0) return -1;
  uint8_t key[12];
  std::memcpy(key, f.data() + at(kFile, "name"), 8);
  put_u32(key, 8, number);
  uint8_t rec[kElement.size];
  if (!read_by_key(elements, 2, key, sizeof key, rec, sizeof rec)) {
    err_report(elements->status, "bad read - delem file", "PC", __LINE__);
    return -1;
  }
  return get_u16(rec, at(kElement, "offset"));
}

void fill_areas(pc& p, const FileRec& f, arb* elements, CfiRec& out) {
  const uint32_t file_no = em_count(p, "file_count") + 1;
  em_set_count(p, "file_count", file_no);
  put_u16(out.data(), at(kCfi, "file_no"), static_cast<uint16_t>(file_no));
  put_u32(out.data(), at(kCfi, "record_area"), get_u32(f.data(), at(kFile, "record_area")));
  put_u32(out.data(), at(kCfi, "control_area"), get_u32(f.data(), at(kFile, "control_area")));
  out[at(kCfi, "control_class")] =
      static_cast<uint8_t>(area_class(class_limit(f, "class_row_limit"), class_limit(f, "class_col_limit")));
  out[at(kCfi, "file_byte_95")] = file_byte(f, "file_byte");
  out[at(kCfi, "file_byte_96")] = file_byte(f, "class_col");
  out[at(kCfi, "file_byte_97")] = file_byte(f, "class_row");
  // The file's label, which the run time shows for the file (the
  // modification log's header line).
  std::memcpy(out.data() + at(kCfi, "file_text_23"), f.data() + at(kFile, "title"), kFile.field("title").length);
  // The process reports a file it cannot open when it starts, unless a
  // statement of its own opens, creates or tests the file
  // (statements/file_statements.h).
  put_u32(out.data(), at(kCfi, "start_open_check"), 1);
  // Stamp roles 8 and 9 are FILE words 172 and 176.
  put_u32(out.data(), at(kCfi, "offset_172"), static_cast<uint32_t>(role_offset(elements, f, 8)));
  put_u32(out.data(), at(kCfi, "offset_176"), static_cast<uint32_t>(role_offset(elements, f, 9)));
}

// A control area's class bytes: of its own class from the FILE limits,
// each raised to 2 when below 3 (-1 included), else those of class 1. A
// limit past the class tables gives class byte 0, as the tables do for any
// byte outside them.
void control_class_bytes(const FileRec& f, uint8_t& c1, uint8_t& c2) {
  if (file_text(f, "own_control_class") != "1") {
    c1 = 0x10;
    c2 = 0x12;
    return;
  }
  auto raised = [&](std::string_view field) {
    const int limit = class_limit(f, field);
    return static_cast<uint8_t>(limit < 3 ? 2 : limit);
  };
  c1 = dlf_class_byte_1(raised("class_row_limit"));
  c2 = dlf_class_byte_2(1, raised("class_col_limit"));
}

// The data-list entries of the record area and the control area; their
// references go into out.
bool add_area_entries(pc& p, std::string_view appl, const FileRec& f, CfiRec& out) {
  const uint32_t record_area = get_u32(f.data(), at(kFile, "record_area"));
  const uint32_t control_area = get_u32(f.data(), at(kFile, "control_area"));
  if (record_area % kAreaClassFactor == 0 || control_area % kAreaClassFactor == 0) {
    sys_err("PC", __LINE__, "pc_fi() - zero ano found");
    return false;
  }
  DlfRequest rec{record_area, kDlfShared, 0, get_u16(f.data(), at(kFile, "rec_len")), kFileOwner,
                 dlf_class_byte_1(file_byte(f, "class_row")),
                 dlf_class_byte_2(file_byte(f, "file_byte"), file_byte(f, "class_col"))};
  DlfRequest ctl_area{control_area, kDlfControl, 0, kControlAreaLength, 0, 0, 0};
  control_class_bytes(f, ctl_area.class1, ctl_area.class2);
  const uint32_t record_ref = pc_add_dlf(p, appl, rec);
  const uint32_t control_ref = record_ref ? pc_add_dlf(p, appl, ctl_area) : 0;
  if (!control_ref) return false;
  put_u32(out.data(), at(kCfi, "record_ref"), record_ref);
  put_u32(out.data(), at(kCfi, "control_ref"), control_ref);
  return true;
}

// Writes one array record (the next of its counter) and answers its
// number; 0 after an internal error.
uint32_t write_array(pc& p, arb* file, std::string_view counter, const std::vector<uint8_t>& bytes,
                     const char* what) {
  const uint32_t number = em_count(p, counter) + 1;
  if (!write_from(file, bytes.data(), static_cast<uint16_t>(bytes.size()))) {
    err_report(file->status, what, "PC", __LINE__);
    return 0;
  }
  em_set_count(p, counter, number);
  return number;
}

// The key and segment arrays of a file with keys; the key-array number
// (0 for a file without keys). False after an internal error.
bool write_keys(pc& p, const FileKeys& keys, uint32_t& keys_ref) {
  keys_ref = 0;
  if (keys.keys.empty()) return true;
  std::vector<uint8_t> segs(keys.segs.size() * kKeySegImageSize);
  for (size_t i = 0; i < keys.segs.size(); ++i)
    encode_key_seg(keys.segs[i], std::span<uint8_t, kKeySegImageSize>(segs.data() + i * kKeySegImageSize,
                                                                      kKeySegImageSize));
  const uint32_t segs_ref = write_array(p, p.sd_file, "seg_array_count", segs, "bad write - sdb file");
  if (!segs_ref) return false;
  std::vector<uint8_t> kds(keys.keys.size() * kKdbImageSize);
  for (size_t i = 0; i < keys.keys.size(); ++i)
    encode_kdb(keys.keys[i], std::span<uint8_t, kKdbImageSize>(kds.data() + i * kKdbImageSize, kKdbImageSize),
               segs_ref);
  keys_ref = write_array(p, p.kd_file, "key_array_count", kds, "bad write - kdb file");
  return keys_ref != 0;
}

bool read_cfi(pc& p, std::string_view appl, std::string_view name8, CfiRec& out, bool& failed) {
  uint8_t key[11];
  std::memcpy(key, appl.data(), 3);
  std::memcpy(key + 3, name8.data(), 8);
  failed = false;
  if (read_by_key(p.fi_file, 0, key, sizeof key, out.data(), kCfi.size)) return true;
  if (p.fi_file->status != kFmKeyNotFound) {
    err_report(p.fi_file->status, "bad cfi read", "PC", __LINE__);
    failed = true;
  }
  return false;
}

// The FILE record of a file and the application's ELEMENT file; false with
// the status of what is missing.
bool dictionary_file(pc& p, std::string_view appl, std::string_view ver, std::string_view name8, FileRec& f,
                     arb*& elements) {
  arb* files = pc_design_file(p, p.file_files, fd_file, appl, ver);
  if (!files) {
    p.status = kMsgNoFileFile;
    return false;
  }
  elements = pc_design_file(p, p.element_files, fd_element, appl, ver);
  if (!elements) {
    p.status = kMsgNoElementFile;
    return false;
  }
  if (!read_by_key(files, 0, reinterpret_cast<const uint8_t*>(name8.data()), 8, f.data(), kFile.size)) {
    p.status = kMsgFileNotFound;
    return false;
  }
  if (!class_bytes_ok(f)) {
    p.status = kMsgNotCompilable;
    return false;
  }
  return true;
}

}  // namespace

bool pc_rewrite_cfi(pc& p, const CfiRec& cfi) {
  uint8_t key[11];
  std::memcpy(key, cfi.data() + cfi_fdb_field("appl").offset, 3);
  std::memcpy(key + 3, cfi.data() + cfi_fdb_field("name").offset, 8);
  CfiRec held{};
  if (read_by_key(p.fi_file, 0, key, sizeof key, held.data(), kCfi.size, arb_mode::kHold) &&
      rewrite_from(p.fi_file, cfi.data(), kCfi.size))
    return true;
  err_report(p.fi_file->status, "cfi rewrite failed", "PC", __LINE__);
  return false;
}

bool pc_fi(pc& p, const std::array<uint8_t, kCap.size>& cap, std::string_view name8, CfiRec& out) {
  const std::string_view appl(reinterpret_cast<const char*>(cap.data()) + at(kCap, "application"), 3);
  const std::string_view ver(reinterpret_cast<const char*>(cap.data()) + at(kCap, "version"), 2);
  bool failed = false;
  if (read_cfi(p, appl, name8, out, failed)) return true;
  if (failed) return false;
  FileRec f{};
  arb* elements = nullptr;
  if (!dictionary_file(p, appl, ver, name8, f, elements)) return false;
  FileKeys keys;
  if (!build_file_keys(elements, f.data(), keys)) return false;
  // A file record that cannot be completed takes back its number and its
  // data-list entries: nothing may refer to them.
  const BuildMark mark = pc_mark(p, appl);
  uint32_t keys_ref = 0;
  bool written = write_keys(p, keys, keys_ref);
  if (written) {
    out.fill(0);
    describe(f, appl, ver, keys, keys_ref, out);
    fill_areas(p, f, elements, out);
    written = add_area_entries(p, appl, f, out);
  }
  if (written && !write_from(p.fi_file, out.data(), kCfi.size)) {
    err_report(p.fi_file->status, "cfi write failed", "PC", __LINE__);
    written = false;
  }
  if (!written) pc_undo_to(p, mark);
  return written;
}

}  // namespace vorn
