// CALC, COMPUTE and TOTAL compiled from statement records and run: the
// fields hold the expected values afterwards, a failed operation leaves its
// destination alone and ends the run with the numeric-overflow error, and
// the statements the compiler refuses give their message numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compiler/statements/arithmetic_statements.h"
#include "compiler/context/compile_context.h"
#include "compiler/statements/operands.h"
#include "conversions/packed_decimal.h"
#include "core/statement_verbs.h"
#include "interpreter/calc_values.h"
#include "compiler/code_fixture.h"
#include "editors/statement_record.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {
namespace {

// ---- values in fields

std::string decimal_text(__int128 v, int scale) {
  const bool negative = v < 0;
  if (negative) v = -v;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  if (scale > 0) {
    if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, ".");
  }
  return (negative ? "-" : "") + digits;
}

// A decimal text into its digits and scale.
__int128 parse_decimal(std::string_view text, int* scale) {
  __int128 v = 0;
  *scale = 0;
  bool fraction = false, negative = false;
  for (char c : text) {
    if (c == '-') negative = true;
    else if (c == '.') fraction = true;
    else {
      v = v * 10 + (c - '0');
      if (fraction) ++*scale;
    }
  }
  return negative ? -v : v;
}

// A work field of 8 packed bytes and a scale byte.
void put_scaled(uint8_t* f, std::string_view text) {
  int scale = 0;
  const __int128 v = parse_decimal(text, &scale);
  ASSERT_TRUE(pd_from_int128(f, 8, v));
  f[8] = static_cast<uint8_t>(scale);
}
std::string scaled_text(const uint8_t* f) { return decimal_text(pd_to_int128(f, 8), f[8]); }

class Arithmetic : public CompileAndRun {
 protected:
  // Numbers of every kind: P packed (2 decimals but P0), T12 with its own
  // scale, B binary (B4A with 2 decimals), a text and a logic value; the
  // CALC work fields of "0LA": A to Z (8 packed bytes and a scale) and AI
  // to DI (binary); EI is a field of "0LA" of no CALC form (5 packed bytes).
  std::vector<WorkField> fields() const override {
    return {{"P1", 8, 6, 9, 2, true},  {"P2", 8, 6, 9, 2, true},   {"P0", 8, 2, 3, 0, true},
            {"T12", 12, 9, 15, 0, true}, {"B1S", 5, 1, 3, 0, true}, {"B1U", 5, 1, 3, 0, false},
            {"B2S", 5, 2, 5, 0, true}, {"B4A", 5, 4, 7, 2, true},   {"B4B", 5, 4, 9, 0, true},
            {"B4U", 5, 4, 10, 0, false}, {"TXT", 1, 10},           {"LOG", 11, 1}};
  }
  std::vector<WorkField> system_fields() const override {
    std::vector<WorkField> list;
    for (char letter = 'A'; letter <= 'Z'; ++letter) list.push_back({std::string(1, letter), 12, 9, 15, 0, true});
    for (const char* name : {"AI", "BI", "CI", "DI"}) list.push_back({name, 5, 4, 9, 0, true});
    list.push_back({"EI", 8, 5, 9, 0, true});
    return list;
  }

  void SetUp() override {
    CompileAndRun::SetUp();
    capture_run_errors();
  }
  void TearDown() override {
    unsetenv("VORN_OLD_PD_MUL");
    iimath_init();
    CompileAndRun::TearDown();
  }


  // A statement of the process at an event point with the operand area
  // given (at most 64 bytes).
  static LayoutRecord statement(uint32_t n, uint16_t verb, const std::vector<uint8_t>& operands, uint8_t ep = 1) {
    LayoutRecord r = stmt(n, verb, ep);
    std::memcpy(r.data() + kStmtOperandOffset, operands.data(), std::min<size_t>(operands.size(), 64));
    return r;
  }
  // A field operand (30 bytes) without occurrence.
  static std::vector<uint8_t> operand(std::string_view appl, std::string_view name) {
    std::vector<uint8_t> o(30, ' ');
    put_u16(o.data(), 0, 0);
    put_u16(o.data(), 2, 2);
    std::memcpy(o.data() + 4, appl.data(), appl.size());
    std::memcpy(o.data() + 7, name.data(), name.size());
    return o;
  }

