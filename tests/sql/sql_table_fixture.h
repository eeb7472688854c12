// A table of every stored field type on one of the real back ends, and
// records to put in it.
//
//   off len field          type                    column
//     0   6 code           alpha                   key 0, part 1
//     6   2 seq            binary, signed          key 0, part 2
//     8  20 name           alpha                   key 1 (duplicates)
//    28   8 user           alpha                   a reserved word
//    36   4 order          binary, unsigned        a reserved word; 2^31 and above
//    40   5 amount         packed 7.2
//    45   1 flag           logic
//    46   1 qty            binary, signed
//    47   3 tags x 3       alpha                   tags_1, tags_2, tags_3
//    56   8 born           character date CCYYMMDD key 2, part 1 (descending)
//    64   . at time        packed time HHMMSS      at_time
//     .   8 stamp          binary date and time
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sql/sql_backends.h"
#include "sql/sql_rows.h"
#include "sql/sql_table.h"

namespace vorn::test {

using Record = std::vector<uint8_t>;

struct RecordValues {
  std::string code = "A1";
  int16_t seq = 1;
  std::string name = "Smith";
  std::string user = "u1";
  uint32_t order = 7;
  int64_t amount_cents = 12345;  // 123.45
  char flag = '1';
  int8_t qty = 3;
  std::string tags[3] = {"x", "y", "z"};
  int born[3] = {2024, 2, 29};      // year, month, day
  int at_time[3] = {12, 34, 56};
  int stamp[6] = {1999, 12, 31, 23, 59, 58};
};

class SqlTableTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The table's fields and keys (as the dictionary and the file would give
  // them), named name, on the back end's data source.
  std::unique_ptr<SqlTable> make_table(const std::string& name);
  std::vector<uint8_t> record(const RecordValues& v) const;
  uint16_t record_length() const { return record_length_; }
  // Every row, in the order of key k.
  std::vector<std::vector<uint8_t>> rows(SqlTable& table, const SqlKeySearch& search = {}, bool ordered = true);
  // One SQL statement run as it stands (for looking behind the driver).
  int64_t count(SqlTable& table, const std::string& where);

  std::unique_ptr<SqlBackend> backend;
  std::vector<SqlField> fields;
  uint16_t record_length_ = 0;
};

}  // namespace vorn::test
