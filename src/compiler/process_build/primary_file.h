// The primary file of a process.
//
// The primary file is the file the PROCESS record names, whose records an
// Input, Output, Action, Query, Update, Inquiry or Status process works
// through. Its compile fills the control block: the record area and its
// references, the record offsets of the fields the run time stamps with the
// user and the date when it writes a record (the file's stamp roles), the
// key texts and flags by key number; it writes the file's key segments
// ("PK"), the field records of its fields and of the fields its lookup
// fields reach ("FL", file form), the scan records of its elements ("SC",
// context/scan_records.h), and for keyed Action and Update processes the
// conversion blocks of the primary key ("CV").
#pragma once

#include <array>
#include <cstdint>

#include "compiler/context/compile_context.h"
#include "compiler/context/file_keys.h"

namespace vorn {

// The primary-file step of the build. False after a compile error that
// fails the build (no application, no file); a file that is found but
// cannot be compiled further is reported without failing it.
bool pc_primary_file_step(pc& p);

// Compiles the primary file whose records are cap and cfi (cfi is
// rewritten in "FI" with the process's access mode). False with the
// control block's status set when a design file is missing or a lookup
// field could not be compiled.
bool pc_pcf(pc& p, const std::array<uint8_t, kCap.size>& cap, std::array<uint8_t, kCfi.size>& cfi);

// Writes the key segments of the file whose record is cfi into "PK":
// one record {key, field number, offset, length} per segment of each key.
bool pc_put_segs(pc& p, const std::array<uint8_t, kCfi.size>& cfi);

// The keys of the file whose record is cfi, read back from its key and
// segment arrays ("KD", "SD"); false, reported with the failure text of the
// array that could not be read, when one is missing.
bool pc_read_file_keys(pc& p, const std::array<uint8_t, kCfi.size>& cfi, FileKeys& out, const char* kdb_failure,
                       const char* sdb_failure);

}  // namespace vorn
