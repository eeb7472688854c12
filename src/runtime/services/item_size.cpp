/*
 * Turns an element's display width, its characteristics and the room available into the rows and
 * columns an item takes. RT_GET_ITM_SIZE checks its three arguments, builds and completes a
 * conversion to learn the width, and unpacks the caller's blocks into an ItemSizeRequest.
 * item_display_size then decides from that request alone, touching no shared state.
 */
#include "runtime/services/item_size.h"

#include <algorithm>

#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "runtime/process/call_arguments.h"
#include "runtime/services/runtime_services.h"

namespace vorn {

using namespace services;

namespace {

int32_t at_least_one(int32_t divisor) { return std::max(divisor, 1); }

bool is_alpha_type(uint8_t type) { return type == 1 || type == 2 || type == 13; }

}  // namespace

ItemSize item_display_size(const ItemSizeRequest& r) {
  const int32_t w = r.width;
  ItemSize s;
  // Items that are not alpha ignore any given rows or columns. Width 12 with at most 10 columns
  // gives 1 by 1.
  if (!r.alpha) {
    s.rows = 1;
    s.columns = r.max_columns < w ? 1 : w;
    return s;
  }
  const bool rows_given = r.rows != kSizeNotGiven, columns_given = r.columns != kSizeNotGiven;
  if (rows_given && columns_given) {
    s = {r.rows, r.columns};
  } else if (rows_given) {
    s = {r.rows, (w - 1) / at_least_one(r.rows)};
  } else if (columns_given) {
    s = {(w - 1) / at_least_one(r.columns), r.columns};
  } else if (r.column + w - 1 > r.max_columns) {
    // Reached when the item's last column passes max_columns: from column 61 of 80, width 20 ends
    // at 80 and keeps one row, width 21 comes here.
    s.columns = r.max_columns - r.column;
    s.rows = (w - 1) / at_least_one(s.columns);
  } else {
    s = {1, w};
  }
  // A value over its limit drops to 1, not to the limit: 30 rows with at most 24 become 1.
  if (s.rows > r.max_rows) s.rows = 1;
  if (s.columns > r.max_columns) s.columns = 1;
  return s;
}

uint32_t RT_GET_ITM_SIZE(pcb* caller, std::span<const CallArg> args) {
  if (!has_arg(args, 0, kElement.size) || !has_arg(args, 1, kItemCharsSize) || !has_arg(args, 2, kSizeBlockSize))
    return 0;
  const uint8_t* element = args[0].address;
  const uint8_t* chars = args[1].address;
  uint8_t* size = args[2].address;
  const char* appl = caller ? reinterpret_cast<const char*>(caller->request) : "   ";
  sitm item;
  cnv block;
  cv_bld_sitm(item, element, nullptr, appl, appl + 3);
  if (!cv_cmpl(block, item, nullptr)) return 0;
  ItemSizeRequest r;
  r.width = block.display_size;
  r.alpha = is_alpha_type(item.data_type);
  r.column = static_cast<int32_t>(get_u32(chars, 0));
  r.rows = static_cast<int32_t>(get_u32(chars, 4));
  r.columns = static_cast<int32_t>(get_u32(chars, 8));
  r.max_rows = static_cast<int32_t>(get_u32(size, 0));
  r.max_columns = static_cast<int32_t>(get_u32(size, 4));
  const ItemSize s = item_display_size(r);
  put_u32(size, 8, static_cast<uint32_t>(s.rows));
  put_u32(size, 12, static_cast<uint32_t>(s.columns));
  return 1;
}

}  // namespace vorn
