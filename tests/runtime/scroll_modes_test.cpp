// The mode keys of ROW LIST, whose first frame scrolls: ADD leaves the rows
// shown or drops them; another mode key with the cursor on another row
// makes that row current in the key's mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/frames/frame_records.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_windows.h"
#include "runtime/scrolling_fixture.h"

namespace vorn::test {
namespace {

using Codes = std::vector<std::string>;
const Codes kFirstFive{"0001", "0002", "0003", "0004", "0005"};

class ScrollModes : public ScrollingTest {
 protected:
  static void set_modes(ProcessControl& p, uint8_t selected, uint8_t current) {
    set_selected_mode(p, selected);
    set_current_mode(p, current);
  }
};

// ADD from a row shown in inquire mode keeps the rows and shows none as
// current; ADD from select mode drops every row. Both then add.
TEST_F(ScrollModes, AddKeepsTheRowsShownOrDropsThem) {
  make_rows(20);
  struct Case {
    const char* name;
    uint8_t selected, current;
    Codes shown;
  };
  for (const Case& c : {Case{"from inquire", input_mode::kInquire, input_mode::kInquire, kFirstFive},
                        Case{"from select", input_mode::kInquire, input_mode::kSelect, {}}}) {
    SCOPED_TRACE(c.name);
    run_list([&](ProcessControl& p) {
      set_modes(p, c.selected, input_mode::kInquire);
      fill_wnd(p);
      set_current_mode(p, c.current);
      scroll_slct_mode(p, frame_status::kAdd);
      EXPECT_EQ(shown(p), c.shown);
      EXPECT_EQ(p.tables.scroll.row_number, 0) << "a row still current while adding";
      EXPECT_EQ(p.tables.scroll.rows.size(), c.shown.size());
      EXPECT_EQ(selected_mode(p), input_mode::kAdd);
      EXPECT_EQ(current_mode(p), input_mode::kAdd);
    });
  }
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// CHANGE with the cursor on the fourth row while the first is current: the
// fourth becomes current, read again, in change mode.
TEST_F(ScrollModes, AModeKeyOnAnotherRowMakesThatRowCurrent) {
  make_rows(20);
  run_list([&](ProcessControl& p) {
    set_modes(p, input_mode::kInquire, input_mode::kInquire);
    fill_wnd(p);
    wnd* w = p.tables.frames[p.tables.scroll.frame].window;
    ASSERT_NE(w, nullptr);
    p.frame.show_window = w;
    w->current_number = 4;  // where the show left the cursor
    scroll_slct_mode(p, frame_status::kChange);
    EXPECT_EQ(shown(p), kFirstFive);
    EXPECT_EQ(current_code(p), "0004");
    EXPECT_EQ(p.tables.scroll.row_number, 4);
    EXPECT_EQ(record_code(p), "0004");
    EXPECT_EQ(selected_mode(p), input_mode::kChange);
    EXPECT_EQ(current_mode(p), input_mode::kCurrentChange);
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

}  // namespace
}  // namespace vorn::test