  // The instructions placed, one line each without its position; operand
  // loads by name only.
  std::vector<std::string> instructions() {
    std::vector<std::string> out;
    const std::string all = disassemble_code(p.stmt);
    size_t at = 0;
    while (at < all.size()) {
      const size_t end = all.find('\n', at);
      std::string line = all.substr(at + 11, end - at - 11);
      if (line.rfind("ld_", 0) == 0 || line.rfind("cnst_", 0) == 0) line = line.substr(0, line.find(' '));
      out.push_back(line);
      at = end + 1;
    }
    return out;
  }

  // ---- statements
  static std::vector<uint8_t> calc_operands(std::string_view target, std::string_view text, uint16_t kind = 1) {
    std::vector<uint8_t> o(64, ' ');
    std::memcpy(o.data(), target.data(), target.size());
    put_u16(o.data(), 2, kind);
    std::memcpy(o.data() + 4, text.data(), std::min<size_t>(text.size(), 59));
    return o;
  }
  static std::vector<uint8_t> combine_operands(std::string_view dest, std::string_view source_appl,
                                               std::string_view source, char op) {
    std::vector<uint8_t> o = operand(dest.empty() ? "   " : "TST", dest.empty() ? "9" : dest);
    const std::vector<uint8_t> s = operand(source_appl, source);
    o.insert(o.end(), s.begin(), s.end());
    o.push_back(static_cast<uint8_t>(op));
    o.resize(64, ' ');
    return o;
  }

  void calc(std::string_view target, std::string_view text, uint8_t ep = 1) {
    add(statement(next_++, kVerbCalc, calc_operands(target, text), ep));
  }
  // COMPUTE (or TOTAL) dest op source: a source of "TST", or a constant
  // when source_appl is blank.
  void combine(uint16_t verb, std::string_view dest, char op, std::string_view source_appl, std::string_view source) {
    add(statement(next_++, verb, combine_operands(dest, source_appl, source, op)));
  }

  uint32_t next_ = 1;
};

// ---- CALC

struct CalcCase {
  const char* text;
  const char* result;  // digits and scale of the work field
};

class CalcTable : public Arithmetic {
 protected:
  // Compiles one CALC per case into the work fields F, G, ... and runs them
  // all; each target then holds its case's result.
  void run_table(const std::vector<CalcCase>& cases) {
    ASSERT_LE(cases.size(), 21u);
    for (size_t i = 0; i < cases.size(); ++i) calc(std::string(1, static_cast<char>('F' + i)) + " ", cases[i].text);
    ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
    put_scaled(field("B", "0LA"), "10");
    put_scaled(field("C", "0LA"), "3");
    put_scaled(field("E", "0LA"), "0.5");
    put_u32(field("AI", "0LA"), 0, 21);
    put_u32(field("BI", "0LA"), 0, static_cast<uint32_t>(-4));
    ASSERT_EQ(run(), 1u) << ::testing::PrintToString(run_errors());
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(scaled_text(field(std::string(1, static_cast<char>('F' + i)), "0LA")), cases[i].result)
          << cases[i].text;
  }
};

TEST_F(CalcTable, Precedence) {
  run_table({
      {"B+C*2", "16"},            // multiply first
      {"B-C-1", "6"},             // left to right: (B-C)-1
      {"-B+C", "-7"},             // the leading minus binds tighter than +
      {"B--C", "13"},             // two minus signs cancel
      {"--B", "10"},
      {"-(B+C)*2", "-26"},
      {"(B+C)*(B-C)", "91"},
      {"B/4*2", "5"},             // left to right: (B/4)*2
      {" B + ( C ) ", "13"},      // blanks between tokens
      {"AI*2+1", "43"},           // a binary work field is made packed
      {"AI+BI", "17"},
      {"B*BI", "-40"},
  });
}

TEST_F(CalcTable, ScalesOfProductsAndQuotients) {
  run_table({
      {"E*E", "0.25"},            // the scales add, trailing zeros go
      {"0.5*0.5", "0.25"},
      {"2.50*4", "10"},
      {"1/3", "0.333333333333333"},  // 15 significant digits
      {"B/C", "3.33333333333333"},
      {"B/4", "2.5"},
      {"0.000000000000001*123456789012345", "0.123456789012345"},
  });
}

