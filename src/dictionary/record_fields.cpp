/*
 * Turns the ELEMENT records of one data file into the field list used by the SQL side.
 * dd_record_fields opens the ELEMENT file through the identity held in the file's LFN record,
 * positions by file name and reads forward until the name changes. Each element that has its own
 * place in the record goes through field_of, and the file is closed before the result is returned.
 */
#include "dictionary/record_fields.h"

#include <cstring>
#include <span>

#include "core/design_records.h"
#include "core/file_description.h"
#include "dictionary/file_descriptions.h"
#include "files/driver_interface/file_blocks.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

const FieldLayout& E(const char* name) { return kElement.field(name); }
uint64_t get(const uint8_t* element, const char* name) { return get_uint(element, E(name)); }

// Element classes that describe a place of the record of their own.
bool occupies_place(uint64_t element_class) { return element_class < 2 || element_class > 5; }

std::string trimmed(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

SqlField field_of(const uint8_t* element) {
  SqlField f;
  f.name = std::string(field_text(element, E("name")));
  f.data_type = static_cast<uint8_t>(get(element, "data_type"));
  f.offset = static_cast<uint16_t>(get(element, "offset"));
  f.length = static_cast<uint16_t>(get(element, "length"));
  f.count = static_cast<uint16_t>(get(element, "occurs"));
  // The flag is stored as the character '1', so it is compared as a byte and not read as a number.
  f.is_signed = element[E("signed").offset] == '1';
  if (sql_is_date_type(f.data_type)) {
    // A date element keeps its range of date elements where a number keeps
    // its digits and decimals, and its stored form's mask as its edit mask.
    f.date_hi = static_cast<uint8_t>(get(element, "digits"));
    f.date_lo = static_cast<uint8_t>(get(element, "decimals"));
    f.date_mask = trimmed(field_text(element, E("edit_mask")));
  } else {
    f.digits = static_cast<uint8_t>(get(element, "digits"));
    f.decimals = static_cast<uint8_t>(get(element, "decimals"));
  }
  return f;
}

}  // namespace

bool dd_record_fields(const lfb* file, std::vector<SqlField>& out) {
  // Cleared before the first check, so a caller never sees fields from an earlier call after a
  // failure.
  out.clear();
  if (!file || !file->lfn) return false;
  const std::span<const uint8_t, kFdbIdentitySize> identity(file->lfn + kLfnRecord.field("first_word").offset,
                                                           kFdbIdentitySize);
  arb* elements = mu_load_elems(identity, kFromDictionary, nullptr, nullptr);
  if (!elements) return false;
  const uint8_t* name = file->lfn + kLfnRecord.field("file_name").offset;
  const FieldLayout& file_name = E("file_name");
  uint8_t element[kElement.size];
  uint16_t length = 0;
  // Only the file name is given as key, not an element number, so reading can begin at the file's
  // first element.
  if (start_at(elements, 2, name, file_name.length)) {
    while (read_next_into(elements, element, sizeof element, &length)) {
      // Key order keeps a file's elements together, so the first record with another name ends the
      // list. Without this test the fields of the following files would be added too.
      if (std::memcmp(element + file_name.offset, name, file_name.length) != 0) break;
      if (occupies_place(get(element, "elem_class"))) out.push_back(field_of(element));
    }
  }
  // Reached whether or not positioning succeeded, so an opened ELEMENT file is closed on both
  // paths.
  fm_close_or_report(elements, 0, "DD", __LINE__);
  return !out.empty();
}

}  // namespace vorn
