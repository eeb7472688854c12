// The native driver: the file management system of disk files kept in the
// engine's own record files (a data file "%s.dat" and, for keyed files, an
// index file "%s.key"; files/record_file/record_file.h).
//
// It fills a driver vector (u_vector) whose slots the front calls with its
// blocks (lfb, pfb, STRM, arb), keeps one entry per distinct path of a
// physical file and one stream block per stream, translates record-file
// statuses into file-manager statuses (u_map_status) and can write a line of
// statistics per physical file (VORN_UNIXIO_STATS, VORN_UNIXIO_PROCS).
//
// Every stream slot returns true or false and leaves its status in the arb.
// Running out of disk space or of file descriptors ends the program (exit
// status 255) after an internal-error report; so does opening, before any
// current file, a file of an older format that may be upgraded (exit 1).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/file_description.h"
#include "files/btree/btree.h"
#include "files/driver_interface/driver_vector.h"
#include "files/driver_interface/key_walk.h"
#include "files/record_file/record_batch.h"

namespace vorn {

// The native vector; u_init fills it. Slots 5 and 8 stay empty.
extern fms_vector u_vector;

// Starts the driver: the statistics file, the vector, the record-file layer.
// Always true.
bool u_init();

bool u_bind(lfb* file, uint8_t* directory, uint8_t* settings);                 // 0
bool u_find_pfile(lfb* file, const txt_desc* path1, const txt_desc* path2,     // 1
                  uint8_t* directory, uint8_t* settings);
bool u_new_strm(arb* access, STRM* stream);                                    // 2
bool u_create(arb* access, STRM* stream);                                      // 3
bool u_close(arb* access, STRM* stream);                                       // 4
bool u_delete(arb* access, STRM* stream);                                      // 6
bool u_free_strm(arb* access, STRM* stream);                                   // 7
bool u_unbind(lfb* file);                                                      // 9
bool u_free_pfile(pfb* physical);                                              // 10
bool u_exists(arb* access, STRM* stream);                                      // 11
bool u_get_path(arb* access, STRM* copy);                                      // 12
bool u_open(arb* access, STRM* stream);                                        // 13
bool u_rdnxt(arb* access, STRM* stream);                                       // 14
bool u_read(arb* access, STRM* stream);                                        // 15
bool u_release(arb* access, STRM* stream);                                     // 16
bool u_copy_path(lfb* file, uint8_t* directory);                               // 17
bool u_rename(lfb* target, lfb* source, uint32_t unused);                      // 18
bool u_rewrite(arb* access, STRM* stream);                                     // 19
bool u_scratch(arb* access, STRM* stream);                                     // 20
bool u_start(arb* access, STRM* stream);                                       // 21
bool u_write(arb* access, STRM* stream);                                       // 22
// Writes many records through the access's current stream, which must be
// one of this driver's (brf_add_all: into a file without records in one
// change, its indexes built in bulk, all or nothing). *failed names a
// record refused for its own fault.
bool u_write_all(arb* access, const RecordBatch& records, size_t* failed);
// Walks the entries of file key key_number through the access's current
// stream, which must be one of this driver's: each entry's key and its
// record's number as the position, a run of entries at a time
// (brf_walk_index_runs). kNotOffered for a file whose index cannot be
// walked so (variable-length records) or a key it does not define.
KeyWalk u_walk_key(arb* access, uint16_t key_number, const KeyEntriesVisit& visit);

// Leaves the file-manager status of a record-file status in the arb (when
// one is given). Status 22 (no space) is reported ("OUT OF SPACE while
// writing ...") and the call fails with 200380: the record layer has put
// back what the change wrote, so the files are as before it, and the
// process goes on with the write refused (CANCEL in the report's window
// abandons the process instead). Status 23 (too many open files) ends the
// program.
uint32_t u_map_status(arb* access, uint16_t brf_status);

// The index definition of a file key: its segments as comparison type,
// length and record offset; a key with duplicates gets the primary key's
// segments appended so that its entries are unique. Status 0, or 19 when
// more than 16 segments result.
uint16_t u_bld_bt_key(bt_keydef* out, const kdb& key, const kdb& primary);

// The status window shown while a file is upgraded or its indexes rebuilt.
// The window manager installs it; without it nothing is shown.
struct NativeStatusWindow {
  void (*show)(const char* text) = nullptr;
  void (*remove)() = nullptr;
};
extern NativeStatusWindow native_status_window;

}  // namespace vorn
