// Display lines read back: the round trip over the golden corpus, wrong
// lines with their columns, three-character numbers, operand patterns and
// stored values a line keeps.
#include <gtest/gtest.h>

#include <cstring>

#include "editors/display_line.h"
#include "editors/statement_parser.h"
#include "statement_corpus.h"

namespace vorn::test {
namespace {

TEST(StatementParser, EveryGoldenLineReadsBackToItsStatement) {
  for (const GoldenStatement& g : golden_statements()) {
    const Parsed p = parse_line(g.line);
    ASSERT_TRUE(p.ok) << g.name << " at column " << p.error_col;
    EXPECT_EQ(p.stmt.bytes, build_statement(g).bytes) << g.name;
    // Read back into the statement it came from: the same.
    dstmt s = build_statement(g);
    se_blk blk;
    se_gen_stmt(blk, s, 0, false);
    int col = 0, appl = 0;
    ASSERT_TRUE(se_degen_stmt(blk, s, &col, &appl)) << g.name;
    EXPECT_EQ(s.bytes, build_statement(g).bytes) << g.name;
  }
}

TEST(StatementParser, ThreeCharacterNumbers) {
  struct Case {
    const char* text;
    uint16_t type;
    bool ok;
    num3 v;
  } cases[] = {
      {"005", 4, true, {5, 0}},          {"  5", 4, true, {5, 0}},        {"-07", 4, true, {-7, 0}},
      {"-5 ", 4, true, {-5, 0}},         {"AI ", 4, true, {0x4941, 1}},   {" AI", 5, true, {0x4941, 1}},
      {"A  ", 4, true, {0x2041, 1}},     {"ALL", 4, true, {0, 3}},        {"ALL", 5, true, {0, 3}},
      {"   ", 4, true, {0, 2}},          {"AB ", 4, false, {}},           {"AIX", 4, false, {}},
      {"5A ", 4, false, {}},             {"-A ", 4, false, {}},           {"--1", 4, false, {}},
      {"-  ", 4, false, {}},             {"?  ", 4, false, {}},           {"-5 ", 13, false, {}},
      {"-5 ", 17, true, {-5, 0}},        {"12 ", 16, false, {}},          {"AI ", 16, true, {0x4941, 1}},
      {"-A ", 16, false, {}},            {"ALL", 13, false, {}},          {"120", 13, true, {120, 0}},
  };
  for (const Case& c : cases) {
    num3 v{99, 99};
    EXPECT_EQ(se_parse_num3(c.text, v, c.type), c.ok) << "\"" << c.text << "\" type " << c.type;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << "\"" << c.text << "\" type " << c.type;
    }
  }
}

// Lines laid out from the golden IF, ACTION, PRINT and BEG LOOP lines with
// one fault each.
std::string with(std::string line, int column, const std::string& text) {
  line.replace(column - 1, text.size(), text);
  return line;
}

TEST(StatementParser, WrongLinesNameTheirColumns) {
  const std::string if_line = golden("L3 IF").line;      // IF DEM CUSTOMER NAME 001 EQ SMITH
  const std::string action = golden("L2 ").line;       // ACTION DEM CUSTOMER REPORT ...
  const std::string print = golden("L28 ").line;       // PRINT ... AT 005 ROWS 010 ...
  const std::string loop = golden("L7 ").line;         // BEG LOOP AI = 000 TO 010 STEP 002
  const std::string read = golden("L29 ").line;        // READ DEM CUSTOMER ...
  ASSERT_EQ(print.substr(6, 5), "PRINT");
  ASSERT_EQ(read.substr(6, 4), "READ");
  struct Case {
    const char* what;
    std::string line;
    int error_col, appl_col;
  } cases[] = {
      {"a blank inside the conditions", with(if_line, 1, "T F  "), 1, 0},
      {"a letter other than T, F, -", with(if_line, 1, "TX   "), 1, 0},
      {"an unknown keyword", with(if_line, 7, "IFF     "), 7, 0},
      {"NO BOLD outside an OUTPUT process", with(if_line, 7, "NO BOLD "), 7, 0},
      {"a relation that is none", with(if_line, 47, "XX"), 47, 0},
      {"a relation left blank", with(if_line, 47, "  "), 47, 0},
      {"a two-letter code whose second is not I", with(if_line, 43, "AB "), 43, 16},
      {"a minus in a row number", with(print, 50, "-5 "), 50, 0},
      {"a zero row number, which reads as none", with(print, 59, "000"), 59, 0},
      {"an invocation type that is none", with(action, 53, "SOMETIMES "), 53, 0},
      {"digits in a loop label", with(loop, 16, "12"), 16, 0},
      {"a file name left blank", with(read, 20, "        "), 20, 0},
      {"the leftmost of two faults", with(with(read, 45, "7"), 35, "9"), 35, 0},
      {"a Y/N field with another letter", with(action, 71, "X"), 71, 0},
  };
  for (const Case& c : cases) {
    const Parsed p = parse_line(c.line);
    EXPECT_FALSE(p.ok) << c.what;
    EXPECT_EQ(p.error_col, c.error_col) << c.what;
    EXPECT_EQ(p.appl_col, c.appl_col) << c.what;
  }
}

TEST(StatementParser, ConditionsCommentsAndBold) {
  const std::string if_line = golden("L3 IF").line;
  EXPECT_TRUE(parse_line(with(if_line, 1, "TF   ")).ok);
  // A comment line: any conditions, any keyword, no checks of the keyword.
  const Parsed comment = parse_line(with(with(if_line, 1, "C?!  "), 7, "WHATEVER"));
  ASSERT_TRUE(comment.ok);
  EXPECT_EQ(comment.stmt.verb(), kVerbNone);
  EXPECT_EQ(std::string(comment.stmt.cond(), 5), "C?!  ");
  // BOLD and NO BOLD in an OUTPUT process.
  std::string bold = with(std::string(80, ' '), 7, "BOLD    ");
  bold = with(bold, 16, "DEM TOTAL");
  const Parsed b = parse_line(bold, {.bold = true});
  ASSERT_TRUE(b.ok) << b.error_col;
  EXPECT_EQ(b.stmt.verb(), kVerbBright);
  EXPECT_EQ(parse_line(with(bold, 7, "NO BOLD "), {.bold = true}).stmt.verb(), kVerbDim);
  EXPECT_FALSE(parse_line(bold).ok);
}

// "000" means no appearance, except where zero is a value.
TEST(StatementParser, AZeroAppearanceIsNone) {
  const std::string if_line = golden("L3 IF").line;
  const Parsed p = parse_line(with(if_line, 43, "000"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(get_num3(p.stmt.operands(), 0), (num3{0, appearance_kind::kNone}));
}

// Without an error column the parse alone runs: false only for the
// conditions and the keyword.
TEST(StatementParser, ParseAloneAnswersOnlyForConditionsAndKeyword) {
  const std::string if_line = golden("L3 IF").line;
  auto alone = [](const std::string& line) {
    se_blk blk;
    std::memcpy(blk.line, line.data(), 80);
    dstmt s = blank_statement();
    return se_degen_stmt(blk, s, nullptr, nullptr);
  };
  EXPECT_TRUE(alone(with(if_line, 47, "XX")));
  EXPECT_FALSE(alone(with(if_line, 1, "X")));
  EXPECT_FALSE(alone(with(if_line, 7, "NOTHING ")));
}

// A field left as shown keeps what is stored, even what three characters
// cannot show; a field typed over takes the new text.
TEST(StatementParser, AFieldLeftAsShownKeepsItsStoredValue) {
  GoldenStatement g = golden("L3 IF");
  g.operands.push_back(N(0, 1234, 0));
  const dstmt stored = build_statement(g);
  se_blk blk;
  dstmt s = stored;
  se_gen_stmt(blk, s, 0, false);
  EXPECT_EQ(std::string(blk.line + 42, 3), "???");
  // Another field changed: the appearance stays 1234.
  std::memcpy(blk.line + 53, "JONES", 5);
  int col = 0, appl = 0;
  ASSERT_TRUE(se_degen_stmt(blk, s, &col, &appl)) << col;
  EXPECT_EQ(get_num3(s.operands(), 0), (num3{1234, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.operands() + 37), 5), "JONES");
  // The appearance typed over: the new value.
  std::memcpy(blk.line + 42, "007", 3);
  ASSERT_TRUE(se_degen_stmt(blk, s, &col, &appl));
  EXPECT_EQ(get_num3(s.operands(), 0), (num3{7, 0}));
  // The same text on a statement of another verb keeps nothing.
  dstmt other = blank_statement();
  std::memcpy(blk.line + 42, "???", 3);
  EXPECT_FALSE(se_degen_stmt(blk, other, &col, &appl));
  EXPECT_EQ(col, 43);
}

TEST(StatementParser, OperandPatternsOfTheAttributeVerbsCallAndReturn) {
  // States per entry of AT FIELD: appearance, application, name, number, hidden.
  const field_state F = kFieldValid, B = kFieldBlank, X = kFieldInvalid;
  struct Case {
    uint16_t verb;
    std::vector<field_state> states;
    bool ok;
    int column;
  } cases[] = {
      {kVerbAtField, {F, F, F, F, F}, true, -1},  {kVerbAtField, {B, F, F, B, F}, true, -1},
      {kVerbAtField, {B, F, B, B, F}, true, -1},  {kVerbAtField, {B, B, B, B, F}, true, -1},
      {kVerbAtField, {F, B, F, B, F}, false, 0},  {kVerbAtField, {B, F, B, F, F}, false, 4},
      {kVerbAtField, {X, F, F, F, F}, false, 27}, {kVerbCall, {F, F, F, F, F, F, F}, true, -1},
      {kVerbCall, {B, B, F, F, F, F, F}, true, -1}, {kVerbCall, {F, B, F, F, F, F, F}, false, 27},
      {kVerbReturn, {B, B, B, F}, true, -1},      {kVerbReturn, {B, B, F, F}, false, 0},
      {kVerbIf, {X, X, X, X, X, X, X, X}, true, -1},  // no pattern for IF
  };
  for (const Case& c : cases) {
    dstmt s = blank_statement();
    s.set_verb(c.verb);
    int column = -1;
    EXPECT_EQ(se_chk_opnd(s, c.states, column), c.ok) << c.verb;
    EXPECT_EQ(column, c.column) << c.verb;
  }
}

}  // namespace
}  // namespace vorn::test
