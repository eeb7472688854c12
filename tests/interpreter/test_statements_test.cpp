// IF, AND and OR compiled from statement records and run: every comparison
// family (alpha with and without a tail, trimmed alpha, containment, logic,
// binary pairs, packed and type-12 alignments), AND and OR chains with
// their short-circuit, the refusals with their message numbers, and the
// encoded tests read back through the decoder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/code_fixture.h"
#include "compiler/statements/test_statements.h"
#include "conversions/packed_decimal.h"
#include "compiler/instructions/fused_instructions.h"
#include "core/statement_verbs.h"
#include "interpreter/compile_and_run_fixture.h"
#include "interpreter/test_results.h"

namespace vorn::test {
namespace {

// The numbers are what a statement record carries as its relation. The same codes index the table
// in the RelationTruth test, where code 2, for example, holds when the comparison comes out equal
// or greater.
constexpr uint8_t kEqual = 1, kGreaterEqual = 2, kGreater = 3, kLessEqual = 4, kLess = 5, kNotEqual = 6;
// Containment has no less, equal or greater outcome. relation_truth answers false for these two
// codes whatever outcome it gets, so a containment test settles its truth without that table.
constexpr uint8_t kContains = 7, kNotContains = 8;
// The states level() returns for a condition level. Undefined is a state of its own beside false:
// it is what a level reads as long as no test has set it.
constexpr uint32_t kTrue = 1, kFalse = 2, kUndefined = 3;

// The tests add statement records, compile them into one program, then set field values and run
// single event points. Field values stay in place between runs, so one setting can serve several
// of them.
class TestStatements : public CompileAndRun {
 public:
  // The fixture's fields and a date without its century, year to day.
  std::vector<WorkField> fields() const override {
    // Extends the base list instead of replacing it, because the tests here also use the base's
    // fields such as A10, P5 and DAY. YMD is 6 bytes where DAY is 8, so the two cannot be compared
    // byte by byte.
    std::vector<WorkField> list = CompileAndRun::fields();
    list.push_back({"YMD", 4, 6, 7, 5, false, "070605"});
    return list;
  }

