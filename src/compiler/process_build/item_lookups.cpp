// Lookups of items: an item of lookup kind 1 starts a lookup of another file
// by its key field, items of kind 2 continue it; each item supplies the
// whole key or the next member of a group key. While open, a lookup is a
// work record of "PC"/"DL" (kTdlu, keyed by the file's number); complete,
// it is a compiled lookup of "DL" (kCdlu).
#include <algorithm>
#include <cstring>

#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build/item_steps.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "files/driver_interface/access_block.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"

namespace vorn {

namespace {

using Lookup = std::array<uint8_t, kTdlu.size>;

constexpr uint8_t kGroupElement = 2;  // ELEMENT byte 27 of a group
constexpr uint16_t kLookupKeyAt = 4;  // the work record's key: the file's number

size_t tf(std::string_view name) { return kTdlu.field(name).offset; }

celem key_element(const Lookup& l) {
  celem e;
  std::memcpy(e.data(), l.data() + tf("key_celem"), kCelemSize);
  return e;
}

bool own_area(const Lookup& l) { return l[tf("switches_129") + 2] != 0; }  // ITEM byte 131 was '1'

std::array<uint8_t, kCfi.size> file_record(pc& p, uint16_t file_no) {
  std::array<uint8_t, kCfi.size> cfi{};
  uint8_t key[2];
  put_u16(key, 0, file_no);
  if (!read_by_key(p.fi_file, 1, key, sizeof key, cfi.data(), kCfi.size))
    err_report(p.fi_file->status, "bad cfi read", "PCITM", __LINE__);
  return cfi;
}

// The application of a looked-up file: its record's.
std::string_view file_appl(const std::array<uint8_t, kCfi.size>& cfi) {
  return field_text(cfi.data(), cfi_fdb_field("appl"));
}

void rewrite_lookup(pc& p, const Lookup& l) {
  pc_rewrite(p.tdlu_file, 0, l.data() + kLookupKeyAt, 4, l.data(), kTdlu.size, "bad tdlu rewrite");
}

// The reference an item gives the key part of element e: the looked-up
// file's own record area, or its type-4 copy.
uint32_t key_part_ref(pc& p, std::string_view appl, const Lookup& l, const celem& e) {
  if (own_area(l)) return e.address();
  return pc_get_ira(p, appl, e.num("area_code"), kDlfCopy4, e.num("offset"));
}

// The next member of a group key after the one taken last: the next
// element of the file by element number that is not itself a group.
bool next_member(pc& p, std::string_view appl, const celem& group, uint32_t after, celem& out) {
  std::array<uint8_t, kCap.size> cap{};
  if (!pc_ap(p, appl, cap)) return false;
  arb* elements = pc_design_file(p, p.element_files, fd_element, appl, field_text(cap.data(), kCap.field("version")));
  if (!elements) return false;
  uint8_t key[12];
  std::memcpy(key, group.data() + kElement.field("file_name").offset, 8);
  put_u32(key, 8, after + 1);
  if (!start_at(elements, 2, key, sizeof key)) return false;
  std::array<uint8_t, kElement.size> member{};
  uint16_t length = 0;
  while (read_next_into(elements, member.data(), kElement.size, &length)) {
    if (std::memcmp(member.data() + kElement.field("file_name").offset, key, 8) != 0) return false;
    if (member[kElement.field("elem_class").offset] == kGroupElement) continue;
    std::memcpy(out.data(), member.data(), kElement.size);
    return true;
  }
  return false;
}

}  // namespace

bool pc_get_tdlu(pc& p, const LookupStart& file, uint8_t kind, Lookup& out) {
  uint8_t key[4];
  put_u32(key, 0, file.file_no);
  const bool open = read_by_key(p.tdlu_file, 0, key, sizeof key, out.data(), kTdlu.size);
  if (kind != 1) {
    if (open) return true;
    std::string name(field_text(file.cfi->data(), cfi_fdb_field("name")));
    pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::item), {file.design_item, kItem.size}, kMsgNoLookup, name);
    return false;
  }
  if (open) pc_put_cdlu(p, out);
  out.fill(0);
  put_u16(out.data(), tf("lookup_no"), ++p.tdlu_count);
  put_u32(out.data(), tf("cfi_ref"), file.file_no);
  // The file keeps its lookup's number for the items that show its fields.
  std::array<uint8_t, kCfi.size> cfi = *file.cfi;
  put_u16(cfi.data(), kCfi.field("lookup_no").offset, p.tdlu_count);
  pc_rewrite(p.fi_file, 1, cfi.data() + kCfi.field("file_no").offset, 2, cfi.data(), kCfi.size, "bad cfi rewrite");
  if (!write_from(p.tdlu_file, out.data(), kTdlu.size)) {
    err_report(p.tdlu_file->status, "bad tdlu write", "PCITM", __LINE__);
    return false;
  }
  return true;
}

