// The primary file of a process: the file its PROCESS record names, whose
// records an Input, Output, Action, Query, Update, Inquiry or Status
// process works through. The build gives the control block the file's
// record area and its references, writes its key segments into "PK" and
// finds the key number of the process's key field.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiled/em_files.h"
#include "compiler/context/file_keys.h"
#include "compiler/context/scan_records.h"
#include "compiler/process_build/primary_file.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "conversions/conversion_block.h"
#include "conversions/date_mask.h"
#include "dictionary/dictionary_context.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"

namespace vorn {

namespace {

using CapRec = std::array<uint8_t, kCap.size>;
using CfiRec = std::array<uint8_t, kCfi.size>;
using FileRec = std::array<uint8_t, kFile.size>;

constexpr uint8_t kNotAKey = 0xFF;
constexpr uint8_t kPrimaryFileTypes[] = {2, 3, 4, 5, 7, 9, 10, 12};

uint32_t at(const RecordLayout& l, std::string_view f) { return l.field(f).offset; }

std::string_view process_text(const pc& p, std::string_view field) {
  return field_text(p.dproc, kProcess.field(field));
}

// One compile error against the PROCESS record.
void process_error(pc& p, uint32_t message, std::string_view name) {
  pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::process), {p.dproc, kProcess.size}, message, name);
}

// A variable-length array record ("KD", "SD") by its number, copied.
bool read_array(arb* file, uint32_t number, std::vector<uint8_t>& out) {
  const uint8_t* r = number ? fm_read_addr(file, number) : nullptr;
  if (!r) return false;
  out.assign(r, r + file->record_length);
  return true;
}

// The key field of the PROCESS record: a key of the primary file's record
// area, whose key number the control block takes.
bool key_field(pc& p, std::string_view appl) {
  const std::string_view name = process_text(p, "key_field");
  if (name[0] == ' ') return true;
  celem e;
  const bool found = pc_fld(p, appl, name, 1, e);
  if (found && e.num("key_kind") != kNotAKey && e.num("area_code") == em_count(p, "primary_area")) {
    p.em[at(kEmControl, "key_field_key")] = static_cast<uint8_t>(e.num("key_no"));
    return true;
  }
  process_error(p, kMsgBadKeyField, name);
  return false;
}

// ---- the process's access to the file

// The access byte of the file's description: read always; an Input process
// adds, deletes and changes as its switches allow. A process that does not
// share its file opens it alone.
void set_access_mode(const pc& p, CfiRec& cfi) {
  uint8_t& access = cfi[cfi_fdb_field("access").offset];
  access |= 1;
  if (p.dproc[kProcess.field("proc_type").offset] == kProcInput) {
    if (process_text(p, "add_switch")[0] != '0') access |= 2;
    if (process_text(p, "delete_switch")[0] != '0') access |= 8;
    if (process_text(p, "change_switch")[0] != '0') access |= 4;
  }
  if (process_text(p, "share_switch")[0] == '0') cfi[cfi_fdb_field("share").offset] = 0;
}

// ---- the stamp table

// The element of the file that stamp role `role` (FILE word 140 + 4 role)
// names: false when the word is 0; an element that cannot be read is
// reported and counts as none.
bool role_element(arb* elements, const FileRec& f, uint32_t role, celem& e) {
  const uint32_t number = get_u32(f.data(), kFile.field("stamp_roles").at(role).offset);
  if (number == 0) return false;
  uint8_t key[12];
  std::memcpy(key, f.data() + at(kFile, "name"), 8);
  put_u32(key, 8, number);
  if (read_by_key(elements, 2, key, sizeof key, e.data(), static_cast<uint16_t>(kElement.size))) return true;
  err_report(elements->status, "Bad element read ", "PC", __LINE__);
  return false;
}

