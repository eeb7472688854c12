#include "sql/sql_row_blocks.h"

#include <algorithm>
#include <string>

#include "files/status/file_status.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_log.h"

namespace vorn {

namespace {

// The most rows a block holds: past it a fetch saves little more.
constexpr uint32_t kBlockRows = 128;

// The block's layout for the table's field map.
void lay_out(const SqlTable& table, SqlRowBlock& block) {
  block.indicators = (table.staging.size() + 7) & ~size_t{7};
  block.stride = block.indicators + table.field_map.size() * sizeof(int64_t);
  block.capacity = kBlockRows;
  block.rows.assign(block.stride * block.capacity, 0);
  block.map_number = table.map_number;
}

int64_t* indicators_of(SqlRowBlock& block, uint64_t row) {
  return reinterpret_cast<int64_t*>(block.rows.data() + row * block.stride + block.indicators);
}

// Binds the columns to the block's first row, with the row array's
// attributes; a driver that refuses them fetches one row at a time.
void bind_block(SqlTable& table, SqlStatement* statement, SqlRowBlock& block) {
  if (block.map_number != table.map_number || block.rows.empty()) lay_out(table, block);
  if (statement->bound_buffer == reinterpret_cast<const uint8_t*>(block.rows.data()) &&
      statement->bound_map == table.map_number)
    return;
  sb_bind_columns(table, statement, block.rows.data(), indicators_of(block, 0));
  // From here the statement may carry row-array attributes: it goes back
  // to one row per fetch when it is given back (or fetches one row alone).
  statement->row_array = true;
  statement->rows_per_fetch = 1;
  block.arrays = sb_ok(odbc::set_row_array(statement->handle, 1, block.stride, &block.filled));
  if (block.arrays) return;
  sb_log(sql_log_class::kBuffers, "%p - no row arrays: one row per fetch\n", static_cast<void*>(statement));
  // What the driver took of the attributes goes back to one row.
  statement->row_array = !sb_ok(odbc::set_row_array(statement->handle, 1, 0, nullptr));
}

}  // namespace

void sb_begin_block(SqlTable& table, SqlStatement* statement, SqlRowBlock& block, uint32_t rows) {
  block.filled = 0;
  block.next = 0;
  if (!table.mapped) return;
  bind_block(table, statement, block);
  rows = std::clamp<uint32_t>(rows, 1, block.capacity);
  if (!block.arrays || statement->rows_per_fetch == rows) return;
  if (sb_ok(odbc::set_rows_per_fetch(statement->handle, rows))) {
    statement->rows_per_fetch = rows;
  } else {
    sb_log(sql_log_class::kBuffers, "%p - %u rows per fetch refused\n", static_cast<void*>(statement), rows);
  }
}

bool sb_next_block_row(SqlTable& table, SqlStatement* statement, SqlRowBlock& block, uint8_t* record,
                       uint32_t& status) {
  if (!table.mapped || block.map_number != table.map_number) {
    // The cursor's columns were bound for a field map the table has no more.
    const std::string why = "The columns of " + table.table_name + " were mapped again under an open cursor";
    record_system_error_text(why.c_str(), 0);
    sb_log(sql_log_class::kErrors, "%s\n", why.c_str());
    status = kFmOtherError;
    return false;
  }
  if (block.next >= block.filled) {
    block.filled = 0;
    block.next = 0;
    if (!sb_fetch_next(statement, status)) return false;
    // A fetch that succeeds has a row; a driver without row arrays does
    // not count it.
    if (block.filled == 0) block.filled = 1;
  }
  const uint64_t row = block.next++;
  return sb_put_row(table, block.rows.data() + row * block.stride, indicators_of(block, row), record, status);
}

}  // namespace vorn
