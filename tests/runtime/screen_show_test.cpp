// The screen show of a compiled image on the headless terminal: a message
// shown once or every time it is raised, the "Option Intercept" event point
// before the option acts, keys the frame refuses, a show without input, and
// the current item from the cursor.
#include "runtime/frames/screen_show.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/lists.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/cursor_requests.h"
#include "runtime/frames/item_cursor.h"
#include "runtime/frames/item_images.h"
#include "core/option_codes.h"
#include "terminal/window_manager/window_manager.h"
#include "runtime/frames/key_acceptance.h"
#include "runtime/process/message_files.h"
#include "runtime/screen_fixture.h"
#include "runtime/process/system_areas.h"
#include "session/messages.h"

namespace vorn::test {
namespace {

constexpr uint32_t kWarning = 100040;  // kind 1
constexpr uint32_t kError = 300630;    // kind 2: "The record was not found."
constexpr uint16_t kKeyAddMode = 0x370, kKeyInquireMode = 0x372, kKeyNextRecord = 0x177;  // Shift-F1, Shift-F3, F8
constexpr const char* kEnterKey = "\r";

class ScreenShow : public ScreenTest {
 protected:
  // An order screen of two input items.
  void order_screen(const FrameRef& frame, const std::vector<uint8_t>& event_points = {}) {
    design(frame, {"Region             Customer", "Name"},
           {item(frame, 1, 10, "ORDER REGION"), item(frame, 1, 30, "ORDER CUSTOMER")}, event_points);
  }
  static uint16_t option_of(const ProcessControl& p) {
    return get_u16(system_area(p, sysarea::kScreen, sysarea::kScreenAreaSize), sysarea::kScreenOption);
  }
  // Whether some screen row shows text.
  bool shows(const std::string& text) const {
    for (int row = 1; row <= HeadlessBackend::kRows; ++row)
      if (screen_row(row).find(text) != std::string::npos) return true;
    return false;
  }
  static void raise(ProcessControl& p, uint32_t message) {
    ASSERT_TRUE(la_add_msg(p.message_file, message, la_next_key(p.message_file)));
  }
};

// A message raised again on the next pass of the same show: an error is
// shown every time, a warning the user has seen is not shown again; the
// same warning with another parameter is another message.
TEST_F(ScreenShow, MessagesAreShownOnceUnlessTheyAreErrors) {
  order_screen(kMenuFrame);
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    arb*& cur = p.tables.message_lists[msgfile::kCur];
    arb*& prev = p.tables.message_lists[msgfile::kPrev];
    const txt_desc one{3, "one"};
    struct Case {
      uint32_t message;
      const txt_desc* parameter;
      bool shown;
      uint8_t kind;
    } cases[] = {
        {kWarning, nullptr, true, 1}, {kWarning, nullptr, false, 1}, {kError, nullptr, true, 2},
        {kError, nullptr, true, 2},   {300210, &one, true, 2},        {kWarning, nullptr, true, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.message));
      const txt_desc* parms[] = {c.parameter};
      ASSERT_TRUE(la_add_msg(cur, c.message, la_next_key(cur),
                             std::span<const txt_desc* const>(parms, c.parameter ? 1 : 0)));
      uint8_t kind = 0;
      EXPECT_EQ(fp_clr_msgs(&cur, &prev, &kind), c.shown);
      EXPECT_EQ(kind, c.kind);
    }
    // Nothing raised: nothing to show, and the file just emptied is current.
    EXPECT_FALSE(fp_clr_msgs(&cur, &prev, nullptr));
  });
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// "Post Display" raises the same message on the first two passes: a warning
// brings the screen back once (it is new) and then no more; an error brings
// it back after each pass. The message is on the message line of the show
// after the pass that raised it.
TEST_F(ScreenShow, PostDisplayWarningShowsOnceAndErrorTwice) {
  order_screen(kMenuFrame, {43});
  struct Case {
    uint32_t message;
    const char* text;
    int shows;
  } cases[] = {{kWarning, "A binary field is not aligned", 2}, {kError, "The record was not found.", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EventPointScript script;
    int raised = 0;
    script.on("ORDER SCREEN", 43, [&](ep_ctx&, ProcessControl& p) {
      if (raised++ < 2) raise(p, c.message);
    });
    for (int i = 0; i < 4; ++i) keys->push_bytes(kEnterKey);
    run_screen(kMenuFrame, [&](ProcessControl& p) {
      show_image(p);
      EXPECT_TRUE(fp_show_msgs(p, p.frame.image, true, p.tables.message_lists[msgfile::kCur]));
      EXPECT_EQ(option_of(p), kOptEnter);
    });
    EXPECT_EQ(4 - int(keys->queued()), c.shows);
    EXPECT_EQ(raised, c.shows);
    while (keys->queued()) keys->read_input(0);
  }
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// "Option Intercept" queues a message the first time: the screen comes back
// with the message before the show returns the key for its option to act.
TEST_F(ScreenShow, OptionInterceptMessageIsShownBeforeTheOptionActs) {
  order_screen(kMenuFrame, {24});
  EventPointScript script;
  std::vector<std::string> seen;
  script.on("ORDER SCREEN", 24, [&](ep_ctx&, ProcessControl& p) {
    seen.push_back(std::to_string(option_of(p)) + (shows("The record was not found.") ? " shown" : ""));
    if (seen.size() == 1) raise(p, kError);
  });
  keys->push_bytes(kEnterKey);
  keys->push_bytes(kEnterKey);
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    EXPECT_TRUE(fp_show_msgs(p, p.frame.image, true, nullptr));
    EXPECT_EQ(option_of(p), kOptEnter);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"304", "304 shown"}));
  EXPECT_EQ(keys->queued(), 0u);
}

