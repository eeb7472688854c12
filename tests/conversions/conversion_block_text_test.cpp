// The text-field routines on a field of 3 rows of 10 columns, laid in a
// window 12 columns wide (so that every row end is a real boundary).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversion_test_support.h"
#include "core/control_block.h"
#include "conversions/conversion_block.h"

namespace vorn::test {
namespace {

constexpr int kRows = 3, kCols = 10, kStride = 12;

// Stand-in alpha converters: the stored value is the rows one after the
// other.
bool rows_to_display(cnv& c) {
  const uint8_t* value = cv_data_addr(c);
  for (int r = 0; r < c.rows; ++r) std::memcpy(c.display + r * c.row_stride, value + r * c.columns, c.columns);
  return true;
}
bool display_to_rows(cnv& c) {
  uint8_t* value = cv_data_addr(c);
  for (int r = 0; r < c.rows; ++r) std::memcpy(value + r * c.columns, c.display + r * c.row_stride, c.columns);
  return true;
}

class TextField : public ::testing::Test {
 protected:
  void SetUp() override {
    alpha_logic_converters.alp_itoe = rows_to_display;
    alpha_logic_converters.alp_etoi = display_to_rows;
    sitm s;
    const ElementRecord e(1, kRows * kCols);
    const ItemRecord item(1, kRows, kCols);
    ASSERT_TRUE(cv_bld_sitm(s, e.data(), item.data(), "APP", "01"));
    const cnv_window window{24, kStride};
    ASSERT_TRUE(cv_cmpl(compiled, s, &window));
    ASSERT_EQ(compiled.row_stride, uint32_t{kStride});
  }

  // The field showing three rows; the two places after each row hold "|".
  void show(Field& f, const std::vector<std::string>& rows) {
    std::memset(f.display.data(), '|', kRows * kStride);
    for (int r = 0; r < kRows; ++r) {
      std::string row = rows[r];
      row.resize(kCols, ' ');
      std::memcpy(f.display.data() + r * kStride, row.data(), kCols);
    }
    ASSERT_TRUE(cv_to_int(f.block));
  }
  std::vector<std::string> rows(const Field& f) const {
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r) {
      out.emplace_back(f.display.data() + r * kStride, kCols);
      EXPECT_EQ(std::string(f.display.data() + r * kStride + kCols, 2), "||") << "row end " << r + 1;
    }
    return out;
  }
  static std::string stored(const Field& f) { return std::string(f.stored.begin(), f.stored.end()); }

