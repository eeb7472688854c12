// The image editor's operations on the memory copy of an image: the item
// size rule, rows shifted, centred, inserted, deleted and moved with their
// items and characteristics, items picked, put and placed, and
// characteristic ranges merged into one CHR record per run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "editors/image/characteristic_ranges.h"
#include "editors/image/display_lists.h"
#include "editors/image/item_operations.h"
#include "editors/image/item_size.h"
#include "editors/image/row_operations.h"

namespace vorn::image_editor {
namespace {

ImageKey test_key() {
  ImageKey k;
  k.fill(' ');
  k[0] = 2;
  return k;
}

// An image of rows x cols whose items all show `width` columns on one row.
struct Fixture {
  explicit Fixture(int32_t rows = 5, int32_t cols = 10) : design(test_key(), rows, cols) {}

  Fixture& text(int32_t row, std::string_view t, int32_t col = 1) {
    design.text(row).replace(static_cast<size_t>(col - 1), t.size(), t);
    return *this;
  }
  Fixture& item(int32_t row, int32_t col, int32_t width, std::string_view field = "NAME") {
    MemItem i = design.blank_item({row, col});
    put_text(i.bytes.data(), kMemItem.field("field_appl"), "DEM");
    put_text(i.bytes.data(), kMemItem.field("field_name"), field);
    i.set_disp(1, width);
    design.items()[{row, col}] = i;
    return *this;
  }
  Fixture& chr(int32_t row, int32_t col, int32_t cols, std::string_view flags) {
    MemChr c = design.blank_chr({row, col}, 1, cols);
    std::copy(flags.begin(), flags.end(), c.bytes.begin() + 56);
    design.chrs()[{row, col}] = c;
    return *this;
  }
  std::string row(int32_t r) const { return design.text(r).substr(0, size_t(design.cols())); }
  std::vector<Cell> item_cells() const {
    std::vector<Cell> out;
    for (const auto& [cell, i] : design.items()) out.push_back(cell);
    return out;
  }
  // "row,col+cols:flags" per CHR record.
  std::vector<std::string> chrs() const {
    std::vector<std::string> out;
    for (const auto& [cell, c] : design.chrs())
      out.push_back(std::to_string(c.row()) + "," + std::to_string(c.col()) + "+" + std::to_string(c.cols()) + ":" +
                    std::string(reinterpret_cast<const char*>(c.bytes.data() + 56), 4));
    return out;
  }

