/*
 * Runs tm_edit_field against the headless backend and checks what it leaves behind. Keys and mouse
 * events are queued first and read during the one call that follows, so a script of input has to
 * close with kOptEnd or something else that ends the edit. Results are then read from the returned
 * block, the fixture's values, the screen planes and the backend's counters; values and screen are
 * separate stores and may rightly differ. A table covers the editing codes, and the later tests
 * cover flags, macros, printing and field look-up, calling tm_edit_field directly where the edit
 * helper's demand for true does not fit.
 */
#include "terminal/editing/field_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "session/option_tokens.h"
#include "edit_fixture.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/status_note.h"

namespace vorn {
namespace {

using test::EditTest;
using test::kEscapeKey;
using test::test_fields;

// One case of the editing table: the caret (from 1), what is done, and what
// is expected after END: the caret the block returns, the three fields'
// values and screens, which fields were changed, and the beeps.
struct EditCase {
  const char* name;
  int row, col;
  // Only queues input; run() adds the END and starts the edit afterwards, so a case must not queue
  // its own.
  std::function<void(EditTest*)> keys;
  int out_row, out_col;
  // Padded to the field's full width, since they are compared with the whole stored value.
  std::string a, b, c;           // the values
  // Empty means the screen must equal the value. Field B has no entry because run() expects blanks
  // there in every case.
  std::string shown_a, shown_c;  // the screen, where it differs from the value
  // In the order A, B, C, so two changed fields read "AC". A field can be listed with its value
  // unchanged: backspacing over a blank still marks it.
  std::string changed;           // the names of the changed fields
  int beeps = 0;
  // Empty leaves the clipboard as reset() left it.
  std::string clipboard = "";
};

class EditTable : public EditTest {
 protected:
  // Expects a fresh fixture, so reset() has to come before it. The clipboard and keys are set up
  // first, then END is queued behind them, and a single edit consumes the lot.
  void run(const EditCase& k) {
    SCOPED_TRACE(k.name);
    if (!k.clipboard.empty()) tm_set_clipboard(k.clipboard);
    k.keys(this);
    option(kOptEnd);
    // The backend's count runs on from case to case, so only the difference belongs to this one.
    const int beeps_before = headless->beeps();
    const EditBlock block = edit(k.row, k.col);
    EXPECT_EQ(block.key, kOptEnd);
    EXPECT_EQ(block.status, kEditStatusReturned);
    EXPECT_EQ(block.row, k.out_row);
    EXPECT_EQ(block.col, k.out_col);
    EXPECT_EQ(field('A').value, k.a);
    EXPECT_EQ(field('B').value, k.b);
    EXPECT_EQ(field('C').value, k.c);
    EXPECT_EQ(shown('A'), k.shown_a.empty() ? k.a : k.shown_a);
    EXPECT_EQ(shown('B'), "      ") << "hidden input never reaches the screen";
    EXPECT_EQ(shown('C'), k.shown_c.empty() ? k.c : k.shown_c);
    std::string changed;
    for (char name : {'A', 'B', 'C'})
      if (field(name).changed) changed += name;
    EXPECT_EQ(changed, k.changed);
    EXPECT_EQ(headless->beeps() - beeps_before, k.beeps);
    // An edit that ended early would leave keys here to spill into the next case.
    EXPECT_EQ(headless->queued(), 0u);
  }
};

// Builds a key script from option codes. The codes are copied into a vector because the lambda is
// kept in the case table and outlives the array behind the initializer list.
auto opt(std::initializer_list<uint32_t> codes) {
  return [codes = std::vector<uint32_t>(codes)](EditTest* t) {
    for (uint32_t c : codes) t->option(c);
  };
}

TEST_F(EditTable, EditingCodesAndTyping) {
  const std::string a0 = "abcdef    ", b0 = "      ", c0 = "xy  ";
  // Some results need working out. Moving off the screen shifts the other coordinate too: up from
  // row 1, column 5 lands on row 24, column 4. Backspace at the top left searches backwards from
  // row 24, column 80, and meets field C's last cell, column 11. Pasting six characters into the
  // four cells of C keeps "AB\xC9Y" and drops the rest without a beep. Typing "wxyzq" there fills
  // C, and the q goes on to field A, leaving the caret at column 9.
  const std::vector<EditCase> cases = {
      {"typing overwrites from the caret", 2, 8, [](EditTest* t) { t->type("12"); }, 2, 10, "12cdef    ", b0, c0, "", "", "A"},
      {"tab to the next field start", 2, 8, opt({20000}), 4, 8, a0, b0, c0, "", "", ""},
      {"back tab", 4, 8, opt({20001}), 2, 8, a0, b0, c0, "", "", ""},
      {"back tab wraps to the last field", 2, 8, opt({20001}), 6, 8, a0, b0, c0, "", "", ""},
      {"up above row 1 wraps one column left", 1, 1, opt({20002}), 24, 80, a0, b0, c0, "", "", ""},
      {"up above row 1 from column 5", 1, 5, opt({20002}), 24, 4, a0, b0, c0, "", "", ""},
      {"down below row 24 wraps one column right", 24, 80, opt({20003}), 1, 1, a0, b0, c0, "", "", ""},
      {"left from the first cell wraps", 1, 1, opt({20004}), 24, 80, a0, b0, c0, "", "", ""},
      {"right from the last cell wraps", 24, 80, opt({20005}), 1, 1, a0, b0, c0, "", "", ""},
      {"insert a blank", 2, 10, opt({20006}), 2, 10, "ab cdef   ", b0, c0, "", "", "A"},
      {"insert off a field does nothing", 1, 1, opt({20006}), 1, 1, a0, b0, c0, "", "", ""},
      {"backspace", 2, 10, opt({20007}), 2, 9, "a cdef    ", b0, c0, "", "", "A"},
      {"backspace from the top left looks from the bottom right", 1, 1, opt({20007}), 6, 11, a0, b0, c0, "", "", "C"},
      {"delete to the start", 2, 11, opt({20008}), 2, 8, "def       ", b0, c0, "", "", "A"},
      {"delete to the start off a field beeps", 1, 1, opt({20008}), 1, 1, a0, b0, c0, "", "", "", 1},
      {"clear to the end", 2, 10, opt({20009}), 2, 10, "ab        ", b0, c0, "", "", "A"},
      {"clear to the end off a field beeps", 1, 1, opt({20009}), 1, 1, a0, b0, c0, "", "", "", 1},
      {"to the field's start", 2, 12, opt({20010}), 2, 8, a0, b0, c0, "", "", ""},
      {"to the field's end", 2, 8, opt({20011}), 2, 17, a0, b0, c0, "", "", ""},
      {"repaint", 2, 8, opt({20012, 20013}), 2, 8, a0, b0, c0, "", "", ""},
      {"delete the character", 2, 8, opt({20014}), 2, 8, "bcdef     ", b0, c0, "", "", "A"},
      {"delete the character off a field does nothing", 1, 1, opt({20014}), 1, 1, a0, b0, c0, "", "", ""},
      {"paste takes printable characters", 2, 8, opt({20016}), 2, 8, "Zq9 ef    ", b0, c0, "", "", "A", 0, "Z\tq9 "},
      {"paste into an upper-case field", 6, 8, opt({20016}), 6, 8, a0, b0, "AB\xC9Y", "", "", "C", 0, "ab\xE9yyy"},
      {"paste off a field beeps", 1, 1, opt({20016}), 1, 1, a0, b0, c0, "", "", "", 1, "xyz"},
      {"codes without an effect beep", 2, 8, opt({20017, 20018, 20019, 20021, 20022, 20027, 20030}), 2, 8, a0, b0, c0,
       "", "", "", 7},
      {"home", 10, 10, opt({20025}), 2, 8, a0, b0, c0, "", "", ""},
      {"tab down", 2, 8, opt({20026}), 4, 8, a0, b0, c0, "", "", ""},
      {"tab down from the last row wraps", 24, 5, opt({20026}), 2, 8, a0, b0, c0, "", "", ""},
      {"hidden input reaches the value only", 4, 8, [](EditTest* t) { t->type("pw"); }, 4, 10, a0, "pw    ", c0, "",
       "", "B"},
      {"upper case", 6, 8, [](EditTest* t) { t->type("ab\xE9"); }, 6, 11, a0, b0, "AB\xC9 ", "", "", "C"},
      {"a full field moves on to the next field start, around the screen", 6, 8,
       [](EditTest* t) { t->type("wxyzq"); }, 2, 9, "qbcdef    ", b0, "WXYZ", "", "", "AC"},
      {"a key off a field goes to the next field", 1, 1, [](EditTest* t) { t->type("q"); }, 2, 9, "qbcdef    ", b0, c0,
       "", "", "A"},
      {"keypad digits and the space bar type, other special keys beep", 2, 8,
       [](EditTest* t) {
         // The four keys give '5', a blank, a beep and '/', so three cells are overwritten and the
         // caret goes from column 8 to 11.
         t->key(0x165);
         t->key(0x120);
         t->key(0x121);  // Page Up
         t->key(0x16F);
       },
       2, 11, "5 /def    ", b0, c0, "", "", "A", 1},
      {"control bytes on unmapped keys beep and never enter the value", 2, 8,
       [](EditTest* t) {
         // The three control bytes beep without moving the caret; the q then lands in the first
         // cell, which shows that typing still works after them.
         t->key(0x01);
         t->key('\t');
         t->key(0x1F);
         t->key('q');
       },
       2, 9, "qbcdef    ", b0, c0, "", "", "A", 3},
      {"a broken key sequence types nothing", 2, 8,
       [](EditTest* t) {
         // No sequence continues Escape with z, so both keys are dropped for a single beep. The
         // END queued next must still be recognised, so matching starts afresh.
         t->key(kEscapeKey);
         t->key('z');
       },
       2, 8, a0, b0, c0, "", "", "", 1},
      {"a click on an input cell moves the caret", 2, 8, [](EditTest* t) { t->click(4, 9); }, 4, 9, a0, b0, c0, "", "",
       ""},
      {"insert in a hidden field works on the value", 4, 8,
       [](EditTest* t) {
         // The value goes from "pw" to " pw" with the inserted blank at the field's start, then
         // back to "pw", then to "w". The screen shows blanks throughout, so these edits cannot be
         // working from its cells.
         t->type("pw");
         t->option(20001);
         t->option(20006);
         t->option(20014);
         t->option(20014);
       },
       4, 8, a0, "w     ", c0, "", "", "B"},
  };
  for (const EditCase& k : cases) {
    // SetUp runs once for the whole table, so without this the values, changed flags and clipboard
    // of one case would reach the next.
    reset();
    run(k);
  }
}

TEST_F(EditTest, CopyTakesTheFieldWithoutTrailingBlanksOrTheRestOfTheRow) {
  // One step right first, so the copy starts at the caret, column 9, and not at the field's start.
  option(20005);
  option(20015);
  option(kOptEnd);
  edit(2, 8);
  EXPECT_EQ(tm_clipboard(), "bcdef");
  // Off a field the copy runs to the end of the row and keeps its blanks: from column 3 that is 11
  // characters and 67 blanks, 78 in all.
  option(20015);
  option(kOptEnd);
  edit(2, 3);
  EXPECT_EQ(tm_clipboard(), "me:  abcdef" + std::string(67, ' '));
  // A hidden field copies as it shows: blanks, trimmed away.
  type("secret");
  // Typing filled the field, so back tab is needed to return to its start before copying. The
  // clipboard still holds the earlier row, so an empty result shows that the copy replaced it.
  option(20001);
  option(20015);
  option(kOptEnd);
  edit(4, 8);
  EXPECT_EQ(field('B').value, "secret");
  EXPECT_EQ(tm_clipboard(), "");
}

TEST_F(EditTest, ADoubleClickEndsWithEnterAtTheCellAndNoSnapshot) {
  // Mouse reports count cells from 0 and the block from 1, hence 10 and 10 below. No END is
  // queued, as the double click ends the edit itself.
  mouse(MouseReport::Action::double_click, 9, 9);
  const EditBlock block = edit(2, 8);
  EXPECT_EQ(block.key, kOptEnter);
  EXPECT_EQ(block.status, kEditStatusReturned);
  EXPECT_EQ(block.row, 10);
  EXPECT_EQ(block.col, 10);
}

TEST_F(EditTest, AFieldTheWindowManagerDoesNotKnowIsReported) {
  test::CapturedReports reports;
  test_fields().pop_back();  // field C's cells stay input cells
  option(kOptEnd);
  const EditBlock block = edit(6, 9);
  EXPECT_EQ(block.key, 20013u);
  EXPECT_EQ(block.status, kEditStatusReturned);
  EXPECT_EQ(block.row, 6);
  EXPECT_EQ(block.col, 9);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.all()[0].module, "TMWIN");
  EXPECT_EQ(reports.all()[0].text, "Edit Attribute Out of Synch with WM(1)");
  // The two keys are Escape and the second half of END's sequence.
  EXPECT_EQ(headless->queued(), 2u) << "nothing was read";
}

TEST_F(EditTest, TypingSkipsInputCellsWithoutAKnownField) {
  // The fields behind it move up, so index 0 is now field B and field('A') would return it too.
  test_fields().erase(test_fields().begin());  // field A unknown
  type("q");
  option(kOptEnd);
  const int beeps = headless->beeps();
  const EditBlock block = edit(1, 1);
  EXPECT_EQ(test_fields()[0].value, "q     ") << "field B";
  EXPECT_EQ(block.row, 4);
  EXPECT_EQ(block.col, 9);
  // Field A's ten cells, columns 8 to 17, are still input cells on the screen; the q passes them
  // all and lands in field B at row 4.
  EXPECT_EQ(headless->beeps() - beeps, 10) << "one beep per unknown input cell passed";
}

// A menu has no input cell: a typed character ends the edit as the option
// of its own code, the hot key the frame processor looks up, at the caret,
// without a beep; the keys after it are left for the next edit. A key that
// types no character still beeps there. (With an input cell anywhere on the
// screen a character goes into a field: "a key off a field goes to the
// next field" above.)
TEST_F(EditTest, WithoutAnyInputCellATypedCharacterEndsTheEditAsItsHotKey) {
  // Ten cells with attribute 0 cover even the widest field, so no input cell is left, while the
  // stored values stay as they were.
  for (int row : {2, 4, 6}) put(row, 8, "          ", {{8, 10, 0}});
  key(special_key(kVkPrior));
  type("1a");
  const int beeps = headless->beeps();
  EditBlock block = edit(3, 3);
  EXPECT_EQ(block.key, uint32_t('1'));
  EXPECT_EQ(block.status, kEditStatusReturned);
  EXPECT_EQ(block.row, 3);
  EXPECT_EQ(block.col, 3);
  EXPECT_EQ(headless->beeps() - beeps, 1) << "Page Up types nothing";
  EXPECT_EQ(headless->queued(), 1u);
  // Queues nothing new: this edit reads the 'a' that the first one left behind.
  block = edit(1, 1);
  EXPECT_EQ(block.key, uint32_t('a')) << "as typed: the child's character decides";
  EXPECT_EQ(field('A').value, "abcdef    ") << "no value changed";
  EXPECT_EQ(field('A').changed + field('B').changed + field('C').changed, 0);
}


TEST_F(EditTest, PendingCancelCheck) {
  // Escape among the keys typed ahead: CANCEL, and nothing is left.
  type("ab");
  // Escape on its own is enough for the check; the c after it completes no sequence and is
  // discarded with the rest.
  headless->push_key(kEscapeKey);
  type("c");
  EditBlock block = edit(1, 1, kEditCancelCheck);
  EXPECT_EQ(block.key, kOptCancel);
  EXPECT_EQ(block.status, kEditStatusReturned);
  EXPECT_EQ(headless->queued(), 0u);
  // Other keys are dropped and nothing is returned.
  reset();
  type("ab");
  // This key waits in the terminal's own event queue while "ab" waits in the backend, and the
  // check has to empty both.
  tm_push_event(TermEvent{TermEvent::Kind::key, 'x'});
  block = edit(1, 1, kEditCancelCheck);
  EXPECT_EQ(block.key, kEditNoKey);
  EXPECT_EQ(block.status, kEditStatusNothingRead);
  TermEvent left;
  EXPECT_FALSE(tm_pop_event(&left));
  EXPECT_EQ(field('A').value, "abcdef    ");
}

TEST_F(EditTest, ShowOnlyComparesTheFirst21RowsWithTheShadow) {
  // Makes both planes equal, so that only the later writes can count as differences.
  std::memcpy(tm_shadow().chars, tm_screen().chars, sizeof tm_screen().chars);
  put(22, 1, "status line changes");
  put(24, 1, "message");
  EditBlock block{&desc, kEditShowOnly};
  EXPECT_FALSE(tm_edit_field(&block));
  // Row 21 is the last one compared, so this single character turns the result to true.
  put(21, 5, "x");
  EXPECT_TRUE(tm_edit_field(&block));
  EXPECT_EQ(block.key, kEditNoKey);
  EXPECT_EQ(block.status, kEditStatusNothingRead);
}

TEST_F(EditTest, TheEndOfAnEditKeepsTheShadowWhenAsked) {
  type("zz");
  option(kOptEnd);
  edit(2, 8);
  // The planes count from 0, so this is row 2, column 8, where the first z was typed.
  EXPECT_NE(tm_shadow().ch(1, 7), 'z');
  option(kOptEnd);
  // Nothing is typed this time; the z's come from the screen as the first edit left it.
  edit(2, 8, kEditInput | kEditKeepShadow);
  EXPECT_EQ(tm_shadow().ch(1, 7), 'z');
  EXPECT_EQ(tm_shadow().ch(1, 8), 'z');
}

TEST_F(EditTest, FrameItemsAreReplacedByTheBlocks) {
  const FrameItem items[] = {{1, 1, 5, 20, kFrameBox}, {10, 1, 12, 80, 0x40000000}};
  EditBlock block{&desc, 0};
  block.items = items;
  block.item_count = 2;
  // Makes the ranges checked below the work of the next call alone.
  tm_clear_dirty();
  EXPECT_TRUE(tm_edit_field(&block));
  ASSERT_EQ(tm_screen().frame_items.size(), 2u);
  EXPECT_EQ(tm_screen().frame_items[1].bottom, 12);
  // The box's cells are shown again, the rule's are not.
  EXPECT_EQ(tm_dirty_rows()[4].first, 0);
  EXPECT_EQ(tm_dirty_rows()[4].last, 19);
  // A first column beyond the last one marks a row with nothing to show again.
  EXPECT_GT(tm_dirty_rows()[9].first, tm_dirty_rows()[9].last);
  // The count decides: the block still points at the two items, yet the screen's list is emptied.
  block.item_count = 0;
  EXPECT_TRUE(tm_edit_field(&block));
  EXPECT_TRUE(tm_screen().frame_items.empty());
}

TEST_F(EditTest, BeepFlagAndNoInput) {
  const int beeps = headless->beeps();
  EditBlock block{&desc, kEditBeep | kEditRepaint};
  EXPECT_TRUE(tm_edit_field(&block));
  EXPECT_EQ(headless->beeps() - beeps, 1);
  EXPECT_EQ(block.key, kEditNoKey);
}

TEST_F(EditTest, MacrosAreDefinedAndPlayedAcrossEdits) {
  option(20020);
  option(7);  // the macro's number
  type("hi");
  // The same code that began the definition ends it. The keys also take effect while being
  // recorded, so "hi" appears in field A.
  option(20020);
  option(kOptEnd);
  edit(2, 8);
  EXPECT_EQ(field('A').value, "hicdef    ");
  EXPECT_TRUE(tm_macro_stored(7));
  // Option 7 plays the macro, which types into the next edit too.
  option(20000);
  // The tab before it moved the caret to field B, so the played keys land there.
  option(7);
  option(kOptEnd);
  const EditBlock block = edit(2, 8);
  EXPECT_EQ(block.key, kOptEnd);
  EXPECT_EQ(field('B').value, "hi    ");
  // A number with no macro ends the edit; the macro key with no option
  // number beeps and defines nothing.
  option(9);
  EXPECT_EQ(edit(2, 8).key, 9u);
  const int beeps = headless->beeps();
  option(20020);
  // Had the x been typed, field C would read "Xy  ".
  type("x");
  option(kOptEnd);
  edit(6, 8);
  EXPECT_EQ(headless->beeps() - beeps, 1);
  EXPECT_EQ(field('C').value, "xy  ") << "the key after the macro key is taken as its number";
}

// Print screen goes on with the edit; the last row says what became of the
// screen until the edit ends, and then shows what it showed before.
TEST_F(EditTest, PrintScreenDoesNotEndTheEditAndItsNoteGoesWithTheEdit) {
  test::TempDataRoot root;
  const std::string script = root.path() + "/winprint";
  std::ofstream(script) << "#!/bin/sh\ncat \"$1\" >> \"$(dirname \"$0\")/printed\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string data = root.path();
  // Holds a pointer into data, which must therefore outlive the edit; the path is emptied again
  // right after it.
  ctl.data_path = {static_cast<uint16_t>(data.size()), data.c_str()};
  put(24, 1, "the last row", {{1, 12, 0x0040}});
  type("P");
  option(277);
  type("Q");
  option(277);  // printed again: without the first note
  option(kOptEnd);
  const EditBlock block = edit(2, 8);
  ctl.data_path = {};
  EXPECT_EQ(block.key, kOptEnd);
  EXPECT_EQ(field('A').value, "PQcdef    ");
  const std::string printed = test::read_text_file(root.path() + "/printed");
  EXPECT_NE(printed.find("Name:  Pbcdef"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Name:  PQcdef"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Screen printed"), std::string::npos) << printed;
  // Two prints of 24 rows each.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 48);
  // Shown while the edit went on; the row as it was once it ended.
  EXPECT_EQ(headless->shown_row(23), "Screen printed" + std::string(66, ' '));
  EXPECT_EQ(plane_row(23), "the last row" + std::string(68, ' '));
  EXPECT_EQ(tm_screen().attr(23, 0), 0x0040);
  EXPECT_FALSE(tm_note_shown());
}

TEST_F(EditTest, TheScreensOwnFieldsAreTheDefaultLookUp) {
  // With no look-up set, the screen's cells are themselves the field's text, so typing changes
  // them alone. TearDown puts back the look-up saved in SetUp.
  tm_set_field_lookup(nullptr);
  type("QQ");
  option(kOptEnd);
  edit(2, 9);
  EXPECT_EQ(shown('A'), "aQQdef    ");
  EXPECT_EQ(field('A').value, "abcdef    ") << "the fixture's values are not asked";
  FieldExtent f;
  ASSERT_TRUE(tm_field_at(2, 10, &f));
  // Counted from the asked column to the field's end, columns 10 to 17, with the text pointing
  // straight into the screen plane.
  EXPECT_EQ(f.length, 8);
  EXPECT_EQ(f.text, &tm_screen().ch(1, 9));
  // Off a field this call succeeds with length 0, where tm_field_at returns false.
  ASSERT_TRUE(cli_fld_extent(1, 1, &f));
  EXPECT_EQ(f.length, 0);
  EXPECT_FALSE(tm_field_at(1, 1, &f)) << "no field where no input cell is";
  EXPECT_FALSE(tm_field_at(0, 5, &f));
  EXPECT_FALSE(tm_field_at(25, 5, &f));
}

}  // namespace
}  // namespace vorn
