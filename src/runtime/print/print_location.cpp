#include "runtime/print/print_location.h"

#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"

namespace vorn {

bool is_safe_path_component(std::string_view word) {
  if (word.empty() || word == "." || word == "..") return false;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::string print_data_root() {
  if (!ctl.data_path.text) return {};
  // The length may count a terminating NUL; the root ends before it.
  return std::string(ctl.data_path.text, strnlen(ctl.data_path.text, ctl.data_path.len));
}

namespace {

// The user id without its blanks, as the other identity paths take theirs.
std::string squeezed_user_id() {
  std::string id;
  for (const char c : ctl.user_id) {
    if (c != ' ') id.push_back(c);
  }
  return id;
}

}  // namespace

std::string print_directory() {
  const std::string user = squeezed_user_id();
  // A session without user control (an empty USER file) has a blank user
  // id: its print files go to PRINT itself.
  if (user.empty()) return print_data_root() + "/PRINT/";
  if (!is_safe_path_component(user)) {
    sys_err("PM", __LINE__, "print directory - user id \"%.3s\" is not a safe directory name", ctl.user_id);
    return {};
  }
  return print_data_root() + "/PRINT/" + user + "/";
}

std::string print_file_path(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!is_safe_path_component(name)) return {};
  const std::string dir = print_directory();
  return dir.empty() ? std::string() : dir + std::string(name);
}

}  // namespace vorn
