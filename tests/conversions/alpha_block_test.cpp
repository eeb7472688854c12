// Alpha and logic fields through compiled conversion blocks: cv_cmpl sets
// the field up from hand-made ELEMENT and ITEM records, cv_to_int and
// cv_to_ext reach the converters through the slots cv_init fills, and
// cv_get_universal turns a block's displayed constant into its value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alpha_test_support.h"
#include "conversion_test_support.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "conversions/date_internal.h"
#include "conversions/date_stored_forms.h"
#include "conversions/universal_value.h"
#include "universal_test_support.h"

namespace vorn::test {
namespace {

class AlphaBlock : public ::testing::Test {
 protected:
  // The block of an element (with its token group loaded, as a process
  // loads it), placed by an item record when one is given.
  static cnv compiled(const ElementRecord& e, const ItemRecord* item = nullptr) {
    sitm s;
    EXPECT_TRUE(cv_bld_sitm(s, e.data(), item ? item->data() : nullptr, "0LA", "00"));
    cnv block;
    EXPECT_TRUE(cv_cmpl(block, s, nullptr)) << block.status;
    if (block.alpha.token_handle != 0)
      block.alpha.token_handle = cv_load_token("0LA", "00", block.alpha.token_kind, block.alpha.domain);
    return block;
  }
  static std::string stored(const Field& f) { return std::string(f.stored.begin(), f.stored.end()); }

