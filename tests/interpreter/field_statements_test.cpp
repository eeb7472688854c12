// The field statements compiled from statement records and run: SET over
// its conversion table, APPEND, SET TEMP, SET TOT, STORE and RESTORE, with
// their overflows and their refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiled/em_files.h"
#include "compiler/code_fixture.h"
#include "compiler/instructions/field_builders.h"
#include "compiler/statements/field_statements.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "conversions/packed_decimal.h"
#include "core/statement_verbs.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {
namespace {

// Builds field-statement records by hand or from their shown text, compiles them together and
// checks what they do. Most tests give each statement its own entry number, add them all, compile
// once, then put values into the fields of TST or 0LA, run one entry and read the destination
// back. Fields keep their contents between runs, so each test sets or deliberately carries over
// what the next entry reads. Some tests look at the disassembled code as well or instead, and the
// refusal test expects compilation to fail with an exact list of messages.
class FieldStatements : public CompileAndRun {
 public:
  // The destination operand goes at offset 0 and the source at offset 30, the space one operand
  // takes. With `constant` set, `source` is the literal text itself; otherwise it names a field of
  // TST. `ep` is the number later given to run() to start this statement alone.
  static LayoutRecord set(uint8_t ep, std::string_view dest, std::string_view source, bool constant = false) {
    LayoutRecord s = stmt(1, kVerbSet, ep);
    s.field_operand(0, {"TST", std::string(dest)});
    if (constant) s.constant_operand(30, source);
    else s.field_operand(30, {"TST", std::string(source)});
    return s;
  }

