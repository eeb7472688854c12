/*
 * Resolves a field reference into a compiled element that carries a reference number, adding the
 * records it needs to the build's work files on the way. pc_fld drives this: pc_ap supplies the
 * application record and with it the dictionary version, pc_fi or pc_wrk the file or work-field
 * record, and pc_put_dlf finds or adds the data-list entry. The data-list and constant counters
 * hold the last number given out and advance only after a successful write. pc_get_ira serves
 * requests for pieces of an area and relies on entries made earlier. pc_mark and pc_undo_to
 * bracket a step that may have to be taken back.
 */
#include "compiler/context/data_references.h"

#include <cstring>
#include <string>
#include <vector>

#include "compiler/context/compile_errors.h"
#include "conversions/universal_value.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"

namespace vorn {

namespace {

// Splits an area code: 3000012 is class 3, area number 12.
constexpr uint32_t kAreaClassDivisor = 1000000;
// Classes 0 to 12 pass area_code_ok; raise_highest_area uses the class as an index.
constexpr uint32_t kAreaClasses = 13;
// Stands in the first word of dict_stamp when no APPL record was found; pc_ap tests only that
// word.
constexpr uint32_t kNoStamp = 0xFFFFFFFFu;
constexpr uint8_t kFileOwner = 1;       // dlf byte 21 of a file field's entries
constexpr uint8_t kWorkFieldOwner = 2;  // dlf byte 21 of a work field's entries
constexpr uint8_t kTypeBinary = 5;
constexpr uint16_t kMaxConstants = 65000;  // data addresses from here name ctl's fields

uint32_t field_offset(const RecordLayout& l, std::string_view f) { return l.field(f).offset; }

std::string_view text_at(const uint8_t* rec, const RecordLayout& l, std::string_view f) {
  return {reinterpret_cast<const char*>(rec) + field_offset(l, f), l.field(f).length};
}

bool blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

// The APPL file, opened once per build at the build's level, without
// structure checks (see pc_design_file). A file kept open past the build
// would outlive the file manager it was opened through.
arb* appl_file(pc& p) {
  if (p.appl_file) return p.appl_file->access;
  auto f = std::make_unique<OpenDesignFile>();
  if (!fd_appl(f->desc.fd, KeyArray(f->desc.keys), SegArray(f->desc.segs))) return nullptr;
  if (!fm_open(f->desc.fd, p.level, fm_option::kSystemOwn, 15, 15)) return nullptr;
  f->access = f->desc.fd.arb;
  // Kept in p only after a successful open, so a failed one leaves nothing cached and the next
  // call tries again.
  p.appl_file = std::move(f);
  return p.appl_file->access;
}

// The dictionary stamp of an application's APPL record; false without one.
bool appl_stamp(pc& p, std::string_view appl, std::string_view ver, uint32_t stamp[2]) {
  // stamp stays untouched on a false return; pc_ap counts on this, since it presets both words to
  // kNoStamp.
  arb* file = appl_file(p);
  if (!file) return false;
  uint8_t key[5];
  std::memcpy(key, appl.data(), 3);
  std::memcpy(key + 3, ver.data(), 2);
  uint8_t rec[kAppl.size];
  if (!read_by_key(file, 0, key, sizeof key, rec, sizeof rec)) return false;
  stamp[0] = get_u32(rec, field_offset(kAppl, "dict_stamp"));
  stamp[1] = get_u32(rec, field_offset(kAppl, "dict_stamp") + 4);
  return true;
}

// The data-list key in key form: class, application, area number, type,
// offset.
constexpr uint16_t kDlfKeyLength = 13;
// Length, owner and class bytes stay out of the key, so they cannot tell two entries apart. Type
// and offset are copied one by one to follow the first 8 bytes: 8 + 1 + 4 = 13.
void dlf_key(const uint8_t* entry, uint8_t key[kDlfKeyLength]) {
  std::memcpy(key, entry, 8);  // class, application, area number
  key[8] = entry[field_offset(kDlf, "type")];
  std::memcpy(key + 9, entry + field_offset(kDlf, "offset"), 4);
}

// probe needs only its key fields set; found receives the whole stored entry, from which the
// callers take ira or the length.
bool find_dlf(pc& p, const uint8_t* probe, uint8_t* found) {
  uint8_t key[kDlfKeyLength];
  dlf_key(probe, key);
  return read_by_key(p.dlf_file, 0, key, sizeof key, found, static_cast<uint16_t>(kDlf.size));
}

// The bytes start as zero, so an entry on which owner() is not called has owner and class bytes 0,
// and ira stays 0 until pc_put_dlf numbers it. appl must hold at least 3 characters.
struct DlfEntry {
  std::array<uint8_t, kDlf.size> bytes{};
  DlfEntry(uint32_t area_code, std::string_view appl, uint8_t type, uint32_t offset, uint32_t length) {
    uint8_t* e = bytes.data();
    put_u8(e, field_offset(kDlf, "class"), static_cast<uint8_t>(area_code / kAreaClassDivisor));
    std::memcpy(e + field_offset(kDlf, "application"), appl.data(), 3);
    put_u32(e, field_offset(kDlf, "area_no"), area_code % kAreaClassDivisor);
    put_u32(e, field_offset(kDlf, "offset"), offset);
    put_u32(e, field_offset(kDlf, "length"), length);
    put_u8(e, field_offset(kDlf, "type"), type);
  }
  void owner(uint8_t kind, uint8_t class1, uint8_t class2) {
    put_u8(bytes.data(), field_offset(kDlf, "owner_kind"), kind);
    put_u8(bytes.data(), field_offset(kDlf, "class_byte_1"), class1);
    put_u8(bytes.data(), field_offset(kDlf, "class_byte_2"), class2);
  }
};

// Raises the application record's highest area number of a class.
void raise_highest_area(pc& p, const uint8_t* entry) {
  uint8_t rec[kCap.size];
  // Without an application record there is no maximum to raise. The record is read with a hold
  // because it may be rewritten below.
  if (!read_by_key(p.ap_file, 0, entry + field_offset(kDlf, "application"), 3, rec, sizeof rec, arb_mode::kHold))
    return;
  const uint32_t cls = entry[field_offset(kDlf, "class")];
  // One 4-byte maximum for each class: that of class 3 lies 12 bytes into highest_area.
  const uint32_t at = field_offset(kCap, "highest_area") + 4 * cls;
  const uint32_t area = get_u32(entry, field_offset(kDlf, "area_no"));
  if (area > get_u32(rec, at)) {
    put_u32(rec, at, area);
    if (!rewrite_from(p.ap_file, rec, sizeof rec)) err_report(p.ap_file->status, "bad cap rewrite", "PC", __LINE__);
  } else {
    // Nothing is rewritten on this path, so the hold taken by the read is given back here.
    release_held(p.ap_file);
  }
}

// Refuses codes such as 3000000 (area number 0) and 13000001 (class 13) as internal errors,
// without setting pc::status.
bool area_code_ok(uint32_t area_code, const char* who) {
  if (area_code % kAreaClassDivisor == 0) {
    sys_err("PC", __LINE__, "%s - zero ano found", who);
    return false;
  }
  if (area_code / kAreaClassDivisor >= kAreaClasses) {
    sys_err("PC", __LINE__, "%s - area class %u out of range", who, area_code / kAreaClassDivisor);
    return false;
  }
  return true;
}

// A value text converted through the element into its stored form; empty
// when it does not convert.
std::vector<uint8_t> stored_value(pc& p, const celem& e, std::string_view text) {
  // The element fills the front of the larger record; the bytes behind it stay zero.
  uint8_t delem[kDelem.size] = {};
  std::memcpy(delem, e.data(), kElement.size);
  cnv block;
  if (!cv_get_cnv(block, delem, p.application, p.version)) {
    sys_err("PC", __LINE__, "pc_wrk() - bad delem");
    return {};
  }
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  uint8_t shared = 0;
  // Trailing blanks are gone by now, but one character always stays, so a blank value is converted
  // as a single space.
  if (!cv_text_universal(block, text, 1, &shared, nullptr) || !block.value) return {};
  // The bytes are copied out because block ends with this function.
  const auto* v = static_cast<const uint8_t*>(block.value);
  return {v, v + block.stored_len};
}

// Answers the constant's number, or 0. Only a value that does not convert puts failure into
// pc::status; a constant that cannot be written is reported by pc_put_cnst and leaves the status
// alone.
uint32_t store_value(pc& p, const celem& e, std::string_view text, uint32_t failure) {
  const std::vector<uint8_t> value = stored_value(p, e, text);
  if (value.empty()) {
    p.status = failure;
    return 0;
  }
  return pc_put_cnst(p, value);
}

}  // namespace

void add_token_domain(pc& p, std::string_view appl, const celem& e) {
  if (e.type() != kTypeBinary || e.num("token_len") == 0) return;
  uint8_t rec[kCtok.size] = {};
  std::memcpy(rec + field_offset(kCtok, "application"), appl.data(), 3);
  std::memcpy(rec + field_offset(kCtok, "domain"), e.data() + field_offset(kElement, "ref_name"), 22);
  // The write itself finds out whether the domain is there already, so no read comes first;
  // several fields may share one domain.
  if (!write_from(p.ct_file, rec, sizeof rec) && p.ct_file->status != kFmDuplicateKey)
    err_report(p.ct_file->status, "Bad write ", "PC", __LINE__);
}

uint8_t dlf_class_byte_1(uint8_t c) {
  static constexpr uint8_t kT1[] = {0x00, 0x10, 0x20, 0x40};
  return c < std::size(kT1) ? kT1[c] : 0;
}

bool dlf_class_bytes_ok(uint8_t a, uint8_t b, uint8_t c) {
  // 0xFF is row and column -1 of the tables, whose bytes are 0.
  auto ok = [](uint8_t v) { return v <= 3 || v == 0xFF; };
  return ok(a) && ok(b) && ok(c);
}

// When the key exists already, the stored entry keeps its own length, owner and class bytes, and
// those of the request are dropped.
uint32_t pc_add_dlf(pc& p, std::string_view appl, const DlfRequest& r) {
  DlfEntry e(r.area_code, appl, r.type, r.offset, r.length);
  e.owner(r.owner, r.class1, r.class2);
  return pc_put_dlf(p, e.bytes);
}

// For a = 1 and b = 2 the result is 0x10 | 1 << 2 = 0x14. A 0 or 0xFF in either place gives 0.
uint8_t dlf_class_byte_2(uint8_t a, uint8_t b) {
  if (a < 1 || a > 3 || b < 1 || b > 3) return 0;
  return static_cast<uint8_t>(dlf_class_byte_1(a) | 1u << b);
}

// Reads the application's record from the work file, or builds it from APPL at the first request.
// Later calls then answer from the stored record, for a missing application too.
bool pc_ap(pc& p, std::string_view appl, std::array<uint8_t, kCap.size>& out) {
  if (appl.size() != 3) {
    sys_err("PC", __LINE__, "pc_ap - got a NULL ap_id");
    return false;
  }
  const bool system = mc_is_sys_ap(appl);
  if (read_by_key(p.ap_file, 0, reinterpret_cast<const uint8_t*>(appl.data()), 3, out.data(), kCap.size)) {
    // An earlier call stored this record without finding an APPL record, so the same refusal is
    // given again without another search. System applications may lack one.
    if (get_u32(out.data(), field_offset(kCap, "dict_stamp")) == kNoStamp && !system) {
      p.status = kMsgNoApplication;
      return false;
    }
    return true;
  }
  // Only a missing key leads on to building the record; another status means the work file could
  // not be read.
  if (p.ap_file->status != kFmKeyNotFound) {
    err_report(p.ap_file->status, "can't read cap record", "PC", __LINE__);
    return false;
  }
  out.fill(0);
  // System applications are looked up at version 00, others at the version of the build.
  const std::string_view ver = system ? std::string_view("00") : std::string_view(p.version, 2);
  std::memcpy(out.data() + field_offset(kCap, "application"), appl.data(), 3);
  std::memcpy(out.data() + field_offset(kCap, "version"), ver.data(), 2);
  uint32_t stamp[2] = {kNoStamp, kNoStamp};
  const bool found = appl_stamp(p, appl, ver, stamp);
  put_u32(out.data(), field_offset(kCap, "dict_stamp"), stamp[0]);
  put_u32(out.data(), field_offset(kCap, "dict_stamp") + 4, stamp[1]);
  // The record is written even when APPL has none: its kNoStamp is what the test at the top
  // recognises next time.
  if (!write_from(p.ap_file, out.data(), kCap.size)) {
    err_report(p.ap_file->status, "em_cap write failed", "PC", __LINE__);
    return false;
  }
  if (!found && !system) {
    p.status = kMsgNoApplication;
    return false;
  }
  return true;
}

uint32_t pc_put_cnst(pc& p, std::span<const uint8_t> value) {
  // The number must equal the record number the write will get, so it is the count of constants so
  // far plus one.
  const uint32_t number = em_count(p, "constant_count") + 1;
  // 64999 is the last usable number; 65000 is already the address of ctl offset 0.
  if (number >= kMaxConstants) {
    sys_err("PC", __LINE__, "pc_put_cnst() - more constants than data addresses");
    return 0;
  }
  // The upper limit also keeps the size within the 16-bit length passed to the write.
  if (value.empty() || value.size() > 32767 || !p.cn_file ||
      !write_from(p.cn_file, value.data(), static_cast<uint16_t>(value.size()))) {
    sys_err("PC", __LINE__, "pc_put_cnst() - cnst file write");
    return 0;
  }
  em_set_count(p, "constant_count", number);
  return number;
}

// Offset 12 gives 65012. pc_put_cnst stays below 65000, so the two ranges cannot meet.
uint32_t pc_ctl_cnst(uint32_t ctl_offset) { return kMaxConstants + ctl_offset; }

uint32_t pc_put_dlf(pc& p, std::span<uint8_t, kDlf.size> entry) {
  uint8_t found[kDlf.size];
  // A known key answers the existing number and changes nothing, neither the counter nor the
  // caller's entry.
  if (find_dlf(p, entry.data(), found)) return get_u32(found, field_offset(kDlf, "ira"));
  const uint32_t ira = em_count(p, "data_list_count") + 1;
  put_u32(entry.data(), field_offset(kDlf, "ira"), ira);
  if (!write_from(p.dlf_file, entry.data(), kDlf.size)) {
    err_report(p.dlf_file->status, "bad dlf write", "PC", __LINE__);
    return 0;
  }
  // Set after the write, so a failed write uses up no number.
  em_set_count(p, "data_list_count", ira);
  raise_highest_area(p, entry.data());
  return ira;
}

BuildMark pc_mark(pc& p, std::string_view appl) {
  BuildMark m{em_count(p, "data_list_count"), em_count(p, "file_count")};
  std::memcpy(m.appl, appl.data(), 3);
  // The whole record is saved, not just its maxima. If there is none yet, have_cap stays false and
  // pc_undo_to leaves the application record alone.
  m.have_cap = read_by_key(p.ap_file, 0, reinterpret_cast<const uint8_t*>(appl.data()), 3, m.cap.data(), kCap.size);
  return m;
}

namespace {

// Deletes the data-list entries whose reference is above `kept`.
void drop_dlf_after(pc& p, uint32_t kept) {
  // The keys are gathered first and the entries deleted afterwards, so that the deletions do not
  // disturb the scan of the same file. The scan runs in key order, not by number, hence the test
  // of each ira.
  std::vector<std::array<uint8_t, kDlfKeyLength>> keys;
  uint8_t rec[kDlf.size];
  uint16_t length = 0;
  if (start_at(p.dlf_file, 0, nullptr, 0))
    while (read_next_into(p.dlf_file, rec, sizeof rec, &length))
      if (get_u32(rec, field_offset(kDlf, "ira")) > kept) dlf_key(rec, keys.emplace_back().data());
  // Each entry is read again with a hold, which makes it the record fm_del removes. A failure is
  // reported and the remaining keys are still tried.
  for (const auto& key : keys)
    if (!read_by_key(p.dlf_file, 0, key.data(), kDlfKeyLength, rec, sizeof rec, arb_mode::kHold) ||
        !fm_del(p.dlf_file))
      err_report(p.dlf_file->status, "can't take back a dlf entry", "PC", __LINE__);
}

}  // namespace

// With a mark at 40, entries 41 and 42 are deleted and the next new entry is 41 again. The entries
// must go along with the counter, or two of them would share a number. Writing back the saved
// application record also discards any other change made to it since the mark.
void pc_undo_to(pc& p, const BuildMark& m) {
  drop_dlf_after(p, m.data_list);
  em_set_count(p, "data_list_count", m.data_list);
  em_set_count(p, "file_count", m.files);
  uint8_t rec[kCap.size];
  if (m.have_cap &&
      read_by_key(p.ap_file, 0, reinterpret_cast<const uint8_t*>(m.appl), 3, rec, sizeof rec, arb_mode::kHold) &&
      !rewrite_from(p.ap_file, m.cap.data(), kCap.size))
    err_report(p.ap_file->status, "bad cap rewrite", "PC", __LINE__);
}

uint32_t pc_get_ira(pc& p, std::string_view appl, uint32_t area_code, uint8_t type, uint32_t offset) {
  if (!area_code_ok(area_code, "pc_get_ira()")) return 0;
  // Length 0 will do here, as the length is not part of the key.
  DlfEntry wanted(area_code, appl, type, offset, 0);
  uint8_t found[kDlf.size];
  if (find_dlf(p, wanted.bytes.data(), found)) return get_u32(found, field_offset(kDlf, "ira"));
  switch (type) {
    case kDlfShared:
    case kDlfCopy2:
    case kDlfCopy3:
    case kDlfCopy4: {
      // The type-0 entry at offset 0 describes the area as a whole; its length and owner are
      // passed on to the new entries.
      const DlfEntry area(area_code, appl, kDlfShared, 0, 0);
      uint8_t base[kDlf.size];
      if (!find_dlf(p, area.bytes.data(), base)) {
        sys_err("PC", __LINE__, "must call pc_fld() first");
        return 0;
      }
      const uint32_t length = get_u32(base, field_offset(kDlf, "length"));
      // Only further type-0 entries inherit the class bytes; the copies of types 2 to 4 get 0.
      const bool shared = type == kDlfShared;
      uint32_t ira = 0;
      // The entry at offset 0 is made before the one asked for, and the last number is the answer.
      // Type 2 at offset 8 yields entries at 0 and 8 and returns the second. For offset 0 the
      // second pass finds the entry of the first. Both carry the full length of the area.
      for (uint32_t at : {0u, offset}) {
        DlfEntry e(area_code, appl, type, at, length);
        e.owner(base[field_offset(kDlf, "owner_kind")], shared ? base[field_offset(kDlf, "class_byte_1")] : 0,
                shared ? base[field_offset(kDlf, "class_byte_2")] : 0);
        ira = pc_put_dlf(p, e.bytes);
        if (!ira) return 0;
      }
      return ira;
    }
    // Control areas cannot be added here: pc_fi makes their entry together with the file record.
    case kDlfControl: sys_err("PC", __LINE__, "must call or pc_fi() first"); return 0;
    case kDlfPrivate16:
    case kDlfPrivate28: {
      // Private areas need no base entry; owner and class bytes stay 0.
      DlfEntry e(area_code, appl, type, offset, type == kDlfPrivate16 ? 16 : 28);
      return pc_put_dlf(p, e.bytes);
    }
    default: sys_err("PC", __LINE__, "bad dlf type %u", type); return 0;
  }
}

bool pc_wrk(pc& p, std::string_view appl, celem& e) {
  uint8_t key[25];
  std::memcpy(key, appl.data(), 3);
  std::memcpy(key + 3, e.data() + field_offset(kElement, "name"), 22);
  uint8_t rec[kCfld.size] = {};
  // A field already recorded has its constants, so only the reference to its null value is taken
  // over.
  if (read_by_key(p.fl_file, 0, key, sizeof key, rec, sizeof rec)) {
    e.set_null_ref(get_u16(rec, field_offset(kCfld, "null_constant")));
    return true;
  }
  if (p.fl_file->status != kFmKeyNotFound) {
    err_report(p.fl_file->status, "bad cfld read", "PC", __LINE__);
    return false;
  }
  // Types 5, 8 and 12 take their null value from the element; for the others it is a single space.
  const bool numeric = e.type() == 5 || e.type() == 8 || e.type() == 12;
  const uint32_t null_const = store_value(p, e, numeric ? e.text("null_value") : " ", kMsgBadNullValue);
  if (!null_const) return false;
  // Without an initial value of its own the field starts as null, and both references name the
  // same constant.
  uint32_t initial_const = null_const;
  if (!blank(e.text("initial_value"))) {
    initial_const = store_value(p, e, e.text("initial_value"), kMsgBadInitialValue);
    if (!initial_const) return false;
  }
  std::memcpy(rec, key, sizeof key);
  put_u16(rec, field_offset(kCfld, "occurrences"), static_cast<uint16_t>(e.num("occurs")));
  std::memcpy(rec + field_offset(kCfld, "def_stamp"), e.data() + field_offset(kElement, "def_stamp"), 8);
  put_u32(rec, field_offset(kCfld, "area"), e.num("area_code"));
  // The casts lose nothing, since constant numbers stay below 65000.
  put_u16(rec, field_offset(kCfld, "initial_constant"), static_cast<uint16_t>(initial_const));
  put_u16(rec, field_offset(kCfld, "null_constant"), static_cast<uint16_t>(null_const));
  if (!write_from(p.fl_file, rec, sizeof rec)) {
    err_report(p.fl_file->status, "ref-fld write failed", "PC", __LINE__);
    return false;
  }
  e.set_null_ref(static_cast<uint16_t>(null_const));
  return true;
}

// The checks of name, occurrence and class bytes come before the file or work-field record and the
// data-list entries are made, so a reference refused by them adds none of these.
bool pc_fld(pc& p, std::string_view appl, std::string_view name22, uint16_t occurrence, celem& out) {
  if (appl.size() != 3 || name22.size() != 22) {
    sys_err("PC", __LINE__, appl.size() != 3 ? "Null application id" : "Null field name");
    return false;
  }
  if (occurrence == 0) occurrence = 1;
  std::array<uint8_t, kCap.size> cap;
  if (!pc_ap(p, appl, cap)) {
    p.status = kMsgNoApplication;
    return false;
  }
  // The version comes from the application record, so fields of a system application are read at
  // version 00 when that record was built here.
  arb* elements = pc_design_file(p, p.element_files, fd_element, appl, text_at(cap.data(), kCap, "version"));
  if (!elements) {
    p.status = kMsgNoElementFile;
    return false;
  }
  out = celem{};
  if (!read_by_key(elements, 0, reinterpret_cast<const uint8_t*>(name22.data()), 22, out.data(),
                   static_cast<uint16_t>(kElement.size))) {
    p.status = kMsgFieldNotFound;
    return false;
  }
  const uint16_t count = static_cast<uint16_t>(out.num("occurs"));
  // An element with a count of 0 is a single field and accepts occurrence 1.
  if (occurrence > std::max<uint16_t>(count, 1)) {
    p.status = kMsgOccurrenceRange;
    return false;
  }
  const uint8_t a_byte = out.bytes[field_offset(kElement, "file_byte")];
  const uint8_t b_byte = out.bytes[field_offset(kElement, "class_col")];
  const uint8_t c_byte = out.bytes[field_offset(kElement, "class_row")];
  if (!dlf_class_bytes_ok(a_byte, b_byte, c_byte)) {
    p.status = kMsgNotCompilable;
    return false;
  }
  const bool file_field = !out.is_work_field();
  std::array<uint8_t, kCfi.size> cfi{};
  // Both calls need more than a yes or no passed on: pc_fi fills cfi, whose file number is used
  // below, and pc_wrk sets the null reference in out.
  if (file_field ? !pc_fi(p, cap, out.text("file_name"), cfi) : !pc_wrk(p, appl, out)) return false;
  const uint32_t area_code = out.num("area_code");
  if (!area_code_ok(area_code, "pc_get_ira()")) return false;
  const uint32_t length = out.length();
  // The request first describes the whole array, at offset 0 with count times the length: 5
  // occurrences of 8 bytes give 40. It must be added before the single occurrence. If the field's
  // own offset is 0, occurrence 1 has the same key and would otherwise fix the entry at 8 bytes,
  // and pc_get_ira takes the length of copies from that entry.
  DlfRequest r{area_code, kDlfShared, 0, uint32_t{count} * length, file_field ? kFileOwner : kWorkFieldOwner,
               dlf_class_byte_1(c_byte), dlf_class_byte_2(a_byte, b_byte)};
  // A work-field array is also set up as a whole.
  if (!file_field && count > 1 && !pc_add_dlf(p, appl, r)) return false;
  // Occurrence 3 of an 8-byte field at offset 100 lies at 100 + 2 * 8 = 116.
  r.offset = out.num("offset") + (occurrence - 1u) * length;
  r.length = length;
  const uint32_t ira = pc_add_dlf(p, appl, r);
  if (!ira) return false;
  out.set_address(ira);
  if (file_field) {
    out.set_kind(kCelemFileField);
    // For a file field the null reference holds the file number instead of a constant.
    out.set_null_ref(get_u16(cfi.data(), field_offset(kCfi, "file_no")));
    out.set_occ_offset(static_cast<uint16_t>(r.offset));
  } else {
    out.set_kind(kCelemWorkField);
    out.set_occ_offset(0);
  }
  // Done last, so that a failed lookup leaves no token record behind.
  add_token_domain(p, appl, out);
  return true;
}

}  // namespace vorn
