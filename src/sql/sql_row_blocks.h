// Rows fetched from a cursor a block at a time: a row array of the
// statement (row-wise binding: the table's staging layout and its
// indicators once per row), so that a scan pays one fetch per block, not
// one per row. A read-next is served from the block while rows are left.
//
// What a caller sees stays as with one row per fetch: the rows, their
// order, the end of the rows. A driver that refuses row arrays fetches one
// row at a time into the same block. A fetch that fails fails at the first
// row of its block (with one row per fetch the rows before the failing one
// would have come first; a driver's fetch fails as a whole).
#pragma once

#include <cstdint>
#include <vector>

#include "sql/sql_rows.h"

namespace vorn {

struct SqlRowBlock {
  std::vector<char> rows;    // capacity rows of stride bytes
  size_t stride = 0;
  size_t indicators = 0;     // where a row's indicators start in it
  uint32_t capacity = 0;     // rows the block holds
  uint32_t map_number = 0;   // the field map the layout was made for
  bool arrays = false;       // the statement took the row array: a fetch may fill several rows
  uint64_t filled = 0;       // rows the last fetch filled (the driver writes it)
  uint64_t next = 0;         // the next of them to hand out
};

// The cursor just opened on statement is read through block, up to rows
// rows per fetch (at most the block's capacity).
void sb_begin_block(SqlTable& table, SqlStatement* statement, SqlRowBlock& block, uint32_t rows);
// The next row of the cursor into record: from the block while rows are
// left, else from a new fetch. Status 200360 after the last row.
bool sb_next_block_row(SqlTable& table, SqlStatement* statement, SqlRowBlock& block, uint8_t* record,
                       uint32_t& status);

}  // namespace vorn
