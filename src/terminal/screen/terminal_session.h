// The terminal's backend for the run: chosen once, shown at the first row
// update, given back at the end.
//
// The headless backend is chosen when standard input or output is not a
// terminal or VORN_TERMINAL is "headless"; its keys come from the file
// VORN_KEY_FILE names (terminal/screen/key_file.h), else the queue is empty and the
// first wait for a key ends the program (terminal/keys/key_input.h).
#pragma once

#include <memory>

#include "platform/term_backend.h"

namespace vorn {

// The backend, or null before tm_create_window.
TermBackend* tm_backend();

// Chooses and opens the backend when none is there yet; false when the key
// file cannot be read.
bool tm_open_backend();

// Uses this backend from now on (tests: a headless backend they feed).
void tm_use_backend(std::unique_ptr<TermBackend> backend);

// Takes over the terminal and shows the whole screen (the first row update
// calls it).
void tm_show_window();

// Gives the terminal back; the screen image stays. Safe to call twice.
void tm_close_window();

// Gives the terminal back for a while (another program runs on it) and
// takes it again, showing the whole screen. Nothing when it is not shown.
void tm_suspend_window();
void tm_resume_window();

// The colours of the attribute classes: fixed, with the user's text and
// background colours from "vorn.ini" for the normal class.
void tm_colour_table(ColourPair table[kColourClassCount]);

}  // namespace vorn
