// The small routines of the core: type classes, block initialisers, value
// descriptors, the condition word, packed digits, allocations, statement
// copies and the conditional trace.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "conversions/data_type_classes.h"
#include "conversions/packed_decimal.h"
#include "compiled/condition_word.h"
#include "core/pool_memory.h"
#include "editors/statement_copies.h"
#include "core/event_trace.h"
#include "core/record_initialisers.h"
#include "conversions/date_stored_forms.h"
#include "core/design_records.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

// A test starts from a fresh engine, and TearDown empties trace_hooks because they are global: a
// trace function left installed would still be called by later tests.
class CoreHelpers : public ::testing::Test {
 protected:
  void SetUp() override { fresh_engine(); }
  void TearDown() override { trace_hooks = TraceHooks{}; }
  CapturedReports reports;
};

// The four predicates must split the type numbers without overlap. They are added up, so a type
// claimed by two classes gives 2 and fails. Types 1 to 13 and 15 give 1; 0, 14 and 16 to 19 belong
// to no class and give 0.
TEST_F(CoreHelpers, DataTypeClasses) {
  for (uint8_t t = 0; t < 20; ++t) {
    const int classes = dt_is_alpha(t) + dt_is_class3(t) + dt_is_type11(t) + dt_is_numeric(t);
    const bool known = t >= 1 && t <= 15 && t != 14;
    EXPECT_EQ(classes, known ? 1 : 0) << int(t);
  }
  EXPECT_TRUE(dt_is_alpha(13));
  EXPECT_TRUE(dt_is_class3(15));
  EXPECT_TRUE(dt_is_type11(11));
  EXPECT_TRUE(dt_is_numeric(12));
}

// For p of 2 or more the value goes into bits p-2 and p-1, the bits below them become ones, the
// bits from p to 23 stay, and bits 24 to 31 are cleared. With p = 4 and value 2 on a zero word,
// bits 2-3 become 10 and bits 0-1 become 11, giving 0x0B. With p = 24 and value 0, bits 22-23 go
// to zero, which leaves 0x003FFFFF.
TEST_F(CoreHelpers, ConditionWord) {
  struct Case {
    uint32_t before, value, p, after;
  } cases[] = {
      {0xFFFFFFFF, 1, 0, 0xFFFFFFFF},  // p = 0 changes nothing
      {0xFFFFFFFF, 1, 2, 0x00FFFFFD},  // bits 0 and 2-23 set, bit 1 and 24-31 clear
      {0x00000000, 2, 4, 0x0000000B},  // bits 2-3 = 2, bits 0-1 = 1
      {0xFFFFFFF0, 3, 4, 0x00FFFFFF},
      {0xFFFFFFFF, 0, 24, 0x003FFFFF},
      {0xFFFFFFFF, 2, 1, 0x00FFFFFE},  // p = 1: only bit 0, from the value's low bit
      {0x00000000, 3, 1, 0x00000001},
  };
  for (const Case& c : cases) {
    ii_regs regs;
    regs.cond = c.before;
    ii_set_cond(c.value, c.p, &regs);
    EXPECT_EQ(regs.cond, c.after) << std::hex << c.before << " " << c.value << " p=" << std::dec << c.p;
  }
}

// The length is rounded up to a multiple of four before it is added to ip: 6 moves it by 8, while
// 12 is already a multiple and moves it by 12, from 8 to 20. The call returns the same register
// block it was given, so it can be chained.
TEST_F(CoreHelpers, InstructionsStepByWholeWords) {
  const uint8_t code[64] = {};
  ii_regs regs;
  regs.ip = code;
  EXPECT_EQ(ii_skip_instr(6, &regs), &regs);
  EXPECT_EQ(regs.ip, code + 8);
  ii_skip_instr(12, &regs);
  EXPECT_EQ(regs.ip, code + 20);
}

