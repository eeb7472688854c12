/*
 * Turns a data source's ODBC type catalogue into a list of rows and chooses from it the column
 * type that a record field is created with. sb_load_types fills the list from the fetched answer;
 * the pick functions then search it by SQL type code, trying codes in order of preference and
 * falling back to a character type. sb_col_type runs the same choice and writes it out as the type
 * text of a column. The row pointers handed back point into the caller's list, so they hold only
 * while that list is neither changed nor freed.
 */
#include "sql/sql_types.h"

#include <cstring>

#include "sql/sql_connections.h"
#include "sql/sql_fields.h"
#include "sql/sql_log.h"

namespace vorn {

namespace {

// The type of a character column of n characters.
const SqlTypeRow* pick_character(const std::vector<SqlTypeRow>& types, uint32_t n, uint32_t* length) {
  // The outer loop runs over the codes, so preference goes before catalogue order: a varchar row
  // that is wide enough wins even when a char row is listed earlier. Unlike sb_find_type, this
  // looks past a row that is too narrow to later rows of the same code.
  for (int16_t code : {odbc::kSqlVarchar, odbc::kSqlChar, odbc::kSqlLongVarchar})
    for (const SqlTypeRow& row : types)
      if (row.sql_type == code && row.precision >= n) {
        *length = n;
        return &row;
      }
  return nullptr;
}

// Tries the first catalogue row of each code; when that row is too narrow or its scale range
// leaves the scale out, the search goes on with the next code, not with another row of the same
// one.
const SqlTypeRow* first_holding(const std::vector<SqlTypeRow>& types, std::initializer_list<int16_t> codes,
                                uint32_t precision, int scale, bool check_scale) {
  for (int16_t code : codes) {
    const SqlTypeRow* row = sb_find_type(types, code);
    if (!row || row->precision < precision) continue;
    if (check_scale && (scale < row->min_scale || scale > row->max_scale)) continue;
    return row;
  }
  return nullptr;
}

const SqlTypeRow* pick_binary(const std::vector<SqlTypeRow>& types, const SqlField& f, uint32_t* length) {
  using namespace odbc;
  // Digits of the widest value, with a sign position for signed fields.
  const int width = f.length == 1 ? 0 : f.length == 2 ? 1 : 2;
  // Characters for the longest value of 1, 2 and 4 bytes: -128 takes 4, -32768 takes 6 and
  // -2147483648 takes 11. Without a sign, 255, 65535 and 4294967295 take 3, 5 and 10.
  static constexpr uint32_t kSignedDigits[] = {4, 6, 11};
  static constexpr uint32_t kUnsignedDigits[] = {3, 5, 10};
  std::initializer_list<int16_t> signed_codes[] = {{kSqlTinyint, kSqlSmallint, kSqlInteger},
                                                   {kSqlSmallint, kSqlInteger},
                                                   {kSqlInteger}};
  // The loop below takes the first code present without looking at its precision, so a list may
  // name only types whose range covers the field: 65535 does not fit a smallint, hence integer for
  // two unsigned bytes.
  std::initializer_list<int16_t> unsigned_codes[] = {{kSqlSmallint, kSqlInteger}, {kSqlInteger}, {kSqlBigint}};
  const uint32_t digits = f.is_signed ? kSignedDigits[width] : kUnsignedDigits[width];
  for (int16_t code : f.is_signed ? signed_codes[width] : unsigned_codes[width])
    if (const SqlTypeRow* row = sb_find_type(types, code)) {
      *length = digits;
      return row;
    }
  return pick_character(types, digits, length);
}

// The length counts two characters per element with both ends included: century to day (8 to 5)
// gives 2*3+2 = 8, hour to second (4 to 2) gives 6.
const SqlTypeRow* pick_date(const std::vector<SqlTypeRow>& types, const SqlField& f, uint32_t* length) {
  *length = 2u * (f.date_hi - f.date_lo) + 2;
  const SqlTypeRow* row = nullptr;
  // Only these exact ranges get a date or time type. A field from century to second (8 to 2) goes
  // to a character type of 14.
  if (f.date_hi == 8 && f.date_lo == 5) row = sb_find_type(types, odbc::kSqlDate);
  else if (f.date_hi == 4 && f.date_lo == 2) row = sb_find_type(types, odbc::kSqlTime);
  return row ? row : pick_character(types, *length, length);
}

}  // namespace

bool sb_load_types(SqlStatement* statement, std::vector<SqlTypeRow>& out) {
  // Emptied first, so that after a failed query the list holds nothing rather than an earlier
  // catalogue.
  out.clear();
  // The catalogue's answer takes the place of any statement prepared there.
  sb_close_cursor(statement);
  sb_forget_prepared(statement);
  if (!sb_ok(odbc::get_type_info(statement->handle, 0))) return false;
  // Each fetch writes its row into these bound variables. A null column sets only its length
  // indicator and leaves the variable with an older value, which is why the columns that may be
  // null are tested against kNullData before use.
  char name[128], create_params[128];
  int16_t sql_type = 0, min_scale = 0, max_scale = 0;
  uint32_t precision = 0;
  uint16_t unsigned_flag = 0, auto_increment = 0;
  int64_t name_len = 0, type_len = 0, params_len = 0, precision_len = 0, unsigned_len = 0, auto_len = 0,
          min_len = 0, max_len = 0;
  odbc::Handle h = statement->handle;
  odbc::bind_col(h, 1, odbc::kCChar, name, sizeof name, &name_len);
  odbc::bind_col(h, 2, odbc::kCShort, &sql_type, 0, &type_len);
  odbc::bind_col(h, 3, odbc::kCULong, &precision, 0, &precision_len);
  odbc::bind_col(h, 6, odbc::kCChar, create_params, sizeof create_params, &params_len);
  odbc::bind_col(h, 10, odbc::kCUShort, &unsigned_flag, 0, &unsigned_len);
  odbc::bind_col(h, 12, odbc::kCUShort, &auto_increment, 0, &auto_len);
  odbc::bind_col(h, 14, odbc::kCShort, &min_scale, 0, &min_len);
  odbc::bind_col(h, 15, odbc::kCShort, &max_scale, 0, &max_len);
  while (sb_ok(odbc::fetch(h))) {
    // Left out here so that a search by code cannot return an auto-increment type for an ordinary
    // field.
    if (auto_len != odbc::kNullData && auto_increment == 1) continue;
    SqlTypeRow row;
    row.name.assign(name, name_len == odbc::kNullData ? 0 : strnlen(name, sizeof name));
    row.sql_type = sql_type;
    row.precision = precision_len == odbc::kNullData ? 0 : precision;
    row.unsigned_type = unsigned_len != odbc::kNullData && unsigned_flag == 1;
    row.min_scale = min_len == odbc::kNullData ? 0 : min_scale;
    row.max_scale = max_len == odbc::kNullData ? 0 : max_scale;
    // A type takes "(n)" when its create parameters ask for one. Long
    // character types ("text") take none on most servers, which the
    // catalogue says this way.
    const bool has_params = params_len != odbc::kNullData && params_len > 0 && create_params[0] != '\0';
    const bool character = sql_type == odbc::kSqlChar || sql_type == odbc::kSqlVarchar;
    // char and varchar get their length even when the catalogue gives null parameters; a long
    // character type with null parameters gets none.
    row.takes_length = has_params || (character && params_len == odbc::kNullData);
    out.push_back(std::move(row));
  }
  sb_close_cursor(statement);
  return true;
}

const SqlTypeRow* sb_find_type(const std::vector<SqlTypeRow>& types, int16_t sql_type) {
  for (const SqlTypeRow& row : types)
    if (row.sql_type == sql_type) return &row;
  return nullptr;
}

const SqlTypeRow* sb_pick_type(const std::vector<SqlTypeRow>& types, const SqlField& f, uint32_t* length) {
  using namespace odbc;
  switch (f.data_type) {
    case kFieldAlpha:
    case kFieldLogic: return pick_character(types, f.length, length);
    case kFieldBinary: return pick_binary(types, f, length);
    case kFieldPacked: {
      const uint32_t precision = f.digits + f.decimals;
      *length = precision;
      // A field of 7 digits and 2 decimals needs precision 9 and a row whose scale range includes
      // 2.
      if (const SqlTypeRow* row = first_holding(types, {kSqlNumeric, kSqlDecimal}, precision, f.decimals, true))
        return row;
      // Approximate types are tried for whole numbers only, since binary floating point cannot
      // hold most decimal fractions exactly.
      if (f.decimals == 0)
        if (const SqlTypeRow* row = first_holding(types, {kSqlReal, kSqlFloat, kSqlDouble}, precision, 0, false))
          return row;
      return pick_character(types, f.digits + 2, length);
    }
    default: return sql_is_date_type(f.data_type) ? pick_date(types, f, length) : nullptr;
  }
}

std::string sb_col_type(const std::vector<SqlTypeRow>& types, const SqlField& f) {
  uint32_t length = 0;
  const SqlTypeRow* row = sb_pick_type(types, f, &length);
  if (!row) return {};
  const std::string name = " " + row->name;
  if (f.data_type == kFieldPacked) {
    // The precision covers both sides of the point: 7 digits and 2 decimals are written as (9,2).
    if (row->sql_type == odbc::kSqlNumeric || row->sql_type == odbc::kSqlDecimal)
      return name + "(" + std::to_string(f.digits + f.decimals) + "," + std::to_string(f.decimals) + ")";
    if (!row->takes_length) return name;
    // Characters: the digits, a point and a sign.
    return name + "(" + std::to_string(f.digits + f.decimals + (f.decimals > 0) + (f.is_signed ? 1 : 0)) + ")";
  }
  return row->takes_length ? name + "(" + std::to_string(length) + ")" : name;
}

}  // namespace vorn
