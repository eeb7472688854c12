// The instructions the compiler places in place of several: the IF of two
// binary fields naming them (518), the same test running the statement
// branch after it (520), AND and OR naming their fields (524, 526), END LOOP of a binary counter without the load of
// its counter. The same statements compiled both ways (VORN_UNFUSED_CODE's
// switch) must run alike: every field, the condition word, the leave code
// and the run-time errors; the branch targets stay where the separate
// instructions put them, where labels, GOTO and loops meet them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "compiler/instructions/fused_instructions.h"
#include "compiler/statements/arithmetic_statements.h"
#include "core/process_blocks.h"
#include "core/statement_verbs.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {
namespace {

constexpr uint8_t kEqual = 1, kGreaterEqual = 2, kGreater = 3, kLessEqual = 4, kLess = 5, kNotEqual = 6;

// One statement, made for either process: its verb, condition columns and
// what goes into its operand area.
struct Line {
  uint16_t verb;
  std::string cond;
  std::function<void(LayoutRecord&)> fill;
};

// An operand field: "0LA" for a name ending in I or a one-letter loop
// field, "TST" for the others.
LayoutRecord::FieldOperand operand_field(std::string_view name) {
  const bool system = name.size() == 2 && name[1] == 'I';
  return {system ? "0LA" : "TST", std::string(name)};
}

Line test(uint16_t verb, std::string_view a, uint8_t relation, std::string_view b, std::string_view cond = "") {
  return {verb, std::string(cond), [=](LayoutRecord& r) {
            r.field_operand(0, operand_field(a)).field_operand(30, operand_field(b));
            r.data()[148] = relation;
          }};
}
Line if_(std::string_view a, uint8_t relation, std::string_view b, std::string_view cond = "") {
  return test(kVerbIf, a, relation, b, cond);
}
Line if_constant(std::string_view a, uint8_t relation, std::string_view b) {
  return {kVerbIf, "", [=](LayoutRecord& r) {
            r.field_operand(0, operand_field(a)).constant_operand(30, b);
            r.data()[148] = relation;
          }};
}
Line calc(std::string_view target, std::string_view text, std::string_view cond = "") {
  return {kVerbCalc, std::string(cond), [=](LayoutRecord& r) {
            std::memset(r.data() + 88, ' ', 64);
            std::memcpy(r.data() + 88, target.data(), target.size());
            put_u16(r.data(), 90, 1);
            std::memcpy(r.data() + 92, text.data(), text.size());
          }};
}
Line named(uint16_t verb, std::string_view label, std::string_view cond = "") {
  return {verb, std::string(cond), [=](LayoutRecord& r) { std::memcpy(r.data() + 88, label.data(), label.size()); }};
}
// BEG LOOP II from 1 to the field LI by 1.
Line beg_loop() {
  return {kVerbBegLoop, "", [](LayoutRecord& r) {
            std::memcpy(r.data() + 88, "II", 2);
            put_u16(r.data(), 92, 1);
            put_u16(r.data(), 94, 0);
            std::memcpy(r.data() + 96, "LI", 2);
            put_u16(r.data(), 98, 1);
            put_u16(r.data(), 100, 1);
            put_u16(r.data(), 102, 0);
          }};
}
Line end_loop() {
  return {kVerbEndLoop, "", [](LayoutRecord& r) { std::memcpy(r.data() + 88, "II", 2); }};
}

class Fused : public CompileAndRun {
 protected:
  std::vector<WorkField> system_fields() const override {
    std::vector<WorkField> out;
    for (const char* name : {"AI", "BI", "CI", "DI", "NI", "II", "LI", "MI"}) out.push_back({name, 5, 4, 9, 0, true});
    return out;
  }
  static constexpr const char* kSystemNames[] = {"AI", "BI", "CI", "DI", "NI", "II", "LI", "MI"};
  static constexpr const char* kBinaryNames[] = {"B1S", "B1U", "B2S", "B2U", "B4S2", "B4U"};

  void SetUp() override {
    CompileAndRun::SetUp();
    capture_run_errors();
  }
  void TearDown() override {
    sc_fused_code = 1;
    sc_binary_calc = 1;
    CompileAndRun::TearDown();
  }

  static LayoutRecord record(std::string_view process, uint8_t ep, size_t k, const Line& line) {
    LayoutRecord r = design_stmt(StmtKey{FrameRef{kProcessType, std::string(process)}}.at_event_point(ep),
                                 static_cast<uint32_t>(100 * (k + 1)), line.verb, line.cond);
    line.fill(r);
    return r;
  }
  // Each program at an event point of its own (1, 2, ...) of the fixture's
  // process, compiled fused.
  void add_programs(const std::vector<std::vector<Line>>& programs) {
    for (size_t ep = 0; ep < programs.size(); ++ep)
      for (size_t k = 0; k < programs[ep].size(); ++k)
        add(record(kProcessName, static_cast<uint8_t>(ep + 1), k, programs[ep][k]));
  }

