// Regions in windows of every scroll type, the text they are written with,
// and the characteristic runs laid over them.
#include <gtest/gtest.h>

#include <string>

#include "chr_records.h"
#include "support/front_fixture.h"
#include "terminal/window_manager/call_wrappers.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/region_layout.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {
namespace {

struct Placed {
  // A region that found no room in the window compares as (0,0,0), since columns, rows and shown
  // rows of placed regions count from 1.
  uint16_t column, row, shown;
  bool operator==(const Placed&) const = default;
};
// gtest prints a failed comparison through this operator, so a wrong placement reads as (2,6,5)
// rather than as raw bytes.
std::ostream& operator<<(std::ostream& o, const Placed& p) {
  return o << "(" << p.column << "," << p.row << "," << p.shown << ")";
}

// The window helper attaches without a surface, which is enough for tests of layout, text and
// runs. Tests that need surface positions fill in their own wm_attach_block and pass a surface.
class Regions : public FrontTest {
 protected:
  wnd* window(uint8_t type, int32_t rows, int32_t columns, int32_t region_rows, int32_t region_columns) {
    wm_attach_block block;
    block.rows = rows, block.columns = columns, block.region_rows = region_rows,
    block.region_columns = region_columns, block.scroll_type = type;
    // A failed attach is recorded but does not stop the helper, so the test goes on with whatever
    // block.window holds.
    EXPECT_TRUE(wm_attach(&block, nullptr, 1));
    return block.window;
  }
  static std::vector<Placed> placements(const wnd* w) {
    std::vector<Placed> out;
    // The order is that of the regions vector, not of the screen, so the expected lists also check
    // the order in which regions are kept.
    for (const auto& r : w->regions) out.push_back({r->grid_column, r->row_position, r->shown_rows});
    return out;
  }
  // The length comes from the region's columns, so padding blanks are part of the compared text.
  // Rows count from 1.
  static std::string text_of(reg* r, int32_t row) { return std::string(r->row_text(row), size_t(r->columns)); }
  // A written region (of text_rows rows for types 3 and 4), added last.
  static void write(wnd* w, int32_t text_rows = 0) {
    // The region number selects where the new region goes. The current count puts it behind the
    // last one, and an empty window gives 0.
    w->region_number = static_cast<uint16_t>(w->regions.size());
    w->text_rows = static_cast<uint32_t>(text_rows);
    // A fatal assertion in a helper leaves just the helper. The calling test carries on and fails
    // again at its own checks.
    ASSERT_TRUE(wm_write_reg(w, nullptr, nullptr));
  }
};

// Regions of 5 by 20 in a window of 10 by 40 give two grid columns of two cells for types 1 and 2.
// Type 3 moves a region to the next column when it does not fit: after 4 + 4 rows two are left, so
// the region of 3 starts column 2. Type 4 splits instead: the second region of 6 puts four rows in
// column 1 and two in column 2, so the third starts at row 3 there.
TEST_F(Regions, PlacementPerScrollType) {
  struct Case {
    const char* name;
    uint8_t type;
    int32_t rows, columns, region_rows, region_columns;
    std::vector<int32_t> heights;  // text rows of each region (types 3 and 4)
    std::vector<Placed> placed;
    // In these cases the state stays 0 while there is room, becomes 1 with the region that fills
    // the window or leaves too little room, and rises by one with each region that could not be
    // placed.
    std::vector<uint8_t> more;  // more state after each write
  } cases[] = {
      {"down the columns", 1, 10, 40, 5, 20, {0, 0, 0, 0, 0, 0},
       {{1, 1, 5}, {1, 6, 5}, {2, 1, 5}, {2, 6, 5}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0, 1, 2, 3}},
      {"across the rows", 2, 10, 40, 5, 20, {0, 0, 0, 0, 0},
       {{1, 1, 5}, {2, 1, 5}, {1, 6, 5}, {2, 6, 5}, {0, 0, 0}}, {0, 0, 0, 1, 2}},
      {"stacked by height", 3, 10, 40, 5, 20, {4, 4, 3, 6, 5},
       {{1, 1, 4}, {1, 5, 4}, {2, 1, 3}, {2, 4, 6}, {0, 0, 0}}, {0, 0, 0, 1, 2}},
      {"running on into the next column", 4, 10, 40, 5, 20, {6, 6, 4, 8, 5},
       {{1, 1, 6}, {1, 7, 6}, {2, 3, 4}, {2, 7, 4}, {0, 0, 0}}, {0, 0, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd* w = window(c.type, c.rows, c.columns, c.region_rows, c.region_columns);
    std::vector<uint8_t> more;
    for (int32_t height : c.heights) {
      write(w, height);
      // The state is taken after each write because later writes change it; the placements are
      // compared once, at the end.
      more.push_back(w->more_state);
    }
    EXPECT_EQ(placements(w), c.placed);
    EXPECT_EQ(more, c.more);
    wm_detach(w, true);
  }
  // Writing more regions than the window can show is not an error, so the unplaced ones leave no
  // report.
  EXPECT_EQ(reports.count(), 0u);
}

// Region sizes of 0 make the region as large as the window, here 3 rows of 10. The texts are 30
// characters with no separators between rows. The second write must not add a region, although
// nothing is deleted in between.
TEST_F(Regions, OneRegionWindowReplacesItsRegion) {
  wnd* w = window(0, 3, 10, 0, 0);
  ASSERT_TRUE(wm_write_reg(w, "first.....second....third.....", nullptr));
  ASSERT_TRUE(wm_write_reg(w, "again.....again.....again.....", nullptr));
  ASSERT_EQ(w->regions.size(), 1u);
  EXPECT_EQ(placements(w), (std::vector<Placed>{{1, 1, 3}}));
}

TEST_F(Regions, TextIsPaddedOrCutToTheRegion) {
  struct Case {
    const char* name;
    // These describe how the source text is cut into rows, not the region, which stays 3 by 5.
    // With 2 rows of 3, "abcdef" is read as "abc" and "def", and each is filled with blanks to
    // five columns.
    uint32_t text_rows, text_columns;
    std::string text;
    std::vector<std::string> rows;
    std::vector<std::string> reported;
  } cases[] = {
      {"same width", 2, 5, "abcdefghij", {"abcde", "fghij", "     "}, {}},
      {"narrower", 2, 3, "abcdef", {"abc  ", "def  ", "     "}, {}},
      {"wider", 1, 7, "abcdefg", {"abcde", "     ", "     "},
       {"wm_write_reg() - reg too big", "txt_size.col is greater than img_size.col"}},
      {"taller", 4, 5, "aaaaabbbbbcccccddddd", {"aaaaa", "bbbbb", "ccccc"}, {"wm_write_reg() - reg too big"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reports are compared as a complete list below, so messages from the wider case must not
    // carry over into the taller one.
    reports.clear();
    wnd* w = window(0, 3, 5, 0, 0);
    w->text_rows = c.text_rows, w->text_columns = c.text_columns;
    // Text that is too big is still written, cut to the region: the call succeeds and the loss
    // shows up just in the reports.
    EXPECT_TRUE(wm_write_reg(w, c.text.data(), nullptr));
    reg* r = w->current_region;
    ASSERT_NE(r, nullptr);
    for (int32_t row = 1; row <= 3; ++row) EXPECT_EQ(text_of(r, row), c.rows[size_t(row - 1)]);
    // Rows that received nothing but blanks are marked as changed too, for text and for
    // attributes.
    EXPECT_EQ(r->row_bytes, std::vector<uint8_t>(3, kRowTextChanged | kRowAttrChanged));
    EXPECT_EQ(reports.texts(), c.reported);
    wm_detach(w, true);
  }
}

TEST_F(Regions, SelectingAndDeleting) {
  wnd* w = window(1, 10, 40, 5, 20);
  // Deleting from an empty window counts as success.
  EXPECT_TRUE(wm_del_reg(w, 0));  // nothing to delete
  for (int i = 0; i < 3; ++i) write(w);
  // Three regions exist, so 7 is out of range. The failed selection leaves its reason in the
  // window's status and also makes a report.
  w->region_number = 7;
  EXPECT_FALSE(SET_CUR_REG(w));
  EXPECT_EQ(w->status, kStatusNoSuchRegion);
  EXPECT_TRUE(reports.contains("SET_CUR_REG() - bad reg no."));
  // Deleting the first region moves the others up.
  const uint32_t second = w->regions[1]->id;
  // The delete call works on the region selected by region_number, so the number is set before it.
  // With 0 as the second argument just that region goes. The other two move from (1,6) and (2,1)
  // to (1,1) and (1,6).
  w->region_number = 1;
  EXPECT_TRUE(wm_del_reg(w, 0));
  EXPECT_EQ(w->regions.front()->id, second);
  EXPECT_EQ(placements(w), (std::vector<Placed>{{1, 1, 5}, {1, 6, 5}}));
  EXPECT_EQ(w->region_number, 1);
  // Everything goes: the window is as new.
  w->region_number = 1;
  // With 2 as the second argument the remaining regions go as well, not just the selected one.
  EXPECT_TRUE(wm_del_reg(w, 2));
  EXPECT_TRUE(w->regions.empty());
  // The value equals ten rows in each of the two grid columns, which is the room of an empty
  // window.
  EXPECT_EQ(w->free_rows, 20);
  EXPECT_EQ(w->more_state, 0);
}

// The offsets are checked apart from the round trip, because an encoder and decoder that agree on
// a wrong layout would still pass the latter. The row stands at byte 4, the attribute at 20, the
// colour as a single byte at 24, and the item column in the last four of the 36 bytes.
TEST_F(Regions, ChrLayout) {
  Chr chr{3, 4, 2, 10, 0x1245, 7, 1, 2};
  uint8_t record[36];
  encode_chr(chr, record);
  EXPECT_EQ(get_u32(record, 4), 3u);
  EXPECT_EQ(get_u32(record, 20), 0x1245u);
  EXPECT_EQ(record[24], 7);
  EXPECT_EQ(get_u32(record, 32), 2u);
  const Chr back = decode_chr(record);
  EXPECT_EQ(std::make_tuple(back.row, back.column, back.rows, back.columns, back.attribute, back.colour, back.item_row,
                            back.item_column),
            std::make_tuple(3, 4, 2, 10, 0x1245u, uint8_t{7}, 1, 2));
}

// Both ends are inclusive columns counted from 1, so a run of 4 columns starting at 3 is 3-6.
struct ShownRun {
  int32_t first, last;
  uint32_t attribute;
  uint8_t colour;
  bool operator==(const ShownRun&) const = default;
};
std::ostream& operator<<(std::ostream& o, const ShownRun& r) {
  // The stream is set back to decimal after the attribute, or later numbers would print in hex.
  // The colour is cast because a uint8_t would print as a character.
  return o << r.first << "-" << r.last << ":" << std::hex << r.attribute << std::dec << "/" << int(r.colour);
}

// An update replaces just the columns it covers. Columns 5 to 10 inside a run 1-20 leave 1-4 and
// 11-20 as they were, and an update across a gap makes one run of the old cells and the gap
// together. Neighbours with the same attribute and colour end up as one run.
TEST_F(Regions, CharacteristicRunsSplitAndJoin) {
  struct Apply {
    int32_t column, columns;
    // Bits outside the mask keep their old value: 0x0F updated with 0xF0 under mask 0x30 gives
    // 0x0F | 0x30 = 0x3F.
    uint32_t attribute, mask;
    // Colour 0 means no colour given: an existing run keeps its colour, while a new run gets
    // colour 1.
    uint8_t colour;
  };
  struct Case {
    const char* name;
    std::vector<Apply> steps;
    std::vector<ShownRun> runs;
  } cases[] = {
      {"new run takes colour 1", {{3, 4, 0x20, 0xFFFFFFFF, 0}}, {{3, 6, 0x20, 1}}},
      {"inside one run: three runs", {{1, 20, 0x01, 0xFFFFFFFF, 2}, {5, 6, 0x08, 0xFFFFFFFF, 3}},
       {{1, 4, 0x01, 2}, {5, 10, 0x08, 3}, {11, 20, 0x01, 2}}},
      {"mask keeps the other bits", {{1, 10, 0x0F, 0xFFFFFFFF, 2}, {1, 10, 0xF0, 0x30, 0}}, {{1, 10, 0x3F, 2}}},
      {"over a gap between runs", {{1, 3, 0x01, 0xFFFFFFFF, 2}, {8, 3, 0x01, 0xFFFFFFFF, 2}, {2, 8, 0x04, 0xFFFFFFFF, 1}},
       {{1, 1, 0x01, 2}, {2, 9, 0x04, 1}, {10, 10, 0x01, 2}}},
      {"touching alike runs join", {{1, 3, 0x01, 0xFFFFFFFF, 2}, {4, 3, 0x01, 0xFFFFFFFF, 2}}, {{1, 6, 0x01, 2}}},
      {"a run changed at its first column, another kept",
       {{1, 4, 0x01, 0xFFFFFFFF, 2}, {10, 5, 0x02, 0xFFFFFFFF, 3}, {1, 2, 0x08, 0xFFFFFFFF, 4}},
       {{1, 2, 0x08, 4}, {3, 4, 0x01, 2}, {10, 14, 0x02, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd* w = window(0, 2, 20, 0, 0);
    // Characteristics are laid over a region, so one is written first, here without text.
    ASSERT_TRUE(wm_write_reg(w, nullptr, nullptr));
    for (const Apply& a : c.steps) {
      const Chr chr{2, a.column, 1, a.columns, a.attribute, a.colour, 0, 0};
      EXPECT_TRUE(wm_upd_chr(w, &chr, a.mask));
    }
    std::vector<ShownRun> runs;
    for (const CharRun& r : wm_row_runs(w, w->current_region, 2)) runs.push_back({r.first, r.last, r.attribute, r.colour});
    EXPECT_EQ(runs, c.runs);
    // The updates name row 2 with a height of one row, so row 1 must stay without runs.
    EXPECT_TRUE(wm_row_runs(w, w->current_region, 1).empty());
    wm_detach(w, true);
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Regions, CharacteristicsOutsideTheRegionChangeNothing) {
  wnd* w = window(0, 2, 20, 0, 0);
  ASSERT_TRUE(wm_write_reg(w, nullptr, nullptr));
  // Writing the region marked its rows as changed. The marks are cleared here so that the last
  // check can show that a refused update sets none.
  w->current_region->row_bytes.assign(2, 0);
  // An update is refused as a whole, not cut. In a region of 2 by 20, five columns from 18 would
  // end at 22, and two rows from row 2 would end at 3. The start is judged before the end, so a
  // first column of 21 counts as starting outside.
  struct Case {
    Chr chr;
    uint32_t status;
  } cases[] = {
      {{0, 1, 1, 5, 1, 1, 0, 0}, kStatusChrStartsOutside},
      {{1, 21, 1, 1, 1, 1, 0, 0}, kStatusChrStartsOutside},
      {{2, 18, 1, 5, 1, 1, 0, 0}, kStatusChrEndsOutside},
      {{2, 1, 2, 5, 1, 1, 0, 0}, kStatusChrEndsOutside},
      {{1, 1, 1, 5, 1, 1, 1, 1}, kStatusChrItemMissing},  // no item stands there
      // Extents as large as a stored record can say: no overflow, outside.
      {{1, 2, 1, 2147483647, 1, 1, 0, 0}, kStatusChrEndsOutside},
      {{2, 1, 2147483647, 1, 1, 1, 0, 0}, kStatusChrEndsOutside},
      {{-2147483647 - 1, 1, -1, 1, 1, 1, 0, 0}, kStatusChrStartsOutside},
  };
  for (const Case& c : cases) {
    wm_upd_chr(w, &c.chr, 0xFFFFFFFF);
    // The status is compared after each call, as the next one sets it anew.
    EXPECT_EQ(w->status, c.status);
  }
  EXPECT_TRUE(wm_row_runs(w, w->current_region, 1).empty());
  EXPECT_TRUE(wm_row_runs(w, w->current_region, 2).empty());
  EXPECT_EQ(w->current_region->row_bytes, std::vector<uint8_t>(2, 0));
}

TEST_F(Regions, WrittenWithACharacteristicFileAndDeletedWithIt) {
  // The first record covers columns 1 to 4 of rows 1 and 2. The second starts at column 30, beyond
  // the 20 columns of the region.
  arb* chrs = make_file(memory_file("CHRS", 36), chr_records({{1, 1, 2, 4, 0x01, 2, 0, 0}, {2, 30, 1, 4, 0x02, 2, 0, 0}}));
  ASSERT_NE(chrs, nullptr);
  wnd* w = window(1, 4, 20, 2, 20);
  EXPECT_FALSE(wm_write_reg(w, nullptr, chrs));  // the second lies outside
  EXPECT_EQ(w->status, kStatusChrStartsOutside);
  // The write answers false, yet the region exists and is current, and the valid record before the
  // bad one has been applied.
  reg* r = w->current_region;
  EXPECT_EQ(wm_row_runs(w, r, 1).size(), 1u);
  EXPECT_EQ(wm_row_runs(w, r, 2).size(), 1u);
  w->region_number = 1;
  EXPECT_TRUE(wm_del_reg(w, 0));
  // The deleted region may no longer be read through r, so the runs are asked for with a separate
  // reg that carries just an id. It shows that the runs went away with the region.
  reg gone;
  gone.id = 1;
  EXPECT_TRUE(wm_row_runs(w, &gone, 1).empty());
  // A bad record in the file is told through the return value and the status, not through a
  // report.
  EXPECT_EQ(reports.count(), 0u);
}

// Region rectangles on the surface and the fill marks below each grid
// column's last region, for a window placed at (3, 5).
TEST_F(Regions, RectanglesAndFillMarks) {
  // Edges are inclusive surface positions. The second cell down starts at window row 6, so its top
  // is 3 + 6 - 1 = 8, and the second grid column starts at 5 + 20 = 25.
  struct Rect {
    int32_t top, left, bottom, right;
    bool operator==(const Rect&) const = default;
  };
  struct Case {
    const char* name;
    uint8_t type;
    std::vector<int32_t> heights;
    std::vector<Rect> rects;  // of the placed regions
    // A mark is the window row just below the last region of a grid column. Two regions of 5 rows
    // give 11, one gives 6 and an empty column gives 1. When a type 4 region runs on, its last two
    // rows stand in column 2 and the mark there is 3, while its rectangle covers just the part in
    // column 1.
    std::vector<uint32_t> marks;
  } cases[] = {
      {"cells down", 1, {0, 0, 0}, {{3, 5, 7, 24}, {8, 5, 12, 24}, {3, 25, 7, 44}}, {11, 6}},
      {"cells across", 2, {0, 0, 0}, {{3, 5, 7, 24}, {3, 25, 7, 44}, {8, 5, 12, 24}}, {11, 6}},
      {"stacked", 3, {4, 3}, {{3, 5, 6, 24}, {7, 5, 9, 24}}, {8, 1}},
      {"running on", 4, {6, 6}, {{3, 5, 8, 24}, {9, 5, 12, 24}}, {11, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wm_attach_block block;
    block.row = 3, block.column = 5, block.rows = 10, block.columns = 40, block.region_rows = 5,
    block.region_columns = 20, block.scroll_type = c.type;
    srf* s = wm_create_srf(24, 80, 1);
    ASSERT_TRUE(wm_attach(&block, s, 1));
    wnd* w = block.window;
    for (int32_t height : c.heights) write(w, height);
    reset_wnd(w);
    std::vector<Rect> rects;
    for (const auto& r : w->regions)
      if (r->placed()) rects.push_back({r->top, r->left, r->bottom, r->right});
    EXPECT_EQ(rects, c.rects);
    std::vector<uint32_t> marks;
    for (auto [row, column] : w->fill_marks) marks.push_back(row);
    EXPECT_EQ(marks, c.marks);
    // The second value is the window column where the grid column starts: 20 + 1 for the second
    // one.
    EXPECT_EQ(w->fill_marks[1].second, 21u);
    EXPECT_TRUE(w->flags & kWndLayoutRecomputed);
    wm_destroy_srf(s);
  }
  EXPECT_EQ(reports.count(), 0u);
}

// A window that must show the new region drops the oldest regions.
TEST_F(Regions, ScrollingDropsTheOldestRegions) {
  struct Case {
    const char* name;
    uint8_t type;
    int32_t rows, region_rows;
    uint16_t rows_wanted;
    std::vector<int32_t> heights;
    std::vector<Placed> placed;
    std::vector<char> first_letters;  // of the regions kept
    // Rows of the first region that are scrolled off its top. Two regions of 3 rows need 6 where
    // the window has 4, so the first one stays with its last row and hides 2.
    uint16_t hidden_of_first;
  } cases[] = {
      {"cells", 1, 4, 2, 1, {0, 0, 0}, {{1, 1, 2}, {1, 3, 2}}, {'b', 'c'}, 0},
      {"cells, three dropped", 1, 4, 1, 1, {0, 0, 0, 0, 0, 0, 0}, {{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 1}},
       {'d', 'e', 'f', 'g'}, 0},
      {"stacked", 3, 4, 0, 1, {2, 1, 2}, {{1, 1, 1}, {1, 2, 2}}, {'b', 'c'}, 0},
      {"stacked, two dropped", 3, 4, 0, 1, {1, 2, 1, 4}, {{1, 1, 4}}, {'d'}, 0},
      {"running on: the first shows its lower rows", 4, 4, 0, 3, {3, 3}, {{1, 1, 1}, {1, 2, 3}}, {'a', 'b'}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Window and regions are both 10 columns wide, which leaves one grid column and makes the
    // height the sole limit.
    wnd* w = window(c.type, c.rows, 10, c.region_rows, 10);
    w->rows_wanted = c.rows_wanted;
    char letter = 'a';
    for (int32_t height : c.heights) {
      w->region_number = static_cast<uint16_t>(w->regions.size());
      w->text_rows = static_cast<uint32_t>(height);
      // Each region is filled with a letter of its own, so that the survivors can be told apart
      // after the drop. Cell types have height 0 here and take their row count from region_rows.
      const std::string text(size_t((height ? height : c.region_rows) * 10), letter++);
      ASSERT_TRUE(wm_write_reg(w, text.data(), nullptr));
    }
    EXPECT_EQ(placements(w), c.placed);
    std::vector<char> letters;
    for (const auto& r : w->regions) letters.push_back(r->text[0]);
    EXPECT_EQ(letters, c.first_letters);
    EXPECT_EQ(w->regions.front()->hidden_rows, c.hidden_of_first);
    EXPECT_EQ(w->current_region, w->regions.back().get());
    // Dropping regions renumbers the rest. In the first case the third region written ends up as
    // number 2.
    EXPECT_EQ(w->region_number, w->regions.size());
    wm_detach(w, true);
  }
  EXPECT_EQ(reports.count(), 0u);
}

// Region positions to surface positions, with a first region of a type 4
// window shown from below its top and a region running on into the next
// grid column.
TEST_F(Regions, MappingRegionPositionsToTheSurface) {
  wm_attach_block block;
  block.row = 3, block.column = 5, block.rows = 4, block.columns = 20, block.region_columns = 10,
  block.scroll_type = 4;
  srf* s = wm_create_srf(21, 80, 1);
  ASSERT_TRUE(wm_attach(&block, s, 1));
  wnd* w = block.window;
  w->rows_wanted = 2;
  for (int32_t height : {3, 5}) write(w, height);
  // The first region shows its last two rows; the second starts below them
  // and runs on into the second column.
  ASSERT_EQ(placements(w), (std::vector<Placed>{{1, 1, 2}, {1, 3, 5}}));
  struct Case {
    // This is an index from 0 into the regions vector, while rows and columns count from 1 within
    // the whole region, hidden rows included.
    size_t region;
    int32_t row, column;
    bool mapped;
    int32_t surface_row, surface_column;
  } cases[] = {
      {0, 1, 1, false, 0, 0}, {0, 2, 1, true, 3, 5},  {0, 3, 4, true, 4, 8},
      {1, 1, 1, true, 5, 5},  {1, 2, 10, true, 6, 14}, {1, 3, 1, true, 3, 15}, {1, 5, 2, true, 5, 16},
  };
  for (const Case& c : cases) {
    // The -1 shows that a failed mapping writes its outputs too: row 1 of the first region is
    // hidden and gives 0,0. Row 3 of the second region is the first that no longer fits in grid
    // column 1, so it maps to the window's top row and to column 5 + 10 = 15.
    int32_t row = -1, column = -1;
    EXPECT_EQ(wm_map_pos(&row, &column, c.row, c.column, w->regions[c.region].get()), c.mapped)
        << c.region << ": " << c.row << "," << c.column;
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(c.surface_row, c.surface_column))
        << c.region << ": " << c.row << "," << c.column;
  }
  wm_destroy_srf(s);
}

// The region under a window position, for cells down the columns and for a
// type 4 window whose first region shows its lower rows and whose second
// runs on into the next grid column.
TEST_F(Regions, FindingTheRegionUnderAPosition) {
  struct Case {
    // Row and column are relative to the window, from 1. The region row counts hidden and run-on
    // rows: window row 1 is row 2 of the first region, and row 3, column 20 is row 5, column 10 of
    // the second.
    int32_t row, column;
    bool found;
    uint16_t number;
    int32_t region_row, region_column;
  };
  struct Layout {
    const char* name;
    uint8_t type;
    int32_t region_rows;
    uint16_t rows_wanted;
    std::vector<int32_t> heights;
    std::vector<Case> cases;
  } layouts[] = {
      {"cells down", 1, 2, 0, {0, 0, 0}, {{1, 1, true, 1, 1, 1}, {4, 10, true, 2, 2, 10}, {2, 11, true, 3, 2, 1},
                                          {3, 11, false, 0, 0, 0}}},
      {"running on", 4, 0, 2, {3, 5}, {{1, 1, true, 1, 2, 1}, {2, 3, true, 1, 3, 3}, {3, 1, true, 2, 1, 1},
                                       {1, 12, true, 2, 3, 2}, {3, 20, true, 2, 5, 10}, {4, 11, false, 0, 0, 0}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    wnd* w = window(l.type, 4, 20, l.region_rows, 10);
    w->rows_wanted = l.rows_wanted;
    for (int32_t height : l.heights) write(w, height);
    for (const Case& c : l.cases) {
      RegionPosition at;
      EXPECT_EQ(find_wreg(&at, c.row, c.column, w), c.found) << c.row << "," << c.column;
      // A position without a region gives 0 for the number, the row and the column.
      EXPECT_EQ(std::make_tuple(at.number, at.row, at.column), std::make_tuple(c.number, c.region_row, c.region_column))
          << c.row << "," << c.column;
      if (c.found) {
        // Finding a region also selects it in the window.
        EXPECT_EQ(w->region_number, c.number);
      }
    }
    wm_detach(w, true);
  }
}

TEST_F(Regions, MappingAnUnplacedRegionScrollsTheWindowToIt) {
  wm_attach_block block;
  block.row = 2, block.column = 3, block.rows = 3, block.columns = 10, block.region_rows = 1, block.scroll_type = 1;
  srf* s = wm_create_srf(21, 80, 1);
  ASSERT_TRUE(wm_attach(&block, s, 1));
  wnd* w = block.window;
  for (int i = 0; i < 5; ++i) write(w);
  // Three rows hold three one-row regions, so the fourth and fifth have no place. The pointer is
  // kept because the region's number changes once the window scrolls.
  reg* fifth = w->regions[4].get();
  ASSERT_FALSE(fifth->placed());
  int32_t row = 0, column = 0;
  // The plain mapping refuses an unplaced region and does not scroll; the call after it does.
  EXPECT_FALSE(wm_map_pos(&row, &column, 1, 4, fifth));
  ASSERT_TRUE(wm_map_pos_scroll(&row, &column, 1, 4, fifth));
  // The first two regions are dropped and the fifth stands in window row 3, so the position is 2 +
  // 3 - 1 = 4 and 3 + 4 - 1 = 6.
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(4, 6));
  EXPECT_EQ(w->regions.size(), 3u);
  EXPECT_EQ(w->regions.back().get(), fifth);
  EXPECT_TRUE(w->flags & kWndLayoutChanged);
  wm_destroy_srf(s);
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// The attach wrapper answers the window made, or null where the call fails.
TEST_F(Regions, CallWrappersAnswerTheObjectOrNull) {
  srf* s = wm_create_srf(24, 80, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(wm_create_srf(-1, 80, 1), nullptr);
  wm_attach_block fits;
  fits.row = 2, fits.column = 2, fits.rows = 5, fits.columns = 10;
  wnd* w = wm_attach_p(&fits, s, 1);
  ASSERT_NE(w, nullptr);
  // The window is answered twice, as the return value and in the block.
  EXPECT_EQ(w, fits.window);
  EXPECT_EQ(wm_attach_p(nullptr, s, 1), nullptr);
  wm_destroy_srf(s);
  // The failing calls above may have left reports, which are of no interest here.
  reports.clear();
}

}  // namespace
}  // namespace vorn::test
