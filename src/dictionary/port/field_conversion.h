// One field of a record to its portable text and back, by the kind of its
// translation map entry (dictionary/port/translation_map.h).
//
// The texts, each in the entry's column of text length n:
//   keyword         the statement keyword; blanks for a code of 255 or more
//   chars, partial  the bytes as they are
//   binary          n-1 digits, zero-filled, then "+" or "-"
//   logic           "Y" for "1", "N" for "0", any other byte as it is
//   packed          one character per digit nibble (a pad nibble dropped
//                   when digits + decimals is even), then the sign
//   packed + scale  the same for the bytes before the scale byte, "." and the
//                   scale byte's two nibbles, then the sign
//   reference       blank {0,2}; "ALL" {0,3}; two characters {c,1}; else
//                   the first half as 5 digits and a sign {n,0}
//   dates           two digits per element of the field's range, highest
//                   first; blanks for the null date; bytes that hold no
//                   date, when the column has room, "#" and base-32 digits
//
// Both directions check every offset against the buffers they are given:
// an entry that reaches past the record or the text converts nothing and
// answers bad_entry. A portable text is outside input; whatever it holds,
// the native field is written inside its bounds.
#pragma once

#include <cstdint>
#include <span>

#include "dictionary/port/translation_map.h"

namespace vorn {

enum class port_outcome {
  ok,
  overflow,    // native to text: a binary value with more digits than its column (written cut)
  bad_entry,   // the entry reaches past the record or the text, or its kind is unknown
  bad_value,   // a keyword, date or value that does not convert (the field is left cleared)
};

// The native field of e in record to its text in text.
port_outcome native_to_port(const tme& e, const TranslationMap& map, std::span<const uint8_t> record,
                            std::span<char> text);

// The text of e in text back to its native field in record.
port_outcome port_to_native(const tme& e, const TranslationMap& map, std::span<uint8_t> record,
                            std::span<const char> text);

}  // namespace vorn