  ImageDesign design;
};

ElementDisplayLookup fixed_length(int32_t length, bool alpha = true) {
  return [=](const MemItem&) { return std::optional<ElementDisplay>(ElementDisplay{length, alpha}); };
}

TEST(ImageItemSize, DerivesTheAreaThatHoldsTheWholeValue) {
  struct Case {
    int32_t length;
    bool alpha;
    int32_t col, rows, cols;
    DisplaySize want;
  };
  const Case cases[] = {
      {30, true, 70, 0, 0, {3, 11}},     // past the right edge: the room there, rows to hold 30
      {30, true, 1, 0, 0, {1, 30}},      // fits
      {30, true, 51, 0, 0, {1, 30}},     // ends exactly in the last column
      {30, true, 1, 2, 0, {2, 15}},      // rows given
      {31, true, 1, 2, 0, {2, 16}},      // rows given, columns rounded up
      {30, true, 1, 0, 7, {5, 7}},       // columns given, rows rounded up
      {30, true, 1, 4, 9, {4, 9}},       // both given
      {30, true, 1, 32767, 32767, {1, 30}},
      {12, false, 75, 0, 0, {1, 12}},    // a number never wraps
  };
  for (const Case& c : cases) {
    ItemSizeInput in{{c.length, c.alpha}, c.col, c.rows, c.cols, 80};
    EXPECT_EQ(item_display_size(in), c.want) << c.length << " at " << c.col << " " << c.rows << "x" << c.cols;
  }
}

TEST(ImageItemSize, AMissingElementShowsOneCell) {
  Fixture f;
  MemItem i = f.design.blank_item({1, 1});
  EXPECT_FALSE(ie_cmpl_item(i, 10, [](const MemItem&) { return std::optional<ElementDisplay>(); }));
  EXPECT_EQ(i.disp_rows(), 1);
  EXPECT_EQ(i.disp_cols(), 1);
}

TEST(ImageRows, ShiftTable) {
  struct Case {
    bool right;
    int32_t col;
    std::string before, after;
  };
  const Case cases[] = {
      {false, 3, "ABCDE", "ABDE "},
      {true, 3, "ABCDE", "AB CD"},
      {false, 1, "ABCDE", "BCDE "},
      {true, 5, "ABCDE", "ABCD "},
  };
  for (const Case& c : cases) {
    Fixture f(1, 5);
    f.text(1, c.before);
    EXPECT_TRUE(shift_row(f.design, 1, c.col, c.right));
    EXPECT_EQ(f.row(1), c.after) << (c.right ? "right at " : "left at ") << c.col;
  }
}

TEST(ImageRows, ShiftMovesItemsAndCharacteristicsRightOfTheCursor) {
  Fixture f(2, 20);
  f.text(1, "AB").item(1, 6, 3).chr(1, 10, 4, "1   ").chr(1, 20, 1, " 1  ").item(2, 6, 3);
  ASSERT_TRUE(shift_row(f.design, 1, 3, true));
  EXPECT_EQ(f.item_cells(), (std::vector<Cell>{{1, 7}, {2, 6}}));
  // The run in the last column stays where it is.
  EXPECT_EQ(f.chrs(), (std::vector<std::string>{"1,11+4:1   ", "1,20+1: 1  "}));
  ASSERT_TRUE(shift_row(f.design, 1, 3, false));
  EXPECT_EQ(f.item_cells(), (std::vector<Cell>{{1, 6}, {2, 6}}));
}

TEST(ImageRows, ShiftIsRefusedOnAnItemOrWhenAnItemReachesTheLastColumn) {
  Fixture f(1, 10);
  f.text(1, "AB").item(1, 8, 3);
  const std::string before = f.row(1);
  EXPECT_FALSE(shift_row(f.design, 1, 8, false));  // on the item
  EXPECT_FALSE(shift_row(f.design, 1, 1, true));   // the item ends in column 10
  EXPECT_EQ(f.row(1), before);
  EXPECT_EQ(f.item_cells(), (std::vector<Cell>{{1, 8}}));
  EXPECT_TRUE(shift_row(f.design, 1, 1, false));
}

TEST(ImageRows, CentringTable) {
  struct Case {
    int32_t width, used, first;
  };
  // The used columns 1..n of a row of `width` go to start at `first`.
  const Case cases[] = {{80, 5, 38}, {79, 5, 38}, {80, 6, 38}, {79, 6, 37}, {10, 1, 5}, {11, 1, 6}, {80, 79, 1}};
  for (const Case& c : cases) EXPECT_EQ(centred_first_column(c.width, c.used), c.first) << c.width << "/" << c.used;

  Fixture f(1, 80);
  f.text(1, "HELLO");
  centre_row(f.design, 1);
  EXPECT_EQ(f.row(1).find("HELLO"), 37u);

  Fixture g(1, 79);
  g.text(1, "HELLO", 70);
  centre_row(g.design, 1);
  EXPECT_EQ(g.row(1).find("HELLO"), 37u);

  // Text, items and characteristics count together, and move together.
  Fixture h(1, 20);
  h.text(1, "AB", 2).item(1, 5, 2).chr(1, 4, 1, "  1 ");
  centre_row(h.design, 1);  // used 2..6: n = 5, W = 20 -> first 8
  EXPECT_EQ(h.row(1).find("AB"), 7u);
  EXPECT_EQ(h.item_cells(), (std::vector<Cell>{{1, 11}}));
  EXPECT_EQ(h.chrs(), (std::vector<std::string>{"1,10+1:  1 "}));

  Fixture full(1, 10);
  full.text(1, "A").item(1, 9, 2);
  centre_row(full.design, 1);
  EXPECT_EQ(full.row(1), "A         ");
}

TEST(ImageRows, InsertDeleteAndMove) {
  Fixture f(4, 5);
  f.text(1, "one").text(2, "two").item(2, 5, 1).text(3, "three").chr(3, 1, 2, "1   ");
  ASSERT_TRUE(insert_row(f.design, 2));
  EXPECT_EQ(f.row(2), "     ");
  EXPECT_EQ(f.row(3), "two  ");
  EXPECT_EQ(f.item_cells(), (std::vector<Cell>{{3, 5}}));
  EXPECT_EQ(f.chrs(), (std::vector<std::string>{"4,1+2:1   "}));
  // Now the last row holds "three": no room for another.
  EXPECT_FALSE(insert_row(f.design, 1));

  delete_row(f.design, 1);
  EXPECT_EQ(f.row(1), "     ");
  EXPECT_EQ(f.row(2), "two  ");
  EXPECT_EQ(f.row(3), "three");
  EXPECT_EQ(f.row(4), "     ");
  EXPECT_EQ(f.item_cells(), (std::vector<Cell>{{2, 5}}));
  EXPECT_EQ(f.chrs(), (std::vector<std::string>{"3,1+2:1   "}));

  // Rows 2-3 to the top of what is left (row 1).
  ASSERT_TRUE(move_rows(f.design, 3, 2, 1));
  EXPECT_EQ(f.row(1), "two  ");
  EXPECT_EQ(f.row(2), "three");
  EXPECT_EQ(f.row(3), "     ");
  EXPECT_EQ(f.item_cells(), (std::vector<Cell>{{1, 5}}));
  EXPECT_EQ(f.chrs(), (std::vector<std::string>{"2,1+2:1   "}));
  // Two rows cannot start at the last row.
  EXPECT_FALSE(move_rows(f.design, 1, 2, 4));
  EXPECT_EQ(f.row(1), "two  ");
}

TEST(ImageItems, PickPutTakeAndPlace) {
  Fixture f(3, 20);
  f.text(1, "Name:").item(1, 7, 5);
  // ADD MODE on text or on an item, CHANGE MODE on an empty cell: nothing.
  EXPECT_FALSE(pick_item(f.design, {1, 2}, PickKind::add));
  EXPECT_FALSE(pick_item(f.design, {1, 8}, PickKind::add));
  EXPECT_FALSE(pick_item(f.design, {2, 8}, PickKind::change));
  EXPECT_FALSE(pick_item(f.design, {4, 1}, PickKind::add));
  std::optional<MemItem> fresh = pick_item(f.design, {2, 3}, PickKind::add);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->row(), 2);
  EXPECT_EQ(fresh->col(), 3);

