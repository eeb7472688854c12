// The end of a query's scan: each marked line of the list becomes a query
// tag of the Query process, naming its record by the primary key's value,
// or by its position when the primary file is of organisation 1 or 2.
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "core/system_files.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "scan_fixture.h"

namespace vorn::test {
namespace {

constexpr uint16_t kPrimaryFile = 1, kTagFile = 2;
constexpr uint16_t kTagLength = kScanQueryTag.size + 16;  // the head, then a code or a position

class ScanQueryTags : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    target->request[req::kType] = kProcQuery;
    std::memcpy(target->request + req::kApplication, "DEM", 3);
    put_text(target->request, kInvocReq.field("name"), "CUSTOMERS BY REGION");
    target->em = &em;
    em.set_u32("file_count", 2);
    areas = {nullptr, control_areas[0].data(), control_areas[1].data()};
    put_u32(control_areas[0].data(), file_control::kFileNumber, kPrimaryFile);
    put_u32(control_areas[1].data(), file_control::kFileNumber, kTagFile);
    target->data_areas = areas.data();
    target->data_area_count = 2;
    target->pcf_slot = 1;
    // The primary key: the code.
    LayoutRecord segment(kPkSeg);
    segment.set("key_no", 0).set("fld_no", 1).set("offset", kCodeOffset).set("length", 4);
    ASSERT_TRUE(fill_work_file(pk_file, em_fd_pk, ctl.cur_level, {segment}));
    em.sub(SubFile::PK) = pk_file.access;
    // The query tag file as the runtime describes it: its key orders the
    // tags by query and number.
    OpenWorkFile& qtag = files.emplace_back();
    ASSERT_TRUE(fd_qtag(qtag.fd, KeyArray(qtag.keys), SegArray(qtag.segs), ctl.cur_level));
    ASSERT_TRUE(fm_create(qtag.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << qtag.fd.status;
    tags = qtag.fd.arb;
    put_u32(control_areas[1].data(), file_control::kOpenLevel, ctl.cur_level);
    FileControl(control_areas[1].data()).set_main(tags);
    ASSERT_EQ(FileControl(control_areas[1].data()).main(), tags);
  }
  void TearDown() override {
    target->em = nullptr;
    target->data_areas = nullptr;
    ScanTest::TearDown();
  }
  void compiled_files(uint8_t primary_org) {
    ASSERT_TRUE(fill_work_file(cfi_file, em_fd_fi, ctl.cur_level,
                               {compiled_file(kPrimaryFile, "DEM", "CUSTOMER", primary_org),
                                compiled_file(kTagFile, "0LA", "QTAG", 3)}));
    em.file_records = cfi_file.access;
  }
  static LayoutRecord compiled_file(uint16_t number, std::string_view appl, std::string_view name, uint8_t org) {
    std::vector<uint8_t> cfi(kCfi.size, 0);
    put_text(cfi.data(), cfi_fdb_field("appl"), appl);
    put_text(cfi.data(), cfi_fdb_field("name"), name);
    cfi[cfi_fdb_field("org").offset] = org;
    put_u16(cfi.data(), kCfi.field("file_no").offset, number);
    put_u32(cfi.data(), kCfi.field("control_ref").offset, number);  // its control area's data-areas index
    return LayoutRecord(kCfi, cfi);
  }
  // Marks the list lines of these numbers as the list process does.
  void mark(std::initializer_list<uint16_t> numbers) {
    for (uint16_t n : numbers) {
      std::vector<uint8_t> line(kDisplayLength);
      uint8_t key[2];
      put_u16(key, 0, n);
      ASSERT_TRUE(read_by_key(display, 0, key, 2, line.data(), kDisplayLength, arb_mode::kHold));
      line[kScanListLine.field("mark").offset] = 'X';
      ASSERT_TRUE(rewrite_from(display, line.data(), kDisplayLength));
    }
  }
  // The tags written: "sequence identity" after the head they all share.
  std::vector<std::string> written() {
    std::vector<std::string> out;
    std::vector<uint8_t> r(kTagLength + 16);
    uint16_t length = 0;
    if (!start_at(tags, 0, nullptr, 0)) return out;
    while (read_next_into(tags, r.data(), uint16_t(r.size()), &length)) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 36),
                "DEMCUSTOMERS BY REGION" + std::string(14, ' '));
      out.push_back(std::to_string(get_u32(r.data(), 36)) + " " +
                    std::string(reinterpret_cast<const char*>(r.data()) + 40, length - 40));
    }
    return out;
  }

  CompiledProcess em;
  std::array<std::array<uint8_t, 44>, 2> control_areas{};
  std::vector<uint8_t*> areas;
  OpenWorkFile cfi_file, pk_file;
  arb* tags = nullptr;
};

