#include "terminal/test_scripts/test_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_paths.h"
#include "session/option_tokens.h"
#include "core/process_request.h"
#include "platform/environment.h"
#include "terminal/keys/key_chars.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_input.h"
#include "terminal/profile/text_lines.h"
#include "terminal/screen/window_hooks.h"

namespace vorn {

namespace {

constexpr size_t kProcessNameOffset = 6;
constexpr size_t kProcessNameSize = 30;
// A kind-2 entry keeps its offset and length in 16 bits each.
constexpr size_t kTextFieldMax = 0xFFFF;

uint32_t token_code(std::string_view name) { return ut_get_token(name); }
std::string token_name(uint32_t code) { return ut_get_token(code); }

struct Settings {
  bool read = false;  // since the last reset
  std::string test_dir;
  bool test_mode = false;
  int step_mode = 0;
};

struct Recorder {
  std::FILE* file = nullptr;
  char last_process[kProcessNameSize] = {};
  bool line_end_due = false;
  bool at_line_start = true;  // nothing written on the current line yet
  bool in_hidden = false;     // the last key typed into hidden input
  int hidden_runs = 0;        // the "#$" lines written for hidden input
  bool exit_hook = false;
};

// The variable whose value a replay types in place of the n-th run of
// hidden input.
std::string hidden_variable(int n) { return "VORN_SCRIPT_HIDDEN_" + std::to_string(n); }

ScriptOptionNames g_names{token_code, token_name};
Settings g_settings;
Recorder g_recorder;
LoadedScript g_script;  // the replay's entries and text while it runs

// ---- loading

std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void add_text(LoadedScript* script, std::string_view text) {
  while (!text.empty()) {
    const size_t offset = script->text.size();
    if (offset > kTextFieldMax) {
      // Past what a text entry can reach: a character at a time.
      for (const char c : text) script->entries.push_back({kReplayChar, static_cast<uint8_t>(c), nullptr});
      return;
    }
    const size_t n = std::min(text.size(), kTextFieldMax);
    script->entries.push_back({kReplayText, static_cast<uint32_t>(offset | n << 16), nullptr});
    script->text.append(text.substr(0, n));
    text.remove_prefix(n);
  }
}

// An option name of a script line: its code, or false when no option has
// that name (the look-up answers CANCEL's code for both).
bool option_code(std::string_view name, uint32_t* code) {
  *code = g_names.code_of(name);
  if (*code != kUnknownOptionCode) return true;
  std::string_view trimmed = name;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  if (trimmed == "CANCEL" || trimmed == g_names.name_of(kUnknownOptionCode)) return true;
  // An option the token file has no name for, as the recorder writes it:
  // its code in digits.
  if (trimmed.empty() || trimmed.size() > 5 || trimmed.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  *code = 0;
  for (const char c : trimmed) *code = *code * 10 + static_cast<uint32_t>(c - '0');
  return *code <= 0xFFFF;
}

// The name a recorded option is written with: the token file's, else its
// code in digits (which the loader reads back).
std::string option_name(uint32_t code) {
  std::string name = g_names.name_of(code);
  return name.empty() ? std::to_string(code) : name;
}

// A key code as "#~" writes it: "0x" and one to four hexadecimal digits,
// 1 to FFFE (FFFF is no key).
bool key_code(std::string_view text, uint16_t* key) {
  if (!text.starts_with("0x") && !text.starts_with("0X")) return false;
  text.remove_prefix(2);
  if (text.empty() || text.size() > 4) return false;
  uint32_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  if (value == 0 || value >= kKeyCommand) return false;
  *key = static_cast<uint16_t>(value);
  return true;
}

bool parse_line(std::string_view line, LoadedScript* out, std::string* error) {
  if (line.empty() || line[0] == '\n' || line[0] == '\r' || line[0] == '!') return true;
  line = without_line_end(line);
  if (line[0] != '#') {
    add_text(out, line);
    return true;
  }
  const std::string_view rest = line.substr(1);
  if (rest.starts_with("!")) return true;
  if (rest.starts_with("=")) {
    add_text(out, rest.substr(1));
    return true;
  }
  if (rest.starts_with("$")) {
    const std::string name(rest.substr(1));
    if (const char* value = std::getenv(name.c_str())) add_text(out, value);
    return true;
  }
  if (rest.starts_with("~")) {
    uint16_t key = 0;
    if (!key_code(rest.substr(1), &key)) {
      *error = "bad key code \"" + std::string(rest.substr(1)) + "\"";
      return false;
    }
    out->entries.push_back({kReplayKey, key, nullptr});
    return true;
  }
  uint32_t code = 0;
  if (!option_code(rest, &code)) {
    *error = "unknown option name \"" + std::string(rest) + "\"";
    return false;
  }
  out->entries.push_back({kReplayOption, code, nullptr});
  return true;
}

// ---- recording

void record_write(const char* text, size_t n) {
  std::fwrite(text, 1, n, g_recorder.file);
  std::fflush(g_recorder.file);
}
void record_write(const std::string& text) { record_write(text.data(), text.size()); }

// The running process's name, when it changed since the last line naming
// it (no process has run yet while the request is all zero).
void record_process_change() {
  const char* name = reinterpret_cast<const char*>(cur_proc + kProcessNameOffset);
  if (std::memcmp(name, g_recorder.last_process, kProcessNameSize) == 0) return;
  std::memcpy(g_recorder.last_process, name, kProcessNameSize);
  std::string shown(name, strnlen(name, kProcessNameSize));
  shown.resize(kProcessNameSize, ' ');
  record_write("\n! Currently executing: " + shown);
  g_recorder.line_end_due = true;
}

// A line of its own: "#" and what follows.
void record_line(const std::string& text) {
  record_write("\n#" + text);
  g_recorder.line_end_due = true;
  g_recorder.in_hidden = false;
}

// Characters typed into hidden input (a password) never go into the script:
// each run of them is a "#$" line naming a variable, which a replay types
// when it is set (VORN_SCRIPT_HIDDEN_1 for the first run, and so on).
void record_hidden() {
  if (g_recorder.in_hidden) return;
  record_line("$" + hidden_variable(++g_recorder.hidden_runs));
  g_recorder.in_hidden = true;
}

// A character onto the current text line.
void record_char(uint8_t ch) {
  std::string text;
  if (g_recorder.line_end_due) {
    text = "\n";
    g_recorder.at_line_start = true;
  }
  // A text line that began with "#" or "!" would read back as an option or
  // a comment.
  if (g_recorder.at_line_start && (ch == '#' || ch == '!')) text += "#=";
  text.push_back(static_cast<char>(ch));
  record_write(text);
  g_recorder.line_end_due = false;
  g_recorder.at_line_start = false;
  g_recorder.in_hidden = false;
}

void record_key(int32_t key, uint8_t is_option, bool hidden) {
  if (!g_recorder.file) return;
  record_process_change();
  if (is_option) {
    record_line(option_name(static_cast<uint32_t>(key)));
    return;
  }
  uint8_t ch = 0;
  // Keys that type nothing (control bytes among them: a line end typed as
  // a character would end the script's line) leave nothing to replay.
  if (!tm_key_types_char(key, 0, &ch)) return;
  if (hidden)
    record_hidden();
  else
    record_char(ch);
}

void end_recording_at_exit() { tm_script_end(); }

void open_recording(const char* path) {
  // A run asked to record that cannot would lose everything typed in it
  // without a word: it is reported, and the run goes on unrecorded.
  std::FILE* file = ss_mkpath(path) ? tm_fopen(path, "we") : nullptr;
  if (!file) {
    sys_err("TMSCRIPT", __LINE__, "test script %s cannot be written; the run is not recorded", path);
    return;
  }
  g_recorder = Recorder{};
  g_recorder.file = file;
  tm_set_script_recorder(record_key);
  // The file stays open for the run; its last line is ended on the way out.
  static bool registered = false;
  if (!registered) registered = std::atexit(end_recording_at_exit) == 0;
}

// ---- stepping

ReplayStep step_before_option(uint32_t) {
  if (g_settings.step_mode == 3) {
    g_settings.step_mode = 1;
    return ReplayStep::deliver;
  }
  if (g_settings.step_mode != 1) return ReplayStep::deliver;
  // The option's name would go to a status display; the terminal has none.
  switch (tm_getkey(nullptr, nullptr, nullptr) & 0xFF) {
    case 'e':
    case 'E': return ReplayStep::end;
    case 'c':
    case 'C': g_settings.step_mode = 0; return ReplayStep::deliver;
    case 'p':
    case 'P': g_settings.step_mode = 2; return ReplayStep::pause;
    default: return ReplayStep::deliver;
  }
}

// The replay file: "-z <path>" as the first two arguments, else
// VORN_SCRIPT_IN.
const char* replay_path() {
  if (ctl.arg_count >= 2 && ctl.arg_vector && ctl.arg_vector[1] && std::strncmp(ctl.arg_vector[1], "-z", 2) == 0)
    return ctl.arg_count >= 3 ? ctl.arg_vector[2] : nullptr;
  return env_value(EnvVar::script_in);
}

}  // namespace

void tm_set_script_option_names(ScriptOptionNames names) {
  g_names.code_of = names.code_of ? names.code_of : token_code;
  g_names.name_of = names.name_of ? names.name_of : token_name;
}

bool parse_test_script(std::string_view text, LoadedScript* out, std::string* error) {
  *out = LoadedScript{};
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    // The line end goes with the line: "\n", "\r\n", or a "\r" that ends
    // the file.
    std::string_view body = line;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    if (body.empty() && !line.empty()) continue;  // an empty line
    if (!parse_line(body, out, error)) {
      *error = "line " + std::to_string(line_number) + ": " + *error;
      *out = LoadedScript{};
      return false;
    }
  }
  out->entries.push_back({kReplayEnd, 0, nullptr});
  return true;
}

bool tm_script_load(const std::string& path) {
  std::FILE* file = tm_fopen(path.c_str(), "rbe");
  if (!file) {
    sys_err("TMSCRIPT", __LINE__, "test script %s cannot be opened", path.c_str());
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error) {
    sys_err("TMSCRIPT", __LINE__, "test script %s cannot be read", path.c_str());
    return false;
  }
  LoadedScript script;
  std::string error;
  if (!parse_test_script(text, &script, &error)) {
    sys_err("TMSCRIPT", __LINE__, "test script %s, %s", path.c_str(), error.c_str());
    return false;
  }
  tm_replay_start(nullptr, nullptr);
  g_script = std::move(script);
  tm_replay_start(g_script.entries.data(), g_script.text.data());
  return true;
}

void tm_script_rec_key(uint16_t key) {
  if (!g_recorder.file) return;
  record_process_change();
  // Characters as text (they replay as the same codes); control characters
  // and special keys by their code.
  if (key >= 0x20 && key < kKeySpecial && key != 0x7F) {
    record_char(static_cast<uint8_t>(key));
    return;
  }
  char code[16];
  std::snprintf(code, sizeof code, "~0x%X", key);
  record_line(code);
}

void tm_script_start() {
  if (!g_settings.read) tm_script_init();
}

void tm_script_init() {
  tm_script_reset();
  g_settings.read = true;
  if (const char* dir = env_value(EnvVar::tst_dir)) {
    g_settings.test_dir = dir;
    g_settings.test_mode = true;
  }
  if (const char* out = env_value(EnvVar::script_out); out && *out) open_recording(out);
  if (const char* in = replay_path(); in && *in) tm_script_load(in);
  if (env_value(EnvVar::script_step)) g_settings.step_mode = 1;
}

void tm_script_end() {
  if (!g_recorder.file) return;
  if (!g_recorder.at_line_start || g_recorder.line_end_due) record_write("\n");
  std::fclose(g_recorder.file);
  g_recorder = Recorder{};
  tm_set_script_recorder(nullptr);
}

bool tm_test_mode() { return g_settings.test_mode; }
const std::string& tm_test_dir() { return g_settings.test_dir; }
bool tm_script_recording() { return g_recorder.file != nullptr; }
int tm_step_mode() { return g_settings.step_mode; }

bool tm_script_resume() {
  if (g_settings.step_mode != 2) return false;
  g_settings.step_mode = 3;
  tm_replay_resume();
  return true;
}

void tm_script_reset() {
  tm_script_end();
  if (!g_script.entries.empty() && tm_replay().entries == g_script.entries.data()) tm_replay_start(nullptr, nullptr);
  g_script = LoadedScript{};
  g_settings = Settings{};
  tm_set_replay_step_hook(step_before_option);
}

}  // namespace vorn
