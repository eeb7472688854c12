/*
 * Keeps one block per data source name and user, and lends out ODBC connections and statement
 * handles from it. sb_data_source finds the block, sb_need_stmt lends a shared statement
 * (connecting through sb_connect where needed), sb_exec and sb_fetch run it, and sb_free_stmt
 * returns it. sb_private_stmt lends a statement on its own connection in manual commit, whose work
 * lasts only if sb_end_transaction commits it before sb_free_private_stmt. Failures answer false
 * or null, and sb_error turns the last diagnostic into a status. The blocks stay in one list until
 * sb_disconnect_all or sb_abandon_connections empties it.
 */
#include "sql/sql_connections.h"

#include "files/status/file_status.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_dead_peers.h"
#include "sql/sql_log.h"

namespace vorn {

namespace {

// Held by pointer so that a block keeps its address when the list grows: callers, connections and
// statements keep plain pointers to it.
std::vector<std::unique_ptr<SqlDataSource>> data_sources;
// Counts across all data sources and is raised before use, so the first statement is number 1.
uint32_t next_cursor_number = 0;

// A connection-text value: as it is when plain, else in braces with a
// closing brace doubled, so that ";" or "=" in it cannot start another
// attribute.
std::string attribute_value(const std::string& value) {
  // An empty value is put in braces too and becomes "{}". A value such as "a}b" becomes "{a}}b}".
  if (value.find_first_of(";{}= ") == std::string::npos && !value.empty()) return value;
  std::string out = "{";
  for (char c : value) {
    if (c == '}') out += '}';
    out += c;
  }
  return out + "}";
}

// PostgreSQL's driver wraps every statement of a transaction in a savepoint
// of its own unless told to roll the whole transaction back on an error: a
// row lock's transaction is rolled back whole on any failure anyway, and
// the savepoints would cost round trips on every row.
constexpr char kPostgresWholeRollback[] = ";Protocol=7.4-1";

// Makes a connection, already marked in use, and adds its block to list; options is appended to
// the connection text as it stands, so it needs its own leading ";". The block is listed before
// the attempt and stays there after a failure, with a null handle and connected false, which is
// how the other functions tell it from a usable one.
SqlConnection* new_connection(SqlDataSource* source, std::vector<std::unique_ptr<SqlConnection>>& list,
                              const char* options = "") {
  auto connection = std::make_unique<SqlConnection>();
  connection->source = source;
  connection->in_use = true;
  SqlConnection* c = connection.get();
  list.push_back(std::move(connection));
  if (!sb_ok(odbc::alloc_connect(&c->handle))) {
    c->handle = nullptr;
    c->in_use = false;
    return nullptr;
  }
  // The log gets the text with the password hidden; only the call to the driver below builds it
  // with the real one.
  sb_log(sql_log_class::kHandles, "connecting %p to %s\n", static_cast<void*>(c),
         sb_connection_text(source->login, true).c_str());
  if (!sb_ok(odbc::driver_connect(c->handle, sb_connection_text(source->login, false) + options))) {
    // The reason is kept as the last system error: the caller reports only
    // a status. The connection text is not part of it.
    odbc::Diagnostic diagnostic;
    std::string reason = "Unable to connect to data source " + source->login.dsn;
    // The diagnostic hangs on the connection handle, so it must be read before free_connect
    // releases that handle.
    if (sb_ok(odbc::error(odbc::environment(), c->handle, nullptr, diagnostic))) {
      sb_log(sql_log_class::kErrors, "%p - sqlstat = %s - err = %s\n", static_cast<void*>(c), diagnostic.state,
             diagnostic.text.c_str());
      reason += ": " + diagnostic.text;
    }
    record_system_error_text(reason.c_str(), 0);
    odbc::free_connect(c->handle);
    c->handle = nullptr;
    c->in_use = false;
    return nullptr;
  }
  // Set only once the driver has accepted the login: reuse of connections and statements, and the
  // disconnect at the end, all depend on it.
  c->connected = true;
  // The server is asked to end the session of a host that dies while it
  // holds row locks; a refusal is logged and the connection still serves.
  if (source->dbms.empty()) odbc::get_info_text(c->handle, odbc::kInfoDbmsName, source->dbms);
  sb_bound_dead_peers(c->handle, source->dbms);
  return c;
}

SqlConnection* new_connection(SqlDataSource* source) { return new_connection(source, source->connections); }

// The status a diagnostic's state stands for.
uint32_t status_of(const odbc::Diagnostic& d) {
  const std::string state = d.state;
  // PostgreSQL: lock not available (lock_timeout, NOWAIT), deadlock.
  // SQLite: SQLITE_BUSY and SQLITE_LOCKED, with the driver's general state.
  if (state == "55P03" || state == "40P01" || d.text.find("database is locked") != std::string::npos ||
      d.text.find("database table is locked") != std::string::npos)
    return kFmLocked;
  // 23505 is PostgreSQL's unique violation; SQLite's is recognised by its message.
  if (state == "23505" || d.text.find("UNIQUE constraint failed") != std::string::npos) return kFmDuplicateKey;
  return kFmOtherError;
}

}  // namespace

// With DSN "my db" and user "ann" the hidden form is "DSN={my db};UID=ann;PWD=********". The
// password is left out altogether when there is no user, even if one was given.
std::string sb_connection_text(const SqlLogin& login, bool hide_password) {
  std::string text = "DSN=" + attribute_value(login.dsn);
  if (!login.user.empty()) {
    text += ";UID=" + attribute_value(login.user);
    text += ";PWD=" + (hide_password ? std::string("********") : attribute_value(login.password));
  }
  return text;
}

// The password is not part of the match. A login that brings a new one replaces the stored one,
// which serves connections made from then on; a login with an empty password leaves the stored one
// in place.
SqlDataSource* sb_data_source(const SqlLogin& login) {
  for (auto& source : data_sources)
    if (source->login.dsn == login.dsn && source->login.user == login.user) {
      if (!login.password.empty()) source->login.password = login.password;
      return source.get();
    }
  data_sources.push_back(std::make_unique<SqlDataSource>());
  data_sources.back()->login = login;
  return data_sources.back().get();
}

SqlConnection* sb_connect(SqlDataSource* source) {
  // Blocks left by failed attempts go first. Otherwise the list would not count as empty, and
  // front() below could hand out a block with a null handle. No statement points to such a block,
  // since sb_need_stmt makes one only after a connection succeeds.
  std::erase_if(source->connections, [](const auto& c) { return !c->connected; });
  if (source->connections.empty()) {
    SqlConnection* c = new_connection(source);
    if (!c) return nullptr;
    // The first connection settles how the data source is shared: a limit of exactly 1 means one
    // statement per connection. Any other answer, or a failed query, leaves the connection shared.
    uint16_t active = 0;
    if (sb_ok(odbc::get_info_u16(c->handle, odbc::kInfoActiveStatements, &active))) source->one_statement = active == 1;
    return c;
  }
  if (!source->one_statement) return source->connections.front().get();
  // Here a connection serves one statement at a time, so taking it marks it in use until
  // sb_free_stmt clears the mark.
  for (auto& c : source->connections)
    if (!c->in_use && c->connected) {
      c->in_use = true;
      return c.get();
    }
  return new_connection(source);
}

// A slot already filled is accepted as it is, without a look at its data source or connection. The
// caller must therefore set it to null after sb_free_stmt, which cannot do so itself; a stale slot
// would share a statement with whoever took it next.
bool sb_need_stmt(SqlStatement*& slot, SqlDataSource* source, int line) {
  if (slot) return true;
  // With one statement per connection this search is skipped, because the connection has to be
  // reserved first. Before the first connection the flag is still false, but the list is empty as
  // well, so control reaches sb_connect, which settles the flag for the test further down.
  if (!source->one_statement)
    for (auto& s : source->statements)
      if (!s->in_use && s->connection->connected) {
        s->in_use = true;
        sb_log(sql_log_class::kHandles, "reuse at line %d - %p\n", line, static_cast<void*>(s.get()));
        slot = s.get();
        return true;
      }
  SqlConnection* connection = sb_connect(source);
  if (!connection) return false;
  // With one statement per connection a statement goes with its connection.
  if (source->one_statement)
    for (auto& s : source->statements)
      if (!s->in_use && s->connection == connection) {
        s->in_use = true;
        sb_log(sql_log_class::kHandles, "reuse at line %d - %p\n", line, static_cast<void*>(s.get()));
        slot = s.get();
        return true;
      }
  auto statement = std::make_unique<SqlStatement>();
  statement->connection = connection;
  statement->source = source;
  if (!sb_ok(odbc::alloc_stmt(connection->handle, &statement->handle))) {
    sb_log(sql_log_class::kHandles, "alloc failed at line %d - %p\n", line, static_cast<void*>(statement.get()));
    // Without this the connection would stay reserved with no statement to release it.
    if (source->one_statement) connection->in_use = false;
    return false;
  }
  sb_log(sql_log_class::kHandles, "alloc at line %d - %p\n", line, static_cast<void*>(statement.get()));
  statement->in_use = true;
  statement->cursor_number = ++next_cursor_number;
  SqlStatement* s = statement.get();
  source->statements.push_back(std::move(statement));
  // The catalogue is read with the new statement itself. If that fails, the statement is still
  // handed out and the next newly allocated one tries again; a reused one does not.
  if (!source->types_loaded) source->types_loaded = sb_load_types(s, source->types);
  slot = s;
  return true;
}

// The prepared text is kept, so a later caller who runs the same text on this block skips the
// prepare. Null is accepted.
void sb_free_stmt(SqlStatement* statement, int line) {
  if (!statement) return;
  sb_cancel(statement);
  sb_close_cursor(statement);
  // The next caller expects one row per fetch, so a row array must not outlive its user.
  if (statement->row_array) sb_one_row_per_fetch(statement);
  statement->in_use = false;
  if (statement->source->one_statement) statement->connection->in_use = false;
  sb_log(sql_log_class::kHandles, "freeing connect %p at line %d\n", static_cast<void*>(statement->connection), line);
}

bool sb_exec(SqlStatement* statement, const std::string& text, std::vector<SqlParam>* params) {
  if (!text.empty()) {
    sb_log(sql_log_class::kStatements, "%p - %s\n", static_cast<void*>(statement), text.c_str());
    if (text != statement->prepared) {
      // Another text has other columns: what was bound for the last one goes.
      if (statement->bound_buffer) odbc::free_stmt(statement->handle, odbc::kUnbind);
      // Forgotten before the prepare, so that after a failed prepare the same text is prepared
      // again instead of being taken for ready.
      sb_forget_prepared(statement);
      if (!sb_ok(odbc::prepare(statement->handle, text))) return false;
      statement->prepared = text;
    }
  }
  if (params) {
    uint16_t number = 0;
    // The driver gets the addresses of each value and indicator and reads them at execute, so
    // params must not be changed or resized between the binding and that call.
    for (SqlParam& p : *params) {
      p.indicator = p.null ? odbc::kNullData : static_cast<int64_t>(p.value.size());
      // The declared size is never below the value's length nor below 1: column size 1 with value
      // "abc" gives 3, and with an empty value gives 1.
      const uint64_t size = std::max<uint64_t>(p.column_size, p.value.size() ? p.value.size() : 1);
      if (!sb_ok(odbc::bind_parameter(statement->handle, ++number, odbc::kCChar, p.sql_type, size, p.decimals,
                                      p.value.data(), static_cast<int64_t>(p.value.size()), &p.indicator)))
        return false;
    }
  }
  const odbc::Return rc = odbc::execute(statement->handle);
  // A searched update or delete that meets no row answers "no data": the
  // statement ran.
  return sb_ok(rc) || rc == odbc::kNoData;
}

// False at the end of the rows as well as on a failure; sb_error tells them apart, giving the
// not-found status when there is no diagnostic.
bool sb_fetch(SqlStatement* statement) { return sb_ok(odbc::fetch(statement->handle)); }
bool sb_cancel(SqlStatement* statement) { return sb_ok(odbc::cancel(statement->handle)); }

bool sb_close_cursor(SqlStatement* statement) {
  // Both steps run even if the first fails, so the columns do not stay bound to the caller's
  // buffer.
  const bool closed = sb_end_cursor(statement);
  const bool unbound = sb_ok(odbc::free_stmt(statement->handle, odbc::kUnbind));
  statement->bound_buffer = nullptr;
  return closed && unbound;
}

bool sb_end_cursor(SqlStatement* statement) {
  statement->cursor_state = kCursorNone;
  return sb_ok(odbc::free_stmt(statement->handle, odbc::kClose));
}

void sb_one_row_per_fetch(SqlStatement* statement) {
  odbc::free_stmt(statement->handle, odbc::kUnbind);
  statement->bound_buffer = nullptr;
  // Back to one row: a driver that took the row array takes this too.
  if (!sb_ok(odbc::set_row_array(statement->handle, 1, 0, nullptr)))
    sb_log(sql_log_class::kErrors, "%p - one row per fetch refused\n", static_cast<void*>(statement));
  statement->row_array = false;
  statement->rows_per_fetch = 1;
}

// Changes only the block's own record; the handle is not touched. The next sb_exec with a text
// then has to prepare it.
void sb_forget_prepared(SqlStatement* statement) {
  statement->prepared.clear();
  statement->bound_buffer = nullptr;
}

void sb_forget_prepared(SqlDataSource* source) {
  for (auto& s : source->statements) sb_forget_prepared(s.get());
  for (auto& s : source->private_statements) {
    sb_forget_prepared(s.get());
    // Second handles are in no list of their own and are reached only through their owner.
    if (s->second) sb_forget_prepared(s->second.get());
  }
}

namespace {

// The status of the last failure on the statement's handle (or, with
// on_connection, on its connection's: where a commit reports).
uint32_t error_status(SqlStatement* statement, bool on_connection, odbc::Diagnostic* out) {
  odbc::Diagnostic diagnostic;
  odbc::Handle connection = statement && statement->connection ? statement->connection->handle : nullptr;
  // A null statement handle makes the driver manager report for the connection instead.
  odbc::Handle handle = statement && !on_connection ? statement->handle : nullptr;
  const odbc::Return rc = odbc::error(odbc::environment(), connection, handle, diagnostic);
  uint32_t status = kFmNotFound;
  if (sb_ok(rc)) {
    sb_log(sql_log_class::kErrors, "%p - sqlstat = %s - err = %s\n", static_cast<void*>(statement), diagnostic.state,
           diagnostic.text.c_str());
    // The driver's own words, without the "[vendor][driver]" prefixes.
    std::string text = diagnostic.text;
    // The text after the last bracket is kept: "[a][b] no such table" becomes "no such table". If
    // nothing follows the bracket, the whole text stays. The log line above and the caller's
    // diagnostic keep the prefixes.
    if (const size_t bracket = text.rfind(']'); bracket != std::string::npos) {
      const size_t start = text.find_first_not_of("] ", bracket);
      if (start != std::string::npos) text = text.substr(start);
    }
    record_system_error_text(text.c_str(), 0);
    status = status_of(diagnostic);
  }
  sb_log(sql_log_class::kErrors, "%p received status of %d, mapped to %u\n", static_cast<void*>(statement), rc, status);
  if (out) *out = diagnostic;
  return status;
}

}  // namespace

uint32_t sb_error(SqlStatement* statement, odbc::Diagnostic* out) { return error_status(statement, false, out); }

// A free private statement comes back with its connection, its second handle and their prepared
// texts; its old transaction was already ended by sb_free_private_stmt.
SqlStatement* sb_private_stmt(SqlDataSource* source) {
  for (auto& s : source->private_statements)
    if (!s->in_use && s->connection->connected) {
      s->in_use = true;
      return s.get();
    }
  SqlConnection* connection =
      new_connection(source, source->private_connections, source->dbms == "PostgreSQL" ? kPostgresWholeRollback : "");
  if (!connection) return nullptr;
  auto statement = std::make_unique<SqlStatement>();
  statement->connection = connection;
  statement->source = source;
  // Autocommit goes off before any statement can run, so that the first one already opens a
  // transaction that lasts until sb_end_transaction.
  if (!sb_ok(odbc::set_autocommit(connection->handle, false)) ||
      !sb_ok(odbc::alloc_stmt(connection->handle, &statement->handle))) {
    sb_error(statement.get());
    statement->handle = nullptr;
    connection->in_use = false;
    return nullptr;
  }
  statement->in_use = true;
  statement->cursor_number = ++next_cursor_number;
  source->private_statements.push_back(std::move(statement));
  return source->private_statements.back().get();
}

// The second handle belongs to the first and stays with it when the private statement is given
// back, so the next user finds it ready.
SqlStatement* sb_private_second(SqlStatement* statement) {
  if (statement->second) return statement->second.get();
  auto second = std::make_unique<SqlStatement>();
  second->connection = statement->connection;
  second->source = statement->source;
  if (!sb_ok(odbc::alloc_stmt(statement->connection->handle, &second->handle))) {
    sb_error(statement);
    return nullptr;
  }
  second->in_use = true;
  second->cursor_number = ++next_cursor_number;
  statement->second = std::move(second);
  return statement->second.get();
}

// The cursors on both handles are closed first, so none is open across the end of the transaction.
// The second keeps its column bindings, the first loses them.
bool sb_end_transaction(SqlStatement* statement, bool commit, uint32_t* status) {
  sb_close_cursor(statement);
  if (statement->second) sb_end_cursor(statement->second.get());
  sb_log(sql_log_class::kStatements, "%p - %s\n", static_cast<void*>(statement), commit ? "commit" : "rollback");
  if (sb_ok(odbc::end_transaction(statement->connection->handle, commit))) return true;
  const uint32_t why = error_status(statement, true, nullptr);
  // Not-found here only means that the driver gave no diagnostic; passed on, it would read as a
  // missing record rather than a failed commit.
  if (status) *status = why == kFmNotFound ? kFmOtherError : why;
  return false;
}

void sb_free_private_stmt(SqlStatement* statement) {
  if (!statement) return;
  // Always a roll back: work that is to last must have been committed with sb_end_transaction
  // before. It also releases the row locks before another caller can take the statement.
  sb_end_transaction(statement, false);
  statement->in_use = false;
}

namespace {

void end_connections(std::vector<std::unique_ptr<SqlStatement>>& statements,
                     std::vector<std::unique_ptr<SqlConnection>>& connections, bool roll_back) {
  auto drop = [](SqlStatement* s) {
    odbc::cancel(s->handle);
    odbc::free_stmt(s->handle, odbc::kClose);
    odbc::free_stmt(s->handle, odbc::kDrop);
  };
  // Statement handles are dropped before their connections are closed, the second handle before
  // its owner.
  for (auto& s : statements) {
    if (!s->handle || !s->connection->connected) continue;
    if (s->second && s->second->handle) drop(s->second.get());
    drop(s.get());
  }
  for (auto& c : connections)
    if (c->handle) {
      // ODBC refuses to disconnect while a transaction is open, so connections in manual commit
      // are rolled back first.
      if (c->connected && roll_back) odbc::end_transaction(c->handle, false);
      if (c->connected) odbc::disconnect(c->handle);
      odbc::free_connect(c->handle);
    }
}

}  // namespace

void sb_abandon_connections() {
  // release() gives up each block without destroying it, so its memory stays allocated and clear()
  // finds only null pointers.
  for (auto& source : data_sources) static_cast<void>(source.release());
  data_sources.clear();
}

void sb_disconnect_all() {
  for (auto& source : data_sources) {
    end_connections(source->statements, source->connections, false);
    end_connections(source->private_statements, source->private_connections, true);
  }
  // Frees the blocks, and with them every connection and statement pointer handed out before;
  // callers must drop theirs.
  data_sources.clear();
}

}  // namespace vorn
