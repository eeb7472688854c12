// The dictionary checks of statement lines and the token constants, on a
// fixture dictionary in design files of a temporary data root: application
// DEM version 01 (elements, files, a subroutine, tokens) and the fields of
// "0LA".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "editors/display_line.h"
#include "editors/statement_dictionary.h"
#include "editors/statement_parser.h"
#include "editors/statement_tokens.h"
#include "editors/statement_validation.h"
#include "statement_corpus.h"
#include "support/design_builders.h"
#include "support/test_env.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {
namespace {

// An aggregate, so a row spells out only its leading fields and the rest keep these defaults:
// {"ORDER LINE", 1, 20, 5} is a type 1 element of length 20 with 5 occurrences. The cases below
// show which rule each type meets: 1 is refused by SET DATE and RETURN, 3 is taken by SET DATE, 11
// by RETURN, and 5 needs a constant that converts.
struct Element {
  std::string name;
  uint8_t type = 1;        // data type
  uint16_t length = 30;
  uint16_t occurs = 0;
  uint8_t key_kind = 0;
  std::string token_group{};  // empty: none
};

// Type 5 is written with length 9 whatever the row says, so the 2 given for ORDER STATE and COLOUR
// never reaches the record.
LayoutRecord element(const Element& e) {
  LayoutRecord r = design_element(e.name, e.type, e.type == 5 ? 9 : e.length);
  r.set("occurs", e.occurs).set("key_kind", e.key_kind).text("ref_name", e.token_group);
  // Only an element with a token group gets a token length; the others keep what design_element
  // gave them.
  if (!e.token_group.empty()) r.set("token_len", 2);
  return r;
}

// Each test gets its own data root, dictionary and statement block. The block stays a member after
// check() returns, because the tests read the warning and redisplay flags from it.
class StatementChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    restart_design_serials();
    std::string error;
    // The engine must be running on the temporary root before the writes below; a fatal failure
    // here also keeps the test body from running.
    ASSERT_TRUE(seed::start_engine_on(root.path(), error)) << error;
    cv_init();
    // Each element serves a case below: KEYLESS has key kind 255 and is refused as a key, ORDER
    // LINE bounds the occurrence at 5, and ORDER STATE has a token group of its own name.
    write("DEM", "01", fd_element,
          {element({"CUSTOMER NAME"}), element({"CUSTOMER NUMBER", 5}), element({"KEYLESS", 1, 10, 0, 255}),
           element({"ORDER LINE", 1, 20, 5}), element({"ORDER STATE", 5, 2, 0, 0, "ORDER STATE"}),
           element({"ORDER TOTAL", 5}), element({"ORDER DATE", 3, 8}), element({"CREDIT OK", 11, 1})});
    // The second argument is the file kind that the KEY IS cases turn on: kind 1 refuses a key,
    // while kind 2 only warns, on READ without a key and on READNEXT with one.
    write("DEM", "01", fd_file, {design_file("CUSTOMER", 3), design_file("ORDWORK", 1), design_file("ORDMEM", 2)});
    // COPY accepts the process of kind 6 and refuses the one of kind 2.
    write("DEM", "01", fd_process, {design_process(6, "PRINT ADDRESS"), design_process(2, "ORDER ENTRY")});
    write("DEM", "01", fd_token, {design_token("ORDER STATE", 1, "OPEN"), design_token("ORDER STATE", 2, "SHIPPED")});
    // The system application is stored under version 00, not under the 01 that the other files and
    // the block use.
    write("0LA", "00", fd_element, {element({"MODE", 1, 1}), element({"USER ID", 1, 3})});
    // An application whose tokens are missing.
    write("TKN", "01", fd_element, {element({"COLOUR", 5, 2, 0, 0, "COLOUR"})});
  }

  // Returns void because ASSERT_TRUE needs it. A failed write leaves only this helper, so SetUp
  // goes on to its next write, but the test body is still skipped.
  void write(const std::string& appl, const std::string& ver, DesignFileFn describe,
             const std::vector<LayoutRecord>& records) {
    ASSERT_TRUE(write_design_file(appl, ver, describe, records));
  }

  // Parses and checks one line as application DEM version 01. The result carries the statement and
  // the columns; the flags stay in blk until the next call.
  Parsed check(const std::string& line) {
    // A fresh block for each line, otherwise a warning flag raised by one line would still be set
    // when the next is checked.
    blk = se_blk{};
    blk.dict = &dict;
    std::memcpy(blk.appl, "DEM", 3);
    std::memcpy(blk.ver, "01", 2);
    // Blanks first, so a line shorter than 80 columns is padded; a longer one is cut at 80 by the
    // copy below.
    std::memset(blk.line, ' ', sizeof blk.line);
    std::memcpy(blk.line, line.data(), std::min<size_t>(line.size(), 80));
    Parsed p;
    p.stmt = blank_statement();
    // Set beforehand so that a column nobody reports reads as -1, the value the table uses for no
    // error and no warning.
    p.error_col = -1;
    p.ok = se_degen_stmt(blk, p.stmt, &p.error_col, &p.appl_col);
    return p;
  }

  TempDataRoot root;
  CapturedReports reports;
  // Constructed before SetUp has written any design file, and declared before blk, which keeps a
  // pointer to it.
  FileStatementDictionary dict{"DEM", "01"};
  se_blk blk;
};

