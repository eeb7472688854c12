// The compiled data element (delem, layout kDelem in core/design_records.h):
// the 600-byte description of one field after the compile has resolved it
// against its domain. Bytes 0 to 299 start as a copy of the FIELD record;
// the ELEMENT record is the first 592 bytes, the last 8 are work bytes of
// the compile.
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;

// Builds the element of a field from its FIELD and DOMAIN records: the
// field part, the domain part (through the domain-type compile) and the
// field's range check. False when the domain part or the range check failed;
// the element is built as far as it goes either way.
bool dd_bld_delem(dd_ctx& ctx, const uint8_t* domain, const uint8_t* field, uint8_t* delem);

// The heading rule: both headings blank take the domain's; both of those
// blank give heading 1 blank and heading 2 the label with the fill
// character after its last non-blank character (over its last character
// when the label fills all 30).
void fill_headings(uint8_t* delem, const uint8_t* domain, char fill_char);

}  // namespace vorn