// The record offset of a role's field at `offset` of the control block
// (-1: none); with typed, its data type and length after it.
void stamp_offset(pc& p, arb* elements, const FileRec& f, uint32_t role, std::string_view field, bool typed) {
  celem e;
  const bool found = role_element(elements, f, role, e);
  put_u32(p.em.data(), at(kEmControl, field), found ? e.num("offset") : 0xFFFFFFFFu);
  if (!typed || !found) return;
  const std::string name(field);
  p.em[at(kEmControl, name + "_type")] = e.type();
  put_u16(p.em.data(), at(kEmControl, name + "_length"), e.length());
}

// A date stamp: the field's offset, type and length and its date mask,
// compiled in place for the field's storage type and element range.
void date_stamp(pc& p, arb* elements, const FileRec& f, uint32_t role, uint32_t i) {
  uint8_t* em = p.em.data();
  celem e;
  if (!role_element(elements, f, role, e)) {
    put_u32(em, em_date_stamp_field(i, "offset").offset, 0xFFFFFFFFu);
    return;
  }
  put_u32(em, em_date_stamp_field(i, "offset").offset, e.num("offset"));
  em[em_date_stamp_field(i, "data_type").offset] = e.type();
  put_u16(em, em_date_stamp_field(i, "length").offset, e.length());
  put_u16(em, em_date_stamp_field(i, "mask_length").offset, static_cast<uint16_t>(kDateMaskMax));
  char* mask = reinterpret_cast<char*>(em + em_date_stamp_field(i, "mask").offset);
  std::memcpy(mask, e.data() + at(kElement, "edit_mask"), kDateMaskMax);
  const FieldLayout bytes = em_date_stamp_field(i, "element_bytes");
  em[bytes.at(0).offset] = e.digits();
  em[bytes.at(1).offset] = e.scale();
  date_desc d;
  d.mask = mask;
  d.mask_len = kDateMaskMax;
  d.hi = e.digits();
  d.lo = e.scale();
  d.type = e.type();
  d.h24 = 1;
  if (cv_cmpl_date_msk(&d) == 0) sys_err("PC", __LINE__, "pc_pcf() - bad date stamp mask");
  em[em_date_stamp_field(i, "mask_byte").offset] = d.type;
  em[em_date_stamp_field(i, "compiled").offset] = 1;
}

// Stamp roles by FILE word: 140 (0), 144 (1), 148 (2), 152 (3), 156 and
// 160 the date stamps (4, 5), 164 and 168 the user stamps (6, 7).
void fill_stamps(pc& p, arb* elements, const FileRec& f) {
  stamp_offset(p, elements, f, 6, "user_stamp_164", false);
  stamp_offset(p, elements, f, 7, "user_stamp_168", false);
  date_stamp(p, elements, f, 4, 0);
  date_stamp(p, elements, f, 5, 1);
  stamp_offset(p, elements, f, 0, "stamp_140", false);
  stamp_offset(p, elements, f, 1, "stamp_144", false);
  stamp_offset(p, elements, f, 2, "stamp_148", true);
  stamp_offset(p, elements, f, 3, "stamp_152", true);
}

// ---- field records of the file's fields

// A file-field record; a field reached through a lookup has no count and
// no offset of its own. A record that is there already is no fault: two
// lookups may reach the same file.
void write_file_field(pc& p, std::string_view appl, const uint8_t* elem, bool through_lookup) {
  uint8_t rec[kCfldFile.size] = {};
  std::memcpy(rec + at(kCfldFile, "application"), appl.data(), 3);
  std::memcpy(rec + at(kCfldFile, "name"), elem + at(kElement, "name"), 22);
  if (!through_lookup) {
    put_u16(rec, at(kCfldFile, "occurrences"), get_u16(elem, at(kElement, "occurs")));
    put_u16(rec, at(kCfldFile, "record_offset"), get_u16(elem, at(kElement, "offset")));
  }
  std::memcpy(rec + at(kCfldFile, "def_stamp"), elem + at(kElement, "def_stamp"), 8);
  put_u32(rec, at(kCfldFile, "area"), get_u32(elem, at(kElement, "area_code")));
  rec[at(kCfldFile, "scan_byte")] = elem[at(kElement, "option_94")];
  std::memcpy(rec + at(kCfldFile, "label"), elem + at(kElement, "label"), 30);
  if (!write_from(p.fl_file, rec, sizeof rec) && p.fl_file->status != kFmDuplicateKey)
    err_report(p.fl_file->status, "cfld write failed", "PC", __LINE__);
}

