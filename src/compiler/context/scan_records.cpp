// The scan records of a file ("SC"): one per element that is a key or has
// a scan byte, for the SCAN facility; and, for the primary file, the
// control block's table of key texts and flags by key number.
#include <cstring>

#include "compiler/context/data_references.h"
#include "compiler/context/scan_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/keys/record_scopes.h"

namespace vorn {

namespace {

constexpr uint8_t kNotAKey = 0xFF;
constexpr uint32_t kKeyNumbers = 17;  // the control block's key table: numbers 0 to 16

uint32_t at(const RecordLayout& l, std::string_view f) { return l.field(f).offset; }

bool scanned_before(pc& p, uint16_t file_no) {
  uint8_t key[3];
  put_u16(key, 0, file_no);
  key[2] = 0;
  uint8_t rec[kScanRec.size];
  return read_by_key(p.sc_file, 1, key, sizeof key, rec, sizeof rec);
}

void clear_key_table(pc& p) {
  const FieldLayout texts = kEmControl.field("primary_key_texts");
  const FieldLayout flags = kEmControl.field("primary_key_flags");
  std::memset(p.em.data() + texts.offset, ' ', flags.offset + flags.span() - texts.offset);
}

// A key element's entry of the key table. Key numbers past the table are
// no keys the control block can describe, and are passed by rather than
// written past its end.
void collect_key(pc& p, const celem& e) {
  const uint32_t key_no = e.num("key_no");
  if (key_no >= kKeyNumbers) return;
  const FieldLayout text = kEmControl.field("primary_key_texts").at(key_no);
  std::memcpy(p.em.data() + text.offset, e.data() + at(kElement, "label"), text.length);
  p.em[kEmControl.field("primary_key_flags").at(key_no).offset] = e.chr("option_char") == '1' ? 1 : 0;
}

bool write_scan_record(pc& p, uint16_t file_no, const celem& e) {
  uint8_t rec[kScanRec.size] = {};
  put_u16(rec, at(kScanRec, "file_no"), file_no);
  rec[at(kScanRec, "scan_byte")] = static_cast<uint8_t>(e.num("option_94"));
  put_u32(rec, at(kScanRec, "elem_seq"), e.num("elem_no"));
  rec[at(kScanRec, "key_no")] = e.num("key_kind") != kNotAKey ? static_cast<uint8_t>(e.num("key_no")) : kNotAKey;
  if (write_from(p.sc_file, rec, sizeof rec)) return true;
  err_report(p.sc_file->status, "Bad scan write ", "PC", __LINE__);
  return false;
}

}  // namespace

void pc_scan_cnst(pc& p, const std::array<uint8_t, kCap.size>& cap, const std::array<uint8_t, kCfi.size>& cfi,
                  bool collect) {
  if (!p.sc_file) return;
  const uint16_t file_no = get_u16(cfi.data(), at(kCfi, "file_no"));
  if (scanned_before(p, file_no)) return;
  if (collect) clear_key_table(p);
  const std::string_view appl(reinterpret_cast<const char*>(cap.data()), 3);
  const std::string_view ver(reinterpret_cast<const char*>(cap.data()) + at(kCap, "version"), 2);
  arb* elements = pc_design_file(p, p.element_files, fd_element, appl, ver);
  if (!elements) return;
  scb scope;
  scope.type = kScbKeyRange;
  scope.key_number = 2;
  scope.flags = kRangePrefix;
  scope.low = cfi.data() + cfi_fdb_field("name").offset;
  scope.low_length = 8;
  AttachRequest request;
  request.scopes = &scope;
  arb* scan = fm_attach(elements, &request, p.level);
  if (!scan) {
    err_report(elements->status, "bad elem constaint ", "PC", __LINE__);
    return;
  }
  celem e;
  uint16_t length = 0;
  bool ok = start_at(scan, 2, nullptr, 0);
  while (ok && read_next_into(scan, e.data(), static_cast<uint16_t>(kElement.size), &length)) {
    const bool key = e.num("key_kind") != kNotAKey;
    if (!key && e.num("option_94") == 0) continue;
    if (!write_scan_record(p, file_no, e)) break;
    if (collect && key) collect_key(p, e);
    add_token_domain(p, appl, e);
  }
  fm_detach_or_report(scan, "PC", __LINE__);
}

}  // namespace vorn
