// The terminal's window as the window manager, the thin client and the
// keyboard definition open it: the class registered, the window created and
// its position kept for the end of the run.
//
// Test scripts and snapshots start with the terminal, so that every screen
// is recorded: the login dialog and the keyboard definition come before the
// window manager. Both the class and the window read the script settings
// when they have not been read yet (terminal/test_scripts/test_script.h);
// the class does it first so that a thin client's own environment applies.
#pragma once

namespace vorn {

struct TermDesc;

// Registers the window class: nothing to register on a terminal, but the
// test-script settings are read here when the terminal has not read them
// yet. The start flag is not used. True.
bool tm_register_class(bool start_flag);

// Opens the terminal's backend (not shown yet), reads the test-script
// settings the first time, reads the window position (for tm_save_winpos)
// and starts the screen images (terminal/screen/screen_image.h: both
// cleared, every cell marked for the next flush, the descriptor filled when
// one is given). 24, or 0 when no terminal can be had.
int tm_create_window(TermDesc* desc);

// Writes the position the window was given at its creation (a terminal
// window does not move).
void tm_save_winpos(TermDesc* desc);

}  // namespace vorn
