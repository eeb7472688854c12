// The command line: the engine's options, read once at start-up.
//
// os_parse_args fills the first-process request, the current database, the
// session key and the keymap choice, runs the one-shot file utilities (which
// end the program), and tells main the mode to run in. Arguments that are
// not options are kept, in the order given, at the front of the vector.
//
// An option starts with "-", or with "/" when what follows it up to the
// first "=" (or the end) is letters only (no second "/") and the argument
// names nothing on disk: "/d=abc" and "/login" are options, "/tmp/file",
// "/cdrom/x" and "/usr" are arguments. The letter after the prefix names the
// option in either case; its value is what follows the first "=".
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

// Modes os_parse_args reports. Usage: "-u" printed the usage text; help:
// "-h" or "--help" did; bad option: an argument that looks like an option
// is none of the program's, and the usage went to standard error with it.
enum ParseMode : uint8_t { kModeSession = 0, kModeKeyboard = 1, kModeBootstrap = 2, kModeUsage = 3,
                           kModeHelp = 4, kModeBadOption = 5 };

// argc and argv: a copy of the command line that the call may rearrange
// (argv must hold *argc + 1 slots; the kept arguments end up in places 1..
// and *argc becomes their number plus one). request: the 144-byte
// first-process request. cur_db: 3 characters. Returns true when one of the
// options a, d, p, s, t named a first process; false when none did, and
// false at once for an invalid a, d or t value or an unknown option (argc
// then stays as it was).
bool os_parse_args(int* argc, char** argv, uint8_t* request, char* cur_db, uint8_t* mode);

// The connection a host run's option "f" names (the last one given), 0
// when none does: known before the options are read, for a run that ends
// before that.
uint16_t host_socket_argument(int argc, char** argv);

// Whether arg is an option by the rule above (false for a null).
bool is_option(const char* arg);

// Whether the command line has at least one option and every option is
// "v" or "vr" (verify, repair): the runs the start-up still allows while
// the USER file cannot be read.
bool only_verify_options(int argc, char* const* argv);

// The usage text that "-u", "-h" and "--help" print on standard output.
std::string_view usage_text();

// Advances *text past the first c, or to its end when there is none.
void ss_skip_to(const char** text, char c);

// Copies value into the width-wide field: double quotes dropped, the rest
// upper-cased, cut at the field's end and blank-padded.
void ss_copy_opt(char* field, const char* value, int width);

// "[user_id:]keymap_name" into ctl.keymap_user (3) and ctl.keymap_name
// (10), both upper-cased. The value itself is left untouched.
void ss_parse_keymap(const char* value);

// The file utilities the options i, e, v, vr and an run. The file manager fills
// these; each returns true when it succeeded on the file. With a slot empty
// the option reports that it is not available and the program ends with 1.
// repair ("-vr="): rebuild the indexes from the data file, free records
// whose add never completed, then verify.
enum class AnalyseMode { analyse, verify, repair };
struct FileUtilities {
  bool (*brf_load)(const char* flat_file) = nullptr;
  bool (*brf_unload)(const char* data_file) = nullptr;
  bool (*brf_anal)(const char* data_file, AnalyseMode mode) = nullptr;
};
extern FileUtilities file_utilities;

}  // namespace vorn
