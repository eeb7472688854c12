// The items of an image at image start: their input states and the bits of
// their characteristic records by mode and entry group, the database
// control byte and the protection exemption, and the fields the invoker
// passed; then the image written into its window and its start cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/event_points.h"
#include "files/front/file_manager.h"
#include "interpreter/internal_functions.h"
#include "runtime/frames/cursor_requests.h"
#include "runtime/frames/image_writing.h"
#include "runtime/item_fixture.h"
#include "runtime/process/pcf_scope.h"
#include "terminal/window_manager/characteristics.h"

namespace vorn::test {
namespace {

using ItemStates = ItemImageTest;

// What an item is left with: open for input, its input state and the bits
// of its characteristic record.
struct Prepared {
  bool open;
  uint8_t input_state;
  uint32_t bits;
  bool operator==(const Prepared&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Prepared& s) {
  return o << "{open " << s.open << ", state " << int(s.input_state) << ", bits 0x" << std::hex << s.bits << std::dec
           << "}";
}
std::vector<Prepared> prepared(ProcessControl& p) {
  std::vector<Prepared> out;
  for (uint32_t i = 1; i <= 4; ++i)
    out.push_back({p.tables.items[i].open_for_input != 0, p.tables.items[i].input_state, ItemImageTest::chr_bits(p, i)});
  return out;
}

// Entered bits: the record's input and cursor bits with the item's run-time
// bits (0x1000, and 0x4 and 0x40 where the design left them to the process);
// item 1's design refuses the cursor bit 0x4.
constexpr uint32_t kOpen = 0x304F;
constexpr uint32_t kOpenNoStop = 0x304B;
constexpr uint32_t kInputDesign = 0x200A;   // item 1 and 4's record without its entry bits
constexpr uint32_t kCursorDesign = 0x200E;  // items 2 and 3: cursor stops

TEST_F(ItemStates, BitsByModeAndEntryGroupWithLaterGroupsClosedInAddMode) {
  write_image();
  struct Case {
    const char* name;
    uint8_t mode, entry;
    std::vector<Prepared> want;
  };
  const std::vector<Case> cases = {
      {"add, group 1: group 2 closed", 1, 1,
       {{true, 1, kOpenNoStop}, {true, 1, kOpen}, {false, 0, kCursorDesign | chr::kClosed}, {false, 1, kInputDesign}}},
      {"add, group 2: every group open", 1, 2,
       {{true, 1, kOpenNoStop}, {true, 1, kOpen}, {true, 1, kOpen}, {false, 1, kInputDesign}}},
      {"change: no groups", 7, 0, {{true, 1, kOpenNoStop}, {true, 1, kOpen}, {true, 1, kOpen}, {false, 1, kInputDesign}}},
      {"add again, group 1: the closed bit comes back", 1, 1,
       {{true, 1, kOpenNoStop}, {true, 1, kOpen}, {false, 0, kCursorDesign | chr::kClosed}, {false, 1, kInputDesign}}},
  };
  with_process([&](ProcessControl& p) {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      set_modes(p, k.mode, k.entry);
      fp_prep_itms(p, image_of(p));
      EXPECT_EQ(prepared(p), k.want);
      EXPECT_EQ(p.tables.items[2].refresh_pending, 1) << "an input item is refreshed";
      EXPECT_EQ(p.tables.items[4].refresh_pending, 0);
    }
  });
}

// A Menu process closes the items of entry groups above a non-zero entry
// position; at entry position 0 none is closed (items of a group take no
// design bits there, their run-time input bit still opens them). Items of
// another kind than input show their previous-value copy.
TEST_F(ItemStates, MenuItemsByEntryPosition) {
  type = kProcMenu;
  write_image();
  struct Case {
    uint8_t entry;
    std::vector<Prepared> want;
  };
  const std::vector<Case> cases = {
      {0, {{true, 1, kOpenNoStop}, {true, 1, kOpen}, {true, 1, kOpen}, {false, 1, kInputDesign}}},
      {1, {{true, 1, kOpenNoStop}, {true, 1, kOpen}, {false, 0, kCursorDesign | chr::kClosed}, {false, 1, kInputDesign}}},
  };
  with_process([&](ProcessControl& p) {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.entry);
      set_modes(p, 0, k.entry);
      fp_prep_itms(p, image_of(p));
      EXPECT_EQ(prepared(p), k.want);
      EXPECT_EQ(p.tables.items[1].display_source, display_source::kValue);
      EXPECT_EQ(p.tables.items[4].display_source, display_source::kPrevious);
    }
  });
}