  ConversionEngine engine;
  cnv compiled;
};

TEST_F(TextField, PutEndsAParagraphAndMovesToTheNextRow) {
  Field f(compiled);
  show(f, {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ"});
  cnv_position at{1, 4};
  ASSERT_TRUE(cv_txt_put(f.block, at));
  EXPECT_EQ(stored(f), "ABC_EFGHIJKLMNOPQRSTUVWXYZ    ");
  EXPECT_EQ(rows(f)[0], "ABC_EFGHIJ");
  EXPECT_EQ(at.row, 2);
  EXPECT_EQ(at.column, 1);
  // On the last row the position moves one column on.
  at = {3, 7};
  ASSERT_TRUE(cv_txt_put(f.block, at));
  EXPECT_EQ(rows(f)[2], "UVWXYZ_   ");
  EXPECT_EQ(at.row, 3);
  EXPECT_EQ(at.column, 8);
  // The address mode goes back to the value's own address.
  uint8_t* alt = f.stored.data();
  f.block.value_alt = alt;
  f.block.address_mode = kCnvAddressAlt;
  at = {2, 1};
  ASSERT_TRUE(cv_txt_put(f.block, at));
  EXPECT_EQ(f.block.address_mode, kCnvAddressDirect);
  EXPECT_EQ(stored(f), "ABC_EFGHIJ_LMNOPQRSTUVWXYZ_   ");
}

// Change detection compares the rows the field shows, each in its place
// in the window: a change at the end of the last row counts, and showing
// the same value again does not.
TEST_F(TextField, ChangeDetectionLooksAtEveryRow) {
  Field f(compiled);
  show(f, {"HELLO", "WORLD", "AGAIN"});
  f.stored.back() = '!';
  f.block.change = kCnvChangeCheck;
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.block.change, kCnvChanged);
  EXPECT_EQ(rows(f)[2], "AGAIN    !");
  f.block.change = kCnvChangeCheck;
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.block.change, kCnvUnchanged);
}

TEST_F(TextField, EndMovesTheRestToTheEndOfTheField) {
  Field f(compiled);
  show(f, {"HELLO", "WORLD", ""});
  ASSERT_TRUE(cv_txt_end(f.block, {1, 3}));
  EXPECT_EQ(rows(f), (std::vector<std::string>{"HE        ", "       LLO", "     WORLD"}));
  EXPECT_EQ(stored(f), "HE               LLO     WORLD");
  // Already at the end: nothing happens.
  EXPECT_FALSE(cv_txt_end(f.block, {1, 1}));
  EXPECT_EQ(rows(f)[2], "     WORLD");

  // A position after the text only stores the field.
  show(f, {"HELLO", "", ""});
  f.display[1] = 'A';
  ASSERT_TRUE(cv_txt_end(f.block, {2, 1}));
  EXPECT_EQ(rows(f)[0], "HALLO     ");
  EXPECT_EQ(stored(f).substr(0, 5), "HALLO");
}

TEST_F(TextField, PullClosesTheGapAfterThePosition) {
  Field f(compiled);
  show(f, {"AB    CDEF", "GH", ""});
  ASSERT_TRUE(cv_txt_pull(f.block, {1, 2}));
  EXPECT_EQ(rows(f), (std::vector<std::string>{"ABCDEFGH  ", "          ", "          "}));
  EXPECT_EQ(stored(f), "ABCDEFGH" + std::string(22, ' '));

  // From the last column the gap starts on the next row.
  show(f, {"ABCDEFGHIJ", "   KL", "  M"});
  ASSERT_TRUE(cv_txt_pull(f.block, {1, 10}));
  EXPECT_EQ(rows(f), (std::vector<std::string>{"ABCDEFGHIJ", "KL       M", "          "}));

  // Nothing to pull: no gap, only blanks after it, the very last place.
  show(f, {"ABCDEFGHIJ", "KL", ""});
  EXPECT_FALSE(cv_txt_pull(f.block, {1, 5}));
  EXPECT_FALSE(cv_txt_pull(f.block, {2, 2}));
  EXPECT_FALSE(cv_txt_pull(f.block, {3, 10}));
  EXPECT_EQ(rows(f), (std::vector<std::string>{"ABCDEFGHIJ", "KL        ", "          "}));
}

TEST_F(TextField, OnlyAlphaFieldsAndPlacesInsideTheField) {
  Field f(compiled);
  show(f, {"AB    CDEF", "GH", ""});
  cnv_position outside{4, 1};
  EXPECT_FALSE(cv_txt_put(f.block, outside));
  EXPECT_FALSE(cv_txt_end(f.block, {1, 11}));
  EXPECT_FALSE(cv_txt_pull(f.block, {0, 1}));
  EXPECT_EQ(rows(f)[0], "AB    CDEF");

  ElementRecord number(8, 5);
  number.set("digits", 7).text("edit_mask", "9999999");
  cnv block;
  ASSERT_TRUE(cv_get_cnv(block, number.data(), "APP", "01"));
  Field n(block);
  cnv_position at{1, 1};
  EXPECT_FALSE(cv_txt_put(n.block, at));
  EXPECT_EQ(n.block.status, kCnvStatusNotText);
  EXPECT_FALSE(cv_txt_end(n.block, at));
  EXPECT_FALSE(cv_txt_pull(n.block, at));
  EXPECT_EQ(n.block.status, kCnvStatusNotText);
}

}  // namespace
}  // namespace vorn::test
