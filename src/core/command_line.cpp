/*
 * Turns the program's arguments and environment into the state a session starts from: the request
 * record, the startup database, the session key, the run mode and the terminal and keymap fields
 * of the control block. os_parse_args walks argv once, acts on the letter after the prefix and
 * closes up the arguments it leaves for later readers. File utility options run at once and end
 * the program, while a refused option ends the parsing. The scans for verify options and for the
 * host socket leave argv unchanged.
 */
#include "core/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/exit_codes.h"
#include "core/process_request.h"
#include "core/system_services.h"
#include "platform/environment.h"
#include "platform/file_io.h"

namespace vorn {

// A null entry means that the utility is not part of the build; run_utility checks for that before
// calling.
FileUtilities file_utilities;

namespace {

// Every option the program reads, in the column layout of the first line.
constexpr char kUsage[] =
    "Usage:  -k                          " "define a new keymap\n"
    "        -m=<[user_id:]keymap_name>  " "override keymap ID\n"
    "        -d=<database_id>            " "override startup database\n"
    "        -a=<application_id>         " "override startup application\n"
    "        -t=<process_type>           " "override startup process type\n"
    "        -p=<process_name>           " "override startup process name\n"
    "        -login                      " "ask for the user name and password first\n"
    "        -nologin                    " "do not ask for them (the default)\n"
    "        -c                          " "run as thin client of an engine on a host\n"
    "        -z <script>                 " "replay a test script in place of the\n"
    "                                    " "keyboard (only as the first option)\n"
    "        -b                          " "bootstrap import (only with KELDRAN set)\n"
    "        -i=<flat_file_name>         " "convert a flat file into a native data file\n"
    "        -e=<data_file_name>         " "convert a native data file into a flat file\n"
    "        -v=<data_file_name>         " "verify the integrity of a native data file\n"
    "        -vr=<data_file_name>        " "rebuild the indexes of a native data file,\n"
    "                                    " "then verify it\n"
    "        -an=<data_file_name>        " "analyze a native data file\n"
    "        -u, -h, --help              " "print this text\n"
    "  The engine itself starts a child session with -session=<key> and the\n"
    "  host side of a thin client with -f=<connection>.\n"
    "Restrictions:\n"
    "  An application_id and process_type must " "always be included when specifying\n"
    "  a process_name.  If an application_id is " "included without specifying a\n"
    "  process_type/name, the startup menu for the " "application will be used.\n\n"
    "  If no application_id is specified, the " "startup application and menu for the\n"
    "  database will be used.  If no database_id " "is specified, the startup database\n"
    "  defined for the user within System " "Administration is used.  If the startup\n"
    "  database is also unspecified, the Vorn main " "menu is used.\n\n"
    "  The valid process_types are Menu, Job, " "Input, Output, Update, Action,\n"
    "  Inquiry, Query, Status, and Subroutine.\n"
    "  Quote a value that holds blanks: " "-p=\"CUSTOMER LIST\".\n"
    ;

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Cuts or blank-pads to the width and writes no terminator. Quotes are kept, unlike in
// ss_copy_opt.
void copy_upper_padded(char* field, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) field[i] = i < text.size() ? ascii_upper(text[i]) : ' ';
}

// proc_type for the first letter of a "-t" value; 0 when it names none.
uint8_t process_type_of(const char* value) {
  const size_t n = std::strlen(value);
  // An empty value has the terminator as its first character and so falls to the default, 0.
  switch (ascii_upper(value[0])) {
    case 'A': return kProcAction;
    // Inquiry and Input differ at the third letter, so "INQ" is enough for Inquiry; a shorter
    // value such as "I" means Input.
    case 'I': return n > 2 && ascii_upper(value[2]) == 'Q' ? kProcInquiry : kProcInput;
    case 'J': return kProcJob;
    case 'M': return kProcMenu;
    case 'O': return kProcOutput;
    case 'Q': return kProcQuery;
    // Subroutine is told from Status by its second letter; a lone "S" means Status.
    case 'S': return n > 1 && ascii_upper(value[1]) == 'U' ? kProcSubroutine : kProcStatus;
    case 'U': return kProcUpdate;
    default: return 0;
  }
}

// The decimal value of the leading digits; 0 without digits or beyond a
// socket number.
uint16_t socket_number(const char* value) {
  uint32_t v = 0;
  for (const char* p = value; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    // Testing after each digit also keeps the sum from overflowing: "70000" gives 0 at its last
    // digit, while "12ab" stops at the letter and gives 12.
    if (v > 0xFFFF) return 0;
  }
  return static_cast<uint16_t>(v);
}

// Runs a file utility on each file and ends the program: 0 when it
// succeeded on every file, else 1.
enum class Utility { load, unload, analyse, verify, repair };

// Being noreturn, it lets the option cases that call it stand without a break.
[[noreturn]] void run_utility(Utility which, const char* option, const std::vector<const char*>& files) {
  // Analyse, verify and repair share one function and differ by the mode passed to it.
  const bool available = which == Utility::load     ? file_utilities.brf_load != nullptr
                         : which == Utility::unload ? file_utilities.brf_unload != nullptr
                                                    : file_utilities.brf_anal != nullptr;
  if (!available) {
    std::fprintf(stderr, "vorn: option -%s is not available in this build\n", option);
    exit_with_code(1);
  }
  // A missing or empty file name is a usage error, never a silent success.
  const bool named = !files.empty() && std::none_of(files.begin(), files.end(), [](const char* f) { return !*f; });
  // The names are checked before the first file is touched, so one empty name among several stops
  // the whole run.
  if (!named) {
    std::fprintf(stderr, "vorn: option -%s needs a file name (-%s=<file_name>)\n", option, option);
    exit_with_code(1);
  }
  bool all_ok = true;
  // A failure does not stop the loop: the remaining files are still processed, and the exit code
  // is 1 if one of them failed.
  for (const char* file : files) {
    bool ok = false;
    switch (which) {
      case Utility::load: ok = file_utilities.brf_load(file); break;
      case Utility::unload: ok = file_utilities.brf_unload(file); break;
      case Utility::analyse: ok = file_utilities.brf_anal(file, AnalyseMode::analyse); break;
      case Utility::verify: ok = file_utilities.brf_anal(file, AnalyseMode::verify); break;
      case Utility::repair: ok = file_utilities.brf_anal(file, AnalyseMode::repair); break;
    }
    all_ok = all_ok && ok;
  }
  exit_with_code(all_ok ? 0 : 1);
}

// The files of -e, -i and -v: the value after "=", or without "=" every
// argument that follows.
std::vector<const char*> utility_files(const char* arg, const char* value, int index, int argc, char** argv) {
  // With "=" there is one file and the arguments after it are not looked at. Without it, all later
  // arguments count as file names, even those that begin with a dash. The pointers still refer to
  // argv's strings.
  if (std::strchr(arg, '=')) return {value};
  return std::vector<const char*>(argv + index + 1, argv + argc);
}

// An invalid value stops the parsing, and the session starts as if no
// first process were named: the user is told which option was refused and
// why, so that what starts instead is no surprise.
bool refuse_option(const char* arg, const char* why) {
  // The mode is left as it was, unlike in refuse_unknown. The false result is what the caller
  // returns in turn.
  std::fprintf(stderr, "vorn: %s: %s; it and the options after it are ignored\n", arg, why);
  std::fflush(stderr);
  return false;
}

// An option that is not one of the program's: named, the usage on standard
// error, and the run ends without starting a session.
bool refuse_unknown(const char* arg, uint8_t* mode) {
  std::fprintf(stderr, "vorn: %s is not an option of vorn\n", arg);
  // The size less one leaves out the string's terminator.
  std::fwrite(kUsage, 1, sizeof kUsage - 1, stderr);
  std::fflush(stderr);
  *mode = kModeBadOption;
  return false;
}

// Parsing goes on after the usage is printed, so a later option that sets a mode replaces this
// one.
void print_usage(uint8_t* mode, uint8_t usage_mode) {
  std::fwrite(kUsage, 1, sizeof kUsage - 1, stdout);
  std::fflush(stdout);
  *mode = usage_mode;
}

// The options spelt as whole words after their prefix: "-login", "/login".
bool is_word_option(const char* arg, const char* word) { return std::strcmp(arg + 1, word) == 0; }

}  // namespace