// A line laid out at display columns: {column, text} pieces.
std::string line(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string l(80, ' ');
  // Columns count from 1, so column 7 is index 6. An empty text replaces nothing and leaves its
  // columns blank, which is how read_line leaves out the key.
  for (const auto& [col, text] : pieces) l.replace(col - 1, text.size(), text);
  return l;
}
// Columns 50 to 52, where a second application would stand, stay blank, so column 54 is taken as a
// constant and not as a field name.
std::string if_line(const std::string& appl, const std::string& name, const std::string& constant,
                    const std::string& appearance = "   ") {
  return line({{7, "IF"}, {16, appl}, {20, name}, {43, appearance}, {47, "EQ"}, {54, constant}});
}
// Only the values are typed, not their labels: column 35 is the digit after HOLD, 45 the digit
// after FAIL and 58 the name after KEY IS.
std::string read_line(const std::string& verb, const std::string& file, const std::string& key) {
  return line({{7, verb}, {16, "DEM"}, {20, file}, {35, "0"}, {45, "0"}, {58, key}});
}

// Each row ends in one of three ways: accepted, accepted with a warning column, or refused. ORDER
// LINE has 5 occurrences, so 005 passes with -1 and 006 is refused at column 43. Under XYZ, which
// has no dictionary, USER ID is still found in 0LA and only warns at column 16, while CUSTOMER
// NAME is refused at 20.
TEST_F(StatementChecks, LinesAgainstTheDictionary) {
  struct Case {
    const char* what;
    std::string line;
    bool ok;
    int error_col;  // on false; on true the warning column, -1 none
    int appl_col;
    bool file_warning = false;
  } cases[] = {
      {"a field and a constant", if_line("DEM", "CUSTOMER NAME", "SMITH"), true, -1, 0},
      {"a field nowhere in the dictionary", if_line("DEM", "NO SUCH FIELD", "X"), false, 20, 16},
      {"more occurrences than the field has", if_line("DEM", "ORDER LINE", "X", "006"), false, 43, 16},
      {"an occurrence it has", if_line("DEM", "ORDER LINE", "X", "005"), true, -1, 0},
      {"a token of the field's group", if_line("DEM", "ORDER STATE", "SHIPPED"), true, -1, 0},
      {"a text that is no token of the group", if_line("DEM", "ORDER STATE", "CLOSED"), false, 54, 0},
      {"a number constant that converts", if_line("DEM", "ORDER TOTAL", "125"), true, -1, 0},
      {"a number constant that does not", if_line("DEM", "ORDER TOTAL", "12X"), false, 54, 0},
      {"a constant with an appearance", line({{7, "IF"}, {16, "DEM"}, {20, "CUSTOMER NAME"}, {47, "EQ"},
                                              {54, "SMITH"}, {77, "002"}}), false, 77, 0},
      {"a file the dictionary does not hold", read_line("READ", "NOFILE", ""), true, 20, 0, true},
      {"KEY IS on a file of kind 1", read_line("READ", "ORDWORK", "CUSTOMER NAME"), false, 58, 0},
      {"no KEY IS on a file of kind 1", read_line("READ", "ORDWORK", ""), true, -1, 0},
      {"READ on kind 2 without a key", read_line("READ", "ORDMEM", ""), true, 58, 0},
      {"READNEXT on kind 2 with a key", read_line("READNEXT", "ORDMEM", "CUSTOMER NAME"), true, 58, 0},
      {"READNEXT on kind 2 without a key", read_line("READNEXT", "ORDMEM", ""), true, -1, 0},
      {"a key field that is no key", read_line("READ", "CUSTOMER", "KEYLESS"), false, 58, 0},
      {"a key field that is none of the file's", read_line("READ", "CUSTOMER", "NOTHING"), false, 58, 0},
      {"a key field", read_line("READ", "CUSTOMER", "CUSTOMER NUMBER"), true, -1, 0},
      {"COPY of a subroutine", line({{7, "COPY"}, {16, "DEM"}, {20, "PRINT ADDRESS"}}), true, -1, 0},
      {"COPY of a process that is no subroutine", line({{7, "COPY"}, {16, "DEM"}, {20, "ORDER ENTRY"}}), false, 20,
       0},
      {"SET on the MODE of 0LA", line({{7, "SET"}, {16, "---"}, {20, "MODE"}, {54, "A"}}), false, 20, 16},
      {"SET DATE on an alpha field", line({{7, "SET DATE"}, {16, "DEM"}, {20, "CUSTOMER NAME"}}), false, 20, 16},
      {"SET DATE on a date", line({{7, "SET DATE"}, {16, "DEM"}, {20, "ORDER DATE"}}), true, -1, 0},
      {"DATE ADD of a number of days", line({{7, "DATE ADD"}, {16, "DEM"}, {20, "ORDER DATE"}, {47, "5"}, {54, "30"}}),
       true, -1, 0},
      {"DATE ADD of a text", line({{7, "DATE ADD"}, {16, "DEM"}, {20, "ORDER DATE"}, {47, "5"}, {54, "MONTH"}}), false,
       54, 0},
      {"RETURN of a logic field", line({{7, "RETURN"}, {16, "DEM"}, {20, "CREDIT OK"}}), true, -1, 0},
      {"RETURN of an alpha field", line({{7, "RETURN"}, {16, "DEM"}, {20, "CUSTOMER NAME"}}), false, 20, 16},
      {"IF on fields of two types", line({{7, "IF"}, {16, "DEM"}, {20, "CUSTOMER NAME"}, {47, "EQ"}, {50, "DEM"},
                                          {54, "ORDER TOTAL"}}), false, 54, 50},
      {"IF on two numbers", line({{7, "IF"}, {16, "DEM"}, {20, "CUSTOMER NUMBER"}, {47, "EQ"}, {50, "DEM"},
                                  {54, "ORDER TOTAL"}}), true, -1, 0},
      {"an application with no dictionary", if_line("XYZ", "CUSTOMER NAME", "X"), false, 20, 16},
      {"a field of 0LA under an application with no dictionary", if_line("XYZ", "USER ID", "ABC"), true, 16, 0},
      {"an application id that walks out of the root", if_line("../", "CUSTOMER NAME", "X"), false, 20, 16},
      {"a constant PASSed without FIELD", line({{7, "PASS"}, {16, "DEM"}, {20, "NOTHING"}, {47, "RECORD"},
                                                 {71, "N"}}), true, -1, 0},
  };
  for (const Case& c : cases) {
    const Parsed p = check(c.line);
    EXPECT_EQ(p.ok, c.ok) << c.what << " (column " << p.error_col << ")";
    EXPECT_EQ(p.error_col, c.error_col) << c.what;
    // The application column is compared for refused lines only; the 0 in an accepted row is a
    // filler.
    if (!c.ok) {
      EXPECT_EQ(p.appl_col, c.appl_col) << c.what;
    }
    EXPECT_EQ(blk.file_warning, c.file_warning) << c.what;
    // A warning is pending exactly when the line passes and still names a column: READ on ORDMEM
    // without a key gives 58 and true, the token CLOSED gives 54 and false.
    EXPECT_EQ(blk.warning_pending, c.ok && c.error_col >= 0) << c.what;
  }
  // Reports are not cleared between rows, so this one comparison covers the whole table: refusals
  // and missing files are answered through the columns and flags alone.
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
}