TEST_F(CalcTable, Functions) {
  run_table({
      {"@MOD(7,2)", "1"},
      {"@MOD(B,C)", "1"},
      {"@POW(2,10)", "1024"},
      {"@SQRT(16)", "4"},
      {"@ABS(-B)", "10"},
      {"@FLOOR(2.7)", "2"},
      {"@CEIL(2.1)", "3"},
      {"@LOG10(1000)", "3"},
      {"@EXP(0)", "1"},
      {"@LOG(1)", "0"},
      {"@SIN(0)+@COS(0)", "1"},
      {"@ATAN(0)+@ATAN2(0,1)+@TANH(0)", "0"},
      {"@SINH(0)+@COSH(0)+@TAN(0)", "1"},
      {"@ASIN(1)", "1.5707963267949"},  // cut to 15 digits, the trailing zero dropped
      {"@POW(@SQRT(B*B),2)", "100"},
  });
}

// The older multiply aligns the scales first and then trims both operands;
// the newer one keeps every digit that fits. Products that fit either way
// come out the same.
TEST_F(Arithmetic, CalcInBothMultiplyModes) {
  struct Mode {
    const char* old_env;
    const char* tiny;  // 1E-15 x 123456789012345
  };
  calc("F ", "0.5*0.5");
  calc("G ", "B*C");
  calc("H ", "0.000000000000001*C");
  calc("I ", "E*2.25");
  calc("J ", "-E*E");
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  for (const Mode m : {Mode{nullptr, "0.123456789012345"}, Mode{"1", "0"}}) {
    SCOPED_TRACE(m.old_env ? "older multiply" : "newer multiply");
    if (m.old_env) setenv("VORN_OLD_PD_MUL", m.old_env, 1);
    else unsetenv("VORN_OLD_PD_MUL");
    iimath_init();
    EXPECT_EQ(ii_new_pd_mul, m.old_env ? 0 : 1);
    put_scaled(field("B", "0LA"), "1.5");
    put_scaled(field("C", "0LA"), "123456789012345");
    put_scaled(field("E", "0LA"), "0.5");
    ASSERT_EQ(run(), 1u);
    EXPECT_EQ(scaled_text(field("F", "0LA")), "0.25");
    EXPECT_EQ(scaled_text(field("G", "0LA")), "185185183518518") << "16 digits: the fraction goes, rounded";
    EXPECT_EQ(scaled_text(field("H", "0LA")), m.tiny);
    EXPECT_EQ(scaled_text(field("I", "0LA")), "1.125");
    EXPECT_EQ(scaled_text(field("J", "0LA")), "-0.25");
  }
}

// A failed operation ends the run with the numeric-overflow error and the
// target keeps its value; the statements before it have run.
TEST_F(Arithmetic, CalcOverflowAndMathErrors) {
  const CalcCase cases[] = {
      {"@ACOS(2)", "math error"},
      {"@POW(10,20)", "1e20 is past 1e17"},
      {"@LOG(0)", "pole"},
      {"@SQRT(0-1)", "math error"},
      {"@MOD(7,0)", "remainder by zero"},
      {"1/Z", "divide by zero (Z holds 0)"},
      {"999999999999999+1", "16 integer digits do not fit the work field"},
      {"C*C", "30 integer digits"},
      {"0-@POW(10,16)", "at or below -1e16"},
  };
  // Event point 2 + i: F := 7, then the failing statement into G, then
  // F := 8.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto ep = static_cast<uint8_t>(2 + i);
    calc("F ", "7", ep);
    calc("G ", cases[i].text, ep);
    calc("F ", "8", ep);
  }
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  put_scaled(field("C", "0LA"), "123456789012345");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    run_errors().clear();
    put_scaled(field("G", "0LA"), "42");
    EXPECT_EQ(run(static_cast<uint8_t>(2 + i)), kRunError) << cases[i].result;
    EXPECT_EQ(run_errors(), std::vector<uint32_t>{kRunError});
    EXPECT_EQ(scaled_text(field("G", "0LA")), "42") << "the target keeps its value";
    EXPECT_EQ(scaled_text(field("F", "0LA")), "7") << "the run ends at the failure";
  }
}

