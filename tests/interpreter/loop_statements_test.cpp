// Counted loops compiled from statement records and run, with what the
// body does to them: how often the body runs, which counter values it
// sees, and the counter the loop leaves behind, whichever way the loop
// ends (its limit, EXIT, GOTO out of it), nested, downwards, with bounds
// the body changes and at the ends of the 32-bit range. The body counts
// its runs into NI and adds up the counter values it sees into TI, so the
// tables check ILF results only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/statements/arithmetic_statements.h"
#include "compiler/instructions/fused_instructions.h"
#include "conversions/packed_decimal.h"
#include "core/process_request.h"
#include "core/statement_verbs.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {
namespace {

constexpr uint8_t kGreaterEqual = 2;  // the relation byte of IF
constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;

class Loops : public CompileAndRun {
 protected:
  // Binary counters II and JI; NI counts the body's runs, TI sums the
  // counter values; LI, MI and KI are bounds and steps given as fields.
  // Scaled counters J (two decimals) and S (three).
  std::vector<WorkField> system_fields() const override {
    std::vector<WorkField> out;
    for (const char* name : {"II", "JI", "NI", "TI", "LI", "MI", "KI"}) out.push_back({name, 5, 4, 9, 0, true});
    out.push_back({"J", 12, 9, 15, 2, true});
    out.push_back({"S", 12, 9, 15, 3, true});
    return out;
  }

  // The statements of one event point, numbered 100, 200, ... in order.
  class Code {
   public:
    explicit Code(uint8_t ep) : ep_(ep) {}
    // BEG LOOP with numbers or, for a two-character text, fields.
    Code& beg(std::string_view counter, std::string_view start, std::string_view limit, std::string_view step) {
      Stmt s = next(kVerbBegLoop);
      s.text(88, counter);
      count(s, 92, start);
      count(s, 96, limit);
      count(s, 100, step);
      return push(s);
    }
    Code& end(std::string_view counter) { return push(next(kVerbEndLoop).text(88, counter)); }
    Code& calc(std::string_view target, std::string_view expression, std::string_view cond = "") {
      Stmt s = next(kVerbCalc, cond);
      s.text(88, std::string(64, ' ')).count_field(88, target).text(92, expression);
      return push(s);
    }
    // IF a >= b, two binary fields of "0LA".
    Code& if_at_least(std::string_view a, std::string_view b) {
      return push(next(kVerbIf).field(88, "0LA", a).field(118, "0LA", b).byte(148, kGreaterEqual));
    }
    Code& verb(uint16_t v, std::string_view cond = "") { return push(next(v, cond)); }
    Code& label_verb(uint16_t v, std::string_view label, std::string_view cond = "") {
      return push(next(v, cond).label(label));
    }
    // The body that every case runs: one more run, the counter added up.
    Code& count_and_sum(std::string_view counter) { return calc("NI", "NI+1").calc("TI", "TI+" + std::string(counter)); }
    const std::vector<Stmt>& statements() const { return list_; }

   private:
    Stmt next(uint16_t verb, std::string_view cond = "") { return Stmt(ep_, 100 * (list_.size() + 1), verb, cond); }
    Code& push(const Stmt& s) {
      list_.push_back(s);
      return *this;
    }
    static void count(Stmt& s, uint32_t offset, std::string_view v) {
      if (v.size() == 2 && v[0] >= 'A' && v[0] <= 'Z') s.count_field(offset, v);
      else s.count(offset, static_cast<int16_t>(std::stoi(std::string(v))));
    }
    uint8_t ep_;
    std::vector<Stmt> list_;
  };

