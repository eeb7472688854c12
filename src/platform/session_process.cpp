/*
 * Handles the identity, start, end and signals of a listener's processes. A root process can act
 * as a path's owner for a while through its effective ids, and must take root back before
 * exec_session switches to an account for good. In a forked child the order is
 * restore_default_signals, then exec_session, then exit_process if that returns. The stop flag and
 * the saved groups belong to one process; a fork copies them.
 */
#include "platform/session_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vorn {

namespace {

// A handler may write only a few kinds of object, and this is one; volatile makes each
// stop_requested read it afresh.
volatile sig_atomic_t g_stop = 0;

// The groups root had before it acted as another owner.
std::vector<gid_t> g_root_groups;
// Set from the change of groups until root is fully back. It also keeps a second act_as_owner_of
// from saving the owner's group list over root's.
bool g_acting = false;

// Reads errno, so it must come straight after the call that failed.
std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

void on_stop_signal(int) { g_stop = 1; }

}  // namespace

// An unknown name makes getpwnam_r return 0 with found null, so both are tested. The entry's
// strings lie in buffer and are copied out before it goes; on failure out is untouched.
bool find_system_account(const std::string& name, SystemAccount* out) {
  if (name.empty()) return false;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  out->uid = found->pw_uid;
  out->gid = found->pw_gid;
  out->name = found->pw_name;
  out->home = found->pw_dir ? found->pw_dir : "";
  return true;
}

// Goes by the effective user, so it answers false while the process acts as another owner.
bool may_switch_account() { return geteuid() == 0; }

// While an owner is already taken on, this returns true without looking at path; call
// stop_acting_as_owner before moving to another one.
bool act_as_owner_of(const std::string& path, std::string* error) {
  if (geteuid() != 0 || g_acting) return true;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return *error = failed("cannot look at " + path), false;
  if (info.st_uid == 0) return true;
  // A size of 0 only asks for the number of groups; the second call fills the list.
  const int count = getgroups(0, nullptr);
  g_root_groups.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
  if (count < 0 || getgroups(count, g_root_groups.data()) != count) return *error = failed("cannot read the groups"), false;
  // Groups first, then the group, then the user: once the user is not root
  // the others can no longer be changed.
  const gid_t group = info.st_gid;
  if (setgroups(1, &group) != 0 || setegid(group) != 0) {
    *error = failed("cannot take on the group of " + path);
    // g_acting is still false, so stop_acting_as_owner would do nothing; the groups are put back
    // by hand.
    setgroups(g_root_groups.size(), g_root_groups.data());
    setegid(getgid());
    return false;
  }
  // Set before the user changes, so that the failure path below can undo the groups through
  // stop_acting_as_owner.
  g_acting = true;
  if (seteuid(info.st_uid) != 0) {
    *error = failed("cannot take on the owner of " + path);
    // Keeps the first reason in error from being overwritten by one from the undo.
    std::string ignored;
    stop_acting_as_owner(&ignored);
    return false;
  }
  return true;
}

bool stop_acting_as_owner(std::string* error) {
  if (!g_acting) return true;
  // The reverse order of taking on: the user first, since only an effective root may set the
  // groups. After a failure g_acting stays true and the call can be repeated.
  if (seteuid(getuid()) != 0 || setegid(getgid()) != 0 ||
      setgroups(g_root_groups.size(), g_root_groups.data()) != 0)
    return *error = failed("cannot give back root's identity"), false;
  g_acting = false;
  return true;
}

pid_t fork_process() { return fork(); }

std::string exec_session(const std::string& program, const std::vector<std::string>& args,
                         const SystemAccount* account, const std::vector<std::pair<std::string, std::string>>& env) {
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0 || dup2(null_fd, 0) < 0) return std::string("cannot open /dev/null: ") + std::strerror(errno);
  if (null_fd != 0) close(null_fd);
  if (account) {
    // Groups first: after the user is changed they can no longer be.
    if (initgroups(account->name.c_str(), account->gid) != 0 || setgid(account->gid) != 0 ||
        setuid(account->uid) != 0)
      return "cannot switch to the account " + account->name + ": " + std::strerror(errno);
    // setuid called as root replaces the real, effective and saved user, so a way back must not
    // exist; if one does, the program is not started.
    if (account->uid != 0 && setuid(0) == 0) return "the account switch could be undone";
    setenv("HOME", account->home.c_str(), 1);
    setenv("USER", account->name.c_str(), 1);
    setenv("LOGNAME", account->name.c_str(), 1);
  }
  // Set after the account's variables, so a HOME in env wins over the account's.
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  return "cannot start " + program + ": " + std::strerror(errno);
}

// Takes any child of this process, those started through process_spawn.h included. An exit with
// status 2 gives 2; SIGKILL, signal 9, gives 128 + 9 = 137.
std::vector<std::pair<pid_t, int>> collect_ended_children() {
  std::vector<std::pair<pid_t, int>> ended;
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
    ended.emplace_back(pid, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return ended;
}

void install_listener_signals() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction stop{};
  stop.sa_handler = on_stop_signal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = 0;  // no restart: a signal ends the wait for a connection
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &stop, nullptr);
}

bool stop_requested() { return g_stop != 0; }

// An exec resets caught signals to their defaults but leaves ignored ones ignored, so without this
// the new program would start with SIGPIPE ignored.
void restore_default_signals() {
  struct sigaction plain{};
  plain.sa_handler = SIG_DFL;
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaction(s, &plain, nullptr);
}

// _exit also leaves stdio buffers unflushed, so output the child copied from its parent is not
// written twice.
void exit_process(int status) { _exit(status); }

}  // namespace vorn