  // The programs compiled fused into the fixture's process and separate
  // into `unfused`.
  void compile_both_ways(const std::vector<std::vector<Line>>& programs, CompiledStatements& unfused) {
    add_programs(programs);
    ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
    ASSERT_TRUE(unfused.open("TST", kVersion, kProcessType, "UNFUSED"));
    for (size_t ep = 0; ep < programs.size(); ++ep)
      for (size_t k = 0; k < programs[ep].size(); ++k)
        ASSERT_TRUE(unfused.add(record("UNFUSED", static_cast<uint8_t>(ep + 1), k, programs[ep][k])));
    sc_fused_code = 0;
    const bool unfused_compiled = unfused.compile();
    sc_fused_code = 1;
    ASSERT_TRUE(unfused_compiled);
  }

  struct RunsSeen {
    int errors = 0, trues = 0, falses = 0;  // runs with an error; level 1 true, false at the end
  };
  // Every program run both ways on the same drawn field values, `trials`
  // times: the leave codes, run-time errors, condition words and every
  // field must agree.
  RunsSeen run_both_ways(const std::vector<std::vector<Line>>& programs, CompiledStatements& unfused,
                         uint32_t seed, int trials);
  static void expect_at_least(const RunsSeen& seen, const RunsSeen& least) {
    EXPECT_GE(seen.errors, least.errors);
    EXPECT_GE(seen.trues, least.trues);
    EXPECT_GE(seen.falses, least.falses);
  }
};

// How often each pattern occurs in the code.
void expect_counts(const std::string& code, std::initializer_list<std::pair<std::string, int64_t>> expected) {
  for (const auto& [pattern, times] : expected) {
    const std::regex re(pattern);
    EXPECT_EQ(std::distance(std::sregex_iterator(code.begin(), code.end(), re), std::sregex_iterator()), times)
        << pattern << "\n" << code;
  }
}

Fused::RunsSeen Fused::run_both_ways(const std::vector<std::vector<Line>>& programs, CompiledStatements& unfused,
                                     uint32_t seed, int trials) {
  auto fields_of = [](CompiledStatements& c) {
    std::vector<uint8_t*> out;
    auto one = [&](std::string_view appl, std::string name) {
      name.resize(22, ' ');
      celem e;
      EXPECT_TRUE(pc_fld(c.p, appl, name, 1, e)) << name;
      c.load();
      out.push_back(c.slot(e.address()));
      EXPECT_NE(out.back(), nullptr) << name;
    };
    for (const char* n : kSystemNames) one("0LA", n);
    for (const char* n : kBinaryNames) one("TST", n);
    return out;
  };
  // A run that disagrees ends the comparison (the failures counted so far
  // are the test's own checks of the code).
  const auto failures = [] {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  };
  const int failures_before = failures();
  const std::vector<uint8_t*> fused_fields = fields_of(compiled), separate_fields = fields_of(unfused);
  RunsSeen seen;
  if (failures() != failures_before) return seen;

  std::mt19937 random(seed);
  const int32_t edges[] = {0, 1, -1, 2, 5, INT32_MAX, INT32_MIN, 65535, -65536, 46341};
  auto draw = [&]() -> int32_t {
    switch (random() % 3) {
      case 0: return edges[random() % std::size(edges)];
      case 1: return static_cast<int32_t>(random() % 21) - 10;
      default: return static_cast<int32_t>(random());
    }
  };
  std::vector<uint32_t> preset(fused_fields.size());
  for (int trial = 0; trial < trials; ++trial) {
    for (size_t f = 0; f < preset.size(); ++f) preset[f] = static_cast<uint32_t>(draw());
    preset[4] = 0;                                     // NI counts from 0
    preset[6] = static_cast<uint32_t>(random() % 12);  // LI, the loop's limit
    preset[7] = static_cast<uint32_t>(random() % 6);   // MI, a small bound
    for (size_t ep = 1; ep <= programs.size(); ++ep) {
      SCOPED_TRACE("program " + std::to_string(ep) + ", trial " + std::to_string(trial));
      uint32_t leave[2] = {}, condition[2] = {};
      std::vector<uint32_t> errors[2];
      for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t*>& fields = k == 0 ? fused_fields : separate_fields;
        // Each field is written as 4 bytes; a shorter one takes the low
        // bytes, and the bytes after it belong to nothing.
        for (size_t f = 0; f < fields.size(); ++f) put_u32(fields[f], 0, preset[f]);
        run_errors().clear();
        leave[k] = k == 0 ? run(static_cast<uint8_t>(ep)) : unfused.execute(static_cast<uint8_t>(ep), condition[1]);
        if (k == 0) condition[0] = result;
        errors[k] = run_errors();
      }
      EXPECT_EQ(leave[0], leave[1]);
      EXPECT_EQ(errors[0], errors[1]);
      EXPECT_EQ(condition[0], condition[1]);
      for (size_t f = 0; f < fused_fields.size(); ++f)
        EXPECT_EQ(get_u32(fused_fields[f], 0), get_u32(separate_fields[f], 0)) << "field " << f;
      if (failures() != failures_before) return seen;
      seen.errors += !errors[0].empty();
      const uint32_t level1 = (condition[0] >> 8) & 3u;
      seen.trues += level1 == 1;
      seen.falses += level1 == 2;
    }
  }
  return seen;
}

