// The thin client's listener (vornlisten) run by a test: on a port of
// 127.0.0.1 the system picks, with a log file, more options and more
// environment settings, stopped by SIGTERM at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorn::test {

struct RunningListener {
  pid_t pid = -1;
  uint16_t port = 0;
  void stop();
};

// Starts the listener for root with program as the engine, more options
// ("--max-sessions", "4", ...) and environment settings ("NAME=value"), and
// reads the port it took (0 when it did not start).
RunningListener start_vornlisten(const std::string& root, const std::string& program,
                                 const std::vector<std::string>& options, const std::string& log_path,
                                 const std::vector<std::string>& env);

// The id of the newest session the listener's log names ("session process
// N"), waiting a while for it to appear; -1 when none does.
pid_t newest_session(const std::string& log_path);

}  // namespace vorn::test
