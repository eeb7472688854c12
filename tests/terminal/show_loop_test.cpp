// The show loop on a freshly seeded data root and the headless terminal:
// validation of entered values, the options the show keeps to itself,
// panning, the show-only and display-only passes, the keymap of a show, and
// the look-ups by position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversions/conversion_block.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "session/messages.h"
#include "session/option_tokens.h"
#include "session/startup.h"
#include "core/recovery_levels.h"
#include "terminal/screen/screen_output.h"
#include "terminal/keymaps/keymap_records.h"
#include "support/front_fixture.h"
#include "support/seeded_root.h"
#include "support/window_manager_fixture.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/items.h"
#include "terminal/keys/key_input.h"
#include "terminal/window_manager/regions.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/window_manager.h"
#include "number_item.h"

namespace vorn::test {
namespace {

// Keys of the default keymap (data/keymaps/pc.key).
constexpr const char* kEnter = "\r";
constexpr const char* kTab = "\t";
constexpr const char* kGo = "\x1bOS";        // F4
constexpr const char* kPan = "\x1b[20~";      // F9
constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";
constexpr uint16_t kEscape = 0x11B;           // CANCEL

class ShowLoop : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    front = wm_create_srf(0 + 21, 80, 1);
    back = wm_create_srf(40, 80, 1);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    show.front = front, show.back = back;
    show.flags = kEditRepaint | kEditInput;
  }
  // A window of one row per number, each a six-digit packed number at
  // column 10 of its row.
  wnd* numbers(srf* surface, int32_t row, std::vector<std::vector<uint8_t>>& values) {
    wm_attach_block b;
    b.row = row, b.column = 1, b.rows = int32_t(values.size()), b.columns = 30;
    EXPECT_TRUE(wm_attach(&b, surface, 1));
    EXPECT_TRUE(wm_write_reg(b.window, std::string(size_t(30 * values.size()), ' ').data(), nullptr));
    for (size_t i = 0; i < values.size(); ++i) {
      ItemImage item;
      EXPECT_TRUE(packed_number_item(int32_t(i) + 1, 10, values[i].data(), &item));
      EXPECT_TRUE(wm_insert_itm(b.window, &item, 0x000F, 0xFFFFFFFF, 0));
    }
    return b.window;
  }
  static std::vector<uint8_t> packed(uint8_t b2, uint8_t b3) { return {0, 0, b2, b3}; }
  static std::string screen_row(int row) {
    return std::string(reinterpret_cast<const char*>(&tm_screen().ch(row - 1, 0)), 80);
  }
  void at(int32_t row, int32_t col) {
    show.cursor_mode = kCursorFront;
    show.cursor.front_row = row, show.cursor.front_col = col;
  }

  srf* front = nullptr;
  srf* back = nullptr;
  ShowBlock show;
};

// Invalid numbers on the front and back surfaces: one beep, the message on
// the message line with "(MORE)", the cursor on the first failed field
// (front before back) with the error attribute; CANCEL then returns at once.
// A later show with corrected values stores them and clears the attribute.
TEST_F(ShowLoop, InvalidNumbersBeepShowTheMessageAndPlaceTheCursorOnTheFirstFailure) {
  std::vector<std::vector<uint8_t>> front_values = {packed(0x00, 0x0C), packed(0x00, 0x0C)};
  std::vector<std::vector<uint8_t>> back_values = {packed(0x00, 0x0C)};
  wnd* f = numbers(front, 2, front_values);
  wnd* b = numbers(back, 8, back_values);
  at(3, 10);
  keys->push_bytes(std::string("7q") + kTab + "x" + kEnter);
  keys->push_key(kEscape);
  ASSERT_EQ(wm_show(&show, nullptr), 1u);
  EXPECT_EQ(show.option, kOptCancel);
  EXPECT_EQ(keys->beeps(), 1);
  EXPECT_EQ(screen_row(23).substr(0, 31), "ERROR - Enter a number. (MORE) ");
  EXPECT_EQ(std::make_pair(show.cursor.front_row, show.cursor.front_col), std::make_pair(3, 10));
  EXPECT_EQ(show.cursor.window, f);
  EXPECT_EQ(show.cursor_mode, kCursorFront);
  const titm* failed = wm_find_item(f, f->regions[0].get(), 2, 10);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->edited);
  EXPECT_EQ(wm_row_runs(f, f->regions[0].get(), 2).at(0).attribute & 0x200u, 0x200u);
  EXPECT_EQ(wm_row_runs(f, f->regions[0].get(), 1).at(0).attribute & 0x200u, 0u);
  EXPECT_EQ(front_values[1], packed(0x00, 0x0C)) << "nothing stored";

  // Corrected: DEL END ITEM (GO, Delete) and a digit in each.
  at(3, 10);
  keys->push_bytes(std::string(kGo) + "\x1b[3~7" + kTab + kGo + "\x1b[3~8" + kEnter);
  ASSERT_EQ(wm_show(&show, nullptr), 1u);
  EXPECT_EQ(show.option, kOptEnter);
  EXPECT_EQ(keys->beeps(), 1);
  EXPECT_EQ(front_values[1], packed(0x00, 0x7C));
  EXPECT_EQ(back_values[0], packed(0x00, 0x8C));
  EXPECT_FALSE(failed->edited);
  EXPECT_EQ(wm_row_runs(f, f->regions[0].get(), 2).at(0).attribute & 0x200u, 0u);
  EXPECT_EQ(wm_row_runs(b, b->regions[0].get(), 1).at(0).attribute & 0x200u, 0u);
  EXPECT_EQ(screen_row(23), std::string(80, ' '));
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// SHOW MSG, REDISPLAY, SPLIT and END PARAGRAPH never reach the process; a
// show naming a mode no keymap has reads through the DATA ENTRY keymap.
TEST_F(ShowLoop, OptionsTheShowKeepsAndTheKeymapOfAnUnknownMode) {
  std::vector<std::vector<uint8_t>> values = {packed(0x00, 0x0C)};
  numbers(front, 2, values);
  at(2, 10);
  std::memcpy(show.keymap, "QUERY     ", 10);
  // SHOW MSG-1 (GO M), REDISPLAY (GO Backspace), SPLIT (GO Insert), then ENTER.
  keys->push_bytes(std::string(kGo) + "M" + kGo + "\x7f" + kGo + "\x1b[2~" + kEnter);
  ASSERT_EQ(wm_show(&show, nullptr), 1u);
  EXPECT_EQ(show.option, kOptEnter);
  EXPECT_EQ(keys->queued(), 0u);
}

