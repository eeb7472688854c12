// fp_bld_help: the HELP record (service_records.h) that the "HELP" service
// process shows for the current item: what the item is (its element, entry
// group, kind and switches), how it is entered (its mask) and, for an item
// that is the key of a lookup, which file it reads and how.
//
// The compiled values the record copies as they are stored (their meaning
// is the compiled item's):
//   1306  count        the item's occurrence (citm 274)
//   1308  flag         "1" when the item's input byte was given (citm 310)
//   1316  numeric_flag "1" when a stored value equal to the null value shows
//                      blank (the numeric conversion's null check)
//   1317  date_byte    the date conversion's entry-screen width byte
//   1416  extent       the conversion block's display rows and columns
// The version at 1310 is the compiled process's: the items of this
// runtime's scrolled regions belong to the process that shows them.
#include <cstring>
#include <string_view>

#include "conversions/conversion_block.h"
#include "conversions/packed_decimal.h"
#include "core/record_layout.h"
#include "compiled/compiled_records.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "runtime/frames/compiled_item.h"
#include "runtime/frames/field_lookups.h"
#include "runtime/frames/service_processes.h"
#include "runtime/frames/service_records.h"

namespace vorn {

namespace {

constexpr uint8_t kCharCursorStop = 0x4;
constexpr uint8_t kHelpMarker = 4, kElementMarker = 0xFF;
constexpr size_t kElementNameLength = 22;

size_t at(const char* field) { return kHelpRecord.field(field).offset; }
uint8_t yes_no(bool value) { return value ? '1' : '0'; }

bool alpha_type(uint8_t t) { return t == 1 || t == 2 || t == 13; }
bool date_type(uint8_t t) { return t == 3 || t == 4 || t == 6 || t == 7 || t == 9 || t == 10 || t == 15; }
bool numeric_type(uint8_t t) { return t == 5 || t == 8 || t == 12; }

void put_text_at(uint8_t* record, const char* field, std::string_view text) {
  put_text(record, kHelpRecord.field(field), text);
}

std::string_view citm_text(const uint8_t* citm, const char* field) {
  const FieldLayout& f = kCitm.field(field);
  return {reinterpret_cast<const char*>(citm) + f.offset, f.length};
}

// The process's numeric help value: a 4-byte integer for data type 5, else
// a 16-byte packed decimal.
int32_t numeric_help_value(const ProcessControl& p) {
  if (!p.em || !p.em->control) return 0;
  const uint8_t* em = p.em->control;
  const uint8_t* value = em + kEmControl.field("start_item_value").offset;
  if (em[kEmControl.field("start_item_type").offset] == 5) return static_cast<int32_t>(get_u32(value, 0));
  return pd_to_long(value, static_cast<int>(kEmControl.field("start_item_value").length));
}

// The mask and the type's own bytes, from the item's conversion block.
void put_conversion(uint8_t* record, const CompiledItem& item, const ProcessControl& p) {
  cnv block;
  if (!cnv_load(block, item.conversion())) return;
  const uint8_t type = block.data_type;
  if (alpha_type(type)) {
    put_text_at(record, "mask", std::string_view(block.alpha.mask, sizeof block.alpha.mask));
  } else if (date_type(type)) {
    put_text_at(record, "mask", std::string_view(block.date.display_mask, block.date.display_mask_len));
    record[at("date_byte")] = block.date.fixed_width;
  } else if (numeric_type(type)) {
    put_text_at(record, "mask", std::string_view(block.num.mask, block.num.mask_len));
    put_u32(record, at("numeric_help"), static_cast<uint32_t>(numeric_help_value(p)));
    record[at("numeric_flag")] = yes_no(block.num.null_check != 0);
  }
  put_u32(record, at("extent_1"), static_cast<uint32_t>(block.rows));
  put_u32(record, at("extent_2"), static_cast<uint32_t>(block.columns));
}

// The lookup the item is a key of: its related file and how it reads.
void put_lookup(uint8_t* record, const uint8_t* citm, ProcessControl& p) {
  const uint16_t number = get_u16(citm, kCitm.field("lookup_no").offset);
  record[at("lookup")] = 0;
  record[at("not_found")] = 0;
  if (number == 0) return;
  const LookupEntry* lookup = get_cdlu(p, number);
  if (!lookup || lookup->record.size() < kCdlu.size) return;
  const uint8_t* cdlu = lookup->record.data();
  record[at("lookup")] = 1;
  record[at("lookup_exact")] = yes_no(cdlu[kCdlu.field("switch_130").offset] != 0);
  const uint8_t action = cdlu[kCdlu.field("item_byte_132").offset];
  record[at("not_found")] = action == ' ' ? 0 : action >= '0' && action <= '9' ? action - '0' : action;
  uint8_t* slot = p.area(get_u32(cdlu, kCdlu.field("control_ref").offset));
  CfiRecord cfi{};
  if (!slot || !pi_get_cfi(&p, FileControl(slot).file_number(), cfi)) return;
  std::memcpy(record + at("lookup_appl"), cfi.data() + cfi_fdb_field("appl").offset, 3);
  std::memcpy(record + at("lookup_file"), cfi.data() + cfi_fdb_field("name").offset, 8);
}

}  // namespace

void fp_bld_help(ProcessControl& p, uint8_t* record, uint32_t item) {
  std::memset(record, ' ', kHelpRecord.size);
  if (item == 0 || item >= p.tables.items.size()) return;
  const ItemEntry& entry = p.tables.items[item];
  const CompiledItem compiled(entry);
  if (!compiled.valid()) return;
  const uint8_t* citm = entry.record.data();
  record[at("marker")] = kHelpMarker;
  put_text_at(record, "appl", citm_text(citm, "field_appl"));
  record[at("marker_ff")] = kElementMarker;
  put_text_at(record, "element", citm_text(citm, "field_name").substr(0, kElementNameLength));
  record[at("entry_group")] = compiled.entry_group();
  record[at("may_keep")] = yes_no(compiled.may_stay_unchanged());
  record[at("duplicate")] = yes_no(compiled.duplicate());
  record[at("item_kind")] = compiled.kind();
  record[at("redisplay")] = yes_no(citm[kCitm.field("redisplay").offset] != 0);
  record[at("char_4")] = yes_no(((compiled.design_bits() | compiled.runtime_bits()) & kCharCursorStop) != 0);
  const uint16_t count = get_u16(citm, kCitm.field("occurrence").offset);
  put_u16(record, at("count"), count);
  record[at("flag")] = yes_no(citm[kCitm.field("input_given").offset] != 0);
  record[at("count_is_one")] = yes_no(count == 1);
  std::memcpy(record + at("version"), p.request + req::kVersion, 2);
  put_conversion(record, compiled, p);
  put_lookup(record, citm, p);
}

}  // namespace vorn