// Control byte 2: an item that is not exempt keeps its record's bits and is
// never opened; an exempt one takes its design bits, which open it only when
// the design asks for input (item 1), not when it leaves input to the
// process (item 2).
TEST_F(ItemStates, DatabaseControlByteTwoOpensOnlyExemptItemsDesignedForInput) {
  write_image(false, [](std::vector<LayoutRecord>& items) {
    items[0].byte("flag_60", '1');
    items[1].byte("flag_60", '1');
  });
  with_process([&](ProcessControl& p) {
    set_modes(p, 1, 2, 2);
    fp_prep_itms(p, image_of(p));
    EXPECT_EQ(prepared(p), (std::vector<Prepared>{{true, 1, kOpenNoStop},
                                                  {false, 1, kCursorDesign},
                                                  {false, 1, kCursorDesign},
                                                  {false, 1, kInputDesign}}));
    set_modes(p, 1, 2, 0);
    fp_prep_itms(p, image_of(p));
    EXPECT_TRUE(p.tables.items[3].open_for_input) << "without control byte 2 the same item opens";
  });
}

// A field the invoker passed keeps its record's bits: item 3, of a later
// group, is not closed; without the CDB entry it is.
TEST_F(ItemStates, PassedFieldsKeepTheirDesignBits) {
  write_image();
  with_process([&](ProcessControl& p) {
    constexpr uint16_t kField = 7;
    put_u16(p.tables.items[3].record.data(), kCitm.field("primary_fld_no").offset, kField);
    set_modes(p, 1, 1);
    EXPECT_FALSE(fp_fld_state(p, p.tables.items[3])) << "no CDB work file";
    fp_prep_itms(p, image_of(p));
    EXPECT_EQ(chr_bits(p, 3), kCursorDesign | chr::kClosed);

    fdb fd;
    kdb key;
    std::array<key_seg, 1> segs{};
    ASSERT_TRUE(pi_cdb_fdb(fd, key, segs));
    ASSERT_TRUE(fm_create(fd, p.sub_pool_level, 4, 0x83, 15, 15));
    p.pcf_scope.cdb = fd.arb;
    std::array<uint8_t, kPassedTarget.size> target{};
    put_u16(target.data(), 0, kField);
    ASSERT_TRUE(write_from(fd.arb, target.data(), target.size()));
    EXPECT_TRUE(fp_fld_state(p, p.tables.items[3]));
    EXPECT_FALSE(fp_fld_state(p, p.tables.items[2])) << "no field number";

    fp_prep_itms(p, image_of(p));
    EXPECT_EQ(chr_bits(p, 3), kCursorDesign) << "the closed bit is not stored";
    EXPECT_FALSE(p.tables.items[3].open_for_input);
    EXPECT_EQ(p.tables.items[3].input_state, 0);
  });
}

// The start cursor: the lowest-numbered cursor-stop item, unless the entry
// cursor table has an entry for the mode and no cursor request is pending.
// An item request made before the image was written (POSITION in the
// previous entry group's event point) stands when its item is open for
// input now, and gives way otherwise.
TEST_F(ItemStates, WrittenImageStartsTheCursorOnACursorStopOrTheEntryCursor) {
  write_image(true);
  with_process([&](ProcessControl& p) {
    p.frame.image = image_of(p);
    wnd* window = image_window(p);
    struct Case {
      const char* name;
      uint8_t mode, entry;
      uint8_t pending;
      uint8_t type;
      CursorPosition at;
      CursorPosition requested{};
    };
    const std::vector<Case> cases = {
        {"add, group 1: item 2 is the lowest cursor stop", 1, 1, cursor_request::kNone, cursor_request::kItem, {3, 10}},
        {"change: entry cursor 9", 7, 0, cursor_request::kNone, cursor_request::kItem, {6, 3}},
        {"change with a request pending: the cursor stop", 7, 0, cursor_request::kSaved, cursor_request::kItem,
         {3, 10}},
        {"add, group 2: a request for open item 1 stands", 1, 2, cursor_request::kItem, cursor_request::kItem,
         {2, 10}, {2, 10}},
        {"add, group 1: a request for item 3, whose group is closed, gives way", 1, 1, cursor_request::kItem,
         cursor_request::kItem, {3, 10}, {4, 10}},
        {"add, group 1: a request for display-only item 4 gives way", 1, 1, cursor_request::kItem,
         cursor_request::kItem, {3, 10}, {5, 10}},
    };
    bool first = true;
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      set_modes(p, k.mode, k.entry);
      fp_prep_itms(p, p.frame.image);
      p.frame.cursor_request = k.pending;
      p.frame.item_cursor = k.requested;
      fp_write_img(p, window, !first);
      first = false;
      EXPECT_EQ(p.frame.cursor_request, k.type);
      EXPECT_EQ(p.frame.item_cursor.row, k.at.row);
      EXPECT_EQ(p.frame.item_cursor.col, k.at.col);
    }
    EXPECT_EQ(window->text_rows, 6u);
    EXPECT_EQ(window->text_columns, 40u);
    EXPECT_EQ(std::string(window->current_region->row_text(1), 5), "Items");
    const auto runs = wm_row_runs(window, window->current_region, 3);
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(chr::has_all(runs.front().attribute, chr::kInput | chr::kCursorStop)) << "item 2 is open";
  });
}

