/*
 * Takes one snapshot of the environment and answers questions from it. The first question,
 * whichever it is, goes through reading(), which fills a process-wide Reading by walking kTable;
 * later questions only index its array of pointers. The table drives everything: its rows give the
 * names to look up, and its order is checked against EnvVar while compiling. A re-reading replaces
 * the pointers but keeps the old texts, so a pointer handed out earlier still holds the value of
 * its own time.
 */
#include "platform/environment.h"

#include <array>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

namespace vorn {

namespace {

// A new variable needs an enumerator in EnvVar and a row at the same place here. Reading uses only
// the id, the name and named_by_script; the meaning and unset texts are words for people, and the
// defaults they describe are not applied here. The two flags at the end of a row are positional: a
// lone true marks a test setting, as for VORN_FAIL_AT_WRITE, while "false, true" marks a variable
// named by a script.
constexpr EnvVarInfo kTable[] = {
    {EnvVar::vornpath, "VORNPATH", "the data root", "\"data\" beside the program"},
    {EnvVar::sa_path, "VORN_0SA_PATH", "another root for the system administration files (\"0SA\")", "the data root"},
    {EnvVar::vornuser, "VORNUSER", "the user name when the operating system gives none", "no name"},
    {EnvVar::term, "TERM", "the terminal type: its capabilities and the keymap chosen for it", "no terminal"},
    {EnvVar::keymap, "VORN_KEYMAP", "the keymap to use, \"[user_id:]keymap_name\"", "the terminal type's"},
    {EnvVar::terminal, "VORN_TERMINAL", "\"headless\": keep the screen in memory even at a terminal", "the terminal"},
    {EnvVar::key_file, "VORN_KEY_FILE", "the keys the headless screen types", "none"},
    {EnvVar::tst_dir, "VORN_TST_DIR", "test mode: screen snapshots below this directory", "no snapshots"},
    {EnvVar::script_out, "VORN_SCRIPT_OUT", "a test script to record everything typed into", "no recording"},
    {EnvVar::script_hidden, "VORN_SCRIPT_HIDDEN_1",
     "and _2, _3 ...: what a replayed script types where the recording met hidden input", "nothing typed",
     false, true},
    {EnvVar::script_in, "VORN_SCRIPT_IN", "a test script to replay in place of the keyboard", "the keyboard"},
    {EnvVar::script_step, "VORN_SCRIPT_STEP", "set: stop before each option of the replayed script", "no stops"},
    {EnvVar::ini, "VORN_INI", "the user's profile file", "$HOME/.vorn.ini"},
    {EnvVar::home, "HOME", "the user's home directory, where the profile is", "no profile"},
    {EnvVar::keaterm, "VORN_KEATERM", "set: run the start-up and exit processes SYSPARM names", "not run"},
    {EnvVar::msg, "VORN_MSG", "a text centred on the message line of Menu and Input screens", "none"},
    {EnvVar::sys_err_log, "VORN_SYS_ERR_LOG", "a file that receives every system-error report", "none"},
    {EnvVar::pd_signs, "VORN_PD_SIGNS", "the positive and negative sign nibbles of packed decimals", "CD"},
    {EnvVar::masks_184, "VORN_184_MASKS", "set: numeric edit masks of the older release", "the newer masks"},
    {EnvVar::alignment_200, "VORN_200_ALIGNMENT", "set: the older alignment of numeric edit masks", "the newer"},
    {EnvVar::part_seg, "VORN_PART_SEG", "set: a key segment cut by a partial search key is taken whole",
     "zero-filled"},
    {EnvVar::max_files, "VORN_MAX_FILES", "the most descriptors the native files keep open at once",
     "as many as the system allows"},
    {EnvVar::mapped_reads, "VORN_MAPPED_READS", "0: native files are read with pread, never through a mapping",
     "mapped reads"},
    {EnvVar::preload_max, "VORN_PRELOAD_MAX", "the largest data file read whole for one sequential pass",
     "no limit"},
    {EnvVar::unixio_stats, "VORN_UNIXIO_STATS", "a file that receives per-file counts of native file calls", "none"},
    {EnvVar::unixio_procs, "VORN_UNIXIO_PROCS", "set: those counts with the process names", "without"},
    {EnvVar::fd_cache_log, "VORN_FD_CACHE_LOG", "a trace file of the descriptor cache", "no trace"},
    {EnvVar::fd_cache_code, "VORN_FD_CACHE_CODE", "the classes traced (1 descriptors, 2 lock counts)", "all"},
    {EnvVar::change_page, "VORN_CHANGE_PAGE", "0: no shared change page beside native files", "1"},
    {EnvVar::check_mem, "VORN_CHECK_MEM", "set: verify every pool on each allocation", "no checks"},
    {EnvVar::zero_malloc, "VORN_ZERO_MALLOC", "set: zero-fill new pool blocks", "not filled"},
    {EnvVar::trailer_count, "VORN_TRAILER_COUNT", "guard words after each pool block", "none"},
    {EnvVar::tmpdir, "TMPDIR", "where temporary files are made", "/tmp"},
    {EnvVar::path, "PATH", "where the program finds itself when started by name", "the current directory"},
    {EnvVar::flat_dir, "VORN_FLAT_DIR", "the directory -e writes its flat files to", "beside each data file"},
    {EnvVar::db_traps, "VORN_DB_TRAPS", "set: TRAP statements and break requests stop in the debugger",
     "they do nothing"},
    {EnvVar::dbg_vfy, "VORN_DBG_VFY", "a file that receives the findings of the EM-file verification", "none"},
    {EnvVar::old_pd_mul, "VORN_OLD_PD_MUL", "set: the older packed-decimal multiply", "the newer"},
    {EnvVar::packed_calc, "VORN_PACKED_CALC", "set: every CALC is compiled packed", "binary where it fits"},
    {EnvVar::unfused_code, "VORN_UNFUSED_CODE", "set: the compiler emits separate instructions, none fused",
     "fused"},
    {EnvVar::allow_misaligns, "VORN_ALLOW_MISALIGNS", "set: a file compile's misaligned fields are allowed (their warnings), not refused",
     "refused"},
    {EnvVar::ipc_184, "VORN_184_IPC", "set: a RELATED invocation opens only a new surface level, as in the older release",
     "a new process family"},
    {EnvVar::access_all_files, "VORN_ACCESS_ALL_FILES",
     "a debugging switch; set: every file of a process is opened with full access when it starts",
     "the access its process grants"},
    {EnvVar::summary_file, "DD_SUMMARY_FILE", "set: a file compile appends the file's block to SUMMARY",
     "no summary"},
    {EnvVar::odbc_lib, "VORN_ODBC_LIB", "the ODBC driver manager library", "libodbc.so.2"},
    {EnvVar::sybase_database, "VORN_SYBASE_DATABASE", "the data source of SQL files whose settings name none",
     "vorn"},
    {EnvVar::sql_cmd, "VORN_SQL_CMD", "a file that receives every statement the SQL driver runs", "none"},
    {EnvVar::sql_passwords, "VORN_SQL_PASSWORDS",
     "a file of the server passwords that \"$pwd(\" gives in an SQL file's settings, a line \"user:password\" each",
     "none: \"$pwd(\" gives nothing"},
    {EnvVar::connect_log, "VORN_CONNECT_LOG", "a file emptied when the SQL driver starts", "none"},
    {EnvVar::sql_msg, "VORN_SQL_MSG", "a file emptied when the SQL driver starts", "none"},
    {EnvVar::net_log, "VORN_NET_LOG", "the network trace file, opened for appending", "no trace"},
    {EnvVar::net_log_mask, "VORN_NET_LOG_MASK", "the classes the network trace writes", "all"},
    {EnvVar::net_headers, "VORN_NET_HEADERS", "set: the network trace shows every message's header", "not shown"},
    {EnvVar::host_read_timeout, "VORN_HOST_READ_TIMEOUT",
     "a thin client's host: the seconds a client may take to send the rest of a message it began", "300"},
    {EnvVar::listen_pid, "LISTEN_PID", "the process systemd passes listening sockets to", "none passed"},
    {EnvVar::listen_fds, "LISTEN_FDS", "how many listening sockets systemd passes", "none"},
    {EnvVar::fail_at_write, "VORN_FAIL_AT_WRITE", "the process ends just before its Nth write to a native file",
     "never", true},
    {EnvVar::stop_at_write, "VORN_STOP_AT_WRITE", "the process stops itself just before its Nth write",
     "never", true},
    {EnvVar::prt_script, "VORN_PRT_SCRIPT", "the print script a report's print file is handed to",
     "winprint in the data root"},
    {EnvVar::keldran, "KELDRAN", "set: the bootstrap import (-b) may run", "-b is refused"},
    {EnvVar::no_0ad, "NO_0AD", "set: the bootstrap import leaves out the design summary and the design files of 0AD",
     "imported"},
    {EnvVar::no_0la, "NO_0LA", "set: the bootstrap import makes no design files of 0LA", "made"},
    {EnvVar::no_0db, "NO_0DB", "set: the bootstrap import makes no design files of 0DB", "made"},
    {EnvVar::no_0sa, "NO_0SA", "set: the bootstrap import makes no design files of 0SA", "made"},
    {EnvVar::run_mem, "VORN_RUN_MEM", "bytes of memory one run of a query's sort may hold (at least two entries)",
     "65280"},
    {EnvVar::show_progress, "VORN_SHOW_PROGRESS", "a query shows a status line while it selects and delivers records",
     "no progress line"},
    {EnvVar::session_cmd, "VORN_SESSION_CMD",
     "the program and arguments (split at blanks, no shell) that give a new session a terminal; the program "
     "and \"-session=<key>\" are appended",
     "a tmux window inside tmux, else headless when headless, else none"},
    {EnvVar::tmux, "TMUX", "set by tmux: a new session opens in a window of its own", "not inside tmux"},
    {EnvVar::trap_restruct, "VORN_TRAP_RESTRUCT",
     "set: the process a restructure generates stops in the debugger at its start, its record part and its end",
     "no stops"},
    {EnvVar::fail_restruct_struct, "VORN_FAIL_RESTRUCT_STRUCT",
     "1: a restructure's replacement of the STRUCT file fails, as a full or broken disk makes it", "never", true},
};
// Stops the build when a row or an enumerator is added without the other. It also makes every real
// EnvVar a valid index into Reading::values, which has one place per row.
static_assert(std::size(kTable) == static_cast<size_t>(EnvVar::count));

// Compares each row's id with its position. If the rows of vornuser (2) and term (3) were swapped,
// position 2 would hold id 3 and the answer would be false. It also catches what the size check
// cannot: one id entered twice while another is left out.
constexpr bool in_enum_order() {
  for (size_t i = 0; i < std::size(kTable); ++i)
    if (static_cast<size_t>(kTable[i].id) != i) return false;
  return true;
}
static_assert(in_enum_order(), "the table follows the order of EnvVar");

struct Reading {
  // Indexed by EnvVar. A null means not set; any other pointer leads into texts below.
  std::array<const char*, std::size(kTable)> values{};
  // Every text read so far: a re-reading leaves the texts answered before
  // where they are.
  std::deque<std::string> texts;
};

// Declared ahead because reading() calls it. It is handed the Reading and must not fetch it
// through reading() itself: that would enter the initialisation of read_once again while it is
// still running.
void read_all(Reading& r);

// Read at the first question (thread-safe: a static's initialisation).
Reading& reading() {
  static Reading r;
  // The comma turns a call without a result into an initialiser, so the language runs it exactly
  // once, and other threads arriving meanwhile wait for it to end. It stands after r because it
  // fills r.
  [[maybe_unused]] static const bool read_once = (read_all(r), true);
  return r;
}

void read_all(Reading& r) {
  for (const EnvVarInfo& v : kTable) {
    // A variable that a script names is left null even when the environment has it, so env_value
    // never answers for it.
    const char* value = v.named_by_script ? nullptr : std::getenv(v.name);
    // The text is copied because a later setenv or putenv may change or free what getenv points
    // to. A deque does not move its elements when it grows at the end, so c_str() stays good even
    // for a short string stored inside the string object. Null is written too, so a variable
    // removed since the last reading does not keep its old value.
    r.values[static_cast<size_t>(v.id)] = value ? r.texts.emplace_back(value).c_str() : nullptr;
  }
}

}  // namespace

// The span views the constant table itself, so it holds for the whole run and needs no reading of
// the environment.
std::span<const EnvVarInfo> env_table() { return kTable; }

// Keeps apart a variable that is not set (null) and one set to nothing (a pointer to an empty
// text). EnvVar::count is not a variable: it would index one past the end of the array.
const char* env_value(EnvVar variable) {
  return reading().values[static_cast<size_t>(variable)];
}

// With TMPDIR set to an empty text, env_value gives a pointer to "" and env_is_set is true, yet
// the answer here is null, so a caller can treat empty and not set alike.
const char* env_text(EnvVar variable) {
  const char* value = env_value(variable);
  return value && *value ? value : nullptr;
}

// When no question came before, reading() reads everything first and read_all then reads it a
// second time, with the same result. The pointers are replaced without a lock, so no other thread
// may be asking meanwhile. Each call adds its copies to the texts already kept.
void env_reread() { read_all(reading()); }

}  // namespace vorn
