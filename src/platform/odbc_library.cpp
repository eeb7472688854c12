/*
 * Forwards calls to a driver manager library opened at run time, through a table of function
 * pointers that load fills once. load gathers the pointers and an environment handle in locals and
 * copies them to the shared statics only when everything required succeeded. The forwarding calls
 * do not check for that, so load must have answered true before one is made. They convert between
 * the header's plain types and the ODBC ones and hand the driver manager's return code back as it
 * is.
 */
#include "platform/odbc_library.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dynamic_library.h"
#include "platform/environment.h"

namespace vorn::odbc {

// bind_col and bind_parameter pass the caller's int64_t indicators on as SQLLEN pointers, which
// works only while both types have one size.
static_assert(sizeof(SQLLEN) == sizeof(int64_t), "64-bit unixODBC lengths");
// The header's codes go to the driver manager unconverted, so a value that differs from the ODBC
// headers has to stop the build here.
static_assert(SQL_NULL_DATA == kNullData && SQL_NTS == kNts && SQL_NO_DATA == kNoData);
static_assert(SQL_C_CHAR == kCChar && SQL_C_SSHORT == kCShort && SQL_C_ULONG == kCULong && SQL_C_USHORT == kCUShort);
static_assert(SQL_VARCHAR == kSqlVarchar && SQL_DATE == kSqlDate && SQL_TIMESTAMP == kSqlTimestamp &&
              SQL_BIGINT == kSqlBigint && SQL_TINYINT == kSqlTinyint && SQL_BIT == kSqlBit);
static_assert(SQL_CLOSE == kClose && SQL_UNBIND == kUnbind && SQL_ACTIVE_STATEMENTS == kInfoActiveStatements &&
              SQL_DBMS_NAME == kInfoDbmsName);

namespace {

// The entry points, in the order they are looked up: the fourteen the
// driver has always taken, then those that bound parameters, the end of a
// connection, row counts and the transactions of row locks need.
struct EntryPoints {
  // decltype takes each signature from the headers without referring to the function itself, so
  // these members create no link-time need for the library.
  decltype(&::SQLError) SQLError;
  decltype(&::SQLGetTypeInfo) SQLGetTypeInfo;
  decltype(&::SQLAllocConnect) SQLAllocConnect;
  decltype(&::SQLDriverConnect) SQLDriverConnect;
  decltype(&::SQLGetInfo) SQLGetInfo;
  decltype(&::SQLAllocStmt) SQLAllocStmt;
  decltype(&::SQLBindCol) SQLBindCol;
  decltype(&::SQLFetch) SQLFetch;
  decltype(&::SQLCancel) SQLCancel;
  decltype(&::SQLPrepare) SQLPrepare;
  decltype(&::SQLExecute) SQLExecute;
  decltype(&::SQLFreeStmt) SQLFreeStmt;
  decltype(&::SQLAllocEnv) SQLAllocEnv;
  decltype(&::SQLColumns) SQLColumns;
  decltype(&::SQLBindParameter) SQLBindParameter;
  decltype(&::SQLDisconnect) SQLDisconnect;
  decltype(&::SQLFreeConnect) SQLFreeConnect;
  decltype(&::SQLRowCount) SQLRowCount;
  decltype(&::SQLSetConnectOption) SQLSetConnectOption;
  decltype(&::SQLTransact) SQLTransact;
  // Looked up but not required: without it every fetch returns one row.
  decltype(&::SQLSetStmtAttr) SQLSetStmtAttr;
};

// These three change together at the end of load; until then the pointers and the environment are
// null.
EntryPoints api;
bool api_loaded = false;
SQLHENV env = nullptr;

// Looks name up and stores it in slot with the slot's own function type. With SQLFetch missing,
// error becomes "Unable to find address of SQLFetch function".
template <typename F>
bool resolve(void* library, F& slot, const char* name, std::string& error) {
  slot = reinterpret_cast<F>(library_routine(library, name));
  if (!slot) error = std::string("Unable to find address of ") + name + " function";
  return slot != nullptr;
}

// The ODBC signatures take input text as non-const, hence the cast. The pointer holds only while
// text lives and is unchanged.
SQLCHAR* chars(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

}  // namespace

bool load(std::string& error) {
  if (api_loaded) return true;
  // A variable set to empty text counts as not set, and the default name is used.
  const char* configured = env_value(EnvVar::odbc_lib);
  const std::string name = configured && *configured ? configured : "libodbc.so.2";
  void* library = load_library(name);
  if (!library) {
    error = "Unable to load the ODBC driver manager " + name;
    return false;
  }
  // Filled locally, so that a missing entry point leaves api untouched and a later call starts
  // afresh.
  EntryPoints found{};
// One spelling serves as both member and looked-up name; the hidden return leaves load at the
// first name missing.
#define VORN_ODBC_ENTRY(fn) \
  if (!resolve(library, found.fn, #fn, error)) return false;
  VORN_ODBC_ENTRY(SQLError)
  VORN_ODBC_ENTRY(SQLGetTypeInfo)
  VORN_ODBC_ENTRY(SQLAllocConnect)
  VORN_ODBC_ENTRY(SQLDriverConnect)
  VORN_ODBC_ENTRY(SQLGetInfo)
  VORN_ODBC_ENTRY(SQLAllocStmt)
  VORN_ODBC_ENTRY(SQLBindCol)
  VORN_ODBC_ENTRY(SQLFetch)
  VORN_ODBC_ENTRY(SQLCancel)
  VORN_ODBC_ENTRY(SQLPrepare)
  VORN_ODBC_ENTRY(SQLExecute)
  VORN_ODBC_ENTRY(SQLFreeStmt)
  VORN_ODBC_ENTRY(SQLAllocEnv)
  VORN_ODBC_ENTRY(SQLColumns)
  VORN_ODBC_ENTRY(SQLBindParameter)
  VORN_ODBC_ENTRY(SQLDisconnect)
  VORN_ODBC_ENTRY(SQLFreeConnect)
  VORN_ODBC_ENTRY(SQLRowCount)
  VORN_ODBC_ENTRY(SQLSetConnectOption)
  VORN_ODBC_ENTRY(SQLTransact)
#undef VORN_ODBC_ENTRY
  found.SQLSetStmtAttr = reinterpret_cast<decltype(found.SQLSetStmtAttr)>(library_routine(library, "SQLSetStmtAttr"));
  // Allocated through found, because api is still empty at this point.
  SQLHENV new_env = nullptr;
  const SQLRETURN rc = found.SQLAllocEnv(&new_env);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    error = "Unable to allocate the ODBC environment";
    return false;
  }
  api = found;
  env = new_env;
  api_loaded = true;
  return true;
}

bool loaded() { return api_loaded; }
Handle environment() { return env; }

Return alloc_connect(Handle* connection) {
  // Starts null and is stored whatever the return code, so the caller never reads an uninitialised
  // handle after a failure.
  SQLHDBC dbc = nullptr;
  const Return rc = api.SQLAllocConnect(env, &dbc);
  *connection = dbc;
  return rc;
}

Return driver_connect(Handle connection, const std::string& text) {
  SQLCHAR out[128];
  return api.SQLDriverConnect(connection, nullptr, chars(text), SQL_NTS, out, sizeof out, nullptr,
                              SQL_DRIVER_NOPROMPT);
}

Return get_info_u16(Handle connection, uint16_t type, uint16_t* value) {
  return api.SQLGetInfo(connection, type, value, sizeof *value, nullptr);
}

Return get_info_text(Handle connection, uint16_t type, std::string& value) {
  char text[128] = {};
  SQLSMALLINT length = 0;
  const Return rc = api.SQLGetInfo(connection, type, text, sizeof text, &length);
  // The reported length is that of the full text, even when the buffer cut it: 200 reported for
  // this buffer of 128 keeps 127 characters. A negative length gives empty text.
  value.assign(text, std::min<size_t>(length < 0 ? 0 : static_cast<size_t>(length), sizeof text - 1));
  return rc;
}

Return set_autocommit(Handle connection, bool on) {
  return api.SQLSetConnectOption(connection, SQL_AUTOCOMMIT, on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
}

// The connection must not be null: ODBC would then end the transactions of every connection in the
// environment.
Return end_transaction(Handle connection, bool commit) {
  return api.SQLTransact(env, connection, commit ? SQL_COMMIT : SQL_ROLLBACK);
}

Return disconnect(Handle connection) { return api.SQLDisconnect(connection); }
Return free_connect(Handle connection) { return api.SQLFreeConnect(connection); }

Return alloc_stmt(Handle connection, Handle* statement) {
  SQLHSTMT stmt = nullptr;
  const Return rc = api.SQLAllocStmt(connection, &stmt);
  *statement = stmt;
  return rc;
}

Return prepare(Handle statement, const std::string& text) { return api.SQLPrepare(statement, chars(text), SQL_NTS); }
Return execute(Handle statement) { return api.SQLExecute(statement); }
Return fetch(Handle statement) { return api.SQLFetch(statement); }
Return cancel(Handle statement) { return api.SQLCancel(statement); }
// kDrop frees the statement handle itself, which must not be used afterwards; kClose and kUnbind
// keep it.
Return free_stmt(Handle statement, uint16_t option) { return api.SQLFreeStmt(statement, option); }

// The array size comes last, so a refused row size or count pointer never leaves a fetch filling
// many rows with the wrong layout. With row_size 64, row 3 lies 192 bytes after the bound address.
// The driver manager keeps fetched, so it must stay valid for later fetches.
Return set_row_array(Handle statement, uint64_t rows, uint64_t row_size, uint64_t* fetched) {
  if (!api.SQLSetStmtAttr) return kError;
  static_assert(sizeof(SQLULEN) == sizeof(uint64_t), "64-bit unixODBC row counts");
  // Integer attributes travel in the pointer argument itself; nothing is read at that address.
  const auto value = [](uint64_t v) { return reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(v)); };
  Return rc = api.SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE, value(row_size), 0);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
    rc = api.SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
    rc = api.SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, value(rows), 0);
  return rc;
}

Return set_rows_per_fetch(Handle statement, uint64_t rows) {
  if (!api.SQLSetStmtAttr) return kError;
  return api.SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(rows)), 0);
}