// An item's characteristic mask screens its records' bits: item 2 without
// the cursor bits leaves the cursor to item 3, until fp_reset_occ gives
// every item the whole mask again.
TEST_F(ItemStates, TheCharacteristicMaskScreensCursorStopsUntilReset) {
  write_image();
  with_process([&](ProcessControl& p) {
    wnd* window = show_image(p, 1, 2);
    p.tables.items[2].chr_mask = ~chr::kCursorStop;
    p.frame.cursor_request = cursor_request::kNone;
    fp_write_img(p, window, true);
    EXPECT_EQ(p.frame.item_cursor.row, 4) << "item 3";
    fp_reset_occ(p, p.frame.image);
    EXPECT_EQ(p.tables.items[2].chr_mask, 0xFFFFFFFFu);
    p.frame.cursor_request = cursor_request::kNone;
    fp_write_img(p, window, true);
    EXPECT_EQ(p.frame.item_cursor.row, 3) << "item 2 again";
  });
}

// Without a cursor stop and without an entry cursor: the default cursor.
TEST_F(ItemStates, AnImageWithoutCursorStopsAsksForTheDefaultCursor) {
  write_image(false, [](std::vector<LayoutRecord>& items) {
    for (LayoutRecord& item : items) item.byte("attr_4", '0');
  });
  with_process([&](ProcessControl& p) {
    show_image(p, 1, 0);
    EXPECT_EQ(p.frame.cursor_request, cursor_request::kDefault);
    EXPECT_EQ(p.frame.default_cursor.row, -1);
    EXPECT_EQ(p.frame.default_cursor.col, 1);
  });
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// FP_UPD_CHR in the internal-function table while a test lives (the
// program's start puts it there).
class UpdChrRegistered {
 public:
  UpdChrRegistered() { EXPECT_TRUE(ii_set_internal_function("FP_UPD_CHR", FP_UPD_CHR)); }
  ~UpdChrRegistered() { ii_set_internal_function("FP_UPD_CHR", nullptr); }
};

// Event point 6 of ITEM STATES passes {512, 3, 10, 1, 3} and calls
// FP_UPD_CHR: columns 10 to 12 of row 3 get the error bit, the rest of the
// row keeps its bits. Without a window the routine answers 0.
TEST_F(ItemStates, FpUpdChrFromIlfCodeSetsBitsOverARectangleOfTheCurrentWindow) {
  write_image();
  UpdChrRegistered registered;
  with_process([&](ProcessControl& p) {
    wnd* window = show_image(p, 1, 2);
    ep_ctx ctx;
    EXPECT_TRUE(mc_exec_ep_t56(&p, 6, &ctx));
    std::vector<std::pair<int32_t, bool>> marks;
    for (const CharRun& run : wm_row_runs(window, window->current_region, 3))
      marks.emplace_back(run.first, (run.attribute & chr::kError) != 0);
    ASSERT_FALSE(marks.empty());
    for (const auto& [first, error] : marks) EXPECT_EQ(error, first >= 10 && first <= 12) << "column " << first;
    EXPECT_TRUE(std::find(marks.begin(), marks.end(), std::make_pair(10, true)) != marks.end());

    p.tables.images[p.frame.image].window = nullptr;
    std::array<uint32_t, 5> words{chr::kError, 3, 10, 1, 3};
    std::vector<CallArg> args;
    for (uint32_t& w : words) args.push_back({reinterpret_cast<uint8_t*>(&w), 4, 5, 1, false});
    EXPECT_EQ(FP_UPD_CHR(&p, args), 0u);
    p.tables.images[p.frame.image].window = window;
    EXPECT_EQ(FP_UPD_CHR(&p, args), 1u);
    EXPECT_EQ(FP_UPD_CHR(&p, std::span<const CallArg>(args).first(4)), 0u) << "four arguments";
  });
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// dspl_itm shows the items with refresh pending from their display source,
// which the value then holds: the previous-value copy (2) or the save area
// (1); an item without refresh pending is left as it is.
TEST_F(ItemStates, RedisplayShowsEachPendingItemFromItsSource) {
  write_image();
  with_process([&](ProcessControl& p) {
    wnd* window = show_image(p, 1, 2);
    const auto row = [&](int32_t r) { return std::string(window->current_region->row_text(r) + kColumn - 1, 6); };
    const CompiledItem code(p.tables.items[2]);
    std::memcpy(item_previous(p, code), "PREV  ", 6);
    set_value(p, 2, "VALUE");
    std::memcpy(item_save_area(p.tables.items[3]), "SAVED ", 6);
    set_value(p, 3, "NOTE");
    set_value(p, 1, "NAME");
    p.tables.items[2].display_source = display_source::kPrevious;
    p.tables.items[3].display_source = display_source::kSaveArea;
    p.tables.items[1].refresh_pending = 0;

    dspl_itm(p, p.frame.image);
    EXPECT_EQ(value_of(p, 2), "PREV  ");
    EXPECT_EQ(value_of(p, 3), "SAVED ");
    EXPECT_EQ(value_of(p, 1), "NAME  ");
    EXPECT_EQ(row(3), "PREV  ");
    EXPECT_EQ(row(4), "SAVED ");
    EXPECT_EQ(row(2), "      ") << "not pending: not shown again";
  });
}

}  // namespace
}  // namespace vorn::test