  // Each case's code at an event point of its own (1, 2, ...), all
  // compiled at once.
  template <typename Cases>
  bool compile_each(const Cases& cases) {
    uint8_t ep = 1;
    for (const auto& c : cases) {
      Code code(ep++);
      c.code(code);
      for (const Stmt& s : code.statements()) add(s);
    }
    return compile();
  }
};

TEST_F(Loops, BinaryCountersAfterTheLoopWhicheverWayItEnds) {
  struct Case {
    const char* what;
    std::function<void(Code&)> code;
    std::vector<std::pair<const char*, int32_t>> preset;  // fields of "0LA" set before the run
    uint32_t leave;                                       // 1: the code ended
    int32_t runs, sum, ii, ji;
  };
  const Case cases[] = {
      {"1 to 5", [](Code& c) { c.beg("II", "1", "5", "1").count_and_sum("II").end("II"); }, {}, 1, 5, 15, 5, 0},
      {"not entered: the counter holds the start",
       [](Code& c) { c.beg("II", "6", "5", "1").count_and_sum("II").end("II"); }, {}, 1, 0, 0, 6, 0},
      {"downwards by 2", [](Code& c) { c.beg("II", "3", "-3", "-2").count_and_sum("II").end("II"); }, {}, 1, 4, 0, -3, 0},
      {"a step past the limit keeps the last value that ran",
       [](Code& c) { c.beg("II", "1", "10", "4").count_and_sum("II").end("II"); }, {}, 1, 3, 15, 9, 0},
      {"a limit field changed in the body does not move the end",
       [](Code& c) { c.beg("II", "1", "LI", "1").count_and_sum("II").calc("LI", "LI+1").end("II"); },
       {{"LI", 4}}, 1, 4, 10, 4, 0},
      {"a step field changed in the body does not change the step",
       [](Code& c) { c.beg("II", "1", "7", "KI").count_and_sum("II").calc("KI", "KI+1").end("II"); },
       {{"KI", 2}}, 1, 4, 16, 7, 0},
      {"the counter changed in the body goes on from its new value",
       [](Code& c) { c.beg("II", "1", "10", "1").calc("II", "II+2").count_and_sum("II").end("II"); },
       {}, 1, 4, 3 + 6 + 9 + 12, 12, 0},
      {"EXIT leaves the process with the counter where it was",
       [](Code& c) {
         c.beg("II", "1", "10", "1").count_and_sum("II").if_at_least("II", "MI").verb(kVerbExit, "T").end("II");
       },
       {{"MI", 3}}, 3, 3, 6, 3, 0},
      {"GOTO out of the body skips the rest and keeps the counter",
       [](Code& c) {
         c.beg("II", "1", "10", "1").count_and_sum("II").if_at_least("II", "MI").label_verb(kVerbGoto, "OUT", "T");
         c.end("II").calc("TI", "0").label_verb(kVerbLabel, "OUT");
       },
       {{"MI", 3}}, 1, 3, 6, 3, 0},
      {"a loop left by GOTO runs again from its start",
       [](Code& c) {
         c.label_verb(kVerbLabel, "AGAIN").beg("II", "1", "10", "1").count_and_sum("II").if_at_least("II", "MI");
         c.label_verb(kVerbGoto, "OUT", "T").end("II").label_verb(kVerbLabel, "OUT").calc("JI", "JI+1");
         c.if_at_least("LI", "JI").label_verb(kVerbGoto, "AGAIN", "T");
       },
       {{"MI", 3}, {"LI", 2}}, 1, 9, 18, 3, 3},
      {"nested: the inner limit is the outer counter",
       [](Code& c) { c.beg("II", "1", "3", "1").beg("JI", "1", "II", "1").count_and_sum("JI").end("JI").end("II"); },
       {}, 1, 6, 1 + 1 + 2 + 1 + 2 + 3, 3, 3},
      {"nested: an inner loop that is not entered leaves its start",
       [](Code& c) { c.beg("II", "0", "1", "1").beg("JI", "1", "II", "1").count_and_sum("JI").end("JI").end("II"); },
       {}, 1, 1, 1, 1, 1},
      {"nested: an inner loop of the same letter and kind closes at the first END LOOP",
       [](Code& c) { c.beg("II", "1", "2", "1").beg("II", "5", "6", "1").count_and_sum("II").end("II"); },
       {}, 1, 2, 11, 6, 0},
      // At the ends of the 32-bit range the step is made in 64 bits: the
      // loop ends where a 32-bit sum would wrap and run for ever.
      {"up to the largest value", [](Code& c) { c.beg("II", "LI", "MI", "1").calc("NI", "NI+1").end("II"); },
       {{"LI", kMax - 1}, {"MI", kMax}}, 1, 2, 0, kMax, 0},
      {"a step that would wrap past the largest value",
       [](Code& c) { c.beg("II", "LI", "MI", "5").calc("NI", "NI+1").end("II"); },
       {{"LI", kMax - 7}, {"MI", kMax}}, 1, 2, 0, kMax - 2, 0},
      {"down to the smallest value", [](Code& c) { c.beg("II", "LI", "MI", "-1").calc("NI", "NI+1").end("II"); },
       {{"LI", kMin + 1}, {"MI", kMin}}, 1, 2, 0, kMin, 0},
      {"a step of the whole range", [](Code& c) { c.beg("II", "LI", "MI", "KI").calc("NI", "NI+1").end("II"); },
       {{"LI", kMin}, {"MI", kMax}, {"KI", kMax}}, 1, 3, 0, kMax - 1, 0},
  };
  ASSERT_TRUE(compile_each(cases)) << code() << ::testing::PrintToString(errors());
  uint8_t ep = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"II", "JI", "NI", "TI", "LI", "MI", "KI"}) set_binary(name, 0, "0LA");
    for (const auto& [name, value] : c.preset) set_binary(name, value, "0LA");
    EXPECT_EQ(run(ep++), c.leave);
    EXPECT_EQ(binary("NI", "0LA"), c.runs) << "runs of the body";
    EXPECT_EQ(binary("TI", "0LA"), c.sum) << "the counter values the body saw, added up";
    EXPECT_EQ(binary("II", "0LA"), c.ii);
    EXPECT_EQ(binary("JI", "0LA"), c.ji);
  }
}

