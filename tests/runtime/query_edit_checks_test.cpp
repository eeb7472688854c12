// What the query's editing screens let into the query files: a selection
// line and a sort field completed for the query and checked, and the user's
// selection expression parsed over the query's own lines.
#include "runtime/types/query/query_edit_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "runtime/process/level_breaks.h"
#include "runtime/types/query/selection_tree.h"

namespace vorn {
namespace {

// The dictionary callback answers with these type codes. The cases below show what they change:
// CREDIT LIMIT, of type 8, refuses LOTS as a constant, while a field of type 1 takes NO.
constexpr uint8_t kAlpha = 1, kPacked = 8;

// A dictionary of three fields of DEM; anything else is unknown.
QueryEditContext demo_query() {
  QueryEditContext c;
  c.key = query_key("DEM", "BY REGION");
  c.default_application = "DEM";
  // Names are compared whole and exactly. The records hold them padded with blanks to 22 bytes, so
  // a name has to arrive here without its padding to be found.
  c.field_type = [](std::string_view appl, std::string_view name) -> std::optional<uint8_t> {
    if (appl != "DEM") return std::nullopt;
    if (name == "CUSTOMER REGION" || name == "CUSTOMER NAME") return kAlpha;
    if (name == "CREDIT LIMIT") return kPacked;
    return std::nullopt;
  };
  return c;
}

void put_text(std::vector<uint8_t>& r, size_t at, std::string_view text) {
  // Copies the text's bytes alone, with no terminator, padding or bounds check: the caller keeps
  // the text inside the record and lays down blanks first where a field needs them.
  std::memcpy(r.data() + at, text.data(), text.size());
}

// A selection line as the screen leaves it in add mode: the record's other
// bytes as the default record image has them (zeros), what was typed in.
std::vector<uint8_t> typed_line(uint32_t number, std::string_view field, uint8_t op, std::string_view value,
                                char on) {
  std::vector<uint8_t> r(qslct_record::kSize, 0);
  put_u32(r.data(), qslct_record::kLine, number);
  // Blanks go in before the name, so a short name is padded as typed text is and no zero bytes
  // follow it.
  std::memset(r.data() + qslct_record::kLeftName, ' ', 22);
  put_text(r, qslct_record::kLeftName, field);
  std::memset(r.data() + qslct_record::kRight, ' ', 30);
  put_text(r, qslct_record::kRight, value);
  r[qslct_record::kOperator] = op;
  r[qslct_record::kOn] = static_cast<uint8_t>(on);
  return r;
}

std::vector<uint8_t> typed_sort(uint32_t sequence, std::string_view field, char order, char brk,
                                std::string_view options) {
  std::vector<uint8_t> r(qsort_record::kSize, 0);
  put_u32(r.data(), qsort_record::kSequence, sequence);
  std::memset(r.data() + qsort_record::kFieldName, ' ', 22);
  put_text(r, qsort_record::kFieldName, field);
  r[68] = static_cast<uint8_t>(order);
  r[qsort_record::kBreakFlag] = static_cast<uint8_t>(brk);
  // Empty options copy nothing and leave the zero bytes of the new record, which is how a case
  // asks for the default options.
  put_text(r, qsort_record::kOptions, options);
  return r;
}

std::string text_at(const std::vector<uint8_t>& r, size_t at, size_t length) {
  // The explicit length keeps zero bytes in the string, so a zero left where a blank is expected
  // makes a comparison fail.
  return {reinterpret_cast<const char*>(r.data()) + at, length};
}

TEST(QueryEditChecks, ANewSelectionLineBecomesALineOfTheUsersExpressionOfTheQuery) {
  // The switch is blank and the kind still zero, so the check has to fill in both, along with the
  // query's key and the field's application.
  std::vector<uint8_t> r = typed_line(2, "CREDIT LIMIT", 3, "1000", ' ');
  EXPECT_EQ(check_selection_line(r.data(), demo_query()), "");
  const QueryKey key = query_key("DEM", "BY REGION");
  EXPECT_EQ(0, std::memcmp(r.data(), key.data(), key.size()));
  EXPECT_EQ(r[qslct_record::kKind], 8);
  EXPECT_EQ(text_at(r, 34, 2), "  ");
  EXPECT_EQ(text_at(r, qslct_record::kLeftAppl, 3), "DEM");
  EXPECT_EQ(r[qslct_record::kOn], '1');
  EXPECT_EQ(get_u32(r.data(), qslct_record::kLine), 2u);
}

TEST(QueryEditChecks, ALineOfTheFixedExpressionKeepsItsKindAndItsQuery) {
  std::vector<uint8_t> r = typed_line(1, "CUSTOMER REGION", 6, "\" \"", '1');
  const QueryKey other = query_key("DEM", "OTHER QUERY");
  // This key differs from the one in the context, so a check that wrote the context's key over an
  // existing line would show up here.
  std::memcpy(r.data(), other.data(), other.size());
  r[qslct_record::kKind] = 9;
  EXPECT_EQ(check_selection_line(r.data(), demo_query()), "");
  EXPECT_EQ(0, std::memcmp(r.data(), other.data(), other.size()));
  EXPECT_EQ(r[qslct_record::kKind], 9);
}

TEST(QueryEditChecks, SelectionLinesThatCannotStandAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> line;
    const char* reason;
  };
  // Each line breaks one rule and keeps the others, so the expected reason does not depend on the
  // order of the checks. Comparison 8 is one past the last code, and 10 00 shows that the whole
  // constant must be a number, not just its start.
  const Case cases[] = {
      {"no number", typed_line(0, "CUSTOMER REGION", 1, "NO", '1'), "A selection line needs a number from 1."},
      {"no comparison", typed_line(1, "CUSTOMER REGION", 0, "NO", '1'),
       "The comparison is 1 EQ, 2 GE, 3 GT, 4 LE, 5 LT, 6 NE or 7 IN."},
      {"comparison 8", typed_line(1, "CUSTOMER REGION", 8, "NO", '1'),
       "The comparison is 1 EQ, 2 GE, 3 GT, 4 LE, 5 LT, 6 NE or 7 IN."},
      {"bad switch", typed_line(1, "CUSTOMER REGION", 1, "NO", 'X'), "Type 1 to use the line, 0 to switch it off."},
      {"no field", typed_line(1, "", 1, "NO", '1'), "Type the name of a field."},
      {"unknown field", typed_line(1, "CREDIT LIMT", 3, "1000", '1'),
       "There is no field CREDIT LIMT in the dictionary of DEM."},
      {"number with text", typed_line(1, "CREDIT LIMIT", 3, "LOTS", '1'),
       "The field is a number: compare it with a number."},
      {"number with trailing text", typed_line(1, "CREDIT LIMIT", 3, "10 00", '1'),
       "The field is a number: compare it with a number."},
  };
  for (const Case& c : cases) {
    // The check completes the record in place, so it gets a copy of the constant case.
    std::vector<uint8_t> r = c.line;
    EXPECT_EQ(check_selection_line(r.data(), demo_query()), c.reason) << c.what;
  }
}

TEST(QueryEditChecks, ConstantsANumericFieldAccepts) {
  // Leading blanks, a decimal point, a minus sign and a quoted blank all pass for a numeric field.
  for (const char* value : {"1000", " 1000.50", "-3", "\" \""}) {
    std::vector<uint8_t> r = typed_line(1, "CREDIT LIMIT", 2, value, '0');
    EXPECT_EQ(check_selection_line(r.data(), demo_query()), "") << value;
    // A blank switch is filled in with 1, but a typed 0 must survive the check, or a line switched
    // off would come back on.
    EXPECT_EQ(r[qslct_record::kOn], '0') << value;
  }
}

TEST(QueryEditChecks, ANewSortFieldGetsItsDefaultsAndSortsAmongTheQuerysFields) {
  std::vector<uint8_t> r = typed_sort(2, "CUSTOMER NAME", ' ', ' ', "");
  EXPECT_EQ(check_sort_field(r.data(), demo_query()), "");
  const QueryKey key = query_key("DEM", "BY REGION");
  EXPECT_EQ(0, std::memcmp(r.data(), key.data(), key.size()));
  // The key's bytes between the name and the sequence are blanks, as in
  // the records the query starts with.
  EXPECT_EQ(text_at(r, 33, 3), "   ");
  EXPECT_EQ(text_at(r, qsort_record::kFieldAppl, 3), "DEM");
  EXPECT_EQ(r[68], '+');
  // The refusal text for this byte reads 1 as sort on the field and 0 as leave it out, so a blank
  // defaults to a field in use.
  EXPECT_EQ(r[qsort_record::kBreakFlag], '1');
  EXPECT_EQ(text_at(r, qsort_record::kOptions, 5), "00000");
}

TEST(QueryEditChecks, SortFieldsThatCannotStandAreRefusedWithTheReason) {
  struct Case {
    std::vector<uint8_t> sort;
    const char* reason;
  };
  // One rule is broken per case here too. In 01210 only the third option is wrong, and NAME,
  // though part of CUSTOMER NAME, is not found because the lookup takes whole names.
  const Case cases[] = {
      {typed_sort(0, "CUSTOMER NAME", '+', '1', "00000"), "A sort field needs a sequence from 1."},
      {typed_sort(1, "CUSTOMER NAME", '<', '1', "00000"), "The order is + (ascending) or - (descending)."},
      {typed_sort(1, "CUSTOMER NAME", '-', '2', "00000"), "Type 1 to sort on the field, 0 to leave it out."},
      {typed_sort(1, "CUSTOMER NAME", '-', '0', "01210"), "Each group option is 0 or 1."},
      {typed_sort(1, "NAME", '-', '1', "01010"), "There is no field NAME in the dictionary of DEM."},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r = c.sort;
    EXPECT_EQ(check_sort_field(r.data(), demo_query()), c.reason);
  }
}

std::vector<uint8_t> qparm_with(std::string_view expression) {
  // The whole record starts blank, so the expression is followed by blanks and an empty one is a
  // text of blanks alone.
  std::vector<uint8_t> r(qparm_record::kSize, ' ');
  put_text(r, qparm_record::kUserText, expression);
  return r;
}

TEST(QueryEditChecks, TheExpressionParsesOverTheQuerysOwnLinesOrSaysWhereItStopped) {
  const std::vector<uint32_t> lines = {1, 2, 3};
  // Echoes the number it is asked for, so an answer starting with message 200010 shows which text
  // was looked up. The answers ending in (200000) carry wording that does not come from here.
  auto message = [](uint32_t number) { return "message " + std::to_string(number); };
  struct Case {
    const char* expression;
    const char* answer;
  };
  const Case cases[] = {
      {"", ""},
      {"(1 AND (2 OR 3)) OR 1", ""},
      {"1 OR", "message 200010 (at the end)"},
      {"1 OR )", "message 200010 (at column 6)"},
      {"(1 OR 2", "A bracket is not closed (200000)."},
      {"((1 OR 2) AND 3", "A bracket is not closed (200000)."},
      {"1 2", "The expression goes on after its end, at column 3 (200000)."},
      {"1 or 2", "The expression goes on after its end, at column 3 (200000)."},
      {"1 OR 4", "There is no selection line 4 (200000)."},
      {"(12 AND 1)", "There is no selection line 12 (200000)."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_expression(qparm_with(c.expression).data(), lines, message), c.answer) << c.expression;
}

// A line may be deleted only when the expression of its own kind does not
// name it: line 12 is not line 1 or 2, and a fixed line 2 is not the user's.
TEST(QueryEditChecks, ALineIsNamedOnlyByTheExpressionOfItsKind) {
  struct Case {
    const char* user;
    const char* fixed;
    // Chooses the text that is searched: 8 the user's expression, 9 the fixed one. The same 2 in
    // the fixed text therefore counts for kind 9 and not for kind 8.
    uint8_t kind;
    uint32_t line;
    bool named;
  };
  const Case cases[] = {
      {"", "", 8, 1, false},
      {"1", "", 8, 1, true},
      {"(1 AND (2 OR 3)) OR 4", "", 8, 3, true},
      {"12 OR 21", "", 8, 1, false},
      {"12 OR 21", "", 8, 2, false},
      {"1 AND 2", "", 9, 2, false},
      {"", "2", 9, 2, true},
      {"", "2", 8, 2, false},
      // A line typed before the error still counts as named.
      {"(5 OR", "", 8, 5, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> qparm = qparm_with(c.user);
    // Written after the record was blanked, so a short or empty fixed text is followed by blanks.
    put_text(qparm, qparm_record::kFixedText, c.fixed);
    // Field, comparison and value are the same in every case, leaving the answer to turn on the
    // number, the kind and the two expressions.
    std::vector<uint8_t> line = typed_line(c.line, "CUSTOMER REGION", 1, "NO", '1');
    line[qslct_record::kKind] = c.kind;
    // The kind is widened to int for the failure text, since a uint8_t would be printed as a
    // character.
    EXPECT_EQ(selection_line_named(qparm.data(), line.data()), c.named)
        << "user '" << c.user << "' fixed '" << c.fixed << "' kind " << int{c.kind} << " line " << c.line;
  }
}

}  // namespace
}  // namespace vorn
