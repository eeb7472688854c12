#include "dictionary/port/data_file_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_context.h"
#include "dictionary/file_descriptions.h"
#include "files/driver_interface/access_block.h"
#include "files/front/file_close.h"

namespace vorn {

namespace {

const FieldLayout& E(const char* name) { return kElement.field(name); }
uint64_t get(const uint8_t* rec, const char* name) { return get_uint(rec, E(name)); }

constexpr uint64_t kDomainClass = 1;

// The kind of an element, or nothing (reported) for a data type the
// portable form does not carry.
std::optional<tme_kind> element_kind(const uint8_t* element) {
  const auto type = static_cast<uint8_t>(get(element, "data_type"));
  if (type == 15) {
    sys_err("MU", __LINE__, "fill_tme_fi() - unexpected case switch");
    return std::nullopt;
  }
  const auto kind = tme_kind_of_type(type, element[E("signed").offset] == '1');
  if (!kind) sys_err("MU", __LINE__, "fill_tme_fi() - bad data type %d", type);
  return kind;
}

// Adds the entries (and for a date the masks) of one element's occurrences.
// An element the map cannot convert (its data type, or a date whose mask
// does not give its stored length) is reported and travels as its bytes,
// so that the import puts back what the export found.
void add_element(TranslationMap& map, const uint8_t* element, uint16_t& text_pos) {
  if (get(element, "elem_class") != kDomainClass) return;
  const auto length = static_cast<uint16_t>(get(element, "length"));
  const uint64_t occurs = std::max<uint64_t>(get(element, "occurs"), 1);
  auto kind = element_kind(element);
  port_date_mask mask;
  if (kind && is_date_kind(*kind)) {
    const char* mask60 = reinterpret_cast<const char*>(element + E("edit_mask").offset);
    if (!compile_port_date(static_cast<uint8_t>(get(element, "data_type")), static_cast<uint8_t>(get(element, "digits")),
                           static_cast<uint8_t>(get(element, "decimals")), std::string(mask60, 60).c_str(), length,
                           &mask)) {
      sys_err("MU", __LINE__, "fill_tme_fi() - bad element length");
      kind.reset();
    }
  }
  uint32_t offset = static_cast<uint32_t>(get(element, "offset"));
  for (uint64_t i = 0; i < occurs && offset + length <= 0xFFFF; ++i, offset += length) {
    tme e;
    e.native_offset = static_cast<uint16_t>(offset);
    e.native_len = length;
    e.kind = kind.value_or(tme_kind::partial);
    e.text_len = kind ? 0 : length;
    e.digits = static_cast<uint8_t>(get(element, "digits"));
    e.decimals = static_cast<uint8_t>(get(element, "decimals"));
    const uint16_t next = update_tme_blk(e, text_pos);
    if (e.text_len == 0) return;
    text_pos = next;
    if (is_date_kind(e.kind)) map.dates[e.native_offset] = mask;
    map.entries.push_back(e);
  }
}

}  // namespace

TranslationMap map_from_elements(std::span<const uint8_t* const> elements) {
  TranslationMap map;
  uint16_t text_pos = 0;
  for (const uint8_t* element : elements) add_element(map, element, text_pos);
  map.text_len = map_text_length(map.entries);
  return map;
}

std::optional<TranslationMap> fill_tme_fi(std::span<const uint8_t, kFdbIdentitySize> identity, arb* msg1,
                                          arb* msg2) {
  arb* elements = mu_load_elems(identity, kFromStructFile, msg1, msg2);
  if (!elements) return std::nullopt;
  std::vector<std::vector<uint8_t>> records;
  dd_scan(elements, 2, nullptr, 0, kElement.size, false, "Bad ELEMENT attach ", [&](const ScannedRecord& r) {
    records.emplace_back(r.bytes, r.bytes + kElement.size);
    return true;
  });
  if (!fm_close_or_report(elements, arb_mode::kRemoveFile, "MU", __LINE__))
    sys_err("MU", __LINE__, "fill_tme_fi() - Cannot close STRUCT/ELEMENT file\n");
  std::vector<const uint8_t*> pointers;
  for (const auto& r : records) pointers.push_back(r.data());
  return map_from_elements(pointers);
}

}  // namespace vorn
