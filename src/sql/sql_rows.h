// Rows: the statements that find, read, add, change and remove rows of a
// table, with every value a bound parameter.
//
//   select * from "t" where( ... ) order by "a", "b" desc
//   insert into "t" ("a", "b", ...) values ( ?, ?, ... )
//   update "t" set "a" = ?, "b" = ? where( ... )
//   delete from "t" where( ... )
//
// The where clause of a key search (the key's columns as far as its length
// covers them, values from the key's form):
//   equal             ( a = ? and b = ? )
//   greater or equal  ( a >= ? and b >= ? and c >= ? ) or ( a >= ? and b > ? )
//                     or ( a > ? )
//   greater           the same with " > " as the first clause's last
//                     comparison
// which selects exactly the rows whose key follows (or equals) the given
// one in key order; a descending part compares with "<=" and "<". Key
// columns are never NULL, so no comparison meets a NULL.
// A key that ends inside a character part stands, as in native indexes,
// for the values of that part that begin with the bytes given: equal takes
// exactly those ("c" >= given and "c" < the bytes after them), greater or
// equal those and the ones after them in key order, greater only the ones
// after them.
//
// Positions, cursors kept across calls, holds and row locks belong to the
// streams that use these statements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/sql_table.h"

namespace vorn {

enum class SqlKeyMatch : uint8_t { kAll, kEqual, kGreaterOrEqual, kGreater };

struct SqlKeySearch {
  SqlKeyMatch match = SqlKeyMatch::kAll;
  uint8_t key = 0;               // index into the table's keys
  const uint8_t* value = nullptr;  // the key's form: its parts one after another
  uint16_t length = 0;           // bytes of the form given; 0: the whole key
  const SqlKey* walk = nullptr;  // a key to use in place of keys[key] (a key with the primary key after it)
};

// Appends the where clause (nothing for kAll or an empty key) and its
// parameters. False, with why, when a value cannot be sent.
bool sb_where(const SqlTable& table, const SqlKeySearch& search, std::string& text, std::vector<SqlParam>& params,
              std::string& why);
// " order by ..." of key k, with a blank after it.
std::string sb_order_by(const SqlTable& table, size_t k);
std::string sb_order_by(const SqlTable& table, const SqlKey& key);
// The key a search compares and orders by.
const SqlKey& sb_search_key(const SqlTable& table, const SqlKeySearch& search);

// The table's statement for text: the one that ran it last (prepared
// still), or one to prepare it on. A table keeps a few statements, one per
// text it runs again and again (an insert, a keyed select, the change of a
// held row), so that running one again skips the prepare; where the data
// source carries one statement per connection it keeps just one. Null,
// with the status, when no statement can be had.
SqlStatement* sb_table_statement(SqlTable& table, const std::string& text, uint32_t& status);

// Opens a cursor on the statement: the rows of the search, in the order of
// its key when ordered, at most limit of them when limit is not 0 (" limit
// n", which the data source must understand).
bool sb_select(SqlTable& table, SqlStatement* statement, const SqlKeySearch& search, bool ordered, uint32_t& status,
               uint32_t limit = 0);
// The next row of the cursor into record (status 200360 after the last).
bool sb_fetch_row(SqlTable& table, SqlStatement* statement, uint8_t* record, uint32_t& status);
// Binds the table's mapped columns to staging (the table's staging layout)
// and indicators (one per column of the field map), unless they are bound
// there for this field map already.
void sb_bind_columns(const SqlTable& table, SqlStatement* statement, char* staging, int64_t* indicators);
// Fetches the cursor's next row (or block of rows); false with 200360
// after the last, or with the failure's status.
bool sb_fetch_next(SqlStatement* statement, uint32_t& status);
// The row received in staging (the table's staging layout) and indicators
// (one per column of the field map) into record. False, with why recorded,
// when a value does not fit its field.
bool sb_put_row(const SqlTable& table, const char* staging, const int64_t* indicators, uint8_t* record,
                uint32_t& status);
// The first row of the search (unordered) into record, on the statement
// given or the table's own for the text; suffix ends the select ("limit
// 1", "for update"). Status 200360 when there is none. The cursor is
// closed again.
bool sb_select_one(SqlTable& table, const SqlKeySearch& search, const std::string& suffix, uint8_t* record,
                   uint32_t& status, SqlStatement* on = nullptr);

bool sb_insert_row(SqlTable& table, const uint8_t* record, uint32_t& status);
// rows: how many rows the statement changed. They run on the table's
// second statement, or on the statement given (a row lock's transaction).
bool sb_update_row(SqlTable& table, const uint8_t* record, const SqlKeySearch& where, int64_t& rows,
                   uint32_t& status, SqlStatement* on = nullptr);
bool sb_delete_row(SqlTable& table, const SqlKeySearch& where, int64_t& rows, uint32_t& status,
                   SqlStatement* on = nullptr);

// The key form of key k taken from a record.
std::vector<uint8_t> sb_key_of(const SqlTable& table, size_t k, const uint8_t* record);

}  // namespace vorn
