/*
 * Builds the column names and quoted identifiers that go into SQL text.
 */
#include "sql/sql_fields.h"

namespace vorn {

SqlFieldSource sql_field_source;

bool sql_is_date_type(uint8_t t) { return t == 3 || t == 4 || t == 6 || t == 7 || t == 9 || t == 10; }

std::string sql_column_name(const SqlField& field, int occurrence) {
  std::string name = field.name.substr(0, 22);
  // For a name of blanks only, npos + 1 is 0 and everything is erased. "Unit Price  " with
  // occurrence 2 ends as "unit_price_2".
  name.erase(name.find_last_not_of(' ') + 1);
  for (char& c : name)
    if (c == ' ') c = '_';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (occurrence > 0) name += "_" + std::to_string(occurrence);
  return name;
}

std::string sql_quote(const std::string& identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace vorn