  // Gives the packed digits as a plain integer and leaves the field's scale out: 12.50 in a field
  // with two decimals reads "1250". The cast is needed because std::to_string has no overload for
  // a 128-bit integer.
  std::string packed_text(std::string_view name, int length) {
    return std::to_string(static_cast<long long>(pd_to_int128(field(name), length)));
  }
};

// One SET: the values before, the statement, and what the destination
// holds after (or that it overflowed and kept its value).
struct SetCase {
  const char* what;
  std::string_view dest, source;
  // True when `source` is literal text to compile into the statement, not a field name.
  bool constant;
  // Fills the source field just before the run; null for constants, which have nothing to fill.
  std::function<void(FieldStatements&)> before;
  std::function<std::string(FieldStatements&)> after;
  std::string expected;
};

// All the cases are compiled into one program and run in table order. A wrong conversion is
// reported under its case's text, while a run that fails to reach its end stops the test, since
// the fields after it would mean nothing.
TEST_F(FieldStatements, SetConvertsEachPairOfTypes) {
  using F = FieldStatements;
  // These helpers return readers to be called after the run. The readers capture by copy because
  // the helper's own parameters are gone by then; the names are views of string literals, which
  // stay valid.
  auto text = [](std::string_view name, size_t n) { return [=](F& t) { return t.text(name, n); }; };
  auto packed = [](std::string_view name, int n) { return [=](F& t) { return t.packed_text(name, n); }; };
  auto u8 = [](std::string_view name) { return [=](F& t) { return std::to_string(t.field(name)[0]); }; };
  // The byte must be read as signed: 0x80 gives -128 here, where the unsigned reader above would
  // give 128.
  auto s8 = [](std::string_view name) {
    return [=](F& t) { return std::to_string(static_cast<int8_t>(t.field(name)[0])); };
  };
  auto u16 = [](std::string_view name) { return [=](F& t) { return std::to_string(get_u16(t.field(name), 0)); }; };
  auto s32 = [](std::string_view name) {
    return [=](F& t) { return std::to_string(static_cast<int32_t>(get_u32(t.field(name), 0))); };
  };
  // A type-12 value is eight packed bytes followed by a ninth that holds its scale, so both are
  // shown: digits 12345 with scale 2 read "12345e-2". This tells 1.5 kept as 15e-1 from the same
  // value rescaled to 150e-2.
  auto scaled = [](std::string_view name) {
    return [=](F& t) {
      return std::to_string(static_cast<long long>(pd_to_int128(t.field(name), 8))) + "e-" +
             std::to_string(t.field(name)[8]);
    };
  };
  // P5 and B4S2 carry two decimals, P3 and B2U none, so expected numbers are the stored digits: 42
  // from P3 becomes 4200 in P5, and 1250 (12.50) rounds to 13 in P3. Scaling a binary down rounds
  // at each digit dropped: 149 becomes 15, then 2, where a single rounding of 1.49 would give 1.
  // Type 12 as destination takes the source's scale along, and logic becomes "1" for any of the
  // nonzero numbers here.
  const std::vector<SetCase> cases = {
      {"short text padded", "A10", "A4", false, [](F& t) { t.set_text("A4", "WXYZ"); }, text("A10", 10), "WXYZ      "},
      {"long text cut", "A4", "A10", false, [](F& t) { t.set_text("A10", "ABCDEFGHIJ"); }, text("A4", 4), "ABCD"},
      {"a text constant", "A10", "HELLO", true, nullptr, text("A10", 10), "HELLO     "},
      {"packed, same length and scale", "P5", "P5B", false, [](F& t) { t.set_packed("P5B", -12345, 5); },
       packed("P5", 5), "-12345"},
      {"packed, same scale", "P5", "P3S2", false, [](F& t) { t.set_packed("P3S2", 999, 3); }, packed("P5", 5), "999"},
      {"packed, scale 0 to 2", "P5", "P3", false, [](F& t) { t.set_packed("P3", 42, 3); }, packed("P5", 5), "4200"},
      {"packed, scale 2 to 0 rounds", "P3", "P5", false, [](F& t) { t.set_packed("P5", 1250, 5); }, packed("P3", 3), "13"},
      {"packed from a number constant", "P5", "12.34", true, nullptr, packed("P5", 5), "1234"},
      {"packed from type 12", "P5", "S12", false,
       [](F& t) { t.set_scaled("S12", 125, 1); }, packed("P5", 5), "1250"},
      {"packed from text", "P5", "A10", false, [](F& t) { t.set_text("A10", "12.34     "); }, packed("P5", 5), "1234"},
      {"packed from logic", "P5", "L1", false, [](F& t) { t.set_text("L1", "1"); }, packed("P5", 5), "100"},
      {"packed from binary", "P5", "B2U", false, [](F& t) { put_u16(t.field("B2U"), 0, 7); }, packed("P5", 5), "700"},
      {"binary from packed rounds", "B2U", "P5", false, [](F& t) { t.set_packed("P5", 1250, 5); }, u16("B2U"), "13"},
      {"255 fits an unsigned byte", "B1U", "P3", false, [](F& t) { t.set_packed("P3", 255, 3); }, u8("B1U"), "255"},
      {"-128 fits a signed byte", "B1S", "P3", false, [](F& t) { t.set_packed("P3", -128, 3); }, s8("B1S"), "-128"},
      {"binary from binary, scale down per digit", "B2U", "B4S2", false,
       [](F& t) { put_u32(t.field("B4S2"), 0, 149); }, u16("B2U"), "2"},
      {"binary from binary, scale up", "B4S2", "B2U", false, [](F& t) { put_u16(t.field("B2U"), 0, 65535); },
       s32("B4S2"), "6553500"},
      {"binary from text", "B2U", "A10", false, [](F& t) { t.set_text("A10", "123       "); }, u16("B2U"), "123"},
      {"binary from type 12", "B4S2", "S12", false,
       [](F& t) { t.set_scaled("S12", -15, 1); }, s32("B4S2"), "-150"},
      {"type 12 from binary keeps the scale", "S12", "B4S2", false, [](F& t) { put_u32(t.field("B4S2"), 0, 12345); },
       scaled("S12"), "12345e-2"},
      {"type 12 from packed", "S12", "P5", false, [](F& t) { t.set_packed("P5", -250, 5); }, scaled("S12"), "-250e-2"},
      {"type 12 from type 12", "S12", "S12B", false,
       [](F& t) { t.set_scaled("S12B", 7, 3); }, scaled("S12"), "7e-3"},
      {"type 12 from text", "S12", "A10", false, [](F& t) { t.set_text("A10", "1.5       "); }, scaled("S12"), "15e-1"},
      {"logic from packed", "L1", "P5", false, [](F& t) { t.set_packed("P5", 1, 5); }, text("L1", 1), "1"},
      {"logic from zero packed", "L1", "P5", false, [](F& t) { t.set_packed("P5", 0, 5); }, text("L1", 1), "0"},
      {"logic from type 12", "L1", "S12", false, [](F& t) { t.set_scaled("S12", 3, 2); },
       text("L1", 1), "1"},
      {"logic from binary", "L1", "B2U", false, [](F& t) { put_u16(t.field("B2U"), 0, 0); }, text("L1", 1), "0"},
      {"logic from logic", "L1", "L2", false, [](F& t) { t.set_text("L2", "1"); }, text("L1", 1), "1"},
      {"text from packed", "A10", "P5", false, [](F& t) { t.set_packed("P5", -1250, 5); }, text("A10", 10),
       "12.50-    "},
  };
  // Entry numbers start at 1, so case i is entry i + 1; the run loop below must use the same rule.
  for (size_t i = 0; i < cases.size(); ++i)
    add(set(static_cast<uint8_t>(i + 1), cases[i].dest, cases[i].source, cases[i].constant));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].before) cases[i].before(*this);
    // run() gives 1 when the statement reached its normal end, so the destination is compared only
    // after a completed SET.
    ASSERT_EQ(run(static_cast<uint8_t>(i + 1)), 1u) << cases[i].what << ::testing::PrintToString(reports.texts());
    EXPECT_EQ(cases[i].after(*this), cases[i].expected) << cases[i].what;
  }
}

