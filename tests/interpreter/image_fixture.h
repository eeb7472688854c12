// A process that shows an image, for the image instructions: a window on
// the headless terminal holding the image's items, each with its compiled
// item and item-table words, and the image seams answering from them. The
// image has a repeated field (ORD QTY: three items of occurrence 1 in rows
// 2-4, one of occurrence 2 in row 5), a date item (ORD DUE, row 7) and a
// field of another application (CUS NAME, row 9).
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "conversions/alpha_field.h"
#include "core/bytes.h"
#include "interpreter/image_items.h"
#include "interpreter/image_instruction_seams.h"
#include "interpreter/operand_access.h"
#include "interpreter_fixture.h"
#include "terminal/alpha_item.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn::test {

// The cells' attribute as the image starts: an input field's first cell.
constexpr uint32_t kStartCells = 0x000F;
constexpr uint16_t kDateType = 3;

struct FixtureItem {
  std::string application, name;
  uint16_t occurrence = 1;
  int32_t row = 0, column = 0, width = 8;
  uint8_t data_type = 1;
  uint8_t level = 0;
  int32_t input_bit = -1, display_bit = -1;
  bool input_capable = true;
  std::array<uint8_t, kCitm.size> citm{};
  uint8_t input = 0;
  uint32_t attributes = 0xFFFFFFFF;
  std::string value;
};

// What the fake redisplay was asked.
struct ShowCall {
  uint32_t index;
  bool blank;
  uint32_t attribute, mask;
  bool operator==(const ShowCall&) const = default;
};

class ImageTest : public InterpreterTest {
 public:
  static ImageTest* self;

  void SetUp() override {
    InterpreterTest::SetUp();
    before_image();
    show_image();
  }
  // What a test needs before the window is made: the window's work files
  // live in the file manager, so a test that starts the file manager again
  // must do it here, not after the image is shown.
  virtual void before_image() {}
  // The window with the image's items, and the seams answering from them.
  void show_image() {
    self = this;
    install_alpha_logic_converters();
    image_instruction_seams = ImageInstructionSeams{};
    wm_attach_block block;
    block.rows = 12, block.columns = 40;
    ASSERT_TRUE(wm_attach(&block, nullptr, 1));
    ASSERT_TRUE(wm_write_reg(block.window, nullptr, nullptr));
    window = block.window;
    items.clear();
    items = {
        item("ORD", "QTY", 1, 2, 3), item("ORD", "QTY", 1, 3, 3), item("ORD", "QTY", 1, 4, 3),
        item("ORD", "QTY", 2, 5, 3), item("ORD", "DUE", 1, 7, 3, kDateType), item("CUS", "NAME", 1, 9, 3),
    };
    for (FixtureItem& i : items) place(i);
    raised.clear();
    debugger_seams.error_stop = [](ep_ctx&, ii_blk&, uint32_t message) -> uint16_t {
      raised.push_back(message);
      return 0;
    };
    install_seams();
  }
  void TearDown() override {
    image_instruction_seams = ImageInstructionSeams{};
    self = nullptr;
    InterpreterTest::TearDown();
  }

  static FixtureItem item(std::string appl, std::string name, uint16_t occurrence, int32_t row, int32_t column,
                          uint8_t type = 1) {
    FixtureItem i;
    i.application = appl, i.name = name, i.occurrence = occurrence, i.row = row, i.column = column, i.data_type = type;
    return i;
  }
  // Writes the compiled item and puts the item on the window.
  void place(FixtureItem& i) {
    uint8_t* r = i.citm.data();
    const auto text = [&](const char* field, const std::string& s) {
      const FieldLayout f = kCitm.field(field);
      std::memset(r + f.offset, ' ', f.length);
      std::memcpy(r + f.offset, s.data(), std::min<size_t>(s.size(), f.length));
    };
    put_u32(r, kCitm.field("image_id").offset, kImageId);
    put_u32(r, kCitm.field("row").offset, static_cast<uint32_t>(i.row));
    put_u32(r, kCitm.field("column").offset, static_cast<uint32_t>(i.column));
    put_u32(r, kCitm.field("last_row").offset, static_cast<uint32_t>(i.row));
    put_u32(r, kCitm.field("last_column").offset, static_cast<uint32_t>(i.column + i.width - 1));
    put_u32(r, kCitm.field("attributes").offset, i.input_capable ? 1 : 0);
    put_u16(r, kCitm.field("occurrence").offset, i.occurrence);
    r[kCitm.field("priority").offset] = i.level;
    text("field_appl", i.application);
    text("field_name", i.name);
    r[citm_cnv_field("data_type").offset] = i.data_type;
    put_u32(r, kCitm.field("codes").at(0).offset, static_cast<uint32_t>(i.input_bit));
    put_u32(r, kCitm.field("codes").at(1).offset, static_cast<uint32_t>(i.display_bit));
    i.value = std::string(size_t(i.width), 'X');
    ItemImage image = alpha_item(i.row, i.column, i.value);
    ASSERT_TRUE(wm_insert_itm(window, &image, kStartCells, 0xFFFFFFFF, 0));
  }
  void set_item(size_t n, const std::function<void(FixtureItem&)>& change) {
    change(items[n]);
    ASSERT_TRUE(wm_remove_itm(window, items[n].row, items[n].column, 0xFFFFFFFF, 0));
    place(items[n]);
  }

