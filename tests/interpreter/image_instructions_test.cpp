// The image instructions on a process that shows an image with a repeated
// field (image_fixture.h): the cursor tests of AT FIELD, POSITION, the
// attribute verbs read back from the window's cells, BLANK and DISPLAY,
// and the message verbs.
#include <functional>
#include <optional>

#include "core/message_file.h"
#include "core/message_record.h"
#include "core/option_codes.h"
#include "core/process_request.h"
#include "files/front/record_access.h"
#include "image_fixture.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/process_messages.h"
#include "session/messages.h"

namespace vorn::test {
namespace {

constexpr uint32_t kWidth = 10;  // level 1 of the condition word
// Builds the whole expected word: the starting word with result r (1 true, 2 false) set at kWidth.
// Comparing whole words also shows a change at any other level.
uint32_t condition(uint32_t r) { return cond_word_set(kConditionStart, r, kWidth); }

// ---- AT FIELD

struct AtFieldCase {
  const char* what;
  uint16_t opcode;
  const char* application;
  const char* name;
  uint32_t length_1, length_2;  // the operand lengths: occurrence and count
  CursorPlace cursor;
  bool scroll_region, scroll_is_current;
  uint32_t expected;                     // 1 true, 2 false
  uint16_t occurrence, count;            // the cursor occurrence afterwards
};

// Runs each cursor test as one table row: the row sets the cursor and scroll flags that the seams
// answer with, and the condition word and the cursor occurrence are read back.
class AtField : public ImageTest {
 public:
  void run_case(const AtFieldCase& c) {
    SCOPED_TRACE(c.what);
    cursor = c.cursor;
    scroll_region = c.scroll_region, scroll_is_current = c.scroll_is_current;
    // 99 is a value no row expects, so a row expecting 0, 0 passes only if the instruction itself
    // clears both cells when it finds no item.
    values.cursor_occurrence[0] = values.cursor_occurrence[1] = 99;
    // The opcode here only picks which instruction is encoded. There is no default, so a row with
    // an unlisted number would run whatever bytes 1:0 already holds.
    switch (c.opcode) {
      case 600: encode(at({1, 0}), named(inst::at_field_any{.width = kWidth}, c.application, c.name)); break;
      case 602: encode(at({1, 0}), named(inst::at_field_appl{.width = kWidth}, c.application, c.name)); break;
      case 604: encode(at({1, 0}), named(inst::at_field{.width = kWidth}, c.application, c.name)); break;
      case 606: encode(at({1, 0}), named(inst::at_field_occ{.width = kWidth}, c.application, c.name)); break;
      case 608: encode(at({1, 0}), named(inst::at_field_item{.width = kWidth}, c.application, c.name)); break;
    }
    ii_blk blk;
    // The occurrence and the item count travel as operand lengths in the instruction block, not in
    // the encoded instruction. Forms that take neither get 0.
    blk.len[0] = static_cast<uint16_t>(c.length_1);
    blk.len[1] = static_cast<uint16_t>(c.length_2);
    step(blk);
    EXPECT_EQ(blk.cond, condition(c.expected));
    EXPECT_EQ(values.cursor_occurrence[0], c.occurrence);
    EXPECT_EQ(values.cursor_occurrence[1], c.count);
    // The instruction steps over its own 32 bytes whether the test came out true or false.
    EXPECT_EQ(blk.ip, at({1, 32}));
  }
};

// Items are 8 wide from column 3, so each covers columns 3 to 10 of its row. A cursor at 4,5 is on
// the third item of occurrence 1, giving 1 and 3; at 5,3 it is on the first item of occurrence 2,
// giving 2 and 1.
TEST_F(AtField, FindsTheItemUnderTheCursorAndCountsWithinItsOccurrence) {
  // The two scroll region rows are decided by the flags and not by the items: with the region
  // current the answer is true although 11,30 holds no item, and with it elsewhere the answer is
  // false although 4,5 does. Both leave the occurrence at 0, 0.
  const AtFieldCase cases[] = {
      {"any field: the third item of occurrence 1", 600, "", "", 0, 0, {4, 5}, false, false, 1, 1, 3},
      {"any field: occurrence 2 counts from 1 again", 600, "", "", 0, 0, {5, 3}, false, false, 1, 2, 1},
      {"any field: the cursor on no item", 600, "", "", 0, 0, {11, 30}, false, false, 2, 0, 0},
      {"any field: the cursor row 0", 600, "", "", 0, 0, {0, 0}, false, false, 2, 0, 0},
      {"any field: the scroll region is the current window", 600, "", "", 0, 0, {11, 30}, true, true, 1, 0, 0},
      {"a scroll region elsewhere: false without a search", 600, "", "", 0, 0, {4, 5}, true, false, 2, 0, 0},
      {"one application: another's item", 602, "CUS", "", 0, 0, {4, 5}, false, false, 2, 0, 0},
      {"one application: its item", 602, "CUS", "", 0, 0, {9, 10}, false, false, 1, 1, 1},
      {"the field: any of its items", 604, "ORD", "QTY", 0, 0, {5, 10}, false, false, 1, 2, 1},
      {"the field: another field's item", 604, "ORD", "QTY", 0, 0, {7, 3}, false, false, 2, 0, 0},
      {"the occurrence: its second item", 606, "ORD", "QTY", 1, 0, {3, 3}, false, false, 1, 1, 2},
      {"the occurrence: an item of another", 606, "ORD", "QTY", 2, 0, {3, 3}, false, false, 2, 0, 0},
      {"one item: it holds the cursor", 608, "ORD", "QTY", 1, 2, {3, 10}, false, false, 1, 1, 2},
      {"one item: another item of it holds it", 608, "ORD", "QTY", 1, 2, {4, 3}, false, false, 2, 0, 0},
      {"a date item (its last column)", 604, "ORD", "DUE", 0, 0, {7, 10}, false, false, 1, 1, 1},
  };
  for (const AtFieldCase& c : cases) run_case(c);
}

TEST_F(AtField, AnItemTheProcessHasNotReachedEndsTheSearch) {
  // The first QTY item belongs to an entry group beyond the process's.
  set_item(0, [](FixtureItem& i) { i.level = 3; });
  // The cursor is on the third QTY item, whose level is still 0. A false result therefore means
  // the search stopped at the first item, of level 3, and did not just skip it.
  level = 1;
  run_case({"ends at the first item", 604, "ORD", "QTY", 0, 0, {4, 5}, false, false, 2, 0, 0});
  mode = 7;  // changing a record: every item takes part
  // The count is 3 and not 2 because the first item is counted again.
  run_case({"in change mode it takes part", 604, "ORD", "QTY", 0, 0, {4, 5}, false, false, 1, 1, 3});
}

// With no image the condition word is left as it started, which differs from a false result, and
// the cursor occurrence is not looked at here.
TEST_F(AtField, WithoutAnImageOnlyAdvances) {
  shows_image = false;
  ii_blk blk;
  step_one(named(inst::at_field{.width = kWidth}, "ORD", "QTY"), blk);
  EXPECT_EQ(blk.cond, kConditionStart);
  EXPECT_EQ(blk.ip, at({1, 32}));
}

// ---- POSITION

class Position : public ImageTest {};

// The limits are the 24 by 80 screen that the image seam reports, not the 12 by 40 window. Row 99
// becomes 24, and 0,-5 becomes 1,1; the clipped place is also written back to the target.
TEST_F(Position, ATargetIsClippedToTheScreenAndTheCursorMovesOnlyOntoAnItemStart) {
  struct Case {
    int32_t row, column;
    int32_t target_row, target_column;
    CursorPlace cursor;
  } cases[] = {
      {3, 3, 3, 3, {3, 3}},        // an item starts there
      {3, 4, 3, 4, {0, 0}},        // inside an item, not at its start
      {99, 3, 24, 3, {0, 0}},      // below the screen: its last row
      {0, -5, 1, 1, {0, 0}},       // before it: row and column 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    values.target = {c.row, c.column};
    // No item starts at 8,8 and no row expects it, so a leftover cursor can't pass for a result.
    // Any target that is not an item start must set it to 0,0.
    cursor = {8, 8};
    ii_blk blk;
    step_one(inst::position_xy{}, blk);
    EXPECT_EQ(values.target.row, c.target_row);
    EXPECT_EQ(values.target.column, c.target_column);
    // The request goes out with the clipped target in every row, even where the cursor itself ends
    // at 0,0.
    EXPECT_EQ(request, image_cursor::kToPosition);
    EXPECT_EQ(requested.row, c.target_row);
    EXPECT_EQ(requested.column, c.target_column);
    EXPECT_EQ(cursor.row, c.cursor.row);
    EXPECT_EQ(cursor.column, c.cursor.column);
    EXPECT_EQ(blk.ip, at({1, 32}));
  }
}

// Lengths of 0 stand for the first: the plain field form lands on row 2, occurrence 2 alone on its
// first item in row 5, and occurrence 1 with count 3 on row 4.
TEST_F(Position, OnAFieldDefaultsToTheFirstItemOfTheFirstOccurrence) {
  struct Case {
    const char* what;
    uint16_t opcode;
    const char* name;
    uint32_t length_1, length_2;  // the operand lengths: occurrence and count
    CursorPlace expected;
  } cases[] = {
      {"the field", 646, "QTY", 0, 0, {2, 3}},
      {"its second occurrence", 648, "QTY", 2, 0, {5, 3}},
      {"the third item of occurrence 1", 612, "QTY", 1, 3, {4, 3}},
      {"an item the image does not show", 612, "QTY", 1, 4, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are reset for each row, so that a move or a request left from the row before can't
    // satisfy the checks.
    cursor = {9, 9};
    request = 0;
    ii_blk blk;
    blk.len[0] = static_cast<uint16_t>(c.length_1);
    blk.len[1] = static_cast<uint16_t>(c.length_2);
    if (c.opcode == 646) step_one(named(inst::position_field{.width = kWidth}, "ORD", c.name), blk);
    if (c.opcode == 648) step_one(named(inst::position_occ{.width = kWidth}, "ORD", c.name), blk);
    if (c.opcode == 612) step_one(named(inst::position_item{.width = kWidth}, "ORD", c.name), blk);
    EXPECT_EQ(cursor.row, c.expected.row);
    EXPECT_EQ(cursor.column, c.expected.column);
    // Occurrence 1 has only three items, so asking for the fourth finds nothing: the cursor is
    // cleared to 0,0 but no move is requested, and request keeps its 0.
    if (c.expected.row != 0) {
      EXPECT_EQ(request, image_cursor::kToItem);
      EXPECT_EQ(requested.row, c.expected.row);
      EXPECT_EQ(values.target.row, c.expected.row);
    } else {
      EXPECT_EQ(request, 0);
    }
    EXPECT_EQ(blk.ip, at({1, 32}));
  }
}

// ---- attribute verbs

// The masks the compiler stores for each verb.
struct Verb {
  const char* name;
  uint16_t code;
  // The results below fit this reading: the bits under mask_2 are taken from mask_1, and the bits
  // of mask_3 are cleared. BLINK on cells with 0x040 sets 0x200 and drops 0x040; DIM sets nothing
  // and clears both.
  uint32_t mask_1, mask_2, mask_3;
};
// The verbs that switch bits off carry the complement in mask_1: 0xFFFFEFBA is every bit except
// 0x1045, and 0xFFFFFEFF every bit except 256. The 4165 of OK INPUT is 0x1045 in decimal.
constexpr Verb kBlink{"BLINK", 10, 512, 512, 64}, kBright{"BRIGHT", 11, 64, 64, 512}, kDim{"DIM", 27, 0, 64, 512},
    kInverse{"INVERSE", 41, 128, 128, 0}, kNoInput{"NO INPUT", 46, 0xFFFFEFBA, 0x1045, 0},
    kNoUline{"NO ULINE", 48, 0xFFFFFEFF, 256, 0}, kNormal{"NORMAL", 49, 0xFFFFFF7F, 128, 0},
    kOkInput{"OK INPUT", 50, 4165, 4165, 0}, kUline{"ULINE", 81, 256, 256, 0};

class AttributeVerbs : public ImageTest {
 public:
  // Applies the verb to the first item of the given item's occurrence, because occurrence_2 is
  // fixed at 1. Pass 0, 3, 4 or 5; with 1 or 2 the verb would land on item 0.
  void apply(const Verb& v, size_t item) {
    ii_blk blk;
    inst::attr_field i = named(inst::attr_field{}, items[item].application, items[item].name);
    i.occurrence_1 = items[item].occurrence, i.occurrence_2 = 1;
    i.mask_1 = v.mask_1, i.mask_2 = v.mask_2, i.mask_3 = v.mask_3, i.verb = v.code;
    step_one(i, blk);
    EXPECT_EQ(blk.ip, at({1, 88}));
  }
};

TEST_F(AttributeVerbs, EachVerbChangesItsBitsOnTheItemsCells) {
  struct Case {
    Verb verb;
    uint32_t before, after;  // the cells' bits besides the field start's
  } cases[] = {
      {kBlink, 0x040, 0x200},           // a bright item blinks instead
      {kBright, 0x200, 0x040},          // a blinking one stops blinking
      {kDim, 0x240, 0x000},
      {kInverse, 0x000, 0x080},
      {kNormal, 0x080, 0x000},
      {kUline, 0x000, 0x100},
      {kNoUline, 0x100, 0x000},
      {kNoInput, 0x000, 0x000},         // the input bits go (below)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb.name);
    FixtureItem& qty = items[3];
    qty.attributes = 0xFFFFFFFF;
    // Rewrites the first cell's attribute in full, so each row starts from its own bits and not
    // from what the previous verb left.
    const Chr start{qty.row, qty.column, 1, qty.width, kStartCells | c.before, 0, 0, 0};
    ASSERT_TRUE(wm_upd_chr(window, &start, 0xFFFFFFFF));
    apply(c.verb, 3);
    // NO INPUT also takes bits out of the field start itself: 0x000F without 0x1045 leaves 0x000A.
    // The other verbs leave those bits alone.
    const uint32_t kept = c.verb.code == kNoInput.code ? kStartCells & ~0x1045u : kStartCells;
    EXPECT_EQ(cells(3), kept | c.after);
    EXPECT_EQ(cells(2), kStartCells);  // the other items keep theirs
  }
}

// An item's input state is kept in three places that must agree: its input flag, its attribute
// word and the window's cells. The first half checks that the verbs change them, the second that a
// refused verb changes neither the flag nor the cells.
TEST_F(AttributeVerbs, TheInputVerbsOpenAndCloseTheItemUnlessTheModeForbids) {
  FixtureItem& qty = items[3];
  apply(kNoInput, 3);
  EXPECT_EQ(qty.input, 0);
  EXPECT_EQ(qty.attributes & 0x1045u, 0u);
  apply(kOkInput, 3);
  EXPECT_EQ(qty.input, 1);
  EXPECT_EQ(qty.attributes & 0x1045u, 0x1045u);
  EXPECT_EQ(cells(3) & 0x1045u, 0x1045u);

  struct Case {
    const char* what;
    Verb verb;
    uint8_t mode;
    bool capable;
    int32_t input_bit;
  } unchanged[] = {
      {"OK INPUT in inquire mode", kOkInput, 3, true, -1},
      {"OK INPUT on an item that takes no input", kOkInput, 1, false, -1},
      {"OK INPUT without the item's security bit", kOkInput, 1, true, kDeniedBit},
      {"NO INPUT in select mode", kNoInput, 6, true, -1},
  };
  for (const Case& c : unchanged) {
    SCOPED_TRACE(c.what);
    // Placing the item again resets its cells to the start attribute, so the cells must be read
    // after this. It changes the item in place, so the qty reference stays valid.
    set_item(3, [&](FixtureItem& i) { i.input_capable = c.capable, i.input_bit = c.input_bit; });
    mode = c.mode;
    // Starts the item in the state opposite to what the verb would give, or a refusal would look
    // the same as success. The cells show it too: 0x000F lacks 0x1040, which OK INPUT would add,
    // and has 0x0005, which NO INPUT would remove.
    const uint8_t input = c.verb.code == kOkInput.code ? 0 : 1;
    qty.input = input;
    qty.attributes = c.verb.code == kOkInput.code ? 0 : 0xFFFFFFFF;
    const uint32_t before = cells(3);
    apply(c.verb, 3);
    EXPECT_EQ(qty.input, input);
    EXPECT_EQ(cells(3), before);
  }
}

TEST_F(AttributeVerbs, ADateItemIsShownAgainWholeWhenItsInputChanges) {
  apply(kNoInput, 4);
  apply(kBright, 4);
  apply(kOkInput, 4);
  // Two calls for three verbs: NO INPUT and OK INPUT each show the item again, while BRIGHT
  // between them does not. A mask of 0 asks for no attribute change.
  const std::vector<ShowCall> expected{{4, false, 0, 0}, {4, false, 0, 0}};
  EXPECT_EQ(shows, expected);
  apply(kOkInput, 3);  // not a date item
  EXPECT_EQ(shows, expected);
}

TEST_F(AttributeVerbs, BlinkRequestsTheCursorOnTheItem) {
  apply(kBlink, 3);
  EXPECT_EQ(request, image_cursor::kToItem);
  EXPECT_EQ(requested.row, 5);
  EXPECT_EQ(requested.column, 3);
}

// The three parts build on each other: the underline set on every item first is still expected in
// the cells checked after the register form and after the image is gone.
TEST_F(AttributeVerbs, EveryItemOrOneFromTheRegistersOrNoneWithoutAnImage) {
  ii_blk blk;
  step_one(inst::attr_all{.mask_1 = kUline.mask_1, .mask_2 = kUline.mask_2, .mask_3 = 0, .verb = kUline.code}, blk);
  EXPECT_EQ(blk.ip, at({1, 52}));
  for (size_t n = 0; n < items.size(); ++n) EXPECT_EQ(cells(n), kStartCells | 0x100) << n;

  inst::attr_field_regs regs = named(inst::attr_field_regs{}, "ORD", "QTY");
  regs.mask_1 = kInverse.mask_1, regs.mask_2 = kInverse.mask_2, regs.verb = kInverse.code;
  ii_blk by_registers;
  // Register 1 gives the occurrence and register 2 the item within it, so 1 and 2 select the
  // second QTY item, index 1.
  set_occurrence_register(by_registers, 1, 1);
  set_occurrence_register(by_registers, 2, 2);
  step_one(regs, by_registers);
  EXPECT_EQ(by_registers.ip, at({1, 76}));
  // INVERSE adds 0x080 to the underline's 0x100, giving 0x180; the first item keeps the underline
  // alone.
  EXPECT_EQ(cells(1), kStartCells | 0x180);
  EXPECT_EQ(cells(0), kStartCells | 0x100);

  shows_image = false;
  ii_blk none;
  // This would remove the underline if it reached the cells. Without an image it must leave them
  // as they are and report no error.
  step_one(inst::attr_all{.mask_1 = 0, .mask_2 = 0x100, .mask_3 = 0, .verb = kNoUline.code}, none);
  EXPECT_EQ(cells(0), kStartCells | 0x100);
  EXPECT_EQ(reports.count(), 0u);
}

// ---- BLANK and DISPLAY

class BlankAndDisplay : public ImageTest {};

TEST_F(BlankAndDisplay, ShowTheItemsBlankOrOpenAndAnItemTheUserMayNotSeeClosed) {
  // Denies the user the display bit of CUS NAME, the only item whose show call should then carry
  // an attribute change.
  set_item(5, [](FixtureItem& i) { i.display_bit = kDeniedBit; });
  ii_blk blk;
  step_one(inst::show_all{.blank = 1}, blk);
  EXPECT_EQ(blk.ip, at({1, 8}));
  // In key order: CUS NAME first, then ORD DUE, then the QTY items.
  const std::vector<ShowCall> all{{5, true, 0x10, 0x10}, {4, true, 0, 0}, {0, true, 0, 0},
                                  {1, true, 0, 0},       {2, true, 0, 0}, {3, true, 0, 0}};
  // The index is the item's place in the fixture's list, so 5, 4, 0 shows the order by
  // application, name and occurrence. Only the denied item gets 0x10 set under mask 0x10.
  EXPECT_EQ(shows, all);

  shows.clear();
  inst::show_field one = named(inst::show_field{}, "ORD", "QTY");
  // Occurrence 1, item 3 is index 2 in the expected calls; the registers below, 2 and 1, select
  // index 3.
  one.occurrence_1 = 1, one.occurrence_2 = 3, one.blank = 0;
  step_one(one, blk);
  EXPECT_EQ(blk.ip, at({1, 44}));
  inst::show_field_regs regs = named(inst::show_field_regs{}, "ORD", "QTY");
  regs.blank = 1;
  set_occurrence_register(blk, 1, 2);
  set_occurrence_register(blk, 2, 1);
  step_one(regs, blk);
  EXPECT_EQ(blk.ip, at({1, 32}));
  // Showing an item open passes mask 0x10 with that bit off, which clears it. Blanking an item the
  // user may see passes a mask of 0.
  const std::vector<ShowCall> two{{2, false, ~0x10u, 0x10}, {3, true, 0, 0}};
  EXPECT_EQ(shows, two);
}

// The output_case flag alone stops both all-item instructions: there are no show calls, the cells
// stay as they started, and no error is reported.
TEST_F(BlankAndDisplay, AnOutputProcessWithoutItsReportSideShowsNothing) {
  output_case = true;
  ii_blk blk;
  step_one(inst::show_all{.blank = 0}, blk);
  step_one(inst::attr_all{.mask_1 = kUline.mask_1, .mask_2 = kUline.mask_2, .mask_3 = 0, .verb = kUline.code}, blk);
  EXPECT_TRUE(shows.empty());
  EXPECT_EQ(cells(0), kStartCells);
  EXPECT_EQ(reports.count(), 0u);
}

// ---- messages

class MessageVerbs : public ImageTest {
 public:
  void SetUp() override {
    ImageTest::SetUp();
    list = la_create_fi(kProcessMessageText, ctl.sys_level);
    // A fatal failure in SetUp makes the test framework skip the test body, so no verb runs with a
    // null message file.
    ASSERT_NE(list, nullptr);
    process.message_file = list;
  }
  // The kind selects the verb: 0 message, 1 warning, 2 error, 3 cancel. Each call runs in a new
  // block and a new event-point context, so step_ctx afterwards describes this one instruction.
  void send(const std::string& text, uint32_t kind) {
    ii_blk blk;
    step_one(inst::message_text{.text = constant(text), .length = static_cast<uint16_t>(text.size()), .kind = kind},
             blk);
  }
  // Reads the file from record 1 to its end, as pairs of kind and text in file order. The result
  // is empty if the start can't be found, and a record that does not decode is left out.
  std::vector<std::pair<uint16_t, std::string>> messages() {
    std::vector<std::pair<uint16_t, std::string>> out;
    std::vector<uint8_t> record(message_record_width(kProcessMessageText));
    uint16_t length = 0;
    if (!start_at(list, 1, nullptr, 0)) return out;
    while (read_next_into(list, record.data(), static_cast<uint16_t>(record.size()), &length)) {
      const std::optional<MessageRecord> m = decode_message_record({record.data(), length});
      // The text is copied into its own string because the next read reuses the record buffer.
      if (m) out.emplace_back(m->kind, std::string(m->text));
    }
    return out;
  }
  arb* list = nullptr;
};

TEST_F(MessageVerbs, MessagesWarningsAndErrorsReachTheMessageFile) {
  // The event point counts its warnings and errors too: the record calls
  // refuse their file work after code that reported an error.
  send("HELLO", 0);
  EXPECT_EQ(step_ctx.warnings + step_ctx.errors, 0u);
  send("LOW STOCK", 1);
  EXPECT_EQ(step_ctx.warnings, 1u);
  EXPECT_EQ(step_ctx.errors, 0u);
  send("NO CUSTOMER", 2);
  // The warning of the send before is gone because step begins a new context. The process's own
  // counts run on across sends, so at the end both stand at 1.
  EXPECT_EQ(step_ctx.warnings, 0u);
  EXPECT_EQ(step_ctx.errors, 1u);
  std::string field_text = "FROM A FIELD";
  ii_blk blk;
  // The block holds only a pointer to the text, so the string must outlive the step; the length
  // comes from the instruction.
  blk.opnd[0] = reinterpret_cast<uint8_t*>(field_text.data());
  step_one(inst::message_field{.length = static_cast<uint16_t>(field_text.size()), .kind = 0}, blk);
  EXPECT_EQ(blk.ip, at({1, 16}));
  // Warnings and errors are stored with their label and a dash in front, while a plain message is
  // stored as sent. The label's length is taken from label_lens.
  const std::string warning = std::string(ctl.labels[kLabelWarning], ctl.label_lens[1]) + " - ";
  const std::string error = std::string(ctl.labels[kLabelError], ctl.label_lens[2]) + " - ";
  const std::vector<std::pair<uint16_t, std::string>> expected{
      {0, "HELLO"}, {1, warning + "LOW STOCK"}, {2, error + "NO CUSTOMER"}, {0, "FROM A FIELD"}};
  EXPECT_EQ(messages(), expected);
  EXPECT_EQ(process.warning_count, 1);
  EXPECT_EQ(process.error_count, 1);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(MessageVerbs, AProcessInvokedWithASubtypeSendsNone) {
  // Any text is suppressed by this request field, and the suppressed error does not count towards
  // the process's errors either.
  process.request[kInvocReq.field("subtype").offset] = 1;
  send("HELLO", 0);
  send("NO CUSTOMER", 2);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(process.error_count, 0);
}

// Kind 3 leaves the event point through protected_call, which is how its code reaches leave_code.
// The option code is set as well, and a blank text adds no record.
TEST_F(MessageVerbs, CancelWithABlankTextLeavesWithFourAndShowsNothing) {
  send(" ", 3);
  EXPECT_EQ(leave_code, kLeaveCancelled);
  EXPECT_EQ(process.option_code, kOptCancel);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(reports.count(), 0u);
}

// Calls the handler directly on a local buffer, without a process or an image. Register 1 staying
// 0 shows that the load touched register 3 and not its neighbour, and the pointer moves past the 8
// bytes.
TEST(OperandRegisterLoads, EachLoadsItsRegister) {
  ii_blk blk;
  uint8_t code[8] = {};
  encode(code, inst::ld_reg_3{.value = 0xBEEF});
  blk.ip = code;
  ep_ctx ctx;
  handlers::ld_reg_3(ctx, blk);
  EXPECT_EQ(occurrence_register(blk, 3), 0xBEEFu);
  EXPECT_EQ(occurrence_register(blk, 1), 0u);
  EXPECT_EQ(blk.ip, code + 8);
}

}  // namespace
}  // namespace vorn::test