// A field of "0LA" named with the application being edited takes "0LA",
// shown as dashes, and the line asks to be shown again.
TEST_F(StatementChecks, AFieldOnlyInTheSystemApplicationMovesThere) {
  const Parsed p = check(if_line("DEM", "USER ID", "ABC"));
  ASSERT_TRUE(p.ok) << p.error_col;
  EXPECT_TRUE(blk.redisplay);
  // Operand offset 4 holds the three-byte application id of the first field. The statement stores
  // 0LA itself; the dashes exist only in the text, at columns 16 to 18.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.stmt.operands() + 4), 3), "0LA");
  EXPECT_EQ(se_stmt_text(p.stmt, false).substr(15, 3), "---");
  // Typed as dashes it is found at once.
  EXPECT_TRUE(check(if_line("---", "USER ID", "ABC")).ok);
  // Names are passed blank-padded to 22 characters. The lookup succeeds only when the application
  // is 0LA and the field is one of its own.
  EXPECT_TRUE(se_find_0la_fld(blk, "0LA", "USER ID               "));
  EXPECT_FALSE(se_find_0la_fld(blk, "DEM", "USER ID               "));
  EXPECT_FALSE(se_find_0la_fld(blk, "0LA", "CUSTOMER NAME         "));
}

TEST_F(StatementChecks, ApplicationIdsThatCouldLeaveTheDataRootNameNothing) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal, so the id with a zero byte arrives as three
  // characters; as a plain C string it would end after the A.
  for (std::string_view id : {"../"sv, "a/b"sv, "\\.."sv, ".  "sv, "A\0B"sv, "\tAB"sv})
    EXPECT_FALSE(appl_id_is_safe(id)) << id;
  EXPECT_FALSE(appl_id_is_safe("   "));
  EXPECT_TRUE(appl_id_is_safe("DEM"));
  EXPECT_TRUE(appl_id_is_safe("0LA"));
  element_record rec;
  // A refused id gets the answer of an absent file, which fits the table above, where "../" and
  // XYZ are refused at the same columns.
  EXPECT_EQ(dict.element("../", "CUSTOMER NAME", rec), dict_answer::kNoFile);
}

