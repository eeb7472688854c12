// Control statements compiled from statement records and run: loops of
// both counter kinds, GOTO, GOSUB and RETURN, the ends of code and of the
// process. TRAP statements record the counter each time they run.
#include <gtest/gtest.h>

#include "compiler/statements/control_statements.h"
#include "conversions/packed_decimal.h"
#include "core/statement_verbs.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {
namespace {

// Expected at two stages: as the compile error of a BEG LOOP that is never closed, and in the
// run-time report of an END LOOP reached while its loop is not running.
constexpr uint32_t kMsgNoActiveLoop = 100910;
constexpr uint32_t kMsgReturnWithoutGosub = 300410;

// A scaled value (8 bytes packed, then the scale) as text: "1.25".
std::string scaled_text(const uint8_t* v) {
  // Only the first 8 bytes are packed digits; the scale is the ninth byte, read below as v[8].
  __int128 n = pd_to_int128(v, 8);
  const bool negative = n < 0;
  // The sign is taken off first, because % on a negative number gives negative remainders and '0'
  // plus one of those is no digit.
  if (negative) n = -n;
  std::string digits;
  // The body runs at least once, so that zero gives "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n > 0);
  const size_t scale = v[8];
  // Zeros are put in front until one digit stands before the point: digits 5 at scale 3 become
  // "0005", then "0.005".
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  // Trailing zeros stay, so 1750 at scale 3 reads "1.750" and a test sees the scale as well as the
  // value.
  if (scale) digits.insert(digits.size() - scale, ".");
  return (negative ? "-" : "") + digits;
}

// The digits are given without their point: 375 with scale 3 stores 0.375.
void put_scaled(uint8_t* v, int64_t digits, uint8_t scale) {
  pd_from_int128(v, 8, digits);
  v[8] = scale;
}

// Collects one text for each TRAP that runs. SetUp installs the handler, watch() chooses the field
// it reads, and a test then compares seen_ with the values it expects. With no field watched, the
// entries only count the TRAPs.
class Control : public CompileAndRun {
 protected:
  void SetUp() override {
    CompileAndRun::SetUp();
    ctl.traps_off = 0;
    seen = &seen_;
    // The handler captures nothing, so it reaches the running test through the static members.
    debugger_seams.trap = [](ep_ctx&, ii_blk& blk) {
      // The cast to a signed number makes a counter of -1 read "-1" and not 4294967295.
      seen->push_back(watched == nullptr ? "trap" : watched_scaled ? scaled_text(watched)
                                                                   : std::to_string(static_cast<int32_t>(get_u32(watched, 0))));
      // A trap instruction is 4 bytes long; the handler itself has to step over it for the run to
      // go on with the next one.
      advance(blk, 4);
    };
  }
  void TearDown() override {
    // The statics outlive the fixture object: seen would be left pointing at a destroyed vector,
    // and a watched field left set would replace the "trap" texts of the next test.
    seen = nullptr;
    watched = nullptr;
    watched_scaled = false;
  }
  // Every TRAP records the value of this field of "0LA".
  void watch(std::string_view name, bool scaled) {
    // The address is kept, not the value, so each TRAP reads what the field holds at that moment.
    watched = field(name, "0LA");
    watched_scaled = scaled;
  }
  static Stmt labelled(uint32_t n, uint16_t verb, std::string_view label) {
    Stmt s(1, n, verb);
    s.label(label);
    return s;
  }
  // The statement is made for event point 1; a loop at another one overwrites byte 44 with its own
  // number, as in end_loop(300, "J ").byte(44, 2).
  static Stmt end_loop(uint32_t n, std::string_view variable) {
    Stmt s(1, n, kVerbEndLoop);
    s.text(88, variable);
    return s;
  }

