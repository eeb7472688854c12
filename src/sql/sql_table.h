// The database block: what the SQL driver knows of one physical file kept
// as a table, and the statements that make, find, drop and rename tables.
//
// The schema (other users of the database see it, so it is fixed):
//   create table "t" ("c1" type, "c2" type, ...)
//   create unique index "t_0" on "t" ("c" , "c" desc ...)   key 0, 1, ...
// without "unique" for a key with duplicates. Table names are the file name
// in lower case unless the settings name one; a restructure's new copy of a
// file (application "0DN") is "TMP_" and the file name. Column names and
// types: sql_fields.h and sql_types.h. Every identifier is written quoted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/sql_connections.h"
#include "sql/sql_values.h"

namespace vorn {

struct SqlTableStreams;
// Frees a table's stream data where its type is known (sql_streams.cpp).
struct SqlTableStreamsDeleter {
  void operator()(SqlTableStreams* streams) const;
};

struct SqlKeyPart {
  uint16_t offset = 0;
  uint16_t length = 0;
  bool descending = false;
};

struct SqlKey {
  bool unique = true;
  std::vector<SqlKeyPart> parts;
};

struct SqlTable {
  std::string table_name;   // at most 29 characters
  std::string select_name;  // the name selects use (a copy of the table name)
  std::string path;         // the physical path: the list key
  SqlLogin login;
  SqlDataSource* source = nullptr;
  std::string proxy_db;     // the setting is read and kept; row locks do not need it (sql_row_locks.h)
  // The block's own statements: [0] builds the field map and drops the
  // table, [1] serves lookups by record address, inserts, updates, deletes.
  SqlStatement* statements[2] = {};
  // Statements kept prepared, one per text the table runs again and again
  // (an insert, a select by key, the change of a held row): sb_table_statement.
  std::vector<SqlStatement*> prepared;
  std::vector<SqlField> fields;   // the record's fields, from the dictionary
  std::vector<SqlKey> keys;       // in key-table order; [0] the primary key
  std::vector<SqlColumn> field_map;
  bool mapped = false;
  uint32_t map_number = 0;        // which field map: a new one for every mapping of the process
  uint32_t users = 0;             // logical files bound to the block
  uint32_t opens = 0;             // physical opens not yet closed
  uint16_t primary_key_length = 0;
  uint16_t record_length = 0;
  const uint8_t* default_record = nullptr;
  std::vector<char> staging;      // where bound columns are received
  std::vector<int64_t> indicators;
  std::unique_ptr<SqlTableStreams, SqlTableStreamsDeleter> streams;  // the table's streams and row locks (sql_streams.h)
};

// One column of a key's index or where clause.
struct SqlKeyColumn {
  const SqlColumn* column = nullptr;
  bool descending = false;
  uint16_t key_offset = 0;  // where its value starts in the key's form
};

// The columns of key k as far as covered bytes of its form reach: for each
// part the column whose field starts at the part's offset; a part that
// starts inside the column before it (the time word of a binary date) goes
// with that column. False when a part names no column of the map.
bool sb_key_columns(const SqlTable& table, size_t k, uint16_t covered, std::vector<SqlKeyColumn>& out);
bool sb_key_columns(const SqlTable& table, const SqlKey& key, uint16_t covered, std::vector<SqlKeyColumn>& out);

// Whether the table exists: "SQLColumns" describes at least one column of
// exactly that name. status: 0, 200340 when it does not exist, or the
// diagnostic's status when the question failed.
bool sb_table_exists(SqlTable& table, uint32_t& status);

// Creates the table and its indexes from table.fields and table.keys, then
// maps it. A table that exists already is not touched: status 200160 and
// true, as for every driver's create. Otherwise status 0, or the failure's.
bool sb_create_table(SqlTable& table, uint32_t& status);

// Builds the field map from the table's columns as the data source
// describes them (status 200280 when there are more columns than fields,
// or a column cannot be bound; the map goes on without such a column).
bool sb_map_fields(SqlTable& table, uint32_t& status);

// "drop table"; status 200340 when there is no such table.
bool sb_drop_table(SqlTable& table, uint32_t& status);

// Renames from's table to to's name with its indexes ("t_0", "t_1", ...):
// "alter table ... rename to ...", then each index by "alter index", or,
// where the server cannot rename an index, dropped and made again under the
// new name. status 200340 when from's table does not exist, 200160 when
// to's does.
bool sb_rename_table(SqlTable& from, SqlTable& to, uint32_t& status);

// Gives the block's statements back (before it is freed).
void sb_release_table(SqlTable& table);

}  // namespace vorn
