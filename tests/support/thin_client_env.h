// The settings of a thin client run in a test's own process, for as long as
// the guard lives: the headless terminal, a profile in the test's directory,
// the network trace of both classes into a file, no header mode, and no
// test script or snapshots (which a test may then set). The settings from
// before come back at its end, so that no later test, nor a program a later
// test starts, inherits them.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

class HeadlessClientSettings {
 public:
  HeadlessClientSettings(const std::string& dir, const std::string& trace_log) {
    set("VORN_TERMINAL", "headless");
    set("VORN_INI", dir + "/vorn.ini");
    set("VORN_NET_LOG", trace_log);
    set("VORN_NET_LOG_MASK", "3");
    set("VORN_NET_HEADERS", std::nullopt);
    set("VORN_SCRIPT_IN", std::nullopt);
    set("VORN_TST_DIR", std::nullopt);
  }
  ~HeadlessClientSettings() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
  }
  HeadlessClientSettings(const HeadlessClientSettings&) = delete;
  HeadlessClientSettings& operator=(const HeadlessClientSettings&) = delete;

 private:
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* before = std::getenv(name.c_str());
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    put(name, value);
  }
  static void put(const std::string& name, const std::optional<std::string>& value) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vorn::test
