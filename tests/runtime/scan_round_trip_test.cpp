// A scan from its set-up to its end on one target (scan_setup_fixture.h):
// the list of the target's primary file a page at a time, then the line the
// user chose read back into the target's primary record, and nothing of the
// scan left.
#include <gtest/gtest.h>

#include "core/event_points.h"
#include "files/front/record_wrappers.h"
#include "runtime/scan_setup_fixture.h"
#include "runtime/frames/frame_records.h"
#include "runtime/scan/scan_list.h"

namespace vorn::test {
namespace {

class ScanRoundTrip : public ScanSetupTest {
 protected:
  void SetUp() override {
    ScanSetupTest::SetUp();
    if (HasFatalFailure()) return;
    // The display file of the list process, and the screen area whose
    // option word the frame processor reads after a scan.
    OpenWorkFile& f = files.emplace_back();
    const WorkSeg segs[] = {{0, 8, 1, 0, 2, kSegBinary}};
    ASSERT_TRUE(describe_work_file({"test", "TS", "DS", kDisplayLength, false, segs, RecordLayout{}}, f.fd,
                                   KeyArray(f.keys), SegArray(f.segs)));
    ASSERT_TRUE(fm_create(f.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << f.fd.status;
    display() = f.fd.arb;
    display_buffer.assign(kDisplayLength, ' ');
    display()->record = display_buffer.data();
    display()->buffer_size = kDisplayLength;
    entry_file() = entry;
    process_seams.file_access = [](pcb*, uint8_t* area) -> arb* {
      if (area == entry_token()) return entry_file();
      return area == display_token() ? display() : nullptr;
    };
    uint8_t* screen_entry = em->data_list.data() + sysarea::kScreen * kDlf.size;
    std::memcpy(screen_entry + kDlf.field("application").offset, "0LA", 3);
    put_u32(screen_entry, kDlf.field("length").offset, kScreenSize);
    area_bytes[sysarea::kScreen].assign(kScreenSize, 0);
    area_table[sysarea::kScreen] = area_bytes[sysarea::kScreen].data();
  }
  void TearDown() override {
    display() = nullptr;
    entry_file() = nullptr;
    ScanSetupTest::TearDown();
  }
  static constexpr uint16_t kDisplayLength = 100;
  static constexpr uint32_t kScreenSize = 120;
  static arb*& display() {
    static arb* a = nullptr;
    return a;
  }
  static arb*& entry_file() {
    static arb* a = nullptr;
    return a;
  }
  static uint8_t* display_token() {
    static uint8_t token[4];
    return token;
  }
  std::vector<CallArg> list_args() {
    return {CallArg{scan.data(), uint32_t(scan.size()), 1, 1, true}, CallArg{display_token(), 4, 1, 2, true}};
  }
  // The lines' texts, trailing blanks cut.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::vector<uint8_t> r(kDisplayLength);
    uint16_t length = 0;
    if (!start_at(display(), 0, nullptr, 0)) return out;
    while (read_next_into(display(), r.data(), kDisplayLength, &length)) {
      std::string text(reinterpret_cast<const char*>(r.data()) + 5, 80);
      out.push_back(text.erase(text.find_last_not_of(' ') + 1));
    }
    return out;
  }

  std::vector<uint8_t> display_buffer;
};

// The event points the target ran.
std::vector<uint16_t>& target_event_points() {
  static std::vector<uint16_t> run;
  return run;
}

TEST_F(ScanRoundTrip, APrimaryFileScanReadsTheChosenCustomerIntoTheTarget) {
  set_mode(input_mode::kSelect);
  show_current(customer("C001", "ADAMS", "EAST"));
  ASSERT_EQ(setup(), 1u);
  ASSERT_EQ(state(), scan_state::kReady);
  ASSERT_EQ(scan[scan_at::kType], scan_type::kPrimary);
  scan[scan_at::kLinesPerCall] = 3;
  EXPECT_EQ(RT_POPULATE_SCAN(caller, list_args()), 1u);
  const std::vector<std::string> shown = lines();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].substr(0, 4), "C002");
  EXPECT_NE(shown[1].find("BROWN"), std::string::npos);
  EXPECT_EQ(state(), scan_state::kReady);

  // The user picks the second line: the target reads C002 as its record,
  // and in select mode the scan ends the image.
  show_current(customer("C001", "ADAMS", "EAST"));
  put_u16(scan.data(), scan_at::kChosenLine, 2);
  target_event_points().clear();
  SavedGlobal<EventPointHooks> interpreter(event_point_hooks);
  event_point_hooks.ii_exec = [](ep_ctx* ctx) -> uint32_t {
    target_event_points().push_back(ctx->event_point);
    return 1;
  };
  EXPECT_EQ(RT_SCAN_CLEANUP(caller, list_args()), 1u);
  EXPECT_EQ(std::string(current_record.begin(), current_record.begin() + 9), "C002BROWN");
  EXPECT_EQ(get_u16(area_bytes[sysarea::kScreen].data(), frame_area::kOptionField), frame_status::kDone);
  // Read as the target reads its primary file: its post-read event points ran.
  EXPECT_EQ(target_event_points(), (std::vector<uint16_t>{3, 11}));
  EXPECT_EQ(runtime(), nullptr);
  EXPECT_EQ(scan_runtime_count(), 0u);
  EXPECT_TRUE(reports.texts().empty()) << ::testing::PrintToString(reports.texts());
}

}  // namespace
}  // namespace vorn::test
