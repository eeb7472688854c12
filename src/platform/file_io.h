// Files and directories: the engine's one way to the system's file calls.
//
// Every descriptor opened here carries close-on-exec, so that children, print
// scripts and commands never inherit one (an inherited descriptor would keep
// its record locks alive). Reads and writes are full: they loop over short
// transfers and retry after a signal, and answer the bytes done, or -1 with
// errno set when none could be. Failures leave errno as the system set it.
// Positioned writes and cuts pass the tests' failure point (write_faults.h).
//
// The callers pass the system's own open flags (O_RDWR, O_CREAT, O_EXCL, ...),
// seek origins (SEEK_SET, ...) and `struct stat` through unchanged; this
// header brings their definitions so that no file above the platform includes
// a system header for them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

// open(2) with O_CLOEXEC added and interruptions retried; a file created gets
// the mode (0: 0666) less the umask. The descriptor, or -1.
int file_open(const char* path, int flags, int mode);
// close(2); 0 or -1.
int file_close(int handle);

// Full reads and writes at the file position or at an offset.
ssize_t file_read_full(int handle, void* buffer, size_t count);
ssize_t file_write_full(int handle, const void* buffer, size_t count);
ssize_t file_pread_full(int handle, void* buffer, size_t count, off_t offset);
ssize_t file_pwrite_full(int handle, const void* buffer, size_t count, off_t offset);

// ftruncate(2), retried after a signal: 0 or -1.
int file_truncate(int handle, off_t length);

off_t file_seek(int handle, off_t offset, int origin);
int file_status(int handle, struct stat* status);

// One exclusive (lock true) or released (lock false) byte range as an
// open-file-description lock (F_OFD_SETLK, F_OFD_SETLKW when waiting): it
// belongs to the descriptor, not to the process, and goes when the
// descriptor is closed. A waiting request interrupted by a signal or refused
// for deadlock avoidance asks again. True when granted. On a descriptor open
// only for reading the lock is shared instead (a write lock is refused there):
// such a holder only reads, and it still keeps writers out.
bool file_lock_range(int handle, off_t start, off_t length, bool lock, bool wait);
// The same for a caller that knows how the descriptor was opened: shared
// for a descriptor open only for reading (saves asking the system).
bool file_lock_range(int handle, off_t start, off_t length, bool lock, bool wait, bool read_only);

// Whether anything exists at path (stat succeeds).
bool path_exists(const char* path);
// Whether path names a regular file.
bool path_is_regular_file(const char* path);
// mkdir(2), rename(2), unlink(2): 0 or -1 with errno.
int make_directory(const char* path, int mode);
int rename_path(const char* from, const char* to);
int remove_file(const char* path);

// The program's own file (/proc/self/exe); empty when the system cannot say.
std::string own_executable_path();

}  // namespace vorn
