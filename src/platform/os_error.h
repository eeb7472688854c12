// The last error the system reported to this thread, as a value the engine
// can test without the system's headers.
//
// A call of the platform layer that fails answers -1 (or false) and leaves
// the system's error for last_os_error(). The kind names the cases the
// engine tells apart; the number is the system's own, kept for messages
// (which print it, or its text) and for a caller that must save and put back
// the error around a clean-up step.
#pragma once

namespace vorn {

enum class OsErrorKind {
  none,            // no error (the last error was cleared)
  no_such_file,    // ENOENT
  exists,          // EEXIST
  no_space,        // ENOSPC: the disk is full
  over_quota,      // EDQUOT: the user's quota is used up
  too_big,         // EFBIG: the file may grow no further
  too_many_files,  // ENFILE, EMFILE: no descriptor left
  access_denied,   // EACCES
  not_permitted,   // EPERM
  read_only_disk,  // EROFS: the file system is mounted read-only
  across_devices,  // EXDEV: a rename between file systems
  interrupted,     // EINTR
  would_block,     // EAGAIN: a lock or a call that may not wait
  bad_handle,      // EBADF
  name_too_long,   // ENAMETOOLONG
  input_output,    // EIO
  no_memory,       // ENOMEM
  other,          // any other (set: EIO)
};

struct OsError {
  OsErrorKind kind = OsErrorKind::none;
  int number = 0;  // the system's error number (errno), 0 for none
};

// The calling thread's last error.
OsError last_os_error();
// Sets the last error to kind's own number (too_many_files: ENFILE), for a
// layer that refuses a call on its own as the system would.
void set_last_os_error(OsErrorKind kind);
// Puts a saved error back, number and all.
void restore_last_os_error(OsError error);
// Clears it (kind none), so that a failure afterwards tells whether the
// system set one.
void clear_last_os_error();
// The system's text for the error ("No such file or directory").
const char* os_error_text(OsError error);

// Whether error means there is no room for data: the disk is full, the
// quota is used up, or the file may grow no further.
inline bool is_out_of_space(OsError error) {
  return error.kind == OsErrorKind::no_space || error.kind == OsErrorKind::over_quota ||
         error.kind == OsErrorKind::too_big;
}

}  // namespace vorn
