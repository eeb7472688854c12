/*
 * Starts the listener as a child process, learns its port from the first line it prints, and finds
 * session ids by polling its log. The caller ends the child with stop().
 */
#include "support/running_listener.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/test_env.h"

namespace vorn::test {

void RunningListener::stop() {
  // A second stop does nothing. The check also keeps 0 and -1 from kill, which would signal whole
  // groups of processes.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

RunningListener start_vornlisten(const std::string& root, const std::string& program,
                                 const std::vector<std::string>& options, const std::string& log_path,
                                 const std::vector<std::string>& env) {
  RunningListener running;
  int out[2];
  if (pipe(out) != 0) return running;
  std::vector<std::string> args = {"vornlisten", "--port",    "0",           "--bind", "127.0.0.1", "--root",
                                   root,         "--program", program,       "--log",  log_path};
  args.insert(args.end(), options.begin(), options.end());
  running.pid = fork();
  if (running.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(VORNLISTEN_BINARY, argv.data());
    _exit(127);
  }
  // While the parent held this write end, the read below would never see end of file from a child
  // that exits without printing a line.
  close(out[1]);
  std::string text;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') text += c;
  close(out[0]);
  // The port follows the last space: "listening on port 4321" gives 4321.
  if (text.find("listening on port") != std::string::npos)
    running.port = static_cast<uint16_t>(std::stoi(text.substr(text.rfind(' ') + 1)));
  return running;
}

pid_t newest_session(const std::string& log_path) {
  const std::string mark = "session process ";
  // 600 tries 50 ms apart wait about 30 seconds.
  for (int i = 0; i < 600; ++i) {
    const std::string log = file_text(log_path);
    if (const size_t at = log.rfind(mark); at != std::string::npos) return std::stoi(log.substr(at + mark.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

}  // namespace vorn::test
