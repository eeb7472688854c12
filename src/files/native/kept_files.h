// Native files kept open after their last close by an open that only reads.
//
// The dictionary lookups open and close the same few design files (users,
// processes, file descriptions) many times a run; each open of a record
// file is some thirty system calls and five mappings whose removal flushes
// the processor's address cache. A file closed by such an open stays open
// here, idle (no access, no record lock), and the next open of the same path
// with the same flags takes it back, once the names still lead to the same
// data and index files. Kept files are what another copy sees of a file a
// reader keeps open; anything that writes, creates, removes or renames the
// path in this copy lets the kept file go first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/native/format_proof.h"
#include "files/record_file/record_file.h"

namespace vorn {

// The most files kept at once; a further one closes the one kept longest.
constexpr size_t kMaxKeptFiles = 16;

// The kept file of path opened with flags and record_length, taken out of
// the keeping (the caller owns it again) with the format check's proof kept
// with it; null when there is none or the names now lead to other files
// (that one is closed).
brf_file* take_kept_file(const char* path, int flags, uint32_t record_length, FormatProof* proof = nullptr);
// Keeps file (no accesses left) for the next open of its path, with what
// its format check found; false when it cannot be kept (it is left to the
// caller to close).
bool keep_file(brf_file* file, int flags, uint32_t record_length, FormatProof proof = {});
// Closes the kept file of path, if any.
void let_go_kept_file(const char* path);
// Closes every kept file.
void let_go_kept_files();
size_t kept_file_count();

}  // namespace vorn
