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

// 742 reads its leaves into four registers and runs its steps on them.
// Steps the compiler never places (an operator of no meaning, values past
// 64 bits) are damaged code, the level's internal error, never a wrapped
// value; so is a leaf whose field has no area. A result past 32 bits is
// the overflow error. Either way the target keeps its value.
TEST_F(ArithmeticCode, TheTreeInstructionRunsItsStepsOrFailsOnDamagedOnes) {
  using namespace calc_tree;
  auto steps = [](std::initializer_list<uint8_t> list) {
    uint32_t out = 0;
    int at = 0;
    for (uint8_t s : list) out |= uint32_t{s} << (kStepBits * at++);
    return out;
  };
  const uint32_t min32 = static_cast<uint32_t>(INT32_MIN);
  struct Case {
    const char* name;
    uint32_t steps;
    uint32_t values[4];  // leaf 2 is the field (1000), unless it has no area
    int64_t expected;    // the stored value
    const char* report;  // or what the run reports ("any": some internal error)
    bool no_area = false;
  };
  const Case cases[] = {
      {"(v1 * field) - v3", steps({step(kMultiply, 0, 1), step(kSubtract, 0, 2)}), {3, 0, static_cast<uint32_t>(-7)},
       3 * 1000 + 7, nullptr},
      {"v1 - (field * v3) + v4", steps({step(kMultiply, 1, 2), step(kSubtract, 0, 1), step(kAdd, 0, 3)}),
       {5, 0, 2, 4}, 5 - 2000 + 4, nullptr},
      {"a negated field, no other step", steps({step(kNegate, 1, 1), step(kAdd, 0, 1)}), {0}, -1000, nullptr},
      {"no steps: the first leaf", 0, {42}, 42, nullptr},
      {"inner values past 32 bits", steps({step(kMultiply, 0, 1), step(kSubtract, 0, 2)}), {min32, 0, min32}, 0,
       "overflow"},
      {"a step of no meaning", steps({step(9, 0, 2)}), {1, 0, 2}, 0, "binary CALC"},
      {"a product past 64 bits", steps({step(kMultiply, 0, 2), step(kMultiply, 0, 3)}), {min32, 0, min32, min32}, 0,
       "binary CALC"},
      {"a field without its area", steps({step(kAdd, 0, 1)}), {1}, 0, "any", true},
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
                                .leaf_2 = c.no_area ? field + 1 : field,
                                .value_1 = c.values[0],
                                .value_3 = c.values[2],
                                .value_4 = c.values[3]});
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
    if (std::string_view(c.report) == "overflow" || std::string_view(c.report) == "any") continue;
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