  // An item without a field name is not kept; one past the image is refused.
  EXPECT_EQ(put_item(f.design, *fresh, fixed_length(4)), PutResult::dropped);
  put_text(fresh->bytes.data(), kMemItem.field("field_name"), "CITY");
  EXPECT_EQ(put_item(f.design, *fresh, fixed_length(40, false)), PutResult::refused);
  f.text(2, "xxxxxx");
  EXPECT_EQ(put_item(f.design, *fresh, fixed_length(4)), PutResult::put);
  EXPECT_EQ(f.row(2), "xx    " + std::string(14, ' '));  // the text under the item is blanked
  EXPECT_EQ(f.design.items().at({2, 3}).disp_cols(), 4);

  std::optional<MemItem> changed = pick_item(f.design, {1, 9}, PickKind::change);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->col(), 7);
  EXPECT_EQ(f.item_cells(), (std::vector<Cell>{{2, 3}}));

  std::optional<MemItem> taken = take_item(f.design, {2, 4});
  ASSERT_TRUE(taken);
  EXPECT_TRUE(f.design.items().empty());
  EXPECT_FALSE(take_item(f.design, {2, 4}));

  // A moved item lands only on blank text, inside the image, off other items.
  f.item(3, 1, 5);
  EXPECT_FALSE(item_fits_at(f.design, *taken, {1, 1}));   // "Name:"
  EXPECT_FALSE(item_fits_at(f.design, *taken, {3, 2}));   // on the item
  EXPECT_FALSE(item_fits_at(f.design, *taken, {3, 18}));  // past the last column
  EXPECT_TRUE(item_fits_at(f.design, *taken, {3, 10}));
}