// A value that does not fit leaves the run with the numeric overflow and
// the destination as it was.
// A code field's number shown by its token text: 410 names the field's
// token domain for the run to look the text up in, 182 lays the text into
// the destination over the token text's width.
TEST_F(FieldStatements, SetOfACodeFieldNamesItsTokenDomain) {
  // Nothing is run here: the listing and the bytes of the compiled instruction are what is
  // checked.
  add(set(1, "A10", "COLOUR"));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  const std::string code = disassemble_code(p.stmt);
  EXPECT_NE(code.find("0001:0016  code_text token_group=0 source_length=2 length=10\n"), std::string::npos) << code;
  EXPECT_NE(code.find("0001:0052  format_alpha source_length=8 length=10"), std::string::npos) << code;
  // Offset 16 in block 1 is where the listing above shows code_text (0001:0016), so the two must
  // change together if the code before it grows or shrinks.
  const uint8_t* placed = fm_read_addr(p.stmt.code_file, 1) + 16;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(placed) + kCodeTextAppl, 3), "TST");
  EXPECT_EQ(placed[kCodeTextKind], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(placed) + kCodeTextDomain, kCodeTextDomainLength),
            "COLOURS               ");
}

// Each value lies just outside its destination's range, the neighbours of the 255 and -128 that
// the conversion table accepts. The last case is 1000000.00 in P5: seven whole digits, while the
// three bytes of P3 hold five.
TEST_F(FieldStatements, SetOverflowStoresNothing) {
  struct Overflow {
    const char* what;
    std::string_view dest, source;
    std::function<void(FieldStatements&)> before;
  };
  const Overflow cases[] = {
      {"256 into an unsigned byte", "B1U", "P3", [](FieldStatements& t) { t.set_packed("P3", 256, 3); }},
      {"-129 into a signed byte", "B1S", "P3", [](FieldStatements& t) { t.set_packed("P3", -129, 3); }},
      {"a negative into an unsigned field", "B2U", "P3", [](FieldStatements& t) { t.set_packed("P3", -1, 3); }},
      {"too many digits for the packed field", "P3", "P5", [](FieldStatements& t) { t.set_packed("P5", 100000000, 5); }},
  };
  uint8_t ep = 1;
  for (const Overflow& c : cases) add(set(ep++, c.dest, c.source));
  ASSERT_TRUE(compile());
  // Counting starts again so that each case runs the statement the first loop added for it.
  ep = 1;
  for (const Overflow& c : cases) {
    c.before(*this);
    // 0x11 marks the destination. If the run stored anything before noticing the overflow, the
    // marker would be gone; the run must end in kRunError with the byte unchanged.
    std::memset(field(c.dest), 0x11, 1);
    EXPECT_EQ(run(ep++), kRunError) << c.what;
    EXPECT_EQ(field(c.dest)[0], 0x11) << c.what;
  }
}

