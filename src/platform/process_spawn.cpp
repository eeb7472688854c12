/*
 * Starts child programs with posix_spawn and collects their exit statuses. The spawn functions go
 * through start_program, which keeps each new process id in the list behind started() until
 * reap_children finds that child gone. The run functions wait for their own child on the spot and
 * leave the list alone, so reap_children knows nothing of them. The list has no lock, so calls
 * that reach it must not overlap between threads.
 */
#include "platform/process_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace vorn {

namespace {
std::vector<pid_t>& started() {
  static std::vector<pid_t> pids;
  return pids;
}

// Starts path; with detached, in a session of its own reading /dev/null;
// with output (a descriptor, or -1 for /dev/null) given, its standard
// output and error go there.
pid_t start_program(const std::string& path, const std::vector<std::string>& args, bool detached,
                    bool quiet, int output, char* const* env = environ) {
  // Children that ended since the last start are collected first, so zombies and list entries do
  // not pile up between calls of reap_children.
  reap_children(false);
  // The pointers lead into the strings of args, which outlive the call; posix_spawn takes char*
  // but does not write through them, hence the const_cast.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (detached) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  }
  // dup2 leaves the copies on 1 and 2 without close-on-exec, so the child keeps those while the
  // descriptor they came from closes at the exec.
  if (quiet && output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
  } else if (quiet) {
    // File actions run in the order they were added: 1 must be open on /dev/null before it is
    // copied to 2.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), env);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno, so it is copied there, after
  // the destroy calls, for callers that go by errno.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  started().push_back(pid);
  return pid;
}

}  // namespace

pid_t spawn_program(const std::string& path, const std::vector<std::string>& args, bool detached) {
  return start_program(path, args, detached, false, -1);
}

pid_t spawn_program_quietly(const std::string& path, const std::vector<std::string>& args,
                            const std::string& output_path) {
  int output = -1;
  // With O_APPEND each write lands at the end of the file, whichever program makes it. A failed
  // open leaves output at -1, which start_program turns into /dev/null.
  if (!output_path.empty()) output = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  const pid_t pid = start_program(path, args, true, true, output);
  // The child has its own copies by now, so the parent's descriptor is closed; errno is saved
  // around that because close may change it and a failed start reports through it.
  const int error = errno;
  if (output >= 0) ::close(output);
  errno = error;
  return pid;
}

pid_t spawn_program_without(const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& left_out) {
  std::vector<char*> envp;
  // envp borrows environ's own strings, so the environment must not change until the start is
  // done. An entry without "=" counts as a name in full.
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool drop = false;
    // With "LC_*" in left_out, "LC_ALL" begins with "LC_" and is dropped, while "LANG" stays;
    // without the star only the exact name matches.
    for (const std::string& n : left_out)
      drop = drop || name == n || (n.back() == '*' && name.starts_with(std::string_view(n).substr(0, n.size() - 1)));
    if (!drop) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  return start_program(path, args, true, true, -1, envp.data());
}

int run_program(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return -1;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Without file actions or attributes the child keeps this process's standard streams and
  // session.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // An exit with status 3 gives 3; a child ended by a signal gives -1, as does a wait that failed.
  return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramOutcome run_program_quietly(const std::string& path, const std::vector<std::string>& args,
                                   const std::string& output_path) {
  ProgramOutcome outcome;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The output file is opened here, so that one that cannot be opened
  // falls back to /dev/null instead of failing the start.
  int output = -1;
  if (!output_path.empty()) output = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (output >= 0) ::close(output);
  if (rc != 0) {
    outcome.error = rc;
    return outcome;
  }
  outcome.started = true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // started stays true here, so a set error with started true means the wait failed, not the
  // start.
  if (r != pid) {
    outcome.error = errno;
    return outcome;
  }
  outcome.exited = WIFEXITED(status);
  if (outcome.exited) outcome.status = WEXITSTATUS(status);
  return outcome;
}

// Waits on each listed id rather than on any child, so it takes no status that run_program or
// run_program_quietly is waiting for.
int reap_children(bool wait) {
  int collected = 0;
  std::vector<pid_t>& pids = started();
  for (size_t i = 0; i < pids.size();) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pids[i], &status, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // Gone (collected here or by someone else): forget it.
    if (r == pids[i] || (r < 0 && errno == ECHILD)) {
      // Erasing moves the next id into place i, so i stays. With 10, 11, 12 listed and only 11
      // ended, 12 slides to index 1 and is looked at next; the result is 1.
      pids.erase(pids.begin() + static_cast<std::ptrdiff_t>(i));
      ++collected;
    } else {
      ++i;
    }
  }
  return collected;
}

}  // namespace vorn
