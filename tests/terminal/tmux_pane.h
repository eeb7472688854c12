// Driving a program on a real terminal: a tmux server of the test's own
// with one 80 x 24 pane, keys sent with send-keys, the screen read back with
// capture-pane.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace vorn::test {

// Runs a shell command; its standard output.
inline std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string sh_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Waits (up to a generous bound: this is a liveness check, not a timing)
// until ready() holds.
inline bool wait_until(const std::function<bool()>& ready) {
  for (int i = 0; i < 600; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

inline bool tmux_installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The tmux command for a server whose socket lies in dir.
inline std::string tmux_command(const std::string& dir) {
  return "tmux -u -S " + sh_quote(dir + "/sock") + " -f /dev/null";
}

}  // namespace vorn::test