// The source goes after the last nonblank character of the destination plus the blanks asked for.
// "1234567" and one blank use eight of the ten places, so only "AB" of "ABC" fits. "XY" and nine
// blanks would need eleven, so the field stays as it was. An all-blank destination counts as
// empty, and the text starts right after the two blanks.
TEST_F(FieldStatements, AppendLeavesItsBlanksAndCutsAtTheEnd) {
  struct Append {
    std::string dest;
    uint8_t blanks;
    std::string expected;
  };
  const Append cases[] = {
      {"XY        ", 1, "XY ABC    "},
      {"XY        ", 9, "XY        "},  // the blanks alone do not fit
      {"          ", 2, "  ABC     "},
      {"1234567   ", 1, "1234567 AB"},
  };
  uint8_t ep = 1;
  for (const Append& c : cases) {
    LayoutRecord s = stmt(1, kVerbAppend, ep++);
    s.field_operand(0, {"TST", "A10"}).field_operand(30, {"TST", "A3"});
    // The blank count follows the two 30-byte operands, which start at byte 88: 88 + 60 = 148.
    s.data()[148] = c.blanks;
    add(s);
  }
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  set_text("A3", "ABC");
  ep = 1;
  for (const Append& c : cases) {
    set_text("A10", c.dest);
    ASSERT_EQ(run(ep++), 1u);
    EXPECT_EQ(text("A10", 10), c.expected);
  }
}

// The TEMP field of "0LA" is TEMP followed by five characters of the
// statement; positions and the count are count operands.
TEST_F(FieldStatements, SetTempMovesASubstringEitherWay) {
  // Writes the operand area from byte 88 on: TEMP start, count, the four-letter keyword, the
  // field's start, the field operand at 16 and the TEMP number at 46. Each count operand takes
  // four bytes, the value in the first two and zero in the others. Positions count from 1.
  auto temp = [](uint8_t ep, std::string_view keyword, uint16_t temp_start, uint16_t count, uint16_t field_start) {
    LayoutRecord s = stmt(1, kVerbSetTemp, ep);
    uint8_t* o = s.data() + 88;
    put_u16(o, 0, temp_start);
    put_u16(o, 2, 0);
    put_u16(o, 4, count);
    put_u16(o, 6, 0);
    std::memcpy(o + 8, keyword.data(), 4);
    put_u16(o, 12, field_start);
    put_u16(o, 14, 0);
    s.field_operand(16, {"TST", "A10"});
    std::memcpy(o + 46, "00001", 5);
    return s;
  };
  add(temp(1, "FROM", 2, 4, 3));
  add(temp(2, "INTO", 1, 20, 8));
  add(temp(3, "INTO", 0, 2, 1));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  // The field lives in "0LA" under the name built from TEMP and the five characters "00001" of the
  // statement.
  uint8_t* temp_field = field("TEMP00001", "0LA");
  set_text("A10", "ABCDEFGHIJ");
  std::memcpy(temp_field, "............", 12);
  // Four characters from position 3 of A10, "CDEF", land at position 2 of TEMP. The dots around
  // them show that nothing else is touched, and this result is the input of the second run.
  ASSERT_EQ(run(1), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(temp_field), 12), ".CDEF.......");
  // Into the field from its position 8: the three places left take the
  // first three characters; no more than the field holds is blanked.
  ASSERT_EQ(run(2), 1u);
  EXPECT_EQ(text("A10", 10), "ABCDEFG.CD");
  EXPECT_EQ(run(3), kRunError) << "a start position below 1";
}

