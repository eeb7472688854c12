// The end of a scan: the chosen record's value handed to the target by the
// scan's type (lookup items, a token's text, the SCAN statements' option
// blocks at event point 46), and every work file of the scan removed,
// whether a line was chosen or not.
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "core/event_points.h"
#include "interpreter/file_management.h"
#include "runtime/scan/scan_chosen_record.h"
#include "scan_fixture.h"

namespace vorn::test {
namespace {

class ScanCleanup : public ScanTest {
 protected:
  // An alpha item of `length` bytes whose value is data area `area`, in
  // lookup `lookup` (0 none); `completes` ends the lookup's key;
  // `token_text`: a token field that stores the token's text.
  void add_item(uint16_t length, uint32_t area, uint16_t lookup = 0, bool completes = false, bool token_text = false) {
    cnv block;
    ASSERT_NO_FATAL_FAILURE(alpha_conversion(length, block));
    ItemEntry item;
    item.record.assign(kCitm.size, 0);
    cnv_store(block, item.record.data() + kCitm.field("cnv_head").offset);
    put_u32(item.record.data(), kCitm.field("cnv_head").offset + kCnvImage.field("value_ref").offset, area);
    put_u16(item.record.data(), kCitm.field("lookup_no").offset, lookup);
    item.record[kCitm.field("lookup_complete").offset] = completes ? 1 : 0;
    item.record[kCitm.field("cnv_head").offset + kCnvAlphaArea.field("token_as_text").offset] = token_text ? 1 : 0;
    if (target->tables.items.empty()) target->tables.items.emplace_back();
    target->tables.items.push_back(std::move(item));
  }
  // The target's data areas: one value per item, filled with dots.
  void give_areas(size_t count, size_t length) {
    values.assign(count + 1, std::string(length, '.'));
    area_pointers.assign(count + 1, nullptr);
    for (size_t i = 1; i <= count; ++i) area_pointers[i] = reinterpret_cast<uint8_t*>(values[i].data());
    target->data_areas = area_pointers.data();
    target->data_area_count = static_cast<uint32_t>(count);
  }
  // The current image shows items first to last.
  void current_image(uint16_t first, uint16_t last) {
    ImageEntry image;
    image.record.assign(kCimg.size, 0);
    put_u16(image.record.data(), kCimg.field("first_item").offset, first);
    put_u16(image.record.data(), kCimg.field("last_item").offset, last);
    target->tables.images.resize(1);
    target->tables.images.push_back(std::move(image));
    target->frame.image = 1;
  }
  void make_current(uint32_t item) {
    target->frame.item = item;
  }
  void choose(uint16_t line) { put_u16(scan.data(), scan_at::kChosenLine, line); }
  // A PIF scan file of the target with one record, as a SCAN statement
  // leaves it.
  void give_pif_scan_file() {
    target->scan_file = make_scan_file(pif_def_file);
    std::vector<uint8_t> record(kPifScan.size, 0);
    put_u16(record.data(), kPifScan.field("file_no").offset, 1);
    ASSERT_TRUE(write_from(target->scan_file, record.data(), uint16_t(record.size())));
  }
  // The scan is gone: no run-time block, the record's word cleared.
  void expect_scan_removed() {
    EXPECT_EQ(get_u32(scan.data(), scan_at::kRuntime), 0u);
    EXPECT_EQ(scan_runtime_of(scan.data()), nullptr);
    EXPECT_EQ(scan_runtime_count(), 0u);
  }

  // TOKEN records: the token's number at 24, its text at 28.
  void make_tokens(std::string_view name = "TK") {
    customers = make_file(name, 60, 1);
    for (int i = 0; i < 4; ++i) {
      std::string r(60, ' ');
      r[0] = char(i);
      put_u32(reinterpret_cast<uint8_t*>(r.data()), 24, 0x01020300u + i);
      r.replace(28, 9, "TOKEN " + std::to_string(100 + i));
      ASSERT_TRUE(write_from(customers, reinterpret_cast<const uint8_t*>(r.data()), 60));
    }
  }

