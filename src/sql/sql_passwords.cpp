/*
 * Looks up a user's server password, reading the file anew on each call, so an edit counts from
 * the next lookup.
 */
#include "sql/sql_passwords.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/environment.h"
#include "sql/sql_log.h"

namespace vorn {

std::string sb_server_password(std::string_view user) {
  const char* path = env_text(EnvVar::sql_passwords);
  if (!path) return {};
  std::ifstream in(path);
  if (!in) {
    sb_log(sql_log_class::kErrors, "server password file %s cannot be read: %s\n", path, std::strerror(errno));
    return {};
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The first colon splits the line, so "bob:a:b" gives "a:b". The name must match exactly, and
    // the first matching line wins.
    const size_t colon = line.find(':');
    if (colon != std::string::npos && std::string_view(line).substr(0, colon) == user) return line.substr(colon + 1);
  }
  if (in.bad()) sb_log(sql_log_class::kErrors, "server password file %s could not be read to its end\n", path);
  return {};
}

}  // namespace vorn
