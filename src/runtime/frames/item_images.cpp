/*
 * Reads fields of compiled item records and turns their stored conversion blocks into usable ones.
 * item_image_of decodes the block on each call, while item_decoded_conversion keeps the result in
 * the entry. The latter sets no value addresses; item_point_at_values does that on a block the
 * caller can write.
 */
#include "runtime/frames/item_images.h"

#include <cstring>
#include <memory>

#include "compiled/compiled_records.h"
#include "core/bytes.h"

namespace vorn {

namespace {

// Offsets found when compiling: the items of every report line are read.
consteval size_t cnv_at(std::string_view name) { return citm_cnv_field(name).offset; }
constexpr size_t kRow = kCitm.field("row").offset, kColumn = kCitm.field("column").offset;

}  // namespace

uint8_t* item_value(const ProcessControl& p, const uint8_t* citm) { return p.area(get_u32(citm, cnv_at("value_ref"))); }
uint8_t* item_previous(const ProcessControl& p, const uint8_t* citm) {
  return p.area(get_u32(citm, cnv_at("value_alt_ref")));
}
uint16_t item_length(const uint8_t* citm) { return get_u16(citm, cnv_at("stored_len")); }
uint8_t item_data_type(const uint8_t* citm) { return citm[cnv_at("data_type")]; }
bool item_numeric(const uint8_t* citm) { return cnv_type_is_number(item_data_type(citm)); }

void item_point_at_values(const ProcessControl& p, const uint8_t* citm, uint8_t* value, cnv& block) {
  block.value = value ? value : item_value(p, citm);
  // Both pointers now hold addresses, so neither may be followed as a reference, whatever the
  // stored block said.
  block.value_indirect = 0;
  block.value_alt = item_previous(p, citm);
  block.alt_indirect = 0;
}

bool item_image_of(const ProcessControl& p, const uint8_t* citm, uint8_t* value, ItemImage& out) {
  // After a refusal the place, addresses and convert flag in out have not been set.
  if (!cnv_load(out.conversion, citm + kCitmCnv.offset)) return false;
  out.row = static_cast<int32_t>(get_u32(citm, kRow));
  out.column = static_cast<int32_t>(get_u32(citm, kColumn));
  item_point_at_values(p, citm, value, out.conversion);
  out.convert = true;
  return true;
}

const cnv* item_decoded_conversion(ItemEntry& entry) {
  if (entry.record.size() < kCitm.size) return nullptr;
  const uint8_t* stored = entry.record.data() + kCitmCnv.offset;
  const DecodedConversion* decoded = entry.decoded.get();
  // Comparing bytes notices a changed record without being told. A refused block is remembered
  // too, and is not decoded again until its bytes change.
  if (!decoded || std::memcmp(decoded->image.data(), stored, kCnvImageSize) != 0) {
    // A new object: a copy of the entry may still share the old one.
    auto fresh = std::make_shared<DecodedConversion>();
    std::memcpy(fresh->image.data(), stored, kCnvImageSize);
    fresh->sound = cnv_load(fresh->block, stored);
    decoded = fresh.get();
    entry.decoded = std::move(fresh);
  }
  return decoded->sound ? &decoded->block : nullptr;
}

}  // namespace vorn
