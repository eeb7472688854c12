/*
 * Turns the command line into ListenerSettings in three stages: the options are read, the data
 * root and engine path that were not given are filled in, and both are then checked on disk. The
 * first fault ends the work with a message in *error, and settings read up to then stay in *out. A
 * request for help returns before the checks, so it works without a data root.
 */
#include "vornlisten/listener_settings.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/environment.h"

namespace vorn::listen {

const char* const kListenerUsage =
    "usage: vornlisten [--port N] [--bind ADDRESS] [--root DATA_ROOT] [--program PATH]\n"
    "                  [--max-sessions N] [--max-logins N] [--login-timeout SECONDS]\n"
    "                  [--log FILE]\n"
    "Checks thin-client logins against the USER file of DATA_ROOT (default: VORNPATH) and\n"
    "starts the engine (default: vorn beside this program) on each accepted connection.\n"
    "Without --port it takes the socket systemd passes. The password crosses the network\n"
    "in clear text: use it on a trusted network or through a tunnel.\n";

namespace {

// Takes digits only, so signs and spaces are refused, and leaves *out untouched on failure. The
// limit of nine digits keeps v at 999999999 or less, which fits even a 32-bit long.
bool whole_number(std::string_view text, long low, long high, long* out) {
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// Seconds with up to three decimals, as milliseconds.
bool seconds_as_ms(std::string_view text, int* out) {
  // Without a dot this is npos, and the substr below then takes the whole text.
  const size_t dot = text.find('.');
  long whole = 0, fraction = 0;
  if (!whole_number(text.substr(0, dot), 0, 86400, &whole)) return false;
  if (dot != std::string_view::npos) {
    std::string digits(text.substr(dot + 1));
    if (digits.empty() || digits.size() > 3) return false;
    // Padding on the right gives the digits their decimal weight: "1.5" becomes 1 and "500", so
    // 1500 ms, while "1.05" becomes 1 and "050", so 1050 ms.
    digits.resize(3, '0');
    if (!whole_number(digits, 0, 999, &fraction)) return false;
  }
  *out = static_cast<int>(whole * 1000 + fraction);
  // Zero passes both range checks above, so "0" and "0.000" are refused here.
  return *out > 0;
}

// Why the engine at path cannot be started (each session would end at
// once), or empty when it can.
std::string not_runnable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code form makes a missing path come back as a status to test instead of an
  // exception.
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return "is missing";
  if (!fs::is_regular_file(status)) return "is not a file";
  const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if ((status.permissions() & exec) == fs::perms::none) return "is not executable";
  return {};
}

}  // namespace

bool parse_listener_args(int argc, char** argv, ListenerSettings* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      return true;
    }
    std::string_view value;
    const size_t eq = arg.find('=');
    // Both "--port=80" and "--port 80" are read. In the second form there is no "=", so name is
    // the whole argument and the next one is consumed as its value, even if it starts with "--".
    std::string_view name = arg.substr(0, eq);
    if (eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      *error = "missing value after " + std::string(arg);
      return false;
    }
    long number = 0;
    // A number that is malformed or out of range makes its condition false; no later name matches
    // either, so it ends in the error of the last branch.
    if (name == "--port" && whole_number(value, 0, 65535, &number)) {
      out->port_given = true;
      out->port = static_cast<uint16_t>(number);
    } else if (name == "--max-sessions" && whole_number(value, 1, 100000, &number)) {
      out->max_sessions = static_cast<int>(number);
    } else if (name == "--max-logins" && whole_number(value, 1, 100000, &number)) {
      out->max_logins = static_cast<int>(number);
    } else if (name == "--login-timeout" && seconds_as_ms(value, &out->login_timeout_ms)) {
    } else if (name == "--bind") {
      out->bind = value;
    } else if (name == "--root") {
      out->root = value;
    } else if (name == "--program") {
      out->program = value;
    } else if (name == "--log") {
      out->log_path = value;
    } else {
      *error = "unknown or malformed option " + std::string(arg);
      return false;
    }
  }
  if (out->root.empty()) {
    const char* root = env_value(EnvVar::vornpath);
    out->root = root ? root : "";
  }
  // Asked without exceptions: a root the system cannot even look up (a
  // name too long, say) is no data root, not the end of the program.
  std::error_code error_looking;
  if (out->root.empty() || !std::filesystem::is_directory(out->root, error_looking)) {
    *error = out->root.empty() ? "no data root: give --root or set VORNPATH" : "no data root at " + out->root;
    return false;
  }
  if (out->program.empty()) {
    // A program started by bare name through PATH usually has no directory in argv[0], and then
    // --program is required. Started as "bin/vornlisten", it looks for "bin/vorn".
    const std::filesystem::path self = argc > 0 ? argv[0] : "";
    if (!self.has_parent_path()) {
      *error = "give --program: the engine cannot be found beside this program";
      return false;
    }
    out->program = (self.parent_path() / "vorn").string();
  }
  if (const std::string why = not_runnable(out->program); !why.empty()) {
    *error = "the engine " + out->program + " " + why;
    return false;
  }
  return true;
}

}  // namespace vorn::listen