// The lines of a program that stand out in its code, one a line: the
// instructions from the IF's first on, positions kept.
std::vector<std::string> lines_of(const std::string& code) {
  std::vector<std::string> out;
  for (size_t at = 0, end; at < code.size(); at = end + 1) {
    end = code.find('\n', at);
    out.push_back(code.substr(at, end - at));
  }
  return out;
}

// Programs of IF tests of binary fields with what meets their branches:
// T and F lines, deeper levels, AND and OR after the IF, a label between
// the IF and its T line, loops left and entered by GOTO, overflow on a
// conditioned line, other kinds and scales, a constant operand.
std::vector<std::vector<Line>> sameness_programs() {
  return {
      {if_("AI", kGreaterEqual, "BI"), calc("CI", "CI+1", "T"), calc("DI", "DI+1", "F"), calc("NI", "NI+1")},
      {if_("AI", kLess, "BI"), if_("CI", kEqual, "DI", "T"), calc("NI", "1", "TT"), calc("NI", "2", "TF"),
       calc("NI", "3", "F")},
      {if_("AI", kEqual, "BI"), test(kVerbAnd, "CI", kGreater, "DI"), calc("NI", "5", "T"), calc("NI", "NI+2", "F")},
      {if_("AI", kGreater, "BI"), test(kVerbOr, "CI", kNotEqual, "DI"), calc("NI", "6", "T"), calc("NI", "7", "F")},
      {if_("AI", kLessEqual, "BI"), named(kVerbLabel, "AGAIN"), calc("NI", "NI+1", "T"), if_("MI", kGreater, "NI"),
       named(kVerbGoto, "AGAIN", "T")},
      {beg_loop(), calc("CI", "CI+AI"), if_("CI", kGreaterEqual, "BI"), calc("CI", "0", "T"), if_("CI", kLess, "DI"),
       named(kVerbGoto, "OUT", "T"), end_loop(), calc("NI", "9"), named(kVerbLabel, "OUT"), calc("NI", "NI+1")},
      {beg_loop(), named(kVerbLabel, "BODY"), calc("NI", "NI+1"), if_("NI", kGreaterEqual, "MI"),
       named(kVerbGoto, "OUT", "T"), end_loop(), named(kVerbLabel, "OUT"), if_("AI", kGreater, "BI"),
       calc("AI", "BI", "T"), named(kVerbGoto, "BODY", "T")},
      {if_("B1S", kGreaterEqual, "B4S2"), calc("NI", "1", "T"), if_("B4U", kLess, "B2U"), calc("DI", "2", "F"),
       if_("B2S", kNotEqual, "B1U"), calc("CI", "3", "T"), if_("B4S2", kLessEqual, "AI"), calc("AI", "4", "F")},
      {if_constant("AI", kGreaterEqual, "5"), calc("NI", "1", "T")},
      {if_("AI", kGreater, "BI"), calc("CI", "AI*BI", "T"), calc("CI", "AI-BI", "F")},
      {if_("AI", kEqual, "BI"), if_("CI", kGreaterEqual, "DI", "T"), calc("NI", "NI+1", " T"), calc("DI", "4")},
      {if_("AI", kGreater, "BI"), if_("CI", kGreater, "DI", "T"), if_("B4S2", kGreater, "B1S", "TT"),
       calc("NI", "1", "TTT"), calc("NI", "2", "TTF"), calc("NI", "3", "F")},
      // Constants added to a field and taken from it, near both ends of
      // the 32-bit range.
      {calc("CI", "CI-3"), calc("DI", "7+DI"), calc("NI", "-1+NI"), calc("MI", "MI-2147483647"),
       calc("LI", "LI+2147483647")},
      // All five levels, each IF on the T line of the one before.
      {if_("AI", kGreater, "BI"), if_("CI", kLessEqual, "DI", "T"), if_("NI", kLess, "MI", "TT"),
       if_("AI", kNotEqual, "CI", "TTT"), if_("BI", kGreaterEqual, "DI", "TTTT"), calc("NI", "NI+1", "TTTTT"),
       calc("NI", "NI-1", "TTTTF"), calc("DI", "DI+1", "TTF")},
  };
}

TEST_F(Fused, FusedAndSeparateInstructionsRunAlike) {
  const std::vector<std::vector<Line>> programs = sameness_programs();
  CompiledStatements unfused;
  ASSERT_NO_FATAL_FAILURE(compile_both_ways(programs, unfused));

  // Both ways are what they say: the fused code loads operands only for
  // the one IF whose code the end of the first block splits (fused only
  // within a block), and nothing before END LOOP; the other keeps every
  // load and no test naming its fields.
  const std::string fused_code = code(), separate_code = disassemble_code(unfused.p.stmt);
  const std::string load_then_end_loop = "ld_addr_1 area=ira#[0-9]+\n[0-9:]+  end_loop_bin";
  // Every other IF runs the branch after it; those of two signed 4-byte
  // fields of one scale (those before AND and OR too) store their
  // condition as the compiler worked it out, and so do the AND and the OR,
  // which run their T lines' branches.
  expect_counts(fused_code, {{"ld_addr_2", 1},
                             {"0001:[0-9]+  ld_addr_1[^\n]*\n[0-9:]+  continuation", 1},
                             {load_then_end_loop, 0},
                             {"test_(bin|word)_branch", 25},
                             {"test_word_branch", 20},
                             {"test_bin_fields", 0},
                             {"test_word_join", 2},
                             {"calc_bin_add", 16}});
  expect_counts(separate_code, {{"test_bin_|test_word_|test_join_|calc_bin_add", 0}, {load_then_end_loop, 2}});

  // The draw reaches both outcomes of the tests and the run-time errors.
  expect_at_least(run_both_ways(programs, unfused, 3415, 200), {.errors = 51, .trues = 301, .falses = 301});
}

