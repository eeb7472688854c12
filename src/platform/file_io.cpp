#include "platform/file_io.h"
#include "platform/write_faults.h"

#include <unistd.h>

#include <cerrno>

namespace vorn {

int file_open(const char* path, int flags, int mode) {
  int handle;
  do {
    handle = ::open(path, flags | O_CLOEXEC, mode ? mode : 0666);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

int file_close(int handle) { return ::close(handle); }

ssize_t file_read_full(int handle, void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t file_write_full(int handle, const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t file_pread_full(int handle, void* buffer, size_t count, off_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(handle, static_cast<char*>(buffer) + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t file_pwrite_full(int handle, const void* buffer, size_t count, off_t offset) {
  write_fault_point();
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pwrite(handle, static_cast<const char*>(buffer) + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int file_truncate(int handle, off_t length) {
  write_fault_point();
  int result;
  do result = ::ftruncate(handle, length);
  while (result != 0 && errno == EINTR);
  return result;
}

off_t file_seek(int handle, off_t offset, int origin) { return ::lseek(handle, offset, origin); }

int file_status(int handle, struct stat* status) { return ::fstat(handle, status); }

bool file_lock_range(int handle, off_t start, off_t length, bool lock, bool wait) {
  const bool read_only = lock && (::fcntl(handle, F_GETFL) & O_ACCMODE) == O_RDONLY;
  return file_lock_range(handle, start, length, lock, wait, read_only);
}

bool file_lock_range(int handle, off_t start, off_t length, bool lock, bool wait, bool read_only) {
  struct flock fl {};
  fl.l_type = !lock ? F_UNLCK : read_only ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open-file-description locks
  const int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  for (;;) {
    if (::fcntl(handle, cmd, &fl) == 0) return true;
    if (wait && (errno == EINTR || errno == EDEADLK)) continue;
    return false;
  }
}

bool path_exists(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0;
}

bool path_is_regular_file(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

int make_directory(const char* path, int mode) { return ::mkdir(path, static_cast<mode_t>(mode)); }
int rename_path(const char* from, const char* to) { return ::rename(from, to); }
int remove_file(const char* path) { return ::unlink(path); }

std::string own_executable_path() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace vorn
