#include "runtime/types/query/query_edit_checks.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/bytes.h"
#include "runtime/process/level_breaks.h"
#include "runtime/types/query/selection_tree.h"

namespace vorn {

namespace {

constexpr size_t kFieldNameLength = 22;
constexpr size_t kConstantLength = 30;
constexpr size_t kSortOrder = 68, kSortOptionCount = 5;
constexpr uint8_t kUserKind = 8;
constexpr uint8_t kLowestOperator = 1, kHighestOperator = 7;
constexpr uint8_t kTypeBinary = 5, kTypePacked = 8, kTypeScaled = 12;
constexpr std::string_view kQuotedBlank = "\" \"";

std::string trimmed(const uint8_t* at, size_t length) {
  std::string t(reinterpret_cast<const char*>(at), length);
  const size_t end = t.find_last_not_of(' ');
  t.resize(end == std::string::npos ? 0 : end + 1);
  return t;
}

bool blank(const uint8_t* at, size_t length) {
  return std::all_of(at, at + length, [](uint8_t c) { return c == ' ' || c == 0; });
}

// The query's key over the record's first 33 bytes; a record of another
// query (a line it was given) keeps its own.
void put_query_key(uint8_t* record, const QueryKey& key) {
  if (blank(record, key.size())) std::memcpy(record, key.data(), key.size());
}

// A field's application (3) and name (22): the application defaults to
// the query's; the field must be in the dictionary. Its type, or why not.
std::optional<uint8_t> field_type_of(uint8_t* appl, const uint8_t* name, const QueryEditContext& query,
                                     std::string& why) {
  const std::string field = trimmed(name, kFieldNameLength);
  if (field.empty()) {
    why = "Type the name of a field.";
    return std::nullopt;
  }
  if (blank(appl, 3)) {
    std::memset(appl, ' ', 3);
    std::memcpy(appl, query.default_application.data(), std::min<size_t>(3, query.default_application.size()));
  }
  const std::string application = trimmed(appl, 3);
  std::optional<uint8_t> type = query.field_type ? query.field_type(application, field) : std::nullopt;
  if (!type) why = "There is no field " + field + " in the dictionary of " + application + ".";
  return type;
}

bool numeric(uint8_t type) { return type == kTypeBinary || type == kTypePacked || type == kTypeScaled; }

// A constant a numeric field can be compared with: blanks, an optional
// sign, digits with at most one decimal point, blanks.
bool is_number(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc()) return false;
  return std::all_of(end, text.data() + text.size(), [](char c) { return c == ' '; });
}

// A switch byte: blank takes the default; anything but "0" and "1" is wrong.
bool settle_switch(uint8_t& byte, char when_blank) {
  if (byte == ' ' || byte == 0) byte = static_cast<uint8_t>(when_blank);
  return byte == '0' || byte == '1';
}

}  // namespace

std::string check_selection_line(uint8_t* r, const QueryEditContext& query) {
  put_query_key(r, query.key);
  if (r[qslct_record::kKind] == 0 || r[qslct_record::kKind] == ' ') r[qslct_record::kKind] = kUserKind;
  std::memset(r + qslct_record::kKind + 1, ' ', 2);
  if (get_u32(r, qslct_record::kLine) == 0) return "A selection line needs a number from 1.";
  const uint8_t op = r[qslct_record::kOperator];
  if (op < kLowestOperator || op > kHighestOperator)
    return "The comparison is 1 EQ, 2 GE, 3 GT, 4 LE, 5 LT, 6 NE or 7 IN.";
  if (!settle_switch(r[qslct_record::kOn], '1')) return "Type 1 to use the line, 0 to switch it off.";
  r[qslct_record::kNamed] = ' ';
  std::string why;
  const std::optional<uint8_t> type = field_type_of(r + qslct_record::kLeftAppl, r + qslct_record::kLeftName, query, why);
  if (!type) return why;
  const bool constant = blank(r + qslct_record::kRightAppl, 3);
  const std::string_view right(reinterpret_cast<const char*>(r + qslct_record::kRight), kConstantLength);
  if (constant && numeric(*type) && !right.starts_with(kQuotedBlank) && !is_number(right))
    return "The field is a number: compare it with a number.";
  return {};
}

std::string check_sort_field(uint8_t* r, const QueryEditContext& query) {
  put_query_key(r, query.key);
  // The key's three bytes before the sequence are blanks in every record
  // the query starts with: a new field must sort among them by sequence.
  std::memset(r + kQueryKeyLength, ' ', qsort_record::kSequence - kQueryKeyLength);
  if (get_u32(r, qsort_record::kSequence) == 0) return "A sort field needs a sequence from 1.";
  if (r[kSortOrder] == ' ' || r[kSortOrder] == 0) r[kSortOrder] = '+';
  if (r[kSortOrder] != '+' && r[kSortOrder] != '-') return "The order is + (ascending) or - (descending).";
  if (!settle_switch(r[qsort_record::kBreakFlag], '1')) return "Type 1 to sort on the field, 0 to leave it out.";
  for (size_t i = 0; i < kSortOptionCount; ++i)
    if (!settle_switch(r[qsort_record::kOptions + i], '0')) return "Each group option is 0 or 1.";
  std::string why;
  if (!field_type_of(r + qsort_record::kFieldAppl, r + qsort_record::kFieldName, query, why)) return why;
  return {};
}

std::string check_expression(const uint8_t* qparm, const std::vector<uint32_t>& line_numbers,
                             const std::function<std::string(uint32_t)>& message_of) {
  const std::string_view text(reinterpret_cast<const char*>(qparm + qparm_record::kUserText), qparm_record::kTextLength);
  auto is_line = [&](uint32_t n) { return std::find(line_numbers.begin(), line_numbers.end(), n) != line_numbers.end(); };
  const SelectionParse parsed = parse_selection(text, is_line);
  if (parsed.error == 0) return {};
  // Where parsing stopped, as the user counts: past the last thing typed
  // is the end of the expression.
  const size_t typed = text.find_last_not_of(' ') + 1;
  const bool at_end = parsed.error_offset >= typed;
  const std::string where = at_end ? "at the end" : "at column " + std::to_string(parsed.error_offset + 1);
  if (parsed.error != kSelectionBadExpression) return message_of(parsed.error) + " (" + where + ")";
  // The message of 200000 names three causes and is longer than the line
  // the screen shows it on: the cause is told apart here.
  const size_t stop = std::min(parsed.error_offset, typed);
  size_t digits = stop;
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
  if (digits < stop) {
    uint32_t number = 0;
    std::from_chars(text.data() + digits, text.data() + stop, number);
    if (!is_line(number)) return "There is no selection line " + std::to_string(number) + " (200000).";
  }
  if (at_end) return "A bracket is not closed (200000).";
  return "The expression goes on after its end, " + where + " (200000).";
}

bool selection_line_named(const uint8_t* qparm, const uint8_t* qslct) {
  constexpr uint8_t kFixedKind = 9;
  const size_t at = qslct[qslct_record::kKind] == kFixedKind ? qparm_record::kFixedText : qparm_record::kUserText;
  const std::string_view text(reinterpret_cast<const char*>(qparm + at), qparm_record::kTextLength);
  const uint32_t line = get_u32(qslct, qslct_record::kLine);
  bool named = false;
  // Every number the parse meets counts, up to where an error stops it:
  // what the user typed names the line even while the rest is wrong.
  (void)parse_selection(text, [&](uint32_t number) {
    named = named || number == line;
    return true;
  });
  return named;
}

}  // namespace vorn