// A key the frame refuses brings the screen back until a key it takes:
// INQUIRE MODE in an Input process without a primary file with message
// 300590; ADD MODE in a Menu process and NEXT RECORD in add mode without one.
TEST_F(ScreenShow, RefusedKeyShowsTheScreenAgain) {
  struct Case {
    FrameRef frame;
    uint16_t key;
    uint8_t mode;
    bool message;
  } cases[] = {
      {kInputFrame, kKeyInquireMode, input_mode::kAdd, true},
      {kMenuFrame, kKeyAddMode, 0, false},
      {kInputFrame, kKeyNextRecord, input_mode::kAdd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame.proc_name);
    order_screen(c.frame);
    keys->push_key(c.key);
    keys->push_bytes(kEnterKey);
    bool message_shown = false;
    run_screen(c.frame, [&](ProcessControl& p) {
      show_image(p);
      system_area(p, sysarea::kProcess, 43)[sysarea::kCurrentMode] = c.mode;
      EXPECT_TRUE(fp_show_msgs(p, p.frame.image, true, p.tables.message_lists[msgfile::kCur]));
      EXPECT_EQ(option_of(p), kOptEnter);
      message_shown = shows("SCAN is not possible here.");
    });
    EXPECT_EQ(keys->queued(), 0u);
    EXPECT_EQ(message_shown, c.message);
  }
}

// A show without input returns NEXT RECORD without reading a key.
TEST_F(ScreenShow, ShowWithoutInputLeavesNextRecord) {
  order_screen(kMenuFrame);
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    EXPECT_TRUE(fp_show_msgs(p, p.frame.image, false, nullptr));
    EXPECT_EQ(option_of(p), kOptNextRecord);
    EXPECT_TRUE(shows("Region"));
  });
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}


// The item cursor names the current item: an item of the image by its
// position (id and ordinal in the screen area), else an item of a scrolled
// region from the process's list; nothing at the position clears both.
TEST_F(ScreenShow, CursorNamesTheCurrentItemOfTheImageOrOfARegion) {
  order_screen(kMenuFrame);
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    const uint8_t* screen = system_area(p, sysarea::kScreen, sysarea::kScreenAreaSize);
    RegionItem row_item;
    row_item.row = 7, row_item.column = 4, row_item.item_id = 9, row_item.ordinal = 3;
    ut_add_to_lst(&row_item, &row_item.link, &p.frame.region_items);
    struct Case {
      CursorPosition at;
      bool found;
      uint16_t id, ordinal;
    } cases[] = {{{1, 30}, true, 2, 2}, {{1, 10}, true, 1, 1}, {{7, 4}, true, 9, 3}, {{1, 11}, false, 0, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.at.row) + "," + std::to_string(c.at.col));
      p.frame.item_cursor = c.at;
      const bool found = curs_to_itm_pos(p, p.frame.image);
      if (!found) clear_current_item(p);
      EXPECT_EQ(found, c.found);
      EXPECT_EQ(p.frame.item, c.id);
      EXPECT_EQ(get_u16(screen, sysarea::kScreenItemId), c.id);
      EXPECT_EQ(get_u16(screen, sysarea::kScreenItemOrdinal), c.ordinal);
    }
    ut_remove_from_lst(&row_item, &row_item.link, &p.frame.region_items);
  });
}

