// The arithmetic instructions on code assembled by hand: what damaged code
// (a stack pushed past its 30 entries, an operator with too few entries)
// meets, and the stores' limits entry by entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "conversions/packed_conversions.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "interpreter/calc_values.h"
#include "interpreter/interpreter_fixture.h"

namespace vorn::test {
namespace {

using ArithmeticCode = InterpreterTest;

TEST_F(ArithmeticCode, DamagedCalcCodeIsAnInternalErrorNotAnOverrun) {
  struct Case {
    const char* name;
    int pushes;
    const char* report;
  };
  for (const Case c : {Case{"31 pushes", 31, "calculation stack full"},
                       Case{"an operator on one entry", 1, "calculation stack holds too few entries"}}) {
    SCOPED_TRACE(c.name);
    blocks.clear();
    block_pointers.clear();
    add_block();
    const uint32_t value = area(9);
    emit(inst::calc_reset{});
    for (int i = 0; i < c.pushes; ++i) {
      emit(inst::ld_addr_1{.area = value});
      emit(inst::calc_push{.type = 8});
    }
    emit(inst::calc_op{.op = 1});
    emit(inst::end{});
    reports.clear();
    EXPECT_EQ(run(), kRunError);
    bool seen = false;
    for (const std::string& t : reports.texts()) seen = seen || t.find(c.report) != std::string::npos;
    EXPECT_TRUE(seen) << ::testing::PrintToString(reports.texts());
  }
}

// 742 runs the steps of a tree on a stack of four values. Steps the
// compiler never places (a value too many, an operator without its
// values, two values left, none, a step of no meaning, a product past 64
// bits) are damaged code, the level's internal error, never an overrun
// nor a wrapped value; a result past 32 bits is the overflow error and
// the target keeps its value.
TEST_F(ArithmeticCode, TheTreeInstructionRunsItsStepsOrFailsOnDamagedOnes) {
  using namespace calc_tree;
  auto steps = [](std::initializer_list<uint8_t> list) {
    uint32_t out = 0;
    int at = 0;
    for (uint8_t s : list) out |= uint32_t{s} << (kStepBits * at++);
    return out;
  };
  constexpr uint8_t L1 = kLeaf1, L2 = kLeaf1 + 1, L3 = kLeaf1 + 2;
  const uint32_t min32 = static_cast<uint32_t>(INT32_MIN);
  struct Case {
    const char* name;
    uint32_t steps;
    uint32_t values[3];
    int64_t expected;  // the stored value
    const char* report;  // or what the run reports
  };
  const Case cases[] = {
      {"3 * field - (-7)", steps({L1, L2, kMultiply, L3, kSubtract}), {3, 0, static_cast<uint32_t>(-7)}, 3 * 1000 + 7, nullptr},
      {"negation of a field", steps({L2, kNegate}), {0, 0, 0}, -1000, nullptr},
      {"inner values past 32 bits", steps({L1, L2, kMultiply, L3, kSubtract}), {min32, 0, min32}, 0, "overflow"},
      {"five values", steps({L1, L1, L1, L1, L1, kAdd, kAdd, kAdd}), {1, 0, 0}, 0, "binary CALC"},
      {"an operator on one value", steps({L1, kAdd}), {1, 0, 0}, 0, "binary CALC"},
      {"a negation of nothing", steps({kNegate}), {1, 0, 0}, 0, "binary CALC"},
      {"two values left", steps({L1, L3}), {1, 0, 2}, 0, "binary CALC"},
      {"no steps", 0, {1, 0, 0}, 0, "binary CALC"},
      {"a step of no meaning", steps({L1, L3, 9}), {1, 0, 2}, 0, "binary CALC"},
      {"a product past 64 bits", steps({L1, L3, kMultiply, L3, kMultiply}), {min32, 0, min32}, 0, "binary CALC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blocks.clear();
    block_pointers.clear();
    add_block();
    const uint32_t target = area(4), field = area(4);
    put_u32(area_bytes(target), 0, 55);
    put_u32(area_bytes(field), 0, 1000);
    emit(inst::calc_binary_tree{.steps = c.steps,
                                .target = target,
                                .leaf_2 = field,
                                .value_1 = c.values[0],
                                .value_3 = c.values[2]});
    emit(inst::end{});
    reports.clear();
    const uint32_t code = run();
    if (!c.report) {
      EXPECT_EQ(code, 1u) << ::testing::PrintToString(reports.texts());
      EXPECT_EQ(static_cast<int32_t>(get_u32(area_bytes(target), 0)), c.expected);
      continue;
    }
    EXPECT_EQ(code, kRunError);
    EXPECT_EQ(get_u32(area_bytes(target), 0), 55u) << "the target keeps its value";
    if (std::string_view(c.report) == "overflow") continue;
    bool seen = false;
    for (const std::string& t : reports.texts()) seen = seen || t.find(c.report) != std::string::npos;
    EXPECT_TRUE(seen) << ::testing::PrintToString(reports.texts());
  }
}

// calc_from_double: 15 significant digits (16 when all 31 places are
// used), trailing fraction zeros dropped; what does not fit is refused.
TEST_F(ArithmeticCode, CalcFromDouble) {
  struct Case {
    double v;
    bool ok;
    const char* digits;
    int scale;
  };
  const Case cases[] = {
      {1.0 / 3, true, "333333333333333", 15},
      {2.5, true, "25", 1},
      {-0.125, true, "-125", 3},
      {123456.789, true, "123456789", 3},
      {1234567890123456.0, true, "1234567890123456", 0},  // 31 places used: 16 kept
      {1e16, false, "", 0},
      {-1e16, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    CalcEntry e;
    e.type = calc::kPacked;
    ASSERT_EQ(calc::from_double(e, c.v), c.ok);
    if (!c.ok) continue;
    __int128 v = calc::packed_value(e);
    std::string s = v < 0 ? "-" : "";
    if (v < 0) v = -v;
    std::string d;
    do d.insert(d.begin(), char('0' + int(v % 10))), v /= 10; while (v);
    EXPECT_EQ(s + d, c.digits);
    EXPECT_EQ(e.scale, c.scale);
  }
}

// The CALC stack combines two binary entries in integer arithmetic; it must
// give what binc_calc gives in packed decimal, operands read signed or
// unsigned (sign flag 2), quotients rounded the same way, and the same
// results refused.
TEST_F(ArithmeticCode, BinaryCombineIsBincCalc) {
  std::mt19937 random(20261215);
  const uint32_t edges[] = {0, 1, 2, 3, 7, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE,
                            46340, 46341, 65536, 0xFFFF0000, static_cast<uint32_t>(-46341)};
  auto value = [&](int pick) -> uint32_t {
    switch (pick % 4) {
      case 0: return edges[random() % std::size(edges)];
      case 1: return static_cast<uint32_t>(static_cast<int32_t>(random() % 2001) - 1000);
      case 2: return static_cast<uint32_t>(static_cast<int32_t>(random() % 200001) - 100000);
      default: return static_cast<uint32_t>(random());
    }
  };
  int refused = 0, unsigned_cases = 0;
  for (int i = 0; i < 200000; ++i) {
    const uint32_t x = value(static_cast<int>(random())), y = value(static_cast<int>(random()));
    const auto op = static_cast<uint8_t>(1 + random() % 4);
    const bool x_unsigned = random() % 4 == 0, y_unsigned = random() % 4 == 0;
    CalcEntry a, b;
    calc::set_binary(a, static_cast<int32_t>(x));
    calc::set_binary(b, static_cast<int32_t>(y));
    a.is_unsigned = x_unsigned;
    b.is_unsigned = y_unsigned;
    auto want = static_cast<int32_t>(x);
    const bool want_ok = binc_calc(&want, static_cast<int32_t>(y), op, 0, y_unsigned ? kBincUnsigned : 1, 0,
                                   x_unsigned ? kBincUnsigned : 1);
    const bool ok = calc::combine_binary(a, b, op);
    ASSERT_EQ(ok, want_ok) << x << (x_unsigned ? "u" : "") << " op " << int(op) << " " << y << (y_unsigned ? "u" : "");
    if (ok) {
      ASSERT_EQ(get_u32(a.value, 0), static_cast<uint32_t>(want)) << x << " op " << int(op) << " " << y;
      ASSERT_EQ(calc::binary_value(a), x_unsigned ? int64_t{static_cast<uint32_t>(want)} : int64_t{want});
    } else {
      ASSERT_EQ(get_u32(a.value, 0), x) << "a refused operation leaves its entry";
    }
    refused += !ok;
    unsigned_cases += x_unsigned || y_unsigned;
  }
  // The draw reaches both outcomes and both readings.
  EXPECT_GT(refused, 10000);
  EXPECT_GT(unsigned_cases, 50000);
}

}  // namespace
}  // namespace vorn::test
