/*
 * Creates, finds, maps, renames and drops the SQL tables behind files. The data source's catalogue
 * is asked for a table's columns, which are paired in order with the occurrences of the record's
 * fields to make the field map. Key columns, and so the index statements, are looked up in that
 * map, which is why a table is mapped before its indexes are made. Failures come back as false
 * with a status, but some calls also return true with a status that tells the caller something.
 */
#include "sql/sql_table.h"

#include <cstring>

#include "files/status/file_status.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_log.h"
#include "sql/sql_types.h"

namespace vorn {

namespace {

// A statement of the table's data source for one piece of work, given back
// when the work is done.
class WorkStatement {
 public:
  explicit WorkStatement(SqlTable& table) : table_(table) {}
  ~WorkStatement() { sb_free_stmt(statement_, line_); }
  // Not copied, because two copies would each free the same statement.
  WorkStatement(const WorkStatement&) = delete;
  WorkStatement& operator=(const WorkStatement&) = delete;

  // False, with the status, when no statement can be had (the server cannot
  // be reached, the login is refused).
  bool take(uint32_t& status, int line) {
    line_ = line;
    // The source is found once and kept in the table, so later work on the table uses it again.
    if (!table_.source) table_.source = sb_data_source(table_.login);
    if (sb_need_stmt(statement_, table_.source, line)) return true;
    status = kFmOtherError;
    return false;
  }
  // Runs a statement that changes the schema.
  bool exec(const std::string& text, uint32_t& status) {
    // Needs a take that succeeded. Prepared statements of the whole source are forgotten even when
    // the text fails, since they may rest on the schema as it was before.
    const bool ran = sb_exec(statement_, text);
    sb_forget_prepared(statement_->source);
    if (ran) return true;
    status = sb_error(statement_);
    return false;
  }
  SqlStatement* get() const { return statement_; }

