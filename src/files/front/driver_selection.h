// The file management systems (drivers) behind the front, and where each
// driver plugs in.
//
// fms_init starts the memory-file driver, the native driver, the SQL driver
// and the query driver, in that order. A driver plugs in by putting its
// start-up and its vector into file_systems before the file manager starts.
// A driver that is not part of the build yet is stood in for:
//   native  a vector that names files (bind, allocate, attach, detach) so
//           that deferred opens of system files succeed, answers the open
//           of a file whose data file is not on disk (and that must exist)
//           with 200340, and refuses every other physical operation with
//           status 200220;
//   SQL     no vector: a file whose directory entry asks for SQL fails with
//           200220, as when the SQL driver is not installed;
//   query   no query streams: an attach with a query scope fails with 200220.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "files/driver_interface/driver_vector.h"
#include "files/driver_interface/key_walk.h"

namespace vorn {

// File management system codes of the directory and settings records.
constexpr uint16_t kFmsNative = 1;
constexpr uint16_t kFmsSql = 4;

struct DriverStart {
  bool (*init)() = nullptr;            // started by fms_init; false stops the start-up
  const fms_vector* vector = nullptr;  // null: not installed
};

struct FileSystems {
  DriverStart native;
  DriverStart sql;
  DriverStart query;
  // The query driver's open of a stream of a query scope (it puts its own
  // vector into the stream).
  bool (*open_query)(arb* access, STRM* stream, const fscb* scope) = nullptr;
  // The native driver's walk over a key's entries (files/driver_interface/
  // key_walk.h) on the stream the access block reads; null: no driver
  // offers it.
  KeyWalk (*walk_native_key)(arb* access, uint16_t key_number, const KeyEntriesVisit& visit) = nullptr;
};

extern FileSystems file_systems;

// What file_systems holds in a build without the native, SQL and query
// drivers.
FileSystems default_file_systems();

// The stand-in of the native driver.
extern const fms_vector unbuilt_native_vector;

}  // namespace vorn