  // A test statement: operand 1 a field, operand 2 a field or (constant
  // set) a constant text.
  static LayoutRecord test(uint8_t ep, uint32_t n, uint16_t verb, std::string_view op1, uint8_t relation,
                           std::string_view op2, bool constant = false) {
    // Operand 1 starts at offset 0 of the record and operand 2 at offset 30, and operand 2 keeps
    // that place whether it is a field or a constant.
    LayoutRecord s = stmt(n, verb, ep);
    s.field_operand(0, {"TST", std::string(op1)});
    if (constant) s.constant_operand(30, op2);
    else s.field_operand(30, {"TST", std::string(op2)});
    // The relation goes in as a raw byte with no check, which lets the refusal test hand the
    // compiler codes such as 0 and 9.
    s.data()[148] = relation;
    return s;
  }

};

struct TestCase {
  const char* what;
  // The event point is passed in because a row does not know its own index, so rows can be
  // inserted without renumbering. It is a uint8_t, which caps the table at 255 rows.
  std::function<LayoutRecord(uint8_t ep)> statement;
  // Called just before the row's event point runs. Earlier rows leave their values behind, so a
  // row has to set the fields its own comparison reads.
  std::function<void(TestStatements&)> values;
  uint32_t expected;
};

TEST_F(TestStatements, EachComparisonFamilyStoresTheTruthOfItsRelation) {
  using T = TestStatements;
  // Numbers are given unscaled. B2U 5 against B4S2 500 at scale 2 is 5 against 5.00, and P5 1201
  // against P3 12 is 12.01 against 12. S12 takes its scale with the value: -1 at scale 0 and
  // S12B's -100 at scale 2 are both -1, so greater-or-equal holds. Single bytes read by kind: 0xFF
  // in B1S is -1, 0xFE is -2.
  const std::vector<TestCase> cases = {
      // alpha: 504 over the common length, 506 over the longer one's tail
      {"ABC and blanks equal ABC", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kEqual, "A3"); },
       [](T& t) { t.set_text("A10", "ABC       "); t.set_text("A3", "ABC"); }, kTrue},
      {"ABC is less than ABCD", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kLess, "A4"); },
       [](T& t) { t.set_text("A10", "ABC       "); t.set_text("A4", "ABCD"); }, kTrue},
      {"a longer second operand pads the first", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A4", kGreater, "A10"); },
       [](T& t) { t.set_text("A4", "ABCD"); t.set_text("A10", "ABC       "); }, kTrue},
      {"a tail that is not blank is unequal", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kNotEqual, "A3"); },
       [](T& t) { t.set_text("A10", "ABC     X "); t.set_text("A3", "ABC"); }, kTrue},
      {"the tail decides greater", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kLessEqual, "A3"); },
       [](T& t) { t.set_text("A10", "ABC     X "); t.set_text("A3", "ABC"); }, kFalse},
      {"a constant through the field's description", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kEqual, "HELLO", true); },
       [](T& t) { t.set_text("A10", "HELLO     "); }, kTrue},
      // trimmed: a justified operand compares its non-blank span
      {"a longer span is greater", [](uint8_t ep) { return test(ep, 1, kVerbIf, "J10", kGreater, "J5"); },
       [](T& t) { t.set_text("J10", "  12      "); t.set_text("J5", "9    "); }, kTrue},
      {"two all-blank operands are equal", [](uint8_t ep) { return test(ep, 1, kVerbIf, "J10", kEqual, "J5"); },
       [](T& t) { t.set_text("J10", "          "); t.set_text("J5", "     "); }, kTrue},
      {"equal spans compare their bytes", [](uint8_t ep) { return test(ep, 1, kVerbIf, "J10", kLess, "J5"); },
       [](T& t) { t.set_text("J10", "   AB     "); t.set_text("J5", "AC   "); }, kTrue},
      // containment: a blank and an underscore agree
      {"B_C is in AB C", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kContains, "A3"); },
       [](T& t) { t.set_text("A10", "AB C      "); t.set_text("A3", "B_C"); }, kTrue},
      {"a match past the end does not count", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kContains, "A3"); },
       [](T& t) { t.set_text("A10", "XXXXXXXXAB"); t.set_text("A3", "ABC"); }, kFalse},
      {"blanks are never contained", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kContains, "A3"); },
       [](T& t) { t.set_text("A10", "          "); t.set_text("A3", "   "); }, kFalse},
      {"blanks are always not contained", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kNotContains, "A3"); },
       [](T& t) { t.set_text("A10", "          "); t.set_text("A3", "   "); }, kTrue},
      {"a text found is not not contained", [](uint8_t ep) { return test(ep, 1, kVerbIf, "A10", kNotContains, "A4"); },
       [](T& t) { t.set_text("A10", "XXABCDXXXX"); t.set_text("A4", "ABCD"); }, kFalse},
      // logic
      {"logic fields equal", [](uint8_t ep) { return test(ep, 1, kVerbIf, "L1", kEqual, "L2"); },
       [](T& t) { t.set_text("L1", "1"); t.set_text("L2", "1"); }, kTrue},
      {"logic fields differ", [](uint8_t ep) { return test(ep, 1, kVerbIf, "L1", kEqual, "L2"); },
       [](T& t) { t.set_text("L1", "1"); t.set_text("L2", "0"); }, kFalse},
      // binary pairs: scales aligned, signedness by kind, no wrap
      {"unsigned 5 equals signed 5.00", [](uint8_t ep) { return test(ep, 1, kVerbIf, "B2U", kEqual, "B4S2"); },
       [](T& t) { put_u16(t.field("B2U"), 0, 5); put_u32(t.field("B4S2"), 0, 500); }, kTrue},
      {"signed -1 is less than unsigned 4000000000",
       [](uint8_t ep) { return test(ep, 1, kVerbIf, "B1S", kLess, "B4U"); },
       [](T& t) { t.field("B1S")[0] = 0xFF; put_u32(t.field("B4U"), 0, 4000000000u); }, kTrue},
      {"signed -5 is below unsigned 200", [](uint8_t ep) { return test(ep, 1, kVerbIf, "B2S", kGreaterEqual, "B1U"); },
       [](T& t) { put_u16(t.field("B2S"), 0, static_cast<uint16_t>(-5)); t.field("B1U")[0] = 200; }, kFalse},
      {"an aligned value does not wrap", [](uint8_t ep) { return test(ep, 1, kVerbIf, "B4U", kGreater, "B4S2"); },
       [](T& t) { put_u32(t.field("B4U"), 0, 50000000); put_u32(t.field("B4S2"), 0, 100); }, kTrue},
      // a constant takes the binary field's own form: still a binary test
      {"unsigned 4000000000 against a constant", [](uint8_t ep) { return test(ep, 1, kVerbIf, "B4U", kGreaterEqual, "4000000000", true); },
       [](T& t) { put_u32(t.field("B4U"), 0, 4000000000u); }, kTrue},
      {"signed -1.50 against a constant", [](uint8_t ep) { return test(ep, 1, kVerbIf, "B4S2", kLess, "-1.49", true); },
       [](T& t) { put_u32(t.field("B4S2"), 0, static_cast<uint32_t>(-150)); }, kTrue},
      // packed and type 12: aligned to a common scale in the work registers
      {"packed against a constant", [](uint8_t ep) { return test(ep, 1, kVerbIf, "P5", kEqual, "12.5", true); },
       [](T& t) { t.set_packed("P5", 1250, 5); }, kTrue},
      {"packed scale 2 against packed scale 0", [](uint8_t ep) { return test(ep, 1, kVerbIf, "P5", kGreater, "P3"); },
       [](T& t) { t.set_packed("P5", 1201, 5); t.set_packed("P3", 12, 3); }, kTrue},
      {"a negative zero equals zero", [](uint8_t ep) { return test(ep, 1, kVerbIf, "P5", kEqual, "P3"); },
       [](T& t) { t.set_packed("P5", 0, 5); t.field("P5")[4] = 0x0D; t.set_packed("P3", 0, 3); }, kTrue},
      {"binary against packed through 84", [](uint8_t ep) { return test(ep, 1, kVerbIf, "B2U", kEqual, "P5"); },
       [](T& t) { put_u16(t.field("B2U"), 0, 5); t.set_packed("P5", 500, 5); }, kTrue},
      {"packed against signed binary", [](uint8_t ep) { return test(ep, 1, kVerbIf, "P3", kLess, "B1S"); },
       [](T& t) { t.set_packed("P3", -3, 3); t.field("B1S")[0] = 0xFE; }, kTrue},
      {"type 12 against packed", [](uint8_t ep) { return test(ep, 1, kVerbIf, "S12", kEqual, "P5"); },
       [](T& t) { t.set_scaled("S12", 125, 1); t.set_packed("P5", 1250, 5); }, kTrue},
      {"packed against type 12", [](uint8_t ep) { return test(ep, 1, kVerbIf, "P3", kLess, "S12"); },
       [](T& t) { t.set_packed("P3", 12, 3); t.set_scaled("S12", 12001, 3); }, kTrue},
      {"type 12 against type 12", [](uint8_t ep) { return test(ep, 1, kVerbIf, "S12", kGreaterEqual, "S12B"); },
       [](T& t) { t.set_scaled("S12", -1, 0); t.set_scaled("S12B", -100, 2); }, kTrue},
      // dates: over the elements both have; the null date is the least
      {"an earlier day is less", [](uint8_t ep) { return test(ep, 1, kVerbIf, "DAY", kLess, "DAY2"); },
       [](T& t) { t.set_text("DAY", "20261215"); t.set_text("DAY2", "20261216"); }, kTrue},
      {"the hour is not compared with a day", [](uint8_t ep) { return test(ep, 1, kVerbIf, "DAYHOUR", kEqual, "DAY"); },
       [](T& t) { t.set_text("DAYHOUR", "2026121523"); t.set_text("DAY", "20261215"); }, kTrue},
      {"a blank date is less than any date", [](uint8_t ep) { return test(ep, 1, kVerbIf, "DAY", kLess, "DAY2"); },
       [](T& t) { t.set_text("DAY", "        "); t.set_text("DAY2", "00010101"); }, kTrue},
      // a date without its century against one with it: year, month and
      // day are compared; only a blank date is the least
      {"20061231 equals 061231", [](uint8_t ep) { return test(ep, 1, kVerbIf, "DAY", kEqual, "YMD"); },
       [](T& t) { t.set_text("DAY", "20061231"); t.set_text("YMD", "061231"); }, kTrue},
      {"061231 equals 19061231", [](uint8_t ep) { return test(ep, 1, kVerbIf, "YMD", kEqual, "DAY"); },
       [](T& t) { t.set_text("YMD", "061231"); t.set_text("DAY", "19061231"); }, kTrue},
      {"061230 is less than 20061231", [](uint8_t ep) { return test(ep, 1, kVerbIf, "YMD", kLess, "DAY"); },
       [](T& t) { t.set_text("YMD", "061230"); t.set_text("DAY", "20061231"); }, kTrue},
      {"070101 is greater than 20061231", [](uint8_t ep) { return test(ep, 1, kVerbIf, "YMD", kGreater, "DAY"); },
       [](T& t) { t.set_text("YMD", "070101"); t.set_text("DAY", "20061231"); }, kTrue},
      {"a blank date without century is less", [](uint8_t ep) { return test(ep, 1, kVerbIf, "YMD", kLess, "DAY"); },
       [](T& t) { t.set_text("YMD", "      "); t.set_text("DAY", "00010101"); }, kTrue},
      {"blank dates of both ranges are equal", [](uint8_t ep) { return test(ep, 1, kVerbIf, "DAY", kEqual, "YMD"); },
       [](T& t) { t.set_text("DAY", "        "); t.set_text("YMD", "      "); }, kTrue},
      {"IF DAY = YMD as the editor shows it",
       [](uint8_t ep) { return Stmt::shown(ep, 100, "      IF       TST DAY                        EQ TST YMD").record(); },
       [](T& t) { t.set_text("DAY", "20061231"); t.set_text("YMD", "061231"); }, kTrue},
  };
  // Row i becomes event point i + 1, and the run loop below has to use the same sum to meet its
  // own row.
  for (size_t i = 0; i < cases.size(); ++i) add(cases[i].statement(static_cast<uint8_t>(i + 1)));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].values(*this);
    // A result of 1 is the normal end. Without it the level says nothing about the comparison, so
    // the test stops here and names the row.
    ASSERT_EQ(run(static_cast<uint8_t>(i + 1)), 1u) << cases[i].what;
    EXPECT_EQ(level(1), cases[i].expected) << cases[i].what;
    // A test without condition columns sets level 1, so the four deeper levels must still be
    // undefined after it.
    for (int deeper = 2; deeper <= 5; ++deeper) EXPECT_EQ(level(deeper), kUndefined) << cases[i].what;
  }
}