// Every element of file name8 in element order, through visit.
bool each_element(arb* elements, const uint8_t* name8, const char* failure,
                  const std::function<bool(const uint8_t*)>& visit) {
  const uint32_t status = dd_scan(elements, 2, name8, 8, static_cast<uint16_t>(kElement.size), false, failure,
                                  [&](const ScannedRecord& r) { return visit(r.bytes); });
  if (status == 0 || status == kFmNotFound) return true;
  err_report(status, failure, "PC", __LINE__);
  return false;
}

// The file a lookup field belongs to: read for the lookup, and the field
// records of its scan elements.
void lookup_file(pc& p, std::string_view primary_appl, const celem& field) {
  uint8_t key[2];
  put_u16(key, 0, field.null_ref());
  CfiRec cfi{};
  if (!read_by_key(p.fi_file, 1, key, sizeof key, cfi.data(), kCfi.size, arb_mode::kHold)) {
    err_report(p.fi_file->status, "bad lookup cfi read", "PC", __LINE__);
    return;
  }
  cfi[cfi_fdb_field("access").offset] |= 1;
  if (!rewrite_from(p.fi_file, cfi.data(), kCfi.size)) err_report(p.fi_file->status, "cfi rewrite failed", "PC", __LINE__);
  const std::string_view appl(reinterpret_cast<const char*>(cfi.data()) + cfi_fdb_field("appl").offset, 3);
  CapRec cap{};
  if (appl != primary_appl && !pc_ap(p, appl, cap)) {
    sys_err("PC", __LINE__, "pc_pcf - unable to find lookup cap");
    return;
  }
  if (appl == primary_appl) pc_ap(p, appl, cap);
  const std::string_view ver(reinterpret_cast<const char*>(cap.data()) + at(kCap, "version"), 2);
  arb* elements = pc_design_file(p, p.element_files, fd_element, appl, ver);
  if (!elements) return;
  each_element(elements, cfi.data() + cfi_fdb_field("name").offset, "pcf lookup delem start failed",
               [&](const uint8_t* elem) {
                 if (elem[at(kElement, "option_94")] != 0) write_file_field(p, appl, elem, true);
                 return true;
               });
}

// The field records of the primary file's fields (an Input process: its
// plain elements only) and, for Output and Inquiry processes, of the files
// its lookup fields reach. The last lookup that failed is answered.
uint32_t file_fields(pc& p, std::string_view appl, arb* elements, const FileRec& f) {
  const uint8_t type = p.dproc[kProcess.field("proc_type").offset];
  uint32_t lookup_failure = 0;
  std::vector<std::vector<uint8_t>> lookups;
  each_element(elements, f.data() + at(kFile, "name"), "pcf delem start failed", [&](const uint8_t* elem) {
    if (type == kProcInput && elem[at(kElement, "elem_class")] != 1) return true;
    write_file_field(p, appl, elem, false);
    if (type != kProcInput && elem[at(kElement, "lookup_appl")] != ' ')
      lookups.emplace_back(elem, elem + kElement.size);
    return true;
  });
  // The lookups read other elements: they follow the scan rather than
  // nest in it.
  for (const auto& elem : lookups) {
    celem field;
    const std::string_view lookup_appl(reinterpret_cast<const char*>(elem.data()) + at(kElement, "lookup_appl"), 3);
    const std::string_view lookup_name(reinterpret_cast<const char*>(elem.data()) + at(kElement, "lookup_field"), 22);
    if (!pc_fld(p, lookup_appl, lookup_name, 0, field)) {
      if (p.status != kMsgNoApplication) lookup_failure = p.status;
      continue;
    }
    lookup_file(p, appl, field);
  }
  return lookup_failure;
}

// ---- conversion blocks of the primary key

