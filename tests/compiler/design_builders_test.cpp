// The design-record builders the compiler, interpreter and loader tests
// share: a small process written into the design files of a temporary data
// root comes back whole, in key order, so each builder puts its key where
// the design file looks for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiled/em_files.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/statement_verbs.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "support/design_builders.h"
#include "support/test_env.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {
namespace {

using DesignBuilders = DesignRootTest;

TEST_F(DesignBuilders, AProcessWrittenAndReadBackInKeyOrder) {
  const FrameRef frame{2, "ORDER ENTRY", 1, 1};
  const FrameRef second{2, "ORDER ENTRY", 1, 2};
  const StmtKey on_image{frame, 1};
  struct Case {
    const char* file;
    DesignFileFn describe;
    std::vector<LayoutRecord> in_key_order;  // written last to first
  } cases[] = {
      {"PROCESS", fd_process, {design_process(2, "ORDER ENTRY"), design_process(6, "PRINT ADDRESS")}},
      {"FRAME", fd_frame, {design_frame(frame), design_frame(second)}},
      {"IMAGE", fd_image, {design_image(frame, 1), design_image(frame, 2), design_image(second, 1)}},
      {"ROW", fd_row, {design_row(frame, 1, 1, "CUSTOMER"), design_row(frame, 1, 2, "ORDER DATE  AMOUNT")}},
      {"ITEM", fd_item,
       {design_item(frame, 1, 1, 12, "TST", "CUSTOMER NAME"), design_item(frame, 1, 2, 12, "TST", "ORDER DATE"),
        design_item(frame, 1, 2, 30, "TST", "AMOUNT")}},
      {"CHR", fd_chr, {design_chr(frame, 1, 1, 1, 1, 8).byte("bright", '1'), design_chr(frame, 1, 2, 1, 1, 10)}},
      {"CHILD", fd_child,
       {design_child(frame, 0, 1, 1, 6, "TST", "PRINT ADDRESS"), design_child(frame, 1, 1, 2, 2, "TST", "LINES")}},
      {"SELECT", fd_select,
       {design_select(frame, 1, 1, 2, 1, "TST", "ORDER NUMBER", "TST", "ORDER NUMBER"),
        design_select(frame, 1, 1, 2, 2, "TST", "LINE STATE", "", "OPEN")}},
      {"SORT", fd_sort, {design_sort(frame, 1, "TST", "CUSTOMER NAME"), design_sort(frame, 2, "TST", "AMOUNT")}},
      {"STMT", fd_stmt,
       {design_stmt(StmtKey{frame}.at_event_point(21), 100, kVerbLabel),
        design_stmt(StmtKey{frame}.at_event_point(21), 256, kVerbReturn),
        design_stmt(on_image.at_event_point(41), 100, kVerbLabel, "T")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<LayoutRecord> written(c.in_key_order.rbegin(), c.in_key_order.rend());
    ASSERT_TRUE(write_design_file("TST", "01", c.describe, written));
    std::vector<std::vector<uint8_t>> back;
    ASSERT_TRUE(read_design_file("TST", "01", c.describe, back));
    ASSERT_EQ(back.size(), c.in_key_order.size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], c.in_key_order[i].bytes()) << "record " << i;
  }
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

// Reading on after a start follows the key the start was made on, not the
// key the access block had before: the elements come back by serial, the
// reverse of their names' order.
TEST_F(DesignBuilders, ReadingOnAfterAStartFollowsTheKeyStartedOn) {
  ASSERT_TRUE(write_design_file("TST", "01", fd_element,
                                {design_element("CHARLIE", 1, 10, 101), design_element("BRAVO", 1, 10, 102),
                                 design_element("ALPHA", 1, 10, 103)}));
  SysFileDesc d{};
  ASSERT_TRUE(fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), "TST", "01"));
  ASSERT_TRUE(fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15)) << d.fd.status;
  arb* access = d.fd.arb;
  std::vector<std::string> names;
  std::vector<uint8_t> buffer(d.fd.rec_len);
  uint16_t length = 0;
  ASSERT_TRUE(start_at(access, 3, nullptr, 0)) << access->status;
  while (read_next_into(access, buffer.data(), d.fd.rec_len, &length)) {
    const LayoutRecord element(kElement, buffer);
    names.emplace_back(element.text_of("name").substr(0, 7));
  }
  EXPECT_TRUE(fm_close(access, 0));
  EXPECT_EQ(names, (std::vector<std::string>{"CHARLIE", "BRAVO  ", "ALPHA  "}));
}