bool pc_itm_lookup(pc& p, ItemRecord& item, Lookup& l, const uint8_t* design_item, std::string_view appl) {
  const celem key = key_element(l);
  const uint8_t priority = item[kCitm.field("priority").offset];
  put_u16(item.data(), kCitm.field("lookup_no").offset, get_u16(l.data(), tf("lookup_no")));
  if (key.num("elem_class") != kGroupElement) {
    put_u32(item.data(), kCitm.field("lookup_key_ref").offset, key_part_ref(p, appl, l, key));
    l[tf("priority")] = priority;
    put_u32(l.data(), tf("key_length"), key.length());
    item[kCitm.field("lookup_complete").offset] = 1;
    pc_put_cdlu(p, l);
    return true;
  }
  celem member;
  if (!next_member(p, appl, key, get_u16(l.data(), tf("last_member")), member)) {
    sys_err("PCITM", __LINE__, "lookup delem read failed");
    return false;
  }
  const std::string name(member.text("name"));  // the lookup overwrites member
  if (!pc_fld(p, appl, name, 1, member)) {
    pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::item), {design_item, kItem.size}, p.status, name);
    return false;
  }
  l[tf("priority")] = std::max(l[tf("priority")], priority);
  const uint32_t collected = get_u32(l.data(), tf("key_length")) + member.length();
  put_u32(l.data(), tf("key_length"), collected);
  put_u32(item.data(), kCitm.field("lookup_key_ref").offset, key_part_ref(p, appl, l, member));
  put_u16(l.data(), tf("last_member"), static_cast<uint16_t>(member.num("elem_no")));
  put_u32(l.data(), tf("last_citm_ref"), get_u16(item.data(), kCitm.field("item_no").offset));
  if (collected < key.length()) {
    item[kCitm.field("lookup_complete").offset] = 0;
    rewrite_lookup(p, l);
    return true;
  }
  item[kCitm.field("lookup_complete").offset] = 1;
  pc_put_cdlu(p, l);
  return true;
}

void pc_put_cdlu(pc& p, const Lookup& l) {
  const std::array<uint8_t, kCfi.size> cfi = file_record(p, static_cast<uint16_t>(get_u32(l.data(), tf("cfi_ref"))));
  const celem key = key_element(l);
  std::array<uint8_t, kCdlu.size> d{};
  put_u16(d.data(), kCdlu.field("lookup_no").offset, get_u16(l.data(), tf("lookup_no")));
  put_u32(d.data(), kCdlu.field("control_ref").offset, get_u32(cfi.data(), kCfi.field("control_ref").offset));
  put_u16(d.data(), kCdlu.field("key_no").offset, static_cast<uint16_t>(key.num("key_no")));
  d[kCdlu.field("switch_130").offset] = l[tf("switches_129") + 1];
  if (!own_area(l))
    put_u32(d.data(), kCdlu.field("record_copy_ref").offset,
            pc_get_ira(p, file_appl(cfi), get_u32(cfi.data(), kCfi.field("record_area").offset), kDlfCopy4, 0));
  put_u32(d.data(), kCdlu.field("first_item").offset, get_u32(l.data(), tf("first_item")));
  d[kCdlu.field("priority").offset] = l[tf("priority")];
  d[kCdlu.field("item_byte_132").offset] = l[tf("item_byte_132")];
  if (!write_from(p.dl_file, d.data(), kCdlu.size)) err_report(p.dl_file->status, "bad cdlu write", "PCITM", __LINE__);
  Lookup held{};
  if (!read_by_key(p.tdlu_file, 0, l.data() + kLookupKeyAt, 4, held.data(), kTdlu.size, arb_mode::kHold)) {
    err_report(p.tdlu_file->status, "bad tdlu read", "PCITM", __LINE__);
    return;
  }
  if (!fm_del(p.tdlu_file)) err_report(p.tdlu_file->status, "bad tdlu delete", "PCITM", __LINE__);
}

}  // namespace vorn