// Positions and the count taken from fields of "0LA" (I and K binary, J
// scaled with two decimals), the statements written as the editor shows
// them: any value from 0 up passes the length load; a position of 0 or
// past the end is then refused by the substring, a negative value by the
// length load itself.
TEST_F(FieldStatements, SetTempTakesPositionsAndCountFromFields) {
  // Collects the error numbers of the runs, so the cases can tell a refusal by the substring from
  // one by the length load; kRunError alone looks the same for both.
  capture_run_errors();
  add(Stmt::shown(1, 100, "      SET TEMP 00001 AT I   FOR J   FROM K   OF  TST A10"));
  add(Stmt::shown(2, 100, "      SET TEMP 00001 AT I   FOR J   INTO K   OF  TST A10"));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  uint8_t* temp_field = field("TEMP00001", "0LA");
  struct Case {
    const char* what;
    uint8_t ep;
    int32_t i, j, k;  // positions I and K, count J
    uint32_t error;   // 0: ran to the end
    const char* temp;
    const char* a10;
  };
  // The count of 40000 would turn negative in a signed 16-bit number; it must instead be cut to
  // the twelve places of TEMP, which take the ten characters of A10 and two blanks. A count of 0
  // neither moves nor blanks anything. Position 20 lies past the end of TEMP and gives the same
  // error as position 0. In every refused case both fields keep their contents.
  const Case cases[] = {
      {"FROM: 4 characters at 3 into TEMP at 2", 1, 2, 4, 3, 0, ".CDEF.......", "ABCDEFGHIJ"},
      {"INTO: 20 asked at 8, three fit", 2, 1, 20, 8, 0, "............", "ABCDEFG..."},
      {"a count of 0 moves nothing", 1, 2, 0, 3, 0, "............", "ABCDEFGHIJ"},
      {"a count past 32767", 1, 1, 40000, 1, 0, "ABCDEFGHIJ  ", "ABCDEFGHIJ"},
      {"a position past the end", 1, 20, 4, 3, 300170, "............", "ABCDEFGHIJ"},
      {"a position of 0", 1, 0, 4, 3, 300170, "............", "ABCDEFGHIJ"},
      {"a negative count", 1, 2, -1, 3, 300370, "............", "ABCDEFGHIJ"},
      {"a negative position", 2, -5, 4, 3, 300370, "............", "ABCDEFGHIJ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_text("A10", "ABCDEFGHIJ");
    std::memcpy(temp_field, "............", 12);
    set_binary("I", c.i, "0LA");
    set_binary("K", c.k, "0LA");
    // J has two decimals, so the count is stored a hundredfold with scale 2: 4 becomes digits 400.
    // The load has to bring it back to 4.
    ASSERT_TRUE(pd_from_int128(field("J", "0LA"), 8, c.j * 100));
    field("J", "0LA")[8] = 2;
    // Drops the errors of the case before, as the comparison below expects exactly one number or
    // none.
    run_errors().clear();
    EXPECT_EQ(run(c.ep), c.error ? kRunError : 1u);
    EXPECT_EQ(run_errors(), c.error ? std::vector<uint32_t>{c.error} : std::vector<uint32_t>{});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(temp_field), 12), c.temp);
    EXPECT_EQ(text("A10", 10), c.a10);
  }
}

