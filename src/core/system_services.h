// System services: the layer between the engine and the operating system.
//
// Where the program and its data live, the clock, the user's name, running
// commands and child sessions, one step of the terminal's message loop, host
// identification and a few string helpers. Data-file paths are in file_paths.h, library calls in library_calls.h and
// the command-line routines in command_line.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "platform/process_spawn.h"  // pid_t

namespace vorn {

// ---- start-up ----

// Blanks the session key. Always true.
bool ss_init();

// Name of a directory kind 1-8 ("Data", "Struct", "Em", "Dbg", "Portdata",
// "Print", "Sess", "Newdata"); empty for any other.
txt_desc ss_dir_kind(uint8_t kind);

// The session key of a child session ("-session="), 8 blanks otherwise.
extern char session_key[8];

// Finds the program path from argument 0 (a path, or a name looked up in
// PATH) and the data root: "data" beside the program, or VORNPATH. The first
// and third outputs are set empty. Always true unless the root is too long.
bool ss_install_info(const char* arg0, txt_desc* spare1, txt_desc* data_root, txt_desc* spare2);
// The program path found by ss_install_info (used to start child sessions).
const std::string& ss_program_path();
// The file a program name names: itself when it holds a "/", else the
// first PATH entry that holds it; empty when there is none.
std::string ss_find_on_path(const std::string& name);

// Nothing to fill on this platform: ctl.term_id stays blank. True.
bool ss_term_id();

// ---- clock ----

// Day number of a date: 693591 + 365y + (y - 1) / 4 + days before the month
// + day, with y = year - 1900 and the leap-year table when y is divisible by
// 4 (so 1900 counts as a leap year). This numbering is what stored dates use.
uint32_t ss_day_number(int year, int month, int day);
// Day number and hundredths of a second since midnight of a local time.
void ss_datetime_of(const std::tm& local, long nanoseconds, uint32_t* day, uint32_t* hundredths);
// The same for the current local time.
void ss_now(uint32_t* day, uint32_t* hundredths);

// ---- user ----

// The login dialog (the terminal's). Gets the name it starts with; returns
// false when the user gave none.
using LoginDialog = bool (*)(const std::string& initial, std::string* name);
LoginDialog set_login_dialog(LoginDialog dialog);

// The session's user name: from the login dialog when "-login" or "/login"
// comes before "-nologin" or "/nologin" among the arguments and a dialog is
// there; else the operating system's name (up to 80 characters); VORNUSER
// only when the system gives none; a single blank when neither exists.
txt_desc ss_login_name();

// ---- programs ----

// Starts "/bin/sh -c command"; true when it started. Does not wait.
bool ss_system(txt_desc command);
// Runs a command given as an argument vector (args[0] found on PATH),
// without a shell, and waits for it: true with its exit status in *result
// when it ran and exited; false when it could not be started or was killed.
bool os_exec(const std::vector<std::string>& args, int* result);
// Starts a child session: the program with "-session=<key>", detached from
// the terminal when byte 650 of the caller's process record is "_". Returns
// the process id, 0 when it could not be started.
pid_t ss_spawn_session(const char key[8], const uint8_t* process_record, size_t record_len);
// Collects ended programs (with wait set, waits for all that were started).
int ss_reap_children(bool wait);

// ---- message loop ----

// One step of the terminal's message loop: takes one message without
// waiting and says what it was (a key message is handed to the terminal's key
// handler, any other is dispatched). The terminal installs it; until then
// there are no messages. ss_peek_msg returns false after a key or the quit
// message (a key leaves the pumping flag set), true otherwise.
enum class PumpResult { none, quit, key, other };
using MessagePump = PumpResult (*)();
MessagePump set_message_pump(MessagePump pump);
bool ss_peek_msg();
// True while a step of the message loop runs.
bool ss_pumping();

// ---- host and platform ----

// Serial ("0-%08x" of the host id), processor ("Pentium" on x86, else
// "Unknown"), model ("PC Compatible"), host name (at most 15 characters).
// Static texts. Returns 1.
int ss_host_info(txt_desc* serial, txt_desc* processor, txt_desc* model, txt_desc* name);
// The standard text of an error number, or "No message string for #N".
const char* ss_strerror(int number);
// Waits the given number of seconds.
void ss_sleep(uint32_t seconds);

// ---- string helpers ----

// Copies source without its last 8 characters (none when shorter) and
// terminates it.
void ss_cut_tail8(char* dest, const char* source);
// Counts the decimal number at the end of text up by one in place: trailing
// 9s become 0 and the character before them its successor, or "1" when it is
// not a digit.
void ss_next_seq(char* text);


}  // namespace vorn
