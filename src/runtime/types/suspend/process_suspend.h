// A process that asks for a session of its own (its request's suspend
// flag, in an application whose print request area says so) leaves the
// current session through a suspend file, and a new run of the program
// started with "-session=<key>" takes it back from that file.
//
// Suspend file: a disk file in the session directory ("Sess"), named by the
// 8-character session key, owner "0AD" version "00" for the process's
// application and version; variable-length records of at most 32767 bytes,
// no keys. Little-endian. Records in order:
//
//   1. SESSION, 152 bytes: 0 the 144-byte request as a DETACHED one (suspend
//      flag 0, surfaces 0, parent 0, and the passed-field references 108,
//      112 and 120 all 0: no reference of this session means anything in
//      the next), 144 the current database (3), 147 not set, 148 u32 the
//      length of the passed values (0: no PASSED record follows).
//   2. PASSED, only when 148 is not 0: u32 target count, then that many
//      6-byte passed-field targets, then the values in the same order (the
//      values the invoker passed, taken when the process was suspended).
//   2a. The pending queries of the process's level (query session files,
//      runtime/types/query/pending_queries.h), ended by a 1-byte record of value
//      1 (alone when there are none).
//   3. For every open data file of the session that can still be opened
//      (of a system application only the files a level owns, such as the
//      query files of the level's pending queries):
//      its 72-byte description; when it has keys, its key descriptions
//      (key count x 12 bytes) and per key one record of its segments
//      (segment count x 8 bytes); then its records in the stream form of
//      fm_save_file (files/front/file_copies.h).
//   4. "SAAS" (4 bytes).
//   5. Per area class 0 to 12: the class number (u32, 4 bytes); then per
//      SAA record of the class the process owns, one record of
//      (slot count + 2) x 16 bytes:
//         0 u32 slot count, 4 application (3), 7 version (2), 9 flags,
//         then per slot 0 to the count 16 bytes: 0 u32 size, 4 kind,
//         5 state, 6 flags A, 7 flags B, 8 what its values are (0 none,
//         1 the area's, 2 the ancestor area's);
//      each slot with values followed by one record of its size bytes.
//
// A key already taken by another session's suspend file is never
// scratched: the next key (one hundredth of a second later) is tried.
#pragma once

#include <array>
#include <cstdint>

#include "core/file_description.h"
#include "runtime/process/process_control.h"

namespace vorn {

// pi_susp_fdb: describes the session file list, a memory work file of the
// saved descriptions (module "PI", name "ST") with one key of seven
// segments over the description's identity bytes 4 to 25.
void pi_susp_fdb(fdb& fd, kdb& key, std::array<key_seg, 7>& segs);

// pi_suspend: writes p's suspend file and starts the new session; false
// (reported, the file removed) when either failed: p then runs here.
bool pi_suspend(ProcessControl& p);

// pi_resume: takes p back from the suspend file of the key: its request,
// its passed values, the session's data files, the values of its areas
// (state 2: the data set-up keeps them); the file is removed at the end.
void pi_resume(ProcessControl& p, const char key[8]);

// The suspend file of a key for an application and version.
void describe_suspend_file(fdb& fd, std::string_view appl, std::string_view ver, const char key[8]);

}  // namespace vorn
