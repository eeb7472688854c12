// Items on regions: placing, updating and removing them, with the
// characteristic runs that belong to them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversions/alpha_field.h"
#include "alpha_item.h"
#include "chr_records.h"
#include "support/front_fixture.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {
namespace {

// The tests write through the wm_ calls and read back the region's stored text and its
// characteristic runs, so no terminal output is involved. Rows and columns count from 1 in those
// calls, while row_bytes, one byte of change flags per row, is indexed from 0.
class Items : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    // The values placed here are alpha ones, so their converters are installed before a test
    // places its first item.
    install_alpha_logic_converters();
  }
  // Attaches a window and writes one region without items, so a test starts from blank rows. The
  // default size, 3 rows of 20 columns, is what the expected strings and limits in several tests
  // are worked out from.
  wnd* window_with_region(int32_t rows = 3, int32_t columns = 20) {
    wm_attach_block block;
    block.rows = rows, block.columns = columns;
    EXPECT_TRUE(wm_attach(&block, nullptr, 1));
    EXPECT_TRUE(wm_write_reg(block.window, nullptr, nullptr));
    // Clears the change flags, so what a test reads from row_bytes later comes from the call it
    // checks and not from writing the region.
    block.window->current_region->row_bytes.assign(size_t(rows), 0);
    return block.window;
  }
  // An alpha item over value (as wide as the value, rows high), shown as it
  // is stored.
  ItemImage image(int32_t row, int32_t column, std::string& value, int32_t rows = 1) {
    return alpha_item(row, column, value, rows);
  }
  static std::string row_text(wnd* w, int32_t row) {
    // The length comes from the region's columns, so trailing blanks are part of every comparison.
    return std::string(w->current_region->row_text(row), size_t(w->current_region->columns));
  }
  static std::vector<CharRun> runs(wnd* w, int32_t row) { return wm_row_runs(w, w->current_region, row); }
};

TEST_F(Items, InsertedItemShowsItsValueAndOwnsItsRun) {
  wnd* w = window_with_region();
  std::string value = "VALUE!";
  ItemImage i = image(2, 5, value);
  // The mask has all bits set, so the run takes the attribute 0x000F whole; the 3 is its colour.
  ASSERT_TRUE(wm_insert_itm(w, &i, 0x000F, 0xFFFFFFFF, 3));
  EXPECT_EQ(row_text(w, 2), "    VALUE!          ");
  titm* item = wm_item_at(w, w->current_region, 2, 5);
  ASSERT_NE(item, nullptr);
  // Six characters from column 5 end at column 5 + 6 - 1 = 10, and the run below must cover the
  // same columns.
  EXPECT_EQ(std::make_pair(item->last_row, item->last_column), std::make_pair(2, 10));
  EXPECT_EQ(runs(w, 2), (std::vector<CharRun>{{w->current_region->id, 2, 5, 10, 0x000F, 3, item->id}}));
  // Only the item's own row is flagged, for text and attributes both; the rows above and below
  // stay 0.
  EXPECT_EQ(w->current_region->row_bytes, (std::vector<uint8_t>{0, kRowTextChanged | kRowAttrChanged, 0}));
  // The run under a position names the item; beside it there is none.
  EXPECT_EQ(wm_find_item(w, w->current_region, 2, 10), item);
  // Column 11 is the first one past the item, which makes this the check of the inclusive right
  // end.
  EXPECT_EQ(wm_find_item(w, w->current_region, 2, 11), nullptr);
  EXPECT_EQ(wm_find_item(w, w->current_region, 1, 5), nullptr);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Items, ItemsOutsideTheRegionAreRefused) {
  // Against a region of 3 rows and 20 columns. Where the item starts is told apart from where it
  // ends: "abcd" from column 18 would end at column 21, and "abcd" over two rows from row 3 would
  // need row 4, so both report the end, not the start.
  struct Case {
    const char* name;
    int32_t row, column, rows;
    std::string value;
    uint32_t status;
  } cases[] = {
      {"above", 0, 1, 1, "x", kStatusItemStartsOutside},
      {"below", 4, 1, 1, "x", kStatusItemStartsOutside},
      {"right", 1, 21, 1, "x", kStatusItemStartsOutside},
      {"too wide", 1, 18, 1, "abcd", kStatusItemEndsOutside},
      {"too tall", 3, 1, 2, "abcd", kStatusItemEndsOutside},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd* w = window_with_region();
    ItemImage i = image(c.row, c.column, c.value, c.rows);
    EXPECT_FALSE(wm_insert_itm(w, &i, 0x0F, 0xFFFFFFFF, 0));
    EXPECT_EQ(w->status, c.status);
    EXPECT_TRUE(w->items.empty());
    // A refusal must come before anything is written: an item that sticks out partly may not leave
    // the part that would have fitted, neither text nor runs.
    for (int32_t row = 1; row <= 3; ++row) {
      EXPECT_TRUE(runs(w, row).empty());
      EXPECT_EQ(row_text(w, row), std::string(20, ' '));
    }
    // Every case attaches a window of its own, so it is detached before the next one.
    wm_detach(w, true);
  }
}