  std::vector<std::string> values;
  std::vector<uint8_t*> area_pointers;
};

TEST_F(ScanCleanup, ALookupValueFillsTheLookupsItemsUntilItsKeyIsComplete) {
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO"), customer("0003", "CHARLIE")});
  // Items 1 and 2 make the key of lookup 1 (code, then the name's first six
  // characters); item 3 is of the same lookup but after the complete key,
  // item 4 of another lookup.
  give_areas(4, 6);
  add_item(4, 1, 1);
  add_item(6, 2, 1, true);
  add_item(6, 3, 1);
  add_item(6, 4, 2);
  target->tables.lookups.resize(2);
  target->tables.lookups[1].record.assign(kCdlu.size, 0);
  put_u32(target->tables.lookups[1].record.data(), kCdlu.field("first_item").offset, 1);
  current_image(1, 4);
  make_current(1);
  start_scan(scan_type::kLookup);
  rt->value_offset = 0;
  rt->value_length = 10;
  scan[scan_at::kLinesPerCall] = 3;
  populate();
  choose(2);
  EXPECT_EQ(cleanup(), 1u);
  EXPECT_EQ(values[1], "0002..");
  EXPECT_EQ(values[2], "BRAVO ");
  EXPECT_EQ(values[3], "......");
  EXPECT_EQ(values[4], "......");
  EXPECT_TRUE(target->tables.items[1].refresh);
  EXPECT_TRUE(target->tables.items[2].refresh);
  EXPECT_FALSE(target->tables.items[3].refresh);
  expect_scan_removed();
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(ScanCleanup, ATokenScanHandsTheTokensTextToTheField) {
  make_tokens();
  give_areas(1, 30);
  add_item(30, 1, 0, false, true);
  make_current(1);
  start_scan(scan_type::kToken);
  rt->value_offset = 28;
  rt->value_length = 30;
  populate();
  choose(3);
  cleanup();
  EXPECT_EQ(values[1], "TOKEN 102" + std::string(21, ' '));
  EXPECT_TRUE(target->tables.items[1].refresh);
  expect_scan_removed();
}

TEST_F(ScanCleanup, ATokenNumberIsStoredInTheFieldsWidth) {
  struct Case {
    uint16_t width;
    std::string stored;  // the item's value after the scan
  };
  const Case cases[] = {{1, std::string("\x02...", 4)},
                        {2, std::string("\x02\x03..", 4)},
                        {4, std::string("\x02\x03\x02\x01", 4)},
                        {3, "...."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    make_tokens("T" + std::to_string(c.width));
    // A scan of its own: numbering and display start afresh.
    put_u16(scan.data(), scan_at::kLastLine, 0);
    ASSERT_TRUE(fm_del_all(display));
    target->tables.items.clear();
    give_areas(1, 4);
    add_item(4, 1);
    make_current(1);
    start_scan(scan_type::kToken);
    rt->value_offset = 24;
    rt->value_length = c.width;
    populate();
    choose(3);
    reports.clear();
    cleanup();
    EXPECT_EQ(values[1], c.stored) << ::testing::PrintToString(reports.texts());
    // A width a token number cannot have is an internal error.
    EXPECT_EQ(reports.contains("rt_scan_cleanup() - unexpected case switch"), c.width == 3);
    expect_scan_removed();
  }
}

// What event point 46 saw: its code position and the chosen record.
std::vector<std::string>& option_runs() {
  static std::vector<std::string> runs;
  return runs;
}

TEST_F(ScanCleanup, ASCANStatementGetsTheRecordAndItsOptionBlocksRunInOrder) {
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO")});
  give_pif_scan_file();
  CompiledProcess em;
  target->em = &em;
  em.scan_requests = make_scan_file(em_fd_sb);
  for (uint32_t position : {0x00020010u, 0x00010020u}) {
    uint8_t request[kScanRequest.size];
    put_u32(request, 0, position);
    ASSERT_TRUE(write_from(em.scan_requests, request, sizeof request));
  }
  option_runs().clear();
  SavedGlobal<EventPointHooks> hooks(event_point_hooks);
  event_point_hooks.ii_exec = [](ep_ctx* ctx) -> uint32_t {
    const uint8_t* chosen = scan_chosen_record(ctx->process);
    option_runs().push_back(std::to_string(ctx->event_point) + " " + std::to_string(ctx->code_ref) + " " +
                            (chosen ? std::string(reinterpret_cast<const char*>(chosen), 9) : "none"));
    return 1;
  };
  start_scan(scan_type::kStatement);
  populate();
  choose(2);
  cleanup();
  // In the order the SCAN statements were recorded.
  EXPECT_EQ(option_runs(), (std::vector<std::string>{"46 131088 0002BRAVO", "46 65568 0002BRAVO"}));
  EXPECT_EQ(em.scan_requests, nullptr);
  // The PIF scan file goes with the scan.
  EXPECT_EQ(target->scan_file, nullptr);
  expect_scan_removed();
  target->em = nullptr;
}

TEST_F(ScanCleanup, WithoutAChosenLineNothingChangesAndTheWorkFilesGo) {
  make_customers({customer("0001", "ALPHA")});
  give_areas(1, 30);
  add_item(30, 1);
  make_current(1);
  give_pif_scan_file();
  start_scan(scan_type::kToken);
  rt->value_offset = kNameOffset;
  rt->value_length = 16;
  populate();
  // " " in byte 201: the caller sets the scan up again at once and the
  // PIF scan file stays for it.
  scan[scan_at::kState] = scan_state::kKeepPif;
  cleanup();
  EXPECT_EQ(values[1], std::string(30, '.'));
  EXPECT_FALSE(target->tables.items[1].refresh);
  EXPECT_NE(target->scan_file, nullptr);
  expect_scan_removed();

  // A set-up that ended with 255 left no run-time block: clean-up returns
  // at once and the PIF scan file stays.
  scan[scan_at::kState] = scan_state::kNone;
  EXPECT_EQ(cleanup(), 1u);
  EXPECT_NE(target->scan_file, nullptr);

  // A chosen line after a set-up that ended with 255 hands nothing over.
  start_scan(scan_type::kToken);
  populate();
  choose(1);
  scan[scan_at::kState] = scan_state::kNone;
  cleanup();
  EXPECT_EQ(values[1], std::string(30, '.'));
  EXPECT_EQ(target->scan_file, nullptr);
  expect_scan_removed();
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(ScanCleanup, AnUnusableDisplayFileStillEndsTheScan) {
  make_customers({customer("0001", "ALPHA")});
  start_scan(scan_type::kLookup);
  populate();
  // The display file is read only for a query's marks: a clean-up given one
  // too short for a list line removes the scan all the same.
  display->buffer_size = 40;
  EXPECT_EQ(cleanup(), 1u);
  expect_scan_removed();
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

}  // namespace
}  // namespace vorn::test