bool write_conversion(pc& p, const uint8_t* elem, std::string_view appl, std::string_view ver) {
  uint8_t delem[kDelem.size] = {};
  std::memcpy(delem, elem, kElement.size);
  sitm item;
  cv_bld_sitm(item, delem, nullptr, std::string(appl).c_str(), std::string(ver).c_str());
  item.rows = 1;
  item.column = 1;
  cnv block;
  cv_cmpl(block, item, nullptr);
  uint8_t image[kCnvImage.size] = {};
  cnv_store(block, image);
  if (write_from(p.cv_file, image, sizeof image)) return true;
  err_report(p.cv_file->status, "pc_pcf() - can't write cnv file", "PC", __LINE__);
  return false;
}

// One conversion block per field of the first key: the key element, or
// the members of a group key up to its through-name.
void key_conversions(pc& p, std::string_view appl, std::string_view ver, arb* elements, const FileRec& f) {
  if (!pc_create_fi(p.cv_file, em_fd_cv, "cnv file create failed", p.sub_file_level)) return;
  celem key;
  uint8_t k[12];
  std::memcpy(k, f.data() + at(kFile, "name"), 8);
  put_u32(k, 8, get_u32(f.data(), kFile.field("key_elements").at(0).offset));
  if (!read_by_key(elements, 2, k, sizeof k, key.data(), static_cast<uint16_t>(kElement.size))) {
    err_report(elements->status, "Bad element read ", "PC", __LINE__);
    return;
  }
  if (key.num("elem_class") != 2) {
    write_conversion(p, key.data(), appl, ver);
    return;
  }
  const std::string_view through = key.text("ref_name");
  bool after_group = false;
  each_element(elements, k, "pcf delem start failed", [&](const uint8_t* elem) {
    if (!after_group) {
      after_group = get_u32(elem, at(kElement, "elem_no")) == key.num("elem_no");
      return true;
    }
    const uint8_t cls = elem[at(kElement, "elem_class")];
    if ((cls == 1 || cls == 5) && !write_conversion(p, elem, appl, ver)) return false;
    return std::string_view(reinterpret_cast<const char*>(elem) + at(kElement, "name"), 22) != through;
  });
}

}  // namespace

bool pc_pcf(pc& p, const CapRec& cap, CfiRec& cfi) {
  set_access_mode(p, cfi);
  pc_rewrite_cfi(p, cfi);
  const std::string_view appl(reinterpret_cast<const char*>(cap.data()) + at(kCap, "application"), 3);
  const std::string_view ver(reinterpret_cast<const char*>(cap.data()) + at(kCap, "version"), 2);
  arb* files = pc_design_file(p, p.file_files, fd_file, appl, ver);
  if (!files) {
    em_set_count(p, "status", kMsgNoFileFile);
    return false;
  }
  FileRec f{};
  if (!read_by_key(files, 0, cfi.data() + cfi_fdb_field("name").offset, 8, f.data(), kFile.size)) {
    em_set_count(p, "status", kMsgFileNotFound);
    return false;
  }
  arb* elements = pc_design_file(p, p.element_files, fd_element, appl, ver);
  if (!elements) {
    em_set_count(p, "status", kMsgNoElementFile);
    return false;
  }
  fill_stamps(p, elements, f);
  pc_scan_cnst(p, cap, cfi, true);
  const uint8_t type = p.dproc[kProcess.field("proc_type").offset];
  uint32_t lookup_failure = 0;
  if (type == kProcOutput || type == kProcInquiry || type == kProcInput)
    lookup_failure = file_fields(p, appl, elements, f);
  const bool keyed = f[at(kFile, "org")] == kOrgKeyed;
  if ((type == kProcAction || type == kProcUpdate) && keyed && p.em[at(kEmControl, "switches_376")] == 0)
    key_conversions(p, appl, ver, elements, f);
  if (lookup_failure == 0) return true;
  em_set_count(p, "status", lookup_failure);
  return false;
}