// The last half-byte is the sign (C or D here) and is not counted, nor are leading zeros. 00 01 2C
// holds the digits 0 0 0 1 2 and gives 2; a value of zero gives 0 digits, not 1.
TEST_F(CoreHelpers, PackedDigits) {
  struct Case {
    std::vector<uint8_t> value;
    uint16_t digits;
  } cases[] = {
      {{0x00, 0x01, 0x2C}, 2},        // 12
      {{0x12, 0x34, 0x5C}, 5},
      {{0x01, 0x23, 0x4D}, 4},
      {{0x00, 0x00, 0x7C}, 1},
      {{0x00, 0x00, 0x0C}, 0},
  };
  for (const Case& c : cases) {
    // Starting from 99 makes a call that leaves the result unwritten fail, also for the case that
    // expects 0.
    uint16_t out = 99;
    pd_digits(c.value.data(), static_cast<uint16_t>(c.value.size()), &out);
    EXPECT_EQ(out, c.digits);
  }
}

TEST_F(CoreHelpers, BlocksAndDescriptors) {
  uint8_t block[kBlock36Size];
  // The filler shows up bytes the initialiser fails to write, since the whole block is compared
  // and not just the one byte that becomes 1.
  std::memset(block, 0xAA, sizeof block);
  mc_zero_blk36(block);
  for (size_t i = 0; i < sizeof block; ++i) EXPECT_EQ(block[i], i == 12 ? 1 : 0) << i;
  // This runs on the block just zeroed. The first number lands at both 8 and 32, the second at 16,
  // and the 1 at offset 12 must still be there afterwards.
  mc_init_blk3(block, 7, 9);
  EXPECT_EQ(get_u32(block, 8), 7u);
  EXPECT_EQ(get_u32(block, 32), 7u);
  EXPECT_EQ(get_u32(block, 16), 9u);
  EXPECT_EQ(get_u32(block, 12), 1u);

  char text[16] = "0123456789abcde";
  date_desc d;
  // The descriptor points at the caller's text and holds no copy, so the text must live as long as
  // the descriptor. The 16 bytes take in the terminating zero.
  mc_desc15(&d, text, 16);
  EXPECT_EQ(d.length, 16);
  EXPECT_EQ(d.data, text);
  EXPECT_EQ(d.type, kDateText16);

  // An 8-byte binary date and time read into the descriptor's internal date.
  uint8_t stored[8] = {};
  date_desc w;
  w.length = 8;
  w.data = stored;
  w.hi = 8;
  w.lo = 1;
  w.type = kDateBinary;
  const int8_t date[8] = {20, 24, 3, 15, 10, 30, 5, 0};
  std::memcpy(w.date, date, 8);
  // This writes w.date through w.data into stored. It has to succeed first, because mc_date_desc
  // below decodes those same bytes and must get the date back unchanged.
  ASSERT_TRUE(cv_ston_date(&w));
  date_desc r;
  ASSERT_TRUE(mc_date_desc(&r, stored));
  EXPECT_EQ(r.length, 8);
  EXPECT_EQ(r.hi, 8);
  EXPECT_EQ(r.lo, 1);
  EXPECT_EQ(r.type, kDateBinary);
  EXPECT_EQ(std::memcmp(r.date, date, 8), 0);
}

TEST_F(CoreHelpers, NameChanges) {
  // The current name sits at 8 and 14, the new one at 936 and 939. A blank new name counts as no
  // change; otherwise a difference in either part is enough. The application is put back to APP
  // before the second part is altered, so the two differences are tested apart.
  std::vector<uint8_t> rec(1000, ' ');
  auto put = [&](size_t at, const std::string& s) { std::memcpy(rec.data() + at, s.data(), s.size()); };
  put(8, "APP");
  put(14, "ORDERS");
  EXPECT_FALSE(mc_name_changed(rec.data()));  // no new name
  put(936, "APP");
  put(939, "ORDERS");
  EXPECT_FALSE(mc_name_changed(rec.data()));
  put(936, "OTH");
  EXPECT_TRUE(mc_name_changed(rec.data()));
  put(936, "APP");
  put(939, "INVOICES");
  EXPECT_TRUE(mc_name_changed(rec.data()));
}

