// Sessions of the demo's customer screen (CUSTOMERS, started straight from
// the command line), each in a tmux session of its own on the ncurses
// backend, driven by the keys a keyboard sends and read back from the pane.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "terminal/tmux_pane.h"

namespace vorn::test {

class CustomerScreenPanes {
 public:
  static constexpr const char* kArguments = "-d=DM1 -a=DEM -t=IN -p=CUSTOMER";

  // The server's socket lies under work_dir; tmux_installed() first.
  explicit CustomerScreenPanes(const std::string& work_dir) : work_(work_dir) {
    std::filesystem::create_directories(work_ + "/tmux");
    tmux_ = tmux_command(work_ + "/tmux");
  }
  ~CustomerScreenPanes() { shell(tmux_ + " kill-server 2>/dev/null"); }
  CustomerScreenPanes(const CustomerScreenPanes&) = delete;
  CustomerScreenPanes& operator=(const CustomerScreenPanes&) = delete;

  // Starts the screen in session `name` with the settings env (shell
  // words: "VORNPATH=... "); the pane ends with "exit=<status>".
  void start(const std::string& name, const std::string& env) const { run(name, env, kArguments); }
  // The thin client (-c) in session `name`, showing its login dialog.
  void start_client(const std::string& name) const { run(name, "", "-c"); }

  std::string screen(const std::string& session) const { return shell(tmux_ + " capture-pane -p -t " + session); }
  void keys(const std::string& session, const std::string& args) const {
    shell(tmux_ + " send-keys -t " + session + " " + args);
  }
  void type(const std::string& session, const std::string& text) const { keys(session, "-l " + sh_quote(text)); }
  bool shows(const std::string& session, const std::string& text) const {
    return wait_until([&] { return screen(session).find(text) != std::string::npos; });
  }
  // The process id of the program in the session's pane (the pane's shell
  // runs it as its child); 0 when it has ended.
  int program_in(const std::string& session) const {
    const std::string pane = shell(tmux_ + " display -p -t " + session + " '#{pane_pid}'");
    if (pane.empty()) return 0;
    const std::string child = shell("cat /proc/" + std::to_string(std::stoi(pane)) + "/task/*/children");
    return child.empty() ? 0 : std::stoi(child);
  }

  // Fills the first entry group of an add (the number as proposed, the
  // name, the region and the city), ENTER, then the second (account,
  // credit limit, start day), and ENTER adds the customer.
  void add(const std::string& session, const std::string& name) const {
    type(session, name);
    keys(session, "Tab");
    type(session, "SO");
    type(session, "Leeds");
    keys(session, "Enter");
    ASSERT_TRUE(shows(session, "SO  South")) << screen(session);
    type(session, "AB1234");
    type(session, "100.00");
    keys(session, "Tab");
    type(session, "01012026");
    keys(session, "Enter");
  }

 private:
  void run(const std::string& name, const std::string& env, const std::string& arguments) const {
    const std::string dir = work_ + "/" + name;
    std::filesystem::create_directories(dir);
    const std::string pane = "cd " + sh_quote(dir) + " && LANG=C.UTF-8 " + env + " VORN_INI=" +
                             sh_quote(dir + "/vorn.ini") + " " + sh_quote(VORN_BINARY) + " " + arguments +
                             "; echo exit=$?; exec sleep 600";
    shell(tmux_ + " new-session -d -s " + name + " -x 80 -y 24 " + sh_quote(pane));
  }

  std::string work_, tmux_;
};

}  // namespace vorn::test
