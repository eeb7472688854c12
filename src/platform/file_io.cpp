/*
 * Turns the layer's own terms into system calls and their results back into FileInfo, byte counts
 * and plain success or failure. The four transfer loops share one pattern: ask for what is still
 * missing, go on after a signal, and let bytes already moved outweigh a later error. Locks belong
 * to the open file description, and the short path questions all rest on path_info.
 */
#include "platform/file_io.h"
#include "platform/write_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

namespace vorn {

// Lets offsets and counts pass to the system without conversion; a build with a 32-bit off_t stops
// here.
static_assert(std::is_same_v<FileOffset, off_t> && std::is_same_v<ByteCount, ssize_t>,
              "the layer's offsets and counts are the system's");

namespace {

int system_origin(SeekFrom origin) {
  switch (origin) {
    case SeekFrom::start: return SEEK_SET;
    case SeekFrom::current: return SEEK_CUR;
    case SeekFrom::end: return SEEK_END;
  }
  return SEEK_SET;
}

FileInfo info_of(const struct stat& status) {
  FileInfo info;
  info.size = status.st_size;
  // Drops the file type and keeps the set-id and sticky bits with the access bits: 0100644 becomes
  // 0644.
  info.permissions = status.st_mode & 07777;
  info.owner = status.st_uid;
  info.modified = status.st_mtim.tv_sec;
  info.is_directory = S_ISDIR(status.st_mode);
  info.is_regular = S_ISREG(status.st_mode);
  info.device = status.st_dev;
  info.inode = status.st_ino;
  return info;
}

}  // namespace

int open_mode_number(OpenMode mode) {
  int flags = 0;
  // The access is a number in the low two bits, not a set of flags, so it is switched on whole;
  // the options are single bits. For example write | create | truncate is 1 + 16 + 64 = 81 and
  // gives O_WRONLY | O_CREAT | O_TRUNC.
  switch (access_of(mode)) {
    case OpenMode::write: flags = O_WRONLY; break;
    case OpenMode::read_write: flags = O_RDWR; break;
    default: flags = O_RDONLY; break;
  }
  if (has_option(mode, OpenMode::create)) flags |= O_CREAT;
  if (has_option(mode, OpenMode::exclusive)) flags |= O_EXCL;
  if (has_option(mode, OpenMode::truncate)) flags |= O_TRUNC;
  if (has_option(mode, OpenMode::append)) flags |= O_APPEND;
  return flags;
}

int file_open(const char* path, OpenMode mode, int permissions) {
  const int flags = open_mode_number(mode);
  int handle;
  do {
    // Close-on-exec is set by the open itself, so no other thread can start a child between the
    // two.
    handle = ::open(path, flags | O_CLOEXEC, permissions ? permissions : 0666);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Not retried after a signal: Linux has already released the number by then, and a second close
// could hit a descriptor another thread has just opened.
int file_close(int handle) { return ::close(handle); }

ByteCount file_read_full(int handle, void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // If 100 of 300 bytes came before the error, the answer is 100, so a caller must compare the
    // answer with count and not only look for -1.
    if (n < 0) return done ? static_cast<ssize_t>(done) : -1;
    // End of file: the answer is short, or 0 when nothing was left.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ByteCount file_write_full(int handle, const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that moves nothing also ends the loop, which could otherwise turn forever.
    if (n <= 0) return done ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ByteCount file_pread_full(int handle, void* buffer, size_t count, FileOffset offset) {
  size_t done = 0;
  while (done < count) {
    // Each round shifts buffer and offset by the bytes done; the descriptor's own position is
    // neither used nor moved.
    const ssize_t n = ::pread(handle, static_cast<char*>(buffer) + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ByteCount file_pwrite_full(int handle, const void* buffer, size_t count, FileOffset offset) {
  // Passed once per call, before the loop, so short transfers and retries do not pass it again.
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

int file_truncate(int handle, FileOffset length) {
  write_fault_point();
  int result;
  do result = ::ftruncate(handle, length);
  while (result != 0 && errno == EINTR);
  return result;
}

int file_touch(int handle) {
  // Both times UTIME_NOW (a null array): allowed to whoever may write the
  // file, owner or not.
  return ::futimens(handle, nullptr);
}

FileOffset file_seek(int handle, FileOffset offset, SeekFrom origin) {
  return ::lseek(handle, offset, system_origin(origin));
}

int file_info(int handle, FileInfo* info) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return -1;
  *info = info_of(status);
  return 0;
}

int path_info(const char* path, FileInfo* info) {
  struct stat status {};
  // Follows symbolic links, so a link whose target is gone counts as absent in path_exists. On
  // failure *info is left as it was.
  if (::stat(path, &status) != 0) return -1;
  *info = info_of(status);
  return 0;
}

bool file_lock_range(int handle, FileOffset start, FileOffset length, bool lock, bool wait) {
  // The mode matters only when locking. If F_GETFL fails, -1 masked is not O_RDONLY, and an
  // exclusive lock is asked for.
  const bool read_only = lock && (::fcntl(handle, F_GETFL) & O_ACCMODE) == O_RDONLY;
  return file_lock_range(handle, start, length, lock, wait, read_only);
}

bool file_lock_range(int handle, FileOffset start, FileOffset length, bool lock, bool wait, bool read_only) {
  struct flock fl {};
  fl.l_type = !lock ? F_UNLCK : read_only ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  // A length of 0 reaches to the end of the file, however far it grows.
  fl.l_len = length;
  fl.l_pid = 0;  // required for open-file-description locks
  const int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  for (;;) {
    if (::fcntl(handle, cmd, &fl) == 0) return true;
    // Without wait, any refusal, such as a range held by another, answers false at once.
    if (wait && (errno == EINTR || errno == EDEADLK)) continue;
    return false;
  }
}

bool path_exists(const char* path) {
  FileInfo info;
  return path_info(path, &info) == 0;
}

bool path_is_regular_file(const char* path) {
  FileInfo info;
  return path_info(path, &info) == 0 && info.is_regular;
}

bool path_is_directory(const char* path) {
  FileInfo info;
  return path_info(path, &info) == 0 && info.is_directory;
}

int make_directory(const char* path, int mode) { return ::mkdir(path, static_cast<mode_t>(mode)); }
int rename_path(const char* from, const char* to) { return ::rename(from, to); }
int remove_file(const char* path) { return ::unlink(path); }

std::string own_executable_path() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no closing zero, so the length comes from n.
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace vorn
