#include "sql/sql_rows.h"

#include <algorithm>
#include <cstring>

#include "files/status/file_status.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_log.h"

namespace vorn {

namespace {

bool refuse(uint32_t& status, const std::string& why) {
  record_system_error_text(why.c_str(), 0);
  sb_log(sql_log_class::kErrors, "%s\n", why.c_str());
  status = kFmOtherError;
  return false;
}

size_t record_size(const SqlTable& table) {
  size_t size = table.record_length;
  for (const SqlColumn& c : table.field_map) size = std::max<size_t>(size, c.offset + c.field.length);
  return size;
}

// A record that holds the key form's parts at their offsets, so that key
// values convert like the record's own (a character part given only in
// part has comparisons of its own: CutPart).
std::vector<uint8_t> scatter_key(const SqlTable& table, const SqlKeySearch& search, uint16_t length) {
  std::vector<uint8_t> record(record_size(table), 0);
  if (table.default_record) std::memcpy(record.data(), table.default_record, std::min<size_t>(table.record_length, record.size()));
  uint16_t at = 0;
  for (const SqlKeyPart& part : sb_search_key(table, search).parts) {
    if (at >= length) break;
    const uint16_t n = std::min<uint16_t>(part.length, static_cast<uint16_t>(length - at));
    if (part.offset + part.length > record.size()) break;
    std::memcpy(record.data() + part.offset, search.value + at, n);
    at = static_cast<uint16_t>(at + part.length);
  }
  return record;
}

uint16_t key_length(const SqlKey& key) {
  uint16_t n = 0;
  for (const SqlKeyPart& part : key.parts) n = static_cast<uint16_t>(n + part.length);
  return n;
}

// A table keeps at most this many statements prepared; past it the one
// used longest ago takes the new text.
constexpr size_t kPreparedPerTable = 8;

bool run(SqlStatement* statement, const std::string& text, std::vector<SqlParam>& params, uint32_t& status) {
  if (sb_exec(statement, text, &params)) return true;
  status = sb_error(statement);
  return false;
}

// Runs text on the table's statement for it (or on the statement given).
bool run_on_table(SqlTable& table, SqlStatement* on, const std::string& text, std::vector<SqlParam>& params,
                  uint32_t& status, SqlStatement** ran = nullptr) {
  SqlStatement* statement = on ? on : sb_table_statement(table, text, status);
  if (ran) *ran = statement;
  return statement && run(statement, text, params, status);
}

bool needs_map(SqlTable& table, uint32_t& status) {
  if (table.mapped) return true;
  return refuse(status, "NULL map");
}

// The last key column of a search whose key ends inside it, when it holds
// characters: the bytes given stand for every value that begins with them,
// as in native indexes. Values are stored without trailing blanks, so a
// value that begins with the bytes given lies in [given, after) or, when
// they end in blanks, is exactly them without those blanks (trimmed).
struct CutPart {
  bool cut = false;
  std::string given;
  std::string trimmed;
  bool has_after = false;  // false: the bytes given are all 0xFF, nothing follows them
  std::string after;       // the least value greater than every value that begins with given
};

CutPart cut_part(const SqlKeySearch& search, const SqlKeyColumn& last, uint16_t length) {
  CutPart part;
  const SqlField& field = last.column->field;
  const uint16_t given = static_cast<uint16_t>(length - last.key_offset);
  if (field.data_type != kFieldAlpha || given >= field.length || !search.value) return part;
  part.cut = true;
  part.given.assign(reinterpret_cast<const char*>(search.value + last.key_offset), given);
  size_t n = part.given.size();
  while (n > 1 && part.given[n - 1] == ' ') --n;
  part.trimmed = part.given.substr(0, n);
  part.after = part.given;
  while (!part.after.empty() && static_cast<uint8_t>(part.after.back()) == 0xFF) part.after.pop_back();
  part.has_after = !part.after.empty();
  if (part.has_after) part.after.back() = static_cast<char>(static_cast<uint8_t>(part.after.back()) + 1);
  return part;
}

SqlParam text_param(const SqlColumn& c, const std::string& value) {
  SqlParam p;
  p.sql_type = c.sql_type;
  p.column_size = c.column_length ? c.column_length : c.field.length;
  p.value = value;
  return p;
}

// The comparisons of a cut part. Equal: the values that begin with the
// bytes given. In key order from the bytes given (ascending part):
// greater or equal takes those values and every greater one, greater only
// the ones after them; a descending part the other way round.
std::string cut_part_clause(const SqlColumn& c, const CutPart& part, SqlKeyMatch match, bool descending,
                            bool strict, std::vector<SqlParam>& params) {
  const std::string name = sql_quote(c.name);
  auto compare = [&](const char* op, const std::string& value) {
    params.push_back(text_param(c, value));
    return name + op + "?";
  };
  if (match == SqlKeyMatch::kEqual) {
    // The parameters go in the order of their marks.
    const std::string exact = part.trimmed == part.given ? "" : compare(" = ", part.trimmed);
    std::string range = compare(" >= ", part.given);
    if (part.has_after) range = "( " + range + " and " + compare(" < ", part.after) + " )";
    return exact.empty() ? range : "( " + exact + " or " + range + " )";
  }
  if (!descending) {
    if (!strict) return compare(" >= ", part.trimmed);
    return part.has_after ? compare(" >= ", part.after) : "1 = 0";
  }
  if (strict) return compare(" < ", part.trimmed);
  return part.has_after ? compare(" < ", part.after) : "1 = 1";
}

}  // namespace

SqlStatement* sb_table_statement(SqlTable& table, const std::string& text, uint32_t& status) {
  if (!table.source) table.source = sb_data_source(table.login);
  if (!sb_need_stmt(table.statements[1], table.source, __LINE__)) {
    status = kFmOtherError;
    return nullptr;
  }
  // With one statement per connection, every further statement would be a
  // connection of its own.
  if (table.source->one_statement) return table.statements[1];
  auto& kept = table.prepared;
  auto found = std::find_if(kept.begin(), kept.end(), [&](const SqlStatement* s) { return s->prepared == text; });
  if (found == kept.end() && kept.size() < kPreparedPerTable) {
    SqlStatement* s = nullptr;
    if (!sb_need_stmt(s, table.source, __LINE__)) {
      status = kFmOtherError;
      return nullptr;
    }
    kept.push_back(s);
    found = kept.end() - 1;
  }
  if (found == kept.end()) found = kept.begin();
  // The list runs from the one used longest ago to the one used last.
  std::rotate(found, found + 1, kept.end());
  SqlStatement* s = kept.back();
  if (s->cursor_state != kCursorNone) sb_end_cursor(s);
  return s;
}

const SqlKey& sb_search_key(const SqlTable& table, const SqlKeySearch& search) {
  return search.walk ? *search.walk : table.keys[search.key];
}

bool sb_where(const SqlTable& table, const SqlKeySearch& search, std::string& text, std::vector<SqlParam>& params,
              std::string& why) {
  if (search.match == SqlKeyMatch::kAll || (!search.walk && search.key >= table.keys.size())) return true;
  const SqlKey& key = sb_search_key(table, search);
  const uint16_t length = search.length ? search.length : key_length(key);
  std::vector<SqlKeyColumn> columns;
  if (!sb_key_columns(table, key, length, columns)) {
    why = "A key of " + table.table_name + " names no column";
    return false;
  }
  if (columns.empty()) return true;
  const std::vector<uint8_t> record = scatter_key(table, search, length);
  const CutPart cut = cut_part(search, columns.back(), length);
  if (cut.cut && cut.given.find('\0') != std::string::npos) {
    why = "column " + columns.back().column->name + " holds a NUL byte";
    return false;
  }
  // The comparison of column i of a clause: the cut part's own, or the
  // column against its value taken from the key.
  auto compare = [&](size_t i, SqlKeyMatch match, bool strict) {
    const SqlKeyColumn& k = columns[i];
    if (cut.cut && i + 1 == columns.size())
      return cut_part_clause(*k.column, cut, match, k.descending, strict, params);
    SqlParam p;
    if (!sb_param_value(*k.column, record.data(), nullptr, false, p, why)) return std::string();
    params.push_back(std::move(p));
    const char* op = match == SqlKeyMatch::kEqual ? " = "
                     : k.descending              ? (strict ? " < " : " <= ")
                                                 : (strict ? " > " : " >= ");
    return sql_quote(k.column->name) + op + "?";
  };
  if (search.match == SqlKeyMatch::kEqual) {
    text += " where( ";
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string comparison = compare(i, SqlKeyMatch::kEqual, false);
      if (comparison.empty()) return false;
      text += (i ? " and " : "") + comparison;
    }
    text += " )";
    return true;
  }
  // Clause j compares the first size - j columns.
  for (size_t j = 0; j < columns.size(); ++j) {
    const size_t n = columns.size() - j;
    text += j == 0 ? " where( " : " or ( ";
    for (size_t i = 0; i < n; ++i) {
      const bool last = i + 1 == n;
      const bool strict = last && (j > 0 || search.match == SqlKeyMatch::kGreater);
      const std::string comparison = compare(i, search.match, strict);
      if (comparison.empty()) return false;
      text += (i ? " and " : "") + comparison;
    }
    text += " )";
  }
  return true;
}

