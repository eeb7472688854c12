#include "runtime/frames/item_states.h"

#include <array>
#include <cstring>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/characteristic_bits.h"
#include "core/error_report.h"
#include "files/front/record_access.h"
#include "interpreter/file_control_area.h"
#include "runtime/frames/compiled_item.h"
#include "runtime/files/record_protection.h"
#include "runtime/process/request_resolution.h"

namespace vorn {

namespace {

constexpr uint8_t kControlSecured = 2;  // database control byte: protections and security apply
constexpr uint8_t kKeyOfRecord = 0;     // the PCF's key whose fields the record protection guards
constexpr uint16_t kChrKeyLength = 12;  // key 1: image id, item row, item column

// What an item gets besides its bits: its input state, display source and
// refresh-pending byte.
void open_item(ItemEntry& e, const CompiledItem& item, uint8_t display_source) {
  e.display_source = display_source;
  e.refresh = false;
  e.input_state = 1;
  e.refresh_pending = item.kind() == 1 || item.kind() == 4;
}

// An item of an entry group the user has not reached: shown closed.
void close_item(ProcessControl& p, ItemEntry& e, bool passed) {
  fp_upd_chrs(p, e, chr::kClosed, passed);
  e.refresh = false;
  e.refresh_pending = 0;
  e.input_state = 0;
}

uint32_t design_if_input(const CompiledItem& item) {
  return item.design_bits() & chr::kInputLow ? item.design_bits() : 0;
}

const CompiledProcess* compiled(const ProcessControl& p) { return p.em ? compiled_of(p.em) : nullptr; }

// Whether the PCF key file lists the field under the key number.
bool field_in_key(const ProcessControl& p, uint16_t key_number, uint16_t field) {
  const CompiledProcess* em = compiled(p);
  arb* keys = em ? em->sub(SubFile::PK) : nullptr;
  if (!keys || field == 0) return false;
  uint8_t key[4], record[kPkSeg.size];
  put_u16(key, 0, key_number);
  put_u16(key, 2, field);
  return read_by_key(keys, 0, key, sizeof key, record, sizeof record);
}

// The PCF's current key number (its file slot's), 0 without one.
uint8_t pcf_current_key(const ProcessControl& p) {
  uint8_t* slot = p.area(p.pcf_slot);
  return slot ? slot[file_control::kKeyNumber] : 0;
}

// The record protection of the PCF's record in change mode: a protect
// flag of "1" or a protect value that is not zero guards the fields of
// the record's key.
bool record_protected(const ProcessControl& p, const CompiledItem& item) {
  return field_in_key(p, kKeyOfRecord, item.field_number()) &&
         pcf_record_protected(p, p.pcf_buffers[0], "fp.c, upd_chr entered default in switch");
}

// The item opened in select mode: a field of the PCF's current key.
bool select_opens(const ProcessControl& p, const CompiledItem& item) {
  return field_in_key(p, pcf_current_key(p), item.field_number());
}

void prep_menu_item(ProcessControl& p, ItemEntry& e, const ItemContext& c) {
  const CompiledItem item(e);
  if (c.entry_position != 0 && item.entry_group() > c.entry_position) return close_item(p, e, false);
  const bool own_bits = item.entry_group() == 0 || (c.entry_position != 0 && (item.design_bits() & chr::kInputLow));
  fp_upd_chrs(p, e, own_bits ? item.design_bits() : 0, false);
  open_item(e, item, item.kind() == 1 ? display_source::kValue : display_source::kPrevious);
}

void prep_add_item(ProcessControl& p, ItemEntry& e, const ItemContext& c) {
  const CompiledItem item(e);
  const bool passed = fp_fld_state(p, e);
  if (item.entry_group() > c.entry_position) return close_item(p, e, passed);
  fp_upd_chrs(p, e, design_if_input(item), passed);
  open_item(e, item, display_source::kValue);
}

void prep_select_item(ProcessControl& p, ItemEntry& e) {
  const CompiledItem item(e);
  const bool passed = fp_fld_state(p, e);
  if (select_opens(p, item)) {
    fp_upd_chrs(p, e, item.design_bits() | chr::kInputLow, passed);
    open_item(e, item, display_source::kValue);
  } else if (item.entry_group() == 0) {
    fp_upd_chrs(p, e, design_if_input(item), passed);
    // A field outside the primary file does not wait for a record to be
    // selected: a work record's value (a list's headings over a list that
    // is still empty) shows as it does in the other modes.
    if (item.field_number() == 0)
      open_item(e, item, item.kind() == 1 ? display_source::kValue : display_source::kPrevious);
  } else {
    close_item(p, e, passed);
  }
}

void prep_other_item(ProcessControl& p, ItemEntry& e, const ItemContext& c) {
  const CompiledItem item(e);
  const bool passed = c.current_mode == item_mode::kChange ? fp_fld_state(p, e) : true;
  fp_upd_chrs(p, e, design_if_input(item), passed);
  open_item(e, item, item.kind() == 1 ? display_source::kValue : display_source::kPrevious);
}

}  // namespace

arb* characteristic_file(const ProcessControl& p) {
  const CompiledProcess* em = compiled(p);
  return em ? em->sub(SubFile::CR) : nullptr;
}

void fp_prep_itms(ProcessControl& p, uint32_t image) {
  const ItemContext c = item_context(p);
  const ItemRange range = image_items(p, image);
  // Select mode prepares by the PCF's current key; a process without a PCF
  // key file prepares its items as in the other modes.
  const bool select = !c.menu && c.current_mode == item_mode::kSelect && p.pcf_access && compiled(p) &&
                      compiled(p)->sub(SubFile::PK);
  for (uint32_t i = range.last; range.first != 0 && i >= range.first; --i) {
    ItemEntry& e = p.tables.items[i];
    if (!CompiledItem(e).valid()) continue;
    if (c.menu) prep_menu_item(p, e, c);
    else if (c.current_mode == item_mode::kAdd) prep_add_item(p, e, c);
    else if (select) prep_select_item(p, e);
    else prep_other_item(p, e, c);
  }
}

bool fp_fld_state(const ProcessControl& p, const ItemEntry& entry) {
  const uint16_t field = CompiledItem(entry).field_number();
  if (field == 0 || !p.pcf_scope.cdb) return false;
  uint8_t key[2], record[6];
  put_u16(key, 0, field);
  return read_by_key(p.pcf_scope.cdb, 0, key, sizeof key, record, sizeof record);
}

void fp_upd_chrs(ProcessControl& p, ItemEntry& entry, uint32_t bits, bool passed) {
  const CompiledItem item(entry);
  const ItemContext c = item_context(p);
  bool keep = true, open_allowed = true;
  if (item.protection_exempt()) {
    keep = passed;
  } else if (c.control_byte != kControlSecured) {
    // The input the design leaves to the process; never for an item shown
    // closed, whose cell would otherwise take hidden input before the user
    // reached its entry group.
    if ((item.runtime_bits() & chr::kInputLow) && !(bits & chr::kClosed)) bits |= chr::kInput;
    keep = passed;
  } else {
    open_allowed = false;
  }
  const CompiledProcess* em = compiled(p);
  if (p.pcf_access && c.control_byte == kControlSecured && em && em->sub(SubFile::PK) &&
      c.current_mode == item_mode::kChange && record_protected(p, item))
    keep = true;
  if (c.current_mode != item_mode::kSelect &&
      (!secr_bit(item.input_security_bit(), &p) || !secr_bit(item.display_security_bit(), &p)))
    keep = true;
  upd_cchr(p, entry, bits, keep, open_allowed);
}

bool upd_cchr(ProcessControl& p, ItemEntry& entry, uint32_t bits, bool keep, bool open_allowed) {
  const CompiledItem item(entry);
  entry.open_for_input = 0;
  arb* file = characteristic_file(p);
  uint8_t key[kChrKeyLength];
  put_u32(key, 0, item.image_id());
  put_u32(key, 4, static_cast<uint32_t>(item.row()));
  put_u32(key, 8, static_cast<uint32_t>(item.column()));
  if (!file || !start_at(file, 1, key, sizeof key)) {
    err_report(file ? file->status : 0, "upd_chr() - can't find cchr", "FP.C", __LINE__);
    return false;
  }
  const size_t attributes = kCchr.field("attributes").offset;
  const uint32_t runtime = item.runtime_bits();
  bool cursor = false;
  std::array<uint8_t, kCchr.size> r{};
  uint16_t length = 0;
  // Each record is held as it is read, for its rewrite.
  bool past_item = false;
  while (read_next_into(file, r.data(), r.size(), &length, arb_mode::kHold)) {
    if (get_u32(r.data(), 0) != item.image_id() ||
        get_u32(r.data(), kCchr.field("item_row").offset) != get_u32(key, 4) ||
        get_u32(r.data(), kCchr.field("item_column").offset) != get_u32(key, 8)) {
      past_item = true;
      break;
    }
    uint32_t a = get_u32(r.data(), attributes) & ~chr::kClearedBeforeApply;
    if (!keep) a |= bits;
    const bool opens = keep ? open_allowed && chr::has_all(a | bits, chr::kInput) : chr::has_all(a, chr::kInput);
    if (opens) {
      a |= runtime;
      entry.open_for_input = 1;
    } else {
      a &= ~runtime;
    }
    cursor |= chr::has_all(a, chr::kCursorStop);
    put_u32(r.data(), attributes, a);
    if (!rewrite_from(file, r.data(), length)) {
      err_report(file->status, "upd_chr() - cchr rewrite failed", "FP.C", __LINE__);
      return cursor;
    }
  }
  // The record after the item's was held as it was read.
  if (past_item && !release_held(file)) err_report(file->status, "upd_chr() - cchr release failed", "FP.C", __LINE__);
  return cursor;
}

void fp_reset_occ(ProcessControl& p, uint32_t image) {
  const ItemRange range = image_items(p, image);
  for (uint32_t i = range.first; range.first != 0 && i <= range.last; ++i) p.tables.items[i].chr_mask = 0xFFFFFFFF;
}

}  // namespace vorn