// AND and OR of binary fields, one instruction each fused, against the
// loads, the conditional jump and the test they stand for: every relation,
// field kinds and scales mixed, deeper levels, a chain of two ANDs (no
// branch after the first), an OR and an AND that open the chain, an AND
// with no level to join (the run-time error), one on a line whose columns
// are all filled (no level at all), and a label right before an AND that a
// GOTO comes back to.
TEST_F(Fused, AndAndOrRunAsTheirSeparateInstructionsRun) {
  const std::vector<std::vector<Line>> programs = {
      {if_("AI", kGreater, "BI"), test(kVerbAnd, "AI", kLess, "CI"), test(kVerbOr, "AI", kEqual, "DI"),
       calc("NI", "NI+1", "T")},
      {if_("AI", kEqual, "BI"), test(kVerbOr, "CI", kGreaterEqual, "DI"), test(kVerbAnd, "NI", kNotEqual, "MI"),
       calc("NI", "1", "T"), calc("NI", "2", "F")},
      {if_("AI", kLessEqual, "BI"), test(kVerbAnd, "B1S", kLess, "B4S2"), test(kVerbAnd, "B4U", kEqual, "CI"),
       test(kVerbOr, "B2U", kGreater, "B1U"), calc("NI", "NI+1", "T"), calc("DI", "DI+1", "F")},
      {if_("AI", kGreater, "BI"), if_("CI", kLess, "DI", "T"), test(kVerbAnd, "NI", kGreaterEqual, "MI", "T"),
       test(kVerbOr, "B2S", kNotEqual, "B4U", "T"), calc("NI", "1", "TT"), calc("NI", "2", "TF"),
       calc("NI", "3", "F")},
      {test(kVerbOr, "AI", kLessEqual, "BI"), test(kVerbAnd, "B4S2", kGreaterEqual, "DI"), calc("NI", "NI+1", "T")},
      {test(kVerbAnd, "AI", kLess, "BI"), calc("NI", "1", "T")},
      {if_("AI", kGreater, "BI"), if_("CI", kLessEqual, "DI", "T"), if_("NI", kLess, "MI", "TT"),
       if_("AI", kNotEqual, "CI", "TTT"), if_("BI", kGreaterEqual, "DI", "TTTT"),
       test(kVerbAnd, "B1U", kLess, "DI", "TTTTT"), test(kVerbOr, "B1S", kEqual, "B2S", "TTTTT"),
       calc("NI", "NI+1", "TTTTT"), calc("DI", "DI-1", "TTTTF")},
      {if_("AI", kGreater, "BI"), named(kVerbLabel, "AGAIN"), test(kVerbAnd, "NI", kLess, "MI"),
       calc("NI", "NI+1", "T"), named(kVerbGoto, "AGAIN", "T")},
  };
  CompiledStatements unfused;
  ASSERT_NO_FATAL_FAILURE(compile_both_ways(programs, unfused));
  const std::string fused_code = code(), separate_code = disassemble_code(unfused.p.stmt);
  // Fifteen ANDs and ORs: each one instruction, eight of them of two signed
  // 4-byte fields of one scale in the word form, three of the others
  // running the branch after them; the separate code keeps a jump before
  // each test.
  expect_counts(fused_code, {{"ld_addr_|cond_jump|test_binary", 0},
                             {"test_(bin_join|join_branch)", 7},
                             {"test_join_branch", 3},
                             {"test_word_join", 8}});
  expect_counts(separate_code, {{"cond_jump", 15}, {"test_(bin|word|join)_", 0}});

  // The AND that joins nothing fails every run; the draw reaches both
  // outcomes of the chains.
  expect_at_least(run_both_ways(programs, unfused, 9417, 300), {.errors = 300, .trues = 301, .falses = 301});
}

