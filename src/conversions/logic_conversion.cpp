/*
 * Converts a logic field between its stored character and its display, both directions sharing the
 * two pair tests, trying yes before no and setting the status only on failure, so success leaves
 * the earlier status in place.
 */
#include "conversions/logic_conversion.h"

#include <algorithm>
#include <cstring>

#include "core/text_utils.h"

namespace vorn {

bool logic_is_yes(const cnv_logic_area& a, char c) {
  return c == a.yes_no[kLogicYes] || c == a.yes_no[kLogicYesShown];
}
bool logic_is_no(const cnv_logic_area& a, char c) { return c == a.yes_no[kLogicNo] || c == a.yes_no[kLogicNoShown]; }

bool cv_log_itoe(logic_field& f) {
  if (!f.data) {
    std::memset(f.display, '?', f.display_size);
    f.status = kStatusNoValueAddress;
    return false;
  }
  std::memset(f.display, ' ', f.display_size);
  const char* stored = reinterpret_cast<const char*>(f.data);
  // These cases keep the blank display just written; the size test also guards the writes to
  // display[0] below.
  if (f.address_mode == kCnvAddressNoValue || (f.null_value && std::memcmp(f.data, f.null_value, f.stored_len) == 0) ||
      ut_all_chr(stored, ' ', f.stored_len) || f.display_size == 0)
    return true;
  const cnv_logic_area& a = *f.area;
  if (stored[0] == '1' || logic_is_yes(a, stored[0])) {
    f.display[0] = a.yes_no[kLogicYesShown];
  } else if (stored[0] == '0' || logic_is_no(a, stored[0])) {
    f.display[0] = a.yes_no[kLogicNoShown];
  } else {
    f.status = kCnvStatusBadLogic;
    return false;
  }
  return true;
}

bool cv_log_etoi(logic_field& f) {
  if (!f.data) {
    f.status = kStatusNoValueAddress;
    return false;
  }
  // Blanks pad the bytes after the answer and are themselves the stored unknown, so an accepted
  // blank needs no further write.
  std::memset(f.data, ' ', f.stored_len);
  const cnv_logic_area& a = *f.area;
  const char typed = f.display_size ? f.display[0] : ' ';
  if (logic_is_yes(a, typed)) {
    f.data[0] = '1';
    // The display is normalised too: with the pairs "yYnN", a typed "y" stores "1" and becomes
    // "Y".
    f.display[0] = a.yes_no[kLogicYesShown];
  } else if (logic_is_no(a, typed)) {
    f.data[0] = '0';
    f.display[0] = a.yes_no[kLogicNoShown];
  } else if (typed != ' ' || !f.blank_allowed) {
    f.status = kCnvStatusBadLogic;
    // The unknown mark, over the display's width within the stored value.
    std::memset(f.data, '?', std::min<size_t>(f.display_size, f.stored_len));
    return false;
  }
  return true;
}

}  // namespace vorn
