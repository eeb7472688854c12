// Data sources, connections and statement handles of the SQL driver.
//
// One data-source block per data source name and login used in the run; it
// keeps its connections and its statement blocks for the whole run.
// Statement handles are reused, never dropped: a statement given back is
// taken by the next caller of the same data source. A data source whose
// driver carries one active statement per connection gets a connection per
// statement in use; any other shares its first connection.
//
// A connection is made with "DSN=name", and "UID=" and "PWD=" when the
// file's settings name a login; the password lives only in the data-source
// block and in the text handed to the driver manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc_library.h"
#include "sql/sql_types.h"

namespace vorn {

struct SqlDataSource;

struct SqlConnection {
  odbc::Handle handle = nullptr;
  bool in_use = false;
  bool connected = false;
  SqlDataSource* source = nullptr;
};

// Cursor states of a statement block.
constexpr uint32_t kCursorNone = 0;
constexpr uint32_t kCursorRereadFailed = 1;
constexpr uint32_t kCursorOpen = 2;
constexpr uint32_t kCursorFinished = 3;

struct SqlStatement {
  bool in_use = false;
  const uint8_t* bound_buffer = nullptr;  // the record the columns are bound to; none until a fetch binds
  uint32_t bound_map = 0;                 // the field map (SqlTable::map_number) the columns were bound for
  std::string prepared;                   // the text prepared on the handle, run again without a prepare
  bool row_array = false;                 // bound for fetches of several rows (sql_row_blocks.h)
  uint32_t rows_per_fetch = 1;            // rows a fetch fills
  odbc::Handle handle = nullptr;
  uint32_t cursor_state = kCursorNone;
  uint32_t cursor_number = 0;             // for the log
  SqlConnection* connection = nullptr;
  SqlDataSource* source = nullptr;
  // A private statement's second handle on its connection: a row lock's
  // change runs there, so that the lock's select and the change each stay
  // prepared from row to row.
  std::unique_ptr<SqlStatement> second;
};

struct SqlLogin {
  std::string dsn;
  std::string user;      // empty: no UID= and PWD=
  std::string password;  // never logged
};

struct SqlDataSource {
  SqlLogin login;
  std::string dbms;               // the server's product name ("PostgreSQL", "SQLite", ...)
  std::vector<SqlTypeRow> types;  // the type catalogue, read with the first statement handle
  bool types_loaded = false;
  bool one_statement = false;
  std::vector<std::unique_ptr<SqlStatement>> statements;
  std::vector<std::unique_ptr<SqlConnection>> connections;
  // Statements each on a connection of its own in manual commit: the
  // transactions that keep row locks.
  std::vector<std::unique_ptr<SqlStatement>> private_statements;
  std::vector<std::unique_ptr<SqlConnection>> private_connections;
};

// The data-source block of a login, made when it is first asked for.
SqlDataSource* sb_data_source(const SqlLogin& login);

// A connection of the data source; null when none can be made.
SqlConnection* sb_connect(SqlDataSource* source);

// Makes sure slot holds a statement block of the data source (a free one
// or a new handle); line is the caller's, for the log.
bool sb_need_stmt(SqlStatement*& slot, SqlDataSource* source, int line);
// Gives a statement back: cancelled, cursor closed, not in use.
void sb_free_stmt(SqlStatement* statement, int line);

// A statement on a connection that no other statement uses, in manual
// commit, for a transaction that spans calls; null when none can be made.
SqlStatement* sb_private_stmt(SqlDataSource* source);
// The second handle on a private statement's connection (made when first
// asked for), in its transaction; null when none can be had.
SqlStatement* sb_private_second(SqlStatement* statement);
// Ends its transaction (commit or roll back) and gives it back for reuse.
void sb_free_private_stmt(SqlStatement* statement);
// Commits (or rolls back) the transaction of a private statement; on
// failure status (when given) receives why, as sb_error maps it (a commit
// the server refuses, as for a deferred unique key, 200170).
bool sb_end_transaction(SqlStatement* statement, bool commit, uint32_t* status = nullptr);

// One input parameter of a statement, sent as characters.
struct SqlParam {
  int16_t sql_type = odbc::kSqlVarchar;
  uint64_t column_size = 1;
  int16_t decimals = 0;
  std::string value;
  bool null = false;
  int64_t indicator = 0;  // filled when bound
};

// Logs, prepares, binds the parameters and executes; true when all of that
// succeeds. An empty text executes the statement prepared before, and so
// does the text prepared last on the statement: it is not prepared again
// (its columns stay bound).
bool sb_exec(SqlStatement* statement, const std::string& text, std::vector<SqlParam>* params = nullptr);
bool sb_fetch(SqlStatement* statement);
bool sb_cancel(SqlStatement* statement);
// Closes the cursor and unbinds the columns.
bool sb_close_cursor(SqlStatement* statement);
// Closes the cursor; the columns stay bound for the next run of the same
// text.
bool sb_end_cursor(SqlStatement* statement);
// Fetches on the statement return one row again, bound column-wise (after
// a row array).
void sb_one_row_per_fetch(SqlStatement* statement);
// The statement's handle no longer holds its prepared text (a catalogue
// call replaced it).
void sb_forget_prepared(SqlStatement* statement);
// After a change of the schema (create, drop, rename): every statement of
// the data source prepares its text afresh, so that none runs a plan made
// for the table as it was.
void sb_forget_prepared(SqlDataSource* source);
inline bool sb_ok(odbc::Return rc) { return rc == odbc::kSuccess || rc == odbc::kSuccessWithInfo; }

// The status of the statement's (or connection's) last failure: 200360
// when there is no diagnostic; else the diagnostic's text is recorded as
// the last system error and its state decides: a row lock that could not
// be had in time (a lock timeout, a deadlock, a busy database) 200530, a
// second row of a unique key 200170, anything else 200650. diagnostic
// receives it.
uint32_t sb_error(SqlStatement* statement, odbc::Diagnostic* diagnostic = nullptr);

// The connection text for a login, with the password as given or hidden.
std::string sb_connection_text(const SqlLogin& login, bool hide_password);

// Ends every connection and forgets every data source (the end of a run,
// and tests that start over).
void sb_disconnect_all();
// Forgets every data source without a word to the servers: for a child
// process after fork, whose inherited connections are its parent's.
void sb_abandon_connections();

}  // namespace vorn
