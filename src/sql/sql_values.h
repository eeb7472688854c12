// Field values to and from SQL: every value travels as characters, a
// bound parameter on the way in and a column received as characters on the
// way out. Nothing of a value is ever written into SQL text.
//
// As characters, by field:
//   alpha        the bytes without trailing blanks (at least one); bytes
//                above 127 unchanged; a NUL is refused
//   logic        "1" when the field holds "1", else "0"
//   binary       the 1-, 2- or 4-byte value in decimal, unsigned fields as
//                unsigned (4294967295 stays 4294967295)
//   packed       "-" when the sign nibble is the negative one, the digits,
//                "." before the decimals; a digit nibble above 9 or a sign
//                nibble below A is refused
//   dates        date columns "CCYY-MM-DD", time "HH:MM:SS", timestamp
//                "CCYY-MM-DD HH:MM:SS", character columns two digits per
//                element from the highest down
//
// NULL: with the empty-value test (inserts and updates) a column that is not
// part of a key is sent as NULL when it is empty: a blank alpha field, a
// null date, or a field equal to the default record's bytes at its place.
// Key columns are never NULL: a blank key field goes as its bytes. A NULL
// received becomes the default record's bytes, or without one the field's
// empty value (blanks, zero, the null date).
#pragma once

#include <cstdint>
#include <string>

#include "sql/sql_connections.h"
#include "sql/sql_fields.h"

namespace vorn {

// One entry of a table's field map: a column and the field occurrence it
// holds.
struct SqlColumn {
  std::string name;           // as the data source describes it
  int16_t column_no = -1;     // from 1; -1 for a field that is no column (an alignment filler)
  int32_t offset = 0;         // in the record
  SqlField field;             // the occurrence: offset and length of one value
  int16_t sql_type = 0;
  uint32_t column_length = 0;
  bool key = false;           // some key of the file names it
  uint32_t staging = 0;       // where in the staging area it is received
  uint32_t staging_length = 0;
  char date_mask[60] = {};    // dates: the compiled mask
  uint16_t date_mask_len = 0;
  uint8_t date_type = 0;
  uint8_t date_julian = 0;
};

// Compiles the date mask of a date column; false when it does not compile.
bool sb_prepare_column(SqlColumn& column);

// The column's value in record as a parameter. False, with the reason in
// why, when the field holds something that is not its kind of value.
bool sb_param_value(const SqlColumn& column, const uint8_t* record, const uint8_t* default_record, bool empty_test,
                    SqlParam& out, std::string& why);

// A received column (text of length, or indicator kNullData) into the field
// at its place in record. False, with the reason, when the text is not a
// value of the field.
bool sb_put_value(const SqlColumn& column, const char* text, int64_t length, uint8_t* record,
                  const uint8_t* default_record, std::string& why);

}  // namespace vorn