// Every relation against every outcome, as ILF code relies on it; codes 0
// and 7 and a damaged code never hold.
TEST(RelationTruth, EachRelationHoldsForItsOutcomes) {
  // The row is the relation code and the column is the outcome plus 1. Code 4 has "==-", so it
  // holds for -1 (less) and 0 (equal) and fails for 1 (greater).
  const char* holds[] = {"---", "-=-", "-==", "--=", "==-", "=--", "=-=", "---", "---"};
  // The loop runs to 8, one past the containment code 7, and the table needs a row for each code
  // it visits.
  for (uint8_t code = 0; code < 9; ++code)
    for (int outcome = -1; outcome <= 1; ++outcome)
      EXPECT_EQ(relation_truth(code, outcome), holds[code][outcome + 1] == '=' ? kTrue : kFalse)
          << "code " << int(code) << " outcome " << outcome;
}

// Positions count from 1. "B_C" matches "AB C" from its second byte, the underscore standing for
// the blank, so the stored position is 2.
TEST_F(TestStatements, ContainmentStoresWhereItFoundTheText) {
  add(test(1, 1, kVerbIf, "A10", kContains, "A3"));
  add(test(2, 1, kVerbIf, "A10", kContains, "A4"));
  ASSERT_TRUE(compile());
  uint8_t* position = field("TEXT AT POSITION", "0LA");
  set_text("A10", "AB C      ");
  set_text("A3", "B_C");
  set_text("A4", "QQQQ");
  // 99 cannot be a position inside the 10 bytes of A10, so the 2 read afterwards must have been
  // written by the run.
  put_u16(position, 0, 99);
  ASSERT_EQ(run(1), 1u);
  EXPECT_EQ(get_u16(position, 0), 2);
  // The position still holds the 2 of the first run. "QQQQ" is not in A10, so level 1 turns false
  // while the position is neither cleared nor changed.
  ASSERT_EQ(run(2), 1u);
  EXPECT_EQ(level(1), kFalse);
  EXPECT_EQ(get_u16(position, 0), 2) << "a text not found leaves the position";
}

