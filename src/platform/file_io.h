// Files and directories: the engine's one way to the system's file calls.
//
// Every descriptor opened here carries close-on-exec, so that children, print
// scripts and commands never inherit one (an inherited descriptor would keep
// its record locks alive). Reads and writes are full: they loop over short
// transfers and retry after a signal, and answer the bytes done, or -1 with
// the last system error (platform/os_error.h) set when none could be.
// Failures leave that error as the system set it. Positioned writes and cuts
// pass the tests' failure point (write_faults.h).
//
// The callers speak in this layer's own terms: open modes (OpenMode), seek
// origins (SeekFrom), file information (FileInfo) and offsets (FileOffset);
// no file above the platform needs a system header for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os_error.h"

namespace vorn {

// A position or length in a file, and a count of bytes moved (-1: failed).
using FileOffset = std::int64_t;
using ByteCount = std::ptrdiff_t;

// How a file is opened: one access (read, write, read_write) with any of the
// options. Close-on-exec is always added.
enum class OpenMode : uint32_t {
  read = 0,
  write = 1,
  read_write = 2,
  create = 1u << 4,     // make the file when there is none
  exclusive = 1u << 5,  // with create: fail (exists) when there is one
  truncate = 1u << 6,   // cut an existing file to nothing
  append = 1u << 7,     // every write goes to the end
};
constexpr OpenMode operator|(OpenMode a, OpenMode b) {
  return static_cast<OpenMode>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
// Whether mode carries the option (create, exclusive, truncate, append).
constexpr bool has_option(OpenMode mode, OpenMode option) {
  return (static_cast<uint32_t>(mode) & static_cast<uint32_t>(option)) != 0;
}
// The access alone (read, write or read_write).
constexpr OpenMode access_of(OpenMode mode) { return static_cast<OpenMode>(static_cast<uint32_t>(mode) & 3u); }
// The mode without create, exclusive and truncate: for opening the same file
// again later.
constexpr OpenMode reopening(OpenMode mode) {
  return static_cast<OpenMode>(static_cast<uint32_t>(mode) & ~static_cast<uint32_t>(OpenMode::create | OpenMode::exclusive | OpenMode::truncate));
}
// The system's own open flags for mode, as traces print them.
int open_mode_number(OpenMode mode);

// Where a seek counts from.
enum class SeekFrom { start, current, end };

// What the system knows of a file.
struct FileInfo {
  FileOffset size = 0;
  uint32_t permissions = 0;   // the access bits (rwx for owner, group, others)
  uint32_t owner = 0;         // the owning user's id
  int64_t modified = 0;       // last modification, seconds since 1970
  bool is_directory = false;
  bool is_regular = false;
  uint64_t device = 0;        // with inode: which file this is, whatever its name
  uint64_t inode = 0;
};

// open(2) with close-on-exec added and interruptions retried; a file created
// gets the permissions (0: 0666) less the umask. The descriptor, or -1.
int file_open(const char* path, OpenMode mode, int permissions);
// close(2); 0 or -1.
int file_close(int handle);

// Full reads and writes at the file position or at an offset.
ByteCount file_read_full(int handle, void* buffer, size_t count);
ByteCount file_write_full(int handle, const void* buffer, size_t count);
ByteCount file_pread_full(int handle, void* buffer, size_t count, FileOffset offset);
ByteCount file_pwrite_full(int handle, const void* buffer, size_t count, FileOffset offset);

// ftruncate(2), retried after a signal: 0 or -1.
int file_truncate(int handle, FileOffset length);
// Sets the file's modification (and change) time to now, as a write(2)
// would: stores through a shared mapping do not do it reliably. 0, or -1
// with the last system error set.
int file_touch(int handle);

FileOffset file_seek(int handle, FileOffset offset, SeekFrom origin);
// fstat(2) and stat(2): 0, or -1 with the last system error set.
int file_info(int handle, FileInfo* info);
int path_info(const char* path, FileInfo* info);

// One exclusive (lock true) or released (lock false) byte range as an
// open-file-description lock (F_OFD_SETLK, F_OFD_SETLKW when waiting): it
// belongs to the descriptor, not to the process, and goes when the
// descriptor is closed. A waiting request interrupted by a signal or refused
// for deadlock avoidance asks again. True when granted. On a descriptor open
// only for reading the lock is shared instead (a write lock is refused there):
// such a holder only reads, and it still keeps writers out.
bool file_lock_range(int handle, FileOffset start, FileOffset length, bool lock, bool wait);
// The same for a caller that knows how the descriptor was opened: shared
// for a descriptor open only for reading (saves asking the system).
bool file_lock_range(int handle, FileOffset start, FileOffset length, bool lock, bool wait, bool read_only);

// Whether anything exists at path (stat succeeds).
bool path_exists(const char* path);
// Whether path names a regular file.
bool path_is_regular_file(const char* path);
// Whether path names a directory.
bool path_is_directory(const char* path);
// mkdir(2), rename(2), unlink(2): 0 or -1 with the last system error set.
int make_directory(const char* path, int mode);
int rename_path(const char* from, const char* to);
int remove_file(const char* path);

// The program's own file (/proc/self/exe); empty when the system cannot say.
std::string own_executable_path();

}  // namespace vorn