bool pc_read_file_keys(pc& p, const CfiRec& cfi, FileKeys& out, const char* kdb_failure, const char* sdb_failure) {
  out = FileKeys{};
  const uint32_t keys_ref = get_u32(cfi.data(), cfi_fdb_field("keys_ref").offset);
  std::vector<uint8_t> kds;
  std::vector<uint8_t> sds;
  if (!read_array(p.kd_file, keys_ref, kds)) {
    err_report(p.kd_file->status, kdb_failure, "PC", __LINE__);
    return false;
  }
  const size_t key_count = kds.size() / kKdbImageSize;
  uint32_t segs_ref = 0;
  if (key_count) decode_kdb(std::span<const uint8_t, kKdbImageSize>(kds.data(), kKdbImageSize), &segs_ref);
  if (!read_array(p.sd_file, segs_ref, sds)) {
    err_report(p.sd_file->status, sdb_failure, "PC", __LINE__);
    return false;
  }
  for (size_t k = 0; k < key_count; ++k)
    out.keys.push_back(decode_kdb(std::span<const uint8_t, kKdbImageSize>(kds.data() + k * kKdbImageSize, kKdbImageSize)));
  for (size_t s = 0; s < sds.size() / kKeySegImageSize; ++s)
    out.segs.push_back(
        decode_key_seg(std::span<const uint8_t, kKeySegImageSize>(sds.data() + s * kKeySegImageSize, kKeySegImageSize)));
  return true;
}

bool pc_put_segs(pc& p, const CfiRec& cfi) {
  FileKeys keys;
  if (!pc_read_file_keys(p, cfi, keys, "can't read kdb array", "can't read sdb array")) return false;
  size_t seg = 0;
  for (const kdb& key : keys.keys) {
    for (uint8_t s = 0; s < key.seg_count && seg < keys.segs.size(); ++s, ++seg) {
      const key_seg& ks = keys.segs[seg];
      uint8_t rec[kPkSeg.size] = {};
      put_u16(rec, at(kPkSeg, "key_no"), key.key_no);
      put_u16(rec, at(kPkSeg, "fld_no"), ks.fld_no);
      put_u16(rec, at(kPkSeg, "offset"), ks.offset);
      put_u16(rec, at(kPkSeg, "length"), ks.length);
      if (!write_from(p.pk_file, rec, sizeof rec)) {
        err_report(p.pk_file->status, "bad seg file write", "PC", __LINE__);
        return false;
      }
    }
  }
  return true;
}

bool pc_primary_file_step(pc& p) {
  const uint8_t type = p.dproc[kProcess.field("proc_type").offset];
  if (std::find(std::begin(kPrimaryFileTypes), std::end(kPrimaryFileTypes), type) == std::end(kPrimaryFileTypes))
    return true;
  const std::string_view appl = process_text(p, "primary_appl");
  if (appl == "   ") return true;
  const std::string_view name = process_text(p, "primary_file");
  CapRec cap{};
  if (!pc_ap(p, appl, cap)) {
    process_error(p, kMsgNoApplication, name);
    return false;
  }
  CfiRec cfi{};
  if (!pc_fi(p, cap, name, cfi)) {
    process_error(p, p.status, name);
    em_set_count(p, "status", p.status);
    return false;
  }
  // A primary file that cannot be compiled further is reported but does
  // not fail the build.
  if (!pc_pcf(p, cap, cfi)) process_error(p, em_count(p, "status"), name);
  em_set_count(p, "primary_area", get_u32(cfi.data(), at(kCfi, "record_area")));
  em_set_count(p, "primary_record_ref", get_u32(cfi.data(), at(kCfi, "record_ref")));
  const bool own_copy = type == kProcInput || type == kProcInquiry;
  em_set_count(p, "primary_copy_ref",
               own_copy ? pc_get_ira(p, appl, get_u32(cfi.data(), at(kCfi, "record_area")), kDlfCopy2, 0) : 0);
  const uint8_t org = cfi[cfi_fdb_field("org").offset];
  if (org == 1 || org == 2) return true;
  pc_put_segs(p, cfi);
  return key_field(p, appl);
}

}  // namespace vorn
