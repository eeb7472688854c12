// The core builders: what each places, shown through the disassembler, and
// what each refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "compiled/code_blocks.h"
#include "compiler/instructions/core_builders.h"
#include "core/control_block.h"
#include "files/front/record_wrappers.h"
#include "compiler/code_fixture.h"

namespace vorn::test {
namespace {

using CoreBuilders = CodeTest;

// All ten builders append to the one context, so every offset in the expected text depends on the
// sizes placed before it: ib_186 at 88 has 6 bytes but takes 8, which puts ib_188 at 96.
TEST_F(CoreBuilders, PlaceTheirInstructions) {
  EXPECT_TRUE(bld_abort(&ctx, 101910));
  // Data number 65012 is shown as ctl+12, an offset into ctl and not a constant's number. Register
  // 3 becomes part of the opcode, cnst_3, so no reg operand appears.
  EXPECT_TRUE(bld_cnst(&ctx, 65012, 3));
  EXPECT_TRUE(bld_ld_addr(&ctx, 17, 4));
  EXPECT_TRUE(bld_ld_occ(&ctx, 9, 30, 2, 1));
  // The register comes before the element length here, and a maximum of 0 is accepted, unlike a
  // length of 0.
  EXPECT_TRUE(bld_occ_bin(&ctx, 5, 2, 10, 0));
  EXPECT_TRUE(bld_occ_pd(&ctx, 6, 1, 8, 12));
  EXPECT_TRUE(bld_ib_184(&ctx, 65535, 2));
  EXPECT_TRUE(bld_ib_186(&ctx, 3));
  // Value first, then register; the disassembler shows them the other way round.
  EXPECT_TRUE(bld_ib_188(&ctx, 7, 4));
  EXPECT_TRUE(bld_ib_94(&ctx, 4, true));
  EXPECT_EQ(code(),
            "0001:0000  abort message=101910 data=cn#0\n"
            "0001:0012  cnst_3 data=ctl+12\n"
            "0001:0020  ld_addr_4 area=ira#17\n"
            "0001:0028  ld_occ_1 area=ira#9 element_length=30 occurrence=2\n"
            "0001:0044  occ_bin occurrence_field=ira#5 element_length=10 maximum=0 reg=2\n"
            "0001:0060  occ_pd occurrence_field=ira#6 element_length=8 maximum=12 reg=1\n"
            "0001:0076  ib_184 value=65535 reg=2\n"
            "0001:0088  ib_186 reg=3\n"
            "0001:0096  ib_188 reg=4 value=7\n"
            "0001:0104  ib_94 length=4 is_signed=1\n");
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(CoreBuilders, RefuseWithoutPlacing) {
  struct Case {
    const char* what;
    std::function<bool(sc*)> build;
    const char* report;  // null: refused without a report
  };
  // Register 5 is refused silently, while 0 and 6 are reported as bad numbers. The rows without
  // context pass nullptr themselves and ignore the argument they are given.
  const Case cases[] = {
      {"abort without context", [](sc*) { return bld_abort(nullptr, 1); }, "bld_abort() - NULL sc pointer"},
      {"constant without context", [](sc*) { return bld_cnst(nullptr, 1, 1); }, "bld_cnst() - NULL sc pointer"},
      {"area without context", [](sc*) { return bld_ld_addr(nullptr, 1, 1); }, "NULL sc pointer"},
      {"register 0", [](sc* c) { return bld_cnst(c, 1, 0); }, "bad register number"},
      {"register 6", [](sc* c) { return bld_ld_addr(c, 1, 6); }, "bad register number"},
      {"register 5", [](sc* c) { return bld_ld_occ(c, 1, 4, 1, 5); }, nullptr},
      {"register 5 of 186", [](sc* c) { return bld_ib_186(c, 5); }, nullptr},
      {"occurrence 0", [](sc* c) { return bld_ld_occ(c, 1, 4, 0, 1); }, "bad occurrence number"},
      {"length 0", [](sc* c) { return bld_ld_occ(c, 1, 0, 1, 1); }, "bad length"},
      {"binary occurrence field length 0", [](sc* c) { return bld_occ_bin(c, 1, 1, 0, 0); }, "bad field length"},
      {"packed occurrence field length 0", [](sc* c) { return bld_occ_pd(c, 1, 1, 0, 0); }, "bad field length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Several rows expect the same text, and the register 5 rows expect none, so a report left
    // from an earlier row would falsify the result.
    reports.clear();
    EXPECT_FALSE(c.build(&ctx));
    if (c.report) EXPECT_TRUE(reports.contains(c.report)) << ::testing::PrintToString(reports.texts());
    else EXPECT_EQ(reports.count(), 0u);
    // The context is shared by all rows, so an instruction placed by one would also fail the rows
    // after it.
    EXPECT_EQ(ctx.used, 0);
  }
}

}  // namespace
}  // namespace vorn::test