// The loops of the ILF benchmark's binary shapes (bench/ilf_dispatch.cpp:
// a counter and its test, adds across two fields, a CALC of three operands
// and a constant, an IF/AND/OR chain, a product tree near the 64-bit
// bound) compiled three ways, as the default, with every CALC packed
// (VORN_PACKED_CALC) and with the separate instructions
// (VORN_UNFUSED_CODE), run alike on drawn values: every field, the
// condition word, the leave code and the overflow errors. (The last
// product may pass 64 bits, so it stays packed in every form.)
TEST_F(Fused, TheBenchmarkLoopsRunAlikeInEveryForm) {
  const std::vector<std::vector<Line>> programs = {
      {beg_loop(), calc("CI", "CI+1"), if_("CI", kGreaterEqual, "MI"), calc("CI", "0", "T"), end_loop()},
      {beg_loop(), calc("DI", "DI+1"), calc("AI", "AI+DI"), if_("AI", kLess, "BI"), calc("AI", "0", "F"), end_loop()},
      {beg_loop(), calc("AI", "II+BI-CI+7"), end_loop()},
      {beg_loop(), if_("II", kGreater, "BI"), test(kVerbAnd, "II", kLess, "CI"), test(kVerbOr, "II", kEqual, "DI"),
       calc("NI", "NI+1", "T"), end_loop()},
      {beg_loop(), calc("NI", "AI*BI-CI*2"), calc("MI", "-(AI-BI)*CI"), end_loop()},
  };
  add_programs(programs);
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_NE(code().find("calc_binary_tree"), std::string::npos) << code();

  // The same programs as processes of their own, compiled the other ways.
  struct Form {
    const char* process;
    uint8_t binary_calc, fused;
  };
  const Form forms[] = {{"PACKED", 0, 1}, {"UNFUSED", 1, 0}};
  std::vector<std::unique_ptr<CompiledStatements>> others;
  for (const Form& f : forms) {
    others.push_back(std::make_unique<CompiledStatements>());
    CompiledStatements& other = *others.back();
    ASSERT_TRUE(other.open("TST", kVersion, kProcessType, f.process));
    for (size_t ep = 0; ep < programs.size(); ++ep)
      for (size_t k = 0; k < programs[ep].size(); ++k)
        ASSERT_TRUE(other.add(record(f.process, static_cast<uint8_t>(ep + 1), k, programs[ep][k])));
    sc_binary_calc = f.binary_calc;
    sc_fused_code = f.fused;
    const bool built = other.compile();
    sc_binary_calc = 1;
    sc_fused_code = 1;
    ASSERT_TRUE(built) << f.process;
  }
  EXPECT_EQ(disassemble_code(others[0]->p.stmt).find("calc_binary"), std::string::npos);

  auto fields_of = [](CompiledStatements& c) {
    std::vector<uint8_t*> out;
    for (const char* n : kSystemNames) {
      std::string name = n;
      name.resize(22, ' ');
      celem e;
      EXPECT_TRUE(pc_fld(c.p, "0LA", name, 1, e)) << n;
      c.load();
      out.push_back(c.slot(e.address()));
      EXPECT_NE(out.back(), nullptr) << n;
    }
    return out;
  };
  std::vector<std::vector<uint8_t*>> fields = {fields_of(compiled)};
  for (auto& other : others) fields.push_back(fields_of(*other));

  std::mt19937 random(6301);
  const int32_t edges[] = {0, 1, -1, 7, INT32_MAX, INT32_MIN, INT32_MAX - 6, 46341, -65536, 1073741824};
  auto draw = [&]() -> int32_t {
    switch (random() % 3) {
      case 0: return edges[random() % std::size(edges)];
      case 1: return static_cast<int32_t>(random() % 41) - 20;
      default: return static_cast<int32_t>(random());
    }
  };
  int errors_seen = 0, ended = 0;
  for (int trial = 0; trial < 150; ++trial) {
    std::vector<uint32_t> preset(std::size(kSystemNames));
    for (uint32_t& v : preset) v = static_cast<uint32_t>(draw());
    preset[6] = static_cast<uint32_t>(random() % 12);  // LI, the loop's limit
    for (size_t ep = 1; ep <= programs.size(); ++ep) {
      SCOPED_TRACE("program " + std::to_string(ep) + ", trial " + std::to_string(trial));
      uint32_t leave[3] = {}, condition[3] = {};
      std::vector<uint32_t> errors[3];
      for (size_t k = 0; k < 3; ++k) {
        for (size_t f = 0; f < preset.size(); ++f) put_u32(fields[k][f], 0, preset[f]);
        run_errors().clear();
        if (k == 0) {
          leave[0] = run(static_cast<uint8_t>(ep));
          condition[0] = result;
        } else {
          leave[k] = others[k - 1]->execute(static_cast<uint8_t>(ep), condition[k]);
        }
        errors[k] = run_errors();
      }
      for (size_t k = 1; k < 3; ++k) {
        SCOPED_TRACE(forms[k - 1].process);
        ASSERT_EQ(leave[k], leave[0]);
        ASSERT_EQ(errors[k], errors[0]);
        ASSERT_EQ(condition[k], condition[0]);
        for (size_t f = 0; f < preset.size(); ++f) ASSERT_EQ(get_u32(fields[k][f], 0), get_u32(fields[0][f], 0)) << kSystemNames[f];
      }
      errors_seen += !errors[0].empty();
      ended += leave[0] == 1;
    }
  }
  // The draw reaches the overflow errors and the loops' ends.
  EXPECT_GT(errors_seen, 50);
  EXPECT_GT(ended, 300);
}