// A scaled counter in its stored form, 8 bytes packed and a scale byte.
struct Scaled {
  int64_t digits;
  uint8_t scale;
  bool operator==(const Scaled&) const = default;
};
void PrintTo(const Scaled& v, std::ostream* os) { *os << v.digits << "e-" << int(v.scale); }

TEST_F(Loops, ScaledCountersAfterTheLoop) {
  struct Case {
    const char* what;
    std::function<void(Code&)> code;
    Scaled step;  // of the step field S
    uint32_t leave;
    int32_t runs;
    Scaled after;
  };
  const Case cases[] = {
      {"1 to 3 at the start's scale", [](Code& c) { c.beg("J ", "1", "3", "1").calc("NI", "NI+1").end("J "); },
       {}, 1, 3, {3, 0}},
      {"downwards", [](Code& c) { c.beg("J ", "3", "1", "-1").calc("NI", "NI+1").end("J "); }, {}, 1, 3, {1, 0}},
      {"a fractional step counts at its scale",
       [](Code& c) { c.beg("J ", "1", "2", "S ").calc("NI", "NI+1").end("J "); }, {250, 3}, 1, 5, {2000, 3}},
      {"a negative fractional step",
       [](Code& c) { c.beg("J ", "1", "0", "S ").calc("NI", "NI+1").end("J "); }, {-500, 3}, 1, 3, {0, 3}},
      {"GOTO out keeps the counter",
       [](Code& c) {
         c.beg("J ", "1", "9", "1").calc("NI", "NI+1").if_at_least("NI", "MI").label_verb(kVerbGoto, "OUT", "T");
         c.end("J ").label_verb(kVerbLabel, "OUT");
       },
       {}, 1, 4, {4, 0}},
      {"nested in a binary loop",
       [](Code& c) { c.beg("II", "1", "2", "1").beg("J ", "1", "3", "1").calc("NI", "NI+1").end("J ").end("II"); },
       {}, 1, 6, {3, 0}},
  };
  ASSERT_TRUE(compile_each(cases)) << code() << ::testing::PrintToString(errors());
  uint8_t ep = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_binary("NI", 0, "0LA");
    set_binary("MI", 4, "0LA");
    uint8_t* step = field("S", "0LA");
    ASSERT_TRUE(pd_from_int128(step, 8, c.step.digits));
    step[8] = c.step.scale;
    EXPECT_EQ(run(ep++), c.leave);
    EXPECT_EQ(binary("NI", "0LA"), c.runs);
    const uint8_t* j = field("J", "0LA");
    EXPECT_EQ((Scaled{static_cast<int64_t>(pd_to_int128(j, 8)), j[8]}), c.after);
  }
}

// A loop counter is a value like any other in CALC, whichever form the
// dictionary gives it: a one-letter counter that is a 4-byte binary field
// (as I and K are here) is read as binary, not as 8 packed bytes and a
// scale. The same statements compiled each way the compiler can place
// them: binary CALC and fused instructions, every CALC in packed decimal
// (VORN_PACKED_CALC), and the separate instructions (VORN_UNFUSED_CODE).
enum class CodeForm { kDefault, kPackedCalc, kUnfused };
const char* form_name(CodeForm f) {
  return f == CodeForm::kDefault ? "Default" : f == CodeForm::kPackedCalc ? "PackedCalc" : "Unfused";
}
void PrintTo(CodeForm f, std::ostream* os) { *os << form_name(f); }