// Chains evaluate left to right; the jump in front of AND and OR passes
// over a test whose result cannot change the level, which the containment
// test's position shows.
TEST_F(TestStatements, AndAndOrChainsShortCircuitLeftToRight) {
  // first is the truth the IF gives to level 1, and second_runs says whether the joined
  // containment test is executed or jumped over.
  struct Chain {
    const char* what;
    bool first;
    uint16_t join;
    bool second_runs;
    uint32_t expected;
  };
  // The containment test would come out true in each of the four rows. The level alone therefore
  // cannot show a skip: false AND true is false whether or not the second test runs, and true OR
  // true is true.
  const Chain chains[] = {
      {"true AND found", true, kVerbAnd, true, kTrue},
      {"false AND skips", false, kVerbAnd, false, kFalse},
      {"true OR skips", true, kVerbOr, false, kTrue},
      {"false OR found", false, kVerbOr, true, kTrue},
  };
  uint8_t ep = 1;
  for (const Chain& c : chains) {
    // L1 holds "1" for the whole test, so the IF is made true or false by the constant it is
    // compared with.
    add(test(ep, 1, kVerbIf, "L1", kEqual, c.first ? "1" : "0", true));
    add(test(ep, 2, c.join, "A10", kContains, "A3"));
    ++ep;
  }
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  set_text("L1", "1");
  set_text("A10", "XABC      ");
  set_text("A3", "ABC");
  uint8_t* position = field("TEXT AT POSITION", "0LA");
  ep = 1;
  for (const Chain& c : chains) {
    // Removes the mark of the chain before. Otherwise the 2 left by "true AND found" would still
    // be there when "false AND skips" is checked, and the skipped test would look as if it had
    // run.
    put_u16(position, 0, 0);
    ASSERT_EQ(run(ep++), 1u) << c.what;
    EXPECT_EQ(level(1), c.expected) << c.what;
    // "ABC" starts at byte 2 of "XABC", so 2 proves that the containment test ran and the 0 set
    // above proves that it was passed over.
    EXPECT_EQ(get_u16(position, 0), c.second_runs ? 2 : 0) << c.what;
  }
}

