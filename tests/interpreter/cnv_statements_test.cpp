// CNV BIN and CNV TEXT compiled from statement records and run: numbers
// into alpha fields as their binary bytes and back, fields rendered as text
// with the condition saying whether they fit, the constants CNV BIN takes,
// and the statements the compiler refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/statements/cnv_statements.h"
#include "compiler/statements/operands.h"
#include "interpreter/date_cnv_fixture.h"
#include "interpreter/interpreter.h"

namespace vorn::test {
namespace {

using C = DateCnvRun;

// These are the values level(1) answers. The 1 that run answers is something else: the normal end
// of the program.
constexpr uint32_t kTrue = 1, kFalse = 2;

// ep is the number a test later gives to run, so statements compiled together can be run one at a
// time. With constant set, source is the literal text and not a field name.
Stmt cnv_bin(uint8_t ep, std::string_view dest, std::string_view source, bool constant = false) {
  return C::statement(ep, kVerbCnvBin, dest, source, constant);
}
Stmt cnv_text(uint8_t ep, std::string_view dest, std::string_view source) {
  return C::statement(ep, kVerbCnvText, dest, source);
}

// Appends byte by byte, so zero bytes are kept, and takes ints so that values such as 0xFF need no
// cast at each use.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

struct BinCase {
  const char* what;
  Stmt statement;
  // Fills the fields just before the statement runs; null when the source is a constant.
  std::function<void(C&)> before;
  // Reads the destination back as text. It may be null only where expected is empty, because it is
  // not called then.
  std::function<std::string(C&)> after;
  std::string expected;  // empty: the run ends with the numeric overflow
};

TEST_F(DateCnvRun, CnvBinMovesBinaryBytesBothWays) {
  // The helpers capture by value, since the functions they return outlive the helper's parameters.
  auto raw = [](std::string name, size_t n) { return [=](C& t) { return t.text(name, n); }; };
  // Gives the packed digits without regard to scale: 65.00 in a field of scale 2 reads as "6500".
  auto number = [](std::string name, int length) {
    return [=](C& t) { return std::to_string(t.packed(name, length)); };
  };
  auto unsigned_of = [](std::string name, int length) {
    return [=](C& t) { return std::to_string(t.get_u(name, length)); };
  };
  // A case's place in the list must match its ep, as the loop runs case i with i + 1. Integers are
  // stored low byte first: 16961 is 0x4241 and gives "AB", and -12 is 0xFFFFFFF4 and gives F4 FF
  // FF FF. A scaled source counts in whole units: 12345 at scale 2 is 123.45, byte 123, the
  // character {, while packed 65.50 rounds to 66, "B". The other way, "A" is 65 and is stored as
  // 6500 at scale 2.
  const std::vector<BinCase> cases = {
      // numbers into alpha fields
      {"65 is the character A", cnv_bin(1, "A1", "65", true), nullptr, raw("A1", 1), "A"},
      {"256 does not fit a byte", cnv_bin(2, "A1", "256", true), nullptr, nullptr, ""},
      {"two bytes, low byte first", cnv_bin(3, "A2", "16961", true), nullptr, raw("A2", 2), "AB"},
      {"a trailing minus", cnv_bin(4, "A4", "12-", true), nullptr, raw("A4", 4), bytes({0xF4, 0xFF, 0xFF, 0xFF})},
      {"a binary field of scale 2 counts whole units", cnv_bin(5, "A1", "B4S2"),
       [](C& t) { t.put_u("B4S2", 12345, 4); }, raw("A1", 1), "{"},
      {"a packed field", cnv_bin(6, "A2", "P5"), [](C& t) { t.set_packed("P5", 258, 5); }, raw("A2", 2),
       bytes({2, 1})},
      {"a packed fraction rounds", cnv_bin(7, "A1", "P5S2"), [](C& t) { t.set_packed("P5S2", 6550, 5); },
       raw("A1", 1), "B"},
      {"three bytes are no binary length", cnv_bin(8, "A3", "N4"), [](C& t) { t.put_u("N4", 1, 4); }, nullptr, ""},
      {"a negative packed value does not fit a byte", cnv_bin(9, "A1", "P5"),
       [](C& t) { t.set_packed("P5", -1, 5); }, nullptr, ""},
      // alpha fields into numbers
      {"bytes 1 and 1 are 257", cnv_bin(10, "P5", "A2"), [](C& t) { t.set_text("A2", bytes({1, 1})); },
       number("P5", 5), "257"},
      {"into a binary field", cnv_bin(11, "B2", "A2"), [](C& t) { t.set_text("A2", bytes({1, 1})); },
       unsigned_of("B2", 2), "257"},
      {"257 does not fit a binary byte", cnv_bin(12, "B1", "A2"), [](C& t) { t.set_text("A2", bytes({1, 1})); },
       nullptr, ""},
      {"the integer counts whole units of a packed field", cnv_bin(13, "P5S2", "A1"),
       [](C& t) { t.set_text("A1", "A"); }, number("P5S2", 5), "6500"},
      {"and of a binary field", cnv_bin(14, "B4S2", "A1"), [](C& t) { t.set_text("A1", "A"); },
       unsigned_of("B4S2", 4), "6500"},
      {"four bytes", cnv_bin(15, "B4", "A4"), [](C& t) { t.set_text("A4", bytes({0x78, 0x56, 0x34, 0x12})); },
       unsigned_of("B4", 4), std::to_string(0x12345678)},
      {"a type-12 field keeps scale 0", cnv_bin(16, "S12", "A2"), [](C& t) { t.set_text("A2", bytes({1, 1})); },
       [](C& t) { return std::to_string(t.packed("S12", 8)) + "e-" + std::to_string(t.field("S12")[8]); },
       "257e-0"},
      {"a constant's characters", cnv_bin(17, "P5", "AB", true), nullptr, number("P5", 5), "16961"},
  };
  // The statements are compiled together as one program, so a single one that the compiler refuses
  // stops the whole test.
  for (const BinCase& c : cases) add(c.statement);
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    if (cases[i].before) cases[i].before(*this);
    // Reports of an earlier overflow would otherwise satisfy the check for the error number in
    // this run.
    reports.clear();
    const uint32_t code = run(static_cast<uint8_t>(i + 1));
    // An overflow must both end the run with kRunError and name that number in a report. There is
    // no result to read, so the loop moves on.
    if (cases[i].expected.empty()) {
      EXPECT_EQ(code, kRunError);
      EXPECT_TRUE(reported(std::to_string(kRunError))) << ::testing::PrintToString(reports.texts());
      continue;
    }
    // An ASSERT, because after a failed run the destination would still hold what an earlier case
    // left there.
    ASSERT_EQ(code, 1u) << ::testing::PrintToString(reports.texts());
    EXPECT_EQ(cases[i].after(*this), cases[i].expected);
  }
}

// A value that does not fit leaves the field as it was.
TEST_F(DateCnvRun, CnvBinThatDoesNotFitChangesNothing) {
  add({cnv_bin(1, "B1", "A2"), cnv_bin(2, "P5S2", "A4")});
  ASSERT_TRUE(compile());
  put_u("B1", 7, 1);
  // Low byte first this is 256, one more than the single byte of B1 can hold, so the 7 put there
  // before must survive.
  set_text("A2", bytes({0, 1}));
  EXPECT_EQ(run(1), kRunError);
  EXPECT_EQ(get_u("B1", 1), 7u);
  // 4294967295 x 100 has 12 digits, more than 5 packed bytes hold.
  set_packed("P5S2", 42, 5);
  // Five packed bytes hold nine digits and a sign.
  set_text("A4", bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(run(2), kRunError);
  EXPECT_EQ(packed("P5S2", 5), 42);
}

TEST_F(DateCnvRun, CnvBinConstantsAreSignedDecimalIntegers) {
  struct ConstantCase {
    std::string_view text;
    uint32_t value;
    // 0 means the constant is accepted; otherwise the message the compiler gives.
    uint32_t message;
  };
  // Without a minus the range reaches 4294967295, the largest 32-bit value, but with one it ends
  // at -2147483647. One step further down is refused as a bad constant, not as too large. A sign
  // may stand before or after the digits, not both, and blanks are allowed around the number but
  // not inside it.
  const ConstantCase cases[] = {
      {"7", 7, 0},
      {"  +7  ", 7, 0},
      {"7+", 7, 0},
      {"12-", static_cast<uint32_t>(-12), 0},
      {"-2147483647", static_cast<uint32_t>(-2147483647), 0},
      {"4294967295", 4294967295u, 0},
      {"4294967296", 0, kMsgCnvBinTooLarge},
      {"99999999999999999999", 0, kMsgCnvBinTooLarge},
      {"-2147483648", 0, kMsgCnvBinConstant},
      {"1 2", 0, kMsgCnvBinConstant},
      {"+7-", 0, kMsgCnvBinConstant},
      {"--7", 0, kMsgCnvBinConstant},
      {"-", 0, kMsgCnvBinConstant},
      {"", 0, kMsgCnvBinConstant},
      {"7A", 0, kMsgCnvBinConstant},
  };
  for (const ConstantCase& c : cases) {
    // Pads the text with blanks to 22 characters. A case longer than that would make the unsigned
    // subtraction wrap around; the longest here has 20.
    const CnvConstant got = cnv_bin_constant(std::string(c.text) + std::string(22 - c.text.size(), ' '));
    EXPECT_EQ(got.message, c.message) << c.text;
    // The value is compared just for accepted constants; a refused one has no number to expect.
    if (c.message == 0) {
      EXPECT_EQ(got.value, c.value) << c.text;
    }
  }
}

TEST_F(DateCnvRun, CnvTextRendersAFieldAndSaysWhetherItFits) {
  struct TextCase {
    const char* what;
    Stmt statement;
    std::function<void(C&)> before;
    // Empty when the loop checks the condition alone.
    std::string field;
    size_t length;
    std::string expected;
    uint32_t level;
  };
  // The first case writes A20, which is examined after the loop, so no later case may write to
  // that field. LINES takes the text by words into three occurrences of 8 characters: "THE QUICK"
  // has 9 and does not fit in one, so QUICK starts the second and BROWN the third.
  const std::vector<TextCase> cases = {
      {"a packed number by its mask", cnv_text(1, "A20", "P5S2"), [](C& t) { t.set_packed("P5S2", -123450, 5); },
       "", 0, "", kTrue},
      {"too long for the field", cnv_text(2, "A3", "P5S2"), [](C& t) { t.set_packed("P5S2", 123450, 5); }, "", 0, "",
       kFalse},
      {"a date by its mask", cnv_text(3, "A10", "DAY"), [](C& t) { t.set_text("DAY", "20240229"); }, "A10", 10,
       "20240229  ", kTrue},
      {"text", cnv_text(4, "A10", "A5"), [](C& t) { t.set_text("A5", "HELLO"); }, "A10", 10, "HELLO     ", kTrue},
      {"a text over the occurrences of a field named without one", cnv_text(5, "LINES", "A40"),
       [](C& t) { t.set_text("A40", "THE QUICK BROWN                         "); }, "LINES", 24,
       "THE     QUICK   BROWN   ", kTrue},
  };
  for (const TextCase& c : cases) add(c.statement);
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    if (cases[i].before) cases[i].before(*this);
    // Text that does not fit is no run error: the program ends normally and level 1 turns false.
    ASSERT_EQ(run(static_cast<uint8_t>(i + 1)), 1u) << ::testing::PrintToString(reports.texts());
    EXPECT_EQ(level(1), cases[i].level);
    if (!cases[i].field.empty()) {
      EXPECT_EQ(text(cases[i].field, cases[i].length), cases[i].expected);
    }
  }
  // -123450 at scale 2 is -1234.50. The digits and the minus are searched for separately, so the
  // test does not depend on where the mask puts the sign.
  EXPECT_NE(text("A20", 20).find("1234.50"), std::string::npos) << text("A20", 20);
  EXPECT_NE(text("A20", 20).find('-'), std::string::npos) << text("A20", 20);
}

// CNV TEXT into a number, a date or a logic field is a SET: the same
// instructions, the same result.
TEST_F(DateCnvRun, CnvTextIntoANumberIsASet) {
  // Same operands under both verbs, so the instructions made for them can be compared in one
  // listing.
  add({cnv_text(1, "P5", "A10"), C::statement(2, kVerbSet, "P5", "A10")});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  const std::string listing = code();
  EXPECT_EQ(listing.find("cnv_text"), std::string::npos) << listing;
  size_t conversions = 0;
  // Each search starts one character after the last hit, which counts all occurrences; one must
  // come from each statement.
  for (size_t at = listing.find("text_to_pd"); at != std::string::npos; at = listing.find("text_to_pd", at + 1))
    ++conversions;
  EXPECT_EQ(conversions, 2u) << listing;
  set_text("A10", "12        ");
  // Runs the CNV TEXT statement, which must store the number just as SET would.
  ASSERT_EQ(run(1), 1u) << ::testing::PrintToString(reports.texts());
  EXPECT_EQ(packed("P5", 5), 12);
}

TEST_F(DateCnvRun, TheCompilerRefusesCnvItCannotDo) {
  // The refused constants also appear in the test of cnv_bin_constant. Here the same messages must
  // come out of the compiler itself. A5 has one byte more than the four an integer can take. The
  // constant destination is built by hand, because cnv_bin takes its destination as a field name.
  const std::vector<Refusal> refusals = {
      {"more than four bytes into a number", cnv_bin(1, "P5", "A5"), kMsgCnvBinLength},
      {"text into text", cnv_bin(2, "A10", "A3"), kMsgCnvTypes},
      {"a number into a number", cnv_bin(3, "P5", "P5S2"), kMsgCnvTypes},
      {"a date into text", cnv_bin(4, "A4", "DAY"), kMsgCnvTypes},
      {"an embedded blank", cnv_bin(5, "A4", "1 2", true), kMsgCnvBinConstant},
      {"above 32 bits", cnv_bin(6, "A4", "4294967296", true), kMsgCnvBinTooLarge},
      {"a constant destination",
       [] { Stmt s(7, 100, kVerbCnvBin); s.constant(88, "12").field(118, "TST", "A4"); return s; }(),
       kMsgConstantRefused},
      {"text with a mask", cnv_text(8, "MASKED", "P5"), kMsgCnvTextRefused},
      {"a constant source of CNV TEXT", C::statement(9, kVerbCnvText, "A10", "12", true), kMsgConstantRefused},
  };
  expect_refusals(refusals);
}

}  // namespace
}  // namespace vorn::test
