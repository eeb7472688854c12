// The image of the Input process ITEM STATES of RTA (fixture "items"; or
// the same image of its Menu process ITEM MENU),
// compiled by the loader from the frame, image and items each test writes,
// with the window manager started on the headless terminal. A test runs
// the process and works at its event point 1, where the process has its
// data areas, system areas, tables and message files:
//
//   item 1  IT NAME   row 2  entry group 0  input "1"  may stay unchanged
//   item 2  IT CODE   row 3  entry group 1  input by default, "B" to "Y"
//   item 3  IT NOTE   row 4  entry group 2  input by default
//   item 4  IT SHOWN  row 5  entry group 0  input "0" (display only)
//
// all at column 10; items 2 and 3 are cursor stops, item 1 is not.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiled/em_files.h"
#include "core/characteristic_bits.h"
#include "core/message_record.h"
#include "core/process_request.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "platform/term_backend.h"
#include "runtime/frames/compiled_item.h"
#include "runtime/frames/image_writing.h"
#include "runtime/frames/item_states.h"
#include "runtime/runtime_fixture.h"
#include "runtime/process/system_areas.h"
#include "session/messages.h"
#include "support/design_builders.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/windows.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn::test {

class ItemImageTest : public RuntimeTest {
 public:
  static constexpr int32_t kColumn = 10;

  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "items"}; }

  void SetUp() override {
    RuntimeTest::SetUp();
    std::memcpy(ctl.keymap_name, "vorn-test ", 10);
    tm_use_backend(std::make_unique<HeadlessBackend>());
    tm_reset_input();
    ASSERT_EQ(wm_init(), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(reports.texts(), std::vector<std::string>{}) << "no internal error";
    tm_close_window();
    RuntimeTest::TearDown();
  }

  // The process the image belongs to: the Input ITEM STATES, or the Menu
  // ITEM MENU.
  uint8_t type = kProcInput;
  std::string name() const { return type == kProcMenu ? "ITEM MENU" : "ITEM STATES"; }
  FrameRef frame() const { return {type, name(), 1, 1}; }
  LayoutRecord item(uint32_t row, std::string_view field, uint8_t group, char input) const {
    LayoutRecord r = design_item(frame(), 1, row, kColumn, "RTA", field).set("priority", group).set("item_kind", 1);
    r.byte("input", input);
    return r;
  }
  // The frame, its image of 6 rows of 40 columns (entry cursor 9 at row 6,
  // column 3 when asked) and the four items; `adjust` changes an item's
  // design before it is written.
  void write_image(bool change_cursor = false, std::function<void(std::vector<LayoutRecord>&)> adjust = {}) {
    ASSERT_TRUE(write_design_file("RTA", "01", fd_frame, {design_frame(frame())}));
    LayoutRecord image = design_image(frame(), 1).set("rows", 6).set("cols", 40);
    if (change_cursor) image.set("cursors", 18, 6).set("cursors", 19, 3);
    ASSERT_TRUE(write_design_file("RTA", "01", fd_image, {image}));
    ASSERT_TRUE(write_design_file("RTA", "01", fd_row, {design_row(frame(), 1, 1, "Items")}));
    std::vector<LayoutRecord> items{item(2, "IT NAME", 0, '1').byte("option_57", '1').byte("attr_4", '0'),
                                    item(3, "IT CODE", 1, ' ').byte("attr_4", '1'),
                                    item(4, "IT NOTE", 2, ' ').byte("attr_4", '1'),
                                    item(5, "IT SHOWN", 0, '0').set("item_kind", 0)};
    if (adjust) adjust(items);
    ASSERT_TRUE(write_design_file("RTA", "01", fd_item, items));
  }

  // Runs the process with body at its event point 1 (its type's own run
  // does nothing).
  void with_process(const std::function<void(ProcessControl&)>& body) {
    TypeRoutinesGuard routines(type, {nullptr, [](ProcessControl&) {}, nullptr, nullptr});
    EventPointScript script;
    bool ran = false;
    script.on(name(), 1, [&](ep_ctx&, ProcessControl& p) {
      ran = true;
      body(p);
    });
    auto r = request(name(), type);
    run_at_session_level(r.data());
    EXPECT_TRUE(ran) << name() << " did not reach its event point 1";
  }

  // The image's id: the one image of the process.
  static uint32_t image_of(const ProcessControl& p) {
    for (uint32_t i = 0; i < p.tables.images.size(); ++i)
      if (p.tables.images[i].record.size() >= kCimg.size) return i;
    ADD_FAILURE() << "no image";
    return 0;
  }
  // The current mode, entry position and database control byte.
  static void set_modes(ProcessControl& p, uint8_t mode, uint8_t entry, uint8_t control = 0) {
    uint8_t* process = system_area(p, sysarea::kProcess, 43);
    uint8_t* database = system_area(p, sysarea::kDatabase, 4);
    ASSERT_TRUE(process && database);
    process[42] = mode;
    process[41] = entry;
    database[sysarea::kControlByte] = control;
  }
  // The attribute bits of the item's first characteristic record.
  static uint32_t chr_bits(const ProcessControl& p, uint32_t item) {
    const CompiledItem ci(p.tables.items.at(item));
    uint8_t key[12];
    put_u32(key, 0, ci.image_id());
    put_u32(key, 4, static_cast<uint32_t>(ci.row()));
    put_u32(key, 8, static_cast<uint32_t>(ci.column()));
    std::array<uint8_t, kCchr.size> r{};
    uint16_t length = 0;
    arb* file = characteristic_file(p);
    if (!file || !start_at(file, 1, key, sizeof key) || !read_next_into(file, r.data(), r.size(), &length)) return 0;
    return get_u32(r.data(), kCchr.field("attributes").offset);
  }
  static std::string text_of(uint32_t number) {
    txt_desc text{};
    la_xlate(number, &text);
    std::string s(text.text ? text.text : "", text.len);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // The texts of msg_cur added since the last call.
  std::vector<std::string> take_messages(ProcessControl& p) {
    std::vector<std::string> out;
    arb* file = p.tables.message_lists[msgfile::kCur];
    if (!file || !start_at(file, 1, nullptr, 0)) return out;
    std::vector<uint8_t> r(0xFFFF);
    uint16_t length = 0;
    size_t n = 0;
    while (read_next_into(file, r.data(), static_cast<uint16_t>(r.size()), &length)) {
      const std::optional<MessageRecord> m = decode_message_record({r.data(), length});
      if (!m || n++ < messages_seen_) continue;
      out.emplace_back(m->text);
    }
    messages_seen_ = n;
    return out;
  }
  std::vector<std::string> texts(std::initializer_list<uint32_t> numbers) {
    std::vector<std::string> out;
    for (uint32_t n : numbers) out.push_back(text_of(n));
    return out;
  }
  // A field's value as text, and its value set (padded with blanks).
  static std::string value_of(const ProcessControl& p, uint32_t item) {
    const CompiledItem ci(p.tables.items.at(item));
    const uint8_t* v = item_value(p, ci);
    return v ? std::string(reinterpret_cast<const char*>(v), ci.value_length()) : "?";
  }
  static void set_value(const ProcessControl& p, uint32_t item, std::string text) {
    const CompiledItem ci(p.tables.items.at(item));
    uint8_t* v = item_value(p, ci);
    ASSERT_NE(v, nullptr);
    text.resize(ci.value_length(), ' ');
    std::memcpy(v, text.data(), text.size());
  }
  // A window of the image's size on the process's level.
  static wnd* image_window(ProcessControl& p) {
    wm_attach_block block;
    block.rows = 6, block.columns = 40;
    EXPECT_TRUE(wm_attach(&block, nullptr, 1));
    p.tables.images[image_of(p)].window = block.window;
    return block.window;
  }
  // The image prepared for a mode and entry position and written into a
  // new window, as the current image.
  static wnd* show_image(ProcessControl& p, uint8_t mode, uint8_t entry) {
    p.frame.image = image_of(p);
    wnd* window = image_window(p);
    set_modes(p, mode, entry);
    fp_prep_itms(p, p.frame.image);
    fp_write_img(p, window, false);
    return window;
  }

 private:
  size_t messages_seen_ = 0;
};

}  // namespace vorn::test
