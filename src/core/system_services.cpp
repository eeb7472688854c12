// The first cut of the system services: enough for os_init on Linux.
#include "core/system_services.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/control_block.h"

namespace vorn {

bool ss_init() { return true; }

void ss_now(uint32_t* day, uint32_t* hundredths) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Days since 1 January 1970 of the local date.
  const time_t local_secs = ts.tv_sec + local.tm_gmtoff;
  *day = static_cast<uint32_t>(local_secs / 86400);
  *hundredths = static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100 +
                                      ts.tv_nsec / 10000000);
}

namespace {
// The data root lives as long as the program.
std::string& data_root() {
  static std::string root;
  return root;
}
}  // namespace

bool ss_install_info(const char* program_path) {
  std::string& root = data_root();
  if (const char* env = std::getenv("VORNPATH"); env && *env) {
    root = env;
  } else {
    std::string prog = program_path ? program_path : "";
    const size_t slash = prog.rfind('/');
    root = (slash == std::string::npos ? std::string(".") : prog.substr(0, slash)) + "/data";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.size() > 0xFFFF) return false;
  ctl.data_path = {static_cast<uint16_t>(root.size()), root.c_str()};
  return true;
}

bool ss_term_id() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  std::memset(ctl.term_id, ' ', sizeof ctl.term_id);
  std::memcpy(ctl.term_id, host, std::min(std::strlen(host), sizeof ctl.term_id));
  return true;
}

const char* ss_strerror(int number) {
  // strerror would make up "Unknown error n"; the description lookup tells
  // a known number from an unknown one.
  if (const char* text = strerrordesc_np(number)) return text;
  static thread_local char unknown[48];
  std::snprintf(unknown, sizeof unknown, "No message string for #%d", number);
  return unknown;
}

}  // namespace vorn
