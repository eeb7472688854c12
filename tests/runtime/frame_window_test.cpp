// What the interpreter does on the process's frame window: End of Frame
// takes the pending items off the window before its code runs, and the
// small message window of the file instructions, shown by the real show
// loop on the headless terminal.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conversions/alpha_field.h"
#include "session/messages.h"
#include "session/option_tokens.h"
#include "core/pool_memory.h"
#include "interpreter/mini_screen.h"
#include "interpreter/pending_items.h"
#include "interpreter/interpreter_fixture.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager.h"
#include "support/window_manager_fixture.h"
#include "terminal/alpha_item.h"

namespace vorn::test {
namespace {

ListAnchor g_items;
wnd* g_window = nullptr;

class EndOfFrame : public InterpreterTest {
 public:
  void SetUp() override {
    InterpreterTest::SetUp();
    install_alpha_logic_converters();
    g_items = {};
    wm_attach_block block;
    block.rows = 3, block.columns = 20;
    ASSERT_TRUE(wm_attach(&block, nullptr, 1));
    ASSERT_TRUE(wm_write_reg(block.window, nullptr, nullptr));
    g_window = block.window;
    process_seams.pending_items = [](pcb*) { return &g_items; };
    process_seams.frame_window = [](pcb*) { return g_window; };
  }
  // An alpha item over value at row and column, and its pending entry.
  void define(int32_t row, int32_t column, std::string& value) {
    ItemImage i = alpha_item(row, column, value);
    ASSERT_TRUE(wm_insert_itm(g_window, &i, 0x000F, 0xFFFFFFFF, 0));
    auto* entry = static_cast<PendingItem*>(mm_alloc(ii_pool(), sizeof(PendingItem)));
    *entry = PendingItem{};
    entry->row = row, entry->column = column, entry->flags = 0x000F;
    ut_add_to_lst(entry, &entry->link, &g_items);
  }
  static std::string row_text(int32_t row) {
    return std::string(g_window->current_region->row_text(row), size_t(g_window->current_region->columns));
  }
};

TEST_F(EndOfFrame, PendingItemsLeaveTheWindowBeforeTheCodeRuns) {
  std::string first = "FIRST", second = "SECOND";
  define(1, 3, first);
  define(3, 10, second);
  ASSERT_EQ(row_text(1), "  FIRST             ");
  emit(inst::set_len_1{.value = 1});
  emit(inst::end{});

  // Any other event point leaves them where they are.
  EXPECT_EQ(run(24), kJumpNormal);
  EXPECT_NE(wm_item_at(g_window, g_window->current_region, 1, 3), nullptr);

  // Seen from the first instruction of End of Frame, both are gone.
  static std::vector<std::string> seen;
  seen.clear();
  debugger_seams.before_instruction = [](ep_ctx&, ii_blk&) {
    seen.push_back(row_text(1) + "|" + row_text(3) + "|" +
                   (wm_item_at(g_window, g_window->current_region, 3, 10) ? "item" : "none"));
  };
  dbg_state = 1;
  EXPECT_EQ(run(kEndOfFrame), kJumpNormal);
  dbg_state = 0;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), std::string(20, ' ') + "|" + std::string(20, ' ') + "|none");
  EXPECT_EQ(g_items.first, nullptr);
  EXPECT_EQ(wm_item_at(g_window, g_window->current_region, 1, 3), nullptr);

  // An entry whose item the window no longer holds is still taken off.
  define(2, 1, first);
  ASSERT_TRUE(wm_remove_itm(g_window, 2, 1, 0xFFFFFFFF, 0));
  process_seams.frame_window = [](pcb*) -> wnd* { return nullptr; };
  EXPECT_EQ(run(kEndOfFrame), kJumpNormal);
  EXPECT_EQ(g_items.first, nullptr);
  EXPECT_EQ(reports.count(), 0u);
}

// The message window on a seeded data root, the real window manager and
// the headless terminal.
class MiniScreen : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    std::memcpy(description + 4, "ORD01CUSTOMER", 13);
  }

  uint8_t description[28] = {};
  ep_ctx ctx;
};

TEST_F(MiniScreen, EnterOrCancelAnswersAndAnyOtherActionAsksAgainWithABeep) {
  txt_desc text;
  la_xlate(300290, &text);
  std::string prompt(text.text, text.len);
  prompt.erase(prompt.find_last_not_of(' ') + 1);
  ASSERT_FALSE(prompt.empty());
  const size_t width = std::max<size_t>(prompt.size() + 6, 15);
  const size_t left = std::max<size_t>(1, (80 - width) / 2);  // screen columns from 1

  keys->push_bytes("\r");
  EXPECT_FALSE(mini_scr(ctx, 300290, description));
  // The window's second row (screen row 9) holds the prompt, its fourth the
  // file's application, version and name, both centred.
  EXPECT_EQ(keys->shown_row(8).substr(left - 1 + 3, prompt.size()), prompt);
  EXPECT_EQ(keys->shown_row(10).substr(left - 1 + (width - 15) / 2, 15), "ORD 01 CUSTOMER");
  EXPECT_EQ(keys->beeps(), 0);

  keys->push_key(0x11B);  // CANCEL
  EXPECT_TRUE(mini_scr(ctx, 300290, description));
  EXPECT_EQ(keys->queued(), 0u);

  keys->push_key(0x170);  // HELP: neither answer
  keys->push_bytes("\r");
  EXPECT_FALSE(mini_scr(ctx, 300290, description));
  EXPECT_EQ(keys->beeps(), 1);

  // Nothing is left behind: no window of the message's size remains.
  for (wnd* w : wm_all_windows()) EXPECT_NE(w->attach.columns, static_cast<int32_t>(width));
  EXPECT_EQ(reports.count(), 0u);
}

TEST(MiniScreenWithoutWindowManager, IsReportedAndAnsweredWithCancel) {
  fresh_engine();
  CapturedReports reports;
  ep_ctx ctx;
  uint8_t description[28] = {};
  EXPECT_TRUE(mini_scr(ctx, 300290, description));
  EXPECT_TRUE(reports.contains("mini_scr() - unable to create surface"));
}

}  // namespace
}  // namespace vorn::test
