// Column values a database server sends, received into fields of every
// kind: any text is taken or refused without touching bytes outside the
// field, and a value taken goes back to the server as a value that reads
// into the same bytes again.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sql/sql_values.h"

using namespace vorn;

namespace {

SqlColumn column(uint8_t type, uint16_t length, int16_t sql_type, bool is_signed = true) {
  SqlColumn c;
  c.name = "c";
  c.column_no = 1;
  c.offset = 4;
  c.field.data_type = type;
  c.field.length = length;
  c.field.is_signed = is_signed;
  c.sql_type = sql_type;
  return c;
}

SqlColumn date_column(int16_t sql_type, const char* mask, uint8_t type, uint8_t hi, uint8_t lo, uint16_t length) {
  SqlColumn c = column(type, length, sql_type);
  c.field.date_mask = mask;
  c.field.date_hi = hi;
  c.field.date_lo = lo;
  if (!sb_prepare_column(c)) std::abort();
  return c;
}

std::vector<SqlColumn> columns() {
  using namespace odbc;
  std::vector<SqlColumn> out = {
      column(kFieldAlpha, 6, kSqlVarchar),        column(kFieldLogic, 1, kSqlVarchar),
      column(kFieldBinary, 1, kSqlSmallint),      column(kFieldBinary, 2, kSqlSmallint, false),
      column(kFieldBinary, 4, kSqlBigint, false), column(kFieldBinary, 4, kSqlInteger),
  };
  SqlColumn packed = column(kFieldPacked, 5, kSqlNumeric);
  packed.field.digits = 7;
  packed.field.decimals = 2;
  out.push_back(packed);
  out.push_back(date_column(kSqlDate, "08070605", 4, 8, 5, 8));
  out.push_back(date_column(kSqlVarchar, "08070605", 4, 8, 5, 8));
  out.push_back(date_column(kSqlTime, "040302", 10, 4, 2, 4));
  out.push_back(date_column(kSqlTimestamp, "08070605040302", 7, 8, 2, 8));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_conversion_layer();
  static const std::vector<SqlColumn> all = columns();
  fuzz::Input in(data, size);
  const SqlColumn& c = all[in.byte() % all.size()];
  const bool null = in.byte() == 0xFF;
  const std::string_view text = in.rest();
  std::vector<uint8_t> record(4 + c.field.length + 4, 0xA5);
  std::string why;
  if (!sb_put_value(c, text.data(), null ? odbc::kNullData : static_cast<int64_t>(text.size()), record.data(),
                    nullptr, why))
    return 0;
  for (size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, record.size() - 1, record.size() - 4})
    if (record[i] != 0xA5) std::abort();
  // A logic field sends "1" for "1" and "0" for anything else it holds.
  if (c.field.data_type == kFieldLogic) return 0;
  SqlParam param;
  if (!sb_param_value(c, record.data(), nullptr, false, param, why)) return 0;  // an empty date, say
  std::vector<uint8_t> again(record.size(), 0xA5);
  if (!sb_put_value(c, param.value.data(), param.null ? odbc::kNullData : static_cast<int64_t>(param.value.size()),
                    again.data(), nullptr, why))
    std::abort();
  if (again != record) std::abort();
  return 0;
}
