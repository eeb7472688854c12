#include "platform/host_info.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vorn {

std::string effective_user_name() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
    return std::string();
  return found->pw_name;
}

unsigned current_process_id() { return static_cast<unsigned>(getpid()); }

std::string host_name() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return std::string(host, strnlen(host, sizeof host));
}

std::string machine_name() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.machine) : std::string();
}

unsigned long host_id() { return static_cast<unsigned long>(gethostid()); }

}  // namespace vorn
