// DEFINE and UNDEFINE on a process that shows an image (image_fixture.h):
// item numbers above the compiled items, the place check of the DEFINE
// record, and the removal of run-time items by UNDEFINE and at End of
// Frame.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/pool_memory.h"
#include "core/control_block.h"
#include "core/system_files.h"
#include "files/native/native_driver.h"
#include "image_fixture.h"
#include "interpreter/pending_items.h"
#include "support/design_builders.h"

namespace vorn::test {
namespace {

constexpr uint16_t kCompiledItems = 6;
constexpr uint32_t kWidth = 10;

class RuntimeItems : public ImageTest {
 public:
  void SetUp() override {
    ImageTest::SetUp();
    control.fill(0);
    put_u16(control.data(), kEmControl.field("item_count").offset, kCompiledItems);
    std::memcpy(control.data() + kEmControl.field("version").offset, "01", 2);
    em.control = control.data();
    list = {};
    process_seams.pending_items = [](pcb*) { return &static_cast<RuntimeItems*>(self)->list; };
    process_seams.frame_window = [](pcb*) { return self->window; };
    record = area(116, std::string(116, ' '));
    reset();
  }
  // A blank DEFINE record placing a 10-column item at row 10, column 20,
  // the field's data there, and no run-time item.
  void reset() {
    image_instruction_seams.field_data = [](pcb*, std::string_view, uint32_t, uint32_t offset) -> uint8_t* {
      auto* t = static_cast<RuntimeItems*>(self);
      return offset + 10 <= t->data.size() ? t->data.data() + offset : nullptr;
    };
    std::memset(area_bytes(record), ' ', 116);
    place_record(10, 20, 1, 10);
    ep_ctx ctx;
    ctx.process = &process;
    ii_flush_items(ctx);
    raised.clear();
  }
  void TearDown() override {
    ep_ctx ctx;
    ctx.process = &process;
    ii_flush_items(ctx);
    ImageTest::TearDown();
  }
  void place_record(int32_t row, int32_t column, int32_t rows, int32_t columns) {
    uint8_t* r = area_bytes(record);
    put_u32(r, 0, static_cast<uint32_t>(row));
    put_u32(r, 4, static_cast<uint32_t>(column));
    put_u32(r, 8, static_cast<uint32_t>(rows));
    put_u32(r, 12, static_cast<uint32_t>(columns));
  }
  // DEFINE TST field (occurrence 1), with the item number given or not.
  void define(const std::string& field, uint32_t number = 0) {
    ii_blk blk;
    set_occurrence_register(blk, 1, 1);
    set_occurrence_register(blk, 2, number);
    if (number == 0) step_one(inst::define_next{}, blk);
    else step_one(named(inst::define_numbered{.width = kWidth}, "TST", field), blk);
    if (leave_code != kJumpNormal) return;
    inst::define_attach attach = named(inst::define_attach{.width = kWidth}, "TST", field);
    attach.file = record;
    step_one(attach, blk);
    attached = blk.cond == cond_word_set(kConditionStart, 1, kWidth);
  }
  // A run-time item as DEFINE leaves it: on the window and on the list.
  void add_entry(const std::string& name, uint16_t occurrence, uint16_t number, int32_t row, int32_t column) {
    values_.push_back(std::make_unique<std::string>("VALUE"));
    ItemImage image = alpha_item(row, column, *values_.back());
    ASSERT_TRUE(wm_insert_itm(window, &image, 0x000F, 0xFFFFFFFF, 0));
    auto* e = static_cast<PendingItem*>(mm_alloc(ii_pool(), sizeof(PendingItem)));
    *e = PendingItem{};
    e->row = row, e->column = column, e->flags = 0x000F;
    std::memcpy(e->application.data(), "TST", 3);
    e->name.fill(' ');
    std::memcpy(e->name.data(), name.data(), name.size());
    e->occurrence = occurrence;
    e->item_number = number;
    ut_add_to_lst(e, &e->link, &list);
  }
  std::vector<uint16_t> numbers() const {
    std::vector<uint16_t> out;
    for (auto* e = static_cast<PendingItem*>(list.first); e; e = static_cast<PendingItem*>(e->link.next))
      out.push_back(e->item_number);
    return out;
  }