// The constant of an IF on ORDER STATE, through se_xlate_token.
struct TokenCase {
  const char* stored;
  int direction;
  bool ok;
  const char* result;
};

// To text, a number becomes its token's text and -1 becomes blanks; to number, the reverse. A
// number without a token passes unchanged both ways, but a text without one is refused, left as it
// was and reported once.
TEST_F(StatementChecks, TokenConstantsBothWays) {
  const TokenCase cases[] = {
      {"2", token_direction::kToText, true, "SHIPPED"},
      {"-1", token_direction::kToText, true, ""},
      {"-5", token_direction::kToText, true, "-5"},  // kept: only -1 means none
      {"77", token_direction::kToText, true, "77"},  // a token that is gone keeps its number
      {"SHIPPED", token_direction::kToNumber, true, "2"},
      {"", token_direction::kToNumber, true, "-1"},
      {"77", token_direction::kToNumber, true, "77"},
      {"-5", token_direction::kToNumber, true, "-5"},
      {"CLOSED", token_direction::kToNumber, false, "CLOSED"},
  };
  for (const TokenCase& c : cases) {
    reports.clear();
    Parsed p = check(if_line("DEM", "ORDER STATE", c.stored));
    // The constant is 22 bytes at operand offset 37. It is overwritten with the raw stored value,
    // so the translation starts from exactly that, whatever the check accepted or left there.
    std::memset(p.stmt.operands() + 37, ' ', 22);
    std::memcpy(p.stmt.operands() + 37, c.stored, std::strlen(c.stored));
    dstmt s = p.stmt;
    EXPECT_EQ(se_xlate_token(s, dict, c.direction), c.ok) << c.stored;
    std::string constant(reinterpret_cast<const char*>(s.operands() + 37), 22);
    // For an all-blank constant the search returns npos, and adding 1 wraps to 0, so the whole
    // string is erased and compares equal to "".
    constant.erase(constant.find_last_not_of(' ') + 1);
    EXPECT_EQ(constant, c.result) << c.stored << " direction " << c.direction;
    EXPECT_EQ(reports.count(), c.ok ? 0u : 1u) << c.stored;
  }
}