TEST_F(ScanQueryTags, MarkedLinesBecomeTagsOfTheirPrimaryKeys) {
  compiled_files(3);
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO"), customer("0003", "CHARLIE"),
                  customer("0004", "DELTA")});
  start_scan(scan_type::kQuery);
  scan[scan_at::kLinesPerCall] = 4;
  populate();
  mark({2, 4});
  // The chosen line plays no part in a query's scan.
  put_u16(scan.data(), scan_at::kChosenLine, 1);
  EXPECT_EQ(cleanup(), 1u);
  EXPECT_EQ(written(), (std::vector<std::string>{"0 0002", "1 0004"}));
  EXPECT_EQ(scan_runtime_of(scan.data()), nullptr);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

// Tags of an earlier scan that no reader has taken yet stay; the new ones
// are numbered after them rather than colliding with their numbers (which
// would lose the new tags).
TEST_F(ScanQueryTags, ALaterScanNumbersItsTagsAfterTheTagsLeft) {
  compiled_files(3);
  std::vector<uint8_t> earlier(kScanQueryTag.size + 4, ' ');
  std::memcpy(earlier.data(), "DEMCUSTOMERS BY REGION", 22);
  put_u32(earlier.data(), kScanQueryTag.field("sequence").offset, 0);
  std::memcpy(earlier.data() + kScanQueryTag.size, "0003", 4);
  ASSERT_TRUE(write_from(tags, earlier.data(), static_cast<uint16_t>(earlier.size())));
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO")});
  start_scan(scan_type::kQuery);
  scan[scan_at::kLinesPerCall] = 2;
  populate();
  mark({1, 2});
  cleanup();
  EXPECT_EQ(written(), (std::vector<std::string>{"0 0003", "1 0001", "2 0002"}));
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(ScanQueryTags, ARelativeFileNamesItsRecordsByPosition) {
  compiled_files(2);
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO"), customer("0003", "CHARLIE")});
  start_scan(scan_type::kQuery);
  scan[scan_at::kLinesPerCall] = 3;
  populate();
  // The position of the third record, as the list block gives it.
  std::vector<uint8_t> third;
  ASSERT_TRUE(scan_read_tag(rt->tags, 3, third));
  mark({3});
  cleanup();
  EXPECT_EQ(written(), (std::vector<std::string>{"0 " + std::string(third.begin(), third.end())}));
}

TEST_F(ScanQueryTags, WithoutAQueryTagFileNothingIsWritten) {
  compiled_files(3);
  FileControl(control_areas[1].data()).clear_main();
  make_customers({customer("0001", "ALPHA")});
  start_scan(scan_type::kQuery);
  populate();
  mark({1});
  cleanup();
  EXPECT_TRUE(written().empty());
  EXPECT_TRUE(reports.contains("can't find qfi cfi - " + std::to_string(200340))) << ::testing::PrintToString(reports.texts());
  // The scan is gone all the same.
  EXPECT_EQ(scan_runtime_of(scan.data()), nullptr);
}

}  // namespace
}  // namespace vorn::test
