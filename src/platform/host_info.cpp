/*
 * Answers who runs the program, who owns a path and which machine this is, asking the system
 * afresh at each call.
 */
#include "platform/host_info.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace vorn {

std::string effective_user_name() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A user id without an entry can give 0 with found null, so both are tested. pw_name points into
  // buf, and the return copies it out in time.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
    return std::string();
  return found->pw_name;
}

std::string path_owner_name(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::string();
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // An owner without an account name is shown by number, such as "user 1234".
  if (getpwuid_r(info.st_uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
    return "user " + std::to_string(info.st_uid);
  return found->pw_name;
}

bool effective_user_owns(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && info.st_uid == geteuid();
}

unsigned current_process_id() { return static_cast<unsigned>(getpid()); }

std::string host_name() {
  char host[256] = {};
  // The last byte stays zero, so a name cut short still ends.
  gethostname(host, sizeof host - 1);
  return std::string(host, strnlen(host, sizeof host));
}

std::string machine_name() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.machine) : std::string();
}

unsigned long host_id() { return static_cast<unsigned long>(gethostid()); }

}  // namespace vorn