// Code of CALC through the decoder.
TEST_F(Arithmetic, CalcCode) {
  calc("D ", "@MOD(A,3)");
  calc("DI", "AI/2");
  calc("DI", "AI-2");
  calc("DI", "-AI");
  calc("DI", "-7");
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  const std::vector<std::string> want = {
      // D := MOD(A, 3): the pushes of A and 3, then 712 with 13.
      "calc_reset", "ld_addr_1", "calc_push type=8", "ld_addr_1", "calc_push type=8", "cnst_1",
      "calc_push type=12", "calc_function function=13", "calc_store",
      // DI := AI / 2: the binary target pushed as it is, the binary operand
      // made packed at once.
      "calc_reset", "ld_addr_1", "calc_push type=5", "ld_addr_1", "calc_push type=5", "calc_to_packed top=1",
      "cnst_1", "calc_push type=12", "calc_op op=4", "calc_store",
      // In binary, one instruction: DI := AI - 2; DI := -AI as 0 - AI;
      // DI := -7 as -7 + 0.
      "calc_binary op=2 target=ira#3 left=ira#4 right=none left_value=0 right_value=2",
      "calc_binary op=2 target=ira#3 left=none right=ira#4 left_value=0 right_value=0",
      "calc_binary op=1 target=ira#3 left=none right=none left_value=4294967289 right_value=0", "end_event"};
  EXPECT_EQ(instructions(), want);
}

