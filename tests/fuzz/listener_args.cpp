// vornlisten's command line read into its settings. Input: the arguments
// after the program's name, each ended by a NUL (at most 16 of them).
//
// The reading refuses the line with a reason, or every setting it gives
// is within its range and names a data root that is a directory and an
// engine that is an executable file.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vornlisten/listener_settings.h"

using namespace vorn;
using namespace vorn::listen;

namespace {

// The engine the settings may name: an executable file of the scratch
// directory (beside it a directory and a file that cannot be run).
void make_engines() {
  const std::string& dir = fuzz::scratch_dir();
  fuzz::write_file(dir + "/vorn", "#!/bin/sh\n");
  chmod((dir + "/vorn").c_str(), 0755);
  fuzz::write_file(dir + "/plain", "text\n");
  std::filesystem::create_directory(dir + "/data");
}

bool executable_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (make_engines(), true);
  (void)started;
  fuzz::Input in(data, size);
  // The program's own path first: the engine is looked for beside it.
  std::vector<std::string> args = {fuzz::scratch_dir() + "/vornlisten"};
  while (in.left() > 0 && args.size() <= 16) args.emplace_back(in.part('\0'));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  ListenerSettings settings;
  std::string error;
  if (!parse_listener_args(static_cast<int>(args.size()), argv.data(), &settings, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (settings.help) return 0;
  if (settings.max_sessions < 1 || settings.max_logins < 1 || settings.login_timeout_ms <= 0 ||
      settings.login_timeout_ms > 86400999)
    __builtin_trap();
  if (!std::filesystem::is_directory(settings.root) || !executable_file(settings.program)) __builtin_trap();
  return 0;
}