Return row_count(Handle statement, int64_t* count) {
  SQLLEN n = 0;
  const Return rc = api.SQLRowCount(statement, &n);
  *count = n;
  return rc;
}

// Only the addresses are recorded here; each fetch writes through them, so buffer and indicator
// must outlive the binding.
Return bind_col(Handle statement, uint16_t column, int16_t c_type, void* buffer, int64_t length,
                int64_t* indicator) {
  return api.SQLBindCol(statement, column, c_type, buffer, length, reinterpret_cast<SQLLEN*>(indicator));
}

Return bind_parameter(Handle statement, uint16_t number, int16_t c_type, int16_t sql_type, uint64_t column_size,
                      int16_t decimals, void* value, int64_t length, int64_t* indicator) {
  return api.SQLBindParameter(statement, number, SQL_PARAM_INPUT, c_type, sql_type, column_size, decimals, value,
                              length, reinterpret_cast<SQLLEN*>(indicator));
}

Return get_type_info(Handle statement, int16_t sql_type) { return api.SQLGetTypeInfo(statement, sql_type); }

Return columns(Handle statement, const std::string& table) {
  return api.SQLColumns(statement, nullptr, 0, nullptr, 0, chars(table), static_cast<SQLSMALLINT>(table.size()),
                        nullptr, 0);
}

// Each successful call takes the next diagnostic of the handle, so callers can repeat it until
// kNoData. out is left unchanged when none is delivered.
Return error(Handle environment, Handle connection, Handle statement, Diagnostic& out) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[512] = {};
  SQLSMALLINT length = 0;
  const Return rc = api.SQLError(environment, connection, statement, state, &native, message, sizeof message, &length);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
  for (int i = 0; i < 5; ++i) out.state[i] = static_cast<char>(state[i]);
  out.state[5] = '\0';
  out.native = native;
  // As in get_info_text, the length may exceed the buffer: 600 keeps 511 characters.
  const size_t n = length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), sizeof message - 1);
  out.text.assign(reinterpret_cast<const char*>(message), n);
  return rc;
}

}  // namespace vorn::odbc