TEST_F(CoreHelpers, ElementDefaults) {
  // The 0xEE filler tells bytes set by the initialiser from bytes it leaves alone, such as 303
  // below.
  std::vector<uint8_t> e(kDelem.size, 0xEE);
  mc_init_delem(e.data(), 0x0102);
  EXPECT_EQ(e[4], '0');
  EXPECT_EQ(get_u16(e.data(), 52), 0x0102);
  EXPECT_EQ(e[188], 0);
  EXPECT_EQ(e[302], 1);
  EXPECT_EQ(e[363], ' ');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&e[396]), 60), std::string(60, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&e[456]), 60), std::string(60, ' '));
  EXPECT_EQ(get_u16(e.data(), 578), 0);
  EXPECT_EQ(e[580], 2);
  EXPECT_EQ(e[582], 0);
  EXPECT_EQ(e[584], ' ');
  EXPECT_EQ(e[585], 0);
  EXPECT_EQ(e[586], 0);
  EXPECT_EQ(e[303], 0xEE);  // untouched

  std::vector<uint8_t> n(kDelem.size, 0xEE);
  mc_init_delem_num(n.data(), 7, 9);
  // The mask has 11 characters and 49 blanks, which fills the 60-byte field. The blank run of 93
  // bytes from 303 ends exactly where the first mask begins, at 396.
  const std::string mask = "-9999999999" + std::string(49, ' ');
  EXPECT_EQ(n[302], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&n[303]), 93), std::string(93, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&n[396]), 60), mask);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&n[456]), 60), mask);
  EXPECT_EQ(n[586], '1');
  EXPECT_EQ(n[587], 9);
  EXPECT_EQ(n[588], 0);
  // The numeric initialiser leaves byte 4 alone, although mc_init_delem sets it, so it does not
  // stand in for that call.
  EXPECT_EQ(n[4], 0xEE);
}

TEST_F(CoreHelpers, AllocationsAndStatementCopies) {
  Pool* pool = mm_get_pool(" TESTPOOL  ", ctl.sys_level);
  void* arr = mm_alloc_arr(pool, 3, 5);
  ASSERT_NE(arr, nullptr);
  std::memset(arr, 1, 20);  // 5 x 4 bytes: the sanitizer checks the size
  mem_desc desc;
  void* block = mm_alloc_desc(pool, &desc, 40);
  EXPECT_EQ(desc.address, block);
  EXPECT_EQ(desc.length, 40);
  void* general = mm_alloc_gen(16);
  ASSERT_NE(general, nullptr);
  EXPECT_NE(mm_find_pool(" <LEIOMAH> ", ctl.sys_level), nullptr);
  mm_free_gen(general);

  ListAnchor list;
  uint8_t stmt[kStmtCopySize];
  StmtCopy* nodes[2] = {};
  for (int i = 0; i < 2; ++i) {
    // Different letters fill the two records, so a node can be told by its content.
    std::memset(stmt, 'a' + i, sizeof stmt);
    ASSERT_TRUE(ut_add_copy(&nodes[i], stmt, &list));
  }
  EXPECT_EQ(list.first, nodes[0]);
  EXPECT_EQ(list.last, nodes[1]);
  EXPECT_EQ(nodes[1]->record[151], 'b');
  EXPECT_NE(mm_find_pool(" SEPOOL    ", ctl.sys_level), nullptr);
  // Removing the first node must move the anchor to the second, and removing the last one must
  // leave the anchor empty.
  ut_del_copy(nodes[0], &list);
  EXPECT_EQ(list.first, nodes[1]);
  ut_del_copy(nodes[1], &list);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(reports.count(), 0u);
}

// Holds the word last handed to fake_trace, so a test can tell whether the hook was reached.
uint32_t traced_word = 0;
uint32_t fake_trace(uint32_t word, uint32_t, uint32_t, const pcb*, const void*) {
  traced_word = word;
  return 42;
}

// Without a hook rt_trace_if answers 0. With one it passes the word on and returns the hook's
// answer, 42, unless the process's request starts with a system application such as 0LA. The
// recorded word is set to 0 before that last call, so a 0 afterwards proves that the hook was not
// called.
TEST_F(CoreHelpers, TraceOnlyApplicationProcessesWhileATraceIsOn) {
  pcb process;
  std::memcpy(process.request, "CUS", 3);
  EXPECT_EQ(rt_trace_if(3078, 1, 2, &process), 0u);  // no trace on
  trace_hooks.rt_trace = fake_trace;
  EXPECT_EQ(rt_trace_if(3078, 1, 2, &process), 42u);
  EXPECT_EQ(traced_word, 3078u);
  std::memcpy(process.request, "0LA", 3);
  traced_word = 0;
  EXPECT_EQ(rt_trace_if(3078, 1, 2, &process), 0u);
  EXPECT_EQ(traced_word, 0u);
}

}  // namespace
}  // namespace vorn::test