// CALC into a binary work field is computed in binary where that gives the
// outcome packed decimal gives. The same statements, compiled both ways
// into two processes, run on the same drawn values: every target, every
// operand and every run's outcome (ended, or the overflow error) agree.
TEST_F(Arithmetic, CalcInBinaryIsTheSameAsInPacked) {
  // Each binary, by the rule: one operator (716); deeper trees whose every
  // value fits 64 bits (742), inner values past 32 bits among them; then
  // trees that must stay packed: quotients, a constant past 32 bits or
  // with a fraction, a scaled target, five leaves, and products whose
  // size may pass 64 bits.
  const std::vector<std::pair<std::string, std::string>> binary_form = {
      {"CI", "AI+BI"}, {"CI", "AI-BI"}, {"CI", "AI*BI"},  {"AI", "AI+1"},   {"AI", "AI-1"},
      {"CI", "7-AI"},  {"CI", "AI*-3"}, {"CI", "-AI"},    {"CI", "AI"},     {"CI", "2147483647"},
      {"CI", "-2147483648"}, {"CI", "AI+-2147483648"},   {"BI", "BI*BI"},  {"CI", "0-AI"},
      {"CI", "2147483647+1"}, {"CI", "65536*65536"},      {"AI", "-1*AI"},  {"CI", "(BI)-(AI)"},
  };
  const std::vector<std::pair<std::string, std::string>> tree_form = {
      {"CI", "AI+1-1"},      {"CI", "-(AI+1)"},    {"CI", "--AI"},        {"AI", "AI+BI-CI+7"},
      {"CI", "AI*BI+CI"},    {"CI", "AI*BI-BI*2"}, {"BI", "(AI+BI)*3-CI"}, {"CI", "-AI*BI"},
      {"CI", "AI-BI-CI-AI"}, {"CI", "-(AI-BI)*-1073741824"},
  };
  const std::vector<std::pair<std::string, std::string>> packed_form = {
      {"CI", "AI/BI"},        {"CI", "AI/2"},          {"CI", "2147483648"},       {"CI", "AI+1.5"},
      {"C ", "AI+BI"},        {"CI", "AI+BI-CI/2"},    {"CI", "AI+BI+CI+AI+1"},    {"CI", "AI*BI*CI"},
      {"CI", "AI*BI-CI*BI"},  {"CI", "(AI+BI)*(CI-7)"},
  };
  std::vector<std::pair<std::string, std::string>> all = binary_form;
  all.insert(all.end(), tree_form.begin(), tree_form.end());
  all.insert(all.end(), packed_form.begin(), packed_form.end());

  // The second process, compiled with every CALC in packed decimal.
  CompiledStatements packed;
  ASSERT_TRUE(packed.open("TST", kVersion, kProcessType, "PACKED"));
  for (size_t i = 0; i < all.size(); ++i) {
    const auto ep = static_cast<uint8_t>(2 + i);
    calc(all[i].first, all[i].second, ep);
    LayoutRecord r = design_stmt(StmtKey{FrameRef{kProcessType, "PACKED"}}.at_event_point(ep), 100, kVerbCalc);
    const std::vector<uint8_t> o = calc_operands(all[i].first, all[i].second);
    std::memcpy(r.data() + kStmtOperandOffset, o.data(), o.size());
    ASSERT_TRUE(packed.add(r));
  }
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  sc_binary_calc = 0;
  const bool packed_compiled = packed.compile();
  sc_binary_calc = 1;
  ASSERT_TRUE(packed_compiled);

  // Only the packed trees convert a binary operand (23 of them there) or
  // push a packed constant (6); the packed process does so everywhere.
  auto count = [](const std::string& code, std::string_view what) {
    size_t n = 0;
    for (size_t at = 0; (at = code.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const std::string binary_code = disassemble_code(p.stmt), packed_code = disassemble_code(packed.p.stmt);
  EXPECT_EQ(count(binary_code, "calc_binary_tree"), tree_form.size()) << binary_code;
  EXPECT_EQ(count(binary_code, "calc_to_packed"), 23u) << binary_code;
  EXPECT_EQ(count(binary_code, "type=12"), 6u) << binary_code;
  EXPECT_GT(count(packed_code, "calc_to_packed"), 23u + binary_form.size());

  // Field areas of both processes, looked up once.
  struct Fields {
    uint8_t* ai;
    uint8_t* bi;
    uint8_t* ci;
    uint8_t* c;
  };
  auto fields_of = [](CompiledStatements& c) {
    auto one = [&](std::string name) {
      name.resize(22, ' ');
      celem e;
      EXPECT_TRUE(pc_fld(c.p, "0LA", name, 1, e));
      c.load();
      return c.slot(e.address());
    };
    return Fields{one("AI"), one("BI"), one("CI"), one("C")};
  };
  const Fields in_binary = fields_of(compiled), in_packed = fields_of(packed);
  ASSERT_TRUE(in_binary.ai && in_binary.bi && in_binary.ci && in_binary.c);
  ASSERT_TRUE(in_packed.ai && in_packed.bi && in_packed.ci && in_packed.c);

  std::mt19937 random(1215);
  const int32_t edges[] = {0, 1, -1, 2, 7, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1, 46340, 46341,
                           -46341, 65535, 65536, -65536, 715827882, 715827883, -715827883, 1073741824};
  auto draw = [&]() -> int32_t {
    switch (random() % 3) {
      case 0: return edges[random() % std::size(edges)];
      case 1: return static_cast<int32_t>(random() % 20001) - 10000;
      default: return static_cast<int32_t>(random());
    }
  };
  int failures = 0, stored = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t ai = draw(), bi = draw(), ci = draw();
    for (size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(all[i].first + " = " + all[i].second + " with AI " + std::to_string(ai) + ", BI " +
                   std::to_string(bi));
      uint32_t outcome[2] = {};
      std::vector<uint32_t> errors[2];
      int k = 0;
      for (const Fields& f : {in_binary, in_packed}) {
        put_u32(f.ai, 0, static_cast<uint32_t>(ai));
        put_u32(f.bi, 0, static_cast<uint32_t>(bi));
        put_u32(f.ci, 0, static_cast<uint32_t>(ci));
        put_scaled(f.c, "42");
        run_errors().clear();
        const auto ep = static_cast<uint8_t>(2 + i);
        uint32_t condition = 0;
        outcome[k] = k == 0 ? run(ep) : packed.execute(ep, condition);
        errors[k++] = run_errors();
      }
      ASSERT_EQ(outcome[0], outcome[1]);
      ASSERT_EQ(errors[0], errors[1]);
      for (auto field : {&Fields::ai, &Fields::bi, &Fields::ci})
        ASSERT_EQ(get_u32(in_binary.*field, 0), get_u32(in_packed.*field, 0));
      ASSERT_EQ(scaled_text(in_binary.c), scaled_text(in_packed.c));
      (outcome[0] == 1 ? stored : failures)++;
    }
  }
  // The draw reaches both outcomes.
  EXPECT_GT(failures, 500);
  EXPECT_GT(stored, 2000);
}

// The compiler refuses a CALC whose target or expression is not of the
// language, with the statement's message; a primary that is nothing at all
// with 102520.
TEST_F(Arithmetic, CalcRefusals) {
  struct Case {
    const char* target;
    uint16_t kind;
    const char* text;
    uint32_t message;
  };
  const Case cases[] = {
      {"D ", 1, "B+", kMsgCalc},          // the text ends where an operand is due
      {"D ", 1, "(B+C", kMsgCalc},        // no ")"
      {"D ", 1, "@MOD(A)", kMsgCalc},     // MOD has two arguments
      {"D ", 1, "@mod(A,3)", kMsgCalc},   // names are upper case
      {"D ", 1, "@(A)", kMsgCalc},        // empty name
      {"D ", 1, "@ROUND(A)", kMsgCalc},   // unknown name
      {"D ", 1, "@SQRT A", kMsgCalc},     // no "("
      {"D ", 1, "B C", kMsgCalc},         // text after the expression
      {"D ", 1, "B+#", kMsgBadConstant},  // neither field, function nor number
      {"D ", 1, "B+a", kMsgBadConstant},
      {"D ", 1, "1.2.3", kMsgBadConstant},
      {"D ", 0, "B", kMsgCalc},           // target not of kind 1
      {"3 ", 1, "B", kMsgCalc},           // target not a work field
      {"DX", 1, "B", kMsgCalc},
      {"D ", 1, "B+EI", kMsgCalc},        // a field of "0LA" that is neither binary nor scaled
      {"EI", 1, "B", kMsgCalc},
  };
  for (const Case& c : cases) add(statement(next_++, kVerbCalc, calc_operands(c.target, c.text, c.kind)));
  EXPECT_FALSE(compile());
  std::vector<uint32_t> want;
  for (const Case& c : cases) want.push_back(c.message);
  EXPECT_EQ(messages(), want);
}

// ---- COMPUTE and TOTAL

// Values of the fields of "TST" by type.
void put_packed(uint8_t* f, int length, std::string_view text) {
  int scale = 0;
  ASSERT_TRUE(pd_from_int128(f, length, parse_decimal(text, &scale)));
}
std::string packed_text(const uint8_t* f, int length, int scale) {
  return decimal_text(pd_to_int128(f, length), scale);
}

struct ComputeCase {
  const char* dest;
  const char* initial;      // the destination's value before (binary: the stored integer)
  char op;
  const char* source_appl;  // "TST" or blank for a constant
  const char* source;
  const char* result;       // the destination's value after; "!" for an overflow
};

class ComputeTable : public Arithmetic {
 protected:
  // Each case in an event point of its own; sources: P2 = 0.50, B2S = 300,
  // B4B = 3, TXT = "  12A45".
  void run_table(uint16_t verb, const std::vector<ComputeCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const ComputeCase& c = cases[i];
      add(statement(next_++, verb, combine_operands(c.dest, c.source_appl, c.source, c.op),
                    static_cast<uint8_t>(2 + i)));
    }
    ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
    put_packed(field("P2"), 6, "50");
    put_u16(field("B2S"), 0, 300);
    put_u32(field("B4B"), 0, 3);
    std::memcpy(field("TXT"), "  12A45   ", 10);
    for (size_t i = 0; i < cases.size(); ++i) {
      const ComputeCase& c = cases[i];
      SCOPED_TRACE(std::string(c.dest) + " " + c.op + " " + c.source);
      set(c.dest, c.initial);
      run_errors().clear();
      const bool fails = std::string(c.result) == "!";
      EXPECT_EQ(run(static_cast<uint8_t>(2 + i)), fails ? kRunError : 1u);
      EXPECT_EQ(get(c.dest), fails ? std::string(c.initial) : std::string(c.result));
    }
  }

  // Binary fields as their stored integers, packed ones with their scale.
  void set(std::string_view name, std::string_view value) {
    uint8_t* f = field(name);
    int scale = 0;
    const __int128 v = parse_decimal(value, &scale);
    if (name == "P1" || name == "P2") put_packed(f, 6, value);
    else if (name == "P0") put_packed(f, 2, value);
    else if (name == "T12") put_scaled(f, value);
    else if (name == "B1S" || name == "B1U") f[0] = static_cast<uint8_t>(v);
    else if (name == "B2S") put_u16(f, 0, static_cast<uint16_t>(v));
    else put_u32(f, 0, static_cast<uint32_t>(v));
  }
  std::string get(std::string_view name) {
    uint8_t* f = field(name);
    if (name == "P1" || name == "P2") return packed_text(f, 6, 0);
    if (name == "P0") return packed_text(f, 2, 0);
    if (name == "T12") return scaled_text(f);
    if (name == "B1S") return std::to_string(static_cast<int8_t>(f[0]));
    if (name == "B1U") return std::to_string(f[0]);
    if (name == "B2S") return std::to_string(static_cast<int16_t>(get_u16(f, 0)));
    if (name == "B4U") return std::to_string(get_u32(f, 0));
    return std::to_string(static_cast<int32_t>(get_u32(f, 0)));
  }
};

TEST_F(ComputeTable, PackedDestinations) {
  run_table(kVerbCompute, {
      // P1 and P2 hold 2 decimals: "1000" is 10.00.
      {"P1", "1000", '+', "TST", "P2", "1050"},
      {"P1", "1000", '-', "TST", "P2", "950"},
      {"P1", "1000", '*', "TST", "P2", "500"},
      {"P1", "1000", '/', "   ", "3", "333"},      // 3.333... rounded to 2 decimals
      {"P1", "200", '/', "   ", "3", "67"},       // 0.666... rounds up
      {"P1", "1000", '+', "TST", "B4B", "1300"},  // a binary source is made packed
      {"P1", "1000", '+', "TST", "TXT", "2200"},  // the number in a text: 12
      {"P1", "1000", 'P', "TST", "TXT", "2200"},
      {"P1", "1000", '/', "   ", "0", "!"},       // division by zero
      {"P1", "99999999999", '+', "   ", "1", "!"},  // 11 digits are all P1 has
      {"P0", "999", 'P', "   ", "2", "1"},        // add and keep 3 digits: wraps
      {"P0", "5", 'M', "   ", "7", "-2"},
      {"P0", "999", '+', "   ", "2", "!"},        // the plain add does not wrap
      {"T12", "10", '/', "   ", "3", "3.33333333333333"},  // 15 digits with its own scale
      {"T12", "2.5", '*', "TST", "P2", "1.25"},
  });
}

TEST_F(ComputeTable, BinaryDestinations) {
  run_table(kVerbCompute, {
      // B4A holds 2 decimals: 150 is 1.50.
      {"B4A", "150", '+', "TST", "B4B", "450"},   // 1.50 + 3 = 4.50
      {"B4A", "150", '*', "TST", "B4B", "450"},
      {"B4A", "150", '/', "TST", "B4B", "50"},
      {"B4A", "100", '/', "   ", "3", "33"},     // rounded to the destination's scale
      {"B4A", "150", '-', "TST", "P2", "100"},    // a packed source: 1.50 - 0.50
      {"B4A", "150", 'M', "TST", "P2", "100"},
      {"B4B", "2000000000", '+', "   ", "2000000000", "!"},  // past 32 bits
      {"B4B", "7", '/', "   ", "0", "!"},
      {"B1S", "0", '-', "   ", "5", "-5"},
      {"B1S", "0", '+', "TST", "B2S", "!"},      // 300 into one signed byte
      {"B1S", "100", '+', "   ", "100", "!"},    // 200 into one signed byte
      {"B1U", "0", '+', "TST", "B2S", "!"},      // 300 into one unsigned byte
      {"B1U", "250", '+', "   ", "5", "255"},
      {"B1U", "0", '-', "TST", "P2", "!"},       // a negative result is not stored as its magnitude
      {"B4U", "0", '-', "TST", "P2", "!"},
      {"B4U", "5", '-', "   ", "7", "!"},        // nor wrapped into an unsigned word
      {"B4U", "4000000000", '+', "   ", "1", "4000000001"},
      {"B4U", "4000000000", '/', "   ", "2", "2000000000"},  // past 2^31, exactly
      {"B2S", "300", '+', "TST", "TXT", "312"},
  });
}

// COMPUTE uses the newer multiply whatever the setting.
TEST_F(ComputeTable, MultiplyIsTheSameInBothModes) {
  setenv("VORN_OLD_PD_MUL", "1", 1);
  iimath_init();
  run_table(kVerbCompute, {
      {"P1", "150", '*', "TST", "P2", "75"},
      {"T12", "0.000000000000001", '*', "   ", "123456789012345", "0.123456789012345"},
  });
}

TEST_F(Arithmetic, ComputeCode) {
  combine(kVerbCompute, "B4A", '+', "TST", "B4B");
  combine(kVerbCompute, "B4A", 'M', "TST", "P2");
  combine(kVerbCompute, "P1", '1', "TST", "TXT");  // the older code of "P"
  combine(kVerbCompute, "P1", '*', "TST", "P2");
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  const std::vector<std::string> want = {
      "ld_addr_1", "ld_addr_2", "compute_load is_signed=1 type=5 length=4 entry=1 scale=2",
      "compute_load is_signed=1 type=5 length=4 entry=2 scale=0", "compute_binary op=1 scale=2",
      "compute_store_binary scale=2",
      // M of a binary destination and a packed source: 714 for the
      // destination, then 726 with its digits and scale.
      "ld_addr_1", "ld_addr_2", "compute_load is_signed=1 type=5 length=4 entry=1 scale=2",
      "compute_load is_signed=1 type=8 length=6 entry=2 scale=2", "calc_to_packed top=0",
      "compute_sub_keep digits=9 scale=2", "compute_store_packed_binary scale=2",
      // "1" is "P"; a text source is read by 738 first.
      "ld_addr_1", "ld_addr_2", "compute_alpha_source length=10",
      "compute_load is_signed=1 type=8 length=6 entry=1 scale=2",
      "compute_load is_signed=0 type=8 length=16 entry=2 scale=0", "compute_add_keep digits=11 scale=2",
      "compute_store scale=2",
      "ld_addr_1", "ld_addr_2", "compute_load is_signed=1 type=8 length=6 entry=1 scale=2",
      "compute_load is_signed=1 type=8 length=6 entry=2 scale=2", "compute_mul both_8=0 scale=2",
      "compute_store scale=2", "end_event"};
  EXPECT_EQ(instructions(), want);
}

TEST_F(Arithmetic, ComputeRefusals) {
  struct Case {
    const char* dest;  // "" for a constant destination
    char op;
    const char* source_appl;
    const char* source;
    uint32_t message;
  };
  const Case cases[] = {
      {"", '+', "TST", "P1", kMsgConstantRefused},
      {"B4A", 'P', "TST", "P1", kMsgCompute},   // keep-add into a binary destination
      {"B4A", 'M', "TST", "B4B", kMsgCompute},  // keep-subtract of two binaries
      {"P1", 'X', "TST", "P2", kMsgCompute},
      {"P1", ' ', "TST", "P2", kMsgCompute},
      {"LOG", '+', "TST", "P1", kMsgCompute},   // a logic value has no number
      {"TXT", '+', "TST", "P1", kMsgCompute},
      {"P1", '+', "TST", "LOG", kMsgCompute},
      {"P1", '+', "TST", "NO SUCH", kMsgFieldNotFound},
      {"P1", '+', "   ", "1.2.3", kMsgBadConstant},
  };
  for (const Case& c : cases) combine(kVerbCompute, c.dest, c.op, c.source_appl, c.source);
  EXPECT_FALSE(compile());
  std::vector<uint32_t> want;
  for (const Case& c : cases) want.push_back(c.message);
  EXPECT_EQ(messages(), want);
}

// TOTAL adds to the accumulator of its field's sum at the current level:
// 8 packed bytes and a scale, whatever the field's type.
TEST_F(Arithmetic, TotalAddsToTheAccumulatorOfItsSum) {
  ASSERT_TRUE(pc_create_fi(p.sr_file, em_fd_sr, "sum file", ctl.sys_level));
  static uint8_t entry[28], accumulator[9];
  process_seams.sum_entry = [](pcb*, uint32_t) { return entry; };
  process_seams.sum_accumulator = [](pcb*, uint8_t* e) { return e == entry ? accumulator : nullptr; };
  struct Case {
    const char* before;
    char op;
    const char* source_appl;
    const char* source;
    const char* after;
  };
  const Case cases[] = {
      {"10", '+', "TST", "P2", "10.50"},  // the sum's scale: trailing zeros stay
      {"10", '-', "   ", "2.25", "7.75"},
      {"2", '*', "TST", "B4B", "6"},
      {"10", 'P', "TST", "TXT", "22"},
      {"999999999999999", '+', "   ", "1", "!"},  // 16 digits do not fit the accumulator
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    add(statement(next_++, kVerbTotal, combine_operands("P1", cases[i].source_appl, cases[i].source, cases[i].op),
                  static_cast<uint8_t>(2 + i)));
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  put_packed(field("P2"), 6, "50");
  put_u32(field("B4B"), 0, 3);
  std::memcpy(field("TXT"), "  12A45   ", 10);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].source);
    put_scaled(accumulator, cases[i].before);
    const bool fails = std::string(cases[i].after) == "!";
    EXPECT_EQ(run(static_cast<uint8_t>(2 + i)), fails ? kRunError : 1u);
    EXPECT_EQ(scaled_text(accumulator), fails ? cases[i].before : cases[i].after);
  }
}

TEST_F(Arithmetic, TotalOutsideTheProcessesWithSumsIsNothing) {
  // A menu's statements.
  add(statement(1, kVerbTotal, combine_operands("P1", "TST", "P2", '+')).set("proc_type", 1));
  add(statement(2, kVerbTotal, combine_operands("P1", "TST", "P2", 'X')).set("proc_type", 1));  // not even looked at
  ASSERT_TRUE(compile()) << ::testing::PrintToString(messages());
  EXPECT_EQ(instructions(), (std::vector<std::string>{"nop", "nop", "end_event"}));
}

}  // namespace
}  // namespace vorn::test
