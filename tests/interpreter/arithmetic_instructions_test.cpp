// The arithmetic instructions on code assembled by hand: what damaged code
// (a stack pushed past its 30 entries, an operator with too few entries)
// meets, and the stores' limits entry by entry.
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace vorn::test