TEST_F(FieldStatements, StoreAndRestoreThroughTheDefaultImage) {
  // The area number is the byte right after the field operand, 88 + 30 = 118.
  auto store = [](uint8_t ep, uint16_t verb, uint8_t area) {
    LayoutRecord s = stmt(1, verb, ep);
    s.field_operand(0, {"TST", "A10"});
    s.data()[118] = area;
    return s;
  };
  add(store(1, kVerbStore, 7));
  add(store(2, kVerbRestore, 7));
  add(store(3, kVerbStore, 1));
  add(store(4, kVerbRestore, 1));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  set_text("A10", "KEEP THIS ");
  ASSERT_EQ(run(1), 1u);
  set_text("A10", "CHANGED   ");
  // Area 1 is stored between the STORE and the RESTORE of area 7. If the two shared one copy, the
  // RESTORE of area 7 would bring back "CHANGED" instead of "KEEP THIS".
  ASSERT_EQ(run(3), 1u);  // the store image is another copy
  set_text("A10", "LOST      ");
  ASSERT_EQ(run(2), 1u);
  EXPECT_EQ(text("A10", 10), "KEEP THIS ");
  ASSERT_EQ(run(4), 1u);
  EXPECT_EQ(text("A10", 10), "CHANGED   ");
}

TEST_F(FieldStatements, SetTotOutsideATotallingProcessDoesNothing) {
  // Set before compiling, because the compiler decides here: it lays down a nop for the SET TOT,
  // so the run ends normally and P5 keeps its 5.
  p.em[kEmControl.field("proc_type").offset] = 2;  // an input process
  LayoutRecord s = stmt(1, kVerbSetTot);
  s.field_operand(0, {"TST", "P5"}).field_operand(30, {"TST", "P3"});
  add(s);
  ASSERT_TRUE(compile());
  EXPECT_NE(disassemble_code(p.stmt).find("nop"), std::string::npos);
  set_packed("P5", 5, 5);
  ASSERT_EQ(run(), 1u);
  EXPECT_EQ(packed_text("P5", 5), "5");
}

// A total is read from the accumulator of its sum entry at the current
// level: a type-12 value whatever the field's type.
TEST_F(FieldStatements, SetTotReadsTheTotalsAccumulator) {
  ASSERT_TRUE(pc_create_fi(p.sr_file, em_fd_sr, "sum file", ctl.sys_level));
  // Static, so that the two lambdas below can use them without capturing anything.
  static uint8_t entry[28], accumulator[9];
  process_seams.sum_entry = [](pcb*, uint32_t) { return entry; };
  // Only the entry handed out by sum_entry leads to the accumulator; any other pointer gives null,
  // so the values below also show that the entry found is the one passed on.
  process_seams.sum_accumulator = [](pcb*, uint8_t* e) { return e == entry ? accumulator : nullptr; };
  // One destination of each kind, so the accumulator passes through the packed, binary, logic and
  // type-12 conversions. The source P3 is a three-byte packed field, which must not affect how the
  // nine-byte total is read.
  const char* destinations[] = {"P5", "B4S2", "L1", "S12"};
  uint8_t ep = 1;
  for (const char* dest : destinations) {
    LayoutRecord s = stmt(1, kVerbSetTot, ep++);
    s.field_operand(0, {"TST", dest}).field_operand(30, {"TST", "P3"});
    add(s);
  }
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  // Filled after compilation, so the statements must fetch the total when they run. 1234 with
  // scale 2 is 12.34, which P5 and B4S2 hold as 1234 too; S12 receives all nine bytes unchanged.
  ASSERT_TRUE(pd_from_int128(accumulator, 8, 1234));
  accumulator[8] = 2;
  for (uint8_t k = 1; k < ep; ++k) ASSERT_EQ(run(k), 1u) << destinations[k - 1];
  EXPECT_EQ(packed_text("P5", 5), "1234");
  EXPECT_EQ(static_cast<int32_t>(get_u32(field("B4S2"), 0)), 1234);
  EXPECT_EQ(text("L1", 1), "1");
  EXPECT_EQ(std::memcmp(field("S12"), accumulator, 9), 0);
}