// Written with its items and characteristics: an item that does not fit is
// skipped, the others are placed; a characteristic naming an item is linked
// to it, one naming none is kept without.
TEST_F(Items, RegionWrittenWithItemsAndCharacteristics) {
  // The last two numbers of a record name the row and column of the item it belongs to: the first
  // points at the item at (1, 1), the second at (2, 2), where nothing is placed.
  arb* chrs = make_file(memory_file("CHRS", 36), chr_records({{1, 1, 1, 3, 0x0F, 2, 1, 1}, {2, 1, 1, 3, 0x03, 2, 2, 2}}));
  ASSERT_NE(chrs, nullptr);
  wm_attach_block block;
  block.rows = 2, block.columns = 10;
  ASSERT_TRUE(wm_attach(&block, nullptr, 1));
  wnd* w = block.window;
  std::string first = "abc", wide = "too wide!";
  // The region has 10 columns: "abc" ends at column 3, but the nine characters of the second value
  // would run from column 5 to 13.
  std::vector<ItemImage> images = {image(1, 1, first), image(2, 5, wide)};
  // False here means that some item failed, not that nothing was written; the checks below find
  // the first item and both runs in place.
  EXPECT_FALSE(wm_write_reg(w, nullptr, &images, chrs));
  EXPECT_EQ(w->status, kStatusItemEndsOutside);  // the first status is kept
  ASSERT_EQ(w->items.size(), 1u);
  const titm* item = wm_item_at(w, w->current_region, 1, 1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(row_text(w, 1), "abc       ");
  EXPECT_EQ(runs(w, 1).at(0).item, item->id);
  EXPECT_EQ(runs(w, 2).at(0).item, 0u);  // no item at (2, 2)
  EXPECT_EQ(runs(w, 2).at(0).attribute, 0x03u);
  EXPECT_FALSE(images[0].convert) << "an image placed is converted once";
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Items, RemovedItemLeavesItsTextBlankAndKeepsOnlyRemainingBits) {
  // The mask names the attribute bits to take away from the 0x0F set at insertion: 0x0C leaves
  // 0x03, 0xFF leaves nothing. Colour 0 keeps the run's colour 4, while a colour other than 0
  // replaces it and keeps the run even when no bit is left.
  struct Case {
    const char* name;
    uint32_t mask;
    uint8_t colour;
    std::vector<CharRun> left;  // on each row of the item, region and row aside
  } cases[] = {
      {"no bits left: the runs go", 0xFF, 0, {}},
      {"some bits left: kept without the item", 0x0C, 0, {{0, 0, 3, 6, 0x03, 4, 0}}},
      {"a colour given keeps an empty run", 0xFF, 5, {{0, 0, 3, 6, 0x00, 5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd* w = window_with_region(3, 8);
    std::string value = "abcdefgh";
    // Eight characters over two rows make the item four columns wide, "abcd" above "efgh", each in
    // columns 3 to 6.
    ItemImage i = image(1, 3, value, 2);
    ASSERT_TRUE(wm_insert_itm(w, &i, 0x0F, 0xFFFFFFFF, 4));
    ASSERT_EQ(row_text(w, 2), "  efgh  ");
    // Inserting has flagged these rows already; without the reset the flags checked below could
    // not be credited to the removal.
    w->current_region->row_bytes.assign(3, 0);
    ASSERT_TRUE(wm_remove_itm(w, 1, 3, c.mask, c.colour));
    for (int32_t row = 1; row <= 2; ++row) {
      EXPECT_EQ(row_text(w, row), std::string(8, ' '));
      std::vector<CharRun> left = runs(w, row);
      // The region differs from window to window and the row from turn to turn, so both are
      // blanked to let one expected list serve all rows of a case.
      for (CharRun& run : left) run.region = 0, run.row = 0;
      EXPECT_EQ(left, c.left);
    }
    EXPECT_EQ(w->current_region->row_bytes,
              (std::vector<uint8_t>{kRowTextChanged | kRowAttrChanged, kRowTextChanged | kRowAttrChanged, 0}));
    EXPECT_TRUE(w->items.empty());
    // The item is gone after the first removal, so asking again must fail with a status instead of
    // passing quietly.
    EXPECT_FALSE(wm_remove_itm(w, 1, 3, c.mask, c.colour));
    EXPECT_EQ(w->status, kStatusNoSuchItem);
    wm_detach(w, true);
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Items, UpdatedItemShowsTheValueWhereItNowIs) {
  wnd* w = window_with_region();
  std::string value = "old";
  ItemImage i = image(1, 1, value);
  ASSERT_TRUE(wm_insert_itm(w, &i, 0x0F, 0xFFFFFFFF, 0));
  w->current_region->row_bytes.assign(3, 0);
  std::string moved = "new";
  ItemImage again = image(1, 1, moved);
  again.conversion.change = 1;
  // Only the bits of the mask change: 0x0F keeps its four bits and gains 0x100, which gives the
  // 0x10F checked below.
  ASSERT_TRUE(wm_upd_itm(w, &again, 0x100, 0x100, 0));
  EXPECT_EQ(row_text(w, 1).substr(0, 3), "new");
  EXPECT_EQ(again.conversion.change, kCnvUnchanged + 1) << "the display changed";
  EXPECT_EQ(runs(w, 1).at(0).attribute, 0x10Fu);
  EXPECT_EQ(w->current_region->row_bytes[0], kRowTextChanged | kRowAttrChanged);
  // No item there: status 200730 and nothing changes.
  ItemImage elsewhere = image(2, 1, moved);
  EXPECT_FALSE(wm_upd_itm(w, &elsewhere, 0, 0, 0));
  EXPECT_EQ(w->status, kStatusNoSuchItem);
  EXPECT_EQ(row_text(w, 2), std::string(20, ' '));
}

TEST_F(Items, ItemsGoWithTheirRegion) {
  wm_attach_block block;
  // Two window rows with regions of one row hold two regions at most, so the third write has to
  // push the first one out.
  block.rows = 2, block.columns = 10, block.region_rows = 1, block.scroll_type = 1;
  ASSERT_TRUE(wm_attach(&block, nullptr, 1));
  wnd* w = block.window;
  w->rows_wanted = 1;
  std::string values[3] = {"one", "two", "six"};
  for (std::string& value : values) {
    // Region numbers count from 1, so the size names the last region (0 while there is none) and
    // each write continues after it.
    w->region_number = static_cast<uint16_t>(w->regions.size());
    std::vector<ItemImage> images = {image(1, 1, value)};
    ASSERT_TRUE(wm_write_reg(w, nullptr, &images, nullptr));
  }
  // The first region scrolled away with its item.
  ASSERT_EQ(w->regions.size(), 2u);
  EXPECT_EQ(w->items.size(), 2u);
  EXPECT_EQ(std::string(w->regions[0]->text.data(), 3), "two");
  w->region_number = 1;
  ASSERT_TRUE(wm_del_reg(w, 0));
  ASSERT_EQ(w->items.size(), 1u);
  // The count alone would also be right if the wrong item had been dropped; the one left must
  // belong to the region left.
  EXPECT_EQ(w->items.begin()->second->region, w->regions[0].get());
  // A characteristic naming the remaining item is linked to it.
  w->region_number = 1;
  const Chr chr{1, 1, 1, 3, 0x100, 0, 1, 1};
  ASSERT_TRUE(wm_upd_chr(w, &chr, 0xFFFFFFFF));
  // The characteristic covers columns 1 to 3, and the lookup at column 2 goes through its run, so
  // it succeeds only when that run carries the item's id.
  EXPECT_EQ(wm_find_item(w, w->regions[0].get(), 1, 2), w->items.begin()->second.get());
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