// Where branches and labels meet the combined test: the branch after it
// stays in place and keeps its target; a label defined between the IF and
// its T line stands at that branch, so GOTO tests the T column again and
// never runs the IF's test; an earlier branch that fails lands on the
// branch, not on the test.
TEST_F(Fused, BranchesAndLabelsKeepTheirTargets) {
  add_programs({
      {if_("AI", kGreaterEqual, "BI"), named(kVerbLabel, "AGAIN"), calc("CI", "CI+1", "T"), if_("CI", kLess, "DI"),
       named(kVerbGoto, "AGAIN", "T")},
      {if_("AI", kEqual, "BI"), if_("CI", kGreaterEqual, "DI", "T"), calc("NI", "NI+1", " T"), calc("DI", "4")},
  });
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(lines_of(code()),
            (std::vector<std::string>{
                // 1: each IF runs the branch of its T line itself; the
                // label and the GOTO name the first branch, at 24.
                // (>=: holds for equal and greater, 6; <: less, 1).
                "0001:0000  test_word_branch keep=16776192 if_true=511 if_false=767 holds=6 width=10 left=ira#1 right=ira#2",
                "0001:0024  branch target=0001:0048 mask=511",
                "0001:0036  calc_bin_add target=ira#3 value=1",
                "0001:0048  test_word_branch keep=16776192 if_true=511 if_false=767 holds=1 width=10 left=ira#3 right=ira#4",
                "0001:0072  branch target=0001:0092 mask=511",
                "0001:0084  go_to target=0001:0024",
                "0001:0092  end_event",
                // 2: the branch of the T IF fails to the branch of the " T"
                // line at 156, after the second IF's test, not onto it.
                "0001:0096  test_word_branch keep=16776192 if_true=511 if_false=767 holds=2 width=10 left=ira#1 right=ira#2",
                "0001:0120  branch target=0001:0156 mask=511",
                "0001:0132  test_word_branch keep=16776960 if_true=127 if_false=191 holds=6 width=8 left=ira#3 right=ira#4",
                "0001:0156  branch target=0001:0180 mask=895",
                "0001:0168  calc_bin_add target=ira#5 value=1",
                "0001:0180  calc_binary op=1 target=ira#4 left=none right=none left_value=4 right_value=0",
                "0001:0208  end_event",
            }));
}

// END LOOP of a binary counter steps the counter BEG LOOP began, with no
// load before it: the loop's exit lies right after it, and a label before
// END LOOP stands at END LOOP itself.
TEST_F(Fused, EndLoopOfABinaryCounterHasNoLoadBeforeIt) {
  add_programs({{beg_loop(), calc("NI", "NI+1"), named(kVerbLabel, "STEP"), end_loop(), if_("NI", kLess, "MI"),
                 named(kVerbGoto, "STEP", "T")}});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  EXPECT_EQ(lines_of(code()),
            (std::vector<std::string>{
                "0001:0000  ld_addr_1 area=ira#1",
                "0001:0008  cnst_2 data=cn#2",
                "0001:0016  ld_addr_3 area=ira#3",
                "0001:0024  cnst_4 data=cn#4",
                "0001:0032  beg_loop_bin exit=0001:0064 loop=ira#2",
                "0001:0044  calc_bin_add target=ira#4 value=1",
                "0001:0056  end_loop_bin loop=ira#2",
                "0001:0064  test_word_branch keep=16776192 if_true=511 if_false=767 holds=1 width=10 left=ira#4 right=ira#5",
                "0001:0088  branch target=0001:0108 mask=511",
                "0001:0100  go_to target=0001:0056",
                "0001:0108  end_event",
            }));
  // Run: the loop to LI, then GOTO STEP into END LOOP of a loop that has
  // ended is the run-time error of a loop that is not running.
  set_binary("LI", 3, "0LA");
  set_binary("MI", 2, "0LA");
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(binary("NI", "0LA"), 3);
  EXPECT_EQ(binary("II", "0LA"), 3);
  set_binary("NI", 0, "0LA");
  set_binary("MI", 5, "0LA");
  EXPECT_EQ(run(1), kRunError);
  EXPECT_EQ(run_errors(), std::vector<uint32_t>{100910});
}

// Under a debugger the statement branch after the combined test runs as an
// instruction of its own, so the debugger stops at it as at any
// statement's first instruction.
TEST_F(Fused, UnderADebuggerTheBranchRunsOnItsOwn) {
  add_programs({{if_("AI", kGreaterEqual, "BI"), calc("CI", "CI+1", "T")},
                {if_("B1S", kGreaterEqual, "BI"), calc("CI", "CI+1", "T")},
                {if_("AI", kLess, "BI"), test(kVerbOr, "DI", kLess, "BI"), calc("CI", "CI+1", "T")}});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  static std::vector<uint16_t> seen;
  seen.clear();
  debugger_seams.before_instruction = [](ep_ctx&, ii_blk& blk) { seen.push_back(get_u16(blk.ip, 0) & ~1u); };
  set_binary("AI", 1, "0LA");
  for (uint32_t state : {0u, 1u}) {
    seen.clear();
    dbg_state = state;
    set_binary("CI", 0, "0LA");
    EXPECT_EQ(run(1), 1u);
    dbg_state = 0;
    EXPECT_EQ(binary("CI", "0LA"), 1);
  }
  EXPECT_EQ(seen, (std::vector<uint16_t>{inst::test_word_branch::kOpcode, inst::branch::kOpcode,
                                         inst::calc_bin_add::kOpcode, inst::end_event::kOpcode}));
  // The same with the general test (a 1-byte field).
  seen.clear();
  set_binary("CI", 0, "0LA");
  dbg_state = 1;
  EXPECT_EQ(run(2), 1u);
  dbg_state = 0;
  EXPECT_EQ(seen, (std::vector<uint16_t>{inst::test_bin_branch::kOpcode, inst::branch::kOpcode,
                                         inst::calc_bin_add::kOpcode, inst::end_event::kOpcode}));
  // And after an OR, whose test runs (the IF was false).
  seen.clear();
  set_binary("CI", 0, "0LA");
  set_binary("BI", 0, "0LA");
  set_binary("DI", -1, "0LA");
  dbg_state = 1;
  EXPECT_EQ(run(3), 1u);
  dbg_state = 0;
  EXPECT_EQ(binary("CI", "0LA"), 1);
  EXPECT_EQ(seen, (std::vector<uint16_t>{inst::test_word_branch::kOpcode, inst::test_word_join::kOpcode,
                                         inst::branch::kOpcode, inst::calc_bin_add::kOpcode,
                                         inst::end_event::kOpcode}));
}