// Arguments that are not options are passed over, and the answer is false when there is no option
// at all.
bool only_verify_options(int argc, char* const* argv) {
  bool any = false;
  for (int i = 1; i < argc; ++i) {
    if (!is_option(argv[i])) continue;
    // As os_parse_args reads them: every option of the letter "v" verifies,
    // or repairs after "vr".
    if (ascii_upper(argv[i][1]) != 'V') return false;
    any = true;
  }
  return any;
}

std::string_view usage_text() { return {kUsage, sizeof kUsage - 1}; }

// A leading dash is enough. A leading slash needs letters up to the end or the "=", and the whole
// argument must not exist as a path: "/v=data" can be an option, "/tmp/x" cannot because of its
// second slash.
bool is_option(const char* arg) {
  if (!arg) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/') return false;
  const char* p = arg + 1;
  // A lone "/" and "/=x" have no option letter.
  if (*p == '\0' || *p == '=') return false;
  for (; *p && *p != '='; ++p)
    if (!ascii_letter(*p)) return false;
  // "/usr", "/tmp": what names something on disk is a path.
  return !path_exists(arg);
}

// Moves just past the first c, or to the terminator when there is none: "-d=ABC" gives "ABC" and
// "-k" gives an empty string, never null.
void ss_skip_to(const char** text, char c) {
  const char* p = *text;
  while (*p && *p != c) ++p;
  *text = *p ? p + 1 : p;
}