// Neither event point has an IF, so level 1 is undefined when the join is reached. AND stops with
// an error, while OR takes the result of its own test.
TEST_F(TestStatements, AndWithoutALevelIsARunTimeErrorWhereOrRunsItsTest) {
  add(test(1, 1, kVerbAnd, "A10", kEqual, "A3"));
  add(test(2, 1, kVerbOr, "A10", kEqual, "A3"));
  ASSERT_TRUE(compile());
  // The operands are equal, so the failure of the AND comes from the missing level and not from
  // the comparison.
  set_text("A10", "ABC       ");
  set_text("A3", "ABC");
  EXPECT_NE(run(1), 1u);
  EXPECT_TRUE(reports.contains("run-time error - 300390")) << ::testing::PrintToString(reports.texts());
  // The failed event point does not spoil the program: the second one still runs to its normal
  // end.
  ASSERT_EQ(run(2), 1u);
  EXPECT_EQ(level(1), kTrue);
}

TEST_F(TestStatements, ADateThatDoesNotConvertIsARunTimeError) {
  add(test(1, 1, kVerbIf, "DAY", kEqual, "DAY2"));
  ASSERT_TRUE(compile());
  // "AB" stands where the month belongs. The compiler sees two date fields and accepts the
  // statement, and the bad value comes to light when the comparison converts it. DAY2 is valid, so
  // DAY alone causes the error.
  set_text("DAY", "2026AB15");
  set_text("DAY2", "20261215");
  EXPECT_NE(run(1), 1u);
  EXPECT_TRUE(reports.contains("run-time error - 102540")) << ::testing::PrintToString(reports.texts());
}

