/*
 * Runs test steps in a forked child that drops the inherited descriptor cache before its body,
 * signals through pipes and reports by exit code. The lock probe builds on this pair of fork and
 * wait.
 */
#include "support/fork_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "files/descriptors/descriptor_cache.h"
#include "files/descriptors/record_locks.h"

namespace vorn::test {

Channel::Channel() {
  if (pipe(fds_) != 0) std::abort();
}
Channel::~Channel() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}
void Channel::send(char c) {
  if (::write(fds_[1], &c, 1) != 1) std::abort();
}
// Both processes keep both pipe ends open, so a vanished peer gives no end of file here: the read
// just waits.
char Channel::receive() {
  char c = 0;
  if (::read(fds_[0], &c, 1) != 1) return 0;
  return c;
}
bool Channel::has_data() {
  pollfd p{fds_[0], POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

int fork_child(const std::function<int()>& body) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // A child waiting on a channel must not outlive a parent that failed
    // (it would keep the test run's output open and the run waiting).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl sends no signal; the changed parent pid reveals it.
    if (getppid() != parent) _exit(3);
    fd_cache_shutdown();
    _exit(body());
  }
  return pid;
}

int wait_child(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void reset_descriptor_cache() {
  unsetenv("VORN_MAX_FILES");
  unsetenv("VORN_FD_CACHE_LOG");
  unsetenv("VORN_FD_CACHE_CODE");
  fd_cache_shutdown();
}

bool another_process_can_lock(const char* path, unsigned long long position) {
  const int pid = fork_child([&] {
    const int slot = fd_open(path, OpenMode::read_write, 0);
    if (slot < 0) return 2;
    return lock_position(slot, position, false, true) ? 0 : 1;
  });
  // Only a lock taken counts; refusal (1), failed open (2) and abnormal exit (-1) all give false.
  return wait_child(pid) == 0;
}

}  // namespace vorn::test
