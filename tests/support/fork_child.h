// Running a piece of a test in a second process.
//
// The child starts from a fresh descriptor cache: descriptors inherited from
// the parent share its open file descriptions, and with them its locks, so
// the child must open its files itself to be another lock holder.
#pragma once

#include <functional>

namespace vorn::test {

// A one-way channel of single characters between the two processes.
class Channel {
 public:
  Channel();
  ~Channel();
  void send(char c);
  char receive();      // waits for the next character
  bool has_data();     // a character is waiting (does not wait)

 private:
  int fds_[2];
};

// Forks; the child runs body and exits with its result. Returns the pid.
int fork_child(const std::function<int()>& body);
// Waits for the child; its exit code, or -1 when it did not exit normally.
int wait_child(int pid);

// Clears the descriptor cache's settings and starts it afresh.
void reset_descriptor_cache();

// Whether another process can take the lock of position in path at once.
bool another_process_can_lock(const char* path, unsigned long long position);

}  // namespace vorn::test
