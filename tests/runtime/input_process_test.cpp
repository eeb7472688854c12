// The Input process's rules inside a running ORDER ENTRY (tests/fixtures/
// input): the start modes, the mode keys and their rights, the mode text of
// the status line and the next sequence number of an added order.
#include "runtime/types/input/input_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/recovery_levels.h"
#include "runtime/input_fixture.h"
#include "runtime/types/input/input_modes.h"
#include "files/front/record_operations.h"
#include "runtime/process/message_files.h"
#include "runtime/process/system_areas.h"
#include "runtime/frames/frame_records.h"
#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "runtime/process/process_tables.h"
#include "session/messages.h"

namespace vorn::test {
namespace {

constexpr int32_t kAddBit = 11, kDeleteBit = 12, kChangeBit = 13;

class InputProcess : public InputTest {};

// The design's switches and the user's rights decide the mode a run starts
// in; without an automatic first read a reading mode starts by selecting.
TEST_F(InputProcess, StartModesFromTheDefaultModeTheSwitchesAndTheRights) {
  struct Case {
    const char* what;
    uint8_t default_mode;
    bool add, del, change;  // the design's switches
    std::vector<int32_t> rights;
    uint8_t selected, current;
  };
  const std::vector<int32_t> all = {kAddBit, kDeleteBit, kChangeBit};
  const Case cases[] = {
      {"add", 1, true, true, true, all, 1, 1},
      {"add not allowed, change allowed", 1, false, true, true, all, 4, 6},
      {"add not allowed, nor change", 1, false, true, false, all, 3, 6},
      {"add without the add right", 1, true, true, true, {kDeleteBit, kChangeBit}, 3, 6},
      {"delete", 2, true, true, true, all, 2, 6},
      {"delete without the right", 2, true, true, true, {kAddBit, kChangeBit}, 3, 6},
      {"delete not allowed", 2, true, false, true, all, 3, 6},
      {"inquire", 3, true, true, true, {}, 3, 6},
      {"change", 4, true, true, true, all, 4, 6},
      {"change without the right", 4, true, true, true, {kAddBit}, 3, 6},
      {"change not allowed", 4, true, true, false, all, 3, 6},
      {"no default", 0, true, true, true, all, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t selected = 0, current = 0;
    bool single = true;
    run_input("ORDER ENTRY", [&](ProcessControl& p) {
      uint8_t* em = compiled_of(p.em)->block.data();
      const size_t sw = kEmControl.field("switches_106").offset;
      em[sw] = c.add, em[sw + 1] = c.del, em[sw + 2] = c.change;
      give_rights(p, c.rights);
      system_area(p, sysarea::kDefaultMode, 1)[0] = c.default_mode;
      init_mode(p);
      selected = selected_mode(p), current = current_mode(p), single = single_record(p);
    });
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(current, c.current);
    EXPECT_FALSE(single) << "ORDERS is keyed and the frame takes input";
  }
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// The mode keys: each needs its right (inquire none); a missing right
// queues 200460 and leaves the modes as they were.
TEST_F(InputProcess, ModeKeysNeedTheirRights) {
  struct Case {
    uint32_t status;
    std::vector<int32_t> rights;
    uint8_t selected, current;
    bool refused;
  };
  const Case cases[] = {
      {27, {kAddBit}, 1, 1, false},    {27, {kChangeBit}, 3, 6, true}, {28, {kDeleteBit}, 2, 6, false},
      {28, {kAddBit}, 3, 6, true},     {29, {}, 3, 6, false},          {30, {kChangeBit}, 4, 6, false},
      {30, {kDeleteBit}, 3, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    uint8_t selected = 0, current = 0;
    std::vector<std::string> messages;
    run_input("ORDER ENTRY", [&](ProcessControl& p) {
      give_rights(p, c.rights);
      set_selected_mode(p, input_mode::kInquire);
      set_current_mode(p, input_mode::kSelect);
      slct_mode(p, c.status);
      selected = selected_mode(p), current = current_mode(p);
      messages = queued_texts(p);
    });
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(messages, c.refused ? message_texts({200460}) : std::vector<std::string>{});
  }
}

// The status line: the keymap label and "MODE:" ten columns before the
// end, the mode text after it. The mode text: the selected mode's name, and
// "/" with the current mode's name when the process does something else
// than the selected mode says.
TEST_F(InputProcess, TheModeTextOfTheStatusLine) {
  struct Case {
    uint8_t selected, current;
    const char* text;
  };
  const Case cases[] = {
      {1, 1, "ADD    "}, {2, 2, "DEL    "}, {3, 3, "INQ    "}, {4, 7, "CHG    "},
      {4, 6, "CHG/SEL"}, {4, 3, "CHG/INQ"}, {2, 6, "DEL/SEL"}, {3, 5, "INQ/ROW"},
  };
  std::string line = "KEYMAP:" + std::string(58, ' ') + "MODE:" + std::string(10, ' ');
  EXPECT_EQ(ip_status_line(), line);
  EXPECT_EQ(ip_record_item_column(), 9);
  EXPECT_EQ(ip_mode_item_column(), 72);
  run_input("ORDER ENTRY", [&](ProcessControl& p) {
    for (const Case& c : cases) {
      set_selected_mode(p, c.selected);
      set_current_mode(p, c.current);
      EXPECT_EQ(ip_mode_text(p), c.text);
      ip_upd_stat(p);
      EXPECT_EQ(std::string(p.input_mode_text.data(), 7), c.text);
    }
  });
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// A change default without the change right starts in inquire mode and
// says so on the status line.
TEST_F(InputProcess, ChangeWithoutTheRightShowsInquire) {
  std::string text;
  run_input("ORDER ENTRY", [&](ProcessControl& p) {
    give_rights(p, {kAddBit});
    system_area(p, sysarea::kDefaultMode, 1)[0] = input_mode::kChange;
    init_mode(p);
    text = ip_mode_text(p);
  });
  EXPECT_EQ(text, "INQ/SEL");
}

// The next order number is one more than the highest in the file: 10, 25
// and 57 give 58.
TEST_F(InputProcess, TheNextSequenceNumber) {
  int next = 0;
  run_input("ORDER ENTRY", [&](ProcessControl& p) {
    ASSERT_NE(p.pcf_access, nullptr);
    ip_load_dflt(p);
    ASSERT_TRUE(find_nxt_sno(p, true));
    next = order_no(p.pcf_access->record);
  });
  EXPECT_EQ(next, 58);
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// A number that would not fit the field's two digits refuses the add.
TEST_F(InputProcess, ANumberPastTheFieldRefusesTheAdd) {
  bool fits = true;
  int kept = 0;
  run_input("ORDER ENTRY", [&](ProcessControl& p) {
    uint8_t* record = p.pcf_access->record;
    set_order_no(record, 99);
    std::memcpy(record + 2, "LAST", 4);
    // 99 is in the file: the add after it has no number.
    ASSERT_TRUE(fm_write(p.pcf_access));
    ip_load_dflt(p);
    fits = find_nxt_sno(p, true);
    kept = order_no(record);
  });
  EXPECT_FALSE(fits);
  EXPECT_EQ(kept, 0) << "the record keeps its default number";
}

}  // namespace
}  // namespace vorn::test
