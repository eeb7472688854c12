// The window manager: its start-up, the show loop that puts a process's
// screen before the user and brings back the user's action, and the
// look-ups the terminal makes into it.
//
// A process draws on two surfaces (front and back, terminal/window_manager/surface.h) and
// calls wm_show with a show block. The show composes the screen from those
// surfaces and the window manager's status surface (the last three rows:
// the status line with database, application, user and date, the message
// line, and a row for the status window), hands the edit block to the
// terminal (tm_edit_field, or the thin-client host's show), converts what
// the user typed back into the field values, handles a few options itself
// and returns the option code of the user's action.
//
// Option codes the show keeps to itself: 262 REDISPLAY, 263 SPLIT, 264 END
// PARAGRAPH, 279 SHOW MSG, 329 (close up the text after the cursor); the
// pan codes 10000-10011 pan the back surface and are then returned. CANCEL
// (278) returns at once without checking the entered values; any other
// code returns only once every edited field converts: a field that does
// not gets the error attribute 0x200, its message goes to the message line,
// the terminal beeps and the cursor stands on the first failed field (front
// surface before back before status).
//
// A show that finds no keymap for its mode (and no "DATA ENTRY" keymap)
// reports "Keymap Missing for this Terminal/User" and ends the program with
// exit code 3 (ProgramEnd), the terminal given back on the way out.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "terminal/editing/edit_block.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/trect_file.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

// The cursor block of a show: where the cursor is, on each surface and in
// the window, region and item under it. Rows and columns from 1.
struct CursorBlock {
  int32_t front_row = 0, front_col = 0;
  int32_t back_row = 0, back_col = 0;
  int32_t status_row = 0, status_col = 0;
  wnd* window = nullptr;
  int32_t window_row = 0, window_col = 0;
  int32_t region_row = 0, region_col = 0;
  int32_t item_row = 0, item_col = 0;
};

// Cursor modes: how a show places the cursor, and on return the surface it
// stands on.
enum CursorMode : uint8_t {
  kCursorStay = 0,        // where it is
  kCursorItem = 1,        // the item position of the window's current region
  kCursorRegion = 2,      // the region position likewise
  kCursorWindow = 3,      // the window position
  kCursorFront = 4,       // the front position
  kCursorBack = 5,        // the back position, panning to keep the margins
  kCursorBackAtFront = 6, // pan the back surface so its position shows at the front position
  kCursorStatus = 7,      // the status position
};

// What a process hands to wm_show.
struct ShowBlock {
  uint8_t flags = kEditInput;  // the edit flags (edit_block.h)
  char keymap[10] = {'D', 'A', 'T', 'A', ' ', 'E', 'N', 'T', 'R', 'Y'};
  srf* front = nullptr;
  srf* back = nullptr;
  // The back surface pans so that the cursor stays within the margins
  // (bottom and right relative to the last process row and column) and is
  // brought to the targets when it crossed one.
  int32_t top_margin = 1, left_margin = 1, bottom_margin = 0, right_margin = 0;
  int32_t top_target = 1, left_target = 1, bottom_target = 0, right_target = 0;
  uint8_t cursor_mode = kCursorFront;
  CursorBlock cursor;
  uint32_t option = 0;       // out: the option code
  uint32_t edit_status = 0;  // out: 1 a code was returned, 8 nothing was read
  uint32_t input_word = 0;   // handed to the terminal on every pass
};

// Status of a show that found no keymap, and its exit code.
constexpr int kExitKeymapMissing = 3;

// What the show calls of a terminal: the local terminal's, unless a
// thin-client host installs its own.
struct WmTerminalCalls {
  bool (*register_class)(bool start_flag);
  int (*create_window)(TermDesc* desc);
  bool (*edit_field)(EditBlock* block);
  void (*pre_exec)();
  void (*post_exec)();
};
WmTerminalCalls wm_set_terminal_calls(const WmTerminalCalls& calls);

// Starts the window manager once: the terminal, the trect file, the
// keymaps, the status surface with the status and message lines. 0, or the
// status of a failed DFLTMAP open, or 300530 when no keymap was found.
uint32_t wm_init();
bool wm_started();

// Shows the screen and reads the user's action (see above). message_file,
// when given, is a message work file whose first text goes on the message
// line. True; with flags exactly 32, the terminal's own answer.
uint32_t wm_show(ShowBlock* show, arb* message_file);

// Around an operating-system command the RUN statement starts: the
// terminal given back before and taken again after.
void wm_pre_exec();
void wm_post_exec();

// A surface position with the surface's pan offset added or taken away,
// and a surface position on the screen through the trect piece showing it.
void wm_pos_add_org(int32_t* row, int32_t* col, int32_t surface_row, int32_t surface_col, const srf* surface);
void wm_pos_sub_org(int32_t* row, int32_t* col, int32_t surface_row, int32_t surface_col, const srf* surface);
void wm_pos_xlate(int32_t* row, int32_t* col, int32_t surface_row, int32_t surface_col, const ScreenPiece& piece);

// Destroys every window and then every surface of level and above.
void wm_release(uint32_t level);
// The end of the run: the terminal given back.
void wm_end_run();

// The field under a screen position: its text there, the cells to its end
// and its edited flag (the terminal's field look-up).
bool wm_get_ed(int32_t row, int32_t col, uint8_t** text, int32_t* length, uint8_t** edited);
// The window, region and item under a position of a surface.
bool wm_locate(srf* surface, int32_t row, int32_t col, CursorBlock* out);

// Pans the back surface of a show by a pan code (10000-10012).
void pan_scr(ShowBlock* show, uint32_t code);

// The surface positions of the status surface's lines, and the message
// line's text (tests).
wnd* wm_status_line();
wnd* wm_message_line();

}  // namespace vorn