std::string sb_order_by(const SqlTable& table, size_t k) {
  return k < table.keys.size() ? sb_order_by(table, table.keys[k]) : std::string();
}

std::string sb_order_by(const SqlTable& table, const SqlKey& key) {
  std::vector<SqlKeyColumn> columns;
  if (!sb_key_columns(table, key, 0xFFFF, columns) || columns.empty()) return {};
  std::string text = " order by ";
  for (size_t i = 0; i < columns.size(); ++i)
    text += (i ? ", " : "") + sql_quote(columns[i].column->name) + (columns[i].descending ? " desc" : "");
  return text + " ";
}

namespace {

// "select * from t where ...", its parameters appended to params.
bool select_text(const SqlTable& table, const SqlKeySearch& search, std::string& text, std::vector<SqlParam>& params,
                 uint32_t& status) {
  text = "select * from " + sql_quote(table.select_name) + " ";
  std::string why;
  return sb_where(table, search, text, params, why) || refuse(status, why);
}

}  // namespace

bool sb_select(SqlTable& table, SqlStatement* statement, const SqlKeySearch& search, bool ordered, uint32_t& status,
               uint32_t limit) {
  if (!needs_map(table, status)) return false;
  std::string text;
  std::vector<SqlParam> params;
  if (!select_text(table, search, text, params, status)) return false;
  if (ordered) text += search.walk ? sb_order_by(table, *search.walk) : sb_order_by(table, search.key);
  if (limit) text += "limit " + std::to_string(limit) + " ";
  if (!run(statement, text, params, status)) return false;
  statement->cursor_state = kCursorOpen;
  return true;
}