// A debugger that starts in the middle of a run (here at a TRAP) sees
// every instruction after it, the ones after the handlers the dispatch
// loop goes on from unchecked too; one that ends in the middle sees no
// more.
TEST_F(Fused, ADebuggerStartedOrEndedInARunSeesEveryInstructionWhileOn) {
  const Line trap{kVerbTrap, "", [](LayoutRecord&) {}};
  add_programs({{calc("CI", "CI+1"), trap, if_("AI", kGreaterEqual, "BI"), calc("CI", "CI+1", "T"),
                 calc("DI", "DI+1")}});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  static std::vector<uint16_t> seen;
  static bool end_at_first_add;
  debugger_seams.trap = [](ep_ctx&, ii_blk& blk) {
    dbg_state = 1;
    advance(blk, inst::trap::kSize);
  };
  debugger_seams.before_instruction = [](ep_ctx&, ii_blk& blk) {
    const uint16_t opcode = get_u16(blk.ip, 0) & ~1u;
    seen.push_back(opcode);
    if (end_at_first_add && opcode == inst::calc_bin_add::kOpcode) dbg_state = 0;
  };
  const uint8_t traps_were_off = ctl.traps_off;
  ctl.traps_off = 0;
  set_binary("AI", 1, "0LA");
  for (bool ending : {false, true}) {
    SCOPED_TRACE(ending ? "ended at the first add" : "on to the end");
    seen.clear();
    end_at_first_add = ending;
    set_binary("CI", 0, "0LA");
    set_binary("DI", 0, "0LA");
    EXPECT_EQ(run(1), 1u);
    dbg_state = 0;
    EXPECT_EQ(binary("CI", "0LA"), 2);
    EXPECT_EQ(binary("DI", "0LA"), 1);
    std::vector<uint16_t> expected = {inst::test_word_branch::kOpcode, inst::branch::kOpcode,
                                      inst::calc_bin_add::kOpcode};
    if (!ending) expected.insert(expected.end(), {inst::calc_bin_add::kOpcode, inst::end_event::kOpcode});
    EXPECT_EQ(seen, expected);
  }
  ctl.traps_off = traps_were_off;
  debugger_seams.trap = nullptr;
}

// A debugger that stops the run and ends itself in one call: the
// instruction it stopped before still runs, and the run ends after it,
// as after any other instruction.
TEST_F(Fused, ADebuggerThatStopsTheRunAndEndsStopsItAfterTheNextInstruction) {
  add_programs({{calc("CI", "CI+1"), calc("DI", "DI+1"), calc("DI", "DI+1")}});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  debugger_seams.before_instruction = [](ep_ctx&, ii_blk& blk) {
    if ((get_u16(blk.ip, 0) & ~1u) != inst::calc_bin_add::kOpcode) return;
    blk.stop |= kStopAfterThis;
    dbg_state = 0;
  };
  EXPECT_EQ(run(1), 1u);  // resolves the references: the adds run as resolved ones after
  set_binary("CI", 0, "0LA");
  set_binary("DI", 0, "0LA");
  dbg_state = 1;
  run(1);
  dbg_state = 0;
  debugger_seams.before_instruction = nullptr;
  EXPECT_EQ(binary("CI", "0LA"), 1);
  EXPECT_EQ(binary("DI", "0LA"), 0);
}

// Two fields at references 1 and 2 of a process, and room for a general
// test and its word form, each followed by an end_event (where the
// handlers look for a branch after the test).
class HandlersSideBySide {
 public:
  HandlersSideBySide() {
    em_.tables.slots = slots_;
    em_.tables.slot_count = 2;
    process_.em = &em_;
    parts_.ctx.process = &process_;
    encode(parts_.general_code + 24, inst::end_event{});
    encode(parts_.word_code + 24, inst::end_event{});
  }
  HandlersSideBySide(const HandlersSideBySide&) = delete;
  HandlersSideBySide& operator=(const HandlersSideBySide&) = delete;
  struct Parts {
    uint8_t left[4] = {}, right[4] = {};
    ep_ctx ctx;
    alignas(4) uint8_t general_code[48] = {}, word_code[48] = {};
  };
  Parts& parts() { return parts_; }

