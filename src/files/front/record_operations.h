// The record calls of the file manager: read, read next, start, write,
// rewrite, delete and release, always on an access block (arb).
//
// Each call takes the access block's current stream (none: status 200480),
// opens it first when its open was deferred, and hands the request to one
// slot of the stream's driver vector. Around that slot the calls add what no
// driver knows:
//   - the record scopes of the access block (files/keys/scope_checks.h):
//     requests outside a key range or a set of constant fields are refused
//     or moved to the start of the range, records outside are passed over or
//     end the reading;
//   - the search by position (mode 0x0400): read on among equal keys until
//     the record whose position equals the one the caller gave;
//   - while records are only being tested, lock waits are lifted (lock-wait
//     word 0) and holds of other access blocks of this process are not taken
//     over (mode 0x1000); only the record that is returned is read again with
//     the caller's lock-wait word and mode;
//   - variable-length records are trimmed of their trailing default bytes
//     before they are stored, and padded back after they are read.
//
// Every call answers true or false; after false the arb's status word holds
// the file-manager status (files/status/file_status.h). The calls never
// report to the user. Stream states (files/driver_interface/access_block.h):
// a read or start that positions leaves 3, a write leaves 1 (unpositioned), a
// scoped start that found nothing leaves 2 (the next read-next positions
// again).
#pragma once

#include <cstdint>

#include "core/file_description.h"
#include "files/driver_interface/access_block.h"
#include "files/driver_interface/key_walk.h"

namespace vorn {

bool fm_read(arb* access);
bool fm_rdnxt(arb* access);
bool fm_start(arb* access);
bool fm_write(arb* access);
bool fm_rewrite(arb* access);
bool fm_del(arb* access);
bool fm_release(arb* access);

// Hands the entries of the access block's key key_number to visit, in key
// order and a run at a time (KeyEntries), with no record read
// (files/driver_interface/key_walk.h). Offered only where the stream's
// driver walks its keys and the access block has no record scopes (a walk
// passes no record over): otherwise kNotOffered, and the caller reads the
// records. kFailed leaves the status in the arb.
KeyWalk fm_walk_key_runs(arb* access, uint16_t key_number, const KeyEntriesVisit& visit);

// Writes the 72-byte descriptions (core/file_description.h, pointer slots 0)
// of the open data files into the file of the access block, replacing a
// description stored before under the same key, and leaves that access
// block started at its first record. Used when a session is suspended.
bool fm_save_fdbs(arb* access);
// Opens at level the file a saved description names, with its options,
// access and share, and the keys of its physical file when that is still
// open (a saved description holds none); the open's failure as fm_open's.
bool fm_open_saved(fdb& fd, uint32_t level);

// Lists the physical file blocks and the logical names for developers:
// into "pfb.out" and "lfn.out" of the working directory when to_files is
// set, else on standard output.
void fm_dump(bool to_files);

}  // namespace vorn