TEST(ImageCharacteristics, RangesMergeIntoOneRecordPerRun) {
  Fixture f(3, 10);
  f.chr(1, 1, 10, " 1  ");
  // Bright over columns 4-6 of a row that is underlined throughout.
  MemChr bright = *define_range(f.design, {1, 6}, {1, 4});
  EXPECT_EQ(bright.col(), 4);
  EXPECT_EQ(bright.cols(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bright.bytes.data() + 56), 4), " 1  ");  // the start's flags
  std::copy_n("  1 ", 4, bright.bytes.begin() + 56);
  ASSERT_TRUE(write_range(f.design, bright));
  EXPECT_EQ(f.chrs(), (std::vector<std::string>{"1,1+3: 1  ", "1,4+3: 11 ", "1,7+4: 1  "}));

  // Underline off over the middle: those columns keep bright only.
  MemChr off = *define_range(f.design, {1, 3}, {1, 5});
  std::copy_n(" 0  ", 4, off.bytes.begin() + 56);
  ASSERT_TRUE(write_range(f.design, off));
  EXPECT_EQ(f.chrs(), (std::vector<std::string>{"1,1+2: 1  ", "1,4+2: 01 ", "1,6+1: 11 ", "1,7+4: 1  "}));

  // A row without records takes the range as it stands; the last column
  // alone is a range like any other.
  MemChr last = *define_range(f.design, {3, 10}, {3, 10});
  std::copy_n("1   ", 4, last.bytes.begin() + 56);
  ASSERT_TRUE(write_range(f.design, last));
  EXPECT_EQ(f.chrs().back(), "3,10+1:1   ");

  // A range past the image is refused and changes nothing.
  const auto before = f.chrs();
  MemChr outside = f.design.blank_chr({2, 8}, 1, 5);
  std::copy_n("1   ", 4, outside.bytes.begin() + 56);
  EXPECT_FALSE(write_range(f.design, outside));
  EXPECT_EQ(f.chrs(), before);
  // An end past the image is cut at its edge.
  EXPECT_EQ(define_range(f.design, {2, 5}, {9, 99})->cols(), 6);
}

TEST(ImageDisplay, CharacteristicMapMarksItemsAndRefusesWhatLiesOutside) {
  Fixture f(2, 6);
  f.item(1, 2, 3).chr(2, 1, 2, "  1 ");
  MemItem& i = f.design.items().at({1, 2});
  i.bytes[kMemItem.field("underline").offset] = '1';
  CharacteristicList list = ie_bld_lchr(f.design, true, fixed_length(3));
  ASSERT_TRUE(list.fits);
  EXPECT_EQ(list.runs, (std::vector<AttributeRun>{{1, 1, 1, 0x3},
                                                  {1, 2, 1, 0x310E},
                                                  {1, 3, 2, 0x3102},
                                                  {1, 5, 2, 0x3},
                                                  {2, 1, 2, 0x43},
                                                  {2, 3, 4, 0x3}}));
  // Protected: base 2 everywhere.
  EXPECT_EQ(ie_bld_lchr(f.design, false, fixed_length(3)).runs.front(), (AttributeRun{1, 1, 1, 0x2}));
  f.chr(2, 5, 3, "1   ");
  EXPECT_FALSE(ie_bld_lchr(f.design, true, fixed_length(3)).fits);
}

}  // namespace
}  // namespace vorn::image_editor
