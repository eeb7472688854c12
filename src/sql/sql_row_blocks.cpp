#include "sql/sql_row_blocks.h"

#include <algorithm>

#include "files/status/file_status.h"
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

// Binds the columns to the block's first row, with the row array's
// attributes; a driver that refuses them fetches one row at a time.
void bind_block(SqlTable& table, SqlStatement* statement, SqlRowBlock& block) {
  if (block.map_number != table.map_number || block.rows.empty()) lay_out(table, block);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(block.rows.data());
  if (statement->bound_buffer == base && statement->bound_map == table.map_number) return;
  if (statement->bound_buffer) odbc::free_stmt(statement->handle, odbc::kUnbind);
  for (size_t i = 0; i < table.field_map.size(); ++i) {
    const SqlColumn& c = table.field_map[i];
    if (c.column_no < 1) continue;
    auto* indicator = reinterpret_cast<int64_t*>(block.rows.data() + block.indicators + i * sizeof(int64_t));
    odbc::bind_col(statement->handle, static_cast<uint16_t>(c.column_no), odbc::kCChar,
                   block.rows.data() + c.staging, c.staging_length, indicator);
  }
  statement->bound_buffer = base;
  statement->bound_map = table.map_number;
  statement->row_array = sb_ok(odbc::set_row_array(statement->handle, 1, block.stride, &block.filled));
  statement->rows_per_fetch = 1;
  if (!statement->row_array) {
    sb_log(sql_log_class::kBuffers, "%p - no row arrays: one row per fetch\n", static_cast<void*>(statement));
    // What the driver took of the attributes goes back to one row.
    odbc::set_row_array(statement->handle, 1, 0, nullptr);
  }
}

}  // namespace

void sb_begin_block(SqlTable& table, SqlStatement* statement, SqlRowBlock& block, uint32_t rows) {
  block.filled = 0;
  block.next = 0;
  if (!table.mapped) return;
  bind_block(table, statement, block);
  rows = std::clamp<uint32_t>(rows, 1, block.capacity);
  if (!statement->row_array || statement->rows_per_fetch == rows) return;
  if (sb_ok(odbc::set_rows_per_fetch(statement->handle, rows))) {
    statement->rows_per_fetch = rows;
  } else {
    sb_log(sql_log_class::kBuffers, "%p - %u rows per fetch refused\n", static_cast<void*>(statement), rows);
  }
}

bool sb_next_block_row(SqlTable& table, SqlStatement* statement, SqlRowBlock& block, uint8_t* record,
                       uint32_t& status) {
  if (!table.mapped || block.map_number != table.map_number) {
    status = kFmOtherError;
    return false;
  }
  if (block.next >= block.filled) {
    sb_log(sql_log_class::kFetches, "%p - fetch cursor_%u\n", static_cast<void*>(statement), statement->cursor_number);
    block.filled = 0;
    block.next = 0;
    const odbc::Return rc = odbc::fetch(statement->handle);
    if (rc == odbc::kNoData) {
      statement->cursor_state = kCursorFinished;
      status = kFmNotFound;
      return false;
    }
    if (!sb_ok(rc)) {
      status = sb_error(statement);
      return false;
    }
    // Without a row array the driver does not count: a fetch is one row.
    if (!statement->row_array) block.filled = 1;
    if (block.filled == 0) {
      status = kFmNotFound;
      return false;
    }
  }
  const char* row = block.rows.data() + block.next * block.stride;
  ++block.next;
  return sb_put_row(table, row, reinterpret_cast<const int64_t*>(row + block.indicators), record, status);
}

}  // namespace vorn
