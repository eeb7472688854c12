// The type catalogue of a data source and the column type a field gets.
//
// The catalogue is read once per data source (SQLGetTypeInfo for all types)
// and kept in its order without the auto-increment types. A type is found by
// its SQL type code: the first row of that code.
//
// Column types by field (the schema other users of the database see):
//   alpha, logic      character of the stored length: varchar, char, long
//                     varchar, the first whose precision holds it
//   packed n,d        numeric or decimal (n+d, d) when one holds it; with no
//                     decimals also real, float, double; else character n+2
//   binary 1/2/4      signed: tinyint, smallint, integer as they hold the
//                     width, else character of 4/6/11; unsigned: the next
//                     wider integer (a 4-byte unsigned needs bigint) so that
//                     every value keeps its value, else character of 3/5/10
//   date              century..day: date; hour..second: time; otherwise, and
//                     when those are missing, character of two digits per
//                     element
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

struct SqlStatement;
struct SqlField;

struct SqlTypeRow {
  std::string name;
  int16_t sql_type = 0;
  uint32_t precision = 0;
  bool unsigned_type = false;
  int16_t min_scale = 0;
  int16_t max_scale = 0;
  bool takes_length = false;  // the type's text carries "(n)" (its create parameters ask for a length)
};

// Reads the catalogue on the statement (its cursor is closed afterwards).
bool sb_load_types(SqlStatement* statement, std::vector<SqlTypeRow>& out);

const SqlTypeRow* sb_find_type(const std::vector<SqlTypeRow>& types, int16_t sql_type);

// The column type of one occurrence of field, or null when none fits.
// length receives the length written in "(n)" (precision for decimals).
const SqlTypeRow* sb_pick_type(const std::vector<SqlTypeRow>& types, const SqlField& field, uint32_t* length);

// " name", " name(n)" or " name(p,s)" for the field's column; empty when the
// field cannot be a column.
std::string sb_col_type(const std::vector<SqlTypeRow>& types, const SqlField& field);

}  // namespace vorn
