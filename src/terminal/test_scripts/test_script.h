// Test scripts: everything typed, recorded into a text file, and played back
// in place of the keyboard.
//
// A run records a script when VORN_SCRIPT_OUT names one (its directories
// are made; the file is written anew). It replays a script named by the
// second command-line argument when the first begins with "-z", else by
// VORN_SCRIPT_IN; with VORN_SCRIPT_STEP set it stops before every option.
// The settings are read once, when the terminal starts (the first window,
// or the thin client's window class), so that every screen of a run is
// recorded and replayed: the login dialog and the keyboard definition too.
//
// Script format (text, one entry a line; a line ends with "\n", "\r\n" or
// "\r" before the end of the file, or at the end of the file, and may be
// of any length):
//
//   #!anything   a comment
//   #$NAME       the value of the environment variable NAME is typed, when
//                it is set
//   #=text       text typed as it stands (how the recorder writes text that
//                begins with "#" or "!")
//   #~0xHHHH     one key code as the keyboard sends it (hexadecimal,
//                1-FFFE): it is read as the terminal's next key, through
//                the keymap (the keyboard definition takes it as it is)
//   #NAME        one option by its name (TOKEN file of application "0LA",
//                domain "OPT"), or by its code in digits when the token
//                file has no name for it; a name that is not an option
//                refuses the script at load time, naming the line
//   !anything    a comment (the recorder's "! Currently executing: ...")
//   (empty)      skipped
//   text         the characters typed one by one, as plain keys: they do
//                not go through the keymap, so editing codes such as TAB
//                are written "#TAB"
//
// The recorder writes every key the field editor reads (and every key the
// keyboard definition reads: a character as text, another key as a "#~"
// line): a line
// "! Currently executing: <process name, 30 characters>" whenever the
// running process changes, characters on text lines, and "#<name>" for an
// option ("#<code>" when it has no name). Typing "ab", END and "c" in process "ORDERS ENTRY" gives
//
//   "\n! Currently executing: ORDERS ENTRY                  \nab\n#END\nc\n"
//
// Characters typed into hidden input (passwords) are never written: each
// run of them is a line "#$VORN_SCRIPT_HIDDEN_n" (n counting the runs from
// 1), so that a replay types the value of that variable, which the one who
// replays sets.
//
// It flushes after every write and ends its last line when the run ends.
//
// Step mode, before each option of the script: the terminal waits for one
// key; "e" ends the replay, "c" ends step mode and goes on, "p" pauses (the
// keyboard is free; the macro key resumes with that option, without a stop
// on it), any other key delivers the option.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/keys/replay_queue.h"

namespace vorn {

// The option names a script uses: code by name (278 when unknown) and name
// by code (empty when unknown). The token file answers unless another pair
// is installed (the thin client asks its host).
struct ScriptOptionNames {
  uint32_t (*code_of)(std::string_view name) = nullptr;
  std::string (*name_of)(uint32_t code) = nullptr;
};
void tm_set_script_option_names(ScriptOptionNames names);

// A script made into replay entries: kind 1 for options, kind 2 into text
// for typed text (kind 4 characters once text passes 64K characters), and
// the end entry.
struct LoadedScript {
  std::vector<ReplayEntry> entries;
  std::string text;
};

// Reads a script's text; false with "line N: reason" in *error.
bool parse_test_script(std::string_view text, LoadedScript* out, std::string* error);

// Loads a script file and starts replaying it. A file that cannot be read
// or parsed is reported (internal error) and nothing is replayed.
bool tm_script_load(const std::string& path);

// Reads the settings: the recording, the replay and step mode (anew, what
// was read before forgotten).
void tm_script_init();
// Reads them unless they were read since the last reset: the start of the
// terminal calls it.
void tm_script_start();

// Records a key the keyboard definition read, as the keyboard sent it.
void tm_script_rec_key(uint16_t key);

// Ends the recording's last line and closes it (at the end of the run).
void tm_script_end();

// True when a test directory (VORN_TST_DIR) is set: snapshots are written
// and the status line leaves out the date.
bool tm_test_mode();
const std::string& tm_test_dir();
// True while a script is being recorded.
bool tm_script_recording();

// Step mode: 0 off, 1 stepping, 2 paused, 3 resuming.
int tm_step_mode();
// The macro key while paused: the replay goes on. False when not paused.
bool tm_script_resume();

// Forgets every setting, the recording (ended and closed) and step mode.
void tm_script_reset();

}  // namespace vorn