// Drops double quotes, which do not count towards the width, and writes no terminator: a quoted
// CUSTOMER LIST in a field of 30 becomes 13 characters and 17 blanks.
void ss_copy_opt(char* field, const char* value, int width) {
  int out = 0;
  for (const char* p = value; *p && out < width; ++p)
    if (*p != '"') field[out++] = ascii_upper(*p);
  if (out < width) std::memset(field + out, ' ', static_cast<size_t>(width - out));
}

// "ops:vt220" sets the user to OPS and the name to VT220. Without a colon the user keeps its
// earlier value. An empty or null value blanks the name.
void ss_parse_keymap(const char* value) {
  const std::string_view v = value ? value : "";
  const size_t colon = v.find(':');
  if (colon != std::string_view::npos) {
    copy_upper_padded(ctl.keymap_user, sizeof ctl.keymap_user, v.substr(0, colon));
    copy_upper_padded(ctl.keymap_name, sizeof ctl.keymap_name, v.substr(colon + 1));
  } else {
    copy_upper_padded(ctl.keymap_name, sizeof ctl.keymap_name, v);
  }
}

// Gives the number of the last "f" option, or 0 when there is none or its number is not usable.
uint16_t host_socket_argument(int argc, char** argv) {
  uint16_t socket = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!is_option(arg) || ascii_upper(arg[1]) != 'F') continue;
    const char* value = arg;
    ss_skip_to(&value, '=');
    socket = socket_number(value);
  }
  return socket;
}

