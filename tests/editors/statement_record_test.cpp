// STMT records: their key order in a memory file, the key template an
// editor builds from its parameter block, the stamp line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/pool_memory.h"
#include "core/system_files.h"
#include "editors/statement_record.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "support/design_builders.h"
#include "support/test_env.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {
namespace {

using StatementRecords = DesignRootTest;

dstmt statement(uint8_t event_point, uint32_t number, uint16_t verb = kVerbLabel) {
  const LayoutRecord r = design_stmt(StmtKey{{2, "ORDER ENTRY"}}.at_event_point(event_point), number, verb);
  dstmt s;
  std::copy(r.bytes().begin(), r.bytes().end(), s.bytes.begin());
  return s;
}

// The tests' statement builder makes the very line the editor makes new,
// so that fixtures read like statements an editor saved.
TEST(StatementFixture, BuildsTheEditorsNewLine) {
  dstmt editor = blank_statement();
  put_text(editor.bytes.data(), kStmt.field("proc_name"), "ORDER ENTRY");
  editor.bytes[kStmt.field("proc_type").offset] = 2;
  editor.bytes[kStmt.field("event_point").offset] = 21;
  editor.set_number(300);
  editor.set_verb(kVerbLabel);
  std::memcpy(editor.cond(), "T    ", 5);
  const LayoutRecord built = design_stmt(StmtKey{{2, "ORDER ENTRY"}}.at_event_point(21), 300, kVerbLabel, "T");
  EXPECT_EQ(std::vector<uint8_t>(editor.bytes.begin(), editor.bytes.end()), built.bytes());
}

// The statements of an event point follow each other by number as a
// value (not by the bytes of the number), the stamp line first.
TEST_F(StatementRecords, KeyOrderInAMemoryFile) {
  SysFileDesc d{};
  ASSERT_TRUE(fd_stmt_keys(KeyArray(d.keys), SegArray(d.segs)));
  fd_init(d.fd, kMemoryFile, kStmtLen, 0, d.keys, 1);
  fd_name_work(d.fd, "SE", "MS", kDirData);
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)) << d.fd.status;
  arb* file = d.fd.arb;
  // Event point 3 as the editor saves it (x100, past 255 so that the
  // bytes of a number sort otherwise), with its stamp line; event point 1
  // numbered 1, 2, 3 by another writer.
  const std::vector<std::pair<uint8_t, uint32_t>> written = {{3, 1000}, {3, 200}, {3, 256}, {1, 2}, {3, 0},
                                                              {3, 300}, {1, 3},   {3, 100}, {1, 1}};
  for (const auto& [ep, no] : written) {
    const dstmt s = statement(ep, no, no == 0 ? kVerbDebug : kVerbLabel);
    ASSERT_TRUE(write_from(file, s.bytes.data(), kStmtLen)) << ep << "/" << no;
  }
  ASSERT_TRUE(start_at(file, 0, nullptr, 0));
  std::vector<std::pair<uint8_t, uint32_t>> order;
  dstmt s;
  uint16_t length = 0;
  while (read_next_into(file, s.bytes.data(), kStmtLen, &length)) {
    order.emplace_back(s.bytes[kStmt.field("event_point").offset], s.number());
    EXPECT_EQ(is_stamp_line(s), s.number() == 0);
  }
  const std::vector<std::pair<uint8_t, uint32_t>> expected = {{1, 1},   {1, 2},   {1, 3},   {3, 0},   {3, 100},
                                                               {3, 200}, {3, 256}, {3, 300}, {3, 1000}};
  EXPECT_EQ(order, expected);
  // A second statement of one number is refused: the key is unique.
  const dstmt again = statement(3, 200);
  EXPECT_FALSE(write_from(file, again.bytes.data(), kStmtLen));
  EXPECT_TRUE(fm_close(file, 0));
}

TEST_F(StatementRecords, KeyTemplateFromTheParameterBlock) {
  uint8_t parm[kSeParm.size];
  std::memset(parm, 0, sizeof parm);
  put_text(parm, kSeParm.field("appl"), "DEM");
  put_text(parm, kSeParm.field("ver"), "01");
  put_text(parm, kSeParm.field("proc_name"), "ORDER ENTRY");
  put_uint(parm, kSeParm.field("proc_type"), 2);
  put_uint(parm, kSeParm.field("frame_part1"), 7);
  put_uint(parm, kSeParm.field("frame_part2"), 70000);
  put_uint(parm, kSeParm.field("owner_part1"), 4);
  put_uint(parm, kSeParm.field("owner_part2"), 5);
  put_uint(parm, kSeParm.field("owner_part4"), 123456);
  put_uint(parm, kSeParm.field("event_point"), 43);
  const dstmt t = stmt_key_template(parm);
  const uint8_t* r = t.bytes.data();
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(field_text(r, kStmt.field("proc_name")), "ORDER ENTRY                   ");
  EXPECT_EQ(r[31], 7);
  EXPECT_EQ(get_u32(r, 32), 70000u);
  EXPECT_EQ(r[36], 4);
  EXPECT_EQ(r[37], 5);
  EXPECT_EQ(field_text(r, kStmt.field("owner_part3")), "  ");  // never passed
  EXPECT_EQ(get_u32(r, 40), 123456u);
  EXPECT_EQ(r[44], 43);
  EXPECT_EQ(field_text(r, kStmt.field("blanks")), "   ");
  EXPECT_EQ(t.number(), 0u);
  EXPECT_EQ(t.verb(), kVerbNone);
  EXPECT_EQ(get_u32(r, kStmt.field("added").offset), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.operands()), 64), std::string(64, ' '));
}

TEST_F(StatementRecords, StartUpMakesThePoolAndClearsTheScanContext) {
  se_scan_context[0] = 1;
  se_init();
  EXPECT_NE(mm_find_pool(kSePoolName, ctl.sys_level), nullptr);
  EXPECT_EQ(se_scan_context[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(se_scan_context) + 1, kScanContextLen - 1),
            std::string(kScanContextLen - 1, ' '));
}

}  // namespace
}  // namespace vorn::test
