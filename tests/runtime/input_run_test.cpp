// The Input process's run loop (ip_exec) and cascade run (ip_start) over
// ORDERS, with the record calls and windows as the program wires them and
// a scripted image run in place of the user's screens: each step of the
// script plays what the user keyed and answers the frame status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/recovery_levels.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames_fixture.h"
#include "runtime/input_fixture.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/process/system_areas.h"

namespace vorn::test {
namespace {

constexpr uint32_t kBackwards = 5, kDone = 22, kDeleteAcknowledged = 31;

void key_order(ProcessControl& p, int number) { set_order_no(p.pcf_access->record, number); }

void type_text(ProcessControl& p, const std::string& text) {
  std::string field = text;
  field.resize(20, ' ');
  std::memcpy(p.pcf_access->record + 2, field.data(), field.size());
}

// The run of ORDER ENTRY in the mode given, with option byte 0 as given,
// and the real ip_exec after that.
InputRuns::Body starting_in(uint8_t mode, char auto_read = ' ') {
  return [mode, auto_read](ProcessControl& p) {
    system_area(p, sysarea::kDefaultMode, 1)[0] = mode;
    set_option_byte(p, input_option::kAutoRead, auto_read);
    ip_exec(p);
  };
}

class InputRun : public InputTest {
 protected:
  InputWiring wiring;
};

// Add mode: the record starts from the default image with the next order
// number; the completed frame writes it; the next add offers the number
// after it; leaving the first frame backwards ends the process with 5.
TEST_F(InputRun, AnAddWritesTheRecordWithTheNextNumber) {
  ImageScript images;
  int offered = 0;
  uint8_t mode_after = 0;
  images.then(kDone, [&](ProcessControl& p) {
    offered = order_no(p.pcf_access->record);
    type_text(p, "FOURTH");
  });
  images.then(kBackwards, [&](ProcessControl& p) {
    mode_after = current_mode(p);
    offered = offered * 100 + order_no(p.pcf_access->record);
  });
  EXPECT_EQ(run_input("ORDER ENTRY", starting_in(input_mode::kAdd)), 5u) << "left backwards";
  EXPECT_EQ(offered, 58 * 100 + 59) << "the next add offers the number after the one written";
  EXPECT_EQ(mode_after, input_mode::kAdd);
  EXPECT_EQ(orders(), (std::vector<std::string>{"10 FIRST", "25 SECOND", "57 THIRD", "58 FOURTH"}));
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// With option byte 0 blank, a completed delete goes back to select mode
// and the record is gone.
TEST_F(InputRun, ACompletedDeleteGoesBackToSelectMode) {
  ImageScript images;
  std::vector<int> modes;
  images.then(kDone, [&](ProcessControl& p) {
    modes.push_back(current_mode(p));
    key_order(p, 25);
  });
  images.then(kDeleteAcknowledged, [&](ProcessControl& p) {
    modes.push_back(current_mode(p));
    modes.push_back(order_no(p.pcf_access->record));
  });
  images.then(kDone, [&](ProcessControl& p) {
    modes.push_back(current_mode(p));
    images.clear();
  });
  EXPECT_EQ(run_input("ORDER ENTRY", starting_in(input_mode::kDelete)), 2u);
  EXPECT_EQ(modes, (std::vector<int>{6, 2, 25, 6}));
  EXPECT_EQ(orders(), (std::vector<std::string>{"10 FIRST", "57 THIRD"}));
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// With option byte 0 blank, a completed change rewrites the record and
// reads the next one; at the end of the file message 300670 and select
// mode.
TEST_F(InputRun, ACompletedChangeReadsTheNextRecord) {
  ImageScript images;
  std::vector<std::string> seen;
  auto note = [&](ProcessControl& p) {
    seen.push_back(std::to_string(current_mode(p)) + ":" + std::to_string(order_no(p.pcf_access->record)));
  };
  images.then(kDone, [&](ProcessControl& p) { key_order(p, 25); });
  images.then(kDone, [&](ProcessControl& p) {
    note(p);
    type_text(p, "CHANGED");
  });
  images.then(kDone, note);
  images.then(kDone, [&](ProcessControl& p) {
    seen.push_back(std::to_string(current_mode(p)));
    const std::vector<std::string> messages = queued_texts(p);
    seen.insert(seen.end(), messages.begin(), messages.end());
    images.clear();
  });
  EXPECT_EQ(run_input("ORDER ENTRY", starting_in(input_mode::kChange)), 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"7:25", "7:57", "6", message_text(300670)}));
  EXPECT_EQ(orders(), (std::vector<std::string>{"10 FIRST", "25 CHANGED", "57 THIRD"}));
}

// A delete cascade (subtype 2) deletes every record of its scope and ends
// with 2.
TEST_F(InputRun, ADeleteCascadeDeletesEveryRecordOfItsScope) {
  auto r = request("ORDER ENTRY", kProcInput);
  r[kInvocReq.field("subtype").offset] = 2;
  run_at_session_level(r.data());
  EXPECT_EQ(result_of(r.data()), 2u);
  EXPECT_EQ(orders(), std::vector<std::string>{});
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// A process may have one scrolling frame: a second is an internal error and
// the process does not run.
TEST_F(InputRun, TwoScrollingFramesAreRefused) {
  bool ran = false;
  run_input("TWO LISTS", [&](ProcessControl&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(reports.contains("pcb_iscroll already set")) << testing::PrintToString(reports.texts());
}

// Around a child: an added record is written first (the process goes on
// changing it) and read again by its position after the child; a hot key
// of an image that needs no entry group only hands the child the selected
// mode as its default mode.
TEST_F(InputRun, TheRecordAroundAChild) {
  std::vector<int> seen;
  run_input("ORDER ENTRY", [&](ProcessControl& p) {
    set_selected_mode(p, input_mode::kAdd);
    set_current_mode(p, input_mode::kAdd);
    ip_load_dflt(p);
    ASSERT_TRUE(find_nxt_sno(p, true));
    type_text(p, "BEFORE THE CHILD");
    EXPECT_TRUE(ip_hold_rec(p));
    seen.push_back(current_mode(p));
    key_order(p, 10);  // what the record area holds after the child
    ip_flush_rec(p);
    seen.push_back(current_mode(p));
    seen.push_back(order_no(p.pcf_access->record));

    std::vector<uint8_t> hot_key(kCchld.size, 0);
    put_u32(hot_key.data(), cchld_at::kImage, 1);
    p.frame.child = hot_key.data();
    set_selected_mode(p, input_mode::kChange);
    system_area(p, sysarea::kDefaultMode, 1)[0] = input_mode::kAdd;
    EXPECT_TRUE(ip_hold_rec(p));
    seen.push_back(system_area(p, sysarea::kDefaultMode, 1)[0]);
    p.frame.child = nullptr;
  });
  EXPECT_EQ(seen, (std::vector<int>{input_mode::kCurrentChange, input_mode::kCurrentChange, 58, input_mode::kChange}));
  EXPECT_EQ(orders(), (std::vector<std::string>{"10 FIRST", "25 SECOND", "57 THIRD", "58 BEFORE THE CHILD"}));
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// An Input process whose primary file is a memory file that no process
// made cannot start: the file error names the file through the error
// display ("ERROR MESSAGE", itself an Input process of 0LA, whose fixture
// has no frames), and the process ends with 4; its own run never starts.
TEST_F(InputRun, AMemoryPrimaryFileThatNobodyMadeEndsTheProcess) {
  bool ran = false;
  InputRuns runs([&](ProcessControl&) { ran = true; });
  auto r = request("JOTTING PAD", kProcInput);
  run_at_session_level(r.data());
  EXPECT_EQ(result_of(r.data()), 4u);
  EXPECT_FALSE(ran);
  EXPECT_EQ(runs.others(), std::vector<std::string>{"ERROR MESSAGE JOTTINGS"});
}

}  // namespace
}  // namespace vorn::test