  static inline std::vector<std::string>* seen = nullptr;
  static inline const uint8_t* watched = nullptr;
  static inline bool watched_scaled = false;
  std::vector<std::string> seen_;
};

// The sign of the step decides which way the limit is compared: 3 to 1 by -1 runs three times, 3
// to 1 by 1 not at all. The limit itself still runs, as 5 to 5 shows.
TEST_F(Control, BinaryLoopsRunFromStartToLimit) {
  struct Case {
    int16_t start, limit, step;
    std::vector<std::string> runs;
    // The counter keeps the last value that ran, not the first one past the limit: 1 to 10 by 4
    // leaves 9, not 13. A loop that is not entered leaves its start value.
    int32_t after;
  };
  const Case cases[] = {
      {1, 3, 1, {"1", "2", "3"}, 3},  {3, 1, 1, {}, 3},         {1, 10, 4, {"1", "5", "9"}, 9},
      {3, 1, -1, {"3", "2", "1"}, 1}, {5, 5, 1, {"5"}, 5},      {0, -2, 1, {}, 0},
      {-1, -3, -2, {"-1", "-3"}, -3},
  };
  uint8_t ep = 1;
  // A braced list is evaluated from left to right, so both uses of ep before the ep++ still see
  // this case's event point.
  for (const Case& c : cases) add({Stmt(ep, 100, kVerbBegLoop).loop("I ", c.start, c.limit, c.step),
                                   Stmt(ep, 200, kVerbTrap), end_loop(300, "I ").byte(44, ep++)});
  ASSERT_TRUE(compile()) << code();
  watch("I", false);
  ep = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.limit) + " step " + std::to_string(c.step));
    // All cases record into the same vector, so it has to be empty before each run.
    seen_.clear();
    EXPECT_EQ(run(ep++), 1u);
    EXPECT_EQ(seen_, c.runs);
    EXPECT_EQ(binary("I", "0LA"), c.after);
  }
}