  void install_seams() {
    image_instruction_seams.current_image = [](pcb*, ImageView& view) {
      if (!self->shows_image) return false;
      view.values = &self->values;
      view.image_id = kImageId;
      for (size_t n = 0; n < self->items.size(); ++n) {
        FixtureItem& i = self->items[n];
        view.items.push_back({static_cast<uint32_t>(n), i.citm.data(), &i.input, &i.attributes});
      }
      view.window = self->window;
      view.scroll_region = self->scroll_region;
      view.scroll_is_current = self->scroll_is_current;
      view.output_case = self->output_case;
      view.mode = self->mode;
      view.level = self->level;
      view.screen_rows = 24, view.screen_columns = 80;
      return true;
    };
    image_instruction_seams.cursor = [](pcb*) { return self->cursor; };
    image_instruction_seams.set_cursor = [](pcb*, CursorPlace at) { self->cursor = at; };
    image_instruction_seams.request_cursor = [](pcb*, uint8_t request, CursorPlace at) {
      self->request = request;
      self->requested = at;
    };
    image_instruction_seams.has_security_bit = [](pcb*, int32_t bit) { return bit != kDeniedBit; };
    image_instruction_seams.item_chrs = [](pcb*, const ImageItemRef& ref, std::vector<Chr>& out) {
      const FixtureItem& i = self->items[ref.index];
      out.push_back(Chr{i.row, i.column, 1, i.width, kStartCells, 0, i.row, i.column});
      return true;
    };
    image_instruction_seams.show_item = [](pcb*, const ImageItemRef& ref, bool blank, uint32_t attribute, uint32_t mask,
                               bool* pending) {
      self->shows.push_back({ref.index, blank, attribute, mask});
      if (pending) *pending = false;
      return true;
    };
  }

  // The attribute of the first cell of item n.
  uint32_t cells(size_t n) {
    for (const CharRun& run : wm_row_runs(window, window->current_region, items[n].row))
      if (run.first <= items[n].column && items[n].column <= run.last) return run.attribute;
    return 0;
  }

  // Runs the one instruction at 1:0 on blk, in a fresh event-point context
  // left in step_ctx; the run-time errors it raised are in `raised`.
  void step(ii_blk& blk) {
    blk.ip = at({1, 0});
    step_ctx = ep_ctx{};
    step_ctx.process = &process;
    const uint32_t code = protected_call([&] { ii_run_one(step_ctx, blk); });
    leave_code = code;
  }
  template <typename Inst>
  void step_one(const Inst& i, ii_blk& blk) {
    encode(at({1, 0}), i);
    step(blk);
  }

  template <typename Inst>
  static Inst named(Inst i, const std::string& appl, const std::string& name) {
    i.application.fill(' ');
    i.name.fill(' ');
    std::memcpy(i.application.data(), appl.data(), std::min<size_t>(appl.size(), 3));
    std::memcpy(i.name.data(), name.data(), std::min<size_t>(name.size(), 22));
    return i;
  }

  static constexpr uint32_t kImageId = 7;
  static constexpr int32_t kDeniedBit = 5;
  static std::vector<uint32_t> raised;
  ep_ctx step_ctx;
  wnd* window = nullptr;
  std::vector<FixtureItem> items;
  bool shows_image = true, scroll_region = false, scroll_is_current = false, output_case = false;
  uint8_t mode = 1, level = 0;
  ImageValues values;
  CursorPlace cursor;
  uint8_t request = 0;
  CursorPlace requested;
  std::vector<ShowCall> shows;
  uint32_t leave_code = 0;
};
inline ImageTest* ImageTest::self = nullptr;
inline std::vector<uint32_t> ImageTest::raised;

}  // namespace vorn::test