  // The general test and its word form on a against b from the same word:
  // the same word after, both on past their 24 bytes, the fields in
  // operand registers 1 and 2.
  void expect_alike(Handler general, Handler word, int32_t a, int32_t b, uint32_t start) {
    put_u32(parts_.left, 0, static_cast<uint32_t>(a));
    put_u32(parts_.right, 0, static_cast<uint32_t>(b));
    ii_blk g, w;
    g.cond = w.cond = start;
    g.ip = parts_.general_code;
    w.ip = parts_.word_code;
    general(parts_.ctx, g);
    word(parts_.ctx, w);
    EXPECT_EQ(w.cond, g.cond) << a << " against " << b;
    EXPECT_EQ(g.ip, parts_.general_code + 24);
    EXPECT_EQ(w.ip, parts_.word_code + 24);
    for (const ii_blk* r : {&g, &w}) {
      EXPECT_EQ(r->opnd[0], parts_.left);
      EXPECT_EQ(r->opnd[1], parts_.right);
    }
  }

 private:
  Parts parts_;
  uint8_t* slots_[3] = {nullptr, parts_.left, parts_.right};
  EM em_;
  pcb process_;
};

// 522 stores the condition word 518 stores, for every relation code (the
// damaged ones too), every width of a level and none, each outcome and
// words with levels above set or not.
TEST(FusedForms, TheWordTestStoresWhatTheGeneralTestStores) {
  HandlersSideBySide run;
  uint8_t *const general_code = run.parts().general_code, *const word_code = run.parts().word_code;
  for (uint8_t relation = 0; relation <= 8; ++relation)
    for (uint32_t width = 0; width <= 10; ++width) {
      const inst::test_bin_fields general{
          .width = width, .relation = relation, .pair = 22, .is_if = 1, .left = 1, .right = 2};
      const std::optional<inst::test_word_branch> word = word_test(general);
      ASSERT_TRUE(word);
      encode(general_code, general);
      encode(word_code, *word);
      for (const int32_t b : {-5, 7, INT32_MIN + 1, INT32_MAX - 1})
        for (const uint32_t start : {kConditionStart, 0u, 0x00ABCDEFu, 0xFFFFFFFFu, 0x155u}) {
          SCOPED_TRACE("relation " + std::to_string(relation) + ", width " + std::to_string(width) + ", word " +
                       std::to_string(start));
          for (const int32_t a : {b - 1, b, b + 1})
            run.expect_alike(handlers::test_bin_fields, handlers::test_word_branch, a, b, start);
        }
    }
  // Other pairs, mixed scales and widths that name no level keep 520.
  const inst::test_bin_fields signed_words{.width = 10, .relation = 1, .pair = 22, .left = 1, .right = 2};
  inst::test_bin_fields other = signed_words;
  other.pair = 21;
  EXPECT_FALSE(word_test(other));
  other = signed_words;
  other.scale_2 = 2;
  EXPECT_FALSE(word_test(other));
  other = signed_words;
  other.width = 12;
  EXPECT_FALSE(word_test(other));
}

// 528 does what 524 does: for AND and OR, every relation code, every
// width and none, levels true, false and undefined above and at the width,
// each outcome. (An AND whose level is neither raises the same error in
// both through the one decision, join_step; the runs of
// AndAndOrRunAsTheirSeparateInstructionsRun reach it.)
TEST(FusedForms, TheWordJoinDoesWhatTheGeneralJoinDoes) {
  HandlersSideBySide run;
  uint8_t *const general_code = run.parts().general_code, *const word_code = run.parts().word_code;
  int tested = 0, skipped = 0;
  for (uint8_t sense = 0; sense <= 1; ++sense)
    for (uint8_t relation = 0; relation <= 8; ++relation)
      for (uint32_t width = 0; width <= 10; width += 2) {
        const inst::test_bin_join general{
            .width = width, .relation = relation, .pair = 22, .sense = sense, .left = 1, .right = 2};
        const std::optional<inst::test_word_join> word = word_join(general);
        ASSERT_TRUE(word);
        encode(general_code, general);
        encode(word_code, *word);
        for (const uint32_t start : {kConditionStart, 0u, 0x00ABCDEFu, 0x00FFFFFFu, 0x155u, 0x2AAu, 0x0D5u})
          for (const int32_t b : {-5, 7, INT32_MIN + 1, INT32_MAX - 1})
            for (const int32_t a : {b - 1, b, b + 1}) {
              SCOPED_TRACE("sense " + std::to_string(sense) + ", relation " + std::to_string(relation) +
                           ", width " + std::to_string(width) + ", word " + std::to_string(start));
              ii_blk before;
              before.cond = start;
              const JoinStep step = join_step(before, width, sense);
              if (step == JoinStep::no_level) continue;
              run.expect_alike(handlers::test_bin_join, handlers::test_word_join, a, b, start);
              tested += step == JoinStep::test;
              skipped += step == JoinStep::skip;
            }
      }
  EXPECT_GT(tested, 1000);
  EXPECT_GT(skipped, 500);
  // Other pairs and mixed scales keep 524.
  inst::test_bin_join other{.width = 10, .relation = 1, .pair = 21, .sense = 1, .left = 1, .right = 2};
  EXPECT_FALSE(word_join(other));
  other.pair = 22;
  other.scale_1 = 1;
  EXPECT_FALSE(word_join(other));
}

}  // namespace
}  // namespace vorn::test
