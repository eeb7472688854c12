// A folder on a full file system, for tests of what a program does when a
// write fails for want of space.
//
// Where a tmpfs can be mounted (the tests run as root), a small one is
// mounted on the folder, and the child that runs the step under test first
// fills it up: a write that needs a new block then fails with ENOSPC. Where
// mounting is refused, the child's file-size limit stands in: no file grows
// past the given number of bytes, and with SIGXFSZ ignored such a write fails
// with EFBIG. Either way the step runs in a child process, so the limit and
// the filler never reach the test itself (run), or in the test's own
// process with both put back afterwards (run_here).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vorn::test {

class FullDisk {
 public:
  // Makes dir when missing and mounts the tmpfs on it; what dir held before
  // is hidden until the destructor unmounts it again.
  FullDisk(const std::string& dir, size_t fallback_limit);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  const std::string& path() const { return dir_; }
  bool mounted() const { return mounted_; }
  // Runs body in a child process on the full disk; its exit code, -1 when
  // it did not exit normally. The filler is gone again afterwards.
  int run(const std::function<int()>& body) const;
  // Runs body in this process on the full disk, for steps that need the
  // files this process has open; the filler, or the limit and the signal's
  // handling, are put back afterwards. Its result.
  int run_here(const std::function<int()>& body) const;

 private:
  std::string dir_;
  size_t fallback_limit_;
  bool mounted_ = false;
};

}  // namespace vorn::test