// A pan code pans the back surface and is then returned; the offsets never
// become positive; with bit 2 of the pan mode only sideways pans move.
TEST_F(ShowLoop, PanCodesPanTheBackSurface) {
  std::vector<std::vector<uint8_t>> values = {packed(0x00, 0x0C)};
  numbers(back, 30, values);
  at(1, 1);
  keys->push_bytes(std::string(kPan) + kDown);  // PAN DN ONE
  ASSERT_EQ(wm_show(&show, nullptr), 1u);
  EXPECT_EQ(show.option, 10006u);
  EXPECT_EQ(back->pan_row, -1);

  struct Case {
    uint32_t code;
    uint8_t pan_mode;
    int32_t row, col;  // before
    int32_t want_row, want_col;
  } cases[] = {
      {10004, 1, -1, 0, 0, 0},       {10004, 1, 0, 0, 0, 0},       {10005, 1, -20, 0, -8, 0},
      {10007, 1, 0, 0, -12, 0},      {10001, 1, 0, 0, -(30 - 21 + 1), 0}, {10000, 1, -7, -3, 0, -3},
      {10003, 1, 0, 0, 80 - 30 - 1 > 0 ? 0 : 80 - 30 - 1, 0},  {10011, 1, 0, 0, 0, -40},
      {10004, 3, -5, 0, -5, 0},      {10006, 3, -5, 0, -5, 0},     {10010, 3, -5, 0, -5, -1},
      {10012, 1, -2, -2, -2, -2},    {0, 0, -2, -2, -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ctl.pan_mode = c.pan_mode;
    back->pan_row = c.row, back->pan_col = c.col;
    pan_scr(&show, c.code ? c.code : 10006);
    EXPECT_EQ(std::make_pair(back->pan_row, back->pan_col), std::make_pair(c.want_row, c.want_col));
  }
  // PAN BOTTOM over a back surface without windows leaves the row at 0.
  ctl.pan_mode = 1;
  ShowBlock empty;
  empty.back = wm_create_srf(5, 5, 2);
  pan_scr(&empty, 10001);
  EXPECT_EQ(empty.back->pan_row, 0);
}

// Flags 32 show once and answer the terminal's result, storing neither code
// nor status; flags 2 alone show once and answer no code.
TEST_F(ShowLoop, ShowOnlyAndDisplayOnlyPasses) {
  std::vector<std::vector<uint8_t>> values = {packed(0x00, 0x0C)};
  numbers(front, 2, values);
  show.option = 77, show.edit_status = 77;
  show.flags = kEditShowOnly;
  wm_show(&show, nullptr);
  EXPECT_EQ(show.option, 77u);
  EXPECT_EQ(show.edit_status, 77u);
  show.flags = kEditRepaint;
  EXPECT_EQ(wm_show(&show, nullptr), 1u);
  EXPECT_EQ(show.option, kEditNoKey);
  EXPECT_EQ(show.edit_status, kEditStatusNothingRead);
  EXPECT_NE(screen_row(22).find("DATABASE:"), std::string::npos);
  EXPECT_EQ(keys->queued(), 0u);
}

// The look-ups by position: the terminal's field under a cell, and the
// window, region and item under a surface position. A destroyed surface
// that was shown is forgotten.
TEST_F(ShowLoop, LookUpsByPositionAndDestroyedSurfaces) {
  std::vector<std::vector<uint8_t>> values = {packed(0x00, 0x0C), packed(0x00, 0x0C)};
  wnd* w = numbers(front, 2, values);
  show.flags = kEditRepaint;
  wm_show(&show, nullptr);
  uint8_t* text = nullptr;
  uint8_t* edited = nullptr;
  int32_t length = 0;
  ASSERT_TRUE(wm_get_ed(3, 12, &text, &length, &edited));
  EXPECT_EQ(length, 4);  // columns 12 to 15 of the field 10-15
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 4), "   0");
  EXPECT_FALSE(wm_get_ed(3, 9, &text, &length, &edited));
  EXPECT_FALSE(wm_get_ed(22, 1, &text, &length, &edited)) << "the status line has no input";
  CursorBlock c;
  ASSERT_TRUE(wm_locate(front, 3, 12, &c));
  EXPECT_EQ(c.window, w);
  EXPECT_EQ(std::make_pair(c.window_row, c.window_col), std::make_pair(2, 12));
  EXPECT_EQ(std::make_pair(c.item_row, c.item_col), std::make_pair(2, 10));
  ASSERT_TRUE(wm_locate(front, 10, 10, &c));
  EXPECT_EQ(c.window, nullptr);
  EXPECT_EQ(wm_composition().front, front);
  wm_destroy_srf(front);
  EXPECT_EQ(wm_composition().front, nullptr);
}