// In the second loop, field S replaces the step 0 given to loop(). From 1 by 0.375 the counter
// goes 1, 1.375, 1.750; the next value, 2.125, is past the limit 2.
TEST_F(Control, ScaledLoopsCountAtTheLargestScale) {
  // A number keeps its own scale (0): the counter takes the start's form.
  // With the step field S of three decimals the counter goes on at the
  // step's scale.
  add({Stmt(1, 100, kVerbBegLoop).loop("J ", 1, 3, 1), Stmt(1, 200, kVerbTrap), end_loop(300, "J "),
       Stmt(2, 100, kVerbBegLoop).loop("J ", 1, 2, 0).count_field(100, "S "), Stmt(2, 200, kVerbTrap),
       end_loop(300, "J ").byte(44, 2)});
  ASSERT_TRUE(compile()) << code();
  watch("J", true);
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(seen_, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(scaled_text(field("J", "0LA")), "3");
  seen_.clear();
  // The step is read from S when the loop runs, so it can be set after the compile.
  put_scaled(field("S", "0LA"), 375, 3);
  EXPECT_EQ(run(2), 1u);
  EXPECT_EQ(seen_, (std::vector<std::string>{"1", "1.375", "1.750"}));
  EXPECT_EQ(scaled_text(field("J", "0LA")), "1.750");
}

// The step 2.500 is cut to 2, giving 1, 3, 5; rounded to 3 it would give 1, 4. Offset 100 names
// the step field and offset 96 the limit field.
TEST_F(Control, LoopOperandsOfTheOtherKindAreConverted) {
  // A scaled step for a binary counter loses its fraction; a binary limit
  // for a scaled counter becomes a value of scale 0.
  add({Stmt(1, 100, kVerbBegLoop).loop("I ", 1, 6, 0).count_field(100, "S "), Stmt(1, 200, kVerbTrap),
       end_loop(300, "I "), Stmt(2, 100, kVerbBegLoop).loop("J ", 1, 0, 1).count_field(96, "K "),
       Stmt(2, 200, kVerbTrap), end_loop(300, "J ").byte(44, 2)});
  ASSERT_TRUE(compile()) << code();
  put_scaled(field("S", "0LA"), 2500, 3);
  set_binary("K", 3, "0LA");
  watch("I", false);
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(seen_, (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_EQ(scaled_text(field("S", "0LA")), "2.500") << "the operand's own field is not changed";
  seen_.clear();
  watch("J", true);
  EXPECT_EQ(run(2), 1u);
  EXPECT_EQ(seen_, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(Control, LoopsOfOneLetterCloseTogetherAndUnclosedOnesAreReported) {
  // Two BEG LOOP I before one END LOOP I: both exit past it. END LOOP K
  // has no open loop; BEG LOOP J is never closed.
  add({Stmt(1, 100, kVerbBegLoop).loop("I ", 1, 2, 1), Stmt(1, 200, kVerbBegLoop).loop("I ", 1, 2, 1),
       end_loop(300, "I "), end_loop(400, "K "), Stmt(1, 500, kVerbBegLoop).loop("J ", 1, 2, 1)});
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<std::pair<uint32_t, uint32_t>>{{kMsgNoOpenLoop, 400}, {kMsgNoActiveLoop, 500}}));
  // The code is decoded although the compile failed, to see which exits were filled in.
  std::vector<DecodedInstruction> decoded;
  std::vector<CodeBlockView> blocks{{fm_read_addr(p.stmt.code_file, 1), kCodeBlockSize}};
  std::string error;
  ASSERT_TRUE(decode_code(blocks, p.stmt.used, decoded, error)) << error;
  std::vector<uint32_t> exits;
  uint32_t after_end_loop = 0;
  for (const DecodedInstruction& d : decoded) {
    if (d.opcode == inst::beg_loop_bin::kOpcode || d.opcode == inst::beg_loop_pd::kOpcode) exits.push_back(d.operands[0]);
    // An address holds the block in its low 16 bits and the offset in its high 16. END LOOP takes
    // 8 bytes, so offset + 8 is the instruction after it. The last one found counts: code laid
    // down for END LOOP K would move this value away from the exits.
    if (d.opcode == inst::end_loop_bin::kOpcode) after_end_loop = d.at.block | uint32_t(d.at.offset + 8) << 16;
  }
  // In statement order: both loops over I, then the loop over J, whose exit stays all ones because
  // nothing closed it.
  EXPECT_EQ(exits, (std::vector<uint32_t>{after_end_loop, after_end_loop, 0xFFFFFFFFu}));
}

// Counting 3 to 1 by 1 skips the body and arrives at the GOTO, which leads back to the TRAP. END
// LOOP then finds no running loop, so one "trap" is recorded before the error.
TEST_F(Control, EndLoopOfALoopThatIsNotRunningIsARunTimeError) {
  // The loop is not entered; GOTO leads into its body afterwards.
  add({Stmt(1, 100, kVerbBegLoop).loop("I ", 3, 1, 1), labelled(200, kVerbLabel, "BODY"), Stmt(1, 300, kVerbTrap),
       end_loop(400, "I "), labelled(500, kVerbGoto, "BODY")});
  ASSERT_TRUE(compile()) << code();
  EXPECT_EQ(run(1), kRunError);
  EXPECT_EQ(seen_, (std::vector<std::string>{"trap"}));
  EXPECT_TRUE(reported(std::to_string(kMsgNoActiveLoop)));
}

// The END at offset 16 keeps the main line from falling into ONE. The TRAPs run at offsets 20, 44,
// 36 and 12, each return going to the return_to of the latest GOSUB.
TEST_F(Control, GosubReturnsInOrder) {
  // 100 GOSUB ONE; 200 TRAP; 300 END; ONE: TRAP, GOSUB TWO, TRAP, RETURN;
  // TWO: TRAP, RETURN.
  Stmt gosub_one(1, 100, kVerbGosub), gosub_two(1, 600, kVerbGosub);
  gosub_one.gosub("TST", "ONE");
  gosub_two.gosub("TST", "TWO");
  add({gosub_one, Stmt(1, 200, kVerbTrap), Stmt(1, 300, kVerbEnd), labelled(400, kVerbLabel, "ONE"),
       Stmt(1, 500, kVerbTrap), gosub_two, Stmt(1, 700, kVerbTrap), Stmt(1, 800, kVerbReturn),
       labelled(900, kVerbLabel, "TWO"), Stmt(1, 1000, kVerbTrap), Stmt(1, 1100, kVerbReturn)});
  ASSERT_TRUE(compile()) << code();
  EXPECT_EQ(code(),
            "0001:0000  gosub target=0001:0020 return_to=0001:0012\n"
            "0001:0012  trap\n"
            "0001:0016  end\n"
            "0001:0020  trap\n"
            "0001:0024  gosub target=0001:0044 return_to=0001:0036\n"
            "0001:0036  trap\n"
            "0001:0040  gosub_return\n"
            "0001:0044  trap\n"
            "0001:0048  gosub_return\n"
            "0001:0052  end_event\n");
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(seen_.size(), 4u);
  EXPECT_EQ(result, kConditionStart);
}

// One entry shows that the TRAP before the RETURN ran and the one after it did not.
TEST_F(Control, ReturnWithoutGosubIsARunTimeError) {
  add({Stmt(1, 100, kVerbTrap), Stmt(1, 200, kVerbReturn), Stmt(1, 300, kVerbTrap)});
  ASSERT_TRUE(compile());
  EXPECT_EQ(run(1), kRunError);
  EXPECT_EQ(seen_.size(), 1u);
  EXPECT_TRUE(reported(std::to_string(kMsgReturnWithoutGosub)));
}

TEST_F(Control, EndsOfCodeAndOfTheProcess) {
  struct Case {
    uint16_t verb;
    char operand;
    // It matters to EXIT, which gives 3 for type 0 and 2 for type 1.
    uint8_t invocation_type;
    uint32_t code;
  };
  const Case cases[] = {
      {kVerbEnd, ' ', 0, 1},     {kVerbEndProc, ' ', 0, 2}, {kVerbExit, ' ', 0, 3}, {kVerbExit, ' ', 1, 2},
      {kVerbLogout, ' ', 0, 24}, {kVerbLogout, '1', 0, 25},
  };
  uint8_t ep = 1;
  // The comma keeps the add and the ++ep in one loop body without braces, so both statements of a
  // case get the same event point.
  for (const Case& c : cases)
    add({Stmt(ep, 100, c.verb).byte(88, static_cast<uint8_t>(c.operand)), Stmt(ep, 200, kVerbTrap)}), ++ep;
  ASSERT_TRUE(compile()) << code();
  ep = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(ep));
    // The type is part of the request and not of the code, so it is set before each run and one
    // compile serves all cases.
    process.request[kInvocReq.field("invoc_type").offset] = c.invocation_type;
    EXPECT_EQ(run(ep++), c.code);
    // The vector is not cleared between cases, so a TRAP that ran in one would fail the later ones
    // too.
    EXPECT_TRUE(seen_.empty()) << "nothing runs after it";
  }
}

// LATE is bound only at statement 500, so the statements naming it before that refer forward. The
// run records a single TRAP, the one after the label.
TEST_F(Control, TimeoutAndOverflowNameTheirLabels) {
  Stmt timeout(1, 100, kVerbTimeout), clear(1, 200, kVerbTimeout), none(1, 300, kVerbOverflow);
  timeout.label("LATE").constant(118, "30");
  clear.field(118, "0LA", "I");
  add({timeout, clear, none, labelled(400, kVerbOverflow, "LATE"), labelled(500, kVerbLabel, "LATE"),
       Stmt(1, 600, kVerbTrap)});
  ASSERT_TRUE(compile()) << code();
  const std::string c = code();
  EXPECT_NE(c.find("timeout target=0001:"), std::string::npos) << c;
  EXPECT_NE(c.find("value_type=5 value_length=4 is_signed=1"), std::string::npos) << c;
  EXPECT_NE(c.find("ld_addr_1"), std::string::npos) << "a blank label still loads the value: " << c;
  EXPECT_NE(c.find("timeout_clear"), std::string::npos) << c;
  EXPECT_NE(c.find("on_overflow target=none"), std::string::npos) << c;
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(seen_.size(), 1u);
}

}  // namespace
}  // namespace vorn::test