TEST_F(StatementChecks, TokensOfOtherFieldsAndMissingFilesAreLeftAlone) {
  // Not a token field: nothing changes.
  Parsed p = check(if_line("DEM", "CUSTOMER NAME", "2"));
  dstmt s = p.stmt;
  EXPECT_TRUE(se_xlate_token(s, dict, token_direction::kToText));
  // All bytes of the statement are compared, so a change outside the constant would fail here too.
  EXPECT_EQ(s.bytes, p.stmt.bytes);
  // A second operand that is a field: nothing changes.
  p = check(line({{7, "IF"}, {16, "DEM"}, {20, "ORDER STATE"}, {47, "EQ"}, {50, "DEM"}, {54, "ORDER TOTAL"}}));
  s = p.stmt;
  EXPECT_TRUE(se_xlate_token(s, dict, token_direction::kToNumber));
  EXPECT_EQ(s.bytes, p.stmt.bytes);
  // The token file is missing: a number stays, a text is refused.
  dstmt colour = build_statement({"", kVerbIf, "", {T(4, "TKN"), T(7, "COLOUR"), B(60, 1), T(37, "3")}, ""});
  EXPECT_TRUE(se_xlate_token(colour, dict, token_direction::kToText));
  EXPECT_EQ(colour.operands()[37], '3');
  // Overwrites the single digit 3; the same statement now holds a text that only the missing token
  // file could resolve.
  std::memcpy(colour.operands() + 37, "RED", 3);
  reports.clear();
  EXPECT_FALSE(se_xlate_token(colour, dict, token_direction::kToNumber));
  // Fatal, because the next line reads the first report and there must be one. That line tests
  // only how the report begins.
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.texts()[0].rfind("Bad token read", 0), 0u) << reports.texts()[0];
  // The element file is missing: nothing is done.
  dstmt none = build_statement({"", kVerbIf, "", {T(4, "NOP"), T(7, "COLOUR"), B(60, 1), T(37, "3")}, ""});
  const dstmt before = none;
  EXPECT_TRUE(se_xlate_token(none, dict, token_direction::kToText));
  EXPECT_EQ(none.bytes, before.bytes);
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// The compiler's statement list shows a token constant as its text.
TEST_F(StatementChecks, StatementTextWithTokenTexts) {
  // Both calls below get the same constant statement, which holds the token number 2. Only the
  // overload given the dictionary shows SHIPPED at column 54, so the translation belongs to the
  // display and not to the stored statement.
  const dstmt s = build_statement({"", kVerbIf, "", {T(4, "DEM"), T(7, "ORDER STATE"), B(60, 1), T(37, "2")}, ""});
  EXPECT_EQ(se_stmt_text(s, false).substr(53, 7), "2      ");
  EXPECT_EQ(se_stmt_text(s, false, dict).substr(53, 7), "SHIPPED");
}

}  // namespace
}  // namespace vorn::test