// Each record is paired with the one message it must raise, and both are listed in the order the
// statements are added.
TEST_F(FieldStatements, RefusalsCarryTheirMessages) {
  std::vector<std::pair<LayoutRecord, uint32_t>> refused;
  auto append = [](uint8_t ep, const LayoutRecord::FieldOperand& dest, const LayoutRecord::FieldOperand& src) {
    LayoutRecord s = stmt(1, kVerbAppend, ep);
    s.field_operand(0, dest).field_operand(30, src);
    return s;
  };
  refused.emplace_back(append(1, {"", "XYZ"}, {"TST", "A3"}), kMsgConstantRefused);
  refused.emplace_back(append(2, {"TST", "P5"}, {"TST", "A3"}), kMsgNotAlpha);
  refused.emplace_back(append(3, {"TST", "A10"}, {"TST", "P5"}), kMsgNotAlpha);
  LayoutRecord bad_keyword = stmt(1, kVerbSetTemp, 5);
  // Byte 96 is the keyword's place, 88 + 8; the compiler takes FROM or INTO there, as the SET TEMP
  // tests use them.
  std::memcpy(bad_keyword.data() + 96, "ONTO", 4);
  refused.emplace_back(bad_keyword, kMsgSetTempKeyword);
  LayoutRecord numeric_temp = stmt(1, kVerbSetTemp, 6);
  std::memcpy(numeric_temp.data() + 96, "FROM", 4);
  numeric_temp.field_operand(16, {"TST", "P5"});
  refused.emplace_back(numeric_temp, kMsgSetTempRefused);
  LayoutRecord bad_area = stmt(1, kVerbStore, 7);
  bad_area.field_operand(0, {"TST", "A10"});
  bad_area.data()[118] = 2;
  refused.emplace_back(bad_area, kMsgStoreArea);
  LayoutRecord no_appl = stmt(1, kVerbRestore, 8);
  // The file name starts at byte 95 and the three characters of the application come before it at
  // 92. Only the name is filled in here, which gives the message about the application and not the
  // one about the file.
  std::memcpy(no_appl.data() + 95, "ORDERS  ", 8);
  no_appl.data()[118] = 3;
  refused.emplace_back(no_appl, kMsgStoreNoApplication);
  LayoutRecord long_name = stmt(1, kVerbStore, 9);
  // "TST" followed by a ten-character name. It gets the same message as the well-formed name of an
  // unknown file below.
  std::memcpy(long_name.data() + 92, "TSTORDERSLONG", 13);
  long_name.data()[118] = 6;
  refused.emplace_back(long_name, kMsgStoreFile);
  LayoutRecord unknown_file = stmt(1, kVerbStore, 10);
  std::memcpy(unknown_file.data() + 92, "TSTNOFILE ", 10);
  unknown_file.data()[118] = 3;
  refused.emplace_back(unknown_file, kMsgStoreFile);
  for (const auto& r : refused) add(r.first);
  // Compilation fails as a whole but goes on past each refused statement; otherwise only the first
  // message would be there to compare.
  EXPECT_FALSE(compile());
  std::vector<uint32_t> expected;
  for (const auto& r : refused) expected.push_back(r.second);
  EXPECT_EQ(messages(), expected);
}

TEST_F(FieldStatements, EncodedConversionsCarryBothSides) {
  add(set(1, "B2U", "P5"));
  add(set(2, "P5", "B4S2"));
  add(set(3, "L1", "S12"));
  add(set(4, "A10", "A4"));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  const std::string code = disassemble_code(p.stmt);
  // Each line shows the lengths, signs and scales of both fields fixed in the instruction. From A4
  // to A10, for example, is a move of 4 characters and 6 blanks. The type-12 source is given as 8
  // bytes, its packed part without the scale byte.
  for (const char* line : {"packed_to_bin length=2 is_signed=0 scale=0 from_scaled=0 source_length=5 source_scale=2",
                           "bin_to_packed source_length=4 source_signed=1 source_scale=2 to_scaled=0 length=5 scale=2",
                           "num_to_log source_length=8 packed=0 scale=0", "move_pad length=4 blanks=6"})
    EXPECT_NE(code.find(line), std::string::npos) << line << "\n" << code;
}

}  // namespace
}  // namespace vorn::test
