// Start-up and the session loop: what the program does from its first
// instruction to its exit code.
//
// The program runs in one of four ways: as a thin client (an argument "-c"
// or "/c"), as a one-shot utility (options that end the program: usage,
// bootstrap import, the file utilities), as the keyboard definition utility,
// or as an interactive session. A session starts every subsystem in a fixed
// order, matches the operating-system user against the USER file, chooses
// the first process, runs it at level 2 and turns its result into the exit
// code. The subsystems above the core are reached through startup_seams.h.
// A USER file that cannot be read stops every start but one: a command line
// of only "-v"/"-vr" options, run by the owner of the data root, so that the
// file can be checked and mended.
//
// Exit codes (the engine's; main maps them onto 0-255, exit_codes.h):
//   thin client after it returns 0      os_init failed                 1
//   user not in a non-empty USER  200020      USER file unreadable           1
//   option "b": the import's result           option "u"                     1
//   option "h" or "-help"                0      an option that is none        2
//   option "k": 1 after records written, else 0
//   file utilities: 0, or 1 after a failure   no MESSAGE file selected       1
//   no keymap for the terminal (300530) 1      other window-manager failure  its code
//   process result 25, 1, 2, 3, 4, 24   0      any other final process result  that result
#pragma once

#include <cstdint>
#include <exception>

#include "core/control_block.h"

namespace vorn {

// Runs the program; returns the engine's exit code.
int64_t bi_main(int argc, char** argv);

// Everything after os_init: the user match, the options, the start of the
// subsystems, the first-process choice and the session. Tests call it on a
// control block and file manager of their own.
int64_t bi_start(int argc, char** argv);

// Reports "VORN Startup Failure: <text>" as an internal error of module BI
// (before any screen: on standard error) and ends the program with code.
[[noreturn]] void bi_startup_fail(const char* text, int64_t code);

// How bi_startup_fail and the other ends of the start-up leave: caught by
// bi_main and bi_start, which return the code.
class ProgramEnd : public std::exception {
 public:
  explicit ProgramEnd(int64_t code) : code_(code) {}
  int64_t code() const { return code_; }
  const char* what() const noexcept override { return "program end"; }

 private:
  int64_t code_;
};

// True for an argument that starts the thin client: an option
// (command_line.h) whose letter is a lower-case "c" ("-c", "/c=host" ...);
// a file name, "/cdrom/x" among them, never does.
bool is_thin_client_arg(const char* arg);

// The user match. On known the session's user record is in ctl.user_rec and
// its id in ctl.user_id; on no_control (the USER file is missing or empty)
// both stay blank and null; status holds the file manager's status of an
// unreadable file.
enum class UserMatch { known, no_control, unknown, unreadable };
UserMatch bi_match_user(txt_desc os_name, uint32_t* status);

// The main menu: "VORN MENU" of application "0LA", version "00", type menu.
void set_main_menu(uint8_t* request);

// The first-process choice: from the options (named), the session file of a
// child session, the user's start process or the main menu. Returns the
// menu-return flag.
bool choose_first_process(uint8_t* request, bool named);

// The start-up or exit process of VORN_KEATERM, at a level of its own.
// Returns the process result.
enum class KeatermProcess { startup, exit };
uint32_t run_keaterm_process(KeatermProcess which);

// The session loop at level 2 with the menu return; returns the exit code
// (or ends the program at once on result 25).
int64_t run_session(uint8_t* request, bool menu_return);

// The session's USER record buffer (436 bytes), valid while ctl.user_rec
// points at it.
uint8_t* session_user_record();

}  // namespace vorn