class LoopCounterInCalc : public Loops, public ::testing::WithParamInterface<CodeForm> {
 protected:
  // I and K binary with one letter, AI binary, J a scaled counter with
  // two decimals, C a scaled CALC target.
  std::vector<WorkField> system_fields() const override {
    return {{"I", 5, 4, 9, 0, true}, {"K", 5, 4, 9, 0, true}, {"AI", 5, 4, 9, 0, true}, {"NI", 5, 4, 9, 0, true},
            {"J", 12, 9, 15, 2, true}, {"C", 12, 9, 15, 0, true}};
  }
  void SetUp() override {
    Loops::SetUp();
    capture_run_errors();
    sc_binary_calc = GetParam() == CodeForm::kPackedCalc ? 0 : 1;
    sc_fused_code = GetParam() == CodeForm::kUnfused ? 0 : 1;
  }
  void TearDown() override {
    sc_binary_calc = 1;
    sc_fused_code = 1;
    Loops::TearDown();
  }
};

TEST_P(LoopCounterInCalc, TheCounterIsAddedUpAsTheValueItHolds) {
  struct Case {
    const char* what;
    std::function<void(Code&)> code;
    int32_t ai;  // AI after the run
    int64_t c;   // C after the run (scale 0)
  };
  const Case cases[] = {
      {"BEG LOOP I 1 K 1 / CALC AI = AI + I",
       [](Code& c) { c.beg("I ", "1", "K ", "1").calc("AI", "AI+I").end("I "); }, 500500, 0},
      {"the counter first", [](Code& c) { c.beg("I ", "1", "K ", "1").calc("AI", "I+AI").end("I "); }, 500500, 0},
      {"a deeper tree", [](Code& c) { c.beg("I ", "1", "K ", "1").calc("AI", "AI+I*2-1").end("I "); }, 1000000, 0},
      {"into a scaled target", [](Code& c) { c.beg("I ", "1", "K ", "1").calc("C ", "C+I").end("I "); }, 0, 500500},
      {"a scaled counter", [](Code& c) { c.beg("J ", "1", "K ", "1").calc("AI", "AI+J").end("J "); }, 500500, 0},
      {"the counter as the target", [](Code& c) { c.beg("AI", "1", "3", "1").calc("I ", "I+AI").end("AI"); }, 3, 0},
  };
  ASSERT_TRUE(compile_each(cases)) << code() << ::testing::PrintToString(errors());
  // AI + I is one binary instruction unless every CALC is packed.
  EXPECT_EQ(code().find("calc_binary op=1") != std::string::npos, GetParam() != CodeForm::kPackedCalc) << code();
  uint8_t ep = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"I", "AI"}) set_binary(name, 0, "0LA");
    set_binary("K", 1000, "0LA");
    ASSERT_TRUE(pd_from_int128(field("C", "0LA"), 8, 0));
    field("C", "0LA")[8] = 0;
    run_errors().clear();
    EXPECT_EQ(run(ep++), 1u) << ::testing::PrintToString(run_errors());
    EXPECT_EQ(binary("AI", "0LA"), c.ai);
    const uint8_t* scaled = field("C", "0LA");
    EXPECT_EQ(static_cast<int64_t>(pd_to_int128(scaled, 8)), c.c);
  }
  EXPECT_EQ(binary("I", "0LA"), 6) << "the last case's target: 0 + 1 + 2 + 3";
}

// The loop as the user typed it into the editor.
TEST_P(LoopCounterInCalc, TheLoopAsTheEditorShowsIt) {
  add({Stmt::shown(1, 100, "      BEG LOOP I  = 001 TO K    STEP 001"),
       Stmt::shown(1, 200, "      CALC     AI = AI + I"),
       Stmt::shown(1, 300, "      END LOOP I")});
  ASSERT_TRUE(compile()) << code() << ::testing::PrintToString(errors());
  set_binary("K", 1000, "0LA");
  EXPECT_EQ(run(1), 1u) << ::testing::PrintToString(run_errors());
  EXPECT_EQ(binary("AI", "0LA"), 500500);
  EXPECT_EQ(binary("I", "0LA"), 1000);
}

INSTANTIATE_TEST_SUITE_P(EachCodeForm, LoopCounterInCalc,
                         ::testing::Values(CodeForm::kDefault, CodeForm::kPackedCalc, CodeForm::kUnfused),
                         [](const ::testing::TestParamInfo<CodeForm>& info) { return form_name(info.param); });

}  // namespace
}  // namespace vorn::test