bool sb_select_one(SqlTable& table, const SqlKeySearch& search, const std::string& suffix, uint8_t* record,
                   uint32_t& status, SqlStatement* on) {
  if (!needs_map(table, status)) return false;
  std::string text;
  std::vector<SqlParam> params;
  if (!select_text(table, search, text, params, status)) return false;
  text += suffix;
  SqlStatement* statement = on;
  if (on) sb_end_cursor(on);
  if (!run_on_table(table, on, text, params, status, &statement)) return false;
  statement->cursor_state = kCursorOpen;
  const bool found = sb_fetch_row(table, statement, record, status);
  sb_end_cursor(statement);
  return found;
}

void sb_bind_columns(const SqlTable& table, SqlStatement* statement, char* staging, int64_t* indicators) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(staging);
  if (statement->bound_buffer == base && statement->bound_map == table.map_number) return;
  // Columns of another layout (another text's) must not stay bound.
  if (statement->bound_buffer) odbc::free_stmt(statement->handle, odbc::kUnbind);
  for (size_t i = 0; i < table.field_map.size(); ++i) {
    const SqlColumn& c = table.field_map[i];
    if (c.column_no < 1) continue;
    sb_log(sql_log_class::kBindings, "binding col %d to %p for connect %p\n", c.column_no,
           static_cast<void*>(staging + c.staging), static_cast<void*>(statement->connection));
    odbc::bind_col(statement->handle, static_cast<uint16_t>(c.column_no), odbc::kCChar, staging + c.staging,
                   c.staging_length, &indicators[i]);
  }
  sb_log(sql_log_class::kBuffers, "%p - bind_buffer to %p (was %p)\n", static_cast<void*>(statement),
         static_cast<const void*>(base), static_cast<const void*>(statement->bound_buffer));
  statement->bound_buffer = base;
  statement->bound_map = table.map_number;
}

