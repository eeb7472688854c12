// The stored length of a packed date, the one rule the dictionary compile
// (an element's length) and the date-mask compilation (the length a mask
// stores into) share, so that the two always agree.
#pragma once

namespace vorn {

// Room for two digits per element of the range hi..lo and the sign. A
// day-of-year date is given 10 - lo bytes whatever its highest element:
// the room of a century, a year, the three digits of the day and the
// elements below, the length such fields have in every stored record.
constexpr int packed_date_length(bool day_of_year, int hi, int lo) { return day_of_year ? 10 - lo : hi - lo + 2; }

}  // namespace vorn
