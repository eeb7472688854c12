// The Menu process (process type 1): its share of the phases (mp_setup as
// the type's start, mp_exec as its run, mp_cleanup as its end), the message
// line every menu shows, and attach_wnd, which the frame processor runs
// before a Menu frame.
//
// The message line (row 3 of the status surface, as wide as the screen)
// begins with the text of message 300530; VORN_MSG's text, cut to the screen
// width, is centred in it, and the message wins where the two overlap. The
// status item after the message text shows the process's keyboard mode
// (screen area bytes 101-110). mp_init builds the line once; each Menu
// process attaches its own window of it at its surface level, which goes
// with that level.
//
// A menu ends only through the frame processor: END, CANCEL or a child's
// jump leave fp_exec, and a frame left backwards makes mp_exec leave with 5.
#pragma once

#include <string>

#include "runtime/process/process_control.h"

namespace vorn {

// The message line of a screen `width` wide as Menu and Input screens
// begin it: VORN_MSG centred, the text of message 300530 from column 0;
// *status_column is the column of the status item after that text.
std::string message_line_text(int32_t width, int32_t* status_column);
// Attaches the process's window of a message line (row 3 of the status
// surface, at its surface level, with which it goes) as its status window
// and writes the text into it; false after an internal error of module
// and routine.
bool attach_message_line(ProcessControl& p, std::string text, const char* module, const char* routine);
// Builds the message line; called once after the window manager started.
void mp_init();
// The message line as mp_init built it (blank before).
const std::string& mp_message_line();
// The column of the status item on it.
int32_t mp_status_column();

void mp_setup(ProcessControl& p, uint32_t& shared);
[[noreturn]] void mp_exec(ProcessControl& p);
uint32_t mp_cleanup(ProcessControl& p, uint32_t& shared);
// Redraws the status item from the process's keyboard mode text.
void mp_upd_stat(ProcessControl& p);

// Attaches the frame's own window, when its compiled record describes one,
// to the process's second surface at the family level.
void attach_wnd(ProcessControl& p, FrameEntry& frame);

// Fills the Menu entry of the process-type table (mp_setup, mp_exec,
// mp_cleanup) and the menu's status seam of pi_set_cur_appl. The program's wiring calls it once image execution is
// there; until then a Menu process is refused when it is invoked.
void install_menu_process();

}  // namespace vorn
