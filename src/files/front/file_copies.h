// Whole files: whether one exists, its physical path and its identity, its
// copy into a stream file and back, its replacement by a restructured copy,
// and the copy of its records into a new file.
//
// Stream file (fm_save_file writes it, fm_load_file reads it): an ordinary
// record file of any driver whose records are, in order:
//   - the records of the source file in key 0 order, each as one record of
//     its own length (a record of length 0 as one of the source's buffer
//     size);
//   - before every source record that is exactly 1 byte long, a 1-byte
//     escape record holding 0x00;
//   - at the end, a 1-byte end record holding 0x01.
// A stream without its end record is not a whole file: a load refuses it
// (200360) and removes what it made. A memory file is saved and loaded by
// the memory-file driver's own stream format instead
// (files/memory/memory_file_driver.h), which counts its records up front.
#pragma once

#include <array>
#include <cstdint>

#include "core/file_description.h"
#include "core/control_block.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

constexpr uint8_t kStreamEscape = 0x00;  // the record after it is data, even of 1 byte
constexpr uint8_t kStreamEnd = 0x01;     // the last record of a whole stream

// True when the physical file of fd exists (an open one always does). A
// data file of the dictionary (without options 0x1 and 0x80) exists only
// with the structure the dictionary expects: its STRUCT file is checked
// as an open checks it (200630 when the structure differs, 200640 when the
// data file is there without its STRUCT file). On false, fd.status says
// why (200340: it does not exist).
bool fm_locate(fdb& fd);

// The physical path of the access block's current stream: true with out
// set to the driver's path text (valid while the file stays open), false
// with out {0, null}.
bool fm_get_path(arb* access, txt_desc* out);

// The 28 identity bytes of an fdb as the logical name holds them.
using FileIdentity = std::array<uint8_t, kFdbIdentitySize>;
// The identity of the file of access (its current stream's logical file, or
// the first of its MARB) into out, which the caller owns; false for a null
// access or one without a file.
bool fm_file_info(const arb* access, FileIdentity* out);

// Writes every record of source (key 0 order) into the stream file open in
// stream. Failures leave their status in stream (200480 in source when it
// has no current stream); a stream that failed has no end record.
void fm_save_file(arb* stream, arb* source);

// Creates the file of fd at level and fills it from the stream file open in
// stream (read from where it stands). On success fd.arb is the new file,
// started on key 0 at its first record. A stream without its end record
// (200360) or a failed write (its status) removes the new file; a file
// that exists already (200160) is refused and left as it was.
bool fm_load_file(fdb& fd, arb* stream, uint32_t level);

// Puts copy in the place of old (any mode but 1), or drops copy (mode 1:
// its files and, for a data file, its directory entry). The old file's
// directory entry ends as it was. The old file is never missing: when the
// copy cannot take its place (by a rename, or by writing its records under
// the old name when the rename would cross devices), the old file is there
// as before and the status in copy (or in old, when the old file could not
// be moved at all) says why. Refused with 200470 while the old file is
// open, with 200220 for a memory file (there is nothing to move), with
// 200490 for a data file without directory entry and without option 0x800.
// (file_replace.cpp describes the steps.)
bool fm_replace_file(fdb& old, fdb& copy, uint8_t mode);

// Creates target (at the system level, with source's size hint) and writes
// into it every record of source (opened at the family level). A write that
// fails is reported and the copy goes on, but the result is then false with
// the first failed write's status in target. False with the status in
// source when source cannot be read to its end.
bool fm_copy_records(fdb& target, fdb& source);

}  // namespace vorn
