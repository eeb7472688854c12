#include "support/full_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/fork_child.h"

namespace vorn::test {
namespace {

// Big enough for the few files a test lays out before the disk fills.
constexpr const char* kTmpfsOptions = "size=256k,mode=0755";

std::string filler_path(const std::string& dir) { return dir + "/.full-disk-filler"; }

// Writes the filler until the file system refuses more; true when it did.
bool fill_up(const std::string& dir) {
  const int fd = ::open(filler_path(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  static const char block[4096] = {};
  ssize_t written = 0;
  while ((written = ::write(fd, block, sizeof block)) > 0) {
  }
  const bool full = written < 0 && errno == ENOSPC;
  ::close(fd);
  return full;
}

}  // namespace

FullDisk::FullDisk(const std::string& dir, size_t fallback_limit) : dir_(dir), fallback_limit_(fallback_limit) {
  std::filesystem::create_directories(dir_);
  mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, kTmpfsOptions) == 0;
}

FullDisk::~FullDisk() {
  // A mount that stays (refused unmount) hides only a temporary folder.
  if (mounted_) (void)::umount2(dir_.c_str(), MNT_DETACH);
}

int FullDisk::run_here(const std::function<int()>& body) const {
  int result = 125;
  if (mounted_) {
    if (fill_up(dir_)) result = body();
    std::error_code ignored;
    std::filesystem::remove(filler_path(dir_), ignored);
    return result;
  }
  rlimit before{};
  if (::getrlimit(RLIMIT_FSIZE, &before) != 0) return result;
  const rlimit limit{fallback_limit_, before.rlim_max};
  const sighandler_t handler = ::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) result = body();
  if (::setrlimit(RLIMIT_FSIZE, &before) != 0) std::abort();  // the rest of the tests would write nothing
  ::signal(SIGXFSZ, handler);
  return result;
}

int FullDisk::run(const std::function<int()>& body) const {
  const int pid = fork_child([&] {
    if (mounted_) {
      if (!fill_up(dir_)) return 125;
    } else {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{fallback_limit_, fallback_limit_};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 125;
    }
    return body();
  });
  const int code = wait_child(pid);
  std::error_code ignored;
  std::filesystem::remove(filler_path(dir_), ignored);
  return code;
}

}  // namespace vorn::test