TEST_F(DesignBuilders, DictionaryRecordsHaveUniqueKeys) {
  // Elements and files made one after the other never share a unique key.
  ASSERT_TRUE(write_design_file("TST", "01", fd_element,
                                {design_element("CUSTOMER NAME"), design_element("AMOUNT", 5, 9),
                                 design_element("ORDER DATE", 3, 8)}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_file, {design_file("CUSTOMER", 3), design_file("ORDERS", 3)}));
  std::vector<std::vector<uint8_t>> elements;
  ASSERT_TRUE(read_design_file("TST", "01", fd_element, elements));
  ASSERT_EQ(elements.size(), 3u);
  const LayoutRecord amount(kElement, elements[0]);  // key 0 is the name
  EXPECT_EQ(amount.text_of("name").substr(0, 6), "AMOUNT");
  EXPECT_EQ(amount.get("data_type"), 5u);
  EXPECT_EQ(amount.get("digits"), 9u);
  std::vector<std::vector<uint8_t>> files;
  ASSERT_TRUE(read_design_file("TST", "01", fd_file, files));
  EXPECT_EQ(files.size(), 2u);
}

// The counted serials start at 1 in every test, whatever tests ran before in
// the program (the one above counts some): a test that picks serials of its
// own beside counted ones meets the same numbers run whole as run alone.
TEST_F(DesignBuilders, CountedSerialsStartAtOneInEveryTest) {
  EXPECT_EQ(design_file("CUSTOMER", 3).get("record_area"), 1u);
  EXPECT_EQ(design_element("CUSTOMER NAME").get("elem_no"), 2u);
  EXPECT_EQ(design_file("ORDERS", 3, 51).get("record_area"), 51u);
  EXPECT_EQ(design_file("LINES", 3).get("record_area"), 3u);
}

// An application's APPL record joins the system file the root has, or
// makes it.
TEST_F(DesignBuilders, ApplicationRecordsAddedToTheSystemFile) {
  ASSERT_TRUE(add_system_records(fd_appl, {design_appl("TST", "01")}));
  ASSERT_TRUE(add_system_records(fd_appl, {design_appl("ABC", "02")}));
  std::vector<std::vector<uint8_t>> appls;
  ASSERT_TRUE(read_system_file(fd_appl, appls));
  ASSERT_EQ(appls.size(), 2u);
  const LayoutRecord tst(kAppl, appls[1]);
  EXPECT_EQ(tst.text_of("appl"), "TST");
  EXPECT_EQ(tst.get_signed("dict_stamp"), -1);
  // One application and version is one record.
  EXPECT_FALSE(add_system_records(fd_appl, {design_appl("TST", "01")}));
}

// Statements go into the build's memory statement file as they are: the
// statement compiler's tests compile from there.
TEST_F(DesignBuilders, StatementsInTheBuildsWorkFile) {
  const StmtKey ep{{6, "PRINT ADDRESS"}, 0, 0, "", 0, 1};
  OpenWorkFile st;
  ASSERT_TRUE(fill_work_file(st, fd_pc_stmt, ctl.sys_level,
                             {design_stmt(ep, 200, kVerbReturn),
                              design_stmt(ep, 100, kVerbSet).field_operand(0, {"TST", "AMOUNT"}).constant_operand(
                                  30, "12.50")}));
  std::vector<uint8_t> first(kStmt.size);
  uint16_t length = 0;
  ASSERT_TRUE(start_at(st.access, 0, nullptr, 0));
  ASSERT_TRUE(read_next_into(st.access, first.data(), kStmt.size, &length));
  const LayoutRecord set(kStmt, first);
  EXPECT_EQ(set.get("stmt_no"), 100u);
  EXPECT_EQ(set.get("verb"), kVerbSet);
  const uint8_t* operands = first.data() + kStmt.field("operands").offset;
  EXPECT_EQ(field_text(operands, kFieldOperand.field("appl")), "TST");
  EXPECT_EQ(field_text(operands + 30, kFieldOperand.field("appl")), "   ");
  EXPECT_EQ(field_text(operands + 30, kFieldOperand.field("name")).substr(0, 6), "12.50 ");
  EXPECT_TRUE(fm_close(st.access, 0));
}

}  // namespace
}  // namespace vorn::test
