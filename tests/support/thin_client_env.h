// The settings of a thin client run in a test's own process: the headless
// terminal, a profile in the test's directory, the network trace of both
// classes into a file, and no header mode.
#pragma once

#include <cstdlib>
#include <string>

namespace vorn::test {

inline void use_headless_client(const std::string& dir, const std::string& trace_log) {
  setenv("VORN_TERMINAL", "headless", 1);
  setenv("VORN_INI", (dir + "/vorn.ini").c_str(), 1);
  setenv("VORN_NET_LOG", trace_log.c_str(), 1);
  setenv("VORN_NET_LOG_MASK", "3", 1);
  unsetenv("VORN_NET_HEADERS");
}

}  // namespace vorn::test
