/*
 * Finds where one occurrence of a named field lies in a process's data. The ELEMENT record is read
 * by name, from the caller's open file or from one opened for this call, and its length,
 * occurrence count, offset and area code lead pi_find_pass() to the area. The result is an index
 * and offset, which FieldPlace::bytes() turns into an address.
 */
#include "runtime/debugger/field_places.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"
#include "interpreter/process_messages.h"
#include "runtime/process/process_data.h"

namespace vorn {

namespace {
constexpr uint8_t kOwnAreaKind = 0;  // a data-list entry that is an area of its own
}  // namespace

// A name longer than 22 characters is cut; the key has no ending null, so its size goes with it.
std::array<char, 22> field_name_key(std::string_view name) {
  std::array<char, 22> key;
  key.fill(' ');
  std::memcpy(key.data(), name.data(), std::min(key.size(), name.size()));
  return key;
}

bool read_field_element(arb* elements, std::string_view name, std::array<uint8_t, kDelem.size>& element) {
  if (!elements) return false;
  const std::array<char, 22> key = field_name_key(name);
  element.fill(0);
  return read_by_key(elements, 0, reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint16_t>(key.size()),
                     element.data(), static_cast<uint16_t>(kElement.size));
}

std::optional<FieldPlace> find_field_place(const ProcessControl& p, std::string_view application, std::string_view name,
                                           uint32_t occurrence, arb* elements) {
  FieldPlace place;
  if (elements) {
    if (!read_field_element(elements, name, place.element)) return std::nullopt;
  } else {
    arb* file = ii_open_element(application.substr(0, 3), p.ver());
    if (!file) return std::nullopt;
    const bool found = read_field_element(file, name, place.element);
    // Closed before the result is tested, so a name that is not found leaves no file open.
    fm_close_or_report(file, 0, "DBG", __LINE__);
    if (!found) return std::nullopt;
  }
  const uint8_t* e = place.element.data();
  place.length = get_u16(e, kElement.field("length").offset);
  if (place.length == 0) return std::nullopt;
  const uint32_t occ = occurrence == 0 ? 1 : occurrence;
  // An occurrence the field does not have would lie past its bytes.
  if (occ > std::max<uint32_t>(get_u16(e, kElement.field("occurs").offset), 1)) return std::nullopt;
  // With offset 10 and length 4, occurrence 3 starts at 10 + 2 * 4 = 18.
  const uint32_t offset = get_u16(e, kElement.field("offset").offset) + (occ - 1) * place.length;
  std::string appl(application.substr(0, 3));
  appl.resize(3, ' ');
  const uint8_t* value =
      pi_find_pass(p, appl.c_str(), get_u32(e, kElement.field("area_code").offset), kOwnAreaKind, offset, &place.area_index);
  if (!value) return std::nullopt;
  place.offset = offset;
  return place;
}

}  // namespace vorn
