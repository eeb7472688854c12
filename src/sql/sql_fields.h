// The fields of an SQL file's record, as the dictionary describes them, and
// the columns they become.
//
// A field of count n gives n columns named "%s_%d" (occurrence 1..n); a
// field of count 0 gives none. Column names are the field name in lower
// case without trailing blanks, inner blanks as "_". They are always
// written quoted, so reserved words ("user", "order") work.
//
// Where the fields come from: the dictionary's ELEMENT records of the file.
// The dictionary sits above the file manager, so the driver asks
// sql_field_source, which the engine's wiring points at the dictionary's
// reader (dictionary/record_fields.h); when it is unset or finds no fields,
// a create or open fails with 200340 / 200640 as when the description
// cannot be opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

struct lfb;

// Data types of fields.
constexpr uint8_t kFieldAlpha = 1;
constexpr uint8_t kFieldBinary = 5;
constexpr uint8_t kFieldPacked = 8;
constexpr uint8_t kFieldLogic = 11;
// 3, 4, 6, 7, 9, 10 are dates in the stored forms of the same numbers
// (conversions/date_internal.h).
bool sql_is_date_type(uint8_t data_type);

struct SqlField {
  std::string name;         // up to 22 characters
  uint8_t data_type = kFieldAlpha;
  uint16_t offset = 0;      // of the first occurrence
  uint16_t length = 0;      // of one occurrence
  uint16_t count = 1;       // occurrences
  bool is_signed = true;    // sign flag "1"
  uint8_t digits = 0;       // packed: integer digits
  uint8_t decimals = 0;     // packed: digits after the point
  uint8_t date_hi = 0;      // dates: highest element (8 century ... 1 hundredths)
  uint8_t date_lo = 0;      // dates: lowest element
  std::string date_mask;    // dates: the stored form's source mask
};

// The column name of occurrence (1..count) of field; occurrence 0 for a
// field of count 1.
std::string sql_column_name(const SqlField& field, int occurrence);

// An identifier as SQL text: in double quotes, a quote inside doubled.
std::string sql_quote(const std::string& identifier);

struct SqlFieldSource {
  bool (*read)(const lfb* file, std::vector<SqlField>& out) = nullptr;
};
extern SqlFieldSource sql_field_source;

}  // namespace vorn