 private:
  SqlTable& table_;
  SqlStatement* statement_ = nullptr;
  int line_ = 0;
};

// Returns false in every case, so that a caller can report and return in one step.
bool fail_with_text(uint32_t& status, const std::string& text) {
  record_system_error_text(text.c_str(), 0);
  sb_log(sql_log_class::kErrors, "%s\n", text.c_str());
  status = kFmOtherError;
  return false;
}

struct DescribedColumn {
  std::string name;
  int16_t sql_type = 0;
  uint32_t size = 0;    // characters of a character column, digits of a number
  uint32_t length = 0;  // bytes of its transfer form, as the data source counts them
};

// The columns of exactly this table, in the data source's order. The
// table name is a search pattern to the data source ("_" matches any
// character), so rows of other tables are passed over.
bool describe_columns(WorkStatement& work, const std::string& table, std::vector<DescribedColumn>& out,
                      uint32_t& status) {
  odbc::Handle h = work.get()->handle;
  // The catalogue's answer takes the place of any statement prepared there.
  sb_close_cursor(work.get());
  sb_forget_prepared(work.get());
  if (!sb_ok(odbc::columns(h, table))) {
    status = sb_error(work.get());
    return false;
  }
  char table_name[256], name[256];
  int16_t type = 0;
  uint32_t size = 0, length = 0;
  int64_t table_len = 0, name_len = 0, type_len = 0, size_len = 0, length_len = 0;
  // The numbers are positions in the catalogue's answer: table name, column name, data type,
  // column size and length in bytes. Each fetch overwrites these variables, so a row is copied out
  // before the next one is fetched.
  odbc::bind_col(h, 3, odbc::kCChar, table_name, sizeof table_name, &table_len);
  odbc::bind_col(h, 4, odbc::kCChar, name, sizeof name, &name_len);
  odbc::bind_col(h, 5, odbc::kCShort, &type, 0, &type_len);
  odbc::bind_col(h, 7, odbc::kCULong, &size, 0, &size_len);
  odbc::bind_col(h, 8, odbc::kCULong, &length, 0, &length_len);
  while (sb_fetch(work.get())) {
    // The null test comes first because a null leaves the buffer as it was, perhaps with the name
    // from the row before.
    if (table_len == odbc::kNullData || table != table_name) continue;
    DescribedColumn c;
    c.name.assign(name, name_len == odbc::kNullData ? 0 : strnlen(name, sizeof name));
    c.sql_type = type;
    c.size = size_len == odbc::kNullData ? 0 : size;
    c.length = length_len == odbc::kNullData ? 0 : length;
    sb_log(sql_log_class::kStatements, "nam=%s, type=%d, len=%u\n", c.name.c_str(), c.sql_type, c.length);
    out.push_back(std::move(c));
  }
  sb_close_cursor(work.get());
  return true;
}

// Every occurrence of every field, in record order.
std::vector<SqlColumn> occurrences(const std::vector<SqlField>& fields) {
  // A field at offset 10 with length 4 and count 3 gives columns at 10, 14 and 18, named as
  // occurrences 1 to 3. A field that occurs once passes 0 as its occurrence number.
  std::vector<SqlColumn> out;
  for (const SqlField& f : fields)
    for (int k = 0; k < f.count; ++k) {
      SqlColumn c;
      c.field = f;
      c.offset = f.offset + k * f.length;
      c.field.offset = static_cast<uint16_t>(c.offset);
      c.field.count = 1;
      c.name = sql_column_name(f, f.count > 1 ? k + 1 : 0);
      out.push_back(std::move(c));
    }
  return out;
}

// True when the bytes overlap at all. With a key part at 10 of length 4, a field at 12 is in the
// key and one at 14 is not.
bool in_a_key(const SqlTable& table, int32_t offset, uint16_t length) {
  for (const SqlKey& key : table.keys)
    for (const SqlKeyPart& part : key.parts)
      if (part.offset < offset + length && offset < part.offset + part.length) return true;
  return false;
}

// Whether a described column can be received into its field, and how much
// staging it takes.
bool can_bind(const DescribedColumn& d, const SqlColumn& c, uint32_t& staging) {
  using namespace odbc;
  const uint8_t t = c.field.data_type;
  staging = 64;
  switch (d.sql_type) {
    case kSqlBit: case kSqlTinyint: case kSqlSmallint: case kSqlInteger: case kSqlBigint:
    case kSqlNumeric: case kSqlDecimal: case kSqlFloat: case kSqlReal: case kSqlDouble:
    case kSqlDate: case kSqlTime: case kSqlTimestamp:
      return true;
    case kSqlChar: case kSqlVarchar: case kSqlLongVarchar:
      if (t != kFieldAlpha && t != kFieldLogic) {
        // A character column received into a field of another kind: a length of 100 takes 101
        // bytes, a length of 10 the least, 64.
        staging = std::max<uint32_t>(64, d.length + 1);
        return true;
      }
      staging = c.field.length + 1u;
      // Characters are counted by the column's size: its length in bytes
      // depends on how wide the data source thinks a character may be. A
      // long character column holds whatever its field holds.
      return d.sql_type == kSqlLongVarchar ? d.size == 0 || d.size >= c.field.length : d.size == c.field.length;
    // A column of another type is not bound; its field stays in the map without a column number.
    default: return false;
  }
}

bool index_columns(const SqlTable& table, size_t k, std::string& out) {
  std::vector<SqlKeyColumn> columns;
  // 0xFFFF asks for the columns of the whole key. The empty test is needed because a key without
  // parts counts as found, and "( )" would be no column list.
  if (!sb_key_columns(table, k, 0xFFFF, columns) || columns.empty()) return false;
  for (size_t i = 0; i < columns.size(); ++i) out += std::string(i ? "," : "(") + " " + sql_quote(columns[i].column->name);
  out += " )";
  return true;
}

// Renaming a table finds its indexes by this form, so changing it would lose the indexes of tables
// that exist: key 1 of "orders" is "orders_1".
std::string index_name(const std::string& table, size_t k) { return table + "_" + std::to_string(k); }

// The name is passed apart from the table because a rename makes the index under the new name from
// the old table's keys and map.
bool create_index(WorkStatement& work, const SqlTable& table, const std::string& name, size_t k, uint32_t& status) {
  std::string columns;
  if (!index_columns(table, k, columns))
    return fail_with_text(status, "A key of " + name + " names no column");
  return work.exec(std::string("create ") + (table.keys[k].unique ? "unique" : " ") + " index " +
                       sql_quote(index_name(name, k)) + " on " + sql_quote(name) + " " + columns,
                   status);
}

}  // namespace

// A key number past the last key gives false and an empty list.
bool sb_key_columns(const SqlTable& table, size_t k, uint16_t covered, std::vector<SqlKeyColumn>& out) {
  out.clear();
  return k < table.keys.size() && sb_key_columns(table, table.keys[k], covered, out);
}

// Finds the columns that the first covered bytes of a key value reach. With parts of 4, 4 and 2
// bytes and 6 covered, the first two are listed, at 0 and 4; the third starts at 8 and is left
// out. The results point into the field map and are void once it is rebuilt or cleared.
bool sb_key_columns(const SqlTable& table, const SqlKey& key, uint16_t covered, std::vector<SqlKeyColumn>& out) {
  out.clear();
  uint16_t at = 0;
  for (const SqlKeyPart& part : key.parts) {
    if (at >= covered) break;
    const SqlColumn* last = out.empty() ? nullptr : out.back().column;
    // A part that starts inside the column just listed adds no column, but its bytes still count:
    // with a column at 10 of length 8, parts at 10 and 14 give one column, and the next part
    // stands at 8 in the key value.
    if (last && part.offset > last->offset && part.offset < last->offset + last->field.length) {
      at = static_cast<uint16_t>(at + part.length);
      continue;
    }
    const SqlColumn* found = nullptr;
    for (const SqlColumn& c : table.field_map)
      if (c.column_no > 0 && c.offset == part.offset) found = &c;
    if (!found) return false;
    out.push_back({found, part.descending, at});
    at = static_cast<uint16_t>(at + part.length);
  }
  return true;
}

// False with kFmFileNotFound means the table is known to be absent; with another status the
// question could not be answered. Callers about to create or rename rely on the difference.
bool sb_table_exists(SqlTable& table, uint32_t& status) {
  status = 0;
  WorkStatement work(table);
  std::vector<DescribedColumn> columns;
  if (!work.take(status, __LINE__) || !describe_columns(work, table.table_name, columns, status)) return false;
  if (columns.empty()) status = kFmFileNotFound;
  return !columns.empty();
}

// True with kFmNoStructRecord means the map was made but some column could not be bound. On false
// the table keeps the map it had, as the new one is put in place only at the end.
bool sb_map_fields(SqlTable& table, uint32_t& status) {
  status = 0;
  WorkStatement work(table);
  std::vector<DescribedColumn> described;
  if (!work.take(status, __LINE__) || !describe_columns(work, table.table_name, described, status)) return false;
  if (described.empty()) {
    status = kFmFileNotFound;
    return false;
  }
  std::vector<SqlColumn> fields = occurrences(table.fields);
  std::vector<SqlColumn> map;
  // Counts fields, while number counts described columns. A filler moves only this one, so the two
  // can drift apart.
  size_t next = 0;
  uint32_t staging = 0;
  int16_t number = 0;
  for (const DescribedColumn& d : described) {
    ++number;
    if (next >= fields.size()) {
      status = kFmNoStructRecord;
      return false;
    }
    // An alpha filler before an aligned integer or date column is a field
    // of its own that no column holds.
    const bool aligned_kind = d.sql_type == odbc::kSqlInteger || d.sql_type == odbc::kSqlSmallint ||
                              ((d.sql_type == odbc::kSqlDate || d.sql_type == odbc::kSqlTime ||
                                d.sql_type == odbc::kSqlTimestamp) &&
                               (fields[next].field.data_type == 7 ||
                                (next + 1 < fields.size() && fields[next + 1].field.data_type == 7)));
    // For an integer of length 4 and an alpha field at offset 6, 6 % 4 is 2, so a field of length
    // 2 is filler and the integer belongs to the field after it. Without a next field the column
    // would have nowhere to go, hence the last test.
    if (aligned_kind && d.length > 0 && fields[next].offset % d.length != 0 &&
        fields[next].field.data_type == kFieldAlpha &&
        fields[next].field.length == d.length - fields[next].offset % d.length && next + 1 < fields.size()) {
      map.push_back(fields[next++]);  // column number -1
    }
    SqlColumn c = fields[next++];
    c.name = d.name;
    c.sql_type = d.sql_type;
    c.column_length = d.length;
    c.key = in_a_key(table, c.offset, c.field.length);
    uint32_t length = 0;
    // A column that fails here takes no staging and gets no number, so key lookups pass over it.
    // It has still been counted, so the columns after it keep their true positions.
    if (!can_bind(d, c, length) || !sb_prepare_column(c)) {
      status = kFmNoStructRecord;  // the map goes on without it
      map.push_back(std::move(c));
      continue;
    }
    c.column_no = number;
    // Staging is kept as an offset because the shared buffer is sized only after the loop: lengths
    // of 64 and 21 give offsets 0 and 64 and a buffer of 85 bytes.
    c.staging = staging;
    c.staging_length = length;
    staging += length;
    sb_log(sql_log_class::kFieldMap, "fld_map: %s -> %*.*s\n", c.name.c_str(), 22, 22, c.field.name.c_str());
    sb_log(sql_log_class::kFieldMap, "  len = %03d, col_no = %03d, type = %d, off = %d\n", c.field.length,
           c.column_no, c.sql_type, c.offset);
    map.push_back(std::move(c));
  }
  table.field_map = std::move(map);
  table.staging.assign(staging, 0);
  table.indicators.assign(table.field_map.size(), 0);
  table.mapped = true;
  // Columns bound for an earlier map are bound again before the next fetch.
  static uint32_t maps_made = 0;
  table.map_number = ++maps_made;
  return true;
}

// A table that already exists gives true with kFmAlreadyCreated, so the caller must look at the
// status as well.
bool sb_create_table(SqlTable& table, uint32_t& status) {
  status = 0;
  if (table.fields.empty()) return fail_with_text(status, "The table " + table.table_name + " has no fields");
  if (sb_table_exists(table, status)) {
    status = kFmAlreadyCreated;
    // Mapping reports into a status of its own, which keeps kFmAlreadyCreated for the caller.
    uint32_t map_status = 0;
    sb_map_fields(table, map_status);
    return true;
  }
  // Only a table known to be absent is created; a failed lookup ends here with its own status.
  if (status != kFmFileNotFound) return false;
  status = 0;
  WorkStatement work(table);
  if (!work.take(status, __LINE__)) return false;
  std::string text = "create table " + sql_quote(table.table_name) + " (";
  bool first = true;
  for (const SqlColumn& c : occurrences(table.fields)) {
    const std::string type = sb_col_type(table.source->types, c.field);
    if (type.empty()) return fail_with_text(status, "No column type for field " + c.field.name);
    text += (first ? "" : ", ") + sql_quote(c.name) + type;
    first = false;
  }
  text += ")";
  if (!work.exec(text, status)) return false;
  // Must come before the indexes, whose column names are taken from the map.
  if (!sb_map_fields(table, status) && status != kFmNoStructRecord) return false;
  for (size_t k = 0; k < table.keys.size(); ++k)
    if (!create_index(work, table, table.table_name, k, status)) return false;
  return true;
}

bool sb_drop_table(SqlTable& table, uint32_t& status) {
  if (!sb_table_exists(table, status)) return false;
  WorkStatement work(table);
  if (!work.take(status, __LINE__) || !work.exec("drop table " + sql_quote(table.table_name), status)) return false;
  // The map described the dropped table; a later open sees the flag and maps again.
  table.mapped = false;
  table.field_map.clear();
  return true;
}

bool sb_rename_table(SqlTable& from, SqlTable& to, uint32_t& status) {
  if (!sb_table_exists(from, status)) return false;
  if (sb_table_exists(to, status)) {
    status = kFmAlreadyCreated;
    return false;
  }
  if (status != kFmFileNotFound) return false;
  status = 0;
  // The old table must be mapped while it still has its old name, because an index that has to be
  // made again takes its columns from this map.
  if (!from.mapped && !sb_map_fields(from, status) && status != kFmNoStructRecord) return false;
  WorkStatement work(from);
  if (!work.take(status, __LINE__)) return false;
  if (!work.exec("alter table " + sql_quote(from.table_name) + " rename to " + sql_quote(to.table_name), status))
    return false;
  for (size_t k = 0; k < from.keys.size(); ++k) {
    // The indexes still carry the old table's name here, since only the table has been renamed so
    // far.
    const std::string old_index = sql_quote(index_name(from.table_name, k));
    if (work.exec("alter index " + old_index + " rename to " + sql_quote(index_name(to.table_name, k)), status))
      continue;
    // Servers without index renames (SQLite): the index is made again.
    if (!work.exec("drop index " + old_index, status) || !create_index(work, from, to.table_name, k, status))
      return false;
  }
  // An index rename that failed and was made good by a new index has left its error in the status.
  status = 0;
  from.mapped = false;
  from.field_map.clear();
  return true;
}

void sb_release_table(SqlTable& table) {
  // Taken by reference so that each slot itself becomes null; the slots stay, whereas the prepared
  // list below is emptied. The field map and the data source are kept.
  for (SqlStatement*& s : table.statements) {
    sb_free_stmt(s, __LINE__);
    s = nullptr;
  }
  for (SqlStatement* s : table.prepared) sb_free_stmt(s, __LINE__);
  table.prepared.clear();
}

}  // namespace vorn