  std::array<uint8_t, kEmControlSize> control{};
  ListAnchor list;
  std::array<uint8_t, 64> data{};
  uint32_t record = 0;
  bool attached = false;
  std::vector<std::unique_ptr<std::string>> values_;
};

// Item numbers: the first free one above the compiled items, or the
// statement's own when it is free and above them.
TEST_F(RuntimeItems, ItemNumbersLieAboveTheCompiledItemsAndAreNotTakenTwice) {
  add_entry("NOTE", 1, 7, 10, 1);
  add_entry("NOTE", 1, 8, 10, 12);
  ii_blk next;
  step_one(inst::define_next{}, next);
  EXPECT_EQ(occurrence_register(next, 2), 9u);
  EXPECT_EQ(next.marker, 1u);
  EXPECT_EQ(next.ip, at({1, 4}));

  struct Case {
    uint32_t number;
    bool accepted;
  } cases[] = {{20, true}, {8, false}, {kCompiledItems, false}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    reports.clear();
    ii_blk blk;
    set_occurrence_register(blk, 2, c.number);
    step_one(named(inst::define_numbered{.width = kWidth}, "TST", "NOTE"), blk);
    EXPECT_EQ(blk.marker, c.accepted ? 1u : 0u);
    EXPECT_EQ(blk.cond, c.accepted ? kConditionStart : cond_word_set(kConditionStart, 2, kWidth));
    EXPECT_EQ(reports.contains("ii_exec() - can't modify DEFINE record"), !c.accepted);
    EXPECT_EQ(blk.ip, at({1, 40}));
    // A refused number attaches nothing.
    if (!c.accepted) {
      inst::define_attach attach = named(inst::define_attach{.width = kWidth}, "TST", "NOTE");
      attach.file = record;
      step_one(attach, blk);
      EXPECT_EQ(blk.ip, at({1, 40}));
      EXPECT_EQ(numbers(), (std::vector<uint16_t>{7, 8}));
    }
  }
  EXPECT_TRUE(raised.empty());
}

TEST_F(RuntimeItems, NumbersStayWithinSixteenBits) {
  put_u16(control.data(), kEmControl.field("item_count").offset, 0xFFFF);
  ii_blk next;
  step_one(inst::define_next{}, next);
  ii_blk numbered;
  set_occurrence_register(numbered, 2, 70000);
  step_one(named(inst::define_numbered{.width = kWidth}, "TST", "NOTE"), numbered);
  EXPECT_EQ(raised, (std::vector<uint32_t>{300250, 300250}));
}

// DEFINE on a root whose ELEMENT file holds the field: the item shows the
// field's bytes where the record places it and goes on the list with the
// first free number; a DEFINE over it or over a compiled item is refused
// with 101890 and adds nothing.
// The ELEMENT file is a file of the temporary root, on the native driver,
// started before the window's work files are made.
class RuntimeItemsOnRoot : public RuntimeItems {
 public:
  void before_image() override {
    ctl.data_path = {static_cast<uint16_t>(root.path().size()), root.path().c_str()};
    file_systems.native = DriverStart{u_init, &u_vector};
    ASSERT_TRUE(fm_init());
  }
};

TEST_F(RuntimeItemsOnRoot, DefineAttachesAnItemAndRefusesAnOverlap) {
  ASSERT_TRUE(write_design_file("TST", "01", fd_element, {design_element("NOTE", 1, 10)}));
  std::memcpy(process.application, "TST", 3);
  data.fill('Q');
  define("NOTE");
  EXPECT_EQ(raised, std::vector<uint32_t>{});
  EXPECT_TRUE(attached);
  EXPECT_EQ(numbers(), std::vector<uint16_t>{kCompiledItems + 1});
  ASSERT_NE(wm_item_at(window, window->current_region, 10, 20), nullptr);
  EXPECT_EQ(std::string(window->current_region->row_text(10) + 19, 10), "QQQQQQQQQQ");

  struct Case {
    const char* what;
    int32_t row, column;
  } cases[] = {{"over the defined item", 10, 25}, {"over the compiled item of row 9", 9, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raised.clear();
    place_record(c.row, c.column, 1, 10);
    define("NOTE");
    EXPECT_EQ(raised, std::vector<uint32_t>{101890});
    EXPECT_EQ(numbers(), std::vector<uint16_t>{kCompiledItems + 1});
  }
}

TEST_F(RuntimeItems, APlaceOffTheScreenIsRefused) {
  struct Case {
    int32_t row, column, rows, columns;
  } cases[] = {{10, 20, 0, 10}, {10, 20, 1, 81}, {-1, 20, 1, 5}, {10, -2, 1, 5}, {10, 20, 25, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " " << c.rows << "x" << c.columns);
    raised.clear();
    place_record(c.row, c.column, c.rows, c.columns);
    define("NOTE");
    EXPECT_EQ(raised, std::vector<uint32_t>{300330});
    EXPECT_TRUE(numbers().empty());
  }
}

TEST_F(RuntimeItems, UndefineTakesOffTheItemsItNames) {
  struct Case {
    const char* what;
    uint8_t kind;
    const char* application;
    const char* name;
    uint32_t occurrence, number;
    std::vector<uint16_t> left;
  } cases[] = {
      {"every item", 0, "", "", 0, 0, {}},
      {"the application's", 1, "TST", "", 0, 0, {}},
      {"another application's", 1, "ORD", "", 0, 0, {7, 8, 9}},
      {"the field's", 2, "TST", "NOTE", 0, 0, {8}},
      {"the field's occurrence", 3, "TST", "NOTE", 2, 0, {7, 8}},
      {"one item", 4, "TST", "NOTE", 1, 7, {8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    add_entry("NOTE", 1, 7, 10, 1);
    add_entry("AMOUNT", 1, 8, 10, 10);
    add_entry("NOTE", 2, 9, 10, 20);
    ii_blk undo;
    set_occurrence_register(undo, 1, c.occurrence);
    set_occurrence_register(undo, 2, c.number);
    step_one(named(inst::undefine{.kind = c.kind}, c.application, c.name), undo);
    EXPECT_EQ(undo.ip, at({1, 32}));
    EXPECT_EQ(numbers(), c.left);
    EXPECT_EQ(wm_item_at(window, window->current_region, 10, 1) != nullptr,
              std::find(c.left.begin(), c.left.end(), 7) != c.left.end());
  }
  EXPECT_TRUE(raised.empty());
}

TEST_F(RuntimeItems, UndefineOfACompiledItemNumberFails) {
  add_entry("NOTE", 1, 7, 10, 1);
  ii_blk blk;
  set_occurrence_register(blk, 1, 1);
  set_occurrence_register(blk, 2, 3);
  step_one(named(inst::undefine{.kind = 4}, "TST", "NOTE"), blk);
  EXPECT_EQ(raised, std::vector<uint32_t>{300480});
  EXPECT_EQ(numbers(), std::vector<uint16_t>{7});
}

TEST_F(RuntimeItems, EndOfFrameTakesOffWhatIsLeft) {
  add_entry("NOTE", 1, 7, 10, 1);
  add_entry("NOTE", 2, 8, 10, 20);
  blocks.front()->fill(0);
  used = 0;
  emit(inst::end{});
  EXPECT_EQ(run(kEndOfFrame), kJumpNormal);
  EXPECT_TRUE(numbers().empty());
  EXPECT_EQ(wm_item_at(window, window->current_region, 10, 1), nullptr);
}

}  // namespace
}  // namespace vorn::test