TEST_F(TestStatements, RefusedTestsGiveTheVerbsMessages) {
  struct Refusal {
    uint16_t verb;
    std::string_view op1;
    uint8_t relation;
    std::string_view op2;
    // For a refused operand pair or relation the number goes by the verb: P5 against A10 under IF
    // and S12 against A3 under OR are the same kind of mistake with two different messages. Dates
    // without a common element and unknown fields have numbers of their own.
    uint32_t message;
  };
  const Refusal refusals[] = {
      {kVerbIf, "P5", kEqual, "A10", kMsgIfRefused},      // a number against text would test nothing
      {kVerbAnd, "B2U", kLess, "L1", kMsgAndRefused},
      {kVerbOr, "S12", kEqual, "A3", kMsgOrRefused},
      {kVerbIf, "P5", kContains, "B2U", kMsgIfRefused},   // containment needs text
      {kVerbIf, "DAY", kEqual, "TIME", kMsgDatesApart},
      {kVerbIf, "A10", 9, "A3", kMsgIfRefused},           // relation codes end at 8
      {kVerbOr, "A10", 0, "A3", kMsgOrRefused},
      {kVerbIf, "A10", kEqual, "NO SUCH FIELD", 102080},  // the field lookup's own message
  };
  // Each statement is the first of its own event point. That is no reason to refuse the AND and OR
  // rows, since a missing level is found at run time, so their messages come from the operands or
  // the relation.
  uint8_t ep = 1;
  for (const Refusal& r : refusals) add(test(ep++, 1, r.verb, r.op1, r.relation, r.op2));
  EXPECT_FALSE(compile());
  std::vector<uint32_t> expected;
  for (const Refusal& r : refusals) expected.push_back(r.message);
  // Comparing the whole lists asks for exactly one message per statement, in statement order. The
  // compiler has to go on after a refusal and must not add follow-up messages.
  EXPECT_EQ(messages(), expected);
}

// The layouts the interpreter depends on, read back through the decoder,
// in the separate instructions (the combined ones of binary fields have
// tests of their own).
TEST_F(TestStatements, EncodedTestsCarryTheirWidthRelationAndJumpTarget) {
  // The three statements of event point 1 bring an alpha test with a tail, a binary and packed
  // pair, and a pair of binaries. As IF, AND and OR they also produce a jump of each sense.
  add(test(1, 1, kVerbIf, "A10", kLess, "A3"));
  add(test(1, 2, kVerbAnd, "B2U", kEqual, "P5"));
  add(test(1, 3, kVerbOr, "B2U", kNotEqual, "B4S2"));
  add(test(2, 1, kVerbIf, "B4S2", kGreater, "7", true));
  // This switch is global and has to be off while the compiler runs, or the binary statements
  // would not come out as the separate instructions searched for below.
  sc_fused_code = 0;
  const bool compiled = compile();
  // Switched back on before the assertion. A failing ASSERT returns from the test at once and
  // would leave the switch off for the tests that follow.
  sc_fused_code = 1;
  ASSERT_TRUE(compiled) << ::testing::PrintToString(messages());
  const std::string code = disassemble_code(p.stmt);
  // A10 and A3 share 3 bytes, so this test covers length 3, and the 10 - 3 = 7 bytes left over go
  // to the tail test. relation=5 is kLess in both, and longer=1 names the first operand.
  EXPECT_NE(code.find("test_alpha width=10 length=3 relation=5 is_if=1"), std::string::npos) << code;
  EXPECT_NE(code.find("test_tail width=10 tail_length=7 common_length=3 relation=5 longer=1 is_if=1"),
            std::string::npos) << code;
  // Each jump passes over its own test to the next statement's first
  // instruction.
  EXPECT_NE(code.find("0001:0060  cond_jump target=0001:0112 width=10 sense=0"), std::string::npos) << code;
  // The AND's test at 96 is the last instruction before 112, where the OR statement begins. 112 is
  // therefore the target of the AND's jump.
  EXPECT_NE(code.find("0001:0096  test_packed"), std::string::npos) << code;
  EXPECT_NE(code.find("0001:0112  ld_addr_1"), std::string::npos) << code;
  // The sense tells the joins apart: sense=0 in front of AND jumps on a false level, sense=1 in
  // front of OR jumps on a true one.
  EXPECT_NE(code.find("0001:0128  cond_jump target=0001:0160 width=10 sense=1"), std::string::npos) << code;
  EXPECT_NE(code.find("0001:0160  end_event"), std::string::npos) << code;
  // B2U is turned into a 16-byte packed number in register 1's work area, which is where
  // length_1=16 in the next two instructions comes from. P5 is packed already and keeps its 5
  // bytes.
  EXPECT_NE(code.find("bin_to_pd is_signed=0 length=2 reg=1"), std::string::npos) << code;
  // The scales go in so that both sides can be brought to 2 decimals: a B2U of 5 has to meet P5 as
  // 500.
  EXPECT_NE(code.find("align_pd scale_1=0 scale_2=2 length_1=16 length_2=5"), std::string::npos) << code;
  EXPECT_NE(code.find("test_packed width=10 length_1=16 length_2=5 relation=1 is_if=0"), std::string::npos) << code;
  EXPECT_NE(code.find("test_binary width=10 relation=6 pair=10 is_if=0 scale_2=2 scale_1=0"), std::string::npos)
      << code;
  // A binary field against a constant: the constant in the field's form,
  // a binary test, nothing made packed.
  EXPECT_NE(code.find("cnst_2 data=cn#6\n0001:0180  test_binary width=10 relation=3 pair=22 is_if=1 scale_2=2 scale_1=2"),
            std::string::npos) << code;
}

