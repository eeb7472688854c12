// DEFINE and UNDEFINE on a process that shows an image (image_fixture.h):
// item numbers above the compiled items, the item built from the DEFINE
// record and the field's ELEMENT, the checks that refuse it, and the
// removal of run-time items by UNDEFINE and at End of Frame.
#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "core/design_records.h"
#include "core/pool_memory.h"
#include "core/system_files.h"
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
    restart_design_serials();
    ASSERT_TRUE(write_design_file("TST", "01", fd_element,
                                  {design_element("NOTE", 1, 10), design_element("AMOUNT", 5, 6)}));
    record = area(116, std::string(116, ' '));
    reset();
  }
  // A blank DEFINE record placing a 10-column item at row 10, column 20,
  // the field's data there, and no run-time item.
  void reset() {
    image_seams.field_data = [](pcb*, std::string_view, uint32_t, uint32_t offset) -> uint8_t* {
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
};

TEST_F(RuntimeItems, DefineAddsAnItemNumberedAboveTheCompiledOnes) {
  std::memcpy(data.data(), "NOTE TEXT ", 10);
  define("NOTE");
  EXPECT_TRUE(attached);
  EXPECT_EQ(numbers(), std::vector<uint16_t>{kCompiledItems + 1});
  EXPECT_EQ(values.cursor_occurrence[0], kCompiledItems + 1);
  // The item shows the field on the window where the record placed it.
  EXPECT_NE(wm_item_at(window, window->current_region, 10, 20), nullptr);
  EXPECT_EQ(std::string(window->current_region->row_text(10) + 19, 10), "NOTE TEXT ");

  place_record(11, 1, 1, 6);
  define("AMOUNT");
  place_record(11, 10, 1, 6);
  define("NOTE", 20);
  place_record(11, 20, 1, 6);
  define("NOTE");  // the first free number again
  EXPECT_EQ(numbers(), (std::vector<uint16_t>{7, 8, 20, 9}));
  EXPECT_TRUE(raised.empty());
}

TEST_F(RuntimeItems, AnItemNumberTakenOrCompiledIsRefusedAndAddsNothing) {
  define("NOTE", 20);
  ASSERT_TRUE(attached);
  for (uint32_t number : {20u, 3u}) {
    SCOPED_TRACE(number);
    reports.clear();
    place_record(11, 1, 1, 6);
    define("NOTE", number);
    EXPECT_FALSE(attached);
    EXPECT_TRUE(reports.contains("ii_exec() - can't modify DEFINE record"));
    EXPECT_EQ(numbers(), std::vector<uint16_t>{20});
  }
}

TEST_F(RuntimeItems, RefusedItemsRaiseTheirErrors) {
  struct Case {
    const char* what;
    std::function<void(RuntimeItems&)> setup;
    std::string field;
    uint32_t number;
    uint32_t error;
  } cases[] = {
      {"no rows", [](RuntimeItems& t) { t.place_record(10, 20, 0, 10); }, "NOTE", 0, 300330},
      {"more columns than the screen", [](RuntimeItems& t) { t.place_record(10, 20, 1, 81); }, "NOTE", 0, 300330},
      {"a negative row", [](RuntimeItems& t) { t.place_record(-1, 20, 1, 5); }, "NOTE", 0, 300330},
      {"over an item of the image", [](RuntimeItems& t) { t.place_record(4, 9, 1, 5); }, "NOTE", 0, 101890},
      {"a field the application does not have", [](RuntimeItems&) {}, "NOSUCH", 0, 102080},
      {"a second field shown by a number", [](RuntimeItems& t) {
         std::memcpy(t.area_bytes(t.record) + 16, "TSTNOTE", 7);
       }, "AMOUNT", 0, 102230},
      {"a field not in the process's data", [](RuntimeItems&) { image_seams.field_data = nullptr; }, "NOTE", 0,
       102300},
      {"an item number past 16 bits", [](RuntimeItems&) {}, "NOTE", 70000, 300250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    c.setup(*this);
    define(c.field, c.number);
    EXPECT_EQ(raised, std::vector<uint32_t>{c.error});
    EXPECT_TRUE(numbers().empty());
  }
}

TEST_F(RuntimeItems, NoNumberIsLeftAboveTheLastOne) {
  put_u16(control.data(), kEmControl.field("item_count").offset, 0xFFFF);
  define("NOTE");
  EXPECT_EQ(raised, std::vector<uint32_t>{300250});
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
    place_record(10, 1, 1, 6);
    define("NOTE");
    place_record(10, 10, 1, 6);
    define("AMOUNT");
    place_record(10, 20, 1, 6);
    ii_blk blk;
    set_occurrence_register(blk, 1, 2);
    step_one(inst::define_next{}, blk);
    inst::define_attach attach = named(inst::define_attach{.width = kWidth}, "TST", "NOTE");
    attach.file = record;
    step_one(attach, blk);
    ASSERT_EQ(numbers(), (std::vector<uint16_t>{7, 8, 9}));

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
  define("NOTE");
  ii_blk blk;
  set_occurrence_register(blk, 1, 1);
  set_occurrence_register(blk, 2, 3);
  step_one(named(inst::undefine{.kind = 4}, "TST", "NOTE"), blk);
  EXPECT_EQ(raised, std::vector<uint32_t>{300480});
  EXPECT_EQ(numbers(), std::vector<uint16_t>{7});
}

TEST_F(RuntimeItems, EndOfFrameTakesOffWhatIsLeft) {
  define("NOTE");
  ASSERT_EQ(numbers().size(), 1u);
  blocks.front()->fill(0);
  used = 0;
  emit(inst::end{});
  EXPECT_EQ(run(kEndOfFrame), kJumpNormal);
  EXPECT_TRUE(numbers().empty());
  EXPECT_EQ(wm_item_at(window, window->current_region, 10, 20), nullptr);
}

}  // namespace
}  // namespace vorn::test
