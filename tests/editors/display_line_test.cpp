// Statements as display lines: the golden table of one statement per layout
// and tail, three-character numbers, and the flags of se_gen_stmt.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/statement_verbs.h"
#include "editors/display_line.h"
#include "editors/statement_layouts.h"
#include "statement_corpus.h"

namespace vorn::test {
namespace {

TEST(VerbTable, KeywordsAreEightWideUniqueAndFoundByCode) {
  std::set<std::string_view> seen;
  for (uint16_t code = 0; code < kVerbCount; ++code) {
    const std::string_view k = verb_keyword(code);
    EXPECT_EQ(k.size(), 8u) << code;
    EXPECT_TRUE(seen.insert(k).second) << "twice: " << k;
    EXPECT_EQ(verb_code_of(k), code) << k;
  }
  EXPECT_EQ(verb_code_of("IF      "), kVerbIf);
  EXPECT_EQ(verb_code_of("IF"), kVerbNone);        // not eight characters
  EXPECT_EQ(verb_code_of("if      "), kVerbNone);  // exact match only
  EXPECT_EQ(verb_code_of("        "), kVerbNone);
  EXPECT_EQ(verb_keyword(92), "        ");
}

// Within a group no two fields share operand bytes, and no two shown
// fields share display columns.
TEST(StatementLayouts, FieldsOfAGroupDoNotOverlap) {
  for (uint16_t verb = 0; verb < kVerbCount; ++verb) {
    const auto group = se_layout_group(verb);
    ASSERT_FALSE(group.empty()) << verb;
    for (size_t i = 0; i < group.size(); ++i)
      for (size_t j = i + 1; j < group.size(); ++j) {
        const layout_entry &a = group[i], &b = group[j];
        if (a.type == 25 || b.type == 25) continue;
        EXPECT_TRUE(a.offset + a.stored <= b.offset || b.offset + b.stored <= a.offset) << verb << " " << i << " " << j;
        EXPECT_TRUE(a.column + a.shown <= b.column || b.column + b.shown <= a.column) << verb << " " << i << " " << j;
      }
  }
}

TEST(DisplayLine, GoldenStatementsShowTheirLines) {
  std::set<int> layouts;
  for (const GoldenStatement& g : golden_statements()) {
    EXPECT_EQ(line_of(build_statement(g)), g.line) << g.name;
    layouts.insert(se_layout_number(g.verb));
  }
  EXPECT_EQ(layouts.size(), 40u);  // the corpus covers every layout
}

TEST(DisplayLine, ThreeCharacterNumbers) {
  struct Case {
    num3 v;
    const char* shown;
  } cases[] = {
      {{5, 0}, "005"},   {{0, 0}, "000"},   {{999, 0}, "999"},     {{-7, 0}, "-07"},
      {{-99, 0}, "-99"}, {{-120, 0}, "???"}, {{1234, 0}, "???"},   {{0x4941, 1}, "AI "},
      {{0x2042, 1}, "B  "}, {{0, 3}, "ALL"},  {{0, 2}, "   "},      {{17, 7}, "   "},
  };
  for (const Case& c : cases) {
    char out[3];
    se_fmt_num3(out, c.v);
    EXPECT_EQ(std::string(out, 3), c.shown) << c.v.value << "/" << c.v.kind;
  }
}

TEST(DisplayLine, BoldReadsForBrightAndDimInOutputProcesses) {
  GoldenStatement bright{"", kVerbBright, "", {N(0, 0, 2), T(4, "DEM"), T(7, "TOTAL")}, ""};
  EXPECT_EQ(line_of(build_statement(bright), true).substr(6, 8), "BOLD    ");
  EXPECT_EQ(line_of(build_statement(bright), false).substr(6, 8), "BRIGHT  ");
  bright.verb = kVerbDim;
  EXPECT_EQ(line_of(build_statement(bright), true).substr(6, 8), "NO BOLD ");
}

TEST(DisplayLine, WithoutKeywordTheTailIsLeftOut) {
  const GoldenStatement& g = golden("L3 IF");  // IF with a constant
  dstmt s = build_statement(g);
  se_blk blk;
  se_gen_stmt(blk, s, 0, true);
  const std::string line(blk.line, 80);
  EXPECT_EQ(line.substr(0, 5), "TF-  ");
  EXPECT_EQ(line.substr(6, 8), "        ");
  EXPECT_EQ(line.substr(15, 22), "DEM CUSTOMER NAME     ");
  EXPECT_EQ(line.substr(46, 2), "EQ");
}

TEST(DisplayLine, ANewLineShowsAsLabelAndBecomesOne) {
  dstmt s = blank_statement();
  std::memcpy(s.operands(), "START", 5);
  EXPECT_EQ(line_of(s), std::string(15, ' ') + "START" + std::string(60, ' '));
  se_blk blk;
  se_gen_stmt(blk, s, 0, false);
  EXPECT_EQ(s.verb(), kVerbLabel);
}

// A comment line whose keyword was not known keeps verb 92 and shows its
// operand area as text; it reads back the same.
TEST(DisplayLine, ACommentWithAnUnknownKeywordKeepsItsCode) {
  dstmt s = blank_statement();
  std::memcpy(s.cond(), "C    ", 5);
  std::memcpy(s.operands(), "OLD NOTE", 8);
  se_blk blk;
  se_gen_stmt(blk, s, 0, false);
  EXPECT_EQ(s.verb(), kVerbNone);
  EXPECT_EQ(std::string(blk.line, 80), "C" + std::string(14, ' ') + "OLD NOTE" + std::string(57, ' '));
  const Parsed p = parse_line(std::string(blk.line, 80));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.stmt.bytes, s.bytes);
}

TEST(DisplayLine, InsertModeLaysTheDefaultsIntoANewStatement) {
  dstmt s = blank_statement();
  s.set_verb(kVerbAction);
  se_blk blk;
  std::memcpy(blk.appl, "DEM", 3);
  blk.sel_mode = sel_mode::kInsertOperands;
  se_gen_stmt(blk, s, 1, false);
  const std::string line(blk.line, 80);
  EXPECT_EQ(line.substr(15, 3), "DEM");         // the edited application
  EXPECT_EQ(line.substr(52, 10), "DETACHED  ");  // invocation 2
  EXPECT_EQ(line.substr(70, 1), "N");           // Y/N with its "no" default
  EXPECT_EQ(line.substr(78, 1), "0");
  // The text of a row 0 never takes defaults.
  dstmt plain = blank_statement();
  plain.set_verb(kVerbAction);
  se_gen_stmt(blk, plain, 0, false);
  EXPECT_EQ(std::string(blk.line + 15, 3), "   ");
}

TEST(DisplayLine, StatementTextForTheCompilerIsEightyColumns) {
  const GoldenStatement& g = golden("L2 ");
  EXPECT_EQ(se_stmt_text(build_statement(g), false), g.line);
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// The characteristics of an IF line: every part in order, the columns no
// field covers protected.
TEST(LineCharacteristics, PartsOfALineInOrder) {
  se_blk blk;
  const std::vector<line_chr> expected = {
      {1, 5, 8206},  {6, 1, 0},     {7, 8, 8202},  {15, 1, 0},    {43, 3, 8202}, {16, 3, 8202},
      {20, 22, 8202}, {77, 3, 8202}, {50, 3, 8202}, {54, 22, 8202}, {47, 2, 8202}, {19, 1, 0},
      {42, 1, 0},    {46, 1, 0},    {49, 1, 0},    {53, 1, 0},    {76, 1, 0}};
  EXPECT_EQ(asm_stmt_chr(blk, build_statement(golden("L3 IF"))), expected);
  // A comment's text is free: no conditions, the toggle counts inverted.
  const std::vector<line_chr> comment = {{1, 6, 0}, {7, 8, 9226}, {15, 1, 0}, {16, 64, 9226}};
  EXPECT_EQ(asm_stmt_chr(blk, build_statement(golden("L1 "))), comment);
  // A new line is laid out as LABEL.
  EXPECT_EQ(asm_stmt_chr(blk, blank_statement()).front(), (line_chr{1, 6, 0}));
}

TEST(LineCharacteristics, AttributesBySelectionModeAndToggle) {
  struct Case {
    uint16_t mode;
    bool toggle;
    uint32_t cond, keyword, field, protect;
  } cases[] = {
      {sel_mode::kNone, false, 8206, 8202, 8202, 0},
      {sel_mode::kNone, true, 9230, 9226, 9226, 0},
      {sel_mode::kChange, false, 8206 | 4161, 8202, 8202 | 4165, 0},
      {sel_mode::kInsertKeyword, false, 8206, 8202 | 4165, 8202, 0},
      {sel_mode::kInsertOperands, true, 9230 | 4161, 9226, 9226 | 4165, 0},
      {sel_mode::kRangeDraw, false, 8206 | 64, 8202 | 64, 8202 | 64, 64},
  };
  const dstmt s = build_statement(golden("L3 IF"));
  for (const Case& c : cases) {
    se_blk blk;
    blk.sel_mode = c.mode;
    blk.upper_lower = c.toggle;
    const std::vector<line_chr> got = asm_stmt_chr(blk, s);
    EXPECT_EQ(got[0].attribute, c.cond) << c.mode << "/" << c.toggle;
    EXPECT_EQ(got[1].attribute, c.protect) << c.mode << "/" << c.toggle;
    EXPECT_EQ(got[2].attribute, c.keyword) << c.mode << "/" << c.toggle;
    EXPECT_EQ(got[4].attribute, c.field) << c.mode << "/" << c.toggle;
    EXPECT_EQ(got.back().attribute, c.protect) << c.mode << "/" << c.toggle;
  }
}

}  // namespace
}  // namespace vorn::test