// Statements under condition columns run or are passed by on the levels
// the tests set: an IF in column 1's place sets level 1, an IF under "T"
// sets level 2 and leaves level 1 as it was.
TEST_F(TestStatements, ConditionedStatementsFollowTheLevelsTheTestsSet) {
  // cond has one character per level, five in all, and a blank sets no condition on its level.
  auto set_constant = [](uint32_t n, std::string_view cond, std::string_view dest, std::string_view value) {
    LayoutRecord s = stmt(n, kVerbSet, kEventPoint, cond);
    s.field_operand(0, {"TST", std::string(dest)}).constant_operand(30, value);
    return s;
  };
  add(test(kEventPoint, 1, kVerbIf, "A10", kEqual, "A3"));
  add(set_constant(2, "T    ", "P5", "1"));
  add(set_constant(3, "F    ", "P5B", "2"));
  LayoutRecord nested = test(kEventPoint, 4, kVerbIf, "L1", kEqual, "L2");
  // test() takes no condition columns, so they are written into the finished record before it is
  // added. The offset comes from the record layout, and the 5 bytes leave out the terminating
  // zero.
  std::memcpy(nested.data() + kStmt.field("cond").offset, "T    ", 5);
  add(nested);
  // This statement and the next read level 2, so they have to come after the nested IF that sets
  // it.
  add(set_constant(5, "TT   ", "P3", "7"));
  add(set_constant(6, "TF   ", "P3S2", "8"));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  struct Case {
    const char* a10;
    const char* l1;
    // The expected numbers are unscaled: 1 stored in P5 at scale 2 reads 100, 2 in P5B reads 200,
    // 7 in P3 at scale 0 stays 7, and 8 in P3S2 reads 800. A 0 means that the SET was passed by.
    int p5, p5b, p3, p3s2;
    uint32_t level1, level2;
  };
  // In the last row L1 equals L2, so the nested IF would make level 2 true if it ran. The
  // undefined level shows that it was passed by under a false level 1.
  const Case cases[] = {
      {"ABC       ", "1", 100, 0, 7, 0, kTrue, kTrue},
      {"ABC       ", "0", 100, 0, 0, 800, kTrue, kFalse},
      {"XYZ       ", "1", 0, 200, 0, 0, kFalse, kUndefined},
  };
  set_text("A3", "ABC");
  set_text("L2", "1");
  for (const Case& c : cases) {
    // Packed fields keep their values from row to row. Without the reset, the 100 of the first row
    // would look like a SET that ran in the third.
    for (const char* f : {"P5", "P5B"}) set_packed(f, 0, 5);
    for (const char* f : {"P3", "P3S2"}) set_packed(f, 0, 3);
    set_text("A10", c.a10);
    set_text("L1", c.l1);
    ASSERT_EQ(run(), 1u) << c.a10 << c.l1;
    EXPECT_EQ(level(1), c.level1) << c.a10 << c.l1;
    EXPECT_EQ(level(2), c.level2) << c.a10 << c.l1;
    EXPECT_EQ(pd_to_int128(field("P5"), 5), c.p5) << c.a10 << c.l1;
    EXPECT_EQ(pd_to_int128(field("P5B"), 5), c.p5b) << c.a10 << c.l1;
    EXPECT_EQ(pd_to_int128(field("P3"), 3), c.p3) << c.a10 << c.l1;
    EXPECT_EQ(pd_to_int128(field("P3S2"), 3), c.p3s2) << c.a10 << c.l1;
  }
}

}  // namespace
}  // namespace vorn::test