// The show starts on the requested item, takes what the user typed into
// the item's value and makes the item the cursor was left on current; the
// terminal's field look-up answers for the image's items.
TEST_F(ScreenShow, ShowTakesTypedValuesAndTheItemUnderTheCursor) {
  order_screen(kMenuFrame);
  keys->push_bytes(std::string("SO\t") + kEnterKey);  // typed into the first item, to the second, ENTER
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    set_curs_pos(cursor_request::kItem, {1, 10}, p);
    EXPECT_TRUE(fp_show_msgs(p, p.frame.image, true, nullptr));
    EXPECT_EQ(p.frame.item, 2u);
    EXPECT_EQ(p.frame.cursor_request, cursor_request::kNone);
    const uint8_t* region = item_value(p, p.tables.items[1].record.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(region), 3), "SO ");
    uint8_t* text = nullptr;
    uint8_t* edited = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(wm_get_ed(1, 10, &text, &length, &edited));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), size_t(length)), "SO ");
    EXPECT_EQ(*edited, 0);
  });
}

// fp_key_ok by option code, process type and modes. An Input process
// without a primary file is told 300590 for INQUIRE MODE only.
TEST_F(ScreenShow, KeyAcceptanceByCodeProcessAndMode) {
  struct Case {
    uint16_t code;
    uint8_t mode;
    bool menu_ok, input_ok, message;
  } cases[] = {
      {0xFFFF, 0, false, false, false},
      {304, 0, true, true, false},                        // ENTER
      {274, 0, true, true, false},                        // END
      {257, 0, true, true, false},                        // SCAN
      {265, input_mode::kCurrentChange, false, false, false},  // ADD MODE: no primary file
      {267, input_mode::kCurrentChange, false, false, true},   // INQUIRE MODE
      {261, input_mode::kCurrentChange, false, false, false},  // NEXT RECORD: no primary file
      {259, input_mode::kSelect, false, false, false},    // SELECT KEY
      {271, 0, false, true, false},                       // SET ATTRIBS
      {305, input_mode::kDelete, false, true, false},     // ACK DEL in delete mode
      {305, input_mode::kCurrentChange, false, false, false},
      {323, 0, false, false, false},                      // SCROLL NEXT: no scroll block
      {'x', 0, false, false, false},                      // a character naming nothing
      {999, 0, false, false, false},
  };
  for (const FrameRef& frame : {kMenuFrame, kInputFrame}) {
    order_screen(frame);
    run_screen(frame, [&](ProcessControl& p) {
      show_image(p);
      uint8_t* screen = system_area(p, sysarea::kScreen, sysarea::kScreenAreaSize);
      const uint8_t* cimg = p.tables.images[p.frame.image].record.data();
      arb* cur = p.tables.message_lists[msgfile::kCur];
      for (const Case& c : cases) {
        SCOPED_TRACE(frame.proc_name + " " + std::to_string(c.code));
        system_area(p, sysarea::kProcess, 43)[sysarea::kCurrentMode] = c.mode;
        put_u16(screen, sysarea::kScreenOption, c.code);
        const uint32_t before = la_next_key(cur);
        EXPECT_EQ(fp_key_ok(p, cimg), frame.proc_type == kProcMenu ? c.menu_ok : c.input_ok);
        EXPECT_EQ(la_next_key(cur) != before, frame.proc_type == kProcInput && c.message);
      }
    });
  }
}

// The interpreter reaches the running frame's window and the pending items
// through the process seams.
TEST_F(ScreenShow, ProcessSeamsGiveTheFrameWindowAndPendingItems) {
  order_screen(kMenuFrame);
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    EXPECT_EQ(fp_frame_window(&p), nullptr);
    show_image(p);
    EXPECT_EQ(fp_frame_window(&p), *fp_rec_ptr(p, false));
    EXPECT_NE(fp_frame_window(&p), nullptr);
    EXPECT_EQ(fp_pending_items(&p), &p.frame.pending_items);
  });
}

}  // namespace
}  // namespace vorn::test