bool os_parse_args(int* argc, char** argv, uint8_t* request, char* cur_db, uint8_t* mode) {
  std::memset(session_key, ' ', sizeof session_key);
  *mode = kModeSession;
  const char* term = env_value(EnvVar::term);
  // Stands in when the environment gives no terminal type.
  const std::string_view term_type = term ? term : "Windows";
  for (size_t i = 0; i < sizeof ctl.term_type; ++i) ctl.term_type[i] = i < term_type.size() ? term_type[i] : ' ';
  // The keymap is settled in rising precedence: terminal type and user id first, then the
  // environment's keymap, then the "m" option in the loop. Moving these lines after the loop would
  // undo the option.
  std::memcpy(ctl.keymap_name, ctl.term_type, sizeof ctl.keymap_name);
  std::memcpy(ctl.keymap_user, ctl.user_id, sizeof ctl.keymap_user);
  if (const char* keymap = env_value(EnvVar::keymap)) ss_parse_keymap(keymap);

  // The text fields are written straight into the request at their layout offsets, blank-padded
  // and without a terminator.
  char* const app = reinterpret_cast<char*>(request) + kInvocReq.field("application").offset;
  char* const name = reinterpret_cast<char*>(request) + kInvocReq.field("name").offset;
  bool named = false;
  // Slot 0 stays the program's name. kept never passes i, so arguments can be moved down in place
  // before unread ones are overwritten.
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    char* const arg = argv[i];
    if (!arg || !is_option(arg)) {
      argv[kept++] = arg;
      continue;
    }
    const char* value = arg;
    ss_skip_to(&value, '=');
    switch (ascii_upper(arg[1])) {
      case 'A':
        // The character right after the letter decides: "-an=FILE" analyses, while "-a=NEW" has
        // "=" there and names an application. Only the value after "=" is used as the file.
        if (ascii_upper(arg[2]) == 'N') run_utility(Utility::analyse, "an", {value});
        if (std::strlen(value) != 3) return refuse_option(arg, "an application id has 3 characters");
        ss_copy_opt(app, value, 3);
        named = true;
        break;
      case 'B':
        *mode = kModeBootstrap;
        break;
      case 'D':
        if (std::strlen(value) != 3) return refuse_option(arg, "a database id has 3 characters");
        ss_copy_opt(cur_db, value, 3);
        named = true;
        break;
      case 'E':
        // Does not return, so control cannot run on into the next case.
        run_utility(Utility::unload, "e", utility_files(arg, value, i, *argc, argv));
      case 'F':
        // A value without digits or above 65535 stores 0.
        ctl.host_socket = socket_number(value);
        break;
      case 'I':
        run_utility(Utility::load, "i", utility_files(arg, value, i, *argc, argv));
      case 'K':
        *mode = kModeKeyboard;
        break;
      case 'M':
        ss_parse_keymap(value);
        break;
      case 'P':
        // A name longer than 30 characters is cut without a message, whereas application and
        // database ids of the wrong length are refused.
        ss_copy_opt(name, value, 30);
        named = true;
        break;
      case 'S':
        ss_copy_opt(session_key, value, 8);
        // Marks the run as a child session, which the engine starts with its key.
        ctl.session_mode = 1;
        named = true;
        break;
      case 'T': {
        const uint8_t type = process_type_of(value);
        if (type == 0)
          return refuse_option(arg, "the process type is one of Menu, Job, Input, Output, Update, Action, Inquiry, "
                                    "Query, Status and Subroutine");
        put_uint(request, kInvocReq.field("proc_type"), type);
        named = true;
        break;
      }
      case 'U':
        print_usage(mode, kModeUsage);
        break;
      case 'V':
        // Repair has to be tested first, because the verify call below takes whatever else begins
        // with "v" and does not return.
        if (ascii_upper(arg[2]) == 'R') run_utility(Utility::repair, "vr", utility_files(arg, value, i, *argc, argv));
        run_utility(Utility::verify, "v", utility_files(arg, value, i, *argc, argv));
      case 'H':
        // Accepts "-h" and "-help"; the rest of the word must match in lower case.
        if (arg[2] != '\0' && !is_word_option(arg, "help")) return refuse_unknown(arg, mode);
        print_usage(mode, kModeHelp);
        break;
      case '-':
        // The second dash is the option letter here, so the word compared is "-help".
        if (!is_word_option(arg, "-help")) return refuse_unknown(arg, mode);
        print_usage(mode, kModeHelp);
        break;
      // Read by their own readers later: the thin client (a lower-case
      // "c", which starts the client before the options are read), the
      // login dialog and the test script's replay.
      case 'C':
        // The letter was upper-cased for the switch, so the raw character is tested to refuse
        // "-C".
        if (arg[1] != 'c') return refuse_unknown(arg, mode);
        argv[kept++] = arg;
        break;
      case 'L':
        if (!is_word_option(arg, "login")) return refuse_unknown(arg, mode);
        argv[kept++] = arg;
        break;
      case 'N':
        if (!is_word_option(arg, "nologin")) return refuse_unknown(arg, mode);
        argv[kept++] = arg;
        break;
      case 'Z':
        // A script name that follows is not an option unless it starts like one, so it is kept
        // next to this argument in the same order.
        argv[kept++] = arg;
        break;
      default:
        return refuse_unknown(arg, mode);
    }
  }
  *argc = kept;
  // Ends the shortened list with null as argv's convention asks. With nothing removed this is the
  // slot argv[argc], so the array must have it.
  argv[kept] = nullptr;
  return named;
}

}  // namespace vorn
