/*
 * Wraps the operating system for the engine: program and data paths, day numbers and time, user
 * name, child processes, terminal polling and small text edits. ss_install_info must run before
 * ss_spawn_session, because it stores the program path that child sessions are started with. The
 * login dialog and the message pump are hooks held in file-level pointers, and the code works
 * without them. Most text results are descriptors that borrow static strings, so a later call of
 * the same function can change what an earlier result points to.
 */
#include "core/system_services.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/host_info.h"
#include "platform/process_spawn.h"

namespace vorn {

// Exactly 8 bytes with no terminator, so it must not be handled as a C string.
char session_key[8];

namespace {

// Entry 0 is a placeholder that lets kinds 1 to 8 index the table directly.
constexpr std::string_view kDirKindNames[9] = {"", "Data", "Struct", "Em", "Dbg", "Portdata", "Print", "Sess",
                                               "Newdata"};

std::string& program_path_slot() {
  static std::string path;
  return path;
}

std::string& data_root_slot() {
  static std::string root;
  return root;
}

LoginDialog g_login_dialog = nullptr;
MessagePump g_message_pump = nullptr;
// Raised around each pump call; after a key it stays up until a later step ends with something
// else.
bool g_pumping = false;

bool is_file(const std::string& path) { return path_is_regular_file(path.c_str()); }

// arg0 as a path, or the first PATH entry that holds it.
std::string find_program(const std::string& arg0) {
  // A name with a slash is taken as it stands, without checking that the file exists.
  if (arg0.find('/') != std::string::npos) return arg0;
  std::string found = ss_find_on_path(arg0);
  if (!found.empty()) return found;
  // Not on the PATH (started with a made-up argument 0): the system knows.
  const std::string own = own_executable_path();
  return own.empty() ? "./" + arg0 : own;
}

// Whether the arguments ask for the login dialog: the first of "-login",
// "/login", "-nologin", "/nologin" decides; without one, no dialog.
bool login_dialog_wanted() {
  for (int i = 0; i < ctl.arg_count && ctl.arg_vector; ++i) {
    const char* a = ctl.arg_vector[i];
    if (!a) continue;
    if (!std::strcmp(a, "-login") || !std::strcmp(a, "/login")) return true;
    if (!std::strcmp(a, "-nologin") || !std::strcmp(a, "/nologin")) return false;
  }
  return false;
}

std::string system_user_name() { return effective_user_name(); }

// The descriptor borrows the characters, so the string must outlive it and stay unchanged. The
// length is cut to 16 bits, so callers must keep the text within 65535 bytes.
void set_text(txt_desc* d, const std::string& s) {
  d->len = static_cast<uint16_t>(s.size());
  d->text = s.c_str();
}

}  // namespace

// ---- start-up ----

bool ss_init() {
  std::memset(session_key, ' ', sizeof session_key);
  return true;
}

txt_desc ss_dir_kind(uint8_t kind) {
  if (kind < 1 || kind > 8) return {};
  return {static_cast<uint16_t>(kDirKindNames[kind].size()), kDirKindNames[kind].data()};
}

bool ss_install_info(const char* arg0, txt_desc* spare1, txt_desc* data_root, txt_desc* spare2) {
  std::string& program = program_path_slot();
  program = find_program(arg0 ? arg0 : "");
  std::string& root = data_root_slot();
  if (const char* env = env_value(EnvVar::vornpath); env && *env) {
    root = env;
  } else {
    const size_t slash = program.rfind('/');
    // A program at /opt/x/prog gives /opt/x/data; a path without a slash gives ./data.
    root = (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/data";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (spare1) *spare1 = {};
  if (spare2) *spare2 = {};
  // A longer root would not fit the descriptor's 16-bit length. On this return the data_root
  // output is untouched, though the program path and root are already stored.
  if (root.size() > 0xFFFF) return false;
  if (data_root) set_text(data_root, root);
  return true;
}

const std::string& ss_program_path() { return program_path_slot(); }

bool ss_term_id() {
  std::memset(ctl.term_id, ' ', sizeof ctl.term_id);
  return true;
}

// ---- clock ----

uint32_t ss_day_number(int year, int month, int day) {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  static constexpr int kBeforeLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  const int y = year - 1900;
  // Months outside 1 to 12 are clamped to keep the table index in range; the day is added
  // unchecked.
  const int m = month < 1 ? 1 : month > 12 ? 12 : month;
  const int before = (y % 4 == 0 ? kBeforeLeap : kBefore)[m - 1];
  // The table covers this year's leap day and (y - 1) / 4 those of earlier years from 1904 on. For
  // 1 March 2000, y is 100: 693591 + 36500 + 24 + 60 + 1 = 730176.
  return static_cast<uint32_t>(693591 + 365 * y + (y - 1) / 4 + before + day);
}

void ss_datetime_of(const std::tm& local, long nanoseconds, uint32_t* day, uint32_t* hundredths) {
  *day = ss_day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // Fractions are truncated, not rounded: 12:30:15 and 259 ms gives 45015 * 100 + 25 = 4501525.
  const long millis = nanoseconds / 1000000;
  *hundredths = static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 + millis / 10);
}

void ss_now(uint32_t* day, uint32_t* hundredths) {
  std::tm local{};
  long nanoseconds = 0;
  // Day and time come from one clock reading, so midnight cannot fall between them.
  local_time_now(&local, &nanoseconds);
  // A leap second shows as second 60; the day has no hundredths beyond 59.99.
  if (local.tm_sec > 59) local.tm_sec = 59;
  ss_datetime_of(local, nanoseconds, day, hundredths);
}

// ---- user ----

LoginDialog set_login_dialog(LoginDialog dialog) {
  LoginDialog old = g_login_dialog;
  g_login_dialog = dialog;
  return old;
}

txt_desc ss_login_name() {
  static std::string name;
  const std::string system_name = system_user_name();
  const char* vornuser = env_value(EnvVar::vornuser);
  std::string entered;
  // The dialog starts with VORNUSER only if the system name is empty. A refused or empty entry
  // falls through to the choices below.
  if (login_dialog_wanted() && g_login_dialog &&
      g_login_dialog(system_name.empty() && vornuser ? vornuser : system_name, &entered) && !entered.empty()) {
    name = entered;
  } else if (!system_name.empty()) {
    name = system_name;
  } else if (vornuser && *vornuser) {
    name = vornuser;
  } else {
    name = " ";
  }
  // The limit equals the length of os_name in the USER record.
  if (name.size() > 80) name.resize(80);
  txt_desc d;
  set_text(&d, name);
  return d;
}

// ---- programs ----

bool ss_system(txt_desc command) {
  const std::string cmd = command.text ? std::string(command.text, command.len) : std::string();
  // The command's exit status is not reported; the ended shell is collected later by
  // ss_reap_children or ss_peek_msg.
  return spawn_program("/bin/sh", {"sh", "-c", cmd}, false) > 0;
}

std::string ss_find_on_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return is_file(name) ? name : std::string();
  const char* env = env_value(EnvVar::path);
  const std::string_view path_list = env ? env : "";
  size_t start = 0;
  for (;;) {
    const size_t colon = path_list.find(':', start);
    std::string dir(path_list.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    // An empty PATH entry means the current directory. An unset PATH counts as one such entry.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (is_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    start = colon + 1;
  }
}

bool os_exec(const std::vector<std::string>& args, int* result) {
  const int status = run_program(args);
  // A failed run also stores 0, so only the return value tells it from a successful exit.
  if (result) *result = status < 0 ? 0 : status;
  return status >= 0;
}

pid_t ss_spawn_session(const char key[8], const uint8_t* process_record, size_t record_len) {
  std::string k(key, 8);
  while (!k.empty() && k.back() == ' ') k.pop_back();
  // The length test comes before the read, so a short or absent record means an ordinary, attached
  // start.
  const bool background = process_record && record_len > 650 && process_record[650] == '_';
  const std::string& program = ss_program_path();
  const pid_t pid = spawn_program(program, {program, "-session=" + k}, background);
  return pid > 0 ? pid : 0;
}

int ss_reap_children(bool wait) { return reap_children(wait); }

// ---- message loop ----

MessagePump set_message_pump(MessagePump pump) {
  MessagePump old = g_message_pump;
  g_message_pump = pump;
  return old;
}

bool ss_peek_msg() {
  // Collects ended children without waiting, even when no pump is installed, so they do not linger
  // as zombies.
  reap_children(false);
  if (!g_message_pump) return true;
  g_pumping = true;
  const PumpResult r = g_message_pump();
  // A key message leaves the flag set for the terminal's key handler.
  if (r == PumpResult::key) return false;
  g_pumping = false;
  return r != PumpResult::quit;
}

bool ss_pumping() { return g_pumping; }

// ---- host and platform ----

int ss_host_info(txt_desc* serial, txt_desc* processor, txt_desc* model, txt_desc* name) {
  static std::string serial_text, processor_text, model_text = "PC Compatible", name_text;
  char buf[32];
  std::snprintf(buf, sizeof buf, "0-%08x", static_cast<unsigned>(host_id()));
  serial_text = buf;
  const std::string machine = machine_name();
  // The second test accepts the i386 to i686 family: four characters, "i" first and "86" last.
  const bool x86 = machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86");
  processor_text = x86 ? "Pentium" : "Unknown";
  const std::string host = host_name();
  name_text = host.substr(0, 15);
  if (serial) set_text(serial, serial_text);
  if (processor) set_text(processor, processor_text);
  if (model) set_text(model, model_text);
  if (name) set_text(name, name_text);
  return 1;
}

const char* ss_strerror(int number) {
  static char buf[64];
  // This glibc call returns null for an unknown number; the fallback text sits in a static buffer
  // that the next unknown number overwrites.
  const char* known = strerrordesc_np(number);
  if (known) return known;
  std::snprintf(buf, sizeof buf, "No message string for #%d", number);
  return buf;
}

void ss_sleep(uint32_t seconds) {
  sleep_seconds(seconds);
}

// ---- string helpers ----

void ss_cut_tail8(char* dest, const char* source) {
  const size_t n = std::strlen(source);
  const size_t keep = n > 8 ? n - 8 : 0;
  // memmove lets dest and source be the same buffer. "REPORT00000012" has 14 characters, so 6 are
  // kept: "REPORT".
  std::memmove(dest, source, keep);
  dest[keep] = '\0';
}

void ss_next_seq(char* text) {
  // Walks from the last character to the left while carrying: "A199" becomes "A200" and "AB99"
  // becomes "A100". The length never grows, so "99" wraps to "00", and empty text is left alone.
  for (size_t i = std::strlen(text); i-- > 0;) {
    if (text[i] == '9') {
      text[i] = '0';
      continue;
    }
    text[i] = (text[i] >= '0' && text[i] <= '8') ? static_cast<char>(text[i] + 1) : '1';
    return;
  }
}

}  // namespace vorn
