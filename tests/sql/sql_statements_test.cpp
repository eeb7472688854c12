// The SQL text the driver builds, without a database: column types from a
// catalogue, and where clauses of key searches with their parameters.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "sql/sql_rows.h"
#include "sql/sql_types.h"
#include "support/test_env.h"

namespace vorn {
namespace {

SqlTypeRow row(const char* name, int16_t type, uint32_t precision, bool takes_length, int16_t min_scale = 0,
               int16_t max_scale = 0) {
  SqlTypeRow r;
  r.name = name;
  r.sql_type = type;
  r.precision = precision;
  r.takes_length = takes_length;
  r.min_scale = min_scale;
  r.max_scale = max_scale;
  return r;
}

SqlField field(uint8_t type, uint16_t length, bool is_signed = true, uint8_t digits = 0, uint8_t decimals = 0) {
  SqlField f;
  f.name = "F";
  f.data_type = type;
  f.length = length;
  f.is_signed = is_signed;
  f.digits = digits;
  f.decimals = decimals;
  return f;
}

SqlField date(uint8_t hi, uint8_t lo) {
  SqlField f = field(4, 8);
  f.date_hi = hi;
  f.date_lo = lo;
  return f;
}

TEST(SqlColumnTypes, EachFieldKindFromTheCatalogue) {
  using namespace odbc;
  // A server with the usual types, in catalogue order.
  const std::vector<SqlTypeRow> full = {
      row("tinyint", kSqlTinyint, 3, false), row("bigint", kSqlBigint, 19, false),
      row("text", kSqlLongVarchar, 1000000, false), row("char", kSqlChar, 255, true),
      row("numeric", kSqlNumeric, 38, true, 0, 38), row("integer", kSqlInteger, 10, false),
      row("smallint", kSqlSmallint, 5, false), row("real", kSqlReal, 7, false),
      row("varchar", kSqlVarchar, 255, true), row("date", kSqlDate, 10, false), row("time", kSqlTime, 8, false),
  };
  // One that knows characters and integers only.
  const std::vector<SqlTypeRow> poor = {row("varchar", kSqlVarchar, 100, true), row("integer", kSqlInteger, 10, false)};
  const struct {
    const std::vector<SqlTypeRow>* types;
    SqlField field;
    const char* text;
  } cases[] = {
      {&full, field(kFieldAlpha, 20), " varchar(20)"},
      {&full, field(kFieldLogic, 1), " varchar(1)"},
      {&full, field(kFieldAlpha, 300), " text"},  // beyond varchar and char: no "(n)" on a long type
      {&poor, field(kFieldAlpha, 300), ""},       // no type holds it: the field cannot be a column
      {&full, field(kFieldPacked, 5, true, 7, 2), " numeric(9,2)"},
      {&poor, field(kFieldPacked, 5, true, 7, 2), " varchar(11)"},
      {&full, field(kFieldBinary, 1), " tinyint"},
      {&full, field(kFieldBinary, 2), " smallint"},
      {&full, field(kFieldBinary, 4), " integer"},
      // Unsigned fields take the next wider integer: every value fits.
      {&full, field(kFieldBinary, 1, false), " smallint"},
      {&full, field(kFieldBinary, 2, false), " integer"},
      {&full, field(kFieldBinary, 4, false), " bigint"},
      {&poor, field(kFieldBinary, 4, false), " varchar(10)"},
      {&poor, field(kFieldBinary, 1), " integer"},
      {&full, date(8, 5), " date"},
      {&full, date(4, 2), " time"},
      {&full, date(8, 2), " varchar(14)"},
      {&poor, date(8, 5), " varchar(8)"},
      {&full, field(12, 4), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sb_col_type(*c.types, c.field), c.text)
        << "type " << int(c.field.data_type) << " length " << c.field.length << " signed " << c.field.is_signed;
}

// A table of three alpha key parts a, b, c (the middle one descending) as
// the field map would hold it.
SqlTable three_part_table() {
  SqlTable t;
  t.table_name = t.select_name = "t";
  t.record_length = 9;
  for (int i = 0; i < 3; ++i) {
    SqlColumn c;
    c.name = std::string(1, static_cast<char>('a' + i));
    c.column_no = static_cast<int16_t>(i + 1);
    c.offset = 3 * i;
    c.field = field(kFieldAlpha, 3);
    c.field.offset = static_cast<uint16_t>(c.offset);
    c.sql_type = odbc::kSqlVarchar;
    c.key = true;
    t.field_map.push_back(c);
  }
  t.keys = {SqlKey{true, {{0, 3, false}, {3, 3, true}, {6, 3, false}}}};
  t.mapped = true;
  return t;
}

TEST(SqlWhereClause, KeyOrderAsAnOrChain) {
  const SqlTable t = three_part_table();
  const uint8_t key[] = {'x', ' ', ' ', 'y', '\'', ' ', 'z', ' ', ' '};
  const uint8_t blank_ended[] = {'x', ' '};
  const uint8_t last_byte[] = {0xFF};
  // A key that ends inside a part (a, ascending, or b, descending) stands
  // for the values of that part that begin with the bytes given.
  const struct {
    SqlKeyMatch match;
    const uint8_t* key;
    uint16_t length;
    const char* text;
    std::vector<std::string> values;
  } cases[] = {
      {SqlKeyMatch::kEqual, key, 0, " where( \"a\" = ? and \"b\" = ? and \"c\" = ? )", {"x", "y'", "z"}},
      {SqlKeyMatch::kGreaterOrEqual, key, 0,
       " where( \"a\" >= ? and \"b\" <= ? and \"c\" >= ? ) or ( \"a\" >= ? and \"b\" < ? ) or ( \"a\" > ? )",
       {"x", "y'", "z", "x", "y'", "x"}},
      {SqlKeyMatch::kGreater, key, 0,
       " where( \"a\" >= ? and \"b\" <= ? and \"c\" > ? ) or ( \"a\" >= ? and \"b\" < ? ) or ( \"a\" > ? )",
       {"x", "y'", "z", "x", "y'", "x"}},
      {SqlKeyMatch::kEqual, key, 4, " where( \"a\" = ? and ( \"b\" >= ? and \"b\" < ? ) )", {"x", "y", "z"}},
      {SqlKeyMatch::kGreaterOrEqual, key, 4, " where( \"a\" >= ? and \"b\" < ? ) or ( \"a\" > ? )", {"x", "z", "x"}},
      {SqlKeyMatch::kGreater, key, 4, " where( \"a\" >= ? and \"b\" < ? ) or ( \"a\" > ? )", {"x", "y", "x"}},
      {SqlKeyMatch::kEqual, key, 1, " where( ( \"a\" >= ? and \"a\" < ? ) )", {"x", "y"}},
      {SqlKeyMatch::kGreaterOrEqual, key, 1, " where( \"a\" >= ? )", {"x"}},
      {SqlKeyMatch::kGreater, key, 1, " where( \"a\" >= ? )", {"y"}},
      // Values are stored without trailing blanks: "x" begins with "x " too.
      {SqlKeyMatch::kEqual, blank_ended, 2, " where( ( \"a\" = ? or ( \"a\" >= ? and \"a\" < ? ) ) )",
       {"x", "x ", "x!"}},
      // Nothing follows the bytes 0xFF.
      {SqlKeyMatch::kEqual, last_byte, 1, " where( \"a\" >= ? )", {"\xFF"}},
      {SqlKeyMatch::kGreater, last_byte, 1, " where( 1 = 0 )", {}},
      {SqlKeyMatch::kAll, key, 0, "", {}},
  };
  for (const auto& c : cases) {
    std::string text, why;
    std::vector<SqlParam> params;
    ASSERT_TRUE(sb_where(t, SqlKeySearch{c.match, 0, c.key, c.length}, text, params, why)) << why;
    EXPECT_EQ(text, c.text);
    std::vector<std::string> values;
    for (const SqlParam& p : params) values.push_back(p.value);
    EXPECT_EQ(values, c.values) << c.text;
  }
  EXPECT_EQ(sb_order_by(t, 0), " order by \"a\", \"b\" desc, \"c\" ");
}

}  // namespace
}  // namespace vorn
