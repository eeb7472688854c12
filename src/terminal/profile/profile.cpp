/*
 * Loads the whole INI document afresh for each read or write, so no parsed copy is held between
 * calls. The typed helpers first ask tm_ini_section whose section applies, then go through
 * tm_profile_get or tm_profile_put for one key. The only state kept here is the client's login
 * name.
 */
#include "terminal/profile/profile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/control_block.h"
#include "core/record_layout.h"
#include "core/system_records.h"
#include "platform/environment.h"
#include "terminal/profile/ini_file.h"

namespace vorn {

namespace {

std::string g_client_user;

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A whole decimal integer of 32 bits, blanks around it allowed.
bool parse_int(std::string_view text, int32_t* out) {
  const std::string s(text);
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // Parsing in 64 bits lets a value beyond 32 bits be refused: 2147483648 fails the range test. An
  // end still at the start means no digits were found.
  if (end == s.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

std::string tm_ini_path() {
  if (const char* named = env_value(EnvVar::ini); named && *named) return named;
  if (const char* home = env_value(EnvVar::home); home && *home) return std::string(home) + "/.vorn.ini";
  return {};
}

std::optional<std::string> tm_profile_get(std::string_view section, std::string_view key) {
  const std::string path = tm_ini_path();
  IniFile ini;
  if (path.empty() || !IniFile::load(path, &ini)) return std::nullopt;
  return ini.get(section, key);
}

bool tm_profile_put(std::string_view section, std::string_view key, std::string_view value) {
  const std::string path = tm_ini_path();
  IniFile ini;
  // A file that exists but cannot be read stops the write here; saving an empty document instead
  // would lose its other lines.
  if (path.empty() || !IniFile::load(path, &ini)) return false;
  ini.set(section, key, value);
  return ini.save(path);
}

void tm_set_client_user(std::string_view name) { g_client_user = std::string(trim_blanks(name)); }

bool tm_ini_section(std::string* name) {
  // A USER record decides alone: when its os_name is blank the result is false, and the client's
  // login name is not tried.
  if (ctl.user_rec) {
    *name = std::string(trim_blanks(field_text(ctl.user_rec, kUser.field("os_name"))));
  } else {
    *name = g_client_user;
  }
  return !name->empty();
}

void tm_ini_read(const char* key, int32_t* value) {
  std::string section;
  if (!tm_ini_section(&section)) return;
  const std::optional<std::string> text = tm_profile_get(section, key);
  int32_t parsed;
  if (text && parse_int(*text, &parsed)) *value = parsed;
}

void tm_ini_write(const char* key, int32_t value) {
  std::string section;
  if (!tm_ini_section(&section)) return;
  tm_profile_put(section, key, std::to_string(value));
}

void tm_get_winpos(WinRect* rect) {
  int32_t left = kDefaultWinLeft, top = kDefaultWinTop, width = kDefaultWinWidth, height = kDefaultWinHeight;
  std::string section;
  if (tm_ini_section(&section)) {
    std::optional<std::string> text = tm_profile_get(section, "Window Position");
    int32_t v[4];
    int used = 0;
    // %n is not counted in the result, and used must equal the length, so trailing text is
    // refused: "10, 10, 648, 432" gives 4 and used = 16.
    if (text && text->size() < 80 &&
        std::sscanf(text->c_str(), "%d, %d, %d, %d%n", &v[0], &v[1], &v[2], &v[3], &used) == 4 &&
        static_cast<size_t>(used) == text->size()) {
      left = v[0], top = v[1], width = v[2], height = v[3];
    }
  }
  *rect = {left, top, left + width, top + height};
}

void tm_put_winpos(const WinRect& rect) {
  std::string section;
  if (!tm_ini_section(&section)) return;
  // Four numbers of at most 11 characters, three separators of two and the NUL take 51 bytes.
  char text[64];
  std::snprintf(text, sizeof text, "%d, %d, %d, %d", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
  tm_profile_put(section, "Window Position", text);
}

}  // namespace vorn
