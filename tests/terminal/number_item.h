// A field of six digits stored as a 4-byte packed number, as the show-loop
// tests and the show probe place it: blank to the left, the units digit
// always shown (edit mask "888880").
#pragma once

#include <vector>

#include "conversions/conversion_block.h"
#include "core/design_records.h"
#include "core/record_layout.h"
#include "terminal/window_manager/item.h"

namespace vorn::test {

// The item at row and column of a region over value (4 bytes); false when
// the element does not compile.
inline bool packed_number_item(int32_t row, int32_t column, uint8_t* value, ItemImage* out) {
  std::vector<uint8_t> elem(kDelem.size, 0);
  for (const FieldLayout& f : kDelem.fields)
    if (f.kind == FieldKind::text) put_text(elem.data(), f, "");
  put_uint(elem.data(), kDelem.field("data_type"), 8);
  put_uint(elem.data(), kDelem.field("length"), 4);
  put_uint(elem.data(), kDelem.field("digits"), 6);
  put_text(elem.data(), kDelem.field("edit_mask"), "888880");
  sitm s;
  if (!cv_bld_sitm(s, elem.data(), nullptr, "TST", "01")) return false;
  ItemImage i;
  i.row = row, i.column = column;
  if (!cv_cmpl(i.conversion, s, nullptr)) return false;
  i.conversion.value = value;
  i.conversion.value_indirect = 0;
  i.conversion.address_mode = 0;
  i.convert = true;
  *out = i;
  return true;
}

}  // namespace vorn::test