// A recovery jump out of a show (here from the terminal's pass, as from
// the error window of a nested show) leaves through the show: the caret is
// hidden and the next show runs as usual.
bool (*real_edit)(EditBlock*) = nullptr;
bool jumping_edit(EditBlock* block) {
  tm_set_caret(2, 9, true);
  level_jump(kJumpCancel);
  return real_edit(block);
}

TEST_F(ShowLoop, ARecoveryJumpLeavesTheShowSound) {
  std::vector<std::vector<uint8_t>> values = {packed(0x00, 0x0C)};
  numbers(front, 2, values);
  at(2, 10);
  WmTerminalCalls calls = wm_set_terminal_calls({});
  real_edit = calls.edit_field;
  WmTerminalCalls jumping = calls;
  jumping.edit_field = jumping_edit;
  wm_set_terminal_calls(jumping);
  EXPECT_EQ(protected_call([&] { wm_show(&show, nullptr); }), kJumpCancel);
  EXPECT_FALSE(keys->caret_visible());
  wm_set_terminal_calls(calls);
  keys->push_bytes(std::string(kGo) + "\x1b[3~5" + kEnter);
  ASSERT_EQ(wm_show(&show, nullptr), 1u);
  EXPECT_EQ(show.option, kOptEnter);
  EXPECT_EQ(values[0], packed(0x00, 0x5C));
}

// Positions between a surface and the screen, and the terminal given back
// around another program.
TEST_F(ShowLoop, PositionsAndOtherPrograms) {
  back->pan_row = -2, back->pan_col = -3;
  int32_t row = 0, col = 0;
  wm_pos_add_org(&row, &col, 5, 5, back);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(3, 2));
  wm_pos_sub_org(&row, &col, 3, 2, back);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(5, 5));
  ScreenPiece piece;
  piece.top = 4, piece.left = 10, piece.screen_top = 1, piece.screen_left = 1;
  wm_pos_xlate(&row, &col, 5, 12, piece);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(2, 3));

  show.flags = kEditRepaint;
  wm_show(&show, nullptr);
  ASSERT_TRUE(keys->started());
  wm_pre_exec();
  EXPECT_FALSE(keys->started());
  wm_post_exec();
  EXPECT_TRUE(keys->started());
}

// A show that finds no keymap at all (none loaded since the start) outside
// a child session ends the program with exit code 3, the terminal given
// back on the way.
TEST_F(ShowLoop, AShowWithoutAnyKeymapEndsTheProgramWithCode3) {
  wm_reset_keymaps();
  try {
    wm_show(&show, nullptr);
    ADD_FAILURE() << "the show returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code(), kExitKeymapMissing);
  }
  EXPECT_TRUE(reports.contains("Keymap Missing for this Terminal/User"));
  EXPECT_FALSE(keys->started()) << "the terminal was given back";
}

}  // namespace
}  // namespace vorn::test
