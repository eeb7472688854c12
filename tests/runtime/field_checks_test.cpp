// The checks of entered items: edit_alp's blank rules, edit kinds and edit
// masks on an item of the compiled fixture image, and fp_vfy_itms over the
// image's open items (required entry, the field's validation code, the
// alpha checks), with the error mark on the window and the cursor on the
// lowest failing item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/frames/cursor_requests.h"
#include "runtime/frames/field_checks.h"
#include "runtime/frames/image_writing.h"
#include "runtime/item_fixture.h"
#include "terminal/window_manager/characteristics.h"

namespace vorn::test {
namespace {

using FieldChecks = ItemImageTest;

constexpr uint32_t kNote = 3;  // IT NOTE: six characters

struct AlphaCase {
  const char* name;
  uint8_t rule, kind;
  std::string mask;
  uint8_t flags;
  std::string value, saved;
  bool ok;
  std::vector<uint32_t> messages;
  std::string after = "";  // the value afterwards, where it changed
  const char* report = "";
};

// The item's blank rule, edit kind, flag byte and mask, as the compiled
// item carries them.
void shape(ItemEntry& e, const AlphaCase& k) {
  uint8_t* r = e.record.data();
  r[kCitm.field("alpha_option").offset] = k.rule;
  r[kCitm.field("alpha_subkind").offset] = k.kind;
  const size_t area = citm_cnv_field("type_area").offset;
  r[area + 2] = k.flags;
  std::string mask = k.mask;
  mask.resize(60, ' ');
  std::memcpy(r + area + 4, mask.data(), mask.size());
}

TEST_F(FieldChecks, EditAlpByBlankRuleEditKindAndMask) {
  write_image();
  const std::string b6 = "\xB6";
  const std::vector<AlphaCase> cases = {
      {"rule 1: trailing and embedded blanks pass", 1, 0, "", 0, "AB CD ", "", true, {}},
      {"rule 1: a leading blank", 1, 0, "", 0, " ABCD ", "", false, {kMsgLeadingBlank}},
      {"rule 1: all blank has no leading blank", 1, 0, "", 0, "      ", "", true, {}},
      {"rule 0: no blank at all", 0, 0, "", 0, "AB CD ", "", false, {kMsgEntryRequired}},
      {"rule 0: full value", 0, 0, "", 0, "ABCDEF", "", true, {}},
      {"rule 2: blanks anywhere", 2, 0, "", 0, " A  B ", "", true, {}},
      {"rule 3 is an internal error", 3, 0, "", 0, "A     ", "", true, {}, "", "fp.c, edit_alp entered default in switch"},
      {"kind 1: digits and blanks", 2, 1, "", 0, "12 34 ", "", true, {}},
      {"kind 1: a letter", 2, 1, "", 0, "12A4  ", "", false, {kMsgDigitsOnly}},
      {"kind 4: the fill mark", 2, 4, "", 0, "12_4  ", "", false, {kMsgDigitsOnly}},
      {"kind 2: the paragraph mark without the flag", 2, 2, "", 0, "AB" + b6 + "   ", "", false, {kMsgParagraphMark}},
      {"kind 6: the paragraph mark with the flag", 2, 6, "", 0x80, "AB" + b6 + "   ", "", true, {}},
      {"kind 2: the fill mark", 2, 2, "", 0x80, "A_B   ", "", false, {kMsgFillMark}},
      {"kind 5: a digit", 2, 5, "", 0, "AB1   ", "", false, {kMsgLettersOnly}},
      {"kind 5: the paragraph mark without the flag", 2, 5, "", 0, "A" + b6 + "    ", "", false, {kMsgParagraphMark}},
      {"kind 5: letters", 2, 5, "", 0, "ABC   ", "", true, {}},
      {"kinds 0 and 3: anything", 2, 3, "", 0, "A_1" + b6 + "  ", "", true, {}},
      {"kind 7 is an internal error", 2, 7, "", 0, "A     ", "", true, {}, "", "fp.c, edit_alp entered default in switch"},
      {"mask ##, rule 1: a digit and then blanks", 1, 0, "##", 0, "1     ", "", true, {}},
      {"mask ##, rule 1: a letter before a digit", 1, 0, "##", 0, "A1    ", "", false, {kMsgEditMask}},
      {"mask ##, rule 2: a blank passes a position", 2, 0, "##", 0, " 1    ", "", true, {}},
      {"mask @@&&##", 0, 0, "@@&&##", 0, "AB1C23", "", true, {}},
      {"mask @@&&##: a digit for a letter", 0, 0, "@@&&##", 0, "A11C23", "", false, {kMsgEditMask}},
      {"mask @: accented capitals are letters", 0, 0, "@@!!!!", 0, "\xC9\xC0----", "", true, {}},
      {"mask *: the saved characters stay", 0, 0, "!!**##", 0, "qqAB12", "xxABxx", true, {}},
      {"mask *: a changed position fails and gets its character back", 0, 0, "!!**##", 0, "qqCD1A", "xxABxx", false,
       {kMsgEditMask}, "qqAB1A"},
      {"mask X is an internal error and a mismatch", 0, 0, "X", 0, "ABCDEF", "", false, {kMsgEditMask}, "",
       "fp.c, edit_alp entered default in switch"},
  };
  with_process([&](ProcessControl& p) {
    ItemEntry& note = p.tables.items[kNote];
    take_messages(p);
    for (const AlphaCase& k : cases) {
      SCOPED_TRACE(k.name);
      shape(note, k);
      set_value(p, kNote, k.value);
      std::string saved = k.saved;
      saved.resize(6, ' ');
      std::memcpy(item_save_area(note), saved.data(), saved.size());
      EXPECT_EQ(edit_alp(p, note), k.ok);
      std::vector<std::string> want;
      for (uint32_t m : k.messages) want.push_back(text_of(m));
      EXPECT_EQ(take_messages(p), want);
      EXPECT_EQ(value_of(p, kNote), k.after.empty() ? k.value : k.after);
      if (*k.report) {
        EXPECT_TRUE(reports.contains(k.report)) << k.report;
        reports.clear();
      }
      EXPECT_EQ(reports.count(), 0u);
    }
  });
}

// The error mark of each item's run on row `row` of the window.
bool marked(wnd* w, int32_t row) {
  for (const CharRun& run : wm_row_runs(w, w->current_region, row))
    if (run.item != 0) return (run.attribute & chr::kError) != 0;
  ADD_FAILURE() << "no item on row " << row;
  return false;
}

// Add mode at entry group 2: NAME (may stay unchanged), CODE (from "B" to
// "Y") and NOTE (no leading blank) are open; SHOWN is not.
TEST_F(FieldChecks, VerifyMarksFailingItemsAndPutsTheCursorOnTheLowest) {
  write_image();
  with_process([&](ProcessControl& p) {
    wnd* window = show_image(p, 1, 2);
    take_messages(p);
    auto previous = [&](uint32_t item) {
      const CompiledItem ci(p.tables.items[item]);
      return item_previous(p, ci);
    };
    ASSERT_TRUE(previous(1) && previous(2));
    std::memset(previous(1), ' ', 6);
    set_value(p, 1, "");  // unchanged, and allowed to stay so
    set_value(p, 2, "A");
    set_value(p, 3, " X");
    set_value(p, 4, "?");  // not open: not checked

    EXPECT_FALSE(fp_vfy_itms(p));
    EXPECT_EQ(take_messages(p), texts({kMsgLeadingBlank, kMsgValidationFailed})) << "last item first";
    EXPECT_EQ(p.frame.cursor_request, cursor_request::kItem);
    EXPECT_EQ(p.frame.item_cursor.row, 3) << "CODE, the lowest failing item";
    EXPECT_EQ(p.frame.item_cursor.col, kColumn);
    EXPECT_EQ(std::vector<bool>({marked(window, 2), marked(window, 3), marked(window, 4)}),
              std::vector<bool>({false, true, true}));
    EXPECT_TRUE(p.tables.items[2].refresh && p.tables.items[3].refresh) << "failed items stay marked for refresh";

    // CODE unchanged must be entered; NOTE now passes and loses its mark.
    std::memset(previous(2), ' ', 6);
    set_value(p, 2, "");
    set_value(p, 3, "X");
    p.frame.cursor_request = cursor_request::kNone;
    EXPECT_FALSE(fp_vfy_itms(p));
    EXPECT_EQ(take_messages(p), texts({kMsgEntryRequired}));
    EXPECT_EQ(std::vector<bool>({marked(window, 3), marked(window, 4)}), std::vector<bool>({true, false}));

    set_value(p, 2, "C");
    p.frame.cursor_request = cursor_request::kNone;
    EXPECT_TRUE(fp_vfy_itms(p));
    EXPECT_EQ(take_messages(p), std::vector<std::string>{});
    EXPECT_FALSE(marked(window, 3));
    EXPECT_EQ(p.frame.cursor_request, cursor_request::kNone) << "no cursor request when all pass";
  });
}

}  // namespace
}  // namespace vorn::test