bool sb_fetch_next(SqlStatement* statement, uint32_t& status) {
  sb_log(sql_log_class::kFetches, "%p - fetch cursor_%u\n", static_cast<void*>(statement), statement->cursor_number);
  const odbc::Return rc = odbc::fetch(statement->handle);
  if (rc == odbc::kNoData) {
    statement->cursor_state = kCursorFinished;
    status = kFmNotFound;
    return false;
  }
  if (sb_ok(rc)) return true;
  status = sb_error(statement);
  return false;
}

bool sb_fetch_row(SqlTable& table, SqlStatement* statement, uint8_t* record, uint32_t& status) {
  if (!needs_map(table, status)) return false;
  if (statement->row_array) sb_one_row_per_fetch(statement);
  sb_bind_columns(table, statement, table.staging.data(), table.indicators.data());
  return sb_fetch_next(statement, status) &&
         sb_put_row(table, table.staging.data(), table.indicators.data(), record, status);
}

bool sb_put_row(const SqlTable& table, const char* staging, const int64_t* indicators, uint8_t* record,
                uint32_t& status) {
  std::string why;
  for (size_t i = 0; i < table.field_map.size(); ++i) {
    const SqlColumn& c = table.field_map[i];
    if (c.column_no < 1) continue;
    // A value longer than its staging place arrives cut; the indicator
    // still gives its whole length.
    int64_t length = indicators[i];
    if (length != odbc::kNullData) length = std::min<int64_t>(length, c.staging_length - 1);
    if (!sb_put_value(c, staging + c.staging, length, record, table.default_record, why)) return refuse(status, why);
  }
  status = 0;
  return true;
}

namespace {

// The values of every bound column of record, with each column's name
// handed to add (in column order).
template <typename Add>
bool row_values(const SqlTable& table, const uint8_t* record, std::vector<SqlParam>& params, uint32_t& status,
                Add add) {
  std::string why;
  for (const SqlColumn& c : table.field_map) {
    if (c.column_no < 1) continue;
    SqlParam p;
    if (!sb_param_value(c, record, table.default_record, true, p, why)) return refuse(status, why);
    add(sql_quote(c.name), params.empty());
    params.push_back(std::move(p));
  }
  return true;
}

// An update or delete of the rows of a key.
bool run_keyed(SqlTable& table, SqlStatement* on, std::string text, std::vector<SqlParam>& params,
               const SqlKeySearch& where, int64_t& rows, uint32_t& status) {
  std::string why;
  if (!sb_where(table, where, text, params, why)) return refuse(status, why);
  SqlStatement* statement = nullptr;
  if (!run_on_table(table, on, text, params, status, &statement)) return false;
  rows = 0;
  odbc::row_count(statement->handle, &rows);
  return true;
}

}  // namespace

bool sb_insert_row(SqlTable& table, const uint8_t* record, uint32_t& status) {
  if (!needs_map(table, status)) return false;
  std::string columns, marks;
  std::vector<SqlParam> params;
  const bool values = row_values(table, record, params, status, [&](const std::string& name, bool first) {
    columns += (first ? "" : ", ") + name;
    marks += first ? "?" : ", ?";
  });
  return values && run_on_table(table, nullptr,
                                "insert into " + sql_quote(table.table_name) + " (" + columns + ") values ( " + marks +
                                    " )",
                                params, status);
}

bool sb_update_row(SqlTable& table, const uint8_t* record, const SqlKeySearch& where, int64_t& rows,
                   uint32_t& status, SqlStatement* on) {
  if (!needs_map(table, status)) return false;
  std::string text = "update " + sql_quote(table.table_name) + " ";
  std::vector<SqlParam> params;
  const bool values = row_values(table, record, params, status, [&](const std::string& name, bool first) {
    text += (first ? "set " : ", ") + name + " = ?";
  });
  return values && run_keyed(table, on, text, params, where, rows, status);
}

bool sb_delete_row(SqlTable& table, const SqlKeySearch& where, int64_t& rows, uint32_t& status, SqlStatement* on) {
  if (!needs_map(table, status)) return false;
  std::vector<SqlParam> params;
  return run_keyed(table, on, "delete from " + sql_quote(table.table_name) + " ", params, where, rows, status);
}

std::vector<uint8_t> sb_key_of(const SqlTable& table, size_t k, const uint8_t* record) {
  std::vector<uint8_t> key;
  if (k >= table.keys.size()) return key;
  for (const SqlKeyPart& part : table.keys[k].parts) key.insert(key.end(), record + part.offset, record + part.offset + part.length);
  return key;
}

}  // namespace vorn
