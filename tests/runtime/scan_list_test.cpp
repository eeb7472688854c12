// The list of a scan: pages of lines until the file ends, the records the
// user may not see, a restart, the token list, and a display file too short
// for a line.
#include <string>
#include <vector>

#include "scan_fixture.h"

namespace vorn::test {
namespace {

std::string line(int number, const std::string& name, const std::string& code) {
  std::string text = name;
  text.resize(20, ' ');
  return std::to_string(number) + " 0 " + text + code;
}

using ScanList = ScanTest;

TEST_F(ScanList, PagesOfLinesUntilTheFileEnds) {
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO"), customer("0003", "CHARLIE"),
                  customer("0004", "DELTA"), customer("0005", "ECHO")});
  start_scan();
  EXPECT_EQ(populate(), 1u);
  EXPECT_EQ(lines(), (std::vector<std::string>{line(1, "ALPHA", "0001"), line(2, "BRAVO", "0002")}));
  EXPECT_EQ(state(), scan_state::kReady);
  EXPECT_EQ(tag_count(), 2u);
  // The display buffer's list line is given back as the caller left it.
  EXPECT_EQ(std::string(display_buffer.begin(), display_buffer.end()), std::string(kDisplayLength, 'Z'));

  EXPECT_EQ(populate(), 1u);
  EXPECT_EQ(lines().size(), 4u);
  EXPECT_EQ(state(), scan_state::kReady);
  // The end in mid-page: the lines found, and the file is exhausted.
  EXPECT_EQ(populate(), 1u);
  EXPECT_EQ(lines().back(), line(5, "ECHO", "0005"));
  EXPECT_EQ(lines().size(), 5u);
  EXPECT_EQ(state(), scan_state::kExhausted);
  EXPECT_EQ(last_line(), 5);
  EXPECT_EQ(tag_count(), 5u);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ScanList, AFullLastPageLeavesTheEndToTheNextCall) {
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO")});
  start_scan();
  populate();
  EXPECT_EQ(state(), scan_state::kReady);
  populate();
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_EQ(state(), scan_state::kExhausted);
}

// Line numbers are 16 bits: the list ends at 65535 lines instead of
// numbering a line 0 and then 1 again, whose lines exist.
TEST_F(ScanList, TheListEndsWhenItsLineNumbersAreUsedUp) {
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO"), customer("0003", "CHARLIE"),
                  customer("0004", "DELTA")});
  start_scan();
  populate();
  put_u16(scan.data(), scan_at::kLastLine, 0xFFFE);
  populate();
  EXPECT_EQ(lines().back(), line(65535, "CHARLIE", "0003"));
  EXPECT_EQ(lines().size(), 3u);
  EXPECT_EQ(state(), scan_state::kExhausted);
  EXPECT_EQ(last_line(), 0xFFFF);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ScanList, RecordsTheUserMayNotSeeAreSkippedAndDoNotCount) {
  // Bits 3 and 12 granted; a code beyond the map's 16 bits is not.
  const uint8_t map[2] = {0x08, 0x10};
  scanner->security_map = map;
  scanner->security_map_size = sizeof map;
  make_customers({customer("0001", "DENIED", "0009"), customer("0002", "GRANTED", "0003"),
                  customer("0003", "OUTSIDE", "9999"), customer("0004", "OPEN", "    "),
                  customer("0005", "TWELVE", "0012")});
  start_scan();
  rt->security_offset = kSecurityOffset;
  scan[scan_at::kLinesPerCall] = 2;
  populate();
  EXPECT_EQ(lines(), (std::vector<std::string>{line(1, "GRANTED", "0002"), line(2, "OPEN", "0004")}));
  populate();
  EXPECT_EQ(lines().back(), line(3, "TWELVE", "0005"));
  EXPECT_EQ(state(), scan_state::kExhausted);

  // Without a map nothing is filtered.
  scanner->security_map = nullptr;
  EXPECT_TRUE(scan_record_granted(scanner, *rt, reinterpret_cast<const uint8_t*>(customer("1", "X", "0009").data()),
                                  kCustomerLength));
}

TEST_F(ScanList, ARestartListsTheFirstPageAgainWithNumbersGoingOn) {
  make_customers({customer("0001", "ALPHA"), customer("0002", "BRAVO"), customer("0003", "CHARLIE"),
                  customer("0004", "DELTA"), customer("0005", "ECHO")});
  start_scan();
  populate();
  populate();
  EXPECT_EQ(last_line(), 4);
  scan[scan_at::kState] = scan_state::kRestart;
  populate();
  EXPECT_EQ(lines(), (std::vector<std::string>{line(5, "ALPHA", "0001"), line(6, "BRAVO", "0002")}));
  EXPECT_EQ(tag_count(), 2u);
  EXPECT_EQ(state(), scan_state::kReady);

  // A page of no lines still serves a pending restart.
  scan[scan_at::kState] = scan_state::kRestart;
  scan[scan_at::kLinesPerCall] = 0;
  populate();
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(tag_count(), 0u);
  EXPECT_EQ(state(), scan_state::kReady);
  scan[scan_at::kLinesPerCall] = 3;
  populate();
  EXPECT_EQ(lines().front(), line(7, "ALPHA", "0001"));
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ScanList, ATokenListShowsTwentyTextsPerCall) {
  // TOKEN records: the token's text at 28, here keyed by their first byte.
  customers = make_file("TK", 60, 1);
  for (int i = 0; i < 25; ++i) {
    std::string r(60, ' ');
    r[0] = char(i);
    r.replace(28, 9, "TOKEN " + std::to_string(100 + i));
    ASSERT_TRUE(write_from(customers, reinterpret_cast<const uint8_t*>(r.data()), 60));
  }
  start_scan(scan_type::kToken);
  scan[scan_at::kLinesPerCall] = 2;
  populate();
  std::vector<std::string> shown = lines();
  ASSERT_EQ(shown.size(), 20u);
  EXPECT_EQ(shown.front(), "1 0 TOKEN 100");
  EXPECT_EQ(state(), scan_state::kReady);
  // The list reads on while it shows a line: that line's buffer is given
  // back as the caller left it.
  EXPECT_EQ(std::string(display_buffer.begin(), display_buffer.end()), std::string(kDisplayLength, 'Z'));
  populate();
  EXPECT_EQ(lines().size(), 25u);
  EXPECT_EQ(lines().back(), "25 0 TOKEN 124");
  EXPECT_EQ(state(), scan_state::kExhausted);
  EXPECT_EQ(tag_count(), 25u);
}

TEST_F(ScanList, ADisplayRecordTooShortForALineIsRefused) {
  make_customers({customer("0001", "ALPHA")});
  start_scan();
  display->buffer_size = 40;
  EXPECT_EQ(populate(), 1u);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(state(), scan_state::kReady);
  EXPECT_TRUE(reports.contains("scan display record too short - 200260")) << ::testing::PrintToString(reports.texts());

  // A scan record shorter than its layout is refused too.
  display->buffer_size = kDisplayLength;
  std::vector<CallArg> args = call_args();
  args[0].length = 300;
  EXPECT_EQ(RT_POPULATE_SCAN(caller, args), 1u);
  EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace vorn::test
