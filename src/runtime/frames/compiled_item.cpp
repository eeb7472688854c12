/*
 * Reads the fields of a compiled item straight from its record bytes and finds the items of an
 * image and the mode they run in. CompiledItem keeps only a pointer and a size into the table
 * entry's record, so it must not outlive that record or a change of its storage. The free
 * functions turn an item's references into addresses in the process's data areas, and image_items
 * gives the index range to walk in the item table.
 */
#include "runtime/frames/compiled_item.h"

#include <algorithm>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "runtime/process/system_areas.h"
#include "session/messages.h"

namespace vorn {

namespace {

// Offsets found when compiling: the items of every report line are read.
consteval size_t it(std::string_view name) { return kCitm.field(name).offset; }
// Counted from the start of the compiled item, not of its conversion block, since the accessors
// add it to the record pointer directly.
consteval size_t cv(std::string_view name) { return citm_cnv_field(name).offset; }
// The alpha type area of the conversion block: justification bits at 38,
// the edit mask at 40 (conversion_block.h).
constexpr size_t kAlphaJustification = 2, kAlphaMask = 4;
constexpr size_t type_area() { return cv("type_area"); }

}  // namespace

// The accessors below read without a length check, so an entry that may be empty or short has to
// pass this first.
bool CompiledItem::valid() const { return size_ >= kCitm.size; }
uint32_t CompiledItem::image_id() const { return get_u32(r_, it("image_id")); }
int32_t CompiledItem::row() const { return static_cast<int32_t>(get_u32(r_, it("row"))); }
int32_t CompiledItem::column() const { return static_cast<int32_t>(get_u32(r_, it("column"))); }
uint16_t CompiledItem::number() const { return get_u16(r_, it("item_no")); }
uint8_t CompiledItem::entry_group() const { return r_[it("priority")]; }
uint32_t CompiledItem::design_bits() const { return get_u32(r_, it("attributes")); }
uint32_t CompiledItem::runtime_bits() const { return get_u32(r_, it("attribute_presence")); }
bool CompiledItem::may_stay_unchanged() const { return r_[it("null_blank")] != 0; }
bool CompiledItem::duplicate() const { return r_[it("switch_58")] != 0; }
uint8_t CompiledItem::kind() const { return r_[it("item_kind")]; }
bool CompiledItem::protection_exempt() const { return r_[it("switch_60")] != 0; }
bool CompiledItem::redisplay_after_entry() const { return r_[it("redisplay")] != 0; }
uint16_t CompiledItem::field_number() const { return get_u16(r_, it("primary_fld_no")); }
uint32_t CompiledItem::validation_code() const { return get_u32(r_, it("constraint_code")); }
uint8_t CompiledItem::blank_rule() const { return r_[it("alpha_option")]; }
uint8_t CompiledItem::edit_kind() const { return r_[it("alpha_subkind")]; }
// The cast restores the sign: stored 0xFFFFFFFF reads as -1, no security bit.
int32_t CompiledItem::input_security_bit() const {
  return static_cast<int32_t>(get_u32(r_, kCitm.field("codes").at(0).offset));
}
int32_t CompiledItem::display_security_bit() const {
  return static_cast<int32_t>(get_u32(r_, kCitm.field("codes").at(1).offset));
}
uint32_t CompiledItem::value_ref() const { return get_u32(r_, cv("value_ref")); }
uint32_t CompiledItem::previous_ref() const { return get_u32(r_, cv("value_alt_ref")); }
uint16_t CompiledItem::value_length() const { return get_u16(r_, cv("stored_len")); }
uint8_t CompiledItem::data_type() const { return r_[cv("data_type")]; }
// The view points into the record and has a fixed length, with no terminator to rely on.
std::string_view CompiledItem::edit_mask() const {
  return {reinterpret_cast<const char*>(r_) + type_area() + kAlphaMask, kCnvMaskLen};
}
uint8_t CompiledItem::flag_byte() const { return r_[type_area() + kAlphaJustification]; }
const uint8_t* CompiledItem::conversion() const { return r_ + kCitmCnv.offset; }

uint8_t* item_value(const ProcessControl& p, const CompiledItem& item) { return p.area(item.value_ref()); }
uint8_t* item_previous(const ProcessControl& p, const CompiledItem& item) { return p.area(item.previous_ref()); }

// An empty vector means not made yet. A value length of 0 still gets one byte, so the area counts
// as made and its address can be used.
uint8_t* item_save_area(ItemEntry& entry) {
  if (entry.save_area.empty()) entry.save_area.assign(std::max<size_t>(CompiledItem(entry).value_length(), 1), ' ');
  return entry.save_area.data();
}

// Index 0 stands for no item, so a range starting there is empty, as is a reversed one.
ItemRange image_items(const ProcessControl& p, uint32_t image) {
  if (image >= p.tables.images.size() || p.tables.images[image].record.size() < kCimg.size) return {};
  const uint8_t* r = p.tables.images[image].record.data();
  ItemRange range{get_u16(r, kCimg.field("first_item").offset), get_u16(r, kCimg.field("last_item").offset)};
  if (range.first == 0 || range.last < range.first) return {};
  const size_t count = p.tables.items.size();
  if (count == 0) return {};
  // With 10 table entries, a range of 7 to 12 becomes 7 to 9, while 10 to 12 becomes 10 to 9 and
  // is returned as empty.
  range.last = static_cast<uint16_t>(std::min<size_t>(range.last, count - 1));
  return range.first <= range.last ? range : ItemRange{};
}

ItemContext item_context(const ProcessControl& p) {
  ItemContext c;
  if (const uint8_t* area = system_area(p, sysarea::kProcess, sysarea::kCurrentMode + 1)) {
    c.current_mode = area[sysarea::kCurrentMode];
    c.entry_position = area[sysarea::kEntryPosition];
  }
  // Looked up apart from the process area, so either one may be absent and leave only its own
  // fields at zero.
  if (const uint8_t* area = system_area(p, sysarea::kDatabase, sysarea::kControlByte + 1))
    c.control_byte = area[sysarea::kControlByte];
  c.menu = p.proc_type() == kProcMenu;
  return c;
}


}  // namespace vorn
