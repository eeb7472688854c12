// The ODBC driver manager (unixODBC), loaded at run time.
//
// The library is loaded with dlopen by the name VORN_ODBC_LIB gives, default
// "libodbc.so.2", and its entry points are looked up by name once; the
// calls below go through them. Nothing above this layer sees the ODBC
// headers: handles are opaque pointers, lengths 64-bit (SQLLEN on 64-bit
// unixODBC), and the codes the SQL driver needs are repeated here.
//
// Connections are always made without a window and without prompting: a
// driver that lacks something fails the connect instead of asking.
#pragma once

#include <cstdint>
#include <string>

namespace vorn::odbc {

using Handle = void*;
using Return = int16_t;

constexpr Return kSuccess = 0;
constexpr Return kSuccessWithInfo = 1;
constexpr Return kNoData = 100;
constexpr Return kError = -1;

constexpr int64_t kNullData = -1;  // a length indicator: the value is NULL
constexpr int64_t kNts = -3;       // a length indicator: zero-terminated text

// C types of bound buffers.
constexpr int16_t kCChar = 1;
constexpr int16_t kCShort = -15;   // signed 16-bit
constexpr int16_t kCULong = -18;   // unsigned 32-bit
constexpr int16_t kCUShort = -17;  // unsigned 16-bit

// SQL types (the ODBC 2 codes that the catalogue answers while the
// environment asks for ODBC 2 behaviour).
constexpr int16_t kSqlLongVarchar = -1;
constexpr int16_t kSqlChar = 1;
constexpr int16_t kSqlNumeric = 2;
constexpr int16_t kSqlDecimal = 3;
constexpr int16_t kSqlInteger = 4;
constexpr int16_t kSqlSmallint = 5;
constexpr int16_t kSqlFloat = 6;
constexpr int16_t kSqlReal = 7;
constexpr int16_t kSqlDouble = 8;
constexpr int16_t kSqlDate = 9;
constexpr int16_t kSqlTime = 10;
constexpr int16_t kSqlTimestamp = 11;
constexpr int16_t kSqlVarchar = 12;
constexpr int16_t kSqlBigint = -5;
constexpr int16_t kSqlTinyint = -6;
constexpr int16_t kSqlBit = -7;

// SQLFreeStmt options.
constexpr uint16_t kClose = 0;
constexpr uint16_t kDrop = 1;
constexpr uint16_t kUnbind = 2;

// SQLGetInfo: the number of active statements a connection carries.
constexpr uint16_t kInfoActiveStatements = 1;

// Loads the driver manager and its entry points, and allocates the
// environment. A library already loaded answers true at once. On failure
// error names the reason: the library that cannot be loaded, or "Unable to
// find address of NAME function" for the first entry point missing; the
// next call tries again.
bool load(std::string& error);
bool loaded();
// The environment handle of the loaded library.
Handle environment();

Return alloc_connect(Handle* connection);
// Connects with the given connection text (no window, no prompt).
Return driver_connect(Handle connection, const std::string& text);
Return get_info_u16(Handle connection, uint16_t type, uint16_t* value);
// SQLGetInfo of a text (kInfoDbmsName: the server's product name).
Return get_info_text(Handle connection, uint16_t type, std::string& value);
constexpr uint16_t kInfoDbmsName = 17;
// Manual commit (off) or each statement its own transaction (on).
Return set_autocommit(Handle connection, bool on);
// Commits or rolls back the connection's transaction.
Return end_transaction(Handle connection, bool commit);
Return disconnect(Handle connection);
Return free_connect(Handle connection);

Return alloc_stmt(Handle connection, Handle* statement);
Return prepare(Handle statement, const std::string& text);
Return execute(Handle statement);
Return fetch(Handle statement);
Return cancel(Handle statement);
Return free_stmt(Handle statement, uint16_t option);
Return row_count(Handle statement, int64_t* count);
Return bind_col(Handle statement, uint16_t column, int16_t c_type, void* buffer, int64_t length,
                int64_t* indicator);
// An input parameter: value and indicator must stay where they are until
// the statement was executed.
Return bind_parameter(Handle statement, uint16_t number, int16_t c_type, int16_t sql_type, uint64_t column_size,
                      int16_t decimals, void* value, int64_t length, int64_t* indicator);
// Row arrays: each fetch fills up to rows rows, row-wise (a column's buffer
// and indicator of row i lie i * row_size bytes after the ones bound), and
// puts how many it filled in *fetched. rows 1, row_size 0 and fetched null
// give one row per fetch again. kError when the driver manager cannot set
// statement attributes; a driver may refuse too.
Return set_row_array(Handle statement, uint64_t rows, uint64_t row_size, uint64_t* fetched);
// Changes only the number of rows a fetch fills (set_row_array first).
Return set_rows_per_fetch(Handle statement, uint64_t rows);
Return get_type_info(Handle statement, int16_t sql_type);
// The columns of one table (no qualifier, no owner, every column).
Return columns(Handle statement, const std::string& table);

// One diagnostic of the statement, connection or environment given (the
// others null); kNoData when there is none left.
struct Diagnostic {
  char state[6] = {};
  int32_t native = 0;
  std::string text;
};
Return error(Handle environment, Handle connection, Handle statement, Diagnostic& out);

}  // namespace vorn::odbc