  CapturedReports reports;
  ColourTokens tokens;  // the layer over memory files, with the colours domain
};

TEST_F(AlphaBlock, JustificationAndMasksBothWays) {
  struct Case {
    const char* what;
    uint8_t justification;  // the element's code: 1 left, 2 spread, 3 right, 4 centre, else as is
    char fill;
    uint16_t length;
    const char* mask;
    std::string typed;
    std::string stored;  // also what the display shows again
  };
  const Case cases[] = {
      {"right with fill", 3, '*', 10, "", "ABC", "*******ABC"},
      {"right, its own display read back", 3, '*', 10, "", "*******ABC", "*******ABC"},
      {"centre", 4, ' ', 10, "", "HELLO", "   HELLO  "},
      {"spread", 2, ' ', 11, "", "A B C", "A    B    C"},
      {"left drops leading blanks", 1, '_', 8, "", "  AB", "AB______"},
      {"as is keeps them", 0, ' ', 8, "", "  AB CD", "  AB CD "},
      // The display holds the mask's literals; the text under them is not
      // read.
      {"edit mask", 1, ' ', 8, "###-####", "123-4567", "123-4567"},
      {"edit mask, right justified", 3, '0', 8, "###-####", "   - 345", "000-0345"},
  };
  for (const Case& c : cases) {
    ElementRecord e(1, c.length);
    e.set("justification", c.justification).byte("pad_char", c.fill).text("edit_mask", c.mask);
    Field f(compiled(e));
    ASSERT_EQ(f.block.display_size, c.length) << c.what;
    f.type(c.typed);
    ASSERT_TRUE(cv_to_int(f.block)) << c.what;
    EXPECT_EQ(f.block.status, kCnvStatusOk) << c.what;
    EXPECT_EQ(stored(f), c.stored) << c.what;
    f.type("");
    ASSERT_TRUE(cv_to_ext(f.block)) << c.what;
    EXPECT_EQ(f.shown(), c.stored) << c.what;
    EXPECT_EQ(f.guard(), '#') << c.what;
  }
}

TEST_F(AlphaBlock, WordWrapOverTheItemsRows) {
  // Three rows of ten in a window twelve wide: the rows are twelve apart.
  ElementRecord e(1, 40);
  e.set("justification", 1).text("blank_handling", "1");
  const ItemRecord item(1, 3, 10);
  sitm s;
  ASSERT_TRUE(cv_bld_sitm(s, e.data(), item.data(), "0LA", "00"));
  const cnv_window window{24, 12};
  cnv block;
  ASSERT_TRUE(cv_cmpl(block, s, &window));
  ASSERT_EQ(block.alpha.justification, kJustLeft | kJustWordWrap);
  ASSERT_EQ(block.alpha.text_flag, 1);  // not an entry screen: a text field
  ASSERT_EQ(ctl.fill_char, '_');        // the paragraph mark

  struct Case {
    const char* what;
    std::string stored;
    std::string shown;  // the three rows, joined by "|"
  };
  const Case cases[] = {
      {"breaks at blanks", "The quick brown fox jumps", "The quick |brown fox |jumps     "},
      {"a paragraph mark ends a row and shows as a blank", "Dear Sir_Thanks", "Dear Sir  |Thanks    |          "},
      {"a word longer than a row runs on", "abcdefghijklmnop qr", "abcdefghij|klmnop qr |          "},
  };
  for (const Case& c : cases) {
    Field f(block);
    std::memset(f.stored.data(), ' ', f.stored.size());
    std::memcpy(f.stored.data(), c.stored.data(), c.stored.size());
    ASSERT_TRUE(cv_to_ext(f.block)) << c.what;
    std::string rows;
    for (int r = 0; r < 3; ++r) {
      if (r) rows += '|';
      rows.append(f.display.data() + r * 12, 10);
      EXPECT_EQ(std::string(f.display.data() + r * 12 + 10, 2), "##") << c.what << ": past row " << r + 1;
    }
    EXPECT_EQ(rows, c.shown) << c.what;
  }

  // Typed rows are read back as one text, runs of blanks made one.
  Field f(block);
  std::memset(f.display.data(), ' ', f.display.size() - 1);
  std::memcpy(f.display.data(), "The   big ", 10);
  std::memcpy(f.display.data() + 12, "  brown", 7);
  ASSERT_TRUE(cv_to_int(f.block));
  EXPECT_EQ(stored(f), "The big brown" + std::string(27, ' '));
}

TEST_F(AlphaBlock, TokenFieldsShowAndStoreTheirTokens) {
  // A number element with a token domain stores the token's number.
  ElementRecord number_element(5, 2);
  number_element.set("token_len", 10).text("ref_name", "COLOUR");
  Field number(compiled(number_element));
  ASSERT_EQ(number.block.display_size, 10);
  put_i16(number.stored.data(), 0, 2);
  ASSERT_TRUE(cv_to_ext(number.block));
  EXPECT_EQ(number.shown(), "GREEN     ");
  struct Typed {
    std::string text;
    int16_t stored;
  };
  for (const Typed& t : {Typed{"BLUE", 3}, Typed{"RED", 1}, Typed{"GR", 2}, Typed{"YELLOW", -1}, Typed{"", -1}}) {
    number.type(t.text);
    ASSERT_TRUE(cv_to_int(number.block)) << t.text;
    EXPECT_EQ(get_i16(number.stored.data(), 0), t.stored) << t.text;
  }
  put_i16(number.stored.data(), 0, 9);  // a number the domain does not hold
  ASSERT_TRUE(cv_to_ext(number.block));
  EXPECT_EQ(number.shown(), "??????????");

  // The block's token text flag: the stored value holds the token's text.
  Field by_text(compiled(number_element), 10);
  by_text.block.token_text = 1;
  by_text.type("BLUE");
  ASSERT_TRUE(cv_to_int(by_text.block));
  EXPECT_EQ(stored(by_text), "BLUE      ");

  // An alpha element with a token domain stores the text, which must be a
  // token.
  ElementRecord text_element(1, 10);
  text_element.set("token_len", 10).text("ref_name", "COLOUR");
  Field text(compiled(text_element));
  text.type("RED");
  ASSERT_TRUE(cv_to_int(text.block));
  EXPECT_EQ(stored(text), "RED       ");
  text.type("PURPLE");
  EXPECT_FALSE(cv_to_int(text.block));
  EXPECT_EQ(text.block.status, kCnvStatusTokenMissing);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(AlphaBlock, LogicFieldsInALanguageWhoseYesIsY) {
  ASSERT_EQ(std::string(ctl.yes_no, 4), "yYnN");
  Field f(compiled(ElementRecord(11, 1)));
  struct Typed {
    char typed;
    bool ok;
    char stored, shown;
  };
  for (const Typed& t : {Typed{'y', true, '1', 'Y'}, Typed{'N', true, '0', 'N'}, Typed{' ', true, ' ', ' '},
                         Typed{'X', false, '?', 'X'}}) {
    f.type(std::string(1, t.typed));
    EXPECT_EQ(cv_to_int(f.block), t.ok) << t.typed;
    if (!t.ok) {
      EXPECT_EQ(f.block.status, kCnvStatusBadLogic) << t.typed;
    }
    EXPECT_EQ(f.stored[0], t.stored) << t.typed;
    EXPECT_EQ(f.display[0], t.shown) << t.typed;
  }

  f.stored[0] = '1';
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.shown(), "Y");
  f.stored[0] = 'Z';
  EXPECT_FALSE(cv_to_ext(f.block));
  EXPECT_EQ(f.block.status, kCnvStatusBadLogic);
  EXPECT_EQ(f.shown(), " ");
  // The null value displays blank.
  const uint8_t null_value = '0';
  f.block.null_value = const_cast<uint8_t*>(&null_value);
  f.stored[0] = '0';
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.shown(), " ");
  EXPECT_EQ(f.guard(), '#');
}

// A block pointed at a constant's text, as the compilers point it.
struct ConstantBlock {
  cnv block;
  std::string text;
  uint8_t shared = 9;
  ConstantBlock(const cnv& compiled, std::string constant) : block(compiled), text(std::move(constant)) {
    block.display = text.data();
    block.rows = 1;
    block.columns = static_cast<int32_t>(text.size());
    block.display_size = static_cast<uint16_t>(text.size());
    block.row_stride = static_cast<uint32_t>(text.size());
  }
  bool run(int keep_type) { return cv_get_universal(block, keep_type, &shared, nullptr); }
  std::string value_hex() const { return hex(block.value, block.stored_len); }
};

TEST_F(AlphaBlock, UniversalValuesOfBlocks) {
  // A shared binary constant of the field's width.
  ElementRecord binary(5, 2);
  binary.set("digits", 5).text("edit_mask", "99999");
  ConstantBlock ten(compiled(binary), "10");
  ASSERT_TRUE(ten.run(1));
  EXPECT_EQ(ten.shared, 1);
  EXPECT_EQ(ten.block.value, &ctl.bin_consts[kTen].b16);
  EXPECT_EQ(ten.block.value_indirect, 0);
  EXPECT_EQ(ten.block.data_type, 5);

  // A packed constant without keep_type: the universal packed form.
  ElementRecord packed(8, 3);
  packed.set("digits", 4).set("decimals", 1).text("edit_mask", "9999.9");
  ConstantBlock amount(compiled(packed), "1.25");
  ASSERT_TRUE(amount.run(0));
  EXPECT_EQ(amount.shared, 0);
  EXPECT_EQ(amount.block.data_type, 8);
  EXPECT_EQ(amount.block.stored_len, 2);
  EXPECT_EQ(amount.block.num.int_digits, 1);
  EXPECT_EQ(amount.block.num.decimals, 2);
  EXPECT_EQ(amount.value_hex(), "125C");
  EXPECT_EQ(static_cast<const void*>(amount.block.value), cv_scratch_buffer(1));

  // An alpha constant kept in the field's form, and a blank token number.
  ElementRecord right(1, 6);
  right.set("justification", 3).byte("pad_char", '*');
  ConstantBlock abc(compiled(right), "ABC");
  ASSERT_TRUE(abc.run(1));
  EXPECT_EQ(std::string(static_cast<const char*>(abc.block.value), abc.block.stored_len), "***ABC");
  ElementRecord colour(5, 2);
  colour.set("token_len", 10).text("ref_name", "COLOUR");
  ConstantBlock none(compiled(colour), "   ");
  ASSERT_TRUE(none.run(0));
  EXPECT_EQ(none.shared, 1);
  EXPECT_EQ(none.value_hex(), "FFFF");
  ConstantBlock blue(compiled(colour), "BLUE");
  ASSERT_TRUE(blue.run(0));
  EXPECT_EQ(blue.block.stored_len, 4);
  EXPECT_EQ(blue.value_hex(), "03000000");

  // A logic constant in the language's yes.
  ConstantBlock yes(compiled(ElementRecord(11, 1)), "Y");
  ASSERT_TRUE(yes.run(1));
  EXPECT_EQ(yes.block.value, &ctl.logic_chars[0]);
  ConstantBlock other(compiled(ElementRecord(11, 1)), "X");
  EXPECT_FALSE(other.run(1));

  // A date constant of fewer elements than its field narrows the block to a
  // binary date of its own elements.
  ElementRecord date(7, 8);
  date.set("digits", 8).set("decimals", 1).text("edit_mask", "0807060504030201");
  ConstantBlock day(compiled(date), "20240229--------");
  ASSERT_TRUE(day.run(0));
  EXPECT_EQ(day.block.data_type, kDateBinary);
  EXPECT_EQ(day.block.stored_len, 4);
  EXPECT_EQ(day.block.date.hi, 8);
  EXPECT_EQ(day.block.date.lo, 5);
  uint8_t word[4];
  put_i32(word, 0, binary_date_word(2024, 60));
  EXPECT_EQ(day.value_hex(), hex(word, 4));
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorn::test
