// What the window manager's files share: its one state and the steps of the
// show loop that live in separate files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/window_manager/item.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

struct WmState {
  bool started = false;
  bool test_mode = false;  // VORN_TST_DIR: no date on the status line
  WmTerminalCalls calls;
  TermDesc desc;
  int32_t rows = 24, cols = 80;  // R and C
  wnd* status_line = nullptr;
  wnd* message_line = nullptr;
  std::vector<ItemImage> status_items;
  uint32_t now[2] = {};  // the date item's value: day number, hundredths of a second
  std::string message_text;  // the message line's value
  std::string more;          // "(MORE)"
  arb* error_messages = nullptr;  // the conversion errors of the last pass
  EditBlock edit;
  std::vector<FrameItem> frames;
};
WmState& wm_state();

// Refreshes the status line's items (database, application, user, date).
void wm_refresh_status_line();
// Puts the first text of a message file on the message line, with the
// "(MORE)" marker when there is a second; a blank line without one.
void wm_set_message_line(arb* message_file);

// Installs the window manager's side of la_show_msg (message_window.cpp).
void wm_install_message_window();
// Installs the window manager's side of the error window (error_window_host.cpp).
void wm_install_error_window();

// Places the cursor for a pass by the cursor mode (show.cursor_mode's
// meaning, on the copies given).
void pos(ShowBlock* show, CursorBlock* cursor, uint8_t* mode);
// Records where the cursor ended after a pass that read input.
void upd_pos(ShowBlock* show);
// The options the show handles itself on the item under the cursor: 263
// SPLIT, 329, 264 END PARAGRAPH, 262 REDISPLAY. False without an item.
bool wm_item_option(ShowBlock* show, uint32_t code, CursorBlock* cursor, uint8_t* mode);

}  // namespace vorn
